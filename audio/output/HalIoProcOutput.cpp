// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/HalIoProcOutput.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "audio/output/SlotLoader.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvelane::Audio {

namespace {

// Takes a local device through selection, opening, playing, switching and release on top of the
// hardware layer. openDevice selects it and lays out the channels, acquireDevice opens it,
// openEngine settles the format and startEngine the buffer size; only then can start() run the
// render callback. Rate and depth switches during play mark themselves in stateWord, mute, and go
// on once the new format is in place. stop() puts the device's own settings back and ends in
// m_finishRelease, at once or, in integer mode, after a delay. Callbacks that run later check
// m_alive first.
constexpr auto kSwitchWait = std::chrono::milliseconds(500);

// Leaves out the sample rate, which is set separately through setNominalRate; equal here means the
// same sample layout.
bool sameTarget(const StreamFormat& a, const StreamFormat& b)
{
    return a.subFormat1 == b.subFormat1 && a.flags == b.flags && a.channels == b.channels &&
           a.validBits == b.validBits && a.blockAlign == b.blockAlign;
}

}  // namespace

HalIoProcOutput::HalIoProcOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory,
                                 std::shared_ptr<AudioHardware> hardware, DeviceSettingsLookup settings)
    : CoreAudioOutput(std::move(client), std::move(factory)), m_hardware(std::move(hardware)), m_settings(std::move(settings))
{
    // The layer's notices arrive on the main queue; they reach this output only while it lives.
    std::weak_ptr<bool> alive = m_alive;
    AudioHardware::Listener listener;
    // Notices about a device that is no longer the current one are dropped, here and in the other
    // handlers that carry a device id; formatChanged has that check in m_onFormatChanged.
    listener.nominalRateChanged = [this, alive](std::uint32_t deviceId) {
        if (alive.lock() && deviceId == m_currentDevice)
            sampleRateChanged();
    };
    listener.formatChanged = [this, alive](std::uint32_t deviceId) {
        if (alive.lock())
            m_onFormatChanged(deviceId);
    };
    listener.deviceDied = [this, alive](std::uint32_t deviceId) {
        if (!alive.lock() || deviceId != m_currentDevice)
            return;
        if (auto c = m_client())
            c->deviceLost();
    };
    listener.deviceNotAnswering = [this, alive](std::uint32_t deviceId) {
        if (!alive.lock() || deviceId != m_currentDevice)
            return;
        if (auto c = m_client())
            c->deviceNotAnswering();
    };
    listener.volumeChanged = [this, alive](std::uint32_t deviceId) {
        if (!alive.lock() || deviceId != m_currentDevice)
            return;
        // During a switch or a stop this output mutes the device itself, and such a change must
        // not be passed on as the user's.
        if (!(stateWord.load() & (rateChange | formatChange | stopping)))
            if (auto c = m_client())
                c->deviceVolumeChanged();
    };
    listener.deviceListChanged = [this, alive] {
        if (!alive.lock())
            return;
        // The list is renewed before the client is told, so its new choice is made from the
        // devices present now.
        refreshDeviceList();
        // The controller chooses again: the device in use may have gone or the preferred
        // one come back.
        if (auto c = m_client())
            c->reselectDevice(false);
    };
    m_hardware->setListener(std::move(listener));
}

HalIoProcOutput::~HalIoProcOutput()
{
    // Does nothing when the owner has already shut the output down.
    shutdown(true);
    *m_alive = false;
}

// Runs once. The device must be given back before the base class shuts down.
void HalIoProcOutput::shutdown(bool quick)
{
    if (m_shutDownDone)
        return;
    m_shutDownDone = true;
    if (started)
        stop();
    // Stage 3 means the device is already closed. A lower stage remains after an integer-mode
    // stop, whose release is still waiting on its timer, or when the device was opened but never
    // started; both are released now.
    if (m_releaseStage < 3 && m_currentDevice != kNoDevice)
        releaseDevice();
    CoreAudioOutput::shutdown(quick);
}

// Builds the new list before it takes the lock, then carries over what must survive: settings
// changed during this run, matched by kind and uid, and the selection.
void HalIoProcOutput::refreshDeviceList()
{
    auto fresh = m_hardware->enumerate();
    for (auto& device : fresh)
        device.applyUserSettings(m_settings);
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    // A device that stays keeps the settings the user gave it during this run.
    for (const auto& old : devices) {
        for (auto& entry : fresh) {
            if (entry.kind == old.kind && entry.uid == old.uid) {
                entry.settings = old.settings;
                // allow32Bit is derived from the settings just copied, so it has to be worked out
                // again for each stream.
                for (auto& stream : entry.streams)
                    stream.allow32Bit = !entry.settings.bitdepthMaxTo24bit;
                break;
            }
        }
    }
    // Read before the list is replaced, because selectedIndex points into the old one.
    const std::string selectedUid =
        selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size()
            ? devices[static_cast<std::size_t>(selectedIndex)].uid
            : std::string();
    devices = std::move(fresh);
    // The uid is compared along with the id, so an id that now belongs to another device does not
    // pass for the selected one. If the device has gone, the index stays -1 and acquireDevice
    // refuses with 2.
    selectedIndex = -1;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].deviceId == m_currentDevice && (selectedUid.empty() || devices[i].uid == selectedUid))
            selectedIndex = static_cast<int>(i);
}

