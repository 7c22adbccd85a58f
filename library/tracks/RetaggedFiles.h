// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// After the program wrote tags into files of its own tracks: the rows take each file's new
// modification time, size, change time and bookmark (a write replaces the file), so the next folder scan does not
// read the files again as if something else had changed them, and knows each file as its track.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

struct RetaggedFile {
    std::int64_t trackId = 0;
    std::string path;
};

// Stores each file's modification time, size, change time and bookmark in its track's row, in
// one savepoint; a file that is gone is left out. False when the rows could not be written. Any thread but the
// database one (waits for it).
bool storeRetaggedFileTimes(LibraryDatabase& database, const std::vector<RetaggedFile>& files);

}  // namespace Corvelane::Data
