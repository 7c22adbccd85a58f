// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the tail of the previous track goes when the next track continues its conversion
// chain: the previous slot's counters and write position, and what is still in the chain.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Corvelane::Audio {

class AudioFileLoader;

struct LoadingContinuation {
    // Frames of the previous track at the head of the process buffers, not yet converted.
    std::int64_t carriedFrames = 0;
    std::uint8_t* writePointer = nullptr;
    // One past the last byte the previous slot may receive.
    std::uint8_t* writeLimit = nullptr;
    std::atomic<std::int64_t>* previousTarget = nullptr;
    std::int64_t previousBase = 0;
    std::atomic<std::int64_t>* previousLoaded = nullptr;
    // Output frames of the previous track still inside the rate converter.
    std::int64_t pendingFrames = 0;
    int previousSlot = 0;
    std::weak_ptr<AudioFileLoader> previousLoader;

    bool writePending() const { return writePointer && (carriedFrames != 0 || pendingFrames > 0); }
    void reset()
    {
        carriedFrames = 0;
        writePointer = nullptr;
        writeLimit = nullptr;
        previousTarget = nullptr;
        previousBase = 0;
        previousLoaded = nullptr;
        pendingFrames = 0;
        previousSlot = 0;
        previousLoader.reset();
    }
};

}  // namespace Corvelane::Audio
