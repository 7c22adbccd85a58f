// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// After the program wrote tags into files of its own tracks: the rows take each file's new
// modification time, size, change time and bookmark (a write replaces the file), so the next folder scan does not
// read the files again as if something else had changed them, and knows each file as its track.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class LibraryDatabase;

struct RetaggedFile {
    std::int64_t trackId = 0;
    std::string path;
};

// A rewritten file as it is now, for its track's row.
struct RetaggedFileStamp {
    std::int64_t trackId = 0;
    double day = 0;
    std::int64_t size = 0;
    std::int64_t changeTime = 0;
    std::string bookmark;
};

// Reads each file's modification time, size, change time and bookmark; a file that is gone is
// left out. Any thread but the database one: it waits on the disk.
std::vector<RetaggedFileStamp> readRetaggedFileStamps(const std::vector<RetaggedFile>& files);

// Writes the stamps into their tracks' rows, inside the caller's transaction: the one that
// stores the files' new tags. Stamps committed before the tags would let a kill in between
// (or a folder scan that stored what it read of an older file) leave rows that match their
// files but hold other tags, and no later scan would read those files again. False when a row
// could not be written. Database thread.
bool writeRetaggedFileStamps(Platform::SqliteConnection& connection, const std::vector<RetaggedFileStamp>& stamps);

// Reads the stamps and stores them in one savepoint of their own: for a save whose library
// step changes no tags of these rows. False when the rows could not be written. Any thread
// but the database one (waits for it).
bool storeRetaggedFileTimes(LibraryDatabase& database, const std::vector<RetaggedFile>& files);

}  // namespace Corvelane::Data
