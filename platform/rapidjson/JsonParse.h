#pragma once
// The one way JSON text from outside or from storage is parsed: iteratively (the stack does not
// grow with the text's nesting) and refused past a nesting depth, so that no later walk over the
// tree, recursive or not, can be made to run out of stack by a crafted text. Any thread.

#include <rapidjson/fwd.h>

#include <cstddef>
#include <string_view>

namespace Corvelane::Platform {

// Arrays and objects nested deeper than this are refused. Nothing the program stores or is
// sent comes near it.
inline constexpr std::size_t kJsonMaxDepth = 256;

enum class JsonParseMode {
    standard,
    fullPrecision,     // numbers read to the last bit (a backup's dates)
    validateEncoding,  // text that is not UTF-8 is an error, not copied through
};

// Parses `text` into `document`. False when it is not one JSON value or nests deeper than
// `kJsonMaxDepth`; `document.HasParseError()` is then true, its offset at the fault (for a
// text nested too deeply, at the latest the bracket that goes past the limit).
bool parseJsonText(rapidjson::Document& document, std::string_view text,
                   JsonParseMode mode = JsonParseMode::standard);

// The offset of the bracket that nests `text` deeper than `maxDepth`, or npos when none does.
// Strings are skipped, so brackets inside them do not count. For readers that take the text as
// events (JsonEvents.h).
std::size_t jsonNestingExceededAt(std::string_view text, std::size_t maxDepth = kJsonMaxDepth);

}  // namespace Corvelane::Platform
