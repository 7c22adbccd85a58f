// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/CoreAudioOutput.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "audio/output/SlotLoader.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WakeEvent.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace Corvelane::Audio {

namespace {

// Controls local playback: it moves the device from one slot to the next, starts a switch of rate,
// bit depth or volume processing where the formats differ, and picks the physical format. The
// render path is steered through atomics (bits in stateWord, the route table, the render member,
// the volume processor), and old state is reused or freed only after m_waitForRenderAck. Notices
// come back through m_signalNotifier, whose event bits a notifier thread turns into main-thread
// tasks. sampleRateChanged and restartAfterSwitch lead a switch to finishSwitch, which installs
// the volume stage before it clears the switch bits.
const char* onOff(bool value) { return value ? "ON" : "OFF"; }
const char* yesNo(bool value) { return value ? "Yes" : "No"; }

// Gives the multiple that supportsDsdRate is asked about, so dsd256 becomes 256. Any target
// without a case of its own counts as 64.
int dsdMultipleFor(DsdUpsamplingTarget target)
{
    switch (target) {
    case DsdUpsamplingTarget::dsd128: return 128;
    case DsdUpsamplingTarget::dsd256: return 256;
    case DsdUpsamplingTarget::dsd512: return 512;
    case DsdUpsamplingTarget::dsd1024: return 1024;
    default: return 64;
    }
}

}  // namespace

CoreAudioOutput::CoreAudioOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory)
    : AudioOutput(std::move(client), std::move(factory))
{
    // std::thread has no join with a time limit, so the thread fulfils this promise as its last
    // act and shutdown can wait on the future for a bounded time before it joins.
    auto promise = std::make_shared<std::promise<void>>();
    m_notifierDone = promise->get_future();
    m_notifierDonePromise = promise;
    try {
        m_wake = std::make_unique<Platform::WakeEvent>();
        m_notifier = std::thread([this, promise] {
            m_notifierLoop();
            promise->set_value();
        });
    } catch (const std::system_error&) {
        // Without a notifier the engine plays on, with no position or end-of-slot notices.
        m_notifierDonePromise.reset();
    }
}

// The notifier loop uses this object's members, so a thread still joinable is told to quit and
// joined before they are destroyed. After shutdown it is no longer joinable and this step is
// skipped.
CoreAudioOutput::~CoreAudioOutput()
{
    if (m_notifier.joinable()) {
        m_signalNotifier(eventQuit);
        m_notifier.join();
    }
    // Clears the raw pointer given to the render path before m_volumeOwner, destroyed after this
    // body, frees the processor behind it.
    m_volume.store(nullptr);
}

bool CoreAudioOutput::needsFloatProcessing() const
{
    // Both 2 and kSoftwareVolumeStandIn (3) pass, so a software volume that only stands in for a
    // missing device volume is processed like a chosen one. The tests for >= 2 further down draw
    // the same line.
    return preferences().getInteger("VolumeControlType") > 1;
}

