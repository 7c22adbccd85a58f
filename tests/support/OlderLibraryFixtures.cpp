// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/OlderLibraryFixtures.h"

#include "tests/support/CoreDataStoreFixtures.h"
#include "tests/support/OlderLibrarySchema.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Corvelane::Testing {

// Builds small library databases from SQL text and takes digests of files. An older library is the
// schema followed by the caller's rows, handed to sqliteShell as one script; the Core Data store
// goes through makeCoreDataStore with rows alone. Both small makers create the parent folder
// first, which makeOlderSqliteLibrary does not do itself. The schema string is built once, on
// first use, and the reference to it stays valid until the program exits.
const std::string& olderSqliteLibrarySchema()
{
    static const std::string schema(kOlderSqliteLibrarySchema);
    return schema;
}

// The schema's CREATE TABLE statements have no IF NOT EXISTS, so `path` must not already hold
// these tables. An empty `rowsSql` gives a library with no rows.
void makeOlderSqliteLibrary(const std::string& path, const std::string& rowsSql)
{
    sqliteShell(path, olderSqliteLibrarySchema() + rowsSql);
}

void makeSmallOlderSqliteLibrary(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The rows hang together by id 1 and by device 'U', which album and track share, and the
    // track's path lies inside the album's parent_folder. The artist is tied to the track alone:
    // albums_artists gets no row. Dates are Julian days, which begin at noon, so the .5 means
    // midnight.
    makeOlderSqliteLibrary(
        path, "INSERT INTO preferences VALUES ('OlderSetting', 'kept');"
              "INSERT INTO artists VALUES (1, 'Éric', 'Éric', 'eric', 1, 0, 0);"
              "INSERT INTO albums (album_id, title, sort_title, sort_binary_title, parent_dev_uuid, parent_folder) "
              "VALUES (1, 'Album', 'Album', 'album', 'U', 'Music/Album');"
              "INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, last_frame, "
              "length_frames, total_time_seconds, added_date, modified_date, bitrate, sample_rate, bitdepth, "
              "release_date, location_dev_uuid, location_rel_path, file_type) VALUES (1, 'Track', 'Track', 'track', 1, "
              "1, 1, 1, 2459000.5, 2459000.5, 1, 96000, 24, 2451179.5, 'U', 'Music/Album/01.flac', 'flac');"
              "INSERT INTO tracks_artists VALUES (1, 1);"
              "INSERT INTO playlists (playlist_id, title, type, predicate) VALUES (1, 'Older smart', 2, 'x');");
}

void makeSmallCoreDataStore(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The second value of an entity row is its Core Data entity number: 2 for artists, 3 for
    // albums, 4 for tracks. The join tables carry the owning entity's number in their names, so
    // Z_3ALBUMARTIST links album 1 to artist 1 and Z_4ARTIST links track 1 to artist 1.
    makeCoreDataStore(path, "INSERT INTO ZARTIST VALUES (1, 2, 1, 'Ann', 1, 0, 0);"
                            "INSERT INTO ZALBUM VALUES (1, 3, 1, 'Stored', NULL, NULL, NULL, NULL);"
                            "INSERT INTO Z_3ALBUMARTIST VALUES (1, 1);"
                            "INSERT INTO ZTRACK (Z_PK, Z_ENT, Z_OPT, ZTITLE, ZALBUM, ZLOCATIONRELPATH) VALUES "
                            "(1, 4, 1, 'Song', 1, 'Music/Stored/01.flac');"
                            "INSERT INTO Z_4ARTIST VALUES (1, 1);");
}

std::string sha256OfFile(const std::string& path)
{
    std::string output;
    // A failed command is recorded as a test failure but does not stop the function, which still
    // returns a string.
    EXPECT_EQ(runCommand("sha256sum '" + path + "'", &output), 0) << output;
    // sha256sum prints the digest, spaces, then the file name, so the text before the first space
    // is the digest. With no space in the output, find gives npos and the whole text is returned.
    return output.substr(0, output.find(' '));
}

}  // namespace Corvelane::Testing
