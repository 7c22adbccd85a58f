// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/trash/TrashedTrack.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_trash_TrashedTrackTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Runs trashed-track records against a real library file, with a new folder and database for each
// test, so row counts start from zero. Tests build an unsaved record with the fixture's helper,
// save it, and then look at the result from two sides: through the record's own load and count,
// and through plain SQL on the table, which does not depend on the code under test. The SQL goes
// through runSync on the same database object. The tests cover which columns a save binds, when a
// second row for one file is refused, which rows a delete or device move touches, and which
// library tracks can become trashed ones.
class TrashedTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_database = makeNewLibrary(m_dir.file("library.sqlite"));
    }

    // Only fills a record in memory; nothing reaches the table until the caller saves it. The path
    // doubles as the title, and numbers left out stay absent, which matters to the duplicate rule.
    TrashedTrack record(const std::string& path, std::optional<int> disc = std::nullopt,
                        std::optional<int> track = std::nullopt, const std::string& device = "dev-1")
    {
        TrashedTrack t(*m_database);
        t.title = path;
        t.locationDevUuid = device;
        t.locationRelPath = path;
        t.locationType = 1;
        t.fileType = "flac";
        t.discNumber = disc;
        t.trackNumber = track;
        return t;
    }

    // "typeof" of every column of a row, for checking what was bound.
    std::string columnTypes(std::int64_t id)
    {
        // The bars split the answer into text, integer and blob columns. SQLite's typeof gives the
        // word "null" for a NULL, so the joined text never turns NULL itself: a row with only a
        // genre and a disc number reads "nullnullnulltextnull|integernullnull|nullnull".
        return m_database->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(
                m_database->connection(),
                "SELECT typeof(album_title) || typeof(artists_names) || typeof(composer_name) || typeof(genre) || "
                "typeof(grouping) || '|' || typeof(disc_number) || typeof(track_number) || "
                "typeof(itunes_persistent_id) || '|' || typeof(location_bookmark) || typeof(cue_sheet_bookmark) "
                "FROM trashed_tracks WHERE track_id = ?");
            statement.bindInt64(1, id);
            // A missing row gives a text that matches no expected type list, so it cannot pass for
            // a row of NULLs.
            return statement.step() ? statement.columnText(0) : std::string("no row");
        });
    }

    // Sorted by the joined text in byte order, so expected lists must be written that way: space
    // before "%", "X" before "_", capitals before small letters, and "Jazz_Live/a.flac" before
    // "Jazz_Livewire/d.flac".
    std::vector<std::string> paths()
    {
        return m_database->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(
                m_database->connection(),
                "SELECT location_dev_uuid || ':' || location_rel_path FROM trashed_tracks ORDER BY 1");
            std::vector<std::string> result;
            while (statement.step()) result.push_back(statement.columnText(0));
            return result;
        });
    }

    // Declared before the database because members are destroyed in reverse order: the database
    // object goes first, while its folder object still exists.
    TempDir m_dir;
    std::unique_ptr<LibraryDatabase> m_database;
};

}  // namespace

