// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "renderers/upnp/DidlLite.h"
#include "renderers/upnp/ProtocolInfo.h"
#include "renderers/upnp/UpnpServiceLookup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

namespace Corvelane::Renderers {

// The library's listener and web files: the device itself, reached weakly, so a callback that
// runs while the device goes away touches nothing.
class UpnpRendererDevice::Bridge final : public Platform::UpnpClientListener, public Platform::UpnpWebFiles {
public:
    explicit Bridge(std::weak_ptr<UpnpRendererDevice> device) : m_device(std::move(device)) {}

    void onDiscovery(const Platform::UpnpDiscoveryInfo& info) override
    {
        if (auto d = m_device.lock())
            d->handleDiscovery(info);
    }
    void onEvent(const std::string& sid, const Platform::IxmlDocument& changed) override
    {
        if (auto d = m_device.lock())
            d->handleEvent(sid, changed);
    }
    void onSubscriptionLost(const std::string& sid, const std::string& url) override
    {
        if (auto d = m_device.lock())
            d->handleSubscriptionLost(sid, url);
    }
    std::optional<Platform::UpnpServedFileInfo> fileInfo(const std::string& path) override
    {
        auto d = m_device.lock();
        return d ? d->webFileInfo(path) : std::nullopt;
    }
    std::uint64_t openFile(const std::string& path) override
    {
        auto d = m_device.lock();
        return d ? d->openWebFile(path) : 0;
    }
    int readFile(std::uint64_t handle, std::uint8_t* buffer, std::size_t size) override
    {
        auto d = m_device.lock();
        return d ? d->readWebFile(handle, buffer, size) : -1;
    }
    int seekFile(std::uint64_t handle, std::int64_t offset, int whence) override
    {
        auto d = m_device.lock();
        return d ? d->seekWebFile(handle, offset, whence) : -1;
    }
    void closeFile(std::uint64_t handle) override
    {
        if (auto d = m_device.lock())
            d->closeWebFile(handle);
    }

private:
    std::weak_ptr<UpnpRendererDevice> m_device;
};

namespace {

// The loudest level the user allows, in per cent; out of range counts as no limit.
double upnpMaxLevel()
{
    const double level = Audio::preferences().getDouble("CVLVolumeMaxLevel");
    return std::isfinite(level) && level > 0 && level <= 100 ? level : 100.0;
}

bool upnpIsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A WiiM/Linkplay room name: "Kitchen_1A2B" gives "Kitchen".
std::string upnpTrimSsidName(const std::string& ssid)
{
    const std::size_t n = ssid.size();
    if (n >= 6 && (ssid[n - 5] == '_' || ssid[n - 5] == ' ') && upnpIsHex(ssid[n - 4]) && upnpIsHex(ssid[n - 3]) &&
        upnpIsHex(ssid[n - 2]) && upnpIsHex(ssid[n - 1]))
        return ssid.substr(0, n - 5);
    return ssid;
}

std::string upnpBracketed(const std::string& address)
{
    if (address.find(':') == std::string::npos)
        return address;
    // An IPv6 address in a URL: brackets, and the zone's "%" written as "%25".
    std::string out = "[";
    for (char c : address)
        out += c == '%' ? std::string("%25") : std::string(1, c);
    return out + "]";
}

}  // namespace

std::string upnpInterfaceToStartOn(const std::vector<Platform::NetworkInterfaceInfo>& interfaces)
{
    std::string chosen = Util::UserDefaults::getString("UPnpNetworkInterface");
    if (std::none_of(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.bsdName == chosen; }))
        chosen.clear();
    return chosen;
}

UpnpRendererDevice::UpnpRendererDevice(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory,
                                       std::shared_ptr<Platform::UpnpStack> stack)
    : GaplessStreamServer(std::move(client), std::move(factory)), m_stack(std::move(stack))
{
    controlPointUuid = "uuid:" + Util::platformUuid();
    const auto interfaces = m_stack->interfaces();
    if (interfaces.empty()) {
        logMessage("UPnP Unable to initialize UPnP stack at all: no network interface", 4);
        throw std::runtime_error("Error initializing UPnP stack");
    }
    const std::string chosen = upnpInterfaceToStartOn(interfaces);
    // The library's own sockets are made first, below FD_SETSIZE: it waits on them with
    // select(). The connections our servers accept are kept above that range (HttpServer).
    const int code = m_stack->init(chosen);
    if (code != 0) {
        logMessage("UPnP library initialisation failed: " + upnpDecimal(code), 4);
        throw std::runtime_error(Util::localizedString("UpnpInitGenericErrorText") + upnpDecimal(code) + " " +
                                 m_stack->errorMessage(code));
    }
    if (const int limit = Platform::raiseOpenFilesLimit(10240); limit != 0)
        logMessage("UPnP could not raise the open files limit: " + upnpDecimal(limit), 3);
    logMessage(chosen.empty() ? std::string("UPnP stack initialized using default interface")
                              : "UPnP stack initialized using specified interface: " + chosen,
               1);
    m_stack->setMaxContentLength(131072);
    // Half the web server's request threads may wait for data; the others stay free.
    if (const int threads = m_stack->concurrentRequests(); threads > 0)
        waitingReads = std::make_shared<WaitingReads>(threads / 2);
    upnpStarted = true;
    connectionManager = std::make_shared<ConnectionManagerService>();
    renderingControl = std::make_shared<RenderingControlService>();
    avTransport = std::make_shared<UpnpAvTransport>(m_stack);
}

