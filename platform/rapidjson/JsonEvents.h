// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event form of the one JSON parse (JsonParse.h): for a reader that takes a long stored
// text as events instead of building its tree. It reads any depth, iteratively: events build
// nothing, and whatever a handler builds from a part of the text it parses with
// parseJsonText, within the limit. Included by .cpp files only.

#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/reader.h>

namespace Corvelane::Platform {

// Feeds the text `stream` reads to `handler`, iteratively. False when it is not JSON or the
// handler stopped.
template <typename Stream, typename Handler>
bool parseJsonEvents(Stream& stream, Handler& handler)
{
    rapidjson::Reader reader;
    return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
}

}  // namespace Corvelane::Platform
