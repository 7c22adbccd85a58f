// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order of the iTunes/Music playlists in the remote playlist listing: by name, under the
// library's sort collator (its collation locale, digit runs compared by value), so they sort
// as the library's own playlists do.

#include <cstdint>
#include <string_view>

namespace Corvelane::Platform {
class IcuCollator;
}

namespace Corvelane::Remote {

// -1 when the first name comes first, 1 when the second does, 0 when neither does. An empty
// name comes before every other. Keys are compared as unsigned bytes, the shorter first when
// one is a prefix. Any thread: the collator is only read (null: the names' own bytes).
std::int64_t compareItunesPlaylistNames(const Platform::IcuCollator* collator, std::string_view first,
                                        std::string_view second);

}  // namespace Corvelane::Remote
