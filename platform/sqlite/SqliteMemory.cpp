// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Corvelane::Platform::SqliteMemory {

namespace {

// Each block starts with its usable size; sixteen bytes keep what follows as aligned as the
// system allocator's own blocks.
constexpr std::size_t header = 16;
constexpr std::size_t grain = 16;
// A cursor on a table of many columns, which every statement on the tracks opens, takes
// about a kilobyte.
constexpr std::size_t largestKept = 1024;
constexpr std::size_t classes = largestKept / grain;
// Enough of each size for the cursors and values of a batch's statements to find blocks
// waiting, within half a megabyte a thread.
constexpr std::uint32_t keptPerClass = 256;
constexpr std::size_t keptBytesAtMost = 512 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data with no destructor, so that it stays usable while the thread's other objects are
// destroyed at its end, some of which may still free SQLite's memory.
struct Cache {
    FreeBlock* heads[classes];
    std::uint32_t counts[classes];
    std::size_t keptBytes;
    bool drainArmed;
    bool closed;
};
thread_local Cache cache{};

char* baseOf(void* block)
{
    return static_cast<char*>(block) - header;
}

std::size_t storedSize(void* block)
{
    std::size_t size = 0;
    std::memcpy(&size, baseOf(block), sizeof size);
    return size;
}

// Gives the thread's kept blocks back to the system when the thread ends; what is freed after
// that goes straight to the system.
struct Drain {
    bool armed = false;
    ~Drain()
    {
        for (std::size_t c = 0; c < classes; ++c) {
            while (FreeBlock* block = cache.heads[c]) {
                cache.heads[c] = block->next;
                std::free(baseOf(block));
            }
            cache.counts[c] = 0;
        }
        cache.keptBytes = 0;
        cache.closed = true;
    }
};
thread_local Drain drain;

std::size_t classSize(std::size_t bytes)
{
    return (bytes + grain - 1) / grain * grain;
}

std::size_t largeSize(std::size_t bytes)
{
    return (bytes + 7) / 8 * 8;
}

void* fresh(std::size_t usable)
{
    auto* base = static_cast<char*>(std::malloc(header + usable));
    if (!base)
        return nullptr;
    std::memcpy(base, &usable, sizeof usable);
    return base + header;
}

int initialise(void*)
{
    return SQLITE_OK;
}

void shutDown(void*) {}

}  // namespace

void* allocate(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    const auto wanted = static_cast<std::size_t>(bytes);
    if (wanted > largestKept)
        return fresh(largeSize(wanted));
    const std::size_t size = classSize(wanted);
    const std::size_t c = size / grain - 1;
    if (FreeBlock* block = cache.heads[c]) {
        cache.heads[c] = block->next;
        --cache.counts[c];
        cache.keptBytes -= size;
        return block;
    }
    return fresh(size);
}

void release(void* block)
{
    if (!block)
        return;
    const std::size_t size = storedSize(block);
    if (size <= largestKept && !cache.closed) {
        const std::size_t c = size / grain - 1;
        if (cache.counts[c] < keptPerClass && cache.keptBytes + size <= keptBytesAtMost) {
            if (!cache.drainArmed) {
                drain.armed = true;
                cache.drainArmed = true;
            }
            auto* kept = static_cast<FreeBlock*>(block);
            kept->next = cache.heads[c];
            cache.heads[c] = kept;
            ++cache.counts[c];
            cache.keptBytes += size;
            return;
        }
    }
    std::free(baseOf(block));
}

void* resize(void* block, int bytes)
{
    if (!block)
        return allocate(bytes);
    if (bytes <= 0) {
        release(block);
        return nullptr;
    }
    const auto wanted = static_cast<std::size_t>(bytes);
    const std::size_t old = storedSize(block);
    if (old > largestKept && wanted > largestKept) {
        const std::size_t size = largeSize(wanted);
        auto* base = static_cast<char*>(std::realloc(baseOf(block), header + size));
        if (!base)
            return nullptr;
        std::memcpy(base, &size, sizeof size);
        return base + header;
    }
    if (wanted <= largestKept && classSize(wanted) == old)
        return block;
    void* moved = allocate(bytes);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(old, wanted));
    release(block);
    return moved;
}

int sizeOf(void* block)
{
    return block ? static_cast<int>(storedSize(block)) : 0;
}

int roundUp(int bytes)
{
    if (bytes <= 0)
        return 0;
    const auto wanted = static_cast<std::size_t>(bytes);
    return static_cast<int>(wanted <= largestKept ? classSize(wanted) : largeSize(wanted));
}

std::size_t keptBlocks()
{
    std::size_t kept = 0;
    for (std::uint32_t count : cache.counts)
        kept += count;
    return kept;
}

bool install()
{
    static sqlite3_mem_methods methods = {allocate, release, resize, sizeOf, roundUp, initialise, shutDown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

}  // namespace Corvelane::Platform::SqliteMemory
