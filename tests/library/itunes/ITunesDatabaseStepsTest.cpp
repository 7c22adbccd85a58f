// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesDatabaseSteps.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesDatabaseStepsTest {

using namespace Corvelane::Data;
using namespace Corvelane::ITunes;
using namespace Corvelane::Testing;

namespace {

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'. The helpers
// below build their statements as text and pass devices and paths through here.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

// The insert alone gives a row without an iTunes id; the update then adds the id and the device.
// The path also serves as the title.
std::int64_t linkedTrack(LibraryDatabase& db, std::int64_t persistentId, const std::string& device,
                         const std::string& path)
{
    const std::int64_t id = insertTrack(db, path, std::nullopt, 0, path);
    execSql(db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(persistentId) +
                    ", location_dev_or_strmid = " + quoted(device) + " WHERE track_id = " + std::to_string(id));
    return id;
}

// Trashed rows keep device and path in columns of their own, so this cannot share the update used
// for tracks. An absent id is written as the SQL word NULL, not as a quoted string.
std::int64_t trashedTrack(LibraryDatabase& db, std::optional<std::int64_t> persistentId, const std::string& device,
                          const std::string& path)
{
    execSql(db, "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, itunes_persistent_id, "
                "location_dev_uuid, location_rel_path, file_type) VALUES ('t', 44100, 16, 1.0, " +
                    (persistentId ? std::to_string(*persistentId) : std::string("NULL")) + ", " + quoted(device) +
                    ", " + quoted(path) + ", 'flac')");
    // Finds the row just inserted by its id, which relies on a new row getting the highest one.
    return queryInt(db, "SELECT max(track_id) FROM trashed_tracks");
}

// Device path and mount point are the same for every folder; the purge cases vary just the device
// id and the relative path.
void watchedFolder(LibraryDatabase& db, const std::string& device, const std::string& path)
{
    execSql(db, "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path) VALUES (" +
                    quoted(device) + ", '/dev/sda1', '/media/m', " + quoted(path) + ")");
}

// What became of a row: "deleted", "unlinked" (kept without its iTunes id) or "linked".
std::string fate(LibraryDatabase& db, const char* table, std::int64_t id)
{
    const std::string where = std::string(" FROM ") + table + " WHERE track_id = " + std::to_string(id);
    // Counted first, because a deleted row has no column value for the second query to read.
    if (queryInt(db, "SELECT count(*)" + where) == 0) return "deleted";
    return queryText(db, "SELECT itunes_persistent_id IS NULL" + where) == "1" ? "unlinked" : "linked";
}

struct PurgeCase {
    const char* behaviour;
    std::vector<std::pair<std::string, std::string>> watched;  // (device, relative path)
    std::string device, path;
    // Persistent ids the purge may touch. Empty means no restriction, so each entry left in the
    // maps is purged.
    std::vector<std::int64_t> filter;
    // One value for both tables: a track and a trashed track at the same place must meet the same
    // fate.
    const char* expected;
};

TEST(ITunesPurge, DecidesPerTrackAndTrashedTrackBetweenDeleteAndUnlink)
{
    // A covered location means the file may still belong to the library by way of the folder, so
    // the row is kept and loses just its iTunes id. Coverage needs an exact device match and a
    // path starting with the folder's text; "Music2/a.flac" starts with "Music" and therefore
    // counts as covered.
    const std::vector<PurgeCase> cases = {
        {"no watched folder at all deletes", {}, "dev-1", "Music/a.flac", {}, "deleted"},
        {"an empty folder path covers the whole device", {{"dev-1", ""}}, "dev-1", "x/a.flac", {}, "unlinked"},
        {"a folder covers what lies under it", {{"dev-1", "Music"}}, "dev-1", "Music/a.flac", {}, "unlinked"},
        {"the prefix is plain text: Music covers Music2", {{"dev-1", "Music"}}, "dev-1", "Music2/a.flac", {},
         "unlinked"},
        {"outside the folder deletes", {{"dev-1", "Music"}}, "dev-1", "Other/a.flac", {}, "deleted"},
        {"a device differing in case is another device", {{"DEV-1", ""}}, "dev-1", "Music/a.flac", {}, "deleted"},
        {"a folder of another device does not cover", {{"dev-2", ""}}, "dev-1", "Music/a.flac", {}, "deleted"},
        {"a filter without the id leaves the track linked", {}, "dev-1", "Music/a.flac", {999}, "linked"},
        {"a filter with the id purges it", {}, "dev-1", "Music/a.flac", {999, 77}, "deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new library per case, so that watched folders from one case cannot cover the tracks of
        // the next.
        LibraryFile file;
        auto& db = *file.db;
        for (const auto& [device, path] : c.watched) watchedFolder(db, device, path);
        // Both rows carry the id 77, which is the id that the filter cases include or leave out.
        const std::int64_t track = linkedTrack(db, 77, c.device, c.path);
        const std::int64_t trashed = trashedTrack(db, 77, c.device, c.path);
        ITunesLinkedTrackMap linked, linkedTrash;
        loadITunesLinkedTracks(db, linked, linkedTrash);
        // Without an entry in each map the purge would have nothing to decide, and a "linked"
        // result would prove nothing.
        ASSERT_EQ(linked.size(), 1u);
        ASSERT_EQ(linkedTrash.size(), 1u);
        purgeRemovedITunesTracks(db, linked, linkedTrash, c.filter);
        EXPECT_EQ(fate(db, "tracks", track), c.expected);
        EXPECT_EQ(fate(db, "trashed_tracks", trashed), c.expected);
    }
}

TEST(ITunesPurge, MatchedEntriesAndUnlinkedRowsAreLeftAlone)
{
    LibraryFile file;
    auto& db = *file.db;
    const std::int64_t matched = linkedTrack(db, 1, "dev-1", "a.flac");
    const std::int64_t gone = linkedTrack(db, 2, "dev-1", "b.flac");
    // Has no persistent id, so it is not loaded into the map and the purge cannot reach it.
    // "unlinked" below is therefore its state from the start.
    const std::int64_t local = insertTrack(db, "c", std::nullopt, 0, "c.flac");
    ITunesLinkedTrackMap linked, linkedTrash;
    loadITunesLinkedTracks(db, linked, linkedTrash);
    // The maps are keyed by persistent id, so this takes out the track made with id 1. What
    // remains in the map is what the purge treats as removed from iTunes.
    linked.erase(1);  // the pass met its item
    purgeRemovedITunesTracks(db, linked, linkedTrash, {});
    EXPECT_EQ(fate(db, "tracks", matched), "linked");
    EXPECT_EQ(fate(db, "tracks", gone), "deleted");
    EXPECT_EQ(fate(db, "tracks", local), "unlinked");
}

TEST(ITunesLinkedTracks, LaterRowWinsAndDatesComeBackToTheWholeSecond)
{
    LibraryFile file;
    auto& db = *file.db;
    const std::int64_t album = insertAlbum(db, "A");
    // Rating and iTunes rating differ, so swapped columns would show in the checks below.
    execSql(db, "UPDATE albums SET rating = 80, itunes_rating = 60 WHERE album_id = " + std::to_string(album));
    linkedTrack(db, 5, "dev-1", "first.flac");
    // Shares persistent id 5 with the row before it, and the map holds one entry per id. Just this
    // row gets an album and a rating, so those fields also show which row was read.
    const std::int64_t later = linkedTrack(db, 5, "dev-1", "later.flac");
    execSql(db, "UPDATE tracks SET album_id = " + std::to_string(album) + ", rating = 40 WHERE track_id = " +
                    std::to_string(later));
    // Seconds whose Julian day reads back just below the whole second; truncating them
    // would make unchanged items look older than their export on every pass.
    const std::vector<std::int64_t> seconds = {1600000013, 1600000020, 1600000028, 1600000035, 1600000000};
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        // Ids 100 to 104 match the positions in the list, which lets the check below find each
        // date again.
        const std::int64_t id = linkedTrack(db, 100 + static_cast<std::int64_t>(i), "dev-1",
                                            "d" + std::to_string(i) + ".flac");
        // Turns Unix seconds into a Julian day, where 2440587.5 is the start of 1970. For
        // 1600000000 that is about 18518.5185 + 2440587.5 = 2459106.0185. The divisor is written
        // as 86400.0 because integer division would lose the time of day.
        execSql(db, "UPDATE tracks SET modified_date = " + std::to_string(seconds[i]) +
                        " / 86400.0 + 2440587.5 WHERE track_id = " + std::to_string(id));
    }
    trashedTrack(db, 9, "dev-2", "t.flac");
    // Without a persistent id this row must stay out of the map, which is why one trashed entry is
    // expected.
    trashedTrack(db, std::nullopt, "dev-2", "u.flac");

    ITunesLinkedTrackMap linked, linkedTrash;
    loadITunesLinkedTracks(db, linked, linkedTrash);
    // The two rows with id 5 count once, so five dated tracks make six entries.
    ASSERT_EQ(linked.size(), 1u + seconds.size());
    const auto& entry = linked.at(5);
    EXPECT_EQ(entry.trackId, later);
    EXPECT_EQ(entry.locationPath, "later.flac");
    EXPECT_EQ(entry.rating, 40);
    // The column was not set for this track, and NULL must come back as an absent value, not as a
    // rating of 0.
    EXPECT_EQ(entry.iTunesRating, std::nullopt);
    EXPECT_EQ(entry.albumRating, 80);
    EXPECT_EQ(entry.albumITunesRating, 60);
    for (std::size_t i = 0; i < seconds.size(); ++i)
        EXPECT_EQ(linked.at(100 + static_cast<std::int64_t>(i)).modifiedDate, seconds[i]) << seconds[i];
    ASSERT_EQ(linkedTrash.size(), 1u);
    EXPECT_EQ(linkedTrash.at(9).locationDevice, "dev-2");
    EXPECT_EQ(linkedTrash.at(9).locationPath, "t.flac");
}

TEST(ITunesFindByLocation, RelinkedTrackSparedTrashedLocationReported)
{
    LibraryFile file;
    auto& db = *file.db;
    const std::int64_t relinked = linkedTrack(db, 11, "dev-1", "Music/a.flac");
    linkedTrack(db, 12, "dev-1", "Music/b.flac");
    trashedTrack(db, std::nullopt, "dev-1", "Music/t.flac");
    ITunesLinkedTrackMap linked, linkedTrash;
    loadITunesLinkedTracks(db, linked, linkedTrash);

    Track found(&db);
    // The return value reports a trashed location, so it is false here although the track was
    // found; the result is in the record. The call also takes the track's entry out of the map
    // passed to it, which spares it from a later purge.
    EXPECT_FALSE(findTrackByLocation(db, "dev-1", "Music/a.flac", found, linked));
    EXPECT_EQ(found.track_id, relinked);
    EXPECT_EQ(linked.count(11), 0u) << "the purge would delete a track the pass found again";
    EXPECT_EQ(linked.count(12), 1u);

    Track trashed(&db);
    // True tells the caller that the location is in the trash, and the record stays without an id.
    // The trashed row has no persistent id, so the match rests on device and path alone.
    EXPECT_TRUE(findTrackByLocation(db, "dev-1", "Music/t.flac", trashed, linked));
    EXPECT_FALSE(trashed.track_id);
    Track elsewhere(&db);
    // Same path but a device id in other case: neither a track nor a trashed one may match.
    EXPECT_FALSE(findTrackByLocation(db, "DEV-1", "Music/t.flac", elsewhere, linked));
    EXPECT_FALSE(elsewhere.track_id);
}

TEST(ITunesRatings, ChangedRatingsAreSelectedUntilRecorded)
{
    LibraryFile file;
    auto& db = *file.db;
    struct Row {
        const char* behaviour;
        // Ratings are SQL text, so a row can hold the word NULL as well as a number.
        const char* rating;
        const char* iTunesRating;
        bool sent;
    };
    const std::vector<Row> rows = {
        {"a rating iTunes lacks is sent", "60", "NULL", true},
        {"a changed rating is sent", "80", "40", true},
        {"an equal rating is not", "20", "20", false},
        {"a cleared rating is never sent", "NULL", "40", false},
    };
    std::vector<RatingChange> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t id = linkedTrack(db, 500 + static_cast<std::int64_t>(i), "dev", "r" + std::to_string(i));
        execSql(db, std::string("UPDATE tracks SET rating = ") + rows[i].rating + ", itunes_rating = " +
                        rows[i].iTunesRating + " WHERE track_id = " + std::to_string(id));
        // The number is parsed just for rows that are sent; std::stoi would throw on "NULL". The
        // persistent ids run from 500 in insertion order, and the comparison below expects the
        // changes in that same order.
        if (rows[i].sent) expected.push_back({id, 500 + static_cast<std::int64_t>(i), std::stoi(rows[i].rating)});
    }
    const auto tracks = selectChangedTrackRatings(db);
    EXPECT_EQ(tracks, expected);
    // Recording the rating as the iTunes rating makes the two equal, so the selection afterwards
    // is empty. The cleared rating still differs but was not selected to begin with.
    for (const auto& change : tracks) storeTrackITunesRating(db, change);
    db.publishTaggedChanges(kITunesChangeTag);
    EXPECT_TRUE(selectChangedTrackRatings(db).empty());