// Tells an empty list that is still being filled from a system without devices.
bool HalIoProcOutput::deviceListPending() const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    return devices.empty() && m_hardware->listingUnderway();
}

// Selects a device without opening it: first by uid, then by model, and failing both the first in
// the list, so done(true) does not prove that the device asked for was found. An empty list gives
// done(false). `done` is not called when the client is gone.
void HalIoProcOutput::openDevice(const std::string& uid, const std::string& modelUid,
                                 const std::function<void(bool, const std::string&)>& done)
{
    auto client = m_client();
    if (!client)
        return;
    if (started)
        client->stop(0);
    std::unique_lock<std::recursive_mutex> lock(deviceListMutex);
    if (devices.empty()) {
        // The lock is dropped before `done`, here and at the end, so the callback does not run
        // while the device list is held.
        lock.unlock();
        done(false, "");
        return;
    }
    std::size_t chosen = 0;
    bool found = false;
    for (std::size_t i = 0; i < devices.size() && !found; ++i)
        if (devices[i].uid == uid) {
            chosen = i;
            found = true;
        }
    for (std::size_t i = 0; i < devices.size() && !found && !modelUid.empty(); ++i)
        if (devices[i].modelUid == modelUid) {
            chosen = i;
            found = true;
        }
    AudioDeviceDescription& device = devices[chosen];
    if (device.deviceId != m_currentDevice && m_currentDevice != kNoDevice) {
        if (started)
            stop();
        // The device left is given back whole now, not after the delay of its stop.
        if (m_pendingRelease)
            releaseDevice();
        m_hardware->close(m_currentDevice);
    }
    selectedIndex = static_cast<int>(chosen);
    m_followDeviceVolumeDefault(device);
    m_currentDevice = device.deviceId;
    outputChannels = device.channelCount;
    // Stereo only cuts the output to two channels, except on a four-channel dop11 device:
    // supportsDsdRate counts on its four channels to reach a DSD rate at half the PCM rate.
    if (device.settings.useAsStereoOnly &&
        !(device.channelCount == 4 && device.dsdCapability(true) == DsdCapability::dop11))
        outputChannels = std::min<std::uint32_t>(2, device.channelCount);

    // Channel numbers are 1-based as the device reports its preferred pair.
    auto locate = [&](std::uint32_t channel) {
        // Turns a device channel into a stream and a 0-based channel within it: with a stream of
        // two channels starting at 3, channel 4 becomes channel 1 of that stream. A channel that
        // no stream covers gets a default route.
        for (std::size_t s = 0; s < device.streams.size(); ++s) {
            const auto& stream = device.streams[s];
            if (stream.startingChannel <= channel && channel < stream.startingChannel + stream.channelCount)
                return ChannelRoute{stream.streamId, static_cast<std::uint32_t>(s), channel - stream.startingChannel};
        }
        return ChannelRoute{};
    };
    channelRoutes.assign(outputChannels, ChannelRoute{});
    // Mono and stereo follow the device's preferred pair, which need not be channels 1 and 2;
    // wider outputs take the channels in order from 1.
    if (outputChannels < 3) {
        channelRoutes[0] = locate(device.preferredStereo[0]);
        if (outputChannels > 1)
            channelRoutes[1] = locate(device.preferredStereo[1]);
    } else {
        for (std::uint32_t i = 0; i < outputChannels; ++i)
            channelRoutes[i] = locate(i + 1);
    }
    // True only when the whole device is one stereo stream with left and right in their natural
    // order. A swapped preferred pair is enough to make it false.
    simpleStereoDevice = device.channelCount == 2 && !device.streams.empty() && device.streams[0].channelCount == 2 &&
                         channelRoutes.size() == 2 && channelRoutes[0].bufferIndex == 0 && channelRoutes[0].channel == 0 &&
                         channelRoutes[1].bufferIndex == 0 && channelRoutes[1].channel == 1;
    m_publishRoutes();
    outputSampleRate = m_hardware->nominalRate(m_currentDevice);
    if (auto format = m_hardware->streamFormat(m_currentDevice))
        outputBits = format->validBits;
    lock.unlock();
    done(true, "");
}

