// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store of the edition before the older SQLite library, as a test fixture: an SQLite file
// laid out as that edition's object store keeps its entities (Z_PRIMARYKEY, Z_METADATA, one
// Z-table per entity tree, Z_<n>… join tables), written by the sqlite3 shell. Archived values
// come from Python's property-list writer.

#include <string>

namespace Corvelane::Testing {

// The store's identity in every object key: "x-coredata://U/<Entity>/p<pk>".
inline constexpr const char* kCoreDataStoreUuid = "U";

// CREATE TABLE statements and the entity catalogue of the store, every entity table empty.
// Entities: 1 Image, 2 Artist, 3 Album, 4 Track, 5 Genre, 6 Playlist, 7 PlaylistEntry,
// 8 TrashedTrack, 9 WatchFolder, 10 Preference; the joins album→albumArtist,
// track→artist and track→soloist.
const std::string& coreDataStoreSchema();

// Writes a new store at `path`: the schema, then `rowsSql`.
void makeCoreDataStore(const std::string& path, const std::string& rowsSql);

// The bytes of an archived rule of write_archived_rules.py, as SQL blob text (X'…').
std::string archivedRuleBlob(const std::string& name);

// The bytes of an archived filter browser of write_filter_browsers.py, as SQL blob text (X'…').
std::string archivedFilterBrowserBlob(const std::string& name);

// INSERT statements of the Preference objects that write_legacy_preferences.py writes for
// this store (its "coredata" set), from row `firstPk` on.
std::string coreDataPreferenceRows(int firstPk);

}  // namespace Corvelane::Testing