TEST_F(TrashedTrackTest, InsertsOnlyThePresentOptionalColumns)
{
    struct Case {
        const char* name;
        std::function<void(TrashedTrack&)> fill;
        const char* types;
    };
    const std::vector<Case> cases = {
        {"mandatory only", [](TrashedTrack&) {}, "nullnullnullnullnull|nullnullnull|nullnull"},
        {"disc without track",
         [](TrashedTrack& t) {
             t.genre = "Jazz";
             // A disc number with no track number shows that the two are bound independently.
             t.discNumber = 2;
         },
         "nullnullnulltextnull|integernullnull|nullnull"},
        {"everything",
         [](TrashedTrack& t) {
             t.albumTitle = "A";
             t.artistsNames = "B, C";
             t.composerName = "D";
             t.genre = "E";
             t.grouping = "F";
             t.discNumber = 1;
             t.trackNumber = 3;
             t.iTunesPersistentId = -5;
             // The explicit length keeps the leading zero byte; built from the bare literal, the
             // string would end there and be empty.
             t.locationBookmark = std::string("\0\1bm", 4);
             t.cueSheetBookmark = std::string("cue");
         },
         "texttexttexttexttext|integerintegerinteger|blobblob"},
        {"empty bookmark stored as NULL", [](TrashedTrack& t) { t.locationBookmark = std::string(); },
         "nullnullnullnullnull|nullnullnull|nullnull"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one table, so the counter gives each its own path, from 1.flac to
        // 4.flac.
        TrashedTrack t = record("Artist/Album/" + std::to_string(++n) + ".flac");
        c.fill(t);
        ASSERT_TRUE(t.save());
        EXPECT_TRUE(t.stored);
        EXPECT_EQ(columnTypes(t.trackId), c.types);

        // A fresh record, so the values compared below can only have come from the row.
        TrashedTrack loaded(*m_database);
        ASSERT_TRUE(loaded.load(t.trackId));
        EXPECT_EQ(loaded.albumTitle, t.albumTitle);
        EXPECT_EQ(loaded.discNumber, t.discNumber);
        EXPECT_EQ(loaded.iTunesPersistentId, t.iTunesPersistentId);
        // A bookmark that is present but empty is expected back as absent, because it was stored
        // as NULL; others must return byte for byte.
        EXPECT_EQ(loaded.locationBookmark, t.locationBookmark && !t.locationBookmark->empty() ? t.locationBookmark
                                                                                             : std::nullopt);
        EXPECT_EQ(loaded.locationRelPath, t.locationRelPath);
    }
}

TEST_F(TrashedTrackTest, SavesTwiceIntoOneRowAndRefusesADuplicateFile)
{
    TrashedTrack first = record("a.flac", 1, 1);
    ASSERT_TRUE(first.save());
    const auto id = first.trackId;
    // The record is already stored, so this save must update its row: the id stays and the count
    // remains 1.
    first.title = "Renamed";
    ASSERT_TRUE(first.save());
    EXPECT_EQ(first.trackId, id);
    EXPECT_EQ(TrashedTrack::count(*m_database), 1);

    // A new record with the same device, path, disc and track numbers as the first, so its save is
    // an insert that the table refuses.
    TrashedTrack duplicate = record("a.flac", 1, 1);
    EXPECT_FALSE(duplicate.save());
    EXPECT_FALSE(duplicate.stored);
    TrashedTrack reloaded(*m_database);
    ASSERT_TRUE(reloaded.load(id));
    EXPECT_EQ(reloaded.title, "Renamed");

    // Without numbers the constraint never fires: NULLs are all distinct.
    EXPECT_TRUE(record("b.flac").save());
    EXPECT_TRUE(record("b.flac").save());
    EXPECT_EQ(TrashedTrack::count(*m_database), 3);

    // Absent numbers match only NULL numbers.
    EXPECT_TRUE(record("c.flac", 1, 2).save());
    EXPECT_TRUE(record("c.flac").save());
    // Five rows exist here, two of them for c.flac. Passing no numbers removes just the one stored
    // without them, leaving four; the next delete needs 1 and 2 to find the other.
    EXPECT_TRUE(TrashedTrack::deleteAtLocation(*m_database, "dev-1", "c.flac", std::nullopt, std::nullopt));
    EXPECT_EQ(TrashedTrack::count(*m_database), 4);
    EXPECT_TRUE(TrashedTrack::deleteAtLocation(*m_database, "dev-1", "c.flac", 1, 2));
    EXPECT_EQ(TrashedTrack::count(*m_database), 3);

    ASSERT_TRUE(first.remove());
    EXPECT_FALSE(first.stored);
    EXPECT_FALSE(reloaded.load(id));
    EXPECT_EQ(reloaded.title, "Renamed");  // a failed load leaves the record alone
}

TEST_F(TrashedTrackTest, DeletesUnderAFolderByItsExactName)
{
    // Each row catches a different loose match for "Jazz_Live": "_" taken as a wildcard
    // (JazzXLive), ignored case (jazz_live), a prefix without a separator (Jazz_Livewire), another
    // device (dev-2), and a file bearing the folder's own name. The Sub row must go too, since
    // deletion reaches nested folders.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"dev-1", "Jazz_Live/a.flac"},  {"dev-1", "JazzXLive/b.flac"},  {"dev-1", "jazz_live/c.flac"},
        {"dev-1", "Jazz_Livewire/d.flac"}, {"dev-1", "100%/e.flac"},    {"dev-1", "100 Hits/f.flac"},
        {"dev-2", "Jazz_Live/g.flac"},  {"dev-1", "Jazz_Live/Sub/h.flac"}, {"dev-1", "Jazz_Live"},
    };
    struct Case {
        const char* folder;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"Jazz_Live",
         {"dev-1:100 Hits/f.flac", "dev-1:100%/e.flac", "dev-1:JazzXLive/b.flac", "dev-1:Jazz_Live",
          "dev-1:Jazz_Livewire/d.flac", "dev-1:jazz_live/c.flac", "dev-2:Jazz_Live/g.flac"}},
        {"Jazz_Live/",  // a trailing separator names the same folder
         {"dev-1:100 Hits/f.flac", "dev-1:100%/e.flac", "dev-1:JazzXLive/b.flac", "dev-1:Jazz_Live",
          "dev-1:Jazz_Livewire/d.flac", "dev-1:jazz_live/c.flac", "dev-2:Jazz_Live/g.flac"}},
        {"100%",
         {"dev-1:100 Hits/f.flac", "dev-1:JazzXLive/b.flac", "dev-1:Jazz_Live", "dev-1:Jazz_Live/Sub/h.flac",
          "dev-1:Jazz_Live/a.flac", "dev-1:Jazz_Livewire/d.flac", "dev-1:jazz_live/c.flac", "dev-2:Jazz_Live/g.flac"}},
        {"", {"dev-2:Jazz_Live/g.flac"}},  // the whole device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("folder '") + c.folder + "'");
        // Every case starts again from the same nine rows; "Jazz_Live" then removes a.flac and
        // Sub/h.flac and keeps seven.
        m_database->runSync([&] { m_database->connection().exec("DELETE FROM trashed_tracks"); });
        for (const auto& [device, path] : rows) ASSERT_TRUE(record(path, std::nullopt, std::nullopt, device).save());
        EXPECT_TRUE(TrashedTrack::deleteUnderPath(*m_database, "dev-1", c.folder));
        EXPECT_EQ(paths(), c.kept);
    }
}

