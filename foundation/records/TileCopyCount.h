// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A member of the grids' tile records that counts their copies: the grids' views share the
// tiles of the read they show, and what a remote client's slice copies tells whether they do.

#include <atomic>
#include <cstdint>

namespace Corvelane::Controller {

// How many tiles were copied in this process: the grids' views share the tiles of the read
// they show, and what a remote client's slice copies tells whether they do. Any thread.
inline std::atomic<std::uint64_t>& tilesCopied()
{
    static std::atomic<std::uint64_t> copied{0};
    return copied;
}

// A tile's member that counts its copies (moves are not counted) and takes no room.
struct TileCopyCount {
    TileCopyCount() = default;
    TileCopyCount(const TileCopyCount&) { tilesCopied().fetch_add(1, std::memory_order_relaxed); }
    TileCopyCount(TileCopyCount&&) noexcept = default;
    TileCopyCount& operator=(const TileCopyCount&)
    {
        tilesCopied().fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    TileCopyCount& operator=(TileCopyCount&&) noexcept = default;
    bool operator==(const TileCopyCount&) const { return true; }
};

}  // namespace Corvelane::Controller
