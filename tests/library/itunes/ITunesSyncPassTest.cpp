// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/itunes/ITunesSyncPass.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PythonWorker.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesSyncPassTest {

using namespace Corvelane::Data;
using namespace Corvelane::ITunes;
using namespace Corvelane::Testing;

namespace {

// Writes an exported library with Python's own property-list writer from one JSON list of
// items; each item gives its id, path, names and date, the rest is the same for all. The
// argument is the file to write, a new line, then the JSON (which holds no new line). Run by
// the test process's kept interpreter: a start of Python for each export cost more than it.
const char* kWriter = R"PY(
import plistlib, sys, json, datetime, pathlib
path, items = sys.argv[1].split("\n", 1)
utc = datetime.timezone.utc
tracks = {}
for n, item in enumerate(json.loads(items), start=1):
    t = {"Track ID": n, "Persistent ID": item["pid"], "Name": item["name"], "Track Type": "File",
         "Kind": "FLAC audio file", "Total Time": 500, "Bit Rate": 900,
         "Date Modified": datetime.datetime.fromtimestamp(item["modified"], utc),
         "Date Added": datetime.datetime(2020, 6, 7, 8, 9, 10, tzinfo=utc)}
    for key, value in item.items():
        if key not in ("pid", "name", "modified", "path", "video"): t[key] = value
    if item.get("video"): t["Has Video"] = True
    if "path" in item: t["Location"] = pathlib.Path(item["path"]).as_uri()
    tracks[str(n)] = t
with open(path, "wb") as out:
    plistlib.dump({"Major Version": 1, "Minor Version": 1, "Tracks": tracks, "Playlists": []}, out,
                  fmt=plistlib.FMT_XML)
)PY";

// Describes one library item for the writer script. The id, name and path are pasted into JSON as
// they are, so they must not hold a quote or a backslash; an empty path leaves the location out.
struct Item {
    // The pid is 16 hexadecimal digits, but the database holds it as a number: one ending in A1
    // after zeros is found as 161.
    std::string pid, name, path;
    std::int64_t modified = 1700000000;
    std::string extra;  // more JSON members, each with its leading comma
};