UpnpRendererDevice::~UpnpRendererDevice()
{
    try {
        shutdownUpnp();
    } catch (...) {
    }
}

std::weak_ptr<UpnpRendererDevice> UpnpRendererDevice::m_weak()
{
    return std::static_pointer_cast<UpnpRendererDevice>(shared_from_this());
}

void UpnpRendererDevice::m_postToClient(std::function<void(Audio::OutputClient&)> call)
{
    std::weak_ptr<UpnpRendererDevice> weak;
    try {
        weak = m_weak();
    } catch (const std::bad_weak_ptr&) {
        return;
    }
    Dispatch::runOnMain([weak, call = std::move(call)] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto client = self->m_client())
            call(*client);
    });
}

void UpnpRendererDevice::startControlPoint()
{
    const auto self = m_weak().lock();
    if (!self)
        throw std::bad_weak_ptr();
    m_bridge = std::make_shared<Bridge>(m_weak());
    m_stack->registerClient(m_bridge);
    connectionManager = std::make_shared<ConnectionManagerService>();
    renderingControl = std::make_shared<RenderingControlService>();
    avTransport = std::make_shared<UpnpAvTransport>(m_stack);
    Platform::ignoreBrokenPipe();
    // Renderers answer the search whenever it goes out: the start does not wait for it.
    m_searchInBackground();
    serverAddress = m_stack->serverIpv4();
    serverPort = m_stack->serverPort();
    if (serverAddress == "0.0.0.0") {
        const std::string v6 = m_stack->serverIpv6();
        if (!v6.empty()) {
            serverAddress = v6;
            serverPort = m_stack->serverPort6();
        }
    }
    m_stack->enableWebServer(true);
    if (const int code = m_stack->addVirtualDirectory("/corvelane", m_bridge); code != 0)
        logMessage("UPnP could not serve files: " + upnpDecimal(code), 4);
    if (const std::uint16_t served = m_stack->servedFilePort(); served != 0)
        serverPort = served;
    logMessage("UPnP web server started on " + serverAddress + ":" + upnpDecimal(serverPort), 1);
    baseUrl = baseAddress();
}

std::string UpnpRendererDevice::baseAddress() const
{
    return "http://" + upnpBracketed(serverAddress) + ":" + upnpDecimal(serverPort) + "/corvelane";
}

void UpnpRendererDevice::serverBaseUrl(std::shared_ptr<GaplessStreamServer> sender)
{
    castSender = std::move(sender);
    if (castSender) {
        castSender->baseUrl = baseAddress();
        // Its reads run on the same request threads as this device's.
        castSender->waitingReads = waitingReads;
    }
}

void UpnpRendererDevice::m_searchInBackground()
{
    // Each search waits for the one before it on its worker, so the latest one's end is the
    // end of them all, and the stack is never finished under a search still going out.
    auto searched = std::make_shared<std::promise<void>>();
    Dispatch::runAsync([stack = m_stack, searched, previous = m_search] {
        if (previous.valid())
            previous.wait();
        stack->searchAsync(5, "upnp:rootdevice");
        searched->set_value();
    });
    m_search = searched->get_future().share();
}

void UpnpRendererDevice::shutdownUpnp()
{
    // A dropped task breaks its promise, which ends the wait as well.
    if (m_search.valid())
        m_search.wait();
    if (!upnpStarted)
        return;
    upnpStarted = false;
    if (playing.load())
        stop();
    stopServing();
    unloadAll();
    closeDevice();
    m_stack->removeVirtualDirectories();
    m_stack->enableWebServer(false);
    m_stack->unregisterClient();
    m_stack->finish();
}

void UpnpRendererDevice::shutdown(bool /*quick*/)
{
    // Closing the renderer stores its settings, as leaving it for another one does; at quit
    // the main queue runs no more jobs, so this is done here and now.
    if (const auto entry = m_selectedEntry())
        if (const auto client = m_client()) client->syncOnlineDeviceSettings(*entry, {});
    m_settingsStoredAtShutdown = true;
    shutdownUpnp();
}

std::uint64_t UpnpRendererDevice::maxBufferBytes() const
{
    const std::uint64_t bytes = Audio::maxAudioBufferMiB() << 20;
    return gaplessMode ? std::min<std::uint64_t>(bytes, 2055307133ull) : bytes;
}

std::uint64_t UpnpRendererDevice::maxStreamBytes(bool dsd) const
{
    return dsd ? static_cast<std::uint64_t>(kUpnpDsdLimit) : static_cast<std::uint64_t>(kUpnpPcmLimit);
}

std::optional<Audio::AudioDeviceDescription> UpnpRendererDevice::m_selectedEntry() const
{
    std::lock_guard lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
        return std::nullopt;
    return devices[static_cast<std::size_t>(selectedIndex)];
}

// --- device list ------------------------------------------------------------------------

