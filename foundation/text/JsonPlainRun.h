// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes a JSON string takes as they are, found eight at a time: the pages and reports the
// remote clients fetch are mostly such runs, appended whole between the bytes that need an
// escape.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Corvelane::Util {

// The end of the run of bytes from `i` that go into a JSON string unchanged: none below 0x20,
// no '"' and no '\\', and with `asciiOnly` none from 0x80 on (for a writer that checks its
// UTF-8 sequences itself). `i` itself when that byte needs care.
inline std::size_t jsonPlainRunEnd(const char* data, std::size_t size, std::size_t i, bool asciiOnly)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t high = asciiOnly ? highs : 0;
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        // A byte below 0x20 (its high bit clear), '"' or '\\' ends the run, and with
        // `asciiOnly` any byte with its high bit set. A borrow may flag a byte after a
        // flagged one, never one alone: the bytes are then looked at one by one.
        const std::uint64_t special = (word & high) | ((word - ones * 0x20) & ~word & highs) |
                                      hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
        if (special) break;
        i += 8;
    }
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || (asciiOnly && c >= 0x80) || c == '"' || c == '\\') break;
        ++i;
    }
    return i;
}

}  // namespace Corvelane::Util