void CoreAudioOutput::shutdown(bool quick)
{
    AudioOutput::shutdown(quick);
    // Covers a second call as well as a notifier that could not be started: in both cases there is
    // no thread to end.
    if (!m_notifier.joinable())
        return;
    m_signalNotifier(eventQuit);
    if (m_notifierDone.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        m_notifier.join();
    else
        m_notifier.detach();
}

void CoreAudioOutput::setSleepForTesting(std::function<void(std::chrono::milliseconds)> sleeper)
{
    m_sleeper = std::move(sleeper);
}

void CoreAudioOutput::m_sleep(std::chrono::milliseconds duration)
{
    if (m_sleeper)
        m_sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

// Call this after storing the new state, since only a cycle that began earlier can still hold the
// old one. m_cycles is compared as well as m_inCycle because the next cycle may start between two
// looks: the flag would then be set again, but the changed count shows that the old cycle is over.
void CoreAudioOutput::m_waitForRenderAck()
{
    if (!m_deviceRunning.load())
        return;
    // A cycle that began before this call has read the old state; wait until it is over.
    // The device may stop meanwhile, which ends the wait too.
    const std::uint64_t seen = m_cycles.load();
    while (m_inCycle.load() && m_cycles.load() == seen && m_deviceRunning.load())
        std::this_thread::yield();
}

// Swaps between two tables so that the render path never reads one that is being filled: the idle
// table is written in full, then published with a single pointer store. Because each call ends by
// waiting for the render path, the table left behind is idle again by the next call. Routes past
// kMaxRoutes are dropped.
void CoreAudioOutput::m_publishRoutes()
{
    const RouteTable* current = m_routes.load();
    RouteTable& next = current == &m_routeTables[0] ? m_routeTables[1] : m_routeTables[0];
    next.outputChannels = outputChannels;
    next.count = static_cast<std::uint32_t>(std::min(channelRoutes.size(), kMaxRoutes));
    std::copy_n(channelRoutes.begin(), next.count, next.routes.begin());
    m_routes.store(&next);
    // A cycle that loaded the old table finishes with it before the table is written again.
    m_waitForRenderAck();
}

void CoreAudioOutput::m_signalNotifier(std::uint32_t events)
{
    // Lock-free: the events go into one atomic word, the wake-up is a single write(2).
    m_events.fetch_or(events);
    // m_wake is null when the constructor could not create it; the event bits are then set but
    // nobody collects them.
    if (m_wake)
        m_wake->post();
}

// Takes all events gathered since the last round with one exchange, so several signals of one kind
// become a single notice. Client calls are posted to the main thread with a weak reference, so a
// task that runs after the client is gone does nothing.
void CoreAudioOutput::m_notifierLoop()
{
    for (;;) {
        m_wake->wait();
        const std::uint32_t events = m_events.exchange(0);
        // Two posts can be served by one round: the first wake-up takes both bits, and the second
        // then finds the word empty.
        if (events == 0)
            continue;
        // Quit is tested before the other events, so notices that arrive together with it are
        // dropped.
        if (events & eventQuit)
            return;
        std::weak_ptr<OutputClient> client = m_client();
        if (events & eventPosition) {
            const int p = playingSlot.load();
            if (p == 0 || p == 1) {
                const TrackSlot& slot = slots[static_cast<std::size_t>(p)];
                // firstFrame is where the slot starts within the track. With firstFrame 441000 and
                // 44100 frames played, the frame reported is 485100, which is 11 s at 44100 Hz.
                const std::int64_t frame = slot.firstFrame + slot.framesPlayed.load();
                Dispatch::runOnMain([client, frame] {
                    if (auto c = client.lock())
                        c->refreshPlayingInfo(frame);
                });
            }
        }
        if (events & eventStarved) {
            // The state as it is now: a stall and its end within one wake-up come as one notice.
            const bool starved = m_starved.load();
            Dispatch::runOnMain([client, starved] {
                if (auto c = client.lock())
                    c->onOutputStarved(starved);
            });
        }
        if (events & eventRateReached) {
            // m_followSlotRate changes slot fields and may start a device switch, so it runs on
            // the main thread, and only if this output still exists by then.
            std::weak_ptr<AudioOutput> weak = weak_from_this();
            Dispatch::runOnMain([weak] {
                if (auto self = std::static_pointer_cast<CoreAudioOutput>(weak.lock()))
                    self->m_followSlotRate();
            });
        }
        if (events & eventSlotFinished) {
            const int finished = finishedSlot.load();
            Dispatch::runOnMain([client, finished] {
                if (auto c = client.lock())
                    c->onSlotFinished(finished);
            });
        }
    }
}

// Says yes only if the device would run at exactly the rate asked for. If chooseOutputRate answers
// 48000 for a change to 96000, the result is false and the source converts the rest of the stream
// instead.
bool CoreAudioOutput::followsRateInSlot(int slotIndex, std::uint32_t rate) const
{
    const TrackSlot& slot = slots[static_cast<std::size_t>(slotIndex & 1)];
    // A slot has room for one pending change. While rateChangeFrame holds a frame (-1 means none),
    // a second change is refused, as it would overwrite the first before it was played.
    if (!slot.isPcm || slot.rateChangeFrame.load() >= 0 || rate == 0)
        return false;
    // As a stream's first rate is chosen: a format fit for real time if the device has one.
    std::uint32_t chosen = chooseOutputRate(rate, false, true);
    // 0 means that no rate fitted with the length taken as unknown, so the choice is repeated
    // without that condition.
    if (chosen == 0)
        chosen = chooseOutputRate(rate, false, false);
    return chosen == rate;
}

// Carries out the change of rate inside the playing slot once its frame has been reached. Runs on
// the main thread, posted by the notifier.
void CoreAudioOutput::m_followSlotRate()
{
    const int p = playingSlot.load();
    if (p != 0 && p != 1)
        return;
    TrackSlot& slot = slotAt(p);
    const std::int64_t at = slot.rateChangeFrame.load(std::memory_order_acquire);
    // The task may run late, when another slot is playing or the change has already been handled.
    // Without a pending change, or before its frame has been played, nothing is touched.
    if (at < 0 || slot.framesPlayed.load() < at)
        return;
    const std::uint32_t rate = slot.rateChangeRate.load();
    // The frames after the change are counted at their own rate from here on: the slot's
    // first frame moves so that the position (frames at the running rate) goes on from the
    // seconds already played instead of jumping.
    if (slot.sampleRate != 0 && rate != 0)
        slot.firstFrame = (slot.firstFrame + at) * std::int64_t(rate) / std::int64_t(slot.sampleRate) - at;
    slot.sampleRate = rate;
    slot.rateChangeFrame.store(-1);
    // The device already runs at the new rate, so clearing the switch bit is enough to go on.
    if (rate == outputSampleRate) {
        stateWord.fetch_and(~static_cast<std::uint32_t>(rateChange));
        return;
    }
    switchSampleRate(rate);
}

// Makes slotIndex the playing slot and compares its format with that of the other slot to find the
// smallest switch needed. An empty `done` throws before anything has changed; otherwise `done`
// gets true at the end, even if a delayed switch is still to finish.
void CoreAudioOutput::playSlot(int slotIndex, const std::function<void(bool)>& done)
{
    if (!done)
        throw std::bad_function_call();
    pendingBits = 0;
    m_playStarts.fetch_add(1);
    // The exchange comes before any switch, because setUpProcessing and finishSwitch read
    // playingSlot to learn which format to prepare for.
    previousSlot.store(playingSlot.exchange(slotIndex));
    TrackSlot& slot = slotAt(slotIndex);
    const TrackSlot& other = slotAt(slotIndex ^ 1);
    // One loader in both slots means that the track simply runs on into the other one: no format
    // is compared and the client is told of no track change.
    const bool sameLoader = slot.loader == other.loader;
    if (!sameLoader && started) {
        // Bit depth matters only in integer mode. There, going from 44100/16 to 44100/24 calls
        // switchBitDepth(24), while going to 96000/24 calls switchSampleRateAndBitDepth(96000,
        // 24). Outside integer mode pendingBits stays 0 and only the rate or the processing can
        // call for a switch.
        if (integerMode && (slot.bitsPerSample != outputBits || slot.isPcm != other.isPcm))
            pendingBits = slot.bitsPerSample;
        const std::uint32_t rate = slot.sampleRate;
        const bool processingChange =
            rate == outputSampleRate && slot.softwareVolumeOk != other.softwareVolumeOk && needsFloatProcessing();
        if (rate == outputSampleRate && !processingChange) {
            if (pendingBits) {
                switchBitDepth(pendingBits);
            } else {
                previousSlot.store(playingSlot.load());
                // The render path asks for a switch when the slot after the one that ended has
                // another format; a slot of the running format needs none.
                stateWord.fetch_and(~static_cast<std::uint32_t>(rateChange | formatChange));
            }
        } else if (pendingBits) {
            switchSampleRateAndBitDepth(rate, pendingBits);
        } else if (processingChange) {
            // The device keeps its format here; only the volume stage comes or goes. The bit keeps
            // the output silent and the wait lets the current cycle end, so the processor is not
            // exchanged in the middle of audible sound. finishSwitch clears the bit again.
            stateWord.fetch_or(formatChange);
            m_waitForRenderAck();
            setUpProcessing();
            finishSwitch();
        } else {
            switchSampleRate(rate);
        }
    }
    slotEnded.store(false);
    if (!sameLoader && slot.loader) {
        auto loader = slot.loader;
        // On the main thread the client learns of the new track before `done` runs; from another
        // thread the notice is posted and may arrive after it.
        if (Dispatch::isMainThread()) {
            if (auto client = m_client())
                client->handleTrackChange(loader);
        } else {
            std::weak_ptr<OutputClient> weak = m_client();
            Dispatch::runOnMain([weak, loader] {
                if (auto c = weak.lock())
                    c->handleTrackChange(loader);
            });
        }
    }
    done(true);
}

// Pausing only sets a bit in stateWord, without stopping the device here, and notes the second and
// the loader at which playback was held. Resuming drops that loader before the bit is cleared.
bool CoreAudioOutput::setPaused(bool pause)
{
    const int p = playingSlot.load();
    if (pause) {
        stateWord.fetch_or(paused);
        if (p == 0 || p == 1) {
            m_pausedSecond = slotAt(p).lastSecond;
            m_pausedLoader = slotAt(p).loader;
        }
    } else {
        m_pausedLoader.reset();
        stateWord.fetch_and(~static_cast<std::uint32_t>(paused));
    }
    return true;
}

// Uses a bit of its own, separate from `paused`, so lifting the silence does not resume a paused
// track and resuming does not lift the silence.
void CoreAudioOutput::setOutputSilenced(bool silence)
{
    if (silence)
        stateWord.fetch_or(silenced);
    else
        stateWord.fetch_and(~static_cast<std::uint32_t>(silenced));
}

// Continues once the device has taken its new rate. A nonzero pendingBits means that the bit depth
// still has to follow, so the restart is put off until that switch is done as well.
void CoreAudioOutput::sampleRateChanged()
{
    if (pendingBits != 0)
        switchBitDepth(pendingBits);
    else
        restartAfterSwitch();
}

// Picks the render routine from the device shape and the volume setting; a simple stereo device
// takes precedence over the channel count. The member is stored before the routes because
// m_publishRoutes ends by waiting for the render path, so a cycle begun with the old routine is
// over on return.
void CoreAudioOutput::selectRenderCallback()
{
    const bool volume = preferences().getInteger("VolumeControlType") >= 2;
    RenderMember member;
    if (simpleStereoDevice)
        member = volume ? RenderMember::singleBufferVolume : RenderMember::singleBuffer;
    else if (outputChannels == 2)
        member = volume ? RenderMember::stereoVolume : RenderMember::stereo;
    else
        member = volume ? RenderMember::multichannelVolume : RenderMember::multichannel;
    m_member.store(member);
    m_publishRoutes();
}

// Hands the render path a new volume stage, or none for null. The pointer is swapped first, and
// the old processor dies only when m_volumeOwner is reassigned at the end.
void CoreAudioOutput::m_installVolumeProcessor(std::unique_ptr<VolumeProcessor> processor)
{
    m_volume.store(processor.get());
    // The render path may still be in a cycle that loaded the old processor: free it only
    // once that cycle is over.
    m_waitForRenderAck();
    m_volumeOwner = std::move(processor);
}

void CoreAudioOutput::m_updateVolumeGain()
{
    // Without a processor nothing is lost: softwareVolume and softwareMute keep their values, and
    // finishSwitch applies them to the processor it makes.
    if (auto* processor = m_volumeOwner.get())
        processor->setGain(softwareVolume, softwareMute);
}

// Decides whether the playing slot gets software volume, but builds no processor: it removes the
// stage where none may run and otherwise sets softwareVolumeActive, which finishSwitch acts on. It
// therefore has to run before finishSwitch.
void CoreAudioOutput::setUpProcessing()
{
    bool nativeDsd = false;
    if (hasSelectedDevice()) {
        const auto device = selectedDevice();
        // Conversion to DSD counts only if the device supports the chosen multiple: with dsd256 as
        // target it must accept 256. Otherwise the software volume stays possible.
        nativeDsd = device.settings.processing.upsamplingForceType == UpsamplingForceType::toDsd &&
                    device.supportsDsdRate(static_cast<std::uint32_t>(
                        dsdMultipleFor(device.settings.processing.upsamplingDsdTarget)));
    }
    const int p = playingSlot.load();
    if ((p != 0 && p != 1) || !slotAt(p).softwareVolumeOk || nativeDsd) {
        m_installVolumeProcessor(nullptr);
        softwareVolumeActive = false;
    } else {
        softwareVolumeActive = preferences().getInteger("VolumeControlType") >= 2;
    }
}

// Gives the device its configured settling time before sound returns. A latency of 1.5 s becomes a
// main-thread task after 1500 ms, and the switch bits stay set until finishSwitch runs there. No
// latency, or no selected device, finishes at once.
void CoreAudioOutput::restartAfterSwitch()
{
    setUpProcessing();
    previousSlot.store(playingSlot.load());
    double delay = 0.0;
    if (hasSelectedDevice())
        delay = switchingLatencySeconds(selectedDevice().settings.sampleRateSwitchingLatency);
    if (delay <= 0.0) {
        finishSwitch();
        return;
    }
    // shared_from_this needs the output to be owned by a shared_ptr. The task keeps only a weak
    // reference, so a pending delay does not hold the output alive.
    std::weak_ptr<AudioOutput> weak = shared_from_this();
    Dispatch::runOnMainAfter(std::chrono::milliseconds(static_cast<long long>(delay * 1000)), [weak] {
        if (auto self = std::static_pointer_cast<CoreAudioOutput>(weak.lock()))
            self->finishSwitch();
    });
}

void CoreAudioOutput::finishSwitch()
{
    // Lifts the mute used for the rate change, except when savedMute is set: then the output stays
    // muted.
    if (hasSelectedDevice() && selectedDevice().settings.muteDuringSampleRateChange && !savedMute)
        setMute(false, 0);
    std::weak_ptr<OutputClient> weakClient = m_client();
    Dispatch::runOnMain([weakClient] {
        if (auto c = weakClient.lock())
            c->refreshVolumeDisplay();
    });
    if ((softwareVolumeActive) && started && !(stateWord.load() & stopping)) {
        const int p = playingSlot.load();
        // Checked again although setUpProcessing has already decided, as the setting or the
        // playing slot may have changed during the delay.
        if (preferences().getInteger("VolumeControlType") >= 2 && (p == 0 || p == 1))
            softwareVolumeActive = slotAt(p).softwareVolumeOk;
        else
            softwareVolumeActive = false;
        if (softwareVolumeActive) {
            std::unique_ptr<VolumeProcessor> processor;
            try {
                processor = makeVolumeProcessor(outputFormat, renderFrames);
            } catch (const std::runtime_error& error) {
                // Nothing above this main-queue task could catch it: end playback here and
                // tell the user, keeping the switch bits so the device stays silent.
                logMessage(std::string("AudioOutput: ") + error.what(), 3);
                if (auto c = m_client()) {
                    c->showAlert("Wrong output format", error.what());
                    c->stop(1);
                }
                return;
            }
            // The gain is set before the processor is installed, so the first cycle that uses it
            // already plays at the right level.
            processor->setGain(softwareVolume, softwareMute);
            m_installVolumeProcessor(std::move(processor));
        } else {
            // With no stage left to apply it, the software volume goes back to full level.
            softwareVolume = 1.0;
            m_installVolumeProcessor(nullptr);
        }
    }
    m_reportPlayingFormat();
    // Has to come last: clearing these bits lets sound through, and by now the volume stage must
    // be in place.
    stateWord.fetch_and(~static_cast<std::uint32_t>(rateChange | formatChange));
}

// Collects the values here and posts them as copies, so the main-thread task reads none of this
// object's state.
void CoreAudioOutput::m_reportPlayingFormat()
{
    if (!started)
        return;
    const int p = playingSlot.load();
    std::uint32_t reported = outputSampleRate;
    bool isDsd = false;
    if (p == 0 || p == 1) {
        const TrackSlot& slot = slotAt(p);
        isDsd = !slot.isPcm;
        // A loader with a nonzero output encoding is reported with the slot's own rate, which can
        // differ from the device rate passed beside it.
        if (slot.loader && slot.loader->outputEncoding() != 0)
            reported = slot.sampleRate;
    }
    std::uint64_t bitmap = 3;
    std::uint32_t channels = outputChannels;
    if (hasSelectedDevice()) {
        const auto device = selectedDevice();
        bitmap = device.channelBitmap;
        channels = device.channelCount;
        // A device used as stereo only counts as 2 channels, except a four-channel one with dop11
        // capability, which keeps its 4.
        if (device.settings.useAsStereoOnly)
            channels = device.channelCount == 4 && device.dsdCapability(true) == DsdCapability::dop11 ? 4 : 2;
    }
    std::weak_ptr<OutputClient> weak = m_client();
    const std::uint32_t rate = outputSampleRate;
    const std::uint32_t bits = outputBits;
    Dispatch::runOnMain([weak, rate, reported, bits, isDsd, bitmap, channels] {
        if (auto c = weak.lock())
            c->setPlayingFormat(rate, reported, bits, isDsd, bitmap, channels);
    });
}

// Looks for a physical format on the stream that carries the first route. An exact rate with the
// most valid bits wins; failing that, a higher rate is tried. `out` is written only on success.
bool CoreAudioOutput::choosePhysicalFormat(StreamFormat& out, std::uint32_t rate) const
{
    if (!hasSelectedDevice())
        return false;
    const auto device = selectedDevice();
    const std::size_t streamIndex = channelRoutes.empty() ? 0 : channelRoutes[0].bufferIndex;
    if (streamIndex >= device.streams.size())
        return false;
    const OutputStreamInfo& stream = device.streams[streamIndex];
    const bool sameStream = channelRoutes.size() >= 2 && channelRoutes[0].bufferIndex == channelRoutes[1].bufferIndex;
    // When the first two routes share a stream, a format must carry all output channels. When they
    // lie on separate streams, one channel in each is enough.
    const std::uint32_t minChannels = sameStream ? outputChannels : 1;
    bool has32 = false, has24 = false;
    for (const auto& f : stream.virtualFormats) {
        has32 = has32 || f.validBits == 32;
        has24 = has24 || f.validBits == 24;
    }
    // If the stream offers both 32 and 24 valid bits and 32 is not allowed, an exact match passes
    // over 32: from 16, 24 and 32 bits at the wanted rate, 24 is taken.
    const bool skip32 = has32 && has24 && !stream.allow32Bit;
    std::vector<const StreamFormat*> candidates;
    for (const auto& f : stream.physicalFormats)
        if (!f.has(StreamFormat::nonMixable) && !f.isFloat() && f.channels >= minChannels)
            candidates.push_back(&f);
    const StreamFormat* best = nullptr;
    for (const auto* f : candidates)
        if (f->sampleRate == rate && !(skip32 && f->validBits == 32) && (!best || f->validBits > best->validBits))
            best = f;
    // No candidate has the exact rate, so list order decides. For 96000 with 24/44100, 16/192000
    // and 24/192000 listed, the first raises the bar to 24 bits, the second falls below it and the
    // third is chosen. If every rate is lower than the wanted one, the result is false.
    if (!best) {
        std::uint32_t bar = 0;
        for (const auto* f : candidates) {
            if (f->validBits > bar && f->sampleRate < rate) {
                bar = f->validBits;
            } else if (f->validBits > bar && f->sampleRate >= rate) {
                if (f->validBits == 32 && skip32) {
                    bar = 32;
                    continue;
                }
                best = f;
                break;
            } else if (f->validBits == bar && f->sampleRate >= rate) {
                best = f;
                break;
            }
        }
    }
    if (!best)
        return false;
    out = *best;
    return true;
}

void CoreAudioOutput::failPendingStart()
{
    if (openCounter <= 0)
        return;
    // The exchange reads the stage the start had reached and marks it as failed in one step. That
    // stage picks the code for the client: 1 gives 3, 3 gives 4, anything else gives 1.
    const int remembered = formatSwitchState.exchange(6);
    auto client = m_client();
    if (client && client->startPending()) {
        client->stop(remembered == 1 ? 3 : remembered == 3 ? 4 : 1);
        stop();
    }
}

std::string CoreAudioOutput::describeEngine(bool brief) const
{
    std::string text = "\nMax. memory for audio buffers: " + std::to_string(2 * maxAudioBufferMiB()) + "MB";
    text += "\n\nLocal Audio Engine: " + engineDescription();
    if (!brief) {
        text += "\n";
        if (started) {
            text += std::string("\nCurrently playing ") + (integerMode ? "in Integer Mode:" : "in standard 32bit float mode");
            text += outputFormat.describeDeviceLine();
        }
        text += "\nActive Sample Rate: " + kiloHertzText(outputSampleRate) + "kHz";
        text += std::string("\nHog Mode is ") + (hogModeOn ? "on" : "off");
        // Held while `device` refers into the list, so that no other thread replaces it midway.
        // The mutex is recursive, so a helper called below may lock it again on this thread.
        std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
        if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
            return text;
        const auto& device = devices[static_cast<std::size_t>(selectedIndex)];
        static const char* const kLimits[] = {"none", "44.1kHz", "48kHz", "88.2kHz", "96kHz",
                                              "176.4kHz", "192kHz", "352.8kHz", "384kHz"};
        static const char* const kLatencies[] = {"none", "0.5s", "1s", "1.5s", "2s", "3s", "4s", "5s"};
        const auto limit = static_cast<std::int32_t>(device.settings.maxPcmSampleRate);
        const auto latency = static_cast<std::int32_t>(device.settings.sampleRateSwitchingLatency);
        text += "\n\nBridge settings:";
        // Values outside the table fall back to entry 0: a limit of 4 prints 96kHz, a limit of 9
        // prints none. The latency below is handled the same way.
        text += std::string("\n\tSample rate limitation: ") + kLimits[limit >= 1 && limit <= 8 ? limit : 0];
        text += std::string("\n\tSample rate switching latency: ") + kLatencies[latency >= 1 && latency <= 7 ? latency : 0];
        text += std::string("\n\tLimit bitdepth to 24bit: ") + onOff(device.settings.bitdepthMaxTo24bit);
        text += std::string("\n\tMute during sample rate change: ") + onOff(device.settings.muteDuringSampleRateChange);
        text += "\n\nSelected device:" + device.describe();
        text += "\n\nAudio channels in use\n\tNumber of channels: " + std::to_string(device.channelCount);
        text += std::string("\n\tUse as stereo device only: ") + yesNo(device.settings.useAsStereoOnly);
        text += std::string("\n\tSimple stereo device: ") + yesNo(simpleStereoDevice);
        text += "\n\n" + std::to_string(device.streams.size()) + " output streams:" + describeActiveChannels();
        for (const auto& stream : device.streams)
            text += stream.describeFormats();
    }
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    text += "\n\nLocal devices found : " + std::to_string(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& d = devices[i];
        char id[16];
        std::snprintf(id, sizeof id, "%x", d.deviceId);
        text += "\n\tDevice #" + std::to_string(i) + ": ID 0x" + id + " " + d.name;
        text += "\n\t\tManufacturer: " + d.manufacturer + "\n\t\tModel UID: " + d.modelUid + "\n\t\tUID: " + d.uid;
        // The USB lines appear only when both ids are nonzero, so a device without them gets no
        // pair of zeros.
        if (d.usbVendorId && d.usbProductId) {
            char ids[64];
            std::snprintf(ids, sizeof ids, "\n\t\tUSB Vendor ID: 0x%04x\n\t\tUSB Product ID: 0x%04x", d.usbVendorId,
                          d.usbProductId);
            text += ids;
        }
        text += "\n\t\tModel name: " + d.modelName;
    }
    return text;
}

}  // namespace Corvelane::Audio
