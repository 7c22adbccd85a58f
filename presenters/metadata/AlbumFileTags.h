#pragma once
// The file phase of an album save and of its undo: the album's tag values written into every
// file of the album, and the files put back as they were read. Nothing here touches the
// library; the caller runs the database phase only after every file is written.

#include "library/tags/TrackFileInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller::Editor {

// The album-level tag values one save writes into every file.
struct AlbumTagValues {
    Tags::SortableName album;
    // Replaces the files' album artists, in order.
    std::vector<Tags::SortableName> albumArtists;
    std::optional<std::int32_t> albumRating;
    std::optional<std::int64_t> releaseDate;
    // Always written, also when empty.
    std::string label;
    // Set only when the user changed the artwork: the files' covers are rewritten then and
    // only then, so a save of other fields keeps every embedded picture byte for byte.
    std::optional<std::vector<std::uint8_t>> frontCover;
};

struct AlbumFileWrite {
    // Each written file's record as read just before the write, in the order given.
    std::vector<Tags::TrackFileInfo> tagsBefore;
    // Files that could not be read or written; those were left as they were.
    int failures = 0;
    // After a failure: files already written whose old tags could not be put back.
    int unrestored = 0;
};

// Reads, edits and writes each file in `paths`, in order. When any file fails, the files
// already written are put back from their records as read, so that either every file holds
// the new values (failures 0) or every file holds its old ones, apart from `unrestored`.
// `tagsBefore` then lists the files written (and put back). Any thread; blocks on the files.
// `written`, when given, hears after each file how many of them were done (written or not).
AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values,
                                  const std::function<void(std::size_t done, std::size_t total)>& written = {});

// Writes each record back into its file; with `withCover` its cover too. Returns the number
// of files that could not be written. Any thread.
int restoreFileTags(const std::vector<Tags::TrackFileInfo>& tagsBefore, bool withCover);

// An undo's file phase: each file gets its record back, all or none, as writeAlbumFileTags
// guarantees; `tagsBefore` of the result holds what the files held, for the redo. Any thread.
AlbumFileWrite rewriteFileTags(const std::vector<Tags::TrackFileInfo>& records, bool withCover);

}  // namespace Corvelane::Controller::Editor
