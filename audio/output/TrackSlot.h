// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the output's two play slots: a loader, a large sample buffer the loader fills in
// the device's format, and the counters the render path and the loading task share.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Corvelane::Audio {

class SlotLoader;

// State bits the loading task writes.
inline constexpr std::uint32_t SlotEndOfTrack = 0x1;
inline constexpr std::uint32_t SlotLoadingBit = 0x2;
inline constexpr std::uint32_t SlotSourceFailed = 0x4;

// Room behind a slot's nominal capacity, so a block that overshoots still lands inside.
inline constexpr std::uint64_t kSlotSlackBytes = 92160000;

struct TrackSlot {
    std::int64_t firstFrame = 0;
    std::atomic<std::int64_t> framesPlayed{0};
    std::atomic<std::int64_t> framesExpected{0};
    std::atomic<std::int64_t> framesLoaded{0};
    std::int64_t resumeSourceFrame = 0;
    std::int64_t resumeOutputFrame = 0;
    std::uint64_t bufferBytes = 0;
    std::uint8_t* buffer = nullptr;
    std::shared_ptr<SlotLoader> loader;
    std::atomic<std::uint32_t> state{0};
    std::uint32_t blockAlign = 4;
    std::uint32_t framesPerBlock = 1;
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitsPerSample = 16;
    std::int32_t lastSecond = 0;
    bool isPcm = true;
    bool softwareVolumeOk = true;
    // The loader delivers 64-bit floats for the volume stage; otherwise the slot holds the
    // device's own samples.
    bool floatSamples = false;
    bool dsdIdle = false;
    // The service gave only a preview (a sample) of the track in place of the whole of it.
    // Main thread.
    bool preview = false;
    // The loader's idle frames for non-PCM encodings, kept here so the render path never
    // touches the loader itself.
    const std::uint8_t* pauseData = nullptr;
    std::size_t pauseBytes = 0;
    // Cleared by the main thread before it changes a slot that is not playing, so the render
    // path never splices from a slot halfway through a reset; set again once it is ready.
    std::atomic<bool> spliceable{false};
    // A change of rate inside the slot (a stream whose later part was encoded at another
    // rate): from frame `rateChangeFrame` on, the frames are at `rateChangeRate`; -1 when
    // none is pending. The loading task writes the rate, then the frame; the render path
    // plays up to the frame and asks for the switch; the main thread takes the rate as the
    // slot's and clears the frame.
    std::atomic<std::int64_t> rateChangeFrame{-1};
    std::atomic<std::uint32_t> rateChangeRate{0};
    // Set by the output for the slot's life: whether it plays a change of rate inside this
    // slot at the new rate. Loading thread.
    std::function<bool(std::uint32_t rate)> followsRate;

    TrackSlot() = default;
    ~TrackSlot();
    TrackSlot(const TrackSlot&) = delete;
    TrackSlot& operator=(const TrackSlot&) = delete;

    // Reserves the buffer (pages are mapped as they are first written). False when the
    // reservation fails. Main thread.
    bool allocateBuffer(std::uint64_t bytes);
    // Gives the buffer back. Main thread.
    void freeBuffer();
    // The counters and format fields to their values for an empty slot; the buffer stays.
    void reset();
};

}  // namespace Corvelane::Audio