void UpnpRendererDevice::dropSelectedRenderer(bool keepPlaying)
{
    bool wasSelected = false;
    bool shrank = false;
    std::string name;
    {
        std::lock_guard lock(deviceListMutex);
        std::string key;
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size()) {
            key = devices[static_cast<std::size_t>(selectedIndex)].uid;
            name = devices[static_cast<std::size_t>(selectedIndex)].name;
            selectedIndex = -1;
            wasSelected = true;
        } else {
            key = m_addressedUid;
        }
        shrank = m_unlist(key);
    }
    if (!keepPlaying && wasSelected)
        m_postToClient([name](Audio::OutputClient& c) { c.rendererLost(name); });
    if (shrank)
        m_postToClient([](Audio::OutputClient& c) { c.reselectDevice(false); });
}

void UpnpRendererDevice::removeRenderer(const std::string& udn)
{
    bool selectedGone = false;
    bool shrank = false;
    {
        std::lock_guard lock(deviceListMutex);
        selectedGone = selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size() &&
                       devices[static_cast<std::size_t>(selectedIndex)].uid == udn;
        std::string selectedUid = selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size()
                                      ? devices[static_cast<std::size_t>(selectedIndex)].uid
                                      : std::string();
        shrank = m_unlist(udn);
        // The selection follows its entry to its new place, or ends with it.
        selectedIndex = -1;
        for (std::size_t i = 0; i < devices.size() && !selectedGone; ++i)
            if (devices[i].uid == selectedUid)
                selectedIndex = static_cast<std::int32_t>(i);
    }
    if (selectedGone)
        m_postToClient([](Audio::OutputClient& c) { c.stop(1); });
    if (shrank)
        m_postToClient([](Audio::OutputClient& c) { c.reselectDevice(false); });
}

bool UpnpRendererDevice::m_unlist(const std::string& uid)
{
    if (uid.empty())
        return false;
    m_removedAt[uid] = ++m_removals;
    const auto before = devices.size();
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; }), devices.end());
    return devices.size() < before;
}

void UpnpRendererDevice::searchDevices()
{
    if (playing.load())
        return;
    {
        std::lock_guard lock(deviceListMutex);
        devices.clear();
        selectedIndex = -1;
    }
    m_postToClient([](Audio::OutputClient& c) {
        c.stop(0);
        c.reselectDevice(false);
    });
    m_searchInBackground();
}

void UpnpRendererDevice::closeDevice()
{
    {
        std::lock_guard lock(deviceListMutex);
        if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
            return;
    }
    if (playing.load())
        m_postToClient([](Audio::OutputClient& c) { c.stop(0); });
    // The renderer being left keeps its settings for the next time it is chosen.
    if (const auto entry = m_selectedEntry(); entry && !m_settingsStoredAtShutdown)
        m_postToClient([entry = *entry](Audio::OutputClient& c) { c.syncOnlineDeviceSettings(entry, {}); });
    if (renderingControl) {
        renderingControl->eventHandler = [](const Platform::IxmlDocument&) {};
        const std::string sid = renderingControl->subscriptionId();
        if (!sid.empty()) {
            std::weak_ptr<Platform::UpnpStack> stack = m_stack;
            Dispatch::runAsync([stack, sid] {
                if (auto s = stack.lock()) {
                    const int code = s->unsubscribe(sid);
                    if (code != 0)
                        logMessage("UPnP: Error " + upnpDecimal(code) + " unsubscribing from RenderingControl", 3);
                }
            });
        }
    }
    std::lock_guard lock(deviceListMutex);
    selectedIndex = -1;
}

// --- discovery --------------------------------------------------------------------------

