// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/TrackSlot.h"

#include "audio/output/SlotLoader.h"

#include <sys/mman.h>

namespace Corvelane::Audio {

// Owns the memory mapping that holds a slot's samples, and returns the slot's fields to their
// empty state between tracks while keeping that mapping.
TrackSlot::~TrackSlot()
{
    freeBuffer();
}

bool TrackSlot::allocateBuffer(std::uint64_t bytes)
{
    // A buffer that is already large enough is kept, with its old contents.
    if (buffer && bufferBytes >= bytes)
        return true;
    freeBuffer();
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // The old buffer is already gone by now, so a failure leaves the slot with none.
    if (memory == MAP_FAILED)
        return false;
    buffer = static_cast<std::uint8_t*>(memory);
    bufferBytes = bytes;
    return true;
}

void TrackSlot::freeBuffer()
{
    if (buffer)
        ::munmap(buffer, bufferBytes);
    // Cleared so that a second call does nothing.
    buffer = nullptr;
    bufferBytes = 0;
}

void TrackSlot::reset()
{
    firstFrame = 0;
    framesPlayed.store(0);
    framesExpected.store(0);
    framesLoaded.store(0);
    resumeSourceFrame = 0;
    resumeOutputFrame = 0;
    loader.reset();
    state.store(0);
    blockAlign = 4;
    framesPerBlock = 1;
    sampleRate = 44100;
    bitsPerSample = 16;
    lastSecond = 0;
    isPcm = true;
    softwareVolumeOk = true;
    floatSamples = false;
    dsdIdle = false;
    preview = false;
    pauseData = nullptr;
    pauseBytes = 0;
    // -1 marks no pending rate change.
    rateChangeFrame.store(-1);
    rateChangeRate.store(0);
}

}  // namespace Corvelane::Audio
