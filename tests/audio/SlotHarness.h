// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for one play slot of the output engine: the counters and the memory a loading
// run fills, and the steps the engine takes to load a track into it.

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/source/AudioFileLoader.h"

namespace Corvelane::Testing {

struct SlotHarness {
    std::uint8_t* buffer = nullptr;
    std::uint64_t bufferSize = 0;
    std::uint64_t capacity = 64ull * 1024 * 1024;
    std::atomic<std::int64_t> targetFrames{0};
    std::atomic<std::int64_t> loadedFrames{0};
    std::atomic<std::uint32_t> state{0};
    std::int64_t readPosition = 0;
    std::int64_t endFrame = 0;
    int index = 0;

    explicit SlotHarness(int slot = 0) : index(slot) {}
    ~SlotHarness()
    {
        if (buffer)
            ::munmap(buffer, bufferSize);
    }

    Audio::SlotTarget target()
    {
        Audio::SlotTarget slot;
        slot.buffer = &buffer;
        slot.bufferSize = &bufferSize;
        slot.capacity = capacity;
        slot.targetFrames = &targetFrames;
        slot.loadedFrames = &loadedFrames;
        slot.state = &state;
        slot.readPositionOut = &readPosition;
        slot.endFrameOut = &endFrame;
        slot.slot = index;
        return slot;
    }

    std::vector<std::uint8_t> bytes(const Audio::AudioFileLoader& loader) const
    {
        const std::uint64_t n = std::uint64_t(loadedFrames.load()) * loader.outputFormat.blockAlign /
                                loader.outputFormat.framesPerBlock;
        return std::vector<std::uint8_t>(buffer, buffer + n);
    }
};

// The slot format the engine imposes on a loader, as it does for an integer device format.
inline void imposeFormat(Audio::AudioFileLoader& loader, std::uint32_t rate, std::uint16_t container,
                         std::uint16_t valid, bool isFloat, std::uint32_t flags = 0)
{
    loader.outputFormat = Audio::StreamFormat::makePcm(rate, std::uint16_t(loader.decodedChannels), container, valid,
                                                       isFloat, flags);
    loader.outputRate = loader.deliveryRate = rate;
    loader.integerOutput = !isFloat || container != 32;
}

// prepareConversion, setupMqa and prepareProcessing, as the engine runs them.
inline bool prepare(Audio::AudioFileLoader& loader)
{
    return loader.prepareConversion() && (loader.setupMqa(false), true) && loader.prepareProcessing(nullptr, false) == 0;
}

inline void waitForTask(Audio::AudioFileLoader& loader)
{
    if (loader.taskFinished.valid())
        loader.taskFinished.wait();
}

}  // namespace Corvelane::Testing
