// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaAudioHardware.h"

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "audio/output/AlsaStartListing.h"
#include "audio/output/DeviceControl.h"
#include "audio/output/DirectModeOutput.h"
#include "foundation/log/Log.h"
#include "platform/alsa/AlsaConfigWatcher.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/alsa/AlsaPcm.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/udev/UdevMonitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>

namespace Corvelane::Audio {

using Platform::AlsaSampleFormat;

namespace {

// ALSA channel positions (FL, FR, RL, RR, FC, LFE, SL, SR, RC, FLC, FRC) to our labels.
std::uint32_t labelForPosition(std::uint32_t position)
{
    switch (position) {
    case 3: return 1;    // FL
    case 4: return 2;    // FR
    case 5: return 5;    // RL
    case 6: return 6;    // RR
    case 7: return 3;    // FC
    case 8: return 4;    // LFE
    case 9: return 10;   // SL
    case 10: return 11;  // SR
    case 11: return 9;   // RC
    case 12: return 7;   // FLC
    case 13: return 8;   // FRC
    default: return 0;
    }
}

}  // namespace

std::optional<StreamFormat> streamFormatFor(AlsaSampleFormat f, std::uint32_t rate, std::uint16_t channels)
{
    const std::uint32_t nonMixable = StreamFormat::nonMixable;
    const std::uint32_t dsd = nonMixable | StreamFormat::oldestBitHigh;
    switch (f) {
    case AlsaSampleFormat::s16le: return StreamFormat::makePcm(rate, channels, 16, 16, false, nonMixable);
    case AlsaSampleFormat::s16be: return StreamFormat::makePcm(rate, channels, 16, 16, false, nonMixable | StreamFormat::bigEndian);
    case AlsaSampleFormat::s24le3: return StreamFormat::makePcm(rate, channels, 24, 24, false, nonMixable);
    case AlsaSampleFormat::s24be3: return StreamFormat::makePcm(rate, channels, 24, 24, false, nonMixable | StreamFormat::bigEndian);
    case AlsaSampleFormat::s24le: return StreamFormat::makePcm(rate, channels, 32, 24, false, nonMixable | StreamFormat::alignedLow);
    case AlsaSampleFormat::s24be:
        return StreamFormat::makePcm(rate, channels, 32, 24, false, nonMixable | StreamFormat::alignedLow | StreamFormat::bigEndian);
    case AlsaSampleFormat::s32le: return StreamFormat::makePcm(rate, channels, 32, 32, false, nonMixable);
    case AlsaSampleFormat::s32be: return StreamFormat::makePcm(rate, channels, 32, 32, false, nonMixable | StreamFormat::bigEndian);
    case AlsaSampleFormat::float32le: return StreamFormat::makePcm(rate, channels, 32, 32, true, 0);
    case AlsaSampleFormat::float64le: return StreamFormat::makePcm(rate, channels, 64, 64, true, 0);
    // Native DSD: the ALSA rate counts containers, the format's rate one-bit samples. ALSA keeps
    // the oldest bit of each byte in its top bit in every DSD format; the word's byte order only
    // says where the oldest byte sits (first in memory for big-endian words, last for
    // little-endian ones).
    case AlsaSampleFormat::dsdU8: return StreamFormat::makeDsd(rate * 8, channels, 8, dsd | StreamFormat::bigEndian);
    case AlsaSampleFormat::dsdU16be: return StreamFormat::makeDsd(rate * 16, channels, 16, dsd | StreamFormat::bigEndian);
    case AlsaSampleFormat::dsdU16le: return StreamFormat::makeDsd(rate * 16, channels, 16, dsd);
    case AlsaSampleFormat::dsdU32be: return StreamFormat::makeDsd(rate * 32, channels, 32, dsd | StreamFormat::bigEndian);
    case AlsaSampleFormat::dsdU32le: return StreamFormat::makeDsd(rate * 32, channels, 32, dsd);
    }
    return std::nullopt;
}

std::optional<AlsaSampleFormat> alsaFormatFor(const StreamFormat& f)
{
    const bool be = f.has(StreamFormat::bigEndian);
    if (f.isNativeDsd()) {
        switch (f.validBits) {
        case 8: return AlsaSampleFormat::dsdU8;
        case 16: return be ? AlsaSampleFormat::dsdU16be : AlsaSampleFormat::dsdU16le;
        case 32: return be ? AlsaSampleFormat::dsdU32be : AlsaSampleFormat::dsdU32le;
        default: return std::nullopt;
        }
    }
    if (f.isFloat())
        return f.bitsPerSample == 64 ? std::optional(AlsaSampleFormat::float64le)
                                     : (f.bitsPerSample == 32 ? std::optional(AlsaSampleFormat::float32le) : std::nullopt);
    if (f.bitsPerSample == 16)
        return be ? AlsaSampleFormat::s16be : AlsaSampleFormat::s16le;
    if (f.bitsPerSample == 24)
        return be ? AlsaSampleFormat::s24be3 : AlsaSampleFormat::s24le3;
    if (f.bitsPerSample == 32 && f.validBits == 24 && f.has(StreamFormat::alignedLow))
        return be ? AlsaSampleFormat::s24be : AlsaSampleFormat::s24le;
    if (f.bitsPerSample == 32)
        return be ? AlsaSampleFormat::s32be : AlsaSampleFormat::s32le;
    return std::nullopt;
}

namespace {

class AlsaDeviceControl final : public DeviceControl {
public:
    AlsaDeviceControl(AlsaAudioHardware& hardware, std::uint32_t id, std::weak_ptr<bool> alive)
        : m_hardware(hardware), m_id(id), m_alive(std::move(alive))
    {
    }
    std::uint32_t currentBufferFrames() override { return m_alive.lock() ? m_hardware.bufferFrames(m_id) : 0; }
    void setOutputVolumeScalar(float value) override
    {
        if (m_alive.lock())
            m_hardware.setVolumeScalar(m_id, value);
    }
    void setMute(bool mute) override
    {
        if (m_alive.lock())
            m_hardware.setMute(m_id, mute);
    }

private:
    AlsaAudioHardware& m_hardware;
    std::uint32_t m_id;
    std::weak_ptr<bool> m_alive;
};

}  // namespace

AlsaAudioHardware::Backend AlsaAudioHardware::systemBackend()
{
    Backend backend;
    const auto asks = AlsaListing::systemAsks();
    backend.listDevices = asks.listDevices;
    backend.listConfiguredPcms = asks.listConfiguredPcms;
    backend.openPcm = asks.openPcm;
    backend.openMixer = asks.openMixer;
    backend.findHolder = [](int card, int device) { return Platform::findHolder(card, device); };
    backend.startedListing = [] { return AlsaStartListing::take(); };
    return backend;
}

AlsaAudioHardware::AlsaAudioHardware(std::vector<std::string> extraPcms, bool watchHotplug, std::string sharedPcm,
                                     Backend backend)
    : m_extraPcms(std::move(extraPcms)), m_sharedPcm(std::move(sharedPcm)), m_backend(std::move(backend))
{
    if (watchHotplug) {
        std::weak_ptr<bool> alive = m_alive;
        m_monitor = std::make_unique<Platform::UdevMonitor>([this, alive](const Platform::UdevEvent&) {
            if (!alive.lock())
                return;
            m_post([this](const Listener& l) {
                if (m_backend.listsOnWorker)
                    m_systemChanged();
                else if (l.deviceListChanged)
                    l.deviceListChanged();
            });
        });
        // The configured PCMs are listed from the configuration's files; a change there is a
        // device come or gone as a card's is.
        m_configWatcher = std::make_unique<Platform::AlsaConfigWatcher>(
            [this, alive, pending = m_configChangePending](const std::string&) {
                if (!alive.lock() || pending->exchange(true))
                    return;
                m_post([this, pending](const Listener& l) {
                    pending->store(false);
                    if (m_backend.listsOnWorker)
                        m_systemChanged();
                    else if (l.deviceListChanged)
                        l.deviceListChanged();
                });
            });
    }
}

AlsaAudioHardware::~AlsaAudioHardware()
{
    m_monitor.reset();
    m_configWatcher.reset();
    if (m_backend.callsOnWorker) {
        // Each device's thread closes its PCM (a file plugin writes what it holds at its close);
        // one that hangs is left behind.
        for (auto& [id, device] : m_devices)
            m_closeOnThread(*device);
        *m_alive = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (auto& [id, device] : m_devices)
            if (device->calls)
                device->calls->drain(std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::max(until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
        return;
    }
    *m_alive = false;
    for (auto& [id, device] : m_devices)
        m_stopThread(*device);
}

void AlsaAudioHardware::setListener(Listener listener)
{
    m_listener = std::move(listener);
}

void AlsaAudioHardware::m_post(std::function<void(const Listener&)> call)
{
    std::weak_ptr<bool> alive = m_alive;
    Dispatch::runOnMain([this, alive, call = std::move(call)] {
        if (alive.lock())
            call(m_listener);
    });
}

AlsaAudioHardware::Device* AlsaAudioHardware::m_find(std::uint32_t deviceId)
{
    auto it = m_devices.find(deviceId);
    return it == m_devices.end() ? nullptr : it->second.get();
}

void AlsaAudioHardware::m_describe(Device& device, const Candidate& c, const Platform::AlsaCapabilities& caps)
{
    // Asked again when Direct Mode is chosen, on the main thread: answered from here instead.
    if (m_backend.listsOnWorker) DirectModeOutput::rememberProbe(c.pcmName, caps.isHardware && caps.mmapAccess);
    AudioDeviceDescription d;
    d.kind = 0;
    d.deviceId = device.id;
    d.name = c.name;
    d.uid = c.uid;
    d.modelUid = c.modelUid;
    d.manufacturer = c.manufacturer;
    d.modelName = c.name;
    d.transportType = c.shared ? kTransportVirtual : c.usb ? kTransportUsb : 0;
    d.parseUsbIds();
    d.sampleRates = caps.rates;
    d.minBufferFrames = caps.minPeriodFrames;
    d.maxBufferFrames = std::min<std::uint64_t>(caps.maxPeriodFrames, 1u << 20);
    std::uint32_t channels = caps.isHardware ? std::max<std::uint32_t>(caps.minChannels, 2) : 2;
    if (caps.isHardware && caps.maxChannels > 2 && caps.maxChannels <= 32)
        channels = caps.maxChannels;
    d.channelCount = channels;
    d.preferredStereo = {1, 2};
    OutputStreamInfo stream;
    stream.streamId = device.id;
    stream.startingChannel = 1;
    stream.channelCount = channels;
    for (auto format : caps.formats)
        for (auto rate : caps.rates)
            if (auto f = streamFormatFor(format, rate, static_cast<std::uint16_t>(channels))) {
                // The shared PCM mixes whatever it is given with the other programs' sound.
                if (c.shared)
                    f->flags &= ~StreamFormat::nonMixable;
                stream.virtualFormats.push_back(*f);
            }
    stream.physicalFormats = stream.virtualFormats;
    // Native DSD runs at its one-bit rate, which the device then lists too.
    for (const auto& f : stream.virtualFormats)
        if (f.isNativeDsd() && std::find(d.sampleRates.begin(), d.sampleRates.end(), f.sampleRate) == d.sampleRates.end())
            d.sampleRates.push_back(f.sampleRate);
    d.streams.push_back(std::move(stream));
    ChannelLayout layout;
    layout.tag = ChannelLayout::useChannelDescriptions;
    for (auto position : caps.channelPositions)
        layout.channelLabels.push_back(labelForPosition(position));
    if (layout.channelLabels.empty() || layout.channelLabels.size() != channels)
        layout = ChannelLayout{};
    d.readChannelLayout(layout);
    device.isHardware = caps.isHardware;
    device.description = std::move(d);
    device.probed = true;
    if (!device.description.streams[0].virtualFormats.empty()) {
        device.format = device.description.streams[0].virtualFormats.front();
        device.rate = device.format.sampleRate;
    }
}

std::vector<AudioDeviceDescription> AlsaAudioHardware::enumerate()
{
    if (m_backend.listsOnWorker) {
        // The list a listing's end announced, for the call that announcement asks for.
        if (std::exchange(m_announced, false)) return m_shown;
        m_startListing(true);
        // One over already (the start's, as a rule) is taken in now, and the caller has it.
        if (m_listing && m_listing->found().over) {
            m_takeIn(std::exchange(m_listing, nullptr)->found(), Announce::never);
            return m_shown;
        }
        // The devices of the last listing, until the one asked for now is over.
        return m_shown;
    }
    // Told however the listing ends, a throw included: a probe left kept would answer a later
    // open that plays.
    struct Listed {
        const Backend& backend;
        ~Listed()
        {
            if (backend.listed)
                backend.listed();
        }
    } listed{m_backend};
    const auto cards = m_backend.listDevices();
    const auto configured =
        m_backend.listConfiguredPcms ? m_backend.listConfiguredPcms() : std::vector<Platform::AlsaConfiguredPcm>{};
    return m_enumerate(cards, configured, m_backend.openPcm);
}

namespace {

// What the user is shown of the devices, to tell a list that changed from one that did not.
std::string shownOf(const std::vector<AudioDeviceDescription>& devices)
{
    std::string shown;
    for (const auto& d : devices) {
        shown += d.uid + '\n' + d.name + '\n';
        for (auto rate : d.sampleRates) shown += std::to_string(rate) + ' ';
        for (const auto& stream : d.streams) shown += std::to_string(stream.virtualFormats.size()) + ' ';
        shown += '\n';
    }
    return shown;
}

}  // namespace

void AlsaAudioHardware::m_takeIn(AlsaListing::Found found, Announce announce)
{
    // A part the system had not answered yet when the listing was given up is as the listing
    // before found it.
    if (found.devices) m_lastCards = std::move(*found.devices);
    if (found.configuredPcms) m_lastConfigured = std::move(*found.configuredPcms);
    for (auto& [card, mixer] : found.mixers) m_listedMixers[card] = std::move(mixer);
    const auto probes = std::move(found.probes);
    const std::string before = shownOf(m_shown);
    m_shown = m_enumerate(m_lastCards, m_lastConfigured, [&probes](const std::string& name) -> std::unique_ptr<Platform::AlsaPcm> {
        const auto it = probes.find(name);
        if (it == probes.end()) return nullptr;
        return AlsaListing::probedPcm(it->second);
    });
    // A listing a caller asked for that found what it had is not told again; an empty list
    // is, as whoever waits for the first device then hears that none came.
    if (announce == Announce::never ||
        (announce == Announce::ifChanged && shownOf(m_shown) == before && !m_shown.empty()))
        return;
    m_announced = true;
    m_post([](const Listener& l) {
        if (l.deviceListChanged) l.deviceListChanged();
    });
}

void AlsaAudioHardware::m_systemChanged()
{
    // A listing under way may have asked before the change: another follows it.
    if (m_listing) m_listAgain = true;
    else m_startListing(false);
}

void AlsaAudioHardware::m_startListing(bool askedByCaller)
{
    if (m_listing) return;
    // A listing that never came back from the lists or a card's mixer would only be stuck there
    // too, a thread more each time: the next begins once that one has returned.
    if (m_stuckOnTheLists) {
        m_listAgain = true;
        return;
    }
    std::shared_ptr<AlsaListing> listing;
    // The start's listing asks what this layer would with the shared "default" PCM and no PCMs
    // of its own.
    if (!std::exchange(m_startedListingTaken, true) && m_backend.startedListing && m_sharedPcm == "default" &&
        m_extraPcms.empty())
        listing = m_backend.startedListing();
    if (!listing) {
        AlsaListing::Asks asks;
        asks.listDevices = m_backend.listDevices;
        asks.listConfiguredPcms = m_backend.listConfiguredPcms;
        asks.openPcm = m_backend.openPcm;
        asks.openMixer = m_backend.openMixer;
        std::vector<std::string> first;
        if (!m_sharedPcm.empty()) first.push_back(m_sharedPcm);
        listing = AlsaListing::start(std::move(asks), std::move(first), m_extraPcms, m_notAnswering);
    }
    const std::uint64_t number = ++m_listingNumber;
    m_listing = listing;
    m_listingAskedByCaller = askedByCaller;
    std::weak_ptr<bool> alive = m_alive;
    listing->whenOver([this, alive, number] {
        Dispatch::runOnMain([this, alive, number] {
            if (alive.lock()) m_listingOver(number);
        });
    });
    Dispatch::runOnMainAfter(m_backend.listingBound, [this, alive, number] {
        if (alive.lock()) m_listingOverdue(number);
    });
}

void AlsaAudioHardware::m_listingOver(std::uint64_t number)
{
    if (m_listing && number == m_listingNumber) {
        auto found = std::exchange(m_listing, nullptr)->found();
        m_takeIn(std::move(found), m_listingAskedByCaller ? Announce::ifChanged : Announce::always);
        // Listed again for a change of the system, or for the PCMs an overdue listing heard
        // from, since this one began.
        if (std::exchange(m_listAgain, false)) m_startListing(false);
        return;
    }
    const auto it = m_overdue.find(number);
    if (it == m_overdue.end()) return;
    auto found = it->second->found();
    m_overdue.erase(it);
    if (m_stuckOnTheLists == number) m_stuckOnTheLists.reset();
    for (const auto& [name, probe] : found.probes)
        if (m_notAnswering.erase(name))
            logMessage("ALSA: \"" + name + "\" answered at last, and is listed again", 1);
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_takeIn(std::move(found), Announce::ifChanged);
    // Asked for while it was stuck: listed now.
    if (std::exchange(m_listAgain, false)) m_startListing(false);
}

void AlsaAudioHardware::m_listingOverdue(std::uint64_t number)
{
    if (!m_listing || number != m_listingNumber) return;
    auto found = m_listing->found();
    // Its end is on its way to the main queue.
    if (found.over) return;
    const std::string waitingFor = found.waitingFor;
    const bool onePcm = found.waitingForAPcm;
    logMessage("ALSA: the sound devices' listing waited " + std::to_string(m_backend.listingBound.count()) + " ms for " +
                   (onePcm ? "the device \"" + waitingFor + "\"" : waitingFor) +
                   ", which does not answer: the devices found without it are listed, and it is left out until it answers",
               2);
    m_overdue.emplace(number, std::exchange(m_listing, nullptr));
    if (!onePcm) m_stuckOnTheLists = number;
    if (onePcm) {
        m_notAnswering.insert(waitingFor);
        DirectModeOutput::rememberProbe(waitingFor, false);
    }
    // What the listing still had to open is asked by another, past the PCM that does not
    // answer; one stuck on the lists themselves would only be stuck again.
    if (onePcm) m_startListing(m_listingAskedByCaller);
    m_takeIn(std::move(found), Announce::ifChanged);
}

std::vector<AudioDeviceDescription> AlsaAudioHardware::m_enumerate(const std::vector<Platform::AlsaPlaybackDevice>& cards,
                                                                   const std::vector<Platform::AlsaConfiguredPcm>& configured,
                                                                   const ProbeOpen& probeOpen)
{
    std::vector<Candidate> candidates;
    if (!m_sharedPcm.empty()) {
        Candidate c;
        c.pcmName = m_sharedPcm;
        c.uid = "alsa:" + m_sharedPcm;
        c.name = m_sharedPcm == "default" ? "System default (shared)" : m_sharedPcm + " (shared)";
        c.modelUid = c.uid;
        c.shared = true;
        candidates.push_back(std::move(c));
    }
    for (const auto& d : cards) {
        Candidate c;
        c.pcmName = d.pcmName;
        c.uid = "alsa:" + d.cardId + ":" + std::to_string(d.device);
        c.name = d.cardName + (d.deviceName.empty() ? "" : " " + d.deviceName);
        c.modelUid = d.cardName;
        if (d.usbId.size() == 9 && d.usbId[4] == ':') {
            // "<long name>:VVVV:PPPP" gives the USB ids and the settings key of the model.
            std::string upper = d.usbId;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
            c.modelUid = d.cardLongName + ":" + upper;
            c.usb = true;
        }
        c.cardIndex = d.cardIndex;
        c.device = d.device;
        c.card = true;
        candidates.push_back(std::move(c));
    }
    // The PCMs of the ALSA configuration (a sound server's plugin, a dmix or a file device):
    // each its own device with its own settings, mixing what it is given as the shared one does.
    {
        for (const auto& pcm : configured) {
            if (pcm.name == m_sharedPcm ||
                std::find(m_extraPcms.begin(), m_extraPcms.end(), pcm.name) != m_extraPcms.end())
                continue;
            Candidate c;
            c.pcmName = pcm.name;
            c.uid = "alsa:" + pcm.name;
            const std::string summary = pcm.description.substr(0, pcm.description.find('\n'));
            c.name = summary.empty() ? pcm.name : summary + " (" + pcm.name + ")";
            c.modelUid = c.uid;
            c.shared = true;
            candidates.push_back(std::move(c));
        }
    }
    for (const auto& pcm : m_extraPcms) {
        Candidate c;
        c.pcmName = pcm;
        c.uid = "alsa:" + pcm;
        c.name = pcm;
        c.modelUid = pcm;
        candidates.push_back(std::move(c));
    }

    for (auto& [id, device] : m_devices)
        device->present = false;
    std::vector<AudioDeviceDescription> list;
    for (const auto& c : candidates) {
        auto [it, inserted] = m_ids.emplace(c.uid, m_nextId);
        if (inserted)
            ++m_nextId;
        const std::uint32_t id = it->second;
        auto& slot = m_devices[id];
        if (!slot) {
            slot = std::make_unique<Device>();
            slot->id = id;
        }
        Device& device = *slot;
        device.candidate = c;
        device.pcmName = c.pcmName;
        device.cardIndex = c.cardIndex;
        device.alsaDevice = c.device;
        // A device open for playing keeps the description and the format it plays with.
        if (!m_isOpen(device) && device.openWaiters.empty()) {
            // Probe through a short open, at every listing: a card plugged in again under the
            // same name may be another model.
            try {
                auto probe = probeOpen(c.pcmName);
                if (!probe) {
                    // Not answering yet: a device listed before stays as it was, a new one
                    // waits for a listing that hears from it.
                    if (device.description.uid.empty()) continue;
                } else {
                    m_describe(device, c, AlsaListing::probe(*probe));
                }
            } catch (const Platform::AlsaError& error) {
                // A card another program holds stays listed by name: choosing it tells the
                // user who holds it, and it is probed once it opens.
                const bool busy = error.code() == -EBUSY || error.code() == -EAGAIN;
                if (!(busy && c.card) && device.description.uid.empty())
                    continue;
                if (device.description.uid.empty()) {
                    AudioDeviceDescription d;
                    d.deviceId = id;
                    d.name = c.name;
                    d.uid = c.uid;
                    d.modelUid = c.modelUid;
                    d.modelName = c.name;
                    d.transportType = c.shared ? kTransportVirtual : c.usb ? kTransportUsb : 0;
                    d.parseUsbIds();
                    d.channelCount = 2;
                    d.preferredStereo = {1, 2};
                    OutputStreamInfo stream;
                    stream.streamId = id;
                    stream.startingChannel = 1;
                    stream.channelCount = 2;
                    d.streams.push_back(std::move(stream));
                    device.description = std::move(d);
                }
            }
        }
        device.present = true;
        auto control = std::make_shared<AlsaDeviceControl>(*this, id, m_alive);
        device.description.control = control;
        // Only cards with a mixer have a device volume; enumeration never changes it, except
        // that setVolumeControl puts the full-level models at 100 %.
        std::uint32_t bits = 0;
        if (device.isHardware && m_mixer(device))
            bits = 1;
        device.description.setVolumeControl(0);
        device.description.setVolumeControl(bits);
        list.push_back(device.description);
    }
    return list;
}

}  // namespace Corvelane::Audio