// Opens the selected device and reports through `done`: 7 when already playing, 2 without a usable
// selection or device, 3 when it is busy, and otherwise the open status or the result of
// openEngine. `done` may run later, and does not run if this output is destroyed first.
void HalIoProcOutput::acquireDevice(const std::function<void(int)>& done)
{
    if (started) {
        done(7);
        return;
    }
    // A play before the last stop's delayed release: that release ends now, or it would
    // close the device under the new play.
    if (m_pendingRelease)
        releaseDevice();
    stateWord.store(0);
    openCounter = 0;
    std::unique_lock<std::recursive_mutex> lock(deviceListMutex);
    if (devices.empty() || selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size()) {
        playingSlot.store(-1);
        previousSlot.store(-1);
        lock.unlock();
        done(2);
        return;
    }
    // A copy, so that a list refresh while the device is opening cannot change or move the
    // description in use.
    const AudioDeviceDescription device = devices[static_cast<std::size_t>(selectedIndex)];
    lock.unlock();
    playingSlot.store(-1);
    previousSlot.store(-1);
    slotFinished.store(false);
    nextSlot = -1;
    // The system's shared device mixes whatever it is given: asking for it exclusively would
    // only claim a hold that nobody has, so it always opens shared.
    const bool exclusive = preferences().getInteger("HogMode") != 0 && device.settings.local.coreAudioExclusiveAccess &&
                           device.mayBeHeldExclusively();
    // The layer may answer once the device has, on the main queue: the device chosen then is
    // still the one asked for, or the start is over.
    std::weak_ptr<bool> alive = m_alive;
    const std::uint32_t asked = m_currentDevice;
    m_hardware->openThen(m_currentDevice, exclusive, [this, alive, asked, device, exclusive, done](DeviceOpenResult result) {
        if (!alive.lock())
            return;
        if (m_currentDevice != asked) {
            done(2);
            return;
        }
        m_acquired(device, exclusive, result, done);
    });
}

// Sorts out the answer to an open. Each failure is logged, and the missing, busy and not answering
// cases also raise an alert before `done` gets the code. Only a device that opened goes on to
// openEngine.
void HalIoProcOutput::m_acquired(const AudioDeviceDescription& device, bool exclusive, const DeviceOpenResult& result,
                                 const std::function<void(int)>& done)
{
    if (result.status == DeviceOpenResult::missing) {
        logMessage("Audio device not available: " + device.name + (result.message.empty() ? "" : " (" + result.message + ")"), 3);
        if (auto c = m_client())
            c->showAlert(Util::localizedString("AudioDeviceStartErrorTitle"),
                         Util::fillPlaceholders(Util::localizedString("AudioDeviceMissingText"), {device.name}));
        done(2);
        return;
    }
    if (result.status == DeviceOpenResult::busy) {
        // Tell the user what holds the device, as far as the system says.
        const std::string text =
            Util::fillPlaceholders(Util::localizedString("macOSErrorInitDeviceText"),
                                   {result.holder.empty() ? std::string("unknown") : result.holder,
                                    std::to_string(result.holderPid)});
        logMessage("Audio device busy: " + device.name + ": " + text, 3);
        if (auto c = m_client())
            c->showAlert(Util::localizedString("macOSErrorInitDeviceTitle"), text);
        done(3);
        return;
    }
    if (result.status != DeviceOpenResult::opened) {
        logMessage("Audio device open error: " + device.name + ": " + result.message, 3);
        if (result.notAnswering) {
            if (auto c = m_client())
                c->showAlert(Util::localizedString("AudioDeviceStartErrorTitle"),
                             Util::fillPlaceholders(Util::localizedString("AudioDeviceNotAnswering"), {device.name}));
            // Told as a device that is not available: it refused nothing.
            done(DeviceOpenResult::missing);
            return;
        }
        done(result.status);
        return;
    }
    // Arms the release again: at stage 0 the next releaseDevice does its full work, at any higher
    // stage it returns early.
    m_releaseStage = 0;
    hogModeOn = exclusive;
    m_soundServer.store(result.soundServer);
    m_pluginPcm = result.plugin;
    // Exclusive access is granted with the open here, so the step that waits for it is
    // counted and settled at once.
    if (exclusive)
        ++openCounter;
    // The steps of this state are 2 for device open, 3 for integer format asked for, 4 for format
    // reached, 5 for the saved format being put back and 0 for released. m_onFormatChanged relies
    // on 3 to know that a start is waiting.
    formatSwitchState.store(2);
    done(openEngine());
}

// Reads back what the device really has; if it reports no format, the last known one stays.
// renderFrames can only grow here, and is set afresh in startEngine.
void HalIoProcOutput::m_readOutputFormat()
{
    if (auto format = m_hardware->streamFormat(m_currentDevice))
        outputFormat = *format;
    // A device layer that sizes its cycle by time runs longer cycles at higher rates: the
    // buffers built for the render path from here on must hold a whole cycle.
    if (m_currentDevice != kNoDevice)
        renderFrames = std::max(renderFrames, m_hardware->bufferFrames(m_currentDevice));
    m_publishOutputFormat();
}