void UpnpRendererDevice::handleDiscovery(const Platform::UpnpDiscoveryInfo& info)
{
    if (info.kind == Platform::UpnpDiscoveryKind::byeBye) {
        if (info.errorCode != 0)
            logMessage("UPnP: Error in Discovery ByeBye Callback -- " + upnpDecimal(info.errorCode), 3);
        logMessage("UPnP Received ByeBye for Device: " + upnpLogSafe(info.deviceId, 256), 0);
        removeRenderer(info.deviceId);
        return;
    }
    if (info.errorCode != 0)
        logMessage("UPnP: Error in Discovery Callback -- " + upnpDecimal(info.errorCode), 3);
    if (info.deviceId.empty() || info.location.empty())
        return;
    std::uint64_t removalsBefore = 0;
    {
        std::lock_guard lock(deviceListMutex);
        if (std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == info.deviceId; }))
            return;
        removalsBefore = m_removals;
    }
    // Any host on the network can answer a search: its description must come from itself.
    if (!upnpSameHost(info.location, info.senderHost)) {
        logMessage("UPnP ignored a renderer whose description is not on its own host: " + upnpLogSafe(info.location, 256), 2);
        return;
    }
    auto [code, description] = m_stack->downloadXml(info.location);
    if (code != 0 || !description.valid()) {
        logMessage("UPnP: Error obtaining device description from " + upnpLogSafe(info.location, 256) +
                       " -- error = " + upnpDecimal(code),
                   3);
        return;
    }
    const auto avt = upnpFindService(*m_stack, info.deviceId, description, info.location, kAvTransportType);
    if (!avt)
        return;
    if (!upnpSameHost(avt->controlUrl, info.senderHost) || !upnpSameHost(avt->eventSubUrl, info.senderHost)) {
        logMessage("UPnP ignored a renderer whose control addresses are not on its own host: " +
                       upnpLogSafe(info.location, 256),
                   2);
        return;
    }
    Audio::AudioDeviceDescription entry;
    entry.kind = 1;
    entry.uid = info.deviceId;
    entry.networkAddress = info.location;
    entry.upnpDescription = description.toString();
    entry.name = description.firstText("friendlyName").value_or("");
    if (entry.name.empty())
        entry.name = "UPnP device";
    entry.manufacturer = description.firstText("manufacturer").value_or("");
    if (upnpFindService(*m_stack, info.deviceId, description, info.location, "urn:schemas-wiimu-com:service:PlayQueue:1"))
        entry.modelName = upnpTrimSsidName(description.firstText("ssidName").value_or(""));
    if (entry.modelName.empty())
        entry.modelName = description.firstText("modelName").value_or("");
    entry.modelUid = entry.manufacturer.empty() ? entry.modelName : entry.manufacturer + " " + entry.modelName;
    entry.isDlna15 = description.firstText("dlna:X_DLNADOC").value_or("").find("1.5") != std::string::npos;
    entry.sampleRates = {44100, 48000, 88200, 96000, 176400, 192000};
    Audio::OutputStreamInfo stream;
    stream.channelCount = 2;
    stream.physicalFormats = {upnpContainerPcmFormat(44100, 16, ContainerKind::wave),
                              upnpContainerPcmFormat(48000, 16, ContainerKind::wave)};
    stream.virtualFormats = stream.physicalFormats;
    entry.streams = {stream};
    if (entry.uid == controlPointUuid && entry.manufacturer == "Corvelane")
        return;
    {
        std::lock_guard lock(deviceListMutex);
        if (std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == entry.uid; }))
            return;
        // Removed while its description was on the way: this message is older than the removal.
        if (const auto removed = m_removedAt.find(entry.uid); removed != m_removedAt.end() && removed->second > removalsBefore)
            return;
        devices.push_back(entry);
    }
    logMessage("UPnP Device added UID: " + upnpLogSafe(entry.uid, 256) + " location: " + upnpLogSafe(entry.networkAddress, 256) +
                   " manufacturer: " + upnpLogSafe(entry.manufacturer, 256) + " friendly name: " + upnpLogSafe(entry.name, 256),
               0);
    m_postToClient([](Audio::OutputClient& c) { c.reselectDevice(false); });
}

// --- selection --------------------------------------------------------------------------

void UpnpRendererDevice::openDevice(const std::string& uid, const std::string& modelUid,
                                    const std::function<void(bool, const std::string&)>& done)
{
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    auto finish = [weak, done](bool ok, const std::string& text) {
        Dispatch::runOnMain([weak, done, ok, text] {
            if (weak.lock() && done)
                done(ok, text);
        });
    };
    Dispatch::runAsync([weak, uid, modelUid, finish] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_prepareRenderer(uid, modelUid, finish);
    });
}

