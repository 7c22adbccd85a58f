// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local-device branch of the output: the notifier thread that turns the render path's
// signals into main-queue calls, the switch of the device's rate and format between slots
// with the device's switching latency, the software-volume stage and the render callbacks.
// A leaf drives the actual device.

#include "audio/output/AudioHardware.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/VolumeKernels.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace Corvelane::Platform {
class WakeEvent;
}

namespace Corvelane::Audio {

class CoreAudioOutput : public AudioOutput {
public:
    // State bits of `stateWord`: the render path writes silence while any is set.
    enum StateBit : std::uint32_t {
        paused = 1,
        rateChange = 2,
        leafBusy = 4,
        formatChange = 8,
        silenced = 16,
        stopping = 32,
    };
    // The render member in use.
    enum class RenderMember { singleBuffer, singleBufferVolume, stereo, stereoVolume, multichannel, multichannelVolume };

    CoreAudioOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory);
    ~CoreAudioOutput() override;

    bool needsFloatProcessing() const override;
    // A PCM slot's change of rate is followed when no other is pending in it and the device
    // plays the new rate as it is (see chooseOutputRate: a sound server held at its running
    // rate does not). Loading thread.
    bool followsRateInSlot(int slot, std::uint32_t rate) const override;
    bool isLocalOutput() const override { return true; }
    bool supportsSlotSplice() const override { return true; }
    void shutdown(bool quick) override;
    // Makes `slot` the playing one, switching the device first when its format needs it.
    // Main thread.
    void playSlot(int slot, const std::function<void(bool)>& done) override;
    bool setPaused(bool paused) override;
    bool isPaused() const override { return (stateWord.load() & paused) != 0; }
    void setOutputSilenced(bool silenced);
    bool isOutputSilenced() const { return (stateWord.load() & StateBit::silenced) != 0; }
    std::string describeEngine(bool brief) const;

    // --- what the leaf supplies -------------------------------------------------------------
    virtual std::string engineDescription() const = 0;
    virtual void switchSampleRateAndBitDepth(std::uint32_t rate, std::uint32_t bits) = 0;
    virtual void switchSampleRate(std::uint32_t rate) = 0;
    virtual void switchBitDepth(std::uint32_t bits) = 0;
    void setMute(bool mute, int kind) override = 0;
    // Called on the main queue when the device reports a new nominal rate.
    virtual void sampleRateChanged();

    // --- shared steps (main thread) ----------------------------------------------------------
    void selectRenderCallback();
    void setUpProcessing();
    // Waits the device's switching latency, then finishSwitch.
    void restartAfterSwitch();
    // Rebuilds the processing objects and reports the playing format; a format no volume
    // kernel handles stops playback with an alert instead of escaping.
    void finishSwitch();
    bool choosePhysicalFormat(StreamFormat& out, std::uint32_t rate) const;
    // The watch over a start that waits for the device.
    void failPendingStart();

    // One I/O cycle. Output thread; allocates nothing and takes no lock: it posts the
    // notifier through an atomic word and an eventfd.
    int render(DeviceBufferList& buffers);

    // Tests: how the 0.5 s waits before device writes pass.
    void setSleepForTesting(std::function<void(std::chrono::milliseconds)> sleeper);

