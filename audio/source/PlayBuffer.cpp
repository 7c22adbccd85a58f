// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/PlayBuffer.h"

#include <algorithm>

#include <sys/mman.h>

namespace Corvelane::Audio {

namespace {

// Maps and unmaps private pages; both directions round the size alike, so the caller passes the
// same byte count twice: 0 to 4096 bytes take one page, 4097 take two.
std::size_t playBufferPages(std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
}

}  // namespace

void* mapPlayPages(std::size_t bytes)
{
    void* pages = ::mmap(nullptr, playBufferPages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null, so it is translated for callers that test the pointer.
    return pages == MAP_FAILED ? nullptr : pages;
}

void unmapPlayPages(void* at, std::size_t bytes)
{
    if (at)
        ::munmap(at, playBufferPages(bytes));
}

}  // namespace Corvelane::Audio