// Gives each test a library file, a folder of real audio files and a sync object that reads an
// exported XML file. A test writes an export with exportLibrary, runs one pass with runPass and
// then looks at the tables. Temporary triggers count the rows written, which shows whether a pass
// left an unchanged library alone.
class ITunesSyncPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name First matters: items without an album take it as their album title.
        std::filesystem::create_directories(m_dir.file("music/The Band/First"));
        // Half a second of sound matches the 500 milliseconds the writer gives as the default
        // total time.
        for (const char* name : {"01.flac", "02.flac", "03.flac", "04.flac", "05.flac", "06.flac", "07.flac"})
            ASSERT_TRUE(makeSoxTone(song(name), 44100, 2, 0.5, "-b 16"));
        m_sync = ITunesLibrarySync::create(m_file.db.get(), m_preferences);
        // Steps meant for the main thread run in place, so a pass has made its callbacks by the
        // time it returns.
        m_sync->postToMain = [](std::function<void()> step) { step(); };
        // The path is fetched through the fixture and not copied here, so an export made later
        // reaches the same reader.
        m_sync->libraryReader = Corvelane::Platform::xmlITunesLibrary([this] { return m_xml; },
                                                                      [](const std::string&) {});
        m_sync->onFirstSyncCompleted = [this] { ++m_firstSyncs; };
        // Every row written to the four tables counts, whatever its values.
        for (const char* table : {"tracks", "albums", "artists", "tracks_artists"})
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                execSql(db(), std::string("CREATE TEMP TRIGGER count_") + table + "_" + event + " AFTER " + event +
                                  " ON " + table + " BEGIN UPDATE temp_writes SET n = n + 1; END");
    }

    LibraryDatabase& db() { return *m_file.db; }
    std::string song(const std::string& name) { return m_dir.file("music/The Band/First/" + name); }

    // A new file each time, so the reader's cache never hands back the previous version.
    void exportLibrary(const std::vector<Item>& items)
    {
        std::string json = "[";
        for (const auto& item : items) {
            // The opening bracket alone has size 1, so no comma goes before the first item.
            if (json.size() > 1) json += ",";
            json += "{\"pid\":\"" + item.pid + "\",\"name\":\"" + item.name +
                    "\",\"modified\":" + std::to_string(item.modified) +
                    (item.path.empty() ? std::string() : ",\"path\":\"" + item.path + "\"") + item.extra + "}";
        }
        json += "]";
        // The reader takes its path from m_xml, so from here on a pass reads this export.
        m_xml = m_dir.file("Library" + std::to_string(++m_exports) + ".xml");
        int status = -1;
        const std::string said = runPythonScript(kWriter, m_xml + "\n" + json, &status);
        // A failed assertion leaves only this method: the test is marked as failed but its next
        // lines still run.
        ASSERT_EQ(status, 0) << said;
    }

    // Enters the synchronising state, runs the pass and checks that the pass has gone back to idle
    // by itself, whatever its outcome.
    ITunesSyncOutcome runPass()
    {
        EXPECT_TRUE(m_sync->begin(ITunesSyncState::Synchronising));
        // A stop request outlives the pass it ended, so one left over would stop this pass too.
        m_sync->clearStopRequest();
        auto outcome = syncWithITunesLibrary(m_sync, {});
        EXPECT_EQ(m_sync->state(), ITunesSyncState::Idle);
        return outcome;
    }

    // Gives the rows written since the last reset, as the triggers counted them, not the
    // statements run.
    std::int64_t writes() { return queryInt(db(), "SELECT n FROM temp_writes"); }
    void resetWrites() { execSql(db(), "UPDATE temp_writes SET n = 0"); }

    // The standard library: two songs of one album, a video and an item with no location. Only
    // One, id 161, and Two, id 162, become tracks.
    std::vector<Item> band()
    {
        const std::string common = ",\"Artist\":\"The Band\",\"Album\":\"First\",\"Album Artist\":\"The Band\"";
        // The composer is on One only and the rating on Two only, so each value can be traced to
        // its track.
        return {{"00000000000000A1", "One", song("01.flac"), 1700000013, common + ",\"Composer\":\"Comp\""},
                {"00000000000000A2", "Two", song("02.flac"), 1700000020, common + ",\"Rating\":60"},
                {"00000000000000A3", "Clip", song("03.flac"), 1700000028, common + ",\"video\":true"},
                {"00000000000000A4", "Nowhere", "", 1700000035, ""}};
    }

    TempDir m_dir;
    LibraryFile m_file;
    // Declared after m_file, because its initialiser uses the open database.
    std::shared_ptr<LibraryPreferences> m_preferences = std::make_shared<LibraryPreferences>(*m_file.db, nullptr);
    // Created with a plain pointer to the database in m_file. Members are destroyed in reverse
    // order, so this reference is dropped before the database goes.
    std::shared_ptr<ITunesLibrarySync> m_sync;
    std::string m_xml;
    // Numbers the export files, so that no two of a test share a name.
    int m_exports = 0;
    int m_firstSyncs = 0;

public:
    // The counter table is made before SetUp adds the triggers that update it. It starts with one
    // row, because the triggers only raise n and insert nothing.
    ITunesSyncPassTest() { execSql(*m_file.db, "CREATE TEMP TABLE temp_writes (n INTEGER); INSERT INTO temp_writes VALUES (0)"); }
};

TEST_F(ITunesSyncPassTest, ImportsSongsThenWritesNothingWhenNothingChanged)
{
    exportLibrary(band());
    const auto first = runPass();
    ASSERT_TRUE(first.opened);
    EXPECT_EQ(first.ignored, 1u) << "the video";
    EXPECT_EQ(first.processed, 2u) << "the item without a location is not counted";
    // 0xA1 is 161. The rating of 60 fills both columns; they are equal after an import, so the
    // rating does not look like a change made in the library.
    EXPECT_EQ(queryText(db(), "SELECT group_concat(title || '/' || itunes_persistent_id || '/' || "
                              "ifnull(rating, '-') || '/' || ifnull(itunes_rating, '-'), ' ') FROM "
                              "(SELECT * FROM tracks ORDER BY title)"),
              "One/161/-/- Two/162/60/60");
    // The two flags are joined as text: 01 is a composer only, 10 a performer only.
    EXPECT_EQ(queryText(db(), "SELECT group_concat(name || ':' || is_performer || is_composer, ' ') FROM "
                              "(SELECT * FROM artists ORDER BY name)"),
              "Comp:01 The Band:10");
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM albums WHERE title = 'First'"), 1);
    EXPECT_EQ(queryInt(db(), "SELECT count(DISTINCT album_id) FROM tracks"), 1);
    // One row for each track: the composer Comp has an artist row but no link in this table.
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM tracks_artists"), 2);
    EXPECT_EQ(m_preferences->getValue("iTunesSyncTracksIgnored"), "1");
    EXPECT_TRUE(m_preferences->getLibraryLastiTunesSynchronization());
    EXPECT_EQ(m_firstSyncs, 1);

    // An unchanged item costs no write.
    EXPECT_GT(writes(), 0) << "the counter sees the first import";
    // Starts from zero so that the second pass is counted alone.
    resetWrites();
    const auto second = runPass();
    // An unchanged item still counts as processed, so this number tells nothing about writes.
    EXPECT_EQ(second.processed, 2u);
    // The triggers fire even for an update that sets the same values, so zero means that no row of
    // the four tables was written at all.
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(m_firstSyncs, 1) << "only the first completed pass rebuilds the playlists";
}