// Notes the rate, mute and format found on the device, to be put back later, then chooses between
// integer mode and the ordinary path. A result of 0 can also mean that the start is still waiting
// for the format; m_onFormatChanged then finishes it.
int HalIoProcOutput::openEngine()
{
    --openCounter;
    outputSampleRate = m_hardware->nominalRate(m_currentDevice);
    openingSampleRate = outputSampleRate;
    mutedAtOpen = softwareVolumeActive || volumeControlType(0) == 4 ? softwareMute
                                                                      : m_hardware->mute(m_currentDevice).value_or(false);
    const auto device = selectedDevice();
    // Must be read before a setStreamFormat call below, since stop() writes this format back after
    // integer mode.
    if (auto format = m_hardware->streamFormat(m_currentDevice))
        savedPhysicalFormat = *format;
    // When left and right share a stream, its format must carry the full output channel count;
    // when they lie in separate streams, a format of one channel is looked for.
    const bool sameStream = channelRoutes.size() < 2 || channelRoutes[0].bufferIndex == channelRoutes[1].bufferIndex;
    const std::size_t streamIndex = channelRoutes.empty() ? 0 : channelRoutes[0].bufferIndex;
    // Integer mode needs the preference, the device's own setting and exclusive access together; a
    // shared device never gets it.
    const bool wantInteger = preferences().getInteger("IntegerMode") != 0 && hogModeOn &&
                             device.settings.local.coreAudioIntegerMode && streamIndex < device.streams.size();
    StreamFormat target;
    if (wantInteger &&
        device.streams[streamIndex].findIntegerFormat(target, outputSampleRate, sameStream ? outputChannels : 1, false)) {
        // Target and state are set before the device is asked, because m_onFormatChanged compares
        // with the one and branches on the other.
        targetPhysicalFormat = target;
        formatSwitchState.store(3);
        m_readOutputFormat();
        integerMode = true;
        outputBits = target.validBits;
        // The device is already in the wanted layout, so no change is asked for and no notice
        // needs to be awaited.
        if (sameTarget(outputFormat, target)) {
            formatSwitchState.store(4);
            return startEngine();
        }
        if (!m_hardware->setStreamFormat(m_currentDevice, target))
            return 1;
        // The change may take effect at once, so the format is read back before settling down to
        // wait for a notice.
        m_readOutputFormat();
        if (sameTarget(outputFormat, target)) {
            formatSwitchState.store(4);
            return startEngine();
        }
        // The start now rests with the format notice. If that has not come after 4 seconds, the
        // timer hands over to failPendingStart.
        ++openCounter;
        m_awaitingFormat = true;
        std::weak_ptr<bool> alive = m_alive;
        Dispatch::runOnMainAfter(std::chrono::seconds(4), [this, alive] {
            if (alive.lock())
                failPendingStart();
        });
        return 0;
    }
    integerMode = false;
    StreamFormat physical;
    // The physical format is raised only when the choice keeps the current rate and has at least
    // 24 bits. The result of the call is not used, since the read-back below shows what the device
    // took.
    if (choosePhysicalFormat(physical, outputSampleRate) && physical.sampleRate == outputSampleRate &&
        physical.validBits >= 24)
        m_hardware->setStreamFormat(m_currentDevice, physical);
    m_readOutputFormat();
    // A 32-bit output format counts as 24 bits here.
    outputBits = std::min<std::uint32_t>(outputFormat.validBits, 24);
    return startEngine();
}

// Settles the cycle size and hands over to the client to load the track; the device itself does
// not run until start(). It returns 1 when the client is gone or the buffer size is refused.
int HalIoProcOutput::startEngine()
{
    auto client = m_client();
    if (!client)
        return 1;
    --openCounter;
    auto device = selectedDevice();
    // Taken before the size is changed, because stop() restores it.
    m_deviceBufferFrames = m_hardware->bufferFrames(m_currentDevice);
    ioBufferFrames = static_cast<std::uint32_t>(std::min<std::uint64_t>(device.preferredBufferFrames(), 0xFFFFFFFFu));
    renderFrames = 1024;
    bool ok = true;
    if (integerMode) {
        if (m_deviceBufferFrames != 512)
            ok = m_hardware->setBufferFrames(m_currentDevice, 512);
    } else {
        ioBufferFrames = std::min<std::uint32_t>(ioBufferFrames, 4096);
        std::uint32_t size = 512;
        // The largest power of two within the preferred size, itself capped at 4096, but never
        // below 512: 3000 gives 2048, and 300 gives 256, raised to 512.
        if (device.settings.local.coreAudioUseMaxBufferSize) {
            size = 1;
            while (size * 2 <= ioBufferFrames)
                size *= 2;
            size = std::max<std::uint32_t>(size, 512);
        }
        renderFrames = size;
        if (device.preferredBufferFrames() != m_deviceBufferFrames)
            ok = m_hardware->setBufferFrames(m_currentDevice, renderFrames);
    }
    // The device may run a longer cycle than asked for, and the render buffers must hold the
    // longer of the two.
    renderFrames = std::max(renderFrames, m_hardware->bufferFrames(m_currentDevice));
    outputSampleRate = m_hardware->nominalRate(m_currentDevice);
    if (!ok) {
        logMessage("HAL playback error on init end", 3);
        return 1;
    }
    client->reloadCurrentTrack();
    return 0;
}

