// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an item comes from: the library, a streaming service, a file outside the library,
// a radio station or a podcast.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// The `source` column of tracks, albums and artists and the "objectSource" of JSON forms;
// stored values, never renumber. Kept open (any 32-bit value) because readers keep what
// they are given.
enum class ObjectSource : int32_t {
    library = 0,
    streamingTemp = 1,
    fileTemp = 2,
    radio = 3,
    podcast = 4,
};

// The JSON name of an object source; empty for values outside the table. Any thread.
std::string objectSourceName(ObjectSource source);
// The object source of exactly one of the names; nothing for any other text. Any thread.
std::optional<ObjectSource> objectSourceFromName(std::string_view name);

}  // namespace Corvelane::Data
