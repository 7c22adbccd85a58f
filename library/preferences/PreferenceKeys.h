// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of the library preferences that carry a built-in default, and the per-service
// key families ("StreamingQuality" + "tidal").

#include "foundation/records/StreamingService.h"

#include <map>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// The prefix followed directly by the service's word; the bare prefix for a value outside
// the enumeration. Any thread.
std::string serviceKey(std::string_view prefix, Streaming::Service service);

// Every key with a built-in default and its default text, in byte-wise key order. Built
// once; any thread.
const std::map<std::string, std::string>& libraryPreferenceDefaults();

// The documents stored when the two library sort orders are at their defaults: album title,
// disc, track number, file location; and album artist, album title.
inline constexpr std::string_view defaultTrackListSortDescriptors =
    R"([{"key":2,"asc":true},{"key":13,"asc":true},{"key":12,"asc":true},{"key":31,"asc":true}])";
inline constexpr std::string_view defaultAlbumCollectionSortDescriptors =
    R"([{"key":3,"asc":true},{"key":2,"asc":true}])";

}  // namespace Corvelane::Data