void UpnpRendererDevice::m_prepareRenderer(const std::string& uid, const std::string& modelUid,
                                           const std::function<void(bool, const std::string&)>& done)
{
    const auto notAnswering = [](const std::string& name) {
        return Util::fillPlaceholders(Util::localizedString("UpnpDeviceNotAnswering"), {name});
    };
    const std::uint64_t findingsBefore = m_silentFindings.load();
    std::lock_guard selection(m_selectionMutex);
    if (m_silentFindings.load() != findingsBefore && m_silentUid == uid) {
        logMessage("UPnP select device: the renderer was found not answering while this selection waited", 3);
        done(false, notAnswering(m_silentName));
        return;
    }
    auto find = [&](bool byModel) -> std::optional<Audio::AudioDeviceDescription> {
        std::lock_guard lock(deviceListMutex);
        for (const auto& d : devices)
            if (d.uid == uid)
                return d;
        if (byModel)
            for (const auto& d : devices)
                if (!modelUid.empty() && d.modelUid == modelUid)
                    return d;
        return std::nullopt;
    };
    auto entry = find(true);
    if (!entry) {
        logMessage("UPnP select device: can't find the device " + modelUid + " with UID: " + uid, 3);
        {
            std::lock_guard lock(deviceListMutex);
            selectedIndex = -1;
        }
        if (m_stack->searchAsync(5, "upnp:rootdevice") == 0) {
            for (int i = 0; i < 10 && !entry; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                entry = find(true);
            }
        }
        if (!entry) {
            done(false, "");
            return;
        }
    }
    const auto previous = m_selectedEntry();
    const bool alreadySelected = previous && previous->uid == entry->uid;
    if (!alreadySelected)
        closeDevice();
    // The settings the user gave the renderer's model decide what is offered to it (its rate
    // and depth limits), so they are the entry's before its formats are read; and the list
    // shows it selected only with them: an entry found by discovery holds the defaults.
    // A library that cannot be read (it is closing) leaves the entry's own settings: the
    // selection still ends, and a start waiting on it goes on.
    bool storedRead = false;
    if (const auto client = m_client()) {
        try {
            client->onDeviceSettingsChanged(*entry);
            storedRead = true;
        } catch (const std::exception& error) {
            logMessage(std::string("UPnP select device: stored settings not read: ") + error.what(), 2);
        }
    }
    if (storedRead) {
        std::lock_guard lock(deviceListMutex);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == entry->uid; });
        if (it != devices.end()) {
            it->settings = entry->settings;
            for (std::size_t i = 0; i < it->streams.size() && i < entry->streams.size(); ++i)
                it->streams[i].allow32Bit = entry->streams[i].allow32Bit;
        }
    }

    ProtocolInfoSettings settings;
    const auto& upnpSettings = entry->settings.upnp;
    settings.maxPcmRate = static_cast<std::uint32_t>(Audio::preferences().getInteger("UpnpMaxPcmRate"));
    settings.maxPcmBitdepth = static_cast<std::uint32_t>(Audio::preferences().getInteger("UpnpMaxPcmBitdepth"));
    settings.maxDsdRate = static_cast<std::uint32_t>(Audio::preferences().getInteger("UpnpMaxDsdRate"));
    settings.avoidRawPcm = Audio::preferences().getInteger("UpnpAvoidRawPcm") != 0 || upnpSettings.avoidRawPcm;
    if (upnpSettings.maxPcmRate)
        settings.maxPcmRate = upnpSettings.maxPcmRate;
    if (upnpSettings.maxPcmBitdepth)
        settings.maxPcmBitdepth = upnpSettings.maxPcmBitdepth;
    if (upnpSettings.maxDsdRate)
        settings.maxDsdRate = upnpSettings.maxDsdRate;
    settings.gaplessWorkaround = upnpSettings.gaplessWorkaround;
    settings.manufacturer = entry->manufacturer;
    settings.deviceName = entry->name;
    settings.previousStreamFormat = containerKind;
    dlnaProtocolInfo = entry->isDlna15;
    gaplessMode = upnpSettings.gaplessWorkaround;
    serveAheadSeconds = 100;
    padWithSilence = upnpSettings.bufferCutWorkaround;
    sendsSenderId = upnpSettings.setVolumeNeedsSenderId;
    outputSampleRate = 44100;
    outputBits = 24;
    // MQA goes through untouched only where it is decoded at all, to a renderer that is not
    // an MQA decoder itself.
    mqaPassthrough = Audio::kMqaDecodingAvailable && entry->mqaRole() != 2;
    outputChannels = entry->usableChannelCount();
    channelRoutes.clear();
    for (std::uint32_t i = 0; i < outputChannels; ++i)
        channelRoutes.push_back({0, 0, i});

    // The network exchanges run with no list lock held: a slow renderer must not stall the
    // discovery callbacks or the engine's device queries.
    int parseCode = 0;
    auto description = std::make_shared<Platform::IxmlDocument>(Platform::IxmlDocument::parseWellFormed(entry->upnpDescription, &parseCode));
    if (!description->valid()) {
        logMessage("UPnP select device: Error parsing selected device services XML: " + upnpDecimal(parseCode), 3);
        done(false, "");
        return;
    }
    const auto cm = upnpFindService(*m_stack, "", *description, entry->networkAddress, kConnectionManagerType);
    const auto avt = upnpFindService(*m_stack, "", *description, entry->networkAddress, kAvTransportType);
    if (!cm || cm->controlUrl.empty() || !avt || avt->controlUrl.empty() || avt->eventSubUrl.empty()) {
        logMessage("UPnP: Error retrieving selected device services from XML at: " + upnpLogSafe(entry->networkAddress, 256), 3);
        done(false, "");
        return;
    }
    {
        std::lock_guard lock(deviceListMutex);
        m_addressedUid = entry->uid;
    }
    connectionManager->descriptionUrl = entry->networkAddress;
    connectionManager->description = description;
    connectionManager->controlUrl = cm->controlUrl;
    connectionManager->connectionId = 0;
    avTransport->controlUrl = avt->controlUrl;
    avTransport->eventSubUrl = avt->eventSubUrl;
    avTransport->instanceId = 0;

    auto call = callUpnpAction(*m_stack, connectionManager->controlUrl, kConnectionManagerType, "GetProtocolInfo", {}, "");
    if (call.result == kActionUnreachable) {
        // Said in words: the controller tells the user before the local device takes over,
        // where an empty reason left "Initialising..." as the only sign of it.
        m_silentUid = entry->uid;
        m_silentName = entry->name;
        ++m_silentFindings;
        removeRenderer(entry->uid);
        done(false, notAnswering(entry->name));
        return;
    }
    const auto sink = call.result == kActionOk ? call.response.firstText("Sink") : std::nullopt;
    if (!sink) {
        if (call.result != kActionOk)
            logMessage("UPnP select device: Error getting device protocol info at: " + connectionManager->controlUrl, 3);
        done(false, "");
        return;
    }
    ProtocolInfoResult parsed;
    try {
        const std::string probeUrl = baseAddress() + "/audioTest.pcm";
        parsed = upnpParseProtocolInfo(*sink, settings, [&](const std::string& rawMime) {
            DidlResource res;
            res.url = probeUrl;
            res.protocolInfo = "http-get:*:" + rawMime +
                               "16;channels=2;rate=44100:DLNA.ORG_PN=LPCM;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=8C700000000000000000000000000000";
            DidlTrack track;
            track.title = "testTitle";
            // The probe's text is fixed; the renderer only has to accept it.
            rawPcmMime = rawMime;
            return avTransport->setAVTransportURI(probeUrl, buildDidlLite("test00", track, res));
        });
    } catch (const std::exception& error) {
        logMessage(std::string("UPnP select device: protocol info refused: ") + error.what(), 3);
        if (std::string(error.what()) == "UPnP device disconnected")
            dropSelectedRenderer(false);
        done(false, error.what());
        return;
    }
    containerKind = parsed.streamFormat;
    formatMime = parsed.formatMime;
    rawPcmMime = parsed.rawPcmMime;
    dsdMime = parsed.dsdMime;
    maxPcmBitDepth = parsed.maxPcmBitDepth;
    {
        std::lock_guard lock(deviceListMutex);
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == entry->uid; });
        if (it == devices.end()) {
            logMessage("UPnP select device: can't find the device " + modelUid + " with UID: " + uid, 3);
            selectedIndex = -1;
            done(false, "");
            return;
        }
        it->protocolInfo = parsed.sinkList;
        it->supportsNativeDsd = !parsed.dsdMime.empty();
        it->capabilitiesKnown = true;
        if (!it->streams.empty()) {
            it->streams.front().physicalFormats = parsed.formats;
            it->streams.front().virtualFormats = parsed.formats;
        }
        std::vector<std::uint32_t> rates;
        if (parsed.rawOffered) {
            for (const auto& f : parsed.formats)
                if (std::find(rates.begin(), rates.end(), f.sampleRate) == rates.end() && f.isIntegerPcm())
                    rates.push_back(f.sampleRate);
        } else {
            const std::uint32_t R = std::min<std::uint32_t>(settings.maxPcmRate, 768000);
            for (std::uint32_t family : {44100u, 48000u})
                for (std::uint32_t r = family; r <= R; r *= 2)
                    rates.push_back(r);
        }
        std::sort(rates.begin(), rates.end());
        it->sampleRates = rates;
        it->ratesFromRenderer = true;
        selectedIndex = static_cast<std::int32_t>(it - devices.begin());
        outputBits = maxPcmBitDepth;
    }
    const auto rc = upnpFindService(*m_stack, "", *description, entry->networkAddress, kRenderingControlType);
    if (rc && !rc->controlUrl.empty() && !rc->eventSubUrl.empty()) {
        renderingControl->controlUrl = rc->controlUrl;
        renderingControl->eventUrl = rc->eventSubUrl;
    } else {
        renderingControl->controlUrl.clear();
        renderingControl->eventUrl.clear();
        hasVolumeControl = false;
    }
    renderingControl->instanceId = 0;
    m_readVolumeState();
    done(true, "");
}

