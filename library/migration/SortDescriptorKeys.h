// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sort orders the older editions stored as a key path and an ascending flag, as the
// library's own track sort criterion. Both forms of key they used are read: the property
// names of their object model ("artistsNames", "album.title") and their column names
// ("sort_binary_artists", "sort_binary_album").

#include "library/sorting/TrackSortDescriptor.h"

#include <optional>
#include <string>

namespace Corvelane::Data {

// The criterion of a stored key (exact, case-sensitive); none for a key the library cannot
// sort on, a key in another case, and the empty key. Any thread.
std::optional<TrackSortDescriptor> toTrackSortDesc(const std::string& key, bool ascending);

}  // namespace Corvelane::Data