// Starts the device and then settles any difference in rate or depth left between it and the
// track. The `paused` bit stands from before the set-up until the end, when the start is complete.
bool HalIoProcOutput::start()
{
    if (started) {
        logMessage("HAL start playback error (already playing)", 3);
        return false;
    }
    stateWord.store(paused);
    // The device takes the first track's rate and bit depth before it starts, so it is set
    // up once, in the format it plays: a plugin that writes a file header from its first
    // set-up then describes what follows it.
    m_takeSlotFormatBeforeStart();
    setUpProcessing();
    selectRenderCallback();
    // Set before the device starts, because the render callback may be called before start() has
    // returned; a failed start takes it back.
    m_deviceRunning.store(true);
    if (!m_hardware->start(m_currentDevice, [this](DeviceBufferList& buffers) { return render(buffers); })) {
        m_deviceRunning.store(false);
        logMessage("HAL playing start error", 3);
        return false;
    }
    started = true;
    if (auto c = m_client()) {
        // Remembered so that m_finishRelease reports the end exactly when a beginning was
        // reported.
        m_toldRunning = true;
        // A release still closing is not told after this.
        ++m_runningTokens;
        c->setEngineRunning(true);
    }
    // Only slots 0 and 1 hold tracks; other values mean that nothing is loaded. The format was
    // normally taken before the start, so this catches a rate or depth the device did not accept
    // then.
    const int p = playingSlot.load();
    if (p == 0 || p == 1) {
        const TrackSlot& slot = slotAt(p);
        if (integerMode && slot.bitsPerSample != outputBits)
            pendingBits = slot.bitsPerSample;
        if (slot.loader && slot.sampleRate != outputSampleRate) {
            switchSampleRate(slot.sampleRate);
        } else {
            // No switch is under way here, so the bit is set by hand before going through the same
            // resume path as after a real one.
            stateWord.fetch_or(rateChange);
            if (pendingBits)
                switchBitDepth(pendingBits);
            else
                restartAfterSwitch();
        }
    }
    stateWord.fetch_and(~static_cast<std::uint32_t>(paused));
    return true;
}

// Mutes both the device and the software gain, so a device that refuses to mute is still silenced
// by the gain. It does not note the earlier state: m_beginSwitch and openEngine do that.
void HalIoProcOutput::m_muteForSwitch()
{
    if (!hasSelectedDevice() || !selectedDevice().settings.muteDuringSampleRateChange)
        return;
    const bool ok = m_hardware->setMute(m_currentDevice, true);
    softwareMute = true;
    m_updateVolumeGain();
    if (!ok)
        if (auto c = m_client())
            c->refreshVolumeDisplay();
}

// The order matters: mark the stop, mute, give the mute time to be heard, and only then stop the
// device, so it does not break off at full level. Buffer size and format are put back afterwards,
// once nothing plays.
bool HalIoProcOutput::stop()
{
    m_releaseStage = 0;
    stateWord.fetch_or(stopping);
    m_muteForSwitch();
    if (started) {
        m_sleep(kSwitchWait);
        m_hardware->stop(m_currentDevice);
    }
    m_deviceRunning.store(false);
    started = false;
    if (auto c = m_client())
        c->showInfoLine(Util::localizedString("PlaybackStoppingInfo"));
    m_hardware->setBufferFrames(m_currentDevice, m_deviceBufferFrames);
    if (integerMode) {
        formatSwitchState.store(5);
        m_hardware->setStreamFormat(m_currentDevice, savedPhysicalFormat);
        integerMode = false;
        // The device keeps its hold while its own format settles back. Only the release
        // posted here may end it: a take meanwhile finishes it first, and its stop posts anew.
        const std::uint64_t release = ++m_releaseTokens;
        m_pendingRelease = release;
        std::weak_ptr<bool> alive = m_alive;
        Dispatch::runOnMainAfter(std::chrono::seconds(2), [this, alive, release] {
            // The numbers differ when the release has already been done, which sets it to 0, or
            // when a later stop has posted its own; this timer then leaves the device alone.
            if (alive.lock() && m_pendingRelease == release)
                releaseDevice();
        });
    } else {
        releaseDevice();
    }
    return true;
}

