// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's device: the library's listener, the device's making and its end, the
// control point and the web address it serves from, and the list of renderers found.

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
#include <utility>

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
    void onEvent(const std::string& sid, std::int64_t eventKey, const Platform::IxmlDocument& changed) override
    {
        if (auto d = m_device.lock())
            d->handleEvent(sid, changed, eventKey);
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
    connectionManager = std::make_shared<ConnectionManagerService>();
    renderingControl = std::make_shared<RenderingControlService>();
    avTransport = std::make_shared<UpnpAvTransport>(m_stack);
    // The library's own sockets are made first, below FD_SETSIZE: it waits on them with
    // select(). The connections our servers accept are kept above that range (HttpServer).
    const int code = m_stack->init(chosen);
    if (code != 0) {
        // Refused as a link comes up (its IPv6 address still tentative: -203) and again until
        // the network settles: tried again, not given up for the run.
        logMessage("UPnP library initialisation failed: " + upnpDecimal(code) + " " + m_stack->errorMessage(code) +
                       "; trying again",
                   3);
        m_startRetry = std::make_shared<StartRetry>();
        return;
    }
    m_afterStackStarted(chosen);
}

void UpnpRendererDevice::m_afterStackStarted(const std::string& chosen)
{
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
}

bool UpnpRendererDevice::m_tryStartAgain()
{
    const auto retry = m_startRetry;
    {
        std::lock_guard lock(retry->mutex);
        if (retry->stop || retry->started)
            return true;
        retry->trying = true;
    }
    const auto interfaces = m_stack->interfaces();
    const std::string chosen = upnpInterfaceToStartOn(interfaces);
    const int code = interfaces.empty() ? Platform::kUpnpInvalidInterface : m_stack->init(chosen);
    bool asked = false;
    if (code == 0) {
        logMessage("UPnP stack started on a later try", 1);
        m_afterStackStarted(chosen);
        std::lock_guard lock(retry->mutex);
        retry->started = true;
        asked = retry->controlPointAsked;
    }
    if (asked)
        m_startControlPointNow();
    std::lock_guard lock(retry->mutex);
    retry->trying = false;
    retry->wake.notify_all();
    return code == 0;
}

void UpnpRendererDevice::m_retryStartInBackground()
{
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    std::thread([weak, retry = m_startRetry] {
        // Each second for the first minute (a link settles within seconds), then every ten.
        for (int tries = 1;; ++tries) {
            {
                std::unique_lock lock(retry->mutex);
                const auto pause = std::chrono::seconds(tries <= 60 ? 1 : 10);
                if (retry->wake.wait_for(lock, pause, [&] { return retry->stop; }))
                    return;
            }
            auto self = weak.lock();
            if (!self || self->m_tryStartAgain())
                return;
        }
    }).detach();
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
    if (m_startRetry) {
        std::lock_guard lock(m_startRetry->mutex);
        if (!m_startRetry->started) {
            m_startRetry->controlPointAsked = true;
            m_retryStartInBackground();
            return;
        }
    }
    m_startControlPointNow();
}

void UpnpRendererDevice::m_startControlPointNow()
{
    m_bridge = std::make_shared<Bridge>(m_weak());
    m_stack->registerClient(m_bridge);
    connectionManager = std::make_shared<ConnectionManagerService>();
    renderingControl = std::make_shared<RenderingControlService>();
    avTransport = std::make_shared<UpnpAvTransport>(m_stack);
    // A renderer slow to take a track or a Play (waking from standby) is waited for, and the
    // listener is told what is being waited for.
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    avTransport->followRenderer = [weak](const std::string& failedAt, int code) {
        auto self = weak.lock();
        return self && self->m_findMovedRenderer(failedAt, code);
    };
    // The name said with the wait, for its withdrawal: a renderer that never answered is no
    // longer listed by then. Main thread.
    auto said = std::make_shared<std::string>();
    avTransport->onStillWaiting = [weak, said](bool waiting) {
        auto self = weak.lock();
        if (!self)
            return;
        auto client = self->m_client();
        // While it is being selected (its raw PCM item unanswered) it is not the selected one
        // yet: the renderer addressed is named.
        std::string name;
        if (const auto entry = self->m_selectedEntry()) {
            name = entry->name;
        } else {
            std::lock_guard lock(self->deviceListMutex);
            for (const auto& d : self->devices)
                if (d.uid == self->m_addressedUid)
                    name = d.name;
        }
        if (waiting)
            *said = name;
        else if (name.empty())
            name = std::exchange(*said, std::string());
        if (client && !name.empty())
            client->rendererStillWaiting(name, waiting);
    };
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
    {
        std::lock_guard lock(deviceListMutex);
        ++m_searchesSent;
    }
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
    if (const auto retry = m_startRetry) {
        // A start still being tried gives up; one under way ends first.
        std::unique_lock lock(retry->mutex);
        retry->stop = true;
        retry->wake.notify_all();
        retry->wake.wait(lock, [&] { return !retry->trying; });
    }
    // A dropped task breaks its promise, which ends the wait as well.
    if (m_search.valid())
        m_search.wait();
    if (!upnpStarted)
        return;
    upnpStarted = false;
    // The renderer's last words (its stop, its addresses cleared) wait a moment at most.
    if (avTransport)
        avTransport->quit();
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
    if (!keepPlaying && wasSelected) {
        m_stopRendererGivenUp();
        m_postToClient([name](Audio::OutputClient& c) { c.rendererLost(name); });
    }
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
    if (selectedGone) {
        m_stopRendererGivenUp();
        m_postToClient([](Audio::OutputClient& c) { c.stop(1); });
    }
    if (shrank)
        m_postToClient([](Audio::OutputClient& c) { c.reselectDevice(false); });
}

bool UpnpRendererDevice::m_unlist(const std::string& uid)
{
    if (uid.empty())
        return false;
    m_removedAt[uid] = ++m_removals;
    m_searchesAtRemoval[uid] = m_searchesSent;
    {
        std::lock_guard moves(m_moveMutex);
        m_forgetMoveCheck(uid);
    }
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
        std::lock_guard moves(m_moveMutex);
        for (const auto& [uid, check] : m_moveChecks)
            m_forgetMoveCheck(uid);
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

}  // namespace Corvelane::Renderers
