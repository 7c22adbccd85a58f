// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks a drop of dragged tracks brings (the text of a JSON array of track objects),
// read strictly: any program can put that text on a drag, so a library track counts only by
// an id the library holds and is read back from it, a service track only for a known service
// with an id, a file only when it is an existing regular audio file or a folder of them (through the
// import of dropped files), a stream only at an http or https address. Nothing is written here.

#include "library/tracks/Track.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LocalLibraryMediaSync;
}

namespace Corvelane::Controller {

// The temporary file tracks of one dropped path; none for a path that is no audio file.
using DroppedFileImport = std::function<std::vector<Data::Track>(const std::string& path)>;

// The tracks of `tracksJson` in payload order, elements refused by the rules above left
// out; nothing when the text is no JSON array. A dropped file or folder (an existing regular
// file or folder) goes to `importFile`; without one file tracks are refused.
// Main thread (waits for the database thread).
std::vector<Data::Track> decodeDroppedTracks(const std::string& tracksJson, Data::LibraryDatabase* database,
                                             const DroppedFileImport& importFile = {});

// The same with the dropped files and folders imported through the library folder
// synchronisation (nothing is written) on the global pool, since a folder may hold a whole
// collection: `done` runs on the main queue with the tracks in payload order, at once when
// the text names no file. Without `folderSync` file tracks are refused.
// Main thread (waits for the database thread).
using DroppedTracksDone = std::function<void(std::vector<Data::Track> tracks)>;
void decodeDroppedTracksImportingFiles(const std::string& tracksJson, Data::LibraryDatabase* database,
                                       std::shared_ptr<Data::LocalLibraryMediaSync> folderSync, DroppedTracksDone done);

// The library ids of the decoded library tracks, in order.
std::vector<std::int64_t> droppedLibraryTrackIds(const std::vector<Data::Track>& tracks);
// The streaming ids of the decoded tracks of `service`, in order: its streaming tracks and the
// library tracks that came from it.
std::vector<std::string> droppedStreamingTrackIds(const std::vector<Data::Track>& tracks, Streaming::Service service);

}  // namespace Corvelane::Controller
