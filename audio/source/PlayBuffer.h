// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for the buffers a play makes and lets go of (the chain's blocks, a decoder's blocks,
// the waveform), taken from the system on its own from 128 KiB up and handed back to it when
// freed. The C allocator would serve such a buffer from its heaps once it has seen one freed:
// glibc raises its mapping threshold to the largest block freed, up to 32 MiB, and a freed
// block whose pages were written stays resident until a block of its size comes again, so over
// many plays of tracks of other formats, lengths and rates the memory adds up.

#include <cstddef>
#include <new>
#include <vector>

namespace Corvelane::Audio {

// The least buffer that gets pages of its own: glibc's own threshold before any free.
inline constexpr std::size_t PlayBufferMappedBytes = 128 * 1024;

// Zero-filled pages for `bytes` (rounded up to whole pages), or null. Any thread.
void* mapPlayPages(std::size_t bytes);
// Gives back what mapPlayPages(bytes) returned.
void unmapPlayPages(void* at, std::size_t bytes);

// The allocator of PlayBuffer: small buffers from the heap, those of PlayBufferMappedBytes and
// more mapped by mapPlayPages.
template <typename T>
struct PlayBufferAllocator {
    using value_type = T;
    PlayBufferAllocator() = default;
    template <typename U>
    PlayBufferAllocator(const PlayBufferAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < PlayBufferMappedBytes)
            return static_cast<T*>(::operator new(bytes));
        if (void* pages = mapPlayPages(bytes))
            return static_cast<T*>(pages);
        throw std::bad_alloc();
    }
    void deallocate(T* at, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < PlayBufferMappedBytes)
            ::operator delete(at);
        else
            unmapPlayPages(at, bytes);
    }
    template <typename U>
    bool operator==(const PlayBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using PlayBuffer = std::vector<T, PlayBufferAllocator<T>>;

}  // namespace Corvelane::Audio