    // One change per track of an album whose rating changed; a NULL persistent id reads 0.
    const std::int64_t album = insertAlbum(db, "Rated");
    // Its two ratings are equal, so the track put into it below must not appear among the changes.
    const std::int64_t quiet = insertAlbum(db, "Quiet");
    execSql(db, "UPDATE albums SET rating = 60 WHERE album_id = " + std::to_string(album));
    execSql(db, "UPDATE albums SET rating = 20, itunes_rating = 20 WHERE album_id = " + std::to_string(quiet));
    const std::int64_t first = linkedTrack(db, 901, "dev", "x1");
    // Belongs to the album but has no persistent id, which gives the change with id 0.
    const std::int64_t second = insertTrack(db, "x2", album);
    insertTrack(db, "x3", quiet);
    execSql(db, "UPDATE tracks SET album_id = " + std::to_string(album) + " WHERE track_id = " + std::to_string(first));
    auto albums = selectChangedAlbumRatings(db);
    // The order of the selected rows is not part of the check, so they are sorted by persistent
    // id: 0 before 901.
    std::sort(albums.begin(), albums.end(), [](const auto& a, const auto& b) { return a.persistentId < b.persistentId; });
    // The first field holds the album id here, where the track selection puts the track id.
    EXPECT_EQ(albums, (std::vector<RatingChange>{{album, 0, 60}, {album, 901, 60}}));
    (void)second;
    // One store per album is enough: both changes came from the same album row, so both disappear.
    storeAlbumITunesRating(db, album, 60);
    db.publishTaggedChanges(kITunesChangeTag);
    EXPECT_TRUE(selectChangedAlbumRatings(db).empty());
}

}  // namespace

}  // namespace TestFile_library_itunes_ITunesDatabaseStepsTest
