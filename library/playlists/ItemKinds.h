// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets of item kinds (tracks, albums, artists, playlists) as a text of words joined by "|",
// the form search results and histories store them in.

#include <optional>
#include <string_view>

namespace Corvelane::Data {

// "track" bit 0, "album" bit 1, "artist" bit 2, "playlist" bit 3, words separated by "|";
// one unknown word makes the whole text name nothing. Never throws. Any thread.
std::optional<int> itemKindsFromText(std::string_view text);

}  // namespace Corvelane::Data
