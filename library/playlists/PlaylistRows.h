// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Row helpers shared by the playlist sources. Database thread.

#include "library/playlists/Playlist.h"

#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform {
class SqliteStatement;
}

namespace Corvelane::Data {

// The criteria of a stored filter-browser column; an unreadable element is skipped, text that
// is no JSON array gives none.
std::vector<FilterBrowserCriterion> filterBrowserOfText(std::string_view text);
// The stored text of filter-browser criteria: a compact JSON array. Any thread.
std::string filterBrowserText(const std::vector<FilterBrowserCriterion>& criteria);
// Inserts or updates the row of `playlist` inside the caller's scope; sets playlistId after
// an insert.
bool savePlaylistRow(LibraryDatabase& database, Playlist& playlist);

// The row columns every playlist reader takes, from `title` on, and the reading of them from
// column `first` on (types outside the table read as normal, unreadable rules are logged).
const char* playlistRowColumns();
void readPlaylistColumns(Platform::SqliteStatement& statement, int first, Playlist& playlist);
// The list's place kept for the record's row and not yet written (Playlist::keepPlace), put
// over what the row holds: every reader of the row sees the place the user left.
void takeWaitingPlace(LibraryDatabase& database, Playlist& playlist);

}  // namespace Corvelane::Data
