// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file phase of an album save and of its undo: the album's tag values written into every
// file of the album, and the files put back as they were read. Nothing here touches the
// library; the caller runs the database phase only after every file is written.

#include "library/tags/TagFileWrites.h"
#include "library/tags/TrackFileInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class KeptOriginal;
}

namespace Corvelane::Data {
class TagSaveJournal;
}

namespace Corvelane::Controller::Editor {

// The album-level tag values one save writes into every file. Each is set only when the
// user changed it: a field the panel left alone stays in each file as the file has it.
struct AlbumTagValues {
    // The album title, set when the title or its sort title changed.
    std::optional<std::string> title;
    // The sort title the user typed, when the sort field was changed to something other than
    // the title; otherwise each file keeps its own sort title (see editedSortable).
    std::optional<std::string> typedSortTitle;
    // Replaces the files' album artists, in order; their sort names count as typed when the
    // user gave an artist a sort name the loaded album did not have.
    std::optional<std::vector<Tags::SortableName>> albumArtists;
    bool albumArtistSortsTyped = false;
    bool albumRatingChanged = false;
    std::optional<std::int32_t> albumRating;
    // The release date, written as a year alone when `yearOnly`.
    bool releaseDateChanged = false;
    std::optional<std::int64_t> releaseDate;
    bool yearOnly = false;
    // An empty label removes the files' label.
    std::optional<std::string> label;
    // Set only when the user changed the artwork: the files' covers are rewritten then and
    // only then, so a save of other fields keeps every embedded picture byte for byte.
    std::optional<std::vector<std::uint8_t>> frontCover;
};

// The name a save writes for a name the user edited. A sort name the user typed (other than
// the name) is written; otherwise the file's own sort name stays as it is, following the new
// name when it only repeated the old one, and a file that held none gets none. Any thread.
Tags::SortableName editedSortable(const std::optional<Tags::SortableName>& asRead, const std::string& name,
                                  const std::optional<std::string>& typedSort);
// A list of names the user edited (artist cards): their sort names are written where the
// user typed them or the file's list held sort names already. Any thread.
std::vector<Tags::SortableName> editedSortables(const std::vector<Tags::SortableName>& asRead,
                                                const std::vector<Tags::SortableName>& edited, bool sortsTyped);

// The files' side of a save: the writes of every save of tags (see TagFileWrites.h).
using AlbumFileWrite = Data::TagFileWrite;
using Data::FileTagEdit;
using Data::noteFailedFile;
using Data::restoreWrittenFiles;
using Data::writeFileTags;

// Reads, edits and writes each file in `paths`, in order. When any file fails, the files
// already written are put back byte for byte, so that either every file holds the new values
// (failures 0) or every file is as it was, apart from `unrestored`. `tagsBefore` then lists
// the files written (and put back). Any thread; blocks on the files. `written`, when given,
// hears after each file how many of them were done (written or not). With `journal`, each
// file's kept original is noted there before the file is replaced, so that a start after a
// kill can put it back.
AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values,
                                  const std::function<void(std::size_t done, std::size_t total)>& written = {},
                                  Data::TagSaveJournal* journal = nullptr);

// An undo's file phase: each file gets its record back, all or none, as writeAlbumFileTags
// guarantees; `tagsBefore` of the result holds what the files held, for the redo. Only the
// fields that differ from what the file holds now are written. With `journal`, as
// writeAlbumFileTags. Any thread.
AlbumFileWrite rewriteFileTags(const std::vector<Tags::TrackFileInfo>& records, bool withCover,
                               Data::TagSaveJournal* journal = nullptr);

}  // namespace Corvelane::Controller::Editor