TEST_F(ITunesSyncPassTest, ALaterDateUpdatesAndAnItemGoneFromTheFileIsPurged)
{
    exportLibrary(band());
    runPass();
    auto items = band();
    items[0].name = "One (remaster)";
    // The new date is later than the one imported, so the pass takes over the new name.
    items[0].modified += 5;
    // Two leaves the export, and the next pass must delete its track.
    items.erase(items.begin() + 1);
    exportLibrary(items);
    runPass();
    EXPECT_EQ(queryText(db(), "SELECT group_concat(title, ' ') FROM tracks"), "One (remaster)");
}

TEST_F(ITunesSyncPassTest, TrashedItemsAreNotImportedAgainAndStayInTheTrash)
{
    exportLibrary(band());
    runPass();
    const std::int64_t two = queryInt(db(), "SELECT track_id FROM tracks WHERE title = 'Two'");
    // Put in the trash as the library does: the row moves, keeping its link and location.
    execSql(db(), "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, itunes_persistent_id, "
                  "location_dev_uuid, location_rel_path, file_type) SELECT title, sample_rate, bitdepth, "
                  "total_time_seconds, itunes_persistent_id, location_dev_or_strmid, location_rel_path, file_type "
                  "FROM tracks WHERE track_id = " + std::to_string(two));
    // The track row has to go, or the pass would simply find Two among the tracks by its id.
    execSql(db(), "DELETE FROM tracks WHERE track_id = " + std::to_string(two));
    // And a second trashed file, no longer linked: found by its location.
    const std::int64_t one = queryInt(db(), "SELECT track_id FROM tracks WHERE title = 'One'");
    // No persistent id is copied here, so the device and the relative path are all that can tie
    // this row to its item.
    execSql(db(), "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, location_dev_uuid, "
                  "location_rel_path, file_type) SELECT title, sample_rate, bitdepth, total_time_seconds, "
                  "location_dev_or_strmid, location_rel_path, file_type FROM tracks WHERE track_id = " +
                      std::to_string(one));
    execSql(db(), "DELETE FROM tracks WHERE track_id = " + std::to_string(one));
    runPass();
    // Both items are still in the export and their files still exist; only the trashed rows keep
    // them out.
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM tracks"), 0);
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM trashed_tracks"), 2);
    // Two keeps its id, 162, in the trash, so it can be recognised again by a later pass.
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM trashed_tracks WHERE itunes_persistent_id = 162"), 1);
}

// A reader that asks for a stop as the pass opens the library: the pass is running, and its
// first poll sees the request.
class StoppingReader : public Corvelane::Platform::ITunesLibraryReader {
public:
    StoppingReader(std::shared_ptr<Corvelane::Platform::ITunesLibraryReader> inner, std::function<void()> stop)
        : m_inner(std::move(inner)), m_stop(std::move(stop))
    {
    }
    std::shared_ptr<const Corvelane::Platform::ITunesLibrary> open() override
    {
        // The stop comes before the inner open, so the request is set whether that open then
        // succeeds or fails.
        m_stop();
        return m_inner->open();
    }

private:
    std::shared_ptr<Corvelane::Platform::ITunesLibraryReader> m_inner;
    std::function<void()> m_stop;
};