// --- volume -----------------------------------------------------------------------------

void UpnpRendererDevice::m_readVolumeState()
{
    volumeBusy = false;
    volumeDbBusy = false;
    {
        std::lock_guard lock(m_volumeMutex);
        queuedVolume.reset();
        queuedVolumeDb.reset();
    }
    auto& stack = *m_stack;
    const auto [r, v] = renderingControl->getVolume(stack);
    if (r == kActionFailed) {
        hasVolumeControl = false;
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
        return;
    }
    if (r == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
        return;
    }
    hasVolumeControl = true;
    volume = v;
    const auto [rd, db] = renderingControl->getVolumeDb(stack);
    if (rd == kActionOk) {
        volumeDbValue = db;
        const auto range = renderingControl->getVolumeDbRange(stack);
        volumeDbSupported = range == kActionOk;
    } else {
        volumeDbSupported = false;
        volumeDbValue = v > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(v))) : -150.0;
    }
    if (rd == kActionUnreachable) {
        dropSelectedRenderer(false);
        return;
    }
    const auto [rm, m] = renderingControl->getMute(stack);
    if (rm == kActionUnreachable) {
        dropSelectedRenderer(false);
        return;
    }
    if (rm != kActionOk)
        logMessage("UPnP No mute value", 0);
    muted = rm == kActionOk && m;
    m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    renderingControl->eventHandler = [weak](const Platform::IxmlDocument& changed) {
        if (auto self = weak.lock())
            self->m_onRenderingControlEvent(changed);
    };
    renderingControl->setSubscriptionId("");
    const auto subscription = m_stack->subscribe(renderingControl->eventUrl, 1801);
    if (subscription.code == 0)
        renderingControl->setSubscriptionId(subscription.sid);
    else
        logMessage("Error subscribing to RenderingControl events on " + renderingControl->eventUrl, 3);
}

std::uint32_t UpnpRendererDevice::volumeControlType(int kind) const
{
    if (kind == 2 || !m_selectedEntry())
        return 0;
    return hasVolumeControl.load() ? 1 : 0;
}

double UpnpRendererDevice::volumeScalar(int kind) const
{
    return kind == 4 ? 1.0 : volume.load();
}

double UpnpRendererDevice::volumeDb(int kind) const
{
    return kind == 4 ? 0.0 : volumeDbValue.load();
}

