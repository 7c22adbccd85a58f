// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA layer's calls into a device made on the device's own thread (callsOnWorker): the
// main thread keeps what it knows of the device and asks; the device's thread opens, probes,
// sets up, stops and closes the PCM, one call after another, and its answers come back on the
// main queue. A call that does not come back within the bound gives the device up: the user
// hears it stopped, and another device plays meanwhile.

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "audio/output/DirectModeOutput.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cerrno>

namespace Corvelane::Audio {

using Platform::AlsaSampleFormat;

namespace {

// Runs a device's PCM calls on a thread of its own and brings their results back to the main
// queue. m_ask carries the steps: it posts work that reaches the PCM through the shared slot and
// otherwise uses values copied on the main queue, and the work returns a closure that updates the
// Device. Open, start, stop and close queue in the order they are asked, so a later step finds the
// earlier ones done. When the bound passes without an answer, m_giveUp swaps in a fresh slot and
// leaves the old one to the hung thread.
struct Opened {
    bool ok = false;
    int code = 0;
    std::string error;
    std::optional<Platform::AlsaHolder> holder;
    std::optional<Platform::AlsaCapabilities> caps;
    std::string probeError;
    bool soundServer = false;
    bool hardware = false;
};

}  // namespace

// On a worker device the PCM sits in the slot and belongs to the device's thread, so the main
// queue answers from its own flag. That flag goes up when the open's answer arrives, not when the
// open is asked.
bool AlsaAudioHardware::m_isOpen(const Device& device) const
{
    return m_backend.callsOnWorker ? device.opened : device.pcm != nullptr;
}

// The worker's flag goes up when a start is asked, before the output thread exists, and down as
// soon as a stop is asked.
bool AlsaAudioHardware::m_isRunning(const Device& device) const
{
    return m_backend.callsOnWorker ? device.running : device.thread.joinable();
}

// Posts the work and sets a timer on the main queue under the same number; whichever comes first
// settles the call. Time spent queued behind other calls counts against the bound too. With an
// empty overdue, a missed bound is announced to the listeners; a set one replaces that news.
void AlsaAudioHardware::m_ask(Device& device, const char* step, Work work, std::function<void()> overdue,
                              std::string pcmName)
{
    if (!device.calls) device.calls = std::make_shared<AlsaDeviceCalls>();
    // The posted work holds the calls weakly, as an entry that owned its own queue would keep it
    // alive; the timer holds them until the bound has passed.
    const auto calls = device.calls;
    const std::uint64_t number = ++device.callNumber;
    if (pcmName.empty()) pcmName = device.openedShared ? m_sharedPcm : device.pcmName;
    device.awaited.emplace(number, std::pair<std::string, std::string>(step, std::move(pcmName)));
    const std::uint32_t id = device.id;
    std::weak_ptr<bool> alive = m_alive;
    // The device's thread runs `work` alone; what it gives back touches the layer on the main
    // queue only.
    calls->post([this, alive, id, number, weakCalls = std::weak_ptr<AlsaDeviceCalls>(calls), work = std::move(work)] {
        auto then = work();
        Dispatch::runOnMain([this, alive, id, number, weakCalls, then = std::move(then)]() mutable {
            if (!alive.lock()) return;
            Device* d = m_find(id);
            const auto calls = weakCalls.lock();
            if (!d || !calls) return;
            // The device has other calls now, or none: this answer dates from before it was given
            // up, and its closure must not change the device.
            if (d->calls != calls) {
                // What the answer holds is let go on the device's thread, not here.
                calls->post([then = std::move(then)] {});
                // Given up while it hung: it has come back, and the device may be opened again.
                if (d->stuckCalls == calls) {
                    d->stuckCalls.reset();
                    if (m_notAnswering.erase(d->stuckName))
                        logMessage("ALSA: \"" + d->stuckName + "\" answered at last, and may be opened again", 1);
                }
                return;
            }
            // Taking the number out disarms the timer, which does nothing when it finds no entry.
            // This comes before the closure runs, as that may ask the next step itself.
            d->awaited.erase(number);
            if (then) then();
        });
    });
    Dispatch::runOnMainAfter(m_backend.callBound, [this, alive, id, number, calls, overdue = std::move(overdue)] {
        if (!alive.lock()) return;
        Device* d = m_find(id);
        if (!d || d->calls != calls) return;
        const auto it = d->awaited.find(number);
        if (it == d->awaited.end()) return;
        const auto [what, name] = it->second;
        m_giveUp(*d, what, name, !overdue);
        if (overdue) overdue();
    });
}

// Cuts the device loose from a thread whose call hangs, without waiting for it: the layer's state
// goes back to closed, the writer is told to stop and waiting callers get their answer. The name
// stays barred until the late answer reaches the closure in m_ask.
void AlsaAudioHardware::m_giveUp(Device& device, const std::string& step, const std::string& name, bool tellDied)
{
    logMessage("ALSA: the device \"" + name + "\" did not answer (" + step + ") within " +
                   std::to_string(m_backend.callBound.count()) +
                   " ms: it is given up, and not opened again until it answers",
               3);
    // The thread keeps the PCM until its call returns, and lets it go there.
    auto calls = std::exchange(device.calls, nullptr);
    calls->post([slot = device.slot] {});
    calls->giveUp();
    device.stuckCalls = calls;
    device.stuckName = name;
    // A fresh slot, so that a later open does not write into the one the hung thread may still be
    // using.
    device.slot = std::make_shared<PcmSlot>();
    device.awaited.clear();
    if (auto writer = std::exchange(device.writer, nullptr)) {
        writer->stop.store(true);
        writer->gate->close();
    }
    m_notAnswering.insert(name);
    DirectModeOutput::rememberProbe(name, false);
    device.running = false;
    m_letGo(device);
    // An open waiting behind the call hears that the device does not answer.
    ++device.openNumber;
    // Taken out before the calls, so a waiter that asks for another open does not grow the list
    // being walked.
    auto waiters = std::exchange(device.openWaiters, {});
    DeviceOpenResult r;
    m_sayNotAnswering(name, r);
    for (auto& waiter : waiters)
        if (waiter) waiter(r);
    // A close waiting behind it is over here: the layer holds the device no more.
    for (auto& waiter : std::exchange(device.closeWaiters, {}))
        if (waiter) waiter();
    if (!tellDied) return;
    const std::uint32_t id = device.id;
    m_post([id](const Listener& l) {
        if (l.deviceNotAnswering)
            l.deviceNotAnswering(id);
        else if (l.deviceDied)
            l.deviceDied(id);
    });
}

// A missing, already open or barred device is answered before this returns. Otherwise the waiters
// are told by whichever comes first: the open's answer, a close, or the bound running out.
void AlsaAudioHardware::openThen(std::uint32_t deviceId, bool exclusive, std::function<void(DeviceOpenResult)> done)
{
    if (!m_backend.callsOnWorker) {
        done(open(deviceId, exclusive));
        return;
    }
    DeviceOpenResult result;
    Device* device = m_find(deviceId);
    if (!device || !device->present) {
        result.status = DeviceOpenResult::missing;
        result.message = "no such device";
        done(result);
        return;
    }
    if (device->opened) {
        result.status = DeviceOpenResult::opened;
        result.soundServer = device->pcmSoundServer;
        result.plugin = !device->pcmHardware;
        done(result);
        return;
    }
    // An open already asked answers this one too.
    if (!device->openWaiters.empty()) {
        device->openWaiters.push_back(std::move(done));
        return;
    }
    // Shared access to a card goes through the shared PCM when one is set; exclusive access, and
    // devices that are not cards, use the device's own PCM name.
    const bool viaShared = !exclusive && device->candidate.card && !m_sharedPcm.empty();
    const std::string name = viaShared ? m_sharedPcm : device->pcmName;
    // Barred by PCM name, not by device: when the shared PCM hangs, other cards opened through it
    // are refused too, while an exclusive open under a card's own name can still go ahead.
    if (m_notAnswering.count(name)) {
        m_sayNotAnswering(name, result);
        done(result);
        return;
    }
    device->openWaiters.push_back(std::move(done));
    // A close and a give-up raise this number too; an answer carrying an older one finds itself
    // out of date and changes nothing.
    const std::uint64_t number = ++device->openNumber;
    // Through the shared PCM a probe is made each time, as the play format is picked from what
    // that PCM accepts.
    const bool probe = !device->probed || viaShared;
    m_ask(
        *device, "its open",
        [this, deviceId, number, exclusive, viaShared, probe, name, slot = device->slot, openPcm = m_backend.openPcm,
         findHolder = m_backend.findHolder, card = device->cardIndex, alsaDevice = device->alsaDevice]()
            -> std::function<void()> {
            Opened o;
            try {
                slot->pcm = openPcm(name);
                o.ok = slot->pcm != nullptr;
            } catch (const Platform::AlsaError& error) {
                o.code = error.code();
                o.error = error.what();
                if ((o.code == -EBUSY || o.code == -EAGAIN) && !viaShared && findHolder) o.holder = findHolder(card, alsaDevice);
            }
            if (o.ok) {
                // Shared access mixes anyway: ALSA may convert the rate.
                if (viaShared) slot->pcm->allowResampling(true);
                if (probe) {
                    // A failed probe does not fail the open: caps stays empty and the device keeps
                    // the description it has.
                    try {
                        o.caps = AlsaListing::probe(*slot->pcm);
                    } catch (const Platform::AlsaError& error) {
                        o.probeError = error.what();
                    }
                }
                o.soundServer = slot->pcm->isSoundServerClient();
                o.hardware = slot->pcm->isHardware();
            }
            return [this, deviceId, number, exclusive, viaShared, o = std::move(o)] {
                Device* d = m_find(deviceId);
                // When a close has come in between, the PCM this open put in the slot is let go by
                // the close queued behind it.
                if (!d || number != d->openNumber) return;
                auto waiters = std::exchange(d->openWaiters, {});
                DeviceOpenResult r;
                const auto tell = [&] {
                    for (auto& waiter : waiters)
                        if (waiter) waiter(r);
                };
                if (!o.ok) {
                    r.message = o.error;
                    if (o.code == -EBUSY || o.code == -EAGAIN) {
                        r.status = DeviceOpenResult::busy;
                        if (o.holder) {
                            r.holderPid = o.holder->pid;
                            r.holder = o.holder->processName;
                        }
                    } else if (o.code == -ENOENT || o.code == -ENODEV || o.code == -ENXIO) {
                        r.status = DeviceOpenResult::missing;
                    } else {
                        r.status = DeviceOpenResult::failed;
                    }
                    tell();
                    return;
                }
                if (!d->probed) {
                    // A card first listed while held: described now. Through the shared PCM it
                    // takes what that PCM accepts, until the card itself can be probed.
                    if (o.caps) {
                        m_describe(*d, d->candidate, *o.caps);
                        // Stays false after a shared open, so the next exclusive open probes the
                        // card itself and describes it anew.
                        d->probed = !viaShared;
                    } else {
                        logMessage("ALSA: " + o.probeError, 3);
                    }
                }
                d->opened = true;
                d->pcmHardware = o.hardware;
                d->pcmSoundServer = o.soundServer;
                d->openedShared = viaShared;
                d->openedExclusive = exclusive;
                if (viaShared) {
                    // The card plays at the widest integer format the shared PCM takes.
                    d->formatBeforeShared = d->format;
                    const auto channels = static_cast<std::uint16_t>(d->format.channels ? d->format.channels : 2);
                    if (o.caps)
                        for (auto f : {AlsaSampleFormat::s32le, AlsaSampleFormat::s24le3, AlsaSampleFormat::s16le})
                            if (std::find(o.caps->formats.begin(), o.caps->formats.end(), f) != o.caps->formats.end())
                                if (auto format = streamFormatFor(f, d->rate, channels)) {
                                    // The list runs from wide to narrow and the first match ends
                                    // it: a shared PCM that takes s16le and s32le is played at
                                    // s32le. When none of the three fits, the format stays as it
                                    // was.
                                    d->format = *format;
                                    break;
                                }
                }
                // The PCM is already open by now, so its close is queued before the failure is
                // told. The waiters were taken out above, which keeps the close from answering
                // them a second time.
                if (!alsaFormatFor(d->format)) {
                    m_closeOnThread(*d);
                    r.status = DeviceOpenResult::failed;
                    r.message = "the device refused its format";
                    tell();
                    return;
                }
                // Set up once, when playing starts in the format the engine settled on.
                d->configured = false;
                m_planPeriod(*d);
                r.status = DeviceOpenResult::opened;
                r.soundServer = o.soundServer;
                r.plugin = !o.hardware;
                tell();
            };
        },
        // Heard through the open's answer, not as a device that died.
        [] {},
        name);
}

AlsaAudioHardware::Settings AlsaAudioHardware::m_settingsOf(Device& device)
{
    Settings settings;
    settings.format = alsaFormatFor(device.format).value_or(AlsaSampleFormat::s16le);
    // For native DSD the PCM's rate counts blocks: a rate of 2822400 with 32 frames per block
    // gives 88200. For other formats the unit is 1 and the rate stays; a unit of 0 is treated as
    // 1.
    const std::uint32_t unit = device.format.isNativeDsd() ? device.format.framesPerBlock : 1;
    settings.rate = device.rate / (unit ? unit : 1);
    settings.channels = device.format.channels;
    settings.periodFrames = m_planPeriod(device);
    settings.bufferFrames = settings.periodFrames * m_periodsPerBuffer(device);
    settings.mmap = m_directIo && !device.openedShared;
    settings.resample = device.openedShared;
    return settings;
}

// The writer renders through the gate, not by calling the render function itself, so that closing
// the gate on the main queue cuts the engine off while the output thread still runs.
std::shared_ptr<AlsaAudioHardware::Writer> AlsaAudioHardware::m_makeWriter(Device& device, RenderFunction render)
{
    auto writer = std::make_shared<Writer>();
    writer->gate = std::make_shared<RenderGate>();
    writer->gate->render = std::move(render);
    m_describeWriter(device, *writer);
    writer->gate->idleByte = writer->idleByte;
    writer->render = [gate = writer->gate](DeviceBufferList& buffers) { return (*gate)(buffers); };
    return writer;
}

// Marks the device running at once and leaves the real start to its thread; if that fails, the
// answer takes the flags back. With reopen the PCM is opened anew, with configure its parameters
// are set, and with neither it is started as the last stop left it.
void AlsaAudioHardware::m_runOnThread(Device& device, RenderFunction render, bool reopen, bool configure,
                                      std::function<void()> announce, std::function<void()> refused)
{
    device.configured = false;
    const Settings settings = m_settingsOf(device);
    device.configured = true;
    device.render = render;
    device.running = true;
    auto writer = m_makeWriter(device, std::move(render));
    device.writer = writer;
    const std::uint32_t id = device.id;
    auto lost = m_lostHandler(id, writer->pcmName);
    const std::string name = device.openedShared ? m_sharedPcm : device.pcmName;
    m_ask(device, reopen ? "its open at the new rate" : configure ? "its hardware parameters" : "its start",
          [this, id, slot = device.slot, writer, settings, reopen, configure, name, openPcm = m_backend.openPcm,
           lost = std::move(lost), announce = std::move(announce), refused = std::move(refused)]()
              -> std::function<void()> {
              std::string error;
              bool reopenFailed = false;
              if (reopen) {
                  // Closed first: a plugin over a card holds the card, and a second open would
                  // find it busy.
                  slot->pcm.reset();
                  try {
                      slot->pcm = openPcm(name);
                      if (settings.resample) slot->pcm->allowResampling(true);
                  } catch (const Platform::AlsaError& e) {
                      error = e.what();
                      reopenFailed = true;
                  }
              }
              bool ok = slot->pcm && error.empty();
              if (ok && configure) {
                  try {
                      slot->pcm->useMmapAccess(settings.mmap);
                      slot->pcm->configure(settings.format, settings.channels, settings.rate, settings.periodFrames,
                                           settings.bufferFrames);
                  } catch (const Platform::AlsaError& e) {
                      error = e.what();
                      ok = false;
                  }
              }
              std::uint32_t period = 0;
              std::uint32_t buffer = 0;
              if (ok) {
                  period = slot->pcm->periodFrames();
                  buffer = slot->pcm->bufferFrames();
                  if (period) {
                      // The writer goes by the sizes the PCM reports, not by those asked for. A
                      // period of 1024 and a buffer of 4096 give a lead of 4096; a buffer reported
                      // as 0 leaves one period.
                      writer->frames = period;
                      writer->leadFrames = std::max(buffer, period);
                  }
                  // A stop asked meanwhile leaves the device set up and silent.
                  if (!writer->stop.load()) {
                      writer->pcm = slot->pcm;
                      const bool direct = writer->pcm->usesMmapAccess();
                      // Raised on the device's thread before the output thread is made. The stop's
                      // work runs later on this same thread and learns from it whether there is an
                      // output thread to wait for.
                      writer->started.store(true);
                      std::thread([writer, lost, direct] {
                          if (direct)
                              m_runDirect(*writer, lost);
                          else
                              m_runWriter(*writer, lost);
                      }).detach();
                  }
              }
              return [this, id, asked = std::weak_ptr<Writer>(writer), ok, reopenFailed, error, period, buffer, announce,
                      refused] {
                  Device* d = m_find(id);
                  if (!d) return;
                  if (!ok) {
                      logMessage("ALSA: " + (error.empty() ? std::string("the device is not open") : error), 3);
                      // Another start may have put its own writer here meanwhile; running and
                      // render then belong to that one and are left alone.
                      if (d->writer && d->writer == asked.lock()) {
                          d->writer.reset();
                          d->running = false;
                          d->render = nullptr;
                      }
                      d->configured = false;
                      // The old PCM was closed before the new open failed, so nothing is open now
                      // and the layer's state has to say so.
                      if (reopenFailed) {
                          d->opened = false;
                          if (d->openedShared) d->format = d->formatBeforeShared;
                          d->openedShared = false;
                      }
                      if (refused && !reopenFailed) {
                          refused();
                      } else {
                          const std::uint32_t deviceId = id;
                          m_post([deviceId](const Listener& l) {
                              if (l.deviceDied) l.deviceDied(deviceId);
                          });
                      }
                      return;
                  }
                  if (period) {
                      d->bufferFrames = period;
                      d->totalBufferFrames = buffer;
                  }
                  if (announce) announce();
              };
          });
    m_watchUnderruns(id, writer);
}

// True means only that the start was taken on; whether the PCM accepts it is known later. A
// refused start keeps its render function in waitingRender.
bool AlsaAudioHardware::m_startOnThread(Device& device, RenderFunction render)
{
    m_stopOnThread(device);
    // A format the device does not take waits for the format that follows.
    if (!alsaFormatFor(device.format)) {
        device.waitingRender = std::move(render);
        return true;
    }
    const std::uint32_t id = device.id;
    m_runOnThread(device, render, false, !device.configured, nullptr, [this, id, render] {
        if (Device* d = m_find(id)) d->waitingRender = render;
    });
    return true;
}

// Cuts the render function off at once on the main queue, and leaves it to the device's thread to
// wait for the output thread and prepare the PCM again. Without a writer there is nothing to stop.
void AlsaAudioHardware::m_stopOnThread(Device& device)
{
    device.running = false;
    auto writer = std::exchange(device.writer, nullptr);
    if (!writer) return;
    // From here the render function is never called: the thread writes what it rendered and
    // then the idle signal until its own thread stops it.
    writer->stop.store(true);
    writer->gate->close();
    // Settings are taken now, while the device still has the format it played: a close may put
    // another one back right after this returns.
    std::optional<Settings> again;
    if (device.configured && device.opened) {
        again = m_settingsOf(device);
    }
    // Four buffers' time, but at least 250 ms. 8192 frames at 48000 last 170 ms and give 680 ms;
    // 1024 frames last 21 ms, so the 250 ms hold.
    const auto bufferTime = std::chrono::milliseconds(static_cast<long long>(
        1000.0 * std::max(device.totalBufferFrames, device.bufferFrames) / std::max(writer->framesPerSecond, 1.0)));
    const auto bound = std::max(std::chrono::milliseconds(250), bufferTime * 4);
    const std::uint32_t id = device.id;
    m_ask(device, "the stop of its output", [this, id, slot = device.slot, writer, again, bound]() -> std::function<void()> {
        // The stop flag was raised before this was posted, so a start that has not made its output
        // thread by now will not make one.
        if (!writer->started.load()) return nullptr;
        auto waitFor = [&](std::chrono::milliseconds within) {
            std::unique_lock<std::mutex> lock(writer->mutex);
            return writer->condition.wait_for(lock, within, [&] { return writer->finished; });
        };
        bool ended = waitFor(bound);
        // While inWrite is down there is no write for a drop to end, so the thread gets up to 39
        // more waits: ten seconds in all at a bound of 250 ms.
        for (int waited = 1; !ended && !writer->inWrite.load() && waited < 40; ++waited) ended = waitFor(bound);
        if (!ended) {
            // A write that does not return is ended by dropping the PCM under it.
            writer->pcm->drop();
            ended = waitFor(std::chrono::seconds(1));
        }
        if (!ended) {
            // The write never returned: the output thread keeps its own hold on the PCM.
            slot->pcm.reset();
            return [this, id, slot, name = writer->pcmName] {
                logMessage("ALSA: " + name + " stopped taking samples; the device is given up", 3);
                Device* d = m_find(id);
                // A different slot means the device was given up meanwhile and may be open again;
                // that newer state is not touched.
                if (!d || d->slot != slot) return;
                d->opened = false;
                d->configured = false;
                if (d->openedShared) d->format = d->formatBeforeShared;
                d->openedShared = false;
                m_post([id](const Listener& l) {
                    if (l.deviceDied) l.deviceDied(id);
                });
            };
        }
        if (slot->pcm && slot->pcm == writer->pcm) {
            slot->pcm->drop();
            // After a drop the device needs preparing again before the next write.
            if (again) {
                try {
                    slot->pcm->useMmapAccess(again->mmap);
                    slot->pcm->configure(again->format, again->channels, again->rate, again->periodFrames,
                                         again->bufferFrames);
                } catch (const Platform::AlsaError& error) {
                    logMessage(std::string("ALSA: ") + error.what(), 3);
                }
            }
        }
        return nullptr;
    });
    m_checkUnderruns(device, true);
}

// Without a worker, or for an unknown id, closed is called before this returns. Otherwise it waits
// until the device's thread has let the PCM go, or the device is given up.
void AlsaAudioHardware::closeThen(std::uint32_t deviceId, std::function<void()> closed)
{
    Device* device = m_backend.callsOnWorker ? m_find(deviceId) : nullptr;
    if (!device) {
        close(deviceId);
        if (closed) closed();
        return;
    }
    m_closeOnThread(*device, std::move(closed));
}

// The layer counts the device as closed when this returns, though its thread may still be stopping
// the output. An open asked straight afterwards queues behind the close, so the old PCM is let go
// before the new one is opened.
void AlsaAudioHardware::m_closeOnThread(Device& device, std::function<void()> closed)
{
    m_stopOnThread(device);
    // An open on its way is let go when it comes.
    ++device.openNumber;
    if (!device.openWaiters.empty()) {
        auto waiters = std::exchange(device.openWaiters, {});
        DeviceOpenResult r;
        r.status = DeviceOpenResult::failed;
        r.message = "closed before it opened";
        for (auto& waiter : waiters)
            if (waiter) waiter(r);
    }
    if (closed) device.closeWaiters.push_back(std::move(closed));
    // Without calls the device was not asked anything yet or was given up: no answer will come to
    // release the waiters, so they are told here.
    if (device.calls) {
        const std::uint32_t id = device.id;
        m_ask(device, "its close", [this, id, slot = device.slot]() -> std::function<void()> {
            slot->pcm.reset();
            return [this, id] {
                if (Device* d = m_find(id))
                    for (auto& waiter : std::exchange(d->closeWaiters, {}))
                        if (waiter) waiter();
            };
        });
    } else {
        for (auto& waiter : std::exchange(device.closeWaiters, {}))
            if (waiter) waiter();
    }
    m_letGo(device);
}

// Puts the main queue's picture back to closed; the PCM itself is not touched. The format goes
// back before openedShared is cleared, as that flag tells whether there is one to restore.
void AlsaAudioHardware::m_letGo(Device& device)
{
    device.opened = false;
    device.configured = false;
    if (device.openedShared) device.format = device.formatBeforeShared;
    device.openedShared = false;
    device.openedExclusive = false;
    device.render = nullptr;
    device.waitingRender = nullptr;
}

}  // namespace Corvelane::Audio