TEST_F(ITunesSyncPassTest, AStopSkipsThePurgeButStillFinishes)
{
    exportLibrary(band());
    runPass();
    // A pass over this empty export would delete both tracks if it ran to its end.
    exportLibrary({});
    int completions = 0;
    // The present reader is passed in before the member is replaced, so the new one wraps the XML
    // reader and not itself.
    m_sync->libraryReader =
        std::make_shared<StoppingReader>(m_sync->libraryReader, [&] { m_sync->stop([&] { ++completions; }); });
    // An empty export cannot lead to a count of 7, so the 0 read below must have been stored by
    // the stopped pass.
    m_preferences->setValue("iTunesSyncTracksIgnored", "7");
    // A stop from the line's own cancel button must not leave the line showing.
    std::vector<std::int64_t> open;
    m_sync->beginActivity = [&](int, double) -> std::int64_t {
        open.push_back(3);
        return 3;
    };
    // Erasing by id keeps a line in the list when it is never ended, or when another id is ended
    // in its place.
    m_sync->endActivity = [&](std::int64_t line) { std::erase(open, line); };
    const auto outcome = runPass();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM tracks"), 2) << "the tracks the pass did not reach stay";
    EXPECT_EQ(m_preferences->getValue("iTunesSyncTracksIgnored"), "0");
}

TEST_F(ITunesSyncPassTest, AFileThatCannotBeReadIsNeverAnEmptyLibrary)
{
    exportLibrary(band());
    runPass();
    // Replaces the last export with XML that breaks off inside the dictionary. Taken for a library
    // with no items, it would make the pass purge both tracks.
    std::ofstream(m_xml, std::ios::trunc) << "<?xml version=\"1.0\"?><plist><dict><key>Tracks</key>";
    std::vector<std::string> calls;
    m_sync->onStateChanged = [&] { calls.push_back("state " + std::to_string(int(m_sync->state()))); };
    m_sync->onCannotOpen = [&] { calls.push_back("cannot open"); };
    m_sync->beginActivity = [&](int, double) -> std::int64_t {
        calls.push_back("line");
        return 0;
    };
    const auto outcome = runPass();
    EXPECT_FALSE(outcome.opened);
    // No line opens for a file that cannot be read, and the state is back at idle before the
    // failure is announced.
    EXPECT_EQ(calls, (std::vector<std::string>{"state 0", "cannot open"}));
    EXPECT_EQ(m_preferences->getValue("iTunesSyncTracksIgnored"), "1") << "a pass that cannot read stores nothing";
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM tracks"), 2);
}

TEST_F(ITunesSyncPassTest, ActivityLinesFollowTheImportAndTheExport)
{
    // 250 songs, all imported: the line's count moves at 99, 199 and at the end. A later
    // pass with nothing changed reports only its end; a rating changed in the library opens
    // the export line, which closes again because no iTunes/Music application is reachable.
    std::filesystem::create_directories(m_dir.file("music/Many"));
    std::vector<Item> items;
    for (int n = 0; n < 250; ++n) {
        const std::string path = m_dir.file("music/Many/" + std::to_string(1000 + n) + ".flac");
        // Hard links give 250 paths without making 250 sounds. The paths must differ: a track can
        // also be found by its file, so items sharing one would take over each other's track.
        std::filesystem::create_hard_link(song("01.flac"), path);
        char pid[17];
        // Sixteen digits and the closing zero fill the buffer exactly; the ids run from 0x100 to
        // 0x1F9.
        std::snprintf(pid, sizeof pid, "%016X", 0x100 + n);
        items.push_back({pid, "T" + std::to_string(n), path, 1700000000,
                         ",\"Artist\":\"Many\",\"Album\":\"Many\",\"Album Artist\":\"Many\""});
    }
    exportLibrary(items);
    std::vector<std::string> calls;
    // Lines get the numbers 7, 8 and 9 in the order they open, so each report can be matched to
    // its line.
    std::int64_t next = 7;
    m_sync->beginActivity = [&](int kind, double total) {
        // The track count taken here shows when the line opens: 0 for the first import means
        // before any track is written.
        calls.push_back("begin " + std::to_string(kind) + " " + std::to_string(static_cast<int>(total)) + " tracks " +
                        std::to_string(queryInt(db(), "SELECT count(*) FROM tracks")));
        return next++;
    };
    m_sync->reportActivity = [&](std::int64_t line, double done) {
        calls.push_back(std::to_string(line) + " at " + std::to_string(static_cast<int>(done)));
    };
    m_sync->endActivity = [&](std::int64_t line) { calls.push_back("end " + std::to_string(line)); };

    runPass();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 3 250 tracks 0", "7 at 99", "7 at 199", "7 at 250", "end 7"}));

    calls.clear();
    // Changes rating and leaves itunes_rating as it was; the difference between the two marks a
    // value still to be sent.
    execSql(db(), "UPDATE tracks SET rating = 80 WHERE title = 'T5'");
    runPass();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 3 250 tracks 250", "8 at 250", "end 8", "begin 4 1 tracks 250",
                                               "end 9"}));
    // IS NOT compares nulls as values: the 249 unrated tracks count as equal, and only T5, with 80
    // against null, is found.
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM tracks WHERE rating IS NOT itunes_rating"), 1)
        << "what was not sent is sent by a later pass";
}

