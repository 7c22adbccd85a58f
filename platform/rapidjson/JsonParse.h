// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way JSON text from outside or from storage is parsed: iteratively (the stack does not
// grow with the text's nesting) and never deeper than a nesting limit, so that no later walk
// over the tree, recursive or not, can be made to run out of stack by a crafted text. A value
// that opens past the limit reads as null, so the values beside it (the other tracks of a
// saved list) are still read. Any thread.

#include <rapidjson/fwd.h>

#include <cstddef>
#include <string_view>

namespace Corvelane::Platform {

// Arrays and objects opening deeper than this read as null. Nothing the program stores or is
// sent comes near it.
inline constexpr std::size_t kJsonMaxDepth = 256;

enum class JsonParseMode {
    standard,
    fullPrecision,     // numbers read to the last bit (a backup's dates)
    validateEncoding,  // text that is not UTF-8 is an error, not copied through
};

// Parses `text` into `document`, each value that opens deeper than `kJsonMaxDepth` as null.
// False, with `document.HasParseError()` true, when it is not one JSON value.
bool parseJsonText(rapidjson::Document& document, std::string_view text,
                   JsonParseMode mode = JsonParseMode::standard);

// The offset of the first bracket that nests `text` deeper than `maxDepth`, or npos when none
// does. Brackets inside strings do not count.
std::size_t jsonNestingExceededAt(std::string_view text, std::size_t maxDepth = kJsonMaxDepth);

}  // namespace Corvelane::Platform
