// SPDX-License-Identifier: GPL-3.0-or-later
// Favourite dates of a backup restored onto the library, and what is reported missed.

#include "library/playlistfiles/BackupFavorites.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace TestFile_library_playlistfiles_BackupFavoritesTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

TEST(BackupFavorites, MatchesExactlyAndListsWhatItMisses)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    const auto bill = insertArtist(*db, "Bill");
    const auto miles = insertArtist(*db, "Miles");
    // Never named in the backup. It gives the entry "%" something to match if that name were ever
    // used as a pattern.
    insertArtist(*db, "Percent Sign");
    const auto blue = insertAlbum(*db, "Blue");
    linkAlbumArtist(*db, blue, miles);
    linkAlbumArtist(*db, blue, bill);
    const auto one = insertTrack(*db, "One", blue, 0, "Jazz/Blue/one.flac");
    // Two tracks over one file, as a cue sheet makes them. They share the path, so the start frame
    // set below is what tells Part B from Part A.
    const auto partA = insertTrack(*db, "Part A", blue, 0, "Jazz/Blue/image.flac");
    const auto partB = insertTrack(*db, "Part B", blue, 0, "Jazz/Blue/image.flac");
    // The backup asks for a%b.flac, which is not in the library. Read as a pattern it would match
    // this a_b.flac, so this row has to stay unmarked.
    const auto underscore = insertTrack(*db, "Under", blue, 0, "Jazz/Blue/a_b.flac");
    // Gives the rows the folder and volume that the backup's entries name; without them the album
    // and track entries would have nothing to match.
    execSql(*db, "UPDATE tracks SET parent_folder = 'Jazz/Blue', location_dev_or_strmid = 'VOL-1'");
    execSql(*db, "UPDATE tracks SET start_frame = 500 WHERE track_id = " + std::to_string(partB));
    // The artist text is asked of the library's own function, so the test does not depend on how
    // that function orders or joins Miles and Bill.
    const std::string artistsText = queryText(*db, "SELECT get_album_artists(" + std::to_string(blue) + ")");

    // Each list mixes entries that match with entries that must not. The album without artists and
    // the bare 7 among the artists are malformed: they are passed over and do not appear among the
    // missed items either. The track titled "x" is found by its volume, path and start frame 500,
    // so the title plays no part. Artist names ignore case, as "miles" finds Miles, but paths do
    // not, as "jazz/blue" finds nothing.
    const std::string json = R"({
      "albums": [
        {"title": "Blue", "artists": ")" + artistsText + R"(", "favoritedAt": 100.5, "parentDeviceUuid": "VOL-1",
         "parentFolder": "Jazz/Blue"},
        {"title": "Blue", "artists": "Someone Else", "favoritedAt": 1, "parentDeviceUuid": "VOL-1",
         "parentFolder": "Jazz/Blue"},
        {"title": "Blue", "favoritedAt": 1}
      ],
      "artists": [
        {"name": "miles", "favoritedAt": 200},
        {"name": "%", "favoritedAt": 1},
        {"name": "Nobody", "favoritedAt": 1},
        7
      ],
      "tracks": [
        {"title": "One", "favoritedAt": 300, "duration": 1, "deviceUuid": "VOL-1", "relPath": "Jazz/Blue/one.flac"},
        {"title": "x", "favoritedAt": 301, "duration": 1, "deviceUuid": "VOL-1", "relPath": "Jazz/Blue/image.flac",
         "startFrame": 500, "lastFrame": 1000},
        {"title": "Part A", "favoritedAt": 302, "duration": 1, "deviceUuid": "VOL-1", "relPath": "Jazz/Blue/image.flac"},
        {"title": "Wild", "favoritedAt": 1, "duration": 1, "deviceUuid": "VOL-1", "relPath": "Jazz/Blue/a%b.flac",
         "localPath": "/old/a%b.flac"},
        {"title": "Case", "favoritedAt": 1, "duration": 1, "deviceUuid": "VOL-1", "relPath": "jazz/blue/one.flac"},
        {"title": "Longer", "favoritedAt": 1, "duration": 1.5, "deviceUuid": "VOL-1", "relPath": "Jazz/Blue/one.flac"}
      ]
    })";
    rapidjson::Document document;
    document.Parse(json.c_str());
    ASSERT_FALSE(document.HasParseError());

    std::vector<std::int64_t> phases;
    std::vector<MissedBackupItem> albums, artists, tracks;
    // The library keeps favourite dates as Julian days; the file gives seconds since 1970.
    const std::string kSeconds = "round((favorite_date - 2440587.5) * 86400, 3)";
    int completions = 0;
    // Both callbacks capture locals by reference and the checks follow at once, so the restore has
    // to be finished, and completion called, by the time this returns.
    restoreBackupFavorites(*db, document, [&](std::int64_t phase) { phases.push_back(phase); },
                           [&](auto a, auto b, auto c) {
                               ++completions;
                               albums = a;
                               artists = b;
                               tracks = c;
                           });
    // Each of the three phases is announced once and in this order.
    EXPECT_EQ(phases, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(queryText(*db, "SELECT " + kSeconds + " FROM albums WHERE album_id = " + std::to_string(blue)), "100.5");
    // A missed album is reported by its title and artists.
    EXPECT_EQ(albums, (std::vector<MissedBackupItem>{{"Blue", "Someone Else"}}));
    EXPECT_EQ(queryInt(*db, "SELECT " + kSeconds + " FROM artists WHERE artist_id = " + std::to_string(miles)), 200);
    // "%" is a name, not a pattern: it marks no artist.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM artists WHERE favorite_date IS NOT NULL"), 1);
    EXPECT_EQ(artists, (std::vector<MissedBackupItem>{{"%", ""}, {"Nobody", ""}}));
    EXPECT_EQ(queryInt(*db, "SELECT " + kSeconds + " FROM tracks WHERE track_id = " + std::to_string(one)), 300);
    EXPECT_EQ(queryInt(*db, "SELECT " + kSeconds + " FROM tracks WHERE track_id = " + std::to_string(partB)), 301);
    // The entry without a start frame goes to Part A, although Part B lies in the same file.
    EXPECT_EQ(queryInt(*db, "SELECT " + kSeconds + " FROM tracks WHERE track_id = " + std::to_string(partA)), 302);
    EXPECT_EQ(queryText(*db, "SELECT favorite_date FROM tracks WHERE track_id = " + std::to_string(underscore)), "");
    // A missed track is reported with its title and, where the entry had one, its localPath.
    // "Longer" names the path of One but gives a duration of 1.5, and is missed.
    EXPECT_EQ(tracks, (std::vector<MissedBackupItem>{{"Wild", "/old/a%b.flac"}, {"Case", ""}, {"Longer", ""}}));
}

}  // namespace TestFile_library_playlistfiles_BackupFavoritesTest