TEST_F(ITunesSyncPassTest, AStopDuringAPassThatCannotOpenStillCompletes)
{
    // The quit waits for this completion; a pass ending on an unreadable file must call it.
    m_xml = m_dir.file("missing.xml");
    int completions = 0;
    // The stop is asked for while the pass runs and before the open fails, so its completion is
    // held until the pass ends.
    m_sync->libraryReader =
        std::make_shared<StoppingReader>(m_sync->libraryReader, [&] { m_sync->stop([&] { ++completions; }); });
    EXPECT_FALSE(runPass().opened);
    EXPECT_EQ(completions, 1);
}

TEST_F(ITunesSyncPassTest, ItemValuesBecomeTrackColumns)
{
    struct Case {
        const char* behaviour;
        const char* name;
        const char* members;
        const char* columns;  // title | sort title | grouping | comment | replay gain | frames
    };
    // In the expected text a dash is null and nothing between two bars is empty text: no comments
    // give empty text, MSNG gives null. Frames are milliseconds times 44.1, so a total of 3000
    // gives 132300 and a start of 1000 gives 44100. Both energies fit ten times the decimal
    // logarithm of 1000 over the energy: 100 gives 10 dB and 1000 gives 0.
    const std::vector<Case> cases = {
        {"one DSD suffix goes; no comments is an empty comment", "Gaia [DSD64]", "",
         "Gaia|Gaia|-||-|0 22050 22050"},
        {"work and movement: the movement is the title, the sort title stays", "Symphony: Allegro",
         ",\"Work\":\"Symphony No. 5\",\"Movement Name\":\"Allegro\"",
         "Allegro|Symphony: Allegro|Symphony No. 5||-|0 22050 22050"},
        {"MSNG clears grouping and comment", "Live [DSD] [DSD]",
         ",\"Grouping\":\"MSNG\",\"Comments\":\"MSNG\"", "Live [DSD]|Live [DSD]|-|-|-|0 22050 22050"},
        {"normalisation energy 100 is 10 dB", "Loud", ",\"Normalization\":100,\"Comments\":\"c\"",
         "Loud|Loud|-|c|10.0|0 22050 22050"},
        {"energy 1000 is 0 dB; three seconds at 44.1 kHz", "Long",
         ",\"Normalization\":1000,\"Total Time\":3000", "Long|Long|-||0.0|0 132300 132300"},
        {"start and stop times are frame positions", "Cut",
         ",\"Total Time\":3000,\"Start Time\":1000,\"Stop Time\":2000", "Cut|Cut|-||-|44100 88200 132300"},
    };
    std::vector<Item> items;
    // Case i gets the id 0xB0 + i and the file numbered i + 1. The id has room for ten cases, but
    // SetUp makes only seven files.
    for (std::size_t i = 0; i < cases.size(); ++i)
        items.push_back({"00000000000000B" + std::to_string(i), cases[i].name, song("0" + std::to_string(i + 1) + ".flac"),
                         1700000000, cases[i].members});
    // A Total Time among the members replaces the writer's 500, and the stored length follows it
    // although the file lasts half a second.
    exportLibrary(items);
    runPass();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Rows are looked up by id, 176 for the first case, because several titles differ from the
        // item names.
        EXPECT_EQ(queryText(db(), "SELECT title || '|' || sort_title || '|' || ifnull(grouping, '-') || '|' || "
                                  "ifnull(comment, '-') || '|' || ifnull(replaygain, '-') || '|' || start_frame || "
                                  "' ' || last_frame || ' ' || length_frames FROM tracks WHERE itunes_persistent_id = " +
                                      std::to_string(0xB0 + i)),
                  cases[i].columns)
            << cases[i].behaviour;
    }
}