// Gives the device back once per stop or open: the first call puts the opening rate back if it
// changed, and further calls return early.
void HalIoProcOutput::releaseDevice()
{
    // Cleared before the early return, so a timer still waiting from stop() finds no match and
    // does nothing.
    m_pendingRelease = 0;
    formatSwitchState.store(0);
    if (m_releaseStage > 0)
        return;
    m_releaseStage = 1;
    if (m_currentDevice != kNoDevice && openingSampleRate != outputSampleRate) {
        m_hardware->setNominalRate(m_currentDevice, openingSampleRate);
        outputSampleRate = openingSampleRate;
    }
    m_finishRelease();
}

void HalIoProcOutput::m_finishRelease()
{
    if (m_releaseStage >= 2)
        return;
    // What the playing device locked (the audio settings) opens only once it is given back:
    // after a stop in integer mode that is the delayed release, not the stop, and with a layer
    // that closes on the device's own thread, once that close is over.
    std::function<void()> given;
    // The exchange lets one reported start produce one report of its end, however often a release
    // is asked for.
    if (std::exchange(m_toldRunning, false)) {
        // start() raises the same counter, so when a new play begins before the close is over, the
        // old close no longer matches and cannot report the new play as ended.
        const std::uint64_t token = ++m_runningTokens;
        std::weak_ptr<bool> alive = m_alive;
        given = [this, alive, token] {
            if (!alive.lock() || token != m_runningTokens)
                return;
            if (auto c = m_client())
                c->setEngineRunning(false);
        };
    }
    hogModeOn = false;
    m_releaseStage = 3;
    stateWord.fetch_and(~static_cast<std::uint32_t>(stopping));
    if (m_currentDevice != kNoDevice) {
        m_hardware->closeThen(m_currentDevice, given ? given : [] {});
        // Puts back the mute state found when the device was opened, undoing the mute that stop()
        // may have set.
        if (preferences().getInteger("MuteDuringSplRateChange") != 0)
            m_hardware->setMute(m_currentDevice, mutedAtOpen);
    } else if (given) {
        // Without a device there is no close to wait for, so the end is reported at once.
        given();
    }
}

// Keeps outputFormat current on each notice, and finishes whatever waits for the target format: a
// start in state 3, or a depth switch during play. A notice with another format leaves the wait in
// place, as the device may pass through it on the way.
void HalIoProcOutput::m_onFormatChanged(std::uint32_t deviceId)
{
    if (deviceId != m_currentDevice)
        return;
    m_readOutputFormat();
    if (!m_awaitingFormat)
        return;
    if (sameTarget(outputFormat, targetPhysicalFormat)) {
        m_awaitingFormat = false;
        if (formatSwitchState.load() == 3) {
            formatSwitchState.store(4);
            const int status = startEngine();
            // acquireDevice has already had its answer of 0, so a failure this late can only be
            // reported by stopping the client.
            if (status != 0)
                if (auto c = m_client())
                    c->stop(1);
        } else if (stateWord.load() & formatChange) {
            restartAfterSwitch();
        }
    }
}

// The common opening of a rate or depth switch: note the mute state, mark the switch, mute, let
// the device settle, and wait for the render side before the caller touches the device. If a depth
// switch follows a rate switch that is still marked, noting the mute again would record the mute
// set here and leave the sound off.
void HalIoProcOutput::m_beginSwitch(std::uint32_t bit)
{
    // The mute state before the first of a run of switches is the one to restore.
    if (!(stateWord.load() & (rateChange | formatChange)))
        savedMute = softwareVolumeActive || volumeControlType(0) == 4 ? softwareMute
                                                                        : m_hardware->mute(m_currentDevice).value_or(false);
    // Marked before muting, so that the volume notice the mute may cause is ignored by the
    // listener.
    stateWord.fetch_or(bit);
    m_muteForSwitch();
    // A card's clock settles after a switch; a plugin PCM (opened again at the new rate) has
    // none to wait for, and the wait would only lengthen the silence between the tracks.
    if (!m_pluginPcm)
        m_sleep(kSwitchWait);
    m_waitForRenderAck();
}

// True only during play, and only when the open reported a sound server; a device that is merely
// open does not count.
bool HalIoProcOutput::holdsRunningRate() const
{
    return started.load() && m_soundServer.load();
}

void HalIoProcOutput::switchSampleRateAndBitDepth(std::uint32_t rate, std::uint32_t)
{
    // The depth is not passed on here; a depth change travels in pendingBits.
    switchSampleRate(rate);
}