    std::atomic<std::uint32_t> stateWord{0};
    std::atomic<bool> slotEnded{false};
    std::atomic<std::int32_t> finishedSlot{-1};
    std::atomic<int> formatSwitchState{0};
    int openCounter = 0;
    std::uint32_t renderFrames = 1024;
    std::uint32_t ioBufferFrames = 512;
    std::uint32_t openingSampleRate = 44100;
    bool mutedAtOpen = false;
    bool hogModeOn = false;
    bool simpleStereoDevice = false;
    StreamFormat savedPhysicalFormat = StreamFormat::makePcm(44100, 2, 16, 16, false, 0);
    StreamFormat targetPhysicalFormat = StreamFormat::makePcm(44100, 2, 16, 16, false, 0);

protected:
    void m_waitForRenderAck() override;
    void m_sleep(std::chrono::milliseconds duration);
    // True while the leaf's device runs the render function.
    std::atomic<bool> m_deviceRunning{false};
    // Hands a processor to the render path and frees the old one once the render path has
    // acknowledged a cycle without it.
    void m_installVolumeProcessor(std::unique_ptr<VolumeProcessor> processor);
    void m_updateVolumeGain();
    void m_reportPlayingFormat();
    void m_publishOutputFormat();
    // Hands `channelRoutes` and `outputChannels` to the render path. The render path reads
    // a copy of its own; the copy it may still hold is reused only after the render path
    // has acknowledged a cycle with the new one. Main thread.
    void m_publishRoutes();

private:
    static constexpr std::size_t kMaxRoutes = 64;
    struct RouteTable {
        std::uint32_t outputChannels = 0;
        std::uint32_t count = 0;
        std::array<ChannelRoute, kMaxRoutes> routes{};
    };
    // Notifier events, a bit set: each raised bit is handled once.
    enum NotifierEvent : std::uint32_t {
        eventPosition = 1,
        eventSlotFinished = 2,
        eventStarved = 4,  // `m_starved` changed
        eventRateReached = 8,  // the playing slot reached its change of rate
        eventQuit = 0x80000000u,
    };
    void m_notifierLoop();
    // The playing slot has played up to its change of rate: the slot takes the new rate and
    // the device switches to it. Main thread.
    void m_followSlotRate();
    void m_signalNotifier(std::uint32_t events);
    // Returns false when the slot has no idle signal to give (the cycle then ends early).
    bool m_silence(DeviceBufferList& buffers, const RouteTable& routes, int slotIndex, std::uint32_t frames,
                   bool routed);
    void m_scaleSlotSamples(const VolumeProcessor& volume, const TrackSlot& slot, std::uint32_t slotChannels,
                            const std::uint8_t* source, std::uint8_t* out, std::size_t samples);
    void m_writeFrames(DeviceBufferList& buffers, const RouteTable& routes, const TrackSlot& slot,
                       std::int64_t fromFrame, std::uint32_t toFrame, std::int64_t count, bool routed,
                       VolumeProcessor* volume);

    std::atomic<RenderMember> m_member{RenderMember::singleBuffer};
    std::atomic<VolumeProcessor*> m_volume{nullptr};
    std::unique_ptr<VolumeProcessor> m_volumeOwner;

    RouteTable m_routeTables[2];
    std::atomic<const RouteTable*> m_routes{&m_routeTables[0]};

    std::atomic<std::uint32_t> m_events{0};
    std::unique_ptr<Platform::WakeEvent> m_wake;
    std::thread m_notifier;
    std::shared_ptr<std::promise<void>> m_notifierDonePromise;
    std::future<void> m_notifierDone;

    // What the render path needs of the running format, published whenever it changes.
    std::atomic<std::uint32_t> m_sampleBytes{2};
    std::atomic<std::uint32_t> m_deviceBlockAlign{4};
    std::atomic<std::uint32_t> m_deviceChannels{2};
    std::atomic<bool> m_inCycle{false};
    // The playing slot ran dry while its source still owes frames. Written by the render path.
    std::atomic<bool> m_starved{false};
    // Frames of silence the playing slot's shortfalls have cost since it last played on for a
    // while without one. Render path only.
    std::int64_t m_dryFrames = 0;
    // After a shortfall the slot is held silent until it has a margin buffered again; the
    // margin is seconds once the slot has stalled (been short for half a second). Frames
    // played since the last shortfall. Render path only.
    bool m_refilling = false;
    bool m_hasStalled = false;
    std::int64_t m_steadyFrames = 0;
    // Counts the slots made the playing one (playSlot), raised before the slot is published:
    // the render path starts the dry count again when it sees a new value, so the track played
    // next never inherits the wait of the one before it.
    std::atomic<std::uint32_t> m_playStarts{0};
    std::uint32_t m_dryStarts = 0;  // render path only
    std::atomic<std::uint64_t> m_cycles{0};
    int m_pausedSecond = 0;
    std::shared_ptr<SlotLoader> m_pausedLoader;
    std::function<void(std::chrono::milliseconds)> m_sleeper;
};

}  // namespace Corvelane::Audio