TEST_F(ITunesSyncPassTest, UntitledItemsOfOneFolderShareTheAlbumNamedAfterIt)
{
    // Neither item names an album, so both land in First, after their folder.
    exportLibrary({{"00000000000000C1", "One", song("01.flac"), 1700000000, ""},
                   {"00000000000000C2", "Two", song("02.flac"), 1700000000, ""}});
    runPass();
    // The two known items are repeated, or the pass would purge them. Only Three is new, and it
    // must find the album the earlier pass made.
    exportLibrary({{"00000000000000C1", "One", song("01.flac"), 1700000000, ""},
                   {"00000000000000C2", "Two", song("02.flac"), 1700000000, ""},
                   {"00000000000000C3", "Three", song("03.flac"), 1700000000, ""}});
    runPass();
    EXPECT_EQ(queryText(db(), "SELECT group_concat(title, ' ') FROM albums"), "First");
    EXPECT_EQ(queryInt(db(), "SELECT count(DISTINCT album_id) FROM tracks"), 1);
}

TEST_F(ITunesSyncPassTest, AnItemFoundAtItsFileUnderAnOldIdFreesThatIdForALaterItem)
{
    // The items of a stretch are read ahead before any of them is decided on; the decisions
    // must still see what the items before them did. Here the first item finds the track
    // linked to the second item's id at its own file and takes it over, so the second item,
    // unchanged as far as its date goes, is new and its file is imported.
    exportLibrary({{"00000000000000B1", "Old", song("01.flac"), 1700000000, ""}});
    runPass();
    exportLibrary({{"00000000000000B2", "New", song("01.flac"), 1700000000, ""},
                   {"00000000000000B1", "Old", song("02.flac"), 1700000000, ""}});
    runPass();
    // Two rows are expected: New under 178, which is 0xB2, and Old under 177, which is 0xB1.
    EXPECT_EQ(queryText(db(), "SELECT group_concat(title || '/' || itunes_persistent_id, ' ') FROM "
                              "(SELECT * FROM tracks ORDER BY title)"),
              "New/178 Old/177");
    EXPECT_TRUE(queryText(db(), "SELECT location_rel_path FROM tracks WHERE title = 'New'").ends_with("01.flac"));
    // The id has moved to another file: Old was first imported from 01.flac and is now the track
    // at 02.flac.
    EXPECT_TRUE(queryText(db(), "SELECT location_rel_path FROM tracks WHERE title = 'Old'").ends_with("02.flac"));
}

TEST_F(ITunesSyncPassTest, ANewAlbumEndsAsItsTracksMakeItAndIsWrittenOnceWhenTheyAgree)
{
    // A new album is written with its first track's values; the recomputation after the
    // batch must still arrive at what all its tracks make of it.
    struct Case {
        const char* behaviour;
        const char* album;
        std::vector<std::pair<const char*, const char*>> tracks;  // file format, more members
        const char* expected;  // composer | rating | rating computed | rate | depth | channels
        int albumUpdates;
    };
    // In Split the composer D has two of three tracks, less than three quarters, so the album ends
    // with none. In Rated the unrated track counts as zero: 60 over two tracks is 30, marked as
    // computed. Only Agree needs no update, as the values of its first track are already the final
    // ones.
    const std::vector<Case> cases = {
        {"tracks that agree: the album's first write is its last", "Agree",
         {{"44100 2 -b 16", ",\"Composer\":\"C\""}, {"44100 2 -b 16", ",\"Composer\":\"C\""}},
         "C|-|0|44100|16|2", 0},
        {"no composer of three quarters: none, though the first track had one", "Split",
         {{"44100 2 -b 16", ",\"Composer\":\"C\""}, {"44100 2 -b 16", ",\"Composer\":\"D\""},
          {"44100 2 -b 16", ",\"Composer\":\"D\""}},
         "-|-|0|44100|16|2", 1},
        {"one rated track of two: half its rating", "Rated",
         {{"44100 2 -b 16", ",\"Rating\":60"}, {"44100 2 -b 16", ""}}, "-|30|1|44100|16|2", 1},
        {"the best rate and depth and the most channels of any track", "Best",
         {{"44100 1 -b 16", ""}, {"96000 2 -b 24", ""}, {"48000 1 -b 16", ""}}, "-|-|0|96000|24|2", 1},
    };
    std::filesystem::create_directories(m_dir.file("music/Mixed"));
    std::vector<Item> items;
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            const std::string name = std::string(c.album) + std::to_string(i);
            const std::string path = m_dir.file("music/Mixed/" + name + ".flac");
            int rate = 0, channels = 0;
            char depth[8] = {};
            // Takes the rate, channels and depth out of the format text; the limit of seven
            // characters leaves room for the closing zero in depth.
            ASSERT_EQ(std::sscanf(c.tracks[i].first, "%d %d -b %7s", &rate, &channels, depth), 3);
            ASSERT_TRUE(makeSoxTone(path, rate, channels, 0.2, std::string("-b ") + depth));
            // The cases have ten tracks in all, so the running number stays one digit and the id
            // stays at 16.
            items.push_back({"00000000000000D" + std::to_string(items.size()), name, path, 1700000000,
                             std::string(",\"Album\":\"") + c.album + "\"" + c.tracks[i].second});
        }
    }
    exportLibrary(items);
    // Records updates but not inserts, so an album written once and never corrected has no row
    // here. It must be in place before the pass runs.
    execSql(db(), "CREATE TEMP TABLE temp_album_updates (album_id INTEGER); CREATE TEMP TRIGGER "
                  "count_album_updates AFTER UPDATE ON albums BEGIN INSERT INTO temp_album_updates "
                  "VALUES (new.album_id); END");
    runPass();
    for (const Case& c : cases) {
        // A subquery names the album, as its id is not known before the import.
        const std::string album = std::string("(SELECT album_id FROM albums WHERE title = '") + c.album + "')";
        EXPECT_EQ(queryText(db(), "SELECT ifnull((SELECT name FROM artists WHERE artist_id = composer_id), '-') || '|' "
                                  "|| ifnull(rating, '-') || '|' || is_rating_computed || '|' || sample_rate || '|' "
                                  "|| bitdepth || '|' || audio_channels FROM albums WHERE album_id = " + album),
                  c.expected)
            << c.behaviour;
        EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM temp_album_updates WHERE album_id = " + album), c.albumUpdates)
            << c.behaviour;
    }
}