TEST_F(TrashedTrackTest, MovesRowsToANewDeviceIdentityAndReadsBadTypesAsZero)
{
    EXPECT_EQ(TrashedTrack::count(*m_database), 0);
    ASSERT_TRUE(record("a.flac", std::nullopt, std::nullopt, "old").save());
    ASSERT_TRUE(record("b.flac", std::nullopt, std::nullopt, "other").save());
    TrashedTrack::moveDeviceUuid("old", "new", *m_database);
    EXPECT_EQ(paths(), (std::vector<std::string>{"new:a.flac", "other:b.flac"}));

    TrashedTrack odd = record("c.flac");
    ASSERT_TRUE(odd.save());
    // Plain SQL puts in a type the record helper never sets. Loading must still succeed, with the
    // 7 read as 0.
    m_database->runSync([&] {
        m_database->connection().exec("UPDATE trashed_tracks SET location_type = 7 WHERE track_id = " +
                                      std::to_string(odd.trackId));
    });
    TrashedTrack loaded(*m_database);
    ASSERT_TRUE(loaded.load(odd.trackId));
    EXPECT_EQ(loaded.locationType, 0);
}

TEST_F(TrashedTrackTest, IsMadeOnlyFromLibraryTracksGivenByAPath)
{
    const auto album = insertAlbum(*m_database, "Kind of Blue");
    const auto trackId = insertTrack(*m_database, "So What", album, 0, "Miles/Kind of Blue/01.flac");
    linkTrackArtist(*m_database, trackId, insertArtist(*m_database, "Miles Davis"));
    linkTrackArtist(*m_database, trackId, insertArtist(*m_database, "John Coltrane"));
    Track track = Track::loadById(m_database.get(), trackId, true);
    // These fields are changed in memory only and never saved to the library, so the values
    // checked below show that the trashed record is filled from the object passed in.
    track.locationType = 1;
    track.discNumber = 1;
    track.locationBookmark = std::string("\x01\x02", 2);

    TrashedTrack trashed = TrashedTrack::fromTrack(*m_database, track);
    // Making the record writes nothing; the row appears only with the save further down.
    EXPECT_FALSE(trashed.stored);
    EXPECT_EQ(trashed.title, "So What");
    EXPECT_EQ(trashed.albumTitle, "Kind of Blue");
    ASSERT_TRUE(trashed.artistsNames);
    // One name and the separator are checked, which leaves the order of the two artists open.
    EXPECT_NE(trashed.artistsNames->find("Miles Davis"), std::string::npos);
    EXPECT_NE(trashed.artistsNames->find(", "), std::string::npos);
    EXPECT_EQ(trashed.composerName, std::nullopt);
    EXPECT_EQ(trashed.discNumber, 1);
    EXPECT_EQ(trashed.trackNumber, std::nullopt);
    EXPECT_EQ(trashed.locationDevUuid, "dev");
    EXPECT_EQ(trashed.locationRelPath, "Miles/Kind of Blue/01.flac");
    EXPECT_EQ(trashed.locationBookmark, std::string("\x01\x02", 2));
    EXPECT_EQ(trashed.fileType, "flac");
    ASSERT_TRUE(trashed.save());

    struct Case {
        const char* name;
        std::function<void(Track&)> change;
    };
    const std::vector<Case> refused = {
        {"a track given by a URL", [](Track& t) { t.locationType = 2; }},
        {"a streaming item", [](Track& t) { t.objectSource = ObjectSource::streamingTemp; }},
        {"a file outside the library", [](Track& t) { t.type = TrackType::fileTrack; }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Each case alters one field of a copy of the track that was just accepted, so that field
        // alone accounts for the refusal.
        Track other = track;
        c.change(other);
        try {
            TrashedTrack::fromTrack(*m_database, other);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unable to make trashed track from non local track");
        }
    }
    // The single row is the one saved above; the refused tracks added none.
    EXPECT_EQ(TrashedTrack::count(*m_database), 1);
}

}  // namespace TestFile_library_trash_TrashedTrackTest
