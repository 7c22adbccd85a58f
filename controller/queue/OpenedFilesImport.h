// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns files and folders the user opened or dropped into track records, as the library's
// import of opened paths reads them: folders walked recursively, M3U playlists expanded into
// their entries, each audio file (and each track of a cue sheet) a file record, which is then
// added to the library when it can be.

#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"

#include <string>
#include <vector>

namespace Corvelane::Controller {

// The tracks one file holds, read as the library reads a file: its tags (title, artists,
// album, cover), its length and format; one per track of a container. A picture beside the
// file stands in for a cover the tag lacks. Empty when no decoder opens it. Any thread.
std::vector<Data::TrackSourceInfo> readFileTrackSources(const std::string& path);

// The paths are sorted first unless `keepOrder`; files inside a folder come in name order.
// Files that open as no audio are left out. Any thread but the database thread (it waits
// for it while adding).
std::vector<Data::Track> importOpenedPaths(const std::vector<std::string>& paths, bool keepOrder,
                                           Data::LibraryDatabase* database);

}  // namespace Corvelane::Controller