TEST_F(ITunesSyncPassTest, AnAlbumMadeInOneBatchIsRecomputedFromItsRowInTheNext)
{
    // 98 items of files that are not there fill the first batch but one place: the album's
    // first track closes that batch, its other three open the next. There the album is one the
    // library has, so a composer its tracks no longer agree on by three quarters stays.
    // The writer keys its items "1", "2", ... and writes them in the keys' text order, which
    // is the order the pass takes them in.
    constexpr int kItems = 102;
    std::vector<std::string> keys;
    for (int n = 1; n <= kItems; ++n) keys.push_back(std::to_string(n));
    // Text order puts 10, 100, 101 and 102 between 1 and 11, so an item's place in the pass is not
    // its place in the list.
    std::sort(keys.begin(), keys.end());
    std::vector<Item> items(kItems);
    std::filesystem::create_directories(m_dir.file("music/Across"));
    for (int place = 0; place < kItems; ++place) {
        // Turns a place in the pass into an index of items: the second key in text order is 10,
        // which the writer gives to items[9].
        const int index = std::stoi(keys[static_cast<std::size_t>(place)]) - 1;
        char pid[17];
        // The index is at most 101, or 0x65, so it takes two digits, which with the fourteen
        // before them make 16.
        std::snprintf(pid, sizeof pid, "00000000000001%02X", index);
        const int across = place - 98;  // 0: the last of the first batch
        if (across < 0) {
            items[static_cast<std::size_t>(index)] = {pid, "Gone" + std::to_string(index),
                                                      m_dir.file("music/gone" + std::to_string(index) + ".flac"),
                                                      1700000000, ""};
            continue;
        }
        const std::string path = m_dir.file("music/Across/" + std::to_string(across) + ".flac");
        ASSERT_TRUE(makeSoxTone(path, 44100, 1, 0.05, "-b 16"));
        // Only the track that closes the first batch names C; the three in the next batch name D.
        items[static_cast<std::size_t>(index)] = {
            pid, "Across" + std::to_string(across), path, 1700000000,
            std::string(",\"Album\":\"Across\",\"Composer\":\"") + (across == 0 ? "C" : "D") + "\""};
    }
    exportLibrary(items);
    runPass();
    // Track ids show the order in which the rows were written, so this confirms that the key order
    // above put the tracks in the intended batches.
    EXPECT_EQ(queryText(db(), "SELECT group_concat(title, ' ') FROM (SELECT title FROM tracks WHERE album_id = "
                              "(SELECT album_id FROM albums WHERE title = 'Across') ORDER BY track_id)"),
              "Across0 Across1 Across2 Across3")
        << "the album's first track is written first";
    // C stays although three of the four tracks name D, unlike Split in the test above, where one
    // batch held all the tracks and the composer was cleared.
    EXPECT_EQ(queryText(db(), "SELECT ifnull((SELECT name FROM artists WHERE artist_id = composer_id), '-') FROM "
                              "albums WHERE title = 'Across'"),
              "C");
}