void UpnpRendererDevice::setVolumeScalar(int kind, double fraction)
{
    if (kind == 4 || !hasVolumeControl.load() || !std::isfinite(fraction))
        return;
    const double c = std::clamp(fraction * 0.01 * upnpMaxLevel(), 0.0, 1.0);
    {
        std::lock_guard lock(m_volumeMutex);
        if (volumeBusy.exchange(true)) {
            queuedVolume = c;
            return;
        }
    }
    volume = static_cast<double>(static_cast<float>(c));
    logMessage("UPnP setting volume to " + upnpDecimal(static_cast<std::int64_t>(100 * c)) + "%", 0);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const bool senderId = sendsSenderId;
    Dispatch::runAsync([record, weak, c, senderId] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onVolumeSet(r->setVolume(*self->m_stack, c, senderId));
    });
}

namespace {

// A queued value goes out only when the renderer would be sent another step than the one it
// reports: the sent step is cut as the request cuts it, the reported one is whole already.
double upnpVolumeScale(const RenderingControlService& rc) { return rc.maxVolume > 0 ? rc.maxVolume : 100; }

bool upnpVolumeDiffers(const RenderingControlService& rc, double wanted, double reported)
{
    return static_cast<std::int64_t>(std::trunc(upnpVolumeScale(rc) * wanted)) !=
           static_cast<std::int64_t>(std::lround(upnpVolumeScale(rc) * reported));
}

bool upnpVolumeDbDiffers(const RenderingControlService& rc, double wanted, double reported)
{
    return static_cast<std::int64_t>(std::trunc(std::clamp(wanted, rc.minVolumeDb, rc.maxVolumeDb) * 256.0)) !=
           static_cast<std::int64_t>(std::lround(reported * 256.0));
}

constexpr const char* kUpnpUnreachableLine = "UPnP audio device unreachable (powered off ?), aborting playback";

}  // namespace

bool UpnpRendererDevice::m_dropUnreachable(const std::string& line)
{
    logMessage(line, 3);
    dropSelectedRenderer(false);
    return false;
}

bool UpnpRendererDevice::m_readBackVolume(bool readDb, const std::string& volumeLine)
{
    auto& stack = *m_stack;
    const double oldVolume = volume.load();
    const bool oldMuted = muted.load();
    const auto [r, v] = renderingControl->getVolume(stack);
    if (r == kActionUnreachable)
        return m_dropUnreachable(volumeLine);
    if (r == kActionOk)
        volume = v;
    if (readDb) {
        const auto [rd, db] = renderingControl->getVolumeDb(stack);
        if (rd == kActionUnreachable)
            return m_dropUnreachable("UPnP audio device unreachable while reading its dB volume back");
        if (rd == kActionOk)
            volumeDbValue = db;
    }
    const auto [rm, m] = renderingControl->getMute(stack);
    if (rm == kActionUnreachable)
        return m_dropUnreachable("UPnP audio device unreachable while reading its mute back");
    if (rm == kActionOk) {
        muted = m;
    } else {
        // A renderer that gives no mute value is shown unmuted.
        logMessage("UPnP No mute value", 0);
        muted = false;
    }
    if (volume.load() != oldVolume || muted.load() != oldMuted)
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
    return true;
}

void UpnpRendererDevice::onVolumeSet(ActionResult result)
{
    if (result == kActionUnreachable) {
        // The renderer is forgotten; choosing it again reads its volume afresh.
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    const bool failed = result == kActionFailed;
    if (!failed && !m_readBackVolume(volumeDbSupported.load(), kUpnpUnreachableLine))
        return;
    std::optional<double> next;
    {
        std::lock_guard lock(m_volumeMutex);
        next.swap(queuedVolume);
        volumeBusy = false;
    }
    // A value asked for while this one was on its way goes out when the renderer does not
    // already have it. After a refused request nothing was read back: the value asked for
    // meanwhile is the user's latest and goes out as it is (kept, it would overwrite a newer
    // value after the next request).
    if (next && (failed || upnpVolumeDiffers(*renderingControl, *next, volume.load())))
        setVolumeScalar(1, *next / (0.01 * upnpMaxLevel()));
}

void UpnpRendererDevice::setVolumeDb(int kind, double dB)
{
    if (!std::isfinite(dB))
        return;
    if (!volumeDbSupported.load()) {
        setVolumeScalar(kind, std::pow(10.0, dB / 20.0));
        return;
    }
    if (kind == 4 || !hasVolumeControl.load())
        return;
    const double m = upnpMaxLevel() * 0.01;
    double c = dB;
    if (m > 0)
        c = std::min(dB, 20.0 * std::log10(m) + renderingControl->maxVolumeDb);
    {
        std::lock_guard lock(m_volumeMutex);
        if (volumeDbBusy.exchange(true)) {
            queuedVolumeDb = c;
            return;
        }
    }
    volumeDbValue = c;
    const double d = std::clamp(c, renderingControl->minVolumeDb, renderingControl->maxVolumeDb);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const bool senderId = sendsSenderId;
    Dispatch::runAsync([record, weak, d, senderId] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onVolumeDbSet(r->setVolumeDb(*self->m_stack, d, senderId));
    });
}

