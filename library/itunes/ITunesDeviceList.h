// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volumes that hold iTunes tracks, kept so that a volume coming back under its mount
// path with another UUID can take its tracks along. Stored in the preference
// "iTunesDevUuidList" as a JSON array of {"MountPath", "UUID"} objects.

#include "library/itunes/ITunesLibrarySync.h"

#include <string>
#include <vector>

namespace Corvelane::ITunes {

// The iTunes tracks' devices and bookmarks, read at every start. The "+" keeps the device
// column's index off the sort: without it the planner walks that index over every track,
// most of which are no iTunes tracks, rather than take the persistent ids' index.
inline constexpr const char* kITunesDeviceRowsSql =
    "SELECT location_dev_or_strmid, location_bookmark FROM tracks "
    "WHERE itunes_persistent_id IS NOT NULL ORDER BY +location_dev_or_strmid, track_id";

// One entry per device value of the iTunes tracks whose volume is mounted: the mount point
// of a track file of that device found through its bookmark. Any thread (blocks on the
// database thread).
std::vector<ITunesDeviceEntry> rebuildITunesDeviceTable(Data::LibraryDatabase& database);

// Rebuilds the device list and stores it. Any thread.
void saveITunesDeviceUuidList(ITunesLibrarySync& sync);

// The stored form: no blanks, members in that order, an empty list as "[]". Any thread.
std::string deviceListJson(const std::vector<ITunesDeviceEntry>& devices);
// The entries of a stored text; elements without two string members are passed over, and a
// text that is not a JSON array gives none. Any thread.
std::vector<ITunesDeviceEntry> parseDeviceListJson(const std::string& text);

// At start-up: the stored list into the table, then the rebuilt one over it. Any thread.
void restoreITunesDeviceUuidList(ITunesLibrarySync& sync);

}  // namespace Corvelane::ITunes