// If the rate already matches, play goes on at once, through a depth switch if one is pending.
// Otherwise this only begins the switch: the layer's rate notice leads to sampleRateChanged, which
// carries on from there. A rate the device does not list is left alone without muting.
void HalIoProcOutput::switchSampleRate(std::uint32_t rate)
{
    if (m_hardware->nominalRate(m_currentDevice) == rate) {
        if (pendingBits)
            switchBitDepth(pendingBits);
        else
            restartAfterSwitch();
        return;
    }
    if (!hasSelectedDevice())
        return;
    const auto device = selectedDevice();
    if (std::find(device.sampleRates.begin(), device.sampleRates.end(), rate) == device.sampleRates.end())
        return;
    m_beginSwitch(rateChange);
    // On refusal the device keeps its old rate, so the mute is undone and the mark removed, or
    // volume notices would go on being ignored.
    if (!m_hardware->setNominalRate(m_currentDevice, rate)) {
        if (device.settings.muteDuringSampleRateChange)
            setMute(savedMute, 0);
        stateWord.fetch_and(~static_cast<std::uint32_t>(rateChange));
        return;
    }
    outputSampleRate = rate;
    m_readOutputFormat();
}

// Looks for an integer format at the current rate, first with the wanted depth, then with the
// depth in use. Returns false outside integer mode, which callers take as no format change needed.
bool HalIoProcOutput::m_formatForBits(std::uint32_t bits, StreamFormat& target) const
{
    if (!integerMode || !hasSelectedDevice())
        return false;
    const auto device = selectedDevice();
    const std::size_t streamIndex = channelRoutes.empty() ? 0 : channelRoutes[0].bufferIndex;
    if (streamIndex >= device.streams.size())
        return false;
    const bool sameStream = channelRoutes.size() < 2 || channelRoutes[0].bufferIndex == channelRoutes[1].bufferIndex;
    const auto& stream = device.streams[streamIndex];
    return stream.findFormat(target, outputSampleRate, bits, sameStream ? outputChannels : 1, false) ||
           stream.findFormat(target, outputSampleRate, outputFormat.validBits, sameStream ? outputChannels : 1, false);
}

// Tries to put the device in the track's format while it is still silent, so that start() has
// nothing left to switch. A refusal is not an error here: start() sees the remaining difference
// and goes through the normal switch.
void HalIoProcOutput::m_takeSlotFormatBeforeStart()
{
    const int p = playingSlot.load();
    if ((p != 0 && p != 1) || !hasSelectedDevice())
        return;
    const TrackSlot& slot = slotAt(p);
    if (!slot.loader)
        return;
    const auto device = selectedDevice();
    // outputSampleRate follows only when the device accepted the rate. It must be right before the
    // depth is looked up, because m_formatForBits searches at that rate.
    if (slot.sampleRate != outputSampleRate &&
        std::find(device.sampleRates.begin(), device.sampleRates.end(), slot.sampleRate) != device.sampleRates.end() &&
        m_hardware->setNominalRate(m_currentDevice, slot.sampleRate))
        outputSampleRate = slot.sampleRate;
    m_readOutputFormat();
    StreamFormat target;
    if (slot.sampleRate == outputSampleRate && integerMode && slot.bitsPerSample != outputBits &&
        m_formatForBits(slot.bitsPerSample, target) && m_hardware->setStreamFormat(m_currentDevice, target)) {
        targetPhysicalFormat = target;
        outputBits = target.validBits;
        m_readOutputFormat();
    }
}

// Without a suitable format, play simply resumes at the present depth. Otherwise the device is
// muted and set to the new format, and play resumes here if the change is immediate, or from
// m_onFormatChanged once the device reports it.
void HalIoProcOutput::switchBitDepth(std::uint32_t bits)
{
    StreamFormat target;
    if (!m_formatForBits(bits, target)) {
        restartAfterSwitch();
        return;
    }
    targetPhysicalFormat = target;
    m_beginSwitch(formatChange);
    // Cleared as the request is now being carried out; left set, it would start the same switch
    // again.
    pendingBits = 0;
    m_hardware->setStreamFormat(m_currentDevice, target);
    outputBits = target.validBits;
    m_readOutputFormat();
    if (sameTarget(outputFormat, target))
        restartAfterSwitch();
    else
        m_awaitingFormat = true;
}

std::string HalIoProcOutput::engineDescription() const
{
    std::string text = m_hardware->name();
    if (!hasSelectedDevice())
        return text;
    const auto device = selectedDevice();
    auto onOff = [](bool v) { return v ? "ON" : "OFF"; };
    // These three lines show the settings of the device, not what the present play obtained; the
    // buffer size below them is read from the device.
    text += std::string("\n\tExclusive access: ") + onOff(device.settings.local.coreAudioExclusiveAccess);
    text += std::string("\n\tInteger mode: ") + onOff(device.settings.local.coreAudioIntegerMode);
    text += std::string("\n\tUse max I/O buffer size: ") + onOff(device.settings.local.coreAudioUseMaxBufferSize);
    text += "\n\tActual I/O buffer frame size: " + std::to_string(m_hardware->bufferFrames(m_currentDevice));
    return text;
}

// Kind 1 is the device's own volume, present when the lowest bit of volumeControl is set. Callers
// treat false as no device volume.
bool HalIoProcOutput::m_deviceControl(int kind) const
{
    // Only the device's own output volume exists here; a virtual master volume does not.
    if (kind != 1 || !hasSelectedDevice())
        return false;
    return (selectedDevice().volumeControl & 1u) != 0;
}

