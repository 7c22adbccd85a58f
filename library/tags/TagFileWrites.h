// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tags written into several files as one change: each file read, edited and written through
// its replacement, the original kept beside it until the change stands, and the files
// already written put back when one fails. Every save of tags writes its files here.

#include "library/tags/TrackFileInfo.h"

#include <cstddef>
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

struct TagFileWrite {
    TagFileWrite();
    ~TagFileWrite();
    TagFileWrite(TagFileWrite&&) noexcept;
    TagFileWrite& operator=(TagFileWrite&&) noexcept;

    // Each written file's record as read just before the write, in the order given.
    std::vector<Tags::TrackFileInfo> tagsBefore;
    // Beside each of them, the file as it was before the write (none for a file the edit
    // left alone). They go with this object: a save that
    // stands drops them by letting it go.
    std::vector<std::unique_ptr<Platform::KeptOriginal>> kept;
    // Files that could not be read or written; those were left as they were, and the log
    // names each with its reason.
    int failures = 0;
    // Beside each failure, the errno of the step that failed it (0 when it had none).
    std::vector<int> failureErrors;
    // After a failure: files already written whose old tags could not be put back.
    int unrestored = 0;
    // The files written were put back after a failure: nothing of the save stands, but
    // `unrestored`. Always so in an all-or-nothing save; in any save when the disk was full.
    bool putBack = false;
    // Beside each entry of `tagsBefore`, the index of its file in the paths given.
    std::vector<std::size_t> writtenIndexes;
    // Whether any file written took a cover: its restore puts the old one back.
    bool withCover = false;
};

// One file's edit: makes `record` (read from the file at `index` of the paths) what the file
// should hold, and gives the scope to write it in, or none to leave the file alone.
using FileTagEdit = std::function<std::optional<Tags::TagWriteScope>(std::size_t index, Tags::TrackFileInfo& record)>;

// Reads, edits and writes each file in `paths`, in order. With `allOrNone`, a failure puts
// the files already written back byte for byte, so that either every file holds the new
// values (failures 0) or every file is as it was, apart from `unrestored`; without it, the
// files that took their edit stay and the others are counted as failures, unless a file met
// a full disk: the save is then all or nothing as well, so that running out of room never
// leaves the change in some of the files. `written`, when
// given, hears after each file how many of them were done (written or not). With `journal`,
// each file's kept original is noted there before the file is replaced, so that a start
// after a kill can put it back. Any thread; blocks on the files.
TagFileWrite writeFileTags(const std::vector<std::string>& paths, const FileTagEdit& edit, bool allOrNone,
                           const std::function<void(std::size_t done, std::size_t total)>& written = {},
                           TagSaveJournal* journal = nullptr);

// Beside the errno values of failed files: the file itself refused the write (EACCES or EPERM:
// no write permission, or an immutable or append-only file) in a folder that takes new files.
// The same errno from a folder that refuses them stays as it is.
inline constexpr int kFileRefusedWrite = -2;

// Counts `path` as a failure of `files`, with `error` (the errno of the step that failed it, 0
// when none; kFileRefusedWrite for a refusal of the file's own), and names it in the log with
// its reason. Any thread.
void noteFailedFile(TagFileWrite& files, const std::string& path, int error);

// Puts every file `files` wrote back as it was: the bytes kept before its write, or, for a
// file without them, its record as read (only the fields the write changed). Returns the
// number of files that could not be put back. Any thread.
int restoreWrittenFiles(TagFileWrite& files, bool withCover);

}  // namespace Corvelane::Data
