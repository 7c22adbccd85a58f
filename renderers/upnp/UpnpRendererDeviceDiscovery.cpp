// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's discovery and description: the renderers that come and go, and the one
// chosen, opened and prepared from its description and services.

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

namespace Corvelane::Renderers {

namespace {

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

}  // namespace

// --- discovery --------------------------------------------------------------------------

std::optional<Platform::IxmlDocument> UpnpRendererDevice::m_announcedDescription(const Platform::UpnpDiscoveryInfo& info)
{
    auto [code, description] = m_stack->downloadXml(info.location);
    if (code != 0 || !description.valid()) {
        logMessage("UPnP: Error obtaining device description from " + upnpLogSafe(info.location, 256) +
                       " -- error = " + upnpDecimal(code),
                   3);
        return std::nullopt;
    }
    const auto avt = upnpFindService(*m_stack, info.deviceId, description, info.location, kAvTransportType);
    if (!avt)
        return std::nullopt;
    if (!upnpSameHost(avt->controlUrl, info.senderHost) || !upnpSameHost(avt->eventSubUrl, info.senderHost)) {
        logMessage("UPnP ignored a renderer whose control addresses are not on its own host: " +
                       upnpLogSafe(info.location, 256),
                   2);
        return std::nullopt;
    }
    return std::move(description);
}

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
    bool moved = false;
    {
        std::lock_guard lock(deviceListMutex);
        const auto listed = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == info.deviceId; });
        if (listed != devices.end()) {
            // The same renderer at another address (given a new one by the network, or
            // restarted on another port) is followed there; at its own address, nothing changes.
            if (listed->networkAddress != info.location)
                moved = true;
            else
                return;
        }
        if (!moved && info.kind == Platform::UpnpDiscoveryKind::searchResult) {
            const auto removed = m_searchesAtRemoval.find(info.deviceId);
            if (removed != m_searchesAtRemoval.end() && removed->second == m_searchesSent) {
                logMessage("UPnP ignored a late answer to a search sent before the renderer was removed: " +
                               upnpLogSafe(info.deviceId, 256),
                           0);
                return;
            }
        }
        removalsBefore = m_removals;
    }
    // Any host on the network can answer a search: its description must come from itself.
    if (!upnpSameHost(info.location, info.senderHost)) {
        logMessage("UPnP ignored a renderer whose description is not on its own host: " + upnpLogSafe(info.location, 256), 2);
        return;
    }
    if (moved) {
        m_startMoveCheck(info);
        return;
    }
    {
        std::lock_guard lock(deviceListMutex);
        if (!m_describing.insert(info.deviceId).second)
            return;
    }
    struct Described {
        UpnpRendererDevice& device;
        const std::string& uid;
        ~Described()
        {
            std::lock_guard lock(device.deviceListMutex);
            device.m_describing.erase(uid);
        }
    };
    std::optional<Platform::IxmlDocument> read;
    {
        const Described described{*this, info.deviceId};
        read = m_announcedDescription(info);
    }
    if (!read)
        return;
    const Platform::IxmlDocument& description = *read;
    Audio::AudioDeviceDescription entry;
    entry.kind = 1;
    entry.uid = info.deviceId;
    entry.networkAddress = info.location;
    entry.upnpDescription = description.toString();
    entry.name = upnpFirstText(description, "friendlyName").value_or("");
    if (entry.name.empty())
        entry.name = "UPnP device";
    entry.manufacturer = upnpFirstText(description, "manufacturer").value_or("");
    if (upnpFindService(*m_stack, info.deviceId, description, info.location, "urn:schemas-wiimu-com:service:PlayQueue:1"))
        entry.modelName = upnpTrimSsidName(upnpFirstText(description, "ssidName").value_or(""));
    if (entry.modelName.empty())
        entry.modelName = upnpFirstText(description, "modelName").value_or("");
    entry.modelUid = entry.manufacturer.empty() ? entry.modelName : entry.manufacturer + " " + entry.modelName;
    entry.isDlna15 = upnpFirstText(description, "X_DLNADOC").value_or("").find("1.5") != std::string::npos;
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
        // Listed again: an answer to any search is its own from now on, and it is heard from
        // anew, so that a selection asks it again whatever was found of it before.
        m_searchesAtRemoval.erase(entry.uid);
        m_silentRenderers.erase(entry.uid);
    }
    {
        // Under the lock a searching selection looks at the list with, so that none misses it.
        std::lock_guard listing(m_listingMutex);
        m_listed.notify_all();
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
    std::lock_guard selection(m_selectionMutex);
    std::optional<std::string> silentName;
    {
        std::lock_guard lock(deviceListMutex);
        if (const auto silent = m_silentRenderers.find(uid); silent != m_silentRenderers.end())
            silentName = silent->second;
    }
    if (silentName) {
        logMessage("UPnP select device: the renderer was found not answering and not heard from since", 3);
        done(false, notAnswering(*silentName));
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
            ++m_searchesSent;
        }
        if (m_stack->searchAsync(5, "upnp:rootdevice") == 0) {
            // Looked for again as each renderer is listed, for as long as the search's answers
            // may take; the list is read under m_listingMutex, so no listing goes unseen.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::unique_lock listing(m_listingMutex);
            while (!(entry = find(true)))
                if (m_listed.wait_until(listing, deadline) == std::cv_status::timeout) {
                    entry = find(true);
                    break;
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
        m_servicesLocation = entry->networkAddress;
    }
    connectionManager->descriptionUrl = entry->networkAddress;
    connectionManager->description = description;
    connectionManager->controlUrl = cm->controlUrl;
    connectionManager->connectionId = 0;
    avTransport->moveTo(avt->controlUrl, avt->eventSubUrl);
    avTransport->forgetAnswerHabits();
    avTransport->instanceId = 0;

    // Said in words: the controller tells the user before the local device takes over,
    // where an empty reason left "Initialising..." as the only sign of it.
    const auto foundSilent = [&] {
        // Known before it leaves the list: a selection that finds it gone already knows why.
        {
            std::lock_guard lock(deviceListMutex);
            m_silentRenderers[entry->uid] = entry->name;
        }
        removeRenderer(entry->uid);
        done(false, notAnswering(entry->name));
    };
    auto call = callUpnpAction(*m_stack, connectionManager->controlUrl, kConnectionManagerType, "GetProtocolInfo", {}, "");
    if (call.result == kActionUnreachable) {
        foundSilent();
        return;
    }
    const auto sink = call.result == kActionOk ? upnpFirstText(call.response, "Sink") : std::nullopt;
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
            // Every start selects the renderer again: one that answered the probe for this
            // list is not asked again, or a slow one would hold each Play for a second
            // address before the track's own.
            if (m_probeAnswer && m_probeAnswer->uid == entry->uid && m_probeAnswer->sink == *sink &&
                m_probeAnswer->rawMime == rawMime)
                return m_probeAnswer->result;
            // Only the renderer's own answer is kept, its yes or its fault: a connection cut, a
            // garbled answer or none in time says nothing of raw PCM, and is asked again.
            std::string refusal;
            const ActionResult result = avTransport->setAVTransportURI(probeUrl, buildDidlLite("test00", track, res), &refusal);
            if (result == kActionOk || !refusal.empty())
                m_probeAnswer = ProbeAnswer{entry->uid, *sink, rawMime, result};
            else
                m_probeAnswer.reset();
            return result;
        });
    } catch (const std::exception& error) {
        logMessage(std::string("UPnP select device: protocol info refused: ") + error.what(), 3);
        // The raw PCM item left unanswered up to its deadline: the renderer does not answer,
        // as one whose protocol info never comes.
        if (std::string(error.what()) == "UPnP device disconnected") {
            foundSilent();
            return;
        }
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
        renderingControl->moveTo(rc->controlUrl, rc->eventSubUrl);
    } else {
        renderingControl->moveTo("", "");
        hasVolumeControl = false;
    }
    renderingControl->instanceId = 0;
    m_readVolumeState();
    done(true, "");
}

}  // namespace Corvelane::Renderers