void UpnpRendererDevice::onVolumeDbSet(ActionResult result)
{
    if (result == kActionNotImplemented) {
        logMessage("UPnP renderer refuses dB volumes: its volume is set as a level from now on", 3);
        std::optional<double> next;
        {
            std::lock_guard lock(m_volumeMutex);
            next.swap(queuedVolumeDb);
            volumeDbBusy = false;
        }
        volumeDbSupported = false;
        // The dB value shown is the level's from now on, not the one the renderer refused.
        const double v = volume.load();
        volumeDbValue = v > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(v))) : -150.0;
        // The volume control is announced again, without dB.
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
        if (next)
            setVolumeDb(1, *next);
        return;
    }
    if (result == kActionUnreachable) {
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    if (!m_readBackVolume(true, "UPnP audio device unreachable while reading its volume back"))
        return;
    std::optional<double> next;
    {
        std::lock_guard lock(m_volumeMutex);
        next.swap(queuedVolumeDb);
        volumeDbBusy = false;
    }
    if (next && upnpVolumeDbDiffers(*renderingControl, *next, volumeDbValue.load()))
        setVolumeDb(1, *next);
}

void UpnpRendererDevice::setMute(bool on, int kind)
{
    if (kind == 2 || !hasVolumeControl.load())
        return;
    logMessage(std::string("UPnP setting mute to ") + (on ? "ON" : "OFF"), 0);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([record, weak, on] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onMuteSet(r->setMute(*self->m_stack, on));
    });
}

void UpnpRendererDevice::onMuteSet(ActionResult result)
{
    // A refused mute request changes nothing.
    if (result == kActionFailed)
        return;
    if (result == kActionUnreachable) {
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    m_readBackVolume(false, kUpnpUnreachableLine);
}

bool UpnpRendererDevice::isMuted(int kind) const
{
    return kind == 2 ? false : muted.load();
}

// --- events -----------------------------------------------------------------------------

void UpnpRendererDevice::handleEvent(const std::string& sid, const Platform::IxmlDocument& changed)
{
    const std::string s = sid.substr(0, 43);
    if (renderingControl && !s.empty() && s == renderingControl->subscriptionId()) {
        renderingControl->eventHandler(changed);
        return;
    }
    if (avTransport && !s.empty() && s == avTransport->subscriptionId())
        avTransport->handleLastChange(changed);
}

void UpnpRendererDevice::handleSubscriptionLost(const std::string& /*sid*/, const std::string& publisherUrl)
{
    const auto subscription = m_stack->subscribe(publisherUrl, 1801);
    if (subscription.code != 0) {
        logMessage("UPnP: Error Subscribing to EventURL -- " + upnpDecimal(subscription.code), 3);
        return;
    }
    logMessage("UPnP resubscribed to EventURL with SID=" + subscription.sid, 0);
    if (renderingControl && publisherUrl == renderingControl->eventUrl)
        renderingControl->setSubscriptionId(subscription.sid);
    else if (avTransport && publisherUrl == avTransport->eventSubUrl)
        avTransport->setSubscriptionId(subscription.sid);
}

void UpnpRendererDevice::m_onRenderingControlEvent(const Platform::IxmlDocument& changed)
{
    if (volumeBusy.load())
        return;
    bool any = false;
    for (const auto& property : changed.elementsByLocalName("property")) {
        for (const auto& lastChange : property.elements("LastChange")) {
            if (!lastChange.firstChildIsText()) {
                logMessage("Invalid RCS last change value received", 2);
                continue;
            }
            const std::string text = lastChange.text().value_or("");
            if (text.size() > kMaxLastChangeBytes) {
                logMessage("UPnP RenderingControl event of " + upnpDecimal(static_cast<std::int64_t>(text.size())) + " bytes ignored", 2);
                continue;
            }
            const auto instances = upnpLastChangeInstances(text, renderingControl->instanceId);
            if (!instances) {
                logMessage("UPnP Error parsing RenderingControl XML event:\n" + upnpLogSafe(text), 2);
                continue;
            }
            for (const auto& instance : *instances) {
                auto master = [&](const char* tag) -> std::optional<std::string> {
                    for (const Platform::XmlElement* e : upnpDescendants(instance, tag)) {
                        const std::string* channel = e->attribute("channel");
                        if (!channel || *channel == "Master") {
                            const std::string* val = e->attribute("val");
                            return val ? std::optional<std::string>(*val) : std::nullopt;
                        }
                    }
                    return std::nullopt;
                };
                if (const auto v = master("Volume")) {
                    const double scale = renderingControl->maxVolume > 0 ? renderingControl->maxVolume : 100;
                    volume = static_cast<double>(upnpReadInteger(*v)) / scale;
                    if (!volumeDbSupported.load())
                        volumeDbValue = volume.load() > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(volume.load()))) : -150.0;
                    any = true;
                }
                if (const auto d = master("VolumeDB"); d && volumeDbSupported.load()) {
                    volumeDbValue = static_cast<double>(upnpReadInteger(*d)) / 256.0;
                    any = true;
                }
                if (const auto m = master("Mute")) {
                    muted = upnpMuteValue(*m);
                    any = true;
                }
            }
        }
    }
    if (any)
        m_postToClient([](Audio::OutputClient& c) { c.deviceVolumeChanged(); });
}

}  // namespace Corvelane::Renderers