// Kind 4 is the software volume. A kind that the device does not offer, or a level it does not
// report, reads as 0.
double HalIoProcOutput::volume(int kind) const
{
    if (kind == 4)
        return softwareVolume;
    if (m_deviceControl(kind))
        return m_hardware->volumeScalar(m_currentDevice).value_or(0.0);
    return 0.0;
}

double HalIoProcOutput::volumeDb(int kind) const
{
    // A software volume of 0.5 reads as about -6 dB; 0 has no logarithm and is given as minus
    // infinity.
    if (kind == 4)
        return softwareVolume > 0 ? 20.0 * std::log10(softwareVolume) : -std::numeric_limits<double>::infinity();
    if (m_deviceControl(kind))
        return m_hardware->volumeDb(m_currentDevice).value_or(0.0);
    return 0.0;
}

void HalIoProcOutput::setVolume(int kind, double value)
{
    if (!std::isfinite(value))
        return;
    // A place past the top is the top: the user's maximum holds whatever is asked.
    m_applyVolume(kind, limitedVolume(value));
}

// Expects a scalar that is already limited, as both callers pass. A kind that is neither software
// nor offered by the device is ignored.
void HalIoProcOutput::m_applyVolume(int kind, double scalar)
{
    if (kind == 4) {
        softwareVolume = scalar;
        m_updateVolumeGain();
        if (auto c = m_client())
            c->refreshVolumeDisplay();
    } else if (m_deviceControl(kind)) {
        m_hardware->setVolumeScalar(m_currentDevice, scalar);
    }
}

// Accepts minus infinity, which the formula turns into 0; only a NaN is dropped. -20 dB gives 0.1.
// For a device volume the device's own curve replaces the formula if it has an answer, and the
// ceiling is applied to either result.
void HalIoProcOutput::setVolumeDb(int kind, double dB)
{
    if (std::isnan(dB))
        return;
    double scalar = std::pow(10.0, dB / 20.0);
    if (kind != 4 && m_deviceControl(kind))
        scalar = m_hardware->dbToScalar(m_currentDevice, dB).value_or(scalar);
    m_applyVolume(kind, std::clamp(std::min(scalar, volumeCeiling()), 0.0, 1.0));
}

// The lowest level that is still not silence. For a device it lies 1 dB above the bottom of its
// range, so a range from -60 dB gives the scalar for -59; 0.001 stands in when the device gives no
// range or that scalar is 0.
double HalIoProcOutput::minimumVolume(int kind) const
{
    if (kind == 4 || !m_deviceControl(kind))
        return 0.0001;
    if (auto range = m_hardware->dbRange(m_currentDevice))
        if (auto scalar = m_hardware->dbToScalar(m_currentDevice, range->first + 1.0); scalar && *scalar > 0)
            return *scalar;
    return 0.001;
}

// Moves a level by `dB` along the device's own curve. If the device cannot convert, or its result
// stays within 0.00001 of the old one, the plain formula is used, so a small step does not get
// stuck: 0.5 raised by 6 dB gives about 0.998. The result is not limited here.
double HalIoProcOutput::gainFromDb(int kind, double value, double dB) const
{
    if (m_deviceControl(kind)) {
        auto current = m_hardware->scalarToDb(m_currentDevice, value);
        if (current) {
            auto result = m_hardware->dbToScalar(m_currentDevice, *current + dB);
            // A step up never lowers the level, nor a step down raise it.
            if (result && std::fabs(*result - value) > 0.00001 && (dB >= 0 ? *result >= value : *result <= value))
                return *result;
        }
    }
    return value * std::pow(10.0, dB * 0.05);
}

// Kind 1 mutes the device alone, 2 and 4 the software gain alone, and any other kind both. The
// switches use 0 and so undo both halves of m_muteForSwitch.
void HalIoProcOutput::setMute(bool mute, int kind)
{
    bool ok = true;
    if (kind == 1 || (kind != 2 && kind != 4))
        ok = m_hardware->setMute(m_currentDevice, mute);
    if (kind != 1) {
        softwareMute = mute;
        m_updateVolumeGain();
    }
    if (!ok)
        if (auto c = m_client())
            c->refreshVolumeDisplay();
}

// Kinds 1 and 2 read the device and the software mute. Other kinds read whichever is in use, the
// software one when software volume is active. A device that does not report its mute counts as
// not muted.
bool HalIoProcOutput::isMuted(int kind) const
{
    if (kind == 1)
        return m_hardware->mute(m_currentDevice).value_or(false);
    if (kind == 2 || softwareVolumeActive || volumeControlType(0) == 4)
        return softwareMute;
    return m_hardware->mute(m_currentDevice).value_or(false);
}

}  // namespace Corvelane::Audio
