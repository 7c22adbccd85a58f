#pragma once
// The event form of the one JSON parse (JsonParse.h): for a reader that takes a long stored
// text as events instead of building its tree. Included by .cpp files only.

#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/reader.h>

#include <string_view>

namespace Corvelane::Platform {

// Feeds `text`, read through `stream` (which reads the same bytes), to `handler` iteratively.
// False when it is not JSON, the handler stopped, or it nests deeper than `kJsonMaxDepth`
// (then the handler is not called at all).
template <typename Stream, typename Handler>
bool parseJsonEvents(std::string_view text, Stream& stream, Handler& handler)
{
    if (jsonNestingExceededAt(text) != std::string_view::npos)
        return false;
    rapidjson::Reader reader;
    return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
}

}  // namespace Corvelane::Platform