TEST_F(ITunesSyncPassTest, AnArtistNameOfSeveralCaseVariantsFindsTheOneMadeFirst)
{
    // Case is ignored: the item's own spelling, made later, does not win over "abc".
    execSql(db(), "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) VALUES "
                  "('abc', 'abc', 'abc', 'abc', 0), ('ABC', 'ABC', 'ABC', 'ABC', 0)");
    // The artist is spelled exactly like the second row, so a search by exact spelling would
    // choose that one.
    exportLibrary({{"00000000000000E1", "One", song("01.flac"), 1700000000, ",\"Artist\":\"ABC\""}});
    runPass();
    // The join lists only artists linked to a track, so ABC does not appear although its row is
    // still there.
    EXPECT_EQ(queryText(db(), "SELECT group_concat(name, ' ') FROM artists JOIN tracks_artists USING (artist_id)"),
              "abc");
    EXPECT_EQ(queryInt(db(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'itunes_%_temp'"), 0)
        << "the pass's look-up indexes are gone after it";
}

TEST_F(ITunesSyncPassTest, ALargeImportIsFoundBySearchAndLeavesTheSearchIndexLive)
{
    // Enough items for one batch to write its search rows at its end rather than row by row.
    std::filesystem::create_directories(m_dir.file("music/Many"));
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) {
        const std::string path = m_dir.file("music/Many/" + std::to_string(i) + ".flac");
        ASSERT_TRUE(makeSoxTone(path, 44100, 1, 0.05, "-b 16"));
        char pid[17];
        std::snprintf(pid, sizeof pid, "00000000000000%02X", 0x20 + i);
        // The remainders give three artists with ten songs each and two albums with fifteen each;
        // the album artist is the same for all, whoever performs the song.
        items.push_back({pid, "Song" + std::to_string(i), path, 1700000000,
                         ",\"Artist\":\"Zither" + std::to_string(i % 3) + "\",\"Album\":\"Quokka" +
                             std::to_string(i % 2) + "\",\"Album Artist\":\"Zither0\""});
    }
    exportLibrary(items);
    runPass();
    const std::string path = m_file.path;
    // Closes the library first, so that the searches below read what is in the file itself.
    m_file.db.reset();
    // Read by the sqlite3 program: every track, artist and album has its search row, with the
    // names its trigger would have given it.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'song*';"), "30\n");
    // The column filter matches the songs whose number leaves 1 when divided by 3: ten of thirty.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'artists:zither1';"), "10\n");
    // Even numbers go to Quokka0, which makes fifteen of thirty.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'album:quokka0';"), "15\n");
    // Each artist has a single search row, however many of the songs it performs.
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM artists_fts WHERE "
                                "artists_fts MATCH 'zither*' ORDER BY name);"),
              "Zither0 Zither1 Zither2\n");
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(title, ' ') FROM (SELECT title FROM albums_fts WHERE "
                                "albums_fts MATCH 'quokka*' ORDER BY title);"),
              "Quokka0 Quokka1\n");
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM library_fts_pause;"), "0\n")
        << "the search triggers run again once the import has committed";
}

TEST_F(ITunesSyncPassTest, RowsReadBackBySqlite3)
{
    exportLibrary(band());
    runPass();
    // The temporary table and triggers belong to the connection closed here, so the other program
    // sees only the saved library.
    m_file.db.reset();
    // Inner joins drop a track that lacks its album or artist, so the two lines prove the links as
    // well. The 1 stands for a missing track number, and 0.5 comes from the writer's 500
    // milliseconds.
    EXPECT_EQ(sqliteShell(m_file.path,
                          "SELECT t.title, t.track_number IS NULL, t.total_time_seconds, al.title, ar.name "
                          "FROM tracks t JOIN albums al USING (album_id) JOIN tracks_artists ta USING (track_id) "
                          "JOIN artists ar ON ar.artist_id = ta.artist_id ORDER BY t.title;"),
              "One|1|0.5|First|The Band\nTwo|1|0.5|First|The Band\n");
}

}  // namespace

}  // namespace TestFile_library_itunes_ITunesSyncPassTest
