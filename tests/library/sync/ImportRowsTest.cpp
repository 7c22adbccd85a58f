// SPDX-License-Identifier: GPL-3.0-or-later
// The rows a first import of a generated tree leaves, read back with the sqlite3 shell and
// held against a committed dump: the import's speed work must not change what it stores.
// The trees (up to a few thousand copies of one file) and their libraries are kept in memory
// where the system can (memoryTempFolder): nothing here stops part way, and on the disk the
// files' creations and removals were half of the time.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace Corvelane::Testing {
namespace TestFile_library_sync_ImportRowsTest {
namespace {

namespace fs = std::filesystem;

using Tags = std::map<std::string, std::string>;

// Columns that change from run to run (the import's clock, inodes inside bookmarks) are
// read as whether they are set; images by their size, which the scaling decides.
const char* const dumpSql = R"(.mode quote
.headers on
SELECT track_id, title, title_collated, sort_title, hex(sort_binary_title), hex(sort_binary_artists), album_id,
  hex(sort_binary_album), hex(sort_binary_album_artists), genre, genre_collated, composer_id,
  hex(sort_binary_composer), grouping, soloist_id, conductor_id, ensemble_id, instrument, period, style, mbid, isrc,
  rating, start_frame, last_frame, length_frames, total_time_seconds, track_number, track_count, disc_number,
  disc_count, comment, release_date, year, added_date IS NOT NULL, modified_date, bitrate, sample_rate, bitdepth,
  audio_channels, mqa, bpm, replaygain, replaygain_peak, loudness_dynamic_range, dynamic_range_dr,
  location_bookmark IS NOT NULL, location_dev_or_strmid, location_rel_path, parent_folder, location_type,
  service_id, source, file_type, cue_sheet_bookmark IS NOT NULL, mbdata_loaded
  FROM tracks ORDER BY track_id;
SELECT album_id, title, title_collated, sort_title, hex(sort_binary_title), hex(sort_binary_album_artists),
  is_album_artist_computed, upc, label, rating, replaygain, replaygain_peak, loudness_dynamic_range,
  dynamic_range_dr, frontcover_image_id, leaflet_bookmark IS NOT NULL, parent_dev_or_strmid, parent_folder,
  is_album_computed, composer_id, is_image_computed, sample_rate, bitdepth, audio_channels, source
  FROM albums ORDER BY album_id;
SELECT artist_id, name, name_collated, sort_name, hex(sort_binary_name), is_performer, is_composer, is_ensemble,
  source FROM artists ORDER BY artist_id;
SELECT * FROM tracks_artists ORDER BY track_id, artist_id;
SELECT * FROM albums_artists ORDER BY album_id, artist_id;
SELECT image_id, length(data) > 0, service_id FROM images ORDER BY image_id;
SELECT * FROM linked_files ORDER BY album_id, type;
SELECT rowid, * FROM tracks_fts ORDER BY rowid;
SELECT rowid, * FROM artists_fts ORDER BY rowid;
SELECT rowid, * FROM albums_fts ORDER BY rowid;
SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH 'singer' ORDER BY rowid;
SELECT rowid FROM albums_fts WHERE albums_fts MATCH 'bulk' ORDER BY rowid;
INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check');
INSERT INTO artists_fts(artists_fts) VALUES('integrity-check');
INSERT INTO albums_fts(albums_fts) VALUES('integrity-check');
SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name;
SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name;
PRAGMA integrity_check;
)";

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// `folders` folders named 1000, 1001... under `parent`, each with ten copies of `seed`.
void fillFolders(const std::string& parent, const std::string& seed, int folders)
{
    for (int i = 0; i < folders; ++i) {
        const fs::path folder = fs::path(parent) / (std::to_string(1000 + i));
        fs::create_directories(folder);
        for (int n = 0; n < 10; ++n)
            fs::copy_file(seed, folder / (std::to_string(n) + ".flac"));
    }
}

// Hand-tagged albums (credits of every role, disc folders, a compilation, a sort name, an
// untagged file, covers and a booklet, album artists and dates the tracks disagree on), then enough copies of one file to span several of
// the import's batches.
void makeTree(SyncFixture& f)
{
    const std::string& r = f.root;
    const std::vector<std::pair<std::string, Tags>> files = {
        {"Artist One/Album One/01.flac",
         {{"ARTIST", "Artist One"}, {"ALBUM", "Album One"}, {"TITLE", "First"}, {"TRACKNUMBER", "1"},
          {"GENRE", "Jazz"}, {"DATE", "1999"}, {"COMPOSER", "Composer X"}}},
        {"Artist One/Album One/02.flac",
         {{"ARTIST", "Artist One"}, {"ALBUM", "Album One"}, {"TITLE", "Second"}, {"TRACKNUMBER", "2"},
          {"ALBUMARTIST", "Artist One"}, {"GROUPING", "Side A"}, {"COMMENT", "live"}}},
        {"Artist One/Double/CD1/01.flac",
         {{"ARTIST", "Artist One"}, {"ALBUM", "Double"}, {"TITLE", "Disc one"}, {"DISCNUMBER", "1"},
          {"DISCTOTAL", "2"}}},
        {"Artist One/Double/CD2/01.flac",
         {{"ARTIST", "Artist One"}, {"ALBUM", "Double"}, {"TITLE", "Disc two"}, {"DISCNUMBER", "2"},
          {"DISCTOTAL", "2"}}},
        {"Various/Mix/01.flac",
         {{"ARTIST", "Singer A"}, {"ALBUMARTIST", "Various Artists"}, {"ALBUM", "Mix"}, {"TITLE", "Opening"}}},
        {"Various/Mix/02.flac",
         {{"ARTIST", "Singer B"}, {"ALBUMARTIST", "Various Artists"}, {"ALBUM", "Mix"}, {"TITLE", "Closing"},
          {"CONDUCTOR", "Conductor C"}, {"ENSEMBLE", "Orchestra O"}}},
        {"The Band/Greatest Hits/01.flac",
         {{"ARTIST", "The Band"}, {"ARTISTSORT", "Band, The"}, {"ALBUM", "Greatest Hits"}, {"TITLE", "Hit"},
          {"ALBUMARTIST", "The Band"}, {"ALBUMARTISTSORT", "Band, The"}}},
        {"Loose/untagged.flac", {}},
        // Album artists from the tracks, the second track naming its album artist's sort
        // name; and an album whose second track changes what its first gave it.
        {"The Group/Live/01.flac",
         {{"ARTIST", "The Group"}, {"ALBUM", "Live"}, {"TITLE", "Intro"}, {"DATE", "1990"}}},
        {"The Group/Live/02.flac",
         {{"ARTIST", "The Group"}, {"ALBUM", "Live"}, {"TITLE", "Encore"}, {"DATE", "1990"},
          {"ALBUMARTIST", "The Group"}, {"ALBUMARTISTSORT", "Group, The"}}},
        {"The Group/Years/01.flac",
         {{"ARTIST", "The Group"}, {"ALBUM", "Years"}, {"TITLE", "Early"}, {"DATE", "1990"}, {"COMPOSER", "Writer W"}}},
        {"The Group/Years/02.flac",
         {{"ARTIST", "Guest G"}, {"ALBUM", "Years"}, {"TITLE", "Late"}, {"DATE", "1995"}}},
    };
    for (const auto& [path, tags] : files)
        makeTaggedFlac(r + "/" + path, tags);
    makePicture(r + "/Artist One/Album One/cover.jpg", 800, 800, "red");
    makeLeaflet(r + "/Artist One/Album One/booklet.pdf");
    makePicture(r + "/Various/Mix/folder.jpg", 100, 50, "blue");

    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}, {"GENRE", "Rock"}});
    for (int i = 0; i < 230; ++i) {
        const fs::path folder = fs::path(r) / "Bulk" / ("Part " + std::to_string(i / 10));
        fs::create_directories(folder);
        fs::copy_file(seed, folder / (std::to_string(i % 10) + ".flac"));
    }
    // In path order, not the folder listing's: the stored rows must not depend on the order
    // in which a file system lists a folder (ext4 and tmpfs differ).
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(r))
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::int64_t stamp = 1500000000;
    for (const auto& path : paths)
        setModificationTime(path, stamp++ / 7 * 7);
}

// The library's rows after the fixture's import, held against the committed dump.
void expectTheCommittedRows(SyncFixture& f)
{
    f.settle();
    f.database->close();
    std::string dump = sqliteShell(f.libraryPath, dumpSql);
    replaceAll(dump, f.relRoot, "<root>");
    replaceAll(dump, f.deviceId, "<device>");

    const std::string expectedPath = sourceDir() + "/tests/fixtures/library/imported-rows.txt";
    std::ifstream in(expectedPath);
    std::stringstream expected;
    expected << in.rdbuf();
    if (dump != expected.str()) {
        const std::string actual = f.dir.file("imported-rows.txt");
        std::ofstream(actual) << dump;
        std::string diff;
        runCommand("diff " + shellQuote(expectedPath) + " " + shellQuote(actual) + " | head -40", &diff);
        ADD_FAILURE() << "rows differ from " << expectedPath << ":\n" << diff;
        if (std::getenv("CVL_WRITE_IMPORTED_ROWS"))
            std::ofstream(expectedPath) << dump;
    }
    f.database.reset();
}

TEST(ImportRows, FirstImportStoresTheCommittedRows)
{
    SyncFixture f(memoryTempFolder());
    makeTree(f);
    f.sync(f.root);
    expectTheCommittedRows(f);
}

// A WMA tagged by another program lands in its row as the library holds such values: the peak
// it gives in decibels as the ratio every other peak is, and of an orchestra and a band both
// named, the band as the track's ensemble.
TEST(ImportRows, AWmaTaggedElsewhereStoresItsPeakAsARatioAndItsBandAsTheEnsemble)
{
    SyncFixture f;
    // Made aside: the encoding's source file stays beside it.
    const std::string made = f.dir.file("made");
    fs::create_directories(made);
    const std::string encoded = makeAudioFile(made, "wma", "tagged");
    ASSERT_FALSE(encoded.empty());
    const std::string path = f.root + "/tagged.wma";
    fs::rename(encoded, path);
    bool ok = false;
    const std::string out = runPython(R"(
from mutagen.asf import ASF
f = ASF(sys.argv[1])
f['Title'] = ['Tagged']
f['Peak Level (Sample)'] = ['-6.0']
f['JR/Orchestra'] = ['Orchestra']
f['JR/Band'] = ['Band']
f.save()
)",
                                      path, &ok);
    ASSERT_TRUE(ok) << out;
    f.sync(f.root);
    EXPECT_EQ(f.text("SELECT title || '|' || printf('%.6f', replaygain_peak) || '|' || "
                     "(SELECT name FROM artists WHERE artist_id = ensemble_id) FROM tracks"),
              "Tagged|0.501187|Band");
}

// A batch whose first round is rolled back at a refused save is written again from its tracks
// as scanned: with one more file of a known album refused in the first batch, every other row,
// id and credit is the committed import's, as if that file were not there.
TEST(ImportRows, ABatchWrittenAgainAfterARefusedSaveStoresTheRowsOfAnImportWithoutTheFile)
{
    SyncFixture f(memoryTempFolder());
    makeTree(f);
    makeTaggedFlac(f.root + "/Artist One/Album One/03.flac",
                   {{"ARTIST", "Artist One"}, {"ALBUM", "Album One"}, {"TITLE", "Refused"}, {"TRACKNUMBER", "3"},
                    {"COMPOSER", "Composer X"}});
    f.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON tracks WHEN NEW.title = 'Refused' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    f.sync(f.root);
    f.exec("DROP TRIGGER refuse_one");
    expectTheCommittedRows(f);
}

// Which transaction wrote each track: the statement trace counts the connection's COMMITs,
// and a trigger stores with every new track how many had run before it. Beside it, the
// change notices the listeners receive.
struct CommitProbe {
    explicit CommitProbe(Data::LibraryDatabase& db) : database(db)
    {
        database.installChangeTracking();
        listener = database.addChangeListener([this](const Data::DbChangeSet& changes) {
            bool tracks = false;
            for (const auto& row : changes.inserted)
                if (row.table == "TRACKS") {
                    tracks = true;
                    EXPECT_TRUE(noticed.insert(row.rowid).second) << "track " << row.rowid << " noticed twice";
                }
            notices += tracks ? 1 : 0;
        });
        database.runSync([this] {
            Platform::SqliteConnection& c = database.connection();
            c.registerFunction("commits_so_far", 0, [this](Platform::SqliteFunctionCall& call) { call.resultInt64(commits); });
            sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &CommitProbe::traced, this);
            c.exec("CREATE TABLE track_commits (track_id INTEGER, commits INTEGER)");
            c.exec("CREATE TRIGGER track_commits_fill AFTER INSERT ON tracks BEGIN INSERT INTO track_commits VALUES "
                   "(new.track_id, commits_so_far()); END");
        });
    }
    ~CommitProbe()
    {
        database.removeChangeListener(listener);
        database.runSync([this] {
            Platform::SqliteConnection& c = database.connection();
            sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
            c.exec("DROP TRIGGER track_commits_fill");
            c.removeFunction("commits_so_far", 0);
        });
    }
    static int traced(unsigned, void* context, void*, void* text)
    {
        if (strncasecmp(static_cast<const char*>(text), "COMMIT", 6) == 0)
            ++static_cast<CommitProbe*>(context)->commits;
        return 0;
    }
    // The number of tracks each transaction that wrote any stored, in commit order, from
    // the rows written since the last call.
    std::vector<std::int64_t> tracksPerCommit()
    {
        std::vector<std::int64_t> sizes;
        database.runSync([&] {
            auto& c = database.connection();
            auto s = c.cachedStatement("SELECT count(*) FROM track_commits GROUP BY commits ORDER BY commits");
            while (s->stepResult() == Platform::SqliteCode::Row)
                sizes.push_back(s->columnInt64(0));
            c.exec("DELETE FROM track_commits");
        });
        return sizes;
    }

    Data::LibraryDatabase& database;
    std::uint64_t listener = 0;
    std::int64_t commits = 0;
    std::set<std::int64_t> noticed;
    int notices = 0;
};

// New copies of the seed: one in each of `folders` (below the fixture's root), named after
// the folder so that it sorts after the folder's other files.
void addSpreadFiles(SyncFixture& f, const std::string& seed, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        fs::copy_file(seed, fs::path(f.root) / folder / "9 added.flac");
}

// A time that stands still: a later pass's batches then end only by their size.
std::chrono::steady_clock::time_point frozenClock()
{
    return std::chrono::steady_clock::time_point{};
}

// A folder's first import commits once per 1,000 scanned entries; a later pass commits by
// the tracks it changed, 100 to a batch, however far apart they lie. Listeners hear of each
// row once, after its batch has committed.
TEST(ImportRows, AFirstImportCommitsPerThousandEntriesALaterPassPerHundredChangedTracks)
{
    SyncFixture f(memoryTempFolder());
    f.media->batchClock = frozenClock;
    CommitProbe probe(*f.database);
    const std::string seed = f.dir.file("seed.flac");
    ASSERT_TRUE(makeSoxTone(seed, 8000, 1, 0.02, "-b 16"));
    ASSERT_EQ(runCommand("metaflac --set-tag=ARTIST=Bulk --set-tag=ALBUM=Bulk --set-tag=TITLE=Copy " + shellQuote(seed)),
              0);
    // Music's listing (itself and Bulk), Bulk's (itself and 200 folders), then each of those
    // folders with its 10 files: 2 + 201 + 2,200 scanned entries.
    fillFolders(f.root + "/Bulk", seed, 200);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 2000);
    // A short first batch, entries 1-249 (203 folder entries, then 4 folders and 1 file of the
    // next), then 250-999 (the rest of 72 folders and 3 files of the next), 1,000-1,999 (7
    // files, 90 folders, 2 files) and the rest.
    EXPECT_EQ(probe.tracksPerCommit(), (std::vector<std::int64_t>{41, 682, 909, 368}));
    EXPECT_EQ(probe.noticed.size(), 2000u);
    EXPECT_GE(probe.notices, 1);
    EXPECT_LE(probe.notices, 4);

    struct Case {
        const char* behaviour;
        std::function<void()> change;
        std::int64_t newTracks;
        std::vector<std::int64_t> tracksPerCommit;
    };
    const std::vector<Case> cases = {
        {"five new files hundreds of entries apart commit together",
         [&] { addSpreadFiles(f, seed, {"Bulk/1003", "Bulk/1050", "Bulk/1100", "Bulk/1150", "Bulk/1199"}); }, 5, {5}},
        {"250 new files commit in batches of 100", [&] { fillFolders(f.root + "/More", seed, 25); }, 250,
         {100, 100, 50}},
        {"an unchanged tree commits nothing", [] {}, 0, {}},
    };
    std::int64_t tracks = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        c.change();
        probe.noticed.clear();
        probe.notices = 0;
        f.sync(f.root);
        tracks += c.newTracks;
        ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), tracks);
        const std::vector<std::int64_t> commits = probe.tracksPerCommit();
        EXPECT_EQ(commits, c.tracksPerCommit);
        EXPECT_EQ(probe.noticed.size(), static_cast<std::size_t>(c.newTracks));
        EXPECT_LE(probe.notices, static_cast<int>(commits.size()));
        EXPECT_EQ(probe.notices > 0, c.newTracks > 0);
    }
}

// A later pass's batch also commits once its first change has waited about a second, read
// on the pass's clock (here one that moves on a fixed step at each reading): the batch starts
// its time at its first track and commits at the first reading a second later, be that at a
// changed or an unchanged file.
TEST(ImportRows, ALaterPassCommitsABatchOnceItsFirstChangeHasWaitedASecond)
{
    struct Case {
        const char* behaviour;
        std::chrono::milliseconds step;
        std::vector<std::string> folders;  // one new file in each
        bool newFolder = false;            // ten new files in a row
        std::vector<std::int64_t> tracksPerCommit;
    };
    const std::vector<Case> cases = {
        {"a second a reading: changes apart commit one by one", std::chrono::milliseconds(1000),
         {"Bulk/1003", "Bulk/1010", "Bulk/1019"}, false, {1, 1, 1}},
        {"0.3 s a reading: ten files in a row commit in halves", std::chrono::milliseconds(300), {}, true, {5, 5}},
        {"under a second in all: one commit", std::chrono::milliseconds(50), {}, true, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SyncFixture f(memoryTempFolder());
        const std::string seed = f.dir.file("seed.flac");
        makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
        fillFolders(f.root + "/Bulk", seed, 20);
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 200);

        auto now = std::make_shared<std::atomic<std::int64_t>>(0);
        const std::chrono::milliseconds step = c.step;
        f.media->batchClock = [now, step] {
            return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(now->fetch_add(step.count()));
        };
        CommitProbe probe(*f.database);
        addSpreadFiles(f, seed, c.folders);
        if (c.newFolder)
            fillFolders(f.root + "/Late", seed, 1);
        f.sync(f.root);
        EXPECT_EQ(probe.tracksPerCommit(), c.tracksPerCommit);
    }
}

// A save refused in the middle of a first import's batch (a trigger stops the insert of two
// files of one folder) is undone alone: the rest of the batch and the batches after it are
// stored with their full-text rows, ids in order as if the refused files were not there,
// and what the refused tracks' import made before their saves (their artist and album) is
// left as it always was.
TEST(ImportRows, ASaveRefusedInsideAFirstImportsBatchIsUndoneAlone)
{
    SyncFixture f(memoryTempFolder());
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    fillFolders(f.root + "/Bulk", seed, 150);
    // Between folders 1040 and 1041, inside the first batch.
    for (const char* name : {"1.flac", "2.flac"})
        makeTaggedFlac(f.root + "/Bulk/1040 Refused/" + name,
                       {{"ARTIST", "Lone Artist"}, {"ALBUM", "Lone Album"}, {"TITLE", name}});
    f.exec("CREATE TRIGGER refuse_some BEFORE INSERT ON tracks WHEN NEW.location_rel_path LIKE '%/1040 Refused/%' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    f.sync(f.root);

    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
    EXPECT_EQ(f.count("SELECT max(track_id) FROM tracks"), 1500);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/1040 Refused/%'"), 0);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/1041/%'"), 10);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), 1500);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'copy'"), 1500);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_artists"), 1500);
    // The refused tracks' artist and album were made (ids 2 and 42) and, left without
    // tracks, went with the pass's sweep of orphans.
    EXPECT_EQ(f.text("SELECT group_concat(artist_id || ':' || name, '|') FROM (SELECT artist_id, name FROM artists "
                     "ORDER BY artist_id)"),
              "1:Bulk Artist");
    EXPECT_EQ(f.text("SELECT count(*) || ' ' || max(album_id) || ' ' || sum(album_id) FROM albums "
                     "WHERE title = 'Bulk'"),
              "150 151 11434");
    EXPECT_EQ(f.count("SELECT count(*) FROM albums WHERE title <> 'Bulk'"), 0);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");

    // Once the trigger has gone, the next pass stores them.
    f.exec("DROP TRIGGER refuse_some");
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), 1502);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'lone'"), 2);
    f.database->close();
    f.database.reset();
}

// A first import's batch reads the rows stored at its tracks' locations once, not per track:
// a row stored at one of them after the import began (here by a trigger, inside the first
// batch, at a file of the last) still refuses that file's track, which is undone alone.
TEST(ImportRows, AFirstImportStillRefusesATrackWhoseLocationWasStoredDuringIt)
{
    SyncFixture f(memoryTempFolder());
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    fillFolders(f.root + "/Bulk", seed, 150);
    f.exec("CREATE TRIGGER store_ahead AFTER INSERT ON tracks WHEN NEW.location_rel_path LIKE '%/Bulk/1000/0.flac' "
           "BEGIN INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
           "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
           "location_rel_path, parent_folder, source, file_type) VALUES ('Stored ahead', 'Stored ahead', "
           "'Stored ahead', X'00', 1, 1, 1, 1, 1, 1, 16, NEW.location_dev_or_strmid, "
           "replace(NEW.location_rel_path, '/1000/0.flac', '/1140/5.flac'), "
           "replace(NEW.parent_folder, '/1000', '/1140'), 0, NEW.file_type); END");
    f.sync(f.root);
    f.exec("DROP TRIGGER store_ahead");

    EXPECT_EQ(f.text("SELECT group_concat(title, '|') FROM tracks WHERE location_rel_path LIKE '%/Bulk/1140/5.flac'"),
              "Stored ahead");
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/1140/%'"), 10);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'copy'"), 1499);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");
    f.database->close();
    f.database.reset();
}

// A first import into an empty library writes its batches ahead to a log rather than
// flushing each commit, and gives the library its own journal back once it has ended: no log
// is left beside the file. A later pass, into a library that holds tracks, never writes ahead.
TEST(ImportRows, AFirstImportWritesAheadAndEndsInTheLibrarysOwnJournal)
{
    SyncFixture f(memoryTempFolder());
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    const auto fill = [&](const std::string& parent, int folders) {
        fillFolders(f.root + "/" + parent, seed, folders);
    };
    const std::string log = f.libraryPath + "-wal";
    // Whether the log was there as each track was inserted.
    std::vector<bool> logAtInsert;
    f.database->runSync([&] {
        Platform::SqliteConnection& c = f.database->connection();
        c.registerFunction("log_is_there", 0, [&](Platform::SqliteFunctionCall& call) {
            logAtInsert.push_back(fs::exists(log));
            call.resultInt64(0);
        });
        c.exec("CREATE TABLE log_probe (seen INTEGER)");
        c.exec("CREATE TRIGGER log_probe_fill AFTER INSERT ON tracks BEGIN INSERT INTO log_probe VALUES "
               "(log_is_there()); END");
    });
    const auto journal = [&] { return f.text("PRAGMA journal_mode"); };

    fill("Bulk", 150);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
    EXPECT_EQ(std::count(logAtInsert.begin(), logAtInsert.end(), true), 1500);
    EXPECT_EQ(journal(), "truncate");
    EXPECT_FALSE(fs::exists(log));

    logAtInsert.clear();
    fill("More", 10);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1600);
    EXPECT_EQ(std::count(logAtInsert.begin(), logAtInsert.end(), true), 0);
    EXPECT_EQ(logAtInsert.size(), 100u);
    EXPECT_EQ(journal(), "truncate");
    EXPECT_FALSE(fs::exists(log));

    f.exec("DROP TRIGGER log_probe_fill");
    f.database->runSync([&] { f.database->connection().removeFunction("log_is_there", 0); });
    f.database->close();
    f.database.reset();
}

// A first import keeps no more of the library's pages cached than its own bound, however
// large the file grows under it: the library's bound, sized for reading lists, would keep
// every page the import writes. A later pass, which reads every row of the folder first,
// keeps to a smaller bound of its own from that read on: the import's would keep the pages of
// the rows it read once. The library's own setting is back once each pass ends, and the
// pages the pass read and wrote have left the cache, which that setting would keep for the
// life of the process.
TEST(ImportRows, EveryPassKeepsNoMorePagesCachedThanItsBound)
{
    SyncFixture f(memoryTempFolder());
    constexpr std::int64_t boundKiB = 256;
    f.media->importPageCacheKiB = boundKiB;
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    const std::string librarySetting = f.text("PRAGMA cache_size");
    // The most bytes the file's page cache held as each track was inserted.
    std::int64_t mostCached = 0;
    int inserts = 0;
    f.database->runSync([&] {
        Platform::SqliteConnection& c = f.database->connection();
        c.registerFunction("cache_used", 0, [&](Platform::SqliteFunctionCall& call) {
            int now = 0;
            int highest = 0;
            sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
            mostCached = std::max<std::int64_t>(mostCached, now);
            ++inserts;
            call.resultInt64(0);
        });
        c.exec("CREATE TRIGGER cache_probe AFTER INSERT ON tracks BEGIN SELECT cache_used(); END");
    });
    const auto cachedNow = [&] {
        return f.database->runSync([&] {
            int now = 0;
            int highest = 0;
            sqlite3_db_status(f.database->connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
            return std::int64_t{now};
        });
    };
    const auto pass = [&](const std::string& parent, int folders) {
        mostCached = 0;
        inserts = 0;
        fillFolders(f.root + "/" + parent, seed, folders);
        f.sync(f.root);
        // A page or two of what the pass's end read may stay; its bound's worth would.
        EXPECT_LT(cachedNow(), boundKiB * 1024 / 8) << parent;
    };

    pass("Bulk", 150);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
    EXPECT_EQ(inserts, 1500);
    const std::int64_t fileBytes = f.count("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
    // SQLite counts each cached page with its header, which the bound leaves out.
    EXPECT_LE(mostCached, boundKiB * 1024 * 5 / 4);
    EXPECT_GT(fileBytes, 4 * boundKiB * 1024);
    EXPECT_EQ(f.text("PRAGMA cache_size"), librarySetting);

    // The rescan reads the 1,500 rows first: with the library's bound their pages would all
    // still be cached as it inserts, with the import's a bound's worth of them.
    constexpr std::int64_t rescanKiB = boundKiB * 5 / 8;
    f.media->rescanPageCacheKiB = rescanKiB;
    pass("More", 30);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1800);
    EXPECT_EQ(inserts, 300);
    EXPECT_LE(mostCached, rescanKiB * 1024 * 5 / 4);
    EXPECT_EQ(f.text("PRAGMA cache_size"), librarySetting);

    // A rescan counts its rows before it knows it is one: that count reads the location index
    // of every row once, and keeps to the rescan's bound too, not to the import's. The most the
    // cache held as the count gave its rows, in a bound below the index's size.
    constexpr std::int64_t countKiB = 32;
    f.media->rescanPageCacheKiB = countKiB;
    struct CountProbe {
        sqlite3* handle = nullptr;
        std::int64_t mostCached = 0;
        int rows = 0;
    } probe;
    const auto onRow = [](unsigned, void* context, void* statement, void*) -> int {
        auto* counting = static_cast<CountProbe*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!sql || std::string_view(sql).find("SELECT count(*), max(location_rel_path)") == std::string_view::npos)
            return 0;
        int now = 0;
        int highest = 0;
        sqlite3_db_status(counting->handle, SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
        counting->mostCached = std::max<std::int64_t>(counting->mostCached, now);
        ++counting->rows;
        return 0;
    };
    f.database->runSync([&] {
        probe.handle = f.database->connection().handle();
        sqlite3_trace_v2(probe.handle, SQLITE_TRACE_ROW, onRow, &probe);
    });
    f.sync(f.root);
    f.database->runSync([&] { sqlite3_trace_v2(probe.handle, 0, nullptr, nullptr); });
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1800);
    EXPECT_GE(probe.rows, 1);
    EXPECT_GT(f.count("SELECT sum(pgsize) FROM dbstat WHERE name = 'sqlite_autoindex_TRACKS_1'"), 3 * countKiB * 1024);
    EXPECT_LE(probe.mostCached, countKiB * 1024 * 5 / 4);
    EXPECT_EQ(f.text("PRAGMA cache_size"), librarySetting);

    f.exec("DROP TRIGGER cache_probe");
    f.database->runSync([&] { f.database->connection().removeFunction("cache_used", 0); });
    f.database->close();
    f.database.reset();
}

// A first import leaves its batches' full-text segments for its end, which merges them into
// one, also when most of the folder's files are not music; the merging setting the batches
// held is the file's own again, with no row of its own.
TEST(ImportRows, AFirstImportEndsWithOneFullTextSegmentAndItsMergeSettingAsItWas)
{
    for (const int otherFiles : {0, 30}) {
        SCOPED_TRACE(std::to_string(otherFiles) + " other files a folder");
        SyncFixture f(memoryTempFolder());
        const std::string seed = f.dir.file("seed.flac");
        makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
        fillFolders(f.root + "/Bulk", seed, 150);
        for (int i = 0; i < 150; ++i)
            for (int n = 0; n < otherFiles; ++n)
                std::ofstream(f.root + "/Bulk/" + std::to_string(1000 + i) + "/notes" + std::to_string(n) + ".txt")
                    << "not music";
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
        for (const char* table : {"tracks_fts", "artists_fts", "albums_fts"}) {
            SCOPED_TRACE(table);
            const std::string name(table);
            EXPECT_EQ(f.count("SELECT count(DISTINCT id >> 37) FROM " + name + "_data WHERE id >> 37 > 0"), 1);
            EXPECT_EQ(f.count("SELECT count(*) FROM " + name + "_config WHERE k = 'automerge'"), 0);
        }
        EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'copy'"), 1500);
    }
}

// A first import's batch inserts each track through the statement held for its set of optional
// columns: tracks whose sets change from one to the next, and come back, each store their own
// values and nothing of the track before them, and the batch is written in one round (a
// statement that did not fit its track would fail the round, which the batch then writes again
// track by track).
TEST(ImportRows, TracksOfOneBatchThatDifferInTheirColumnsEachStoreTheirOwnValuesInOneRound)
{
    struct Set {
        const char* behaviour;
        Tags tags;  // besides TITLE, ARTIST and ALBUM
        // genre|comment|grouping|track|disc|year|composer as stored, - for NULL (a file without a
        // genre or a comment stores an empty one)
        const char* stored;
    };
    const std::vector<Set> sets = {
        {"every optional column", {{"GENRE", "Jazz"}, {"COMMENT", "live"}, {"GROUPING", "Side A"},
          {"TRACKNUMBER", "3"}, {"DISCNUMBER", "2"}, {"DATE", "1999"}, {"COMPOSER", "Writer W"}},
         "Jazz|live|Side A|3|2|1999|Writer W"},
        {"none of them after all of them", {}, "||-|-|-|-|-"},
        {"a genre alone", {{"GENRE", "Rock"}}, "Rock||-|-|-|-|-"},
        {"a composer and a comment", {{"COMPOSER", "Other O"}, {"COMMENT", "demo"}}, "|demo|-|-|-|-|Other O"},
        {"numbers and a date", {{"TRACKNUMBER", "7"}, {"DISCNUMBER", "1"}, {"DATE", "2004"}}, "||-|7|1|2004|-"},
    };
    SyncFixture f(memoryTempFolder());
    // Every insert run, also one a rolled-back round undoes.
    std::int64_t inserts = 0;
    f.database->runSync([&] {
        Platform::SqliteConnection& c = f.database->connection();
        c.registerFunction("insert_seen", 0, [&](Platform::SqliteFunctionCall& call) {
            ++inserts;
            call.resultInt64(0);
        });
        c.exec("CREATE TRIGGER insert_probe AFTER INSERT ON tracks WHEN insert_seen() BEGIN SELECT 1; END");
    });
    // One folder, the sets in turn: a batch far past the size written without savepoints.
    constexpr int files = 40;
    std::string expected;
    for (int i = 0; i < files; ++i) {
        const Set& set = sets[i % sets.size()];
        Tags tags = set.tags;
        const std::string title = "Song " + std::to_string(100 + i);
        tags["TITLE"] = title;
        tags["ARTIST"] = "Singer " + std::to_string(i % 3);
        tags["ALBUM"] = "Mixed";
        makeTaggedFlac(f.root + "/Mixed/" + std::to_string(100 + i) + ".flac", tags);
        expected += title + "|" + set.stored + "|Singer " + std::to_string(i % 3) + "\n";
    }
    f.sync(f.root);
    EXPECT_EQ(inserts, files) << "the batch was written more than once";
    EXPECT_EQ(f.text("SELECT group_concat(row, char(10)) || char(10) FROM (SELECT title || '|' || ifnull(genre, '-') || "
                     "'|' || ifnull(comment, '-') || '|' || ifnull(grouping, '-') || '|' || ifnull(track_number, '-') || "
                     "'|' || ifnull(disc_number, '-') || '|' || ifnull(year, '-') || '|' || ifnull((SELECT name FROM "
                     "artists WHERE artist_id = composer_id), '-') || '|' || (SELECT group_concat(name) FROM "
                     "tracks_artists NATURAL JOIN artists WHERE tracks_artists.track_id = tracks.track_id) AS row FROM "
                     "tracks ORDER BY title)"),
              expected);
    f.exec("DROP TRIGGER insert_probe");
    f.database->runSync([&] { f.database->connection().removeFunction("insert_seen", 0); });
    f.database->close();
    f.database.reset();
}

// A first import's batches insert their tracks with the paused full-text triggers that fire
// on inserts out of the file (a table with a trigger gives every insert a statement
// transaction of its own), and put them back before each commit: the file holds them after
// the import, with their pause, and they write the rows of a later pass. A later pass's
// batches insert with them in place.
TEST(ImportRows, AFirstImportsBatchesInsertWithoutTheInsertTriggers)
{
    SyncFixture f(memoryTempFolder());
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    const char* const insertTriggers =
        "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ('tracks_fts_insert', "
        "'tracks_artists_fts_insert', 'artists_fts_insert', 'albums_fts_insert', 'albums_artists_fts_insert')";
    // How many of them the file held as each track was inserted.
    std::vector<std::int64_t> atInsert;
    f.database->runSync([&] {
        Platform::SqliteConnection& c = f.database->connection();
        c.registerFunction("insert_triggers_now", 0, [&](Platform::SqliteFunctionCall& call) {
            auto s = c.tryCachedStatement(insertTriggers);
            atInsert.push_back(s && s->stepResult() == Platform::SqliteCode::Row ? s->columnInt64(0) : -1);
            call.resultInt64(0);
        });
        c.exec("CREATE TABLE trigger_probe (seen INTEGER)");
        c.exec("CREATE TRIGGER trigger_probe_fill AFTER INSERT ON tracks BEGIN INSERT INTO trigger_probe VALUES "
               "(insert_triggers_now()); END");
    });

    fillFolders(f.root + "/Bulk", seed, 150);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1500);
    EXPECT_EQ(atInsert.size(), 1500u);
    EXPECT_EQ(std::count(atInsert.begin(), atInsert.end(), 0), 1500);
    EXPECT_EQ(f.count(insertTriggers), 5);
    EXPECT_EQ(f.count(std::string(insertTriggers) + " AND instr(sql, 'library_fts_pause') > 0"), 5);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'copy'"), 1500);

    atInsert.clear();
    makeTaggedFlac(f.root + "/Later/1.flac", {{"ARTIST", "Late Artist"}, {"ALBUM", "Late Album"}, {"TITLE", "Late"}});
    fillFolders(f.root + "/More", seed, 10);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1601);
    EXPECT_EQ(atInsert.size(), 101u);
    EXPECT_EQ(std::count(atInsert.begin(), atInsert.end(), 5), 101);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'late'"), 1);
    EXPECT_EQ(f.count("SELECT count(*) FROM artists_fts WHERE artists_fts MATCH 'late'"), 1);
    EXPECT_EQ(f.count("SELECT count(*) FROM albums_fts WHERE albums_fts MATCH 'late'"), 1);

    f.exec("DROP TRIGGER trigger_probe_fill");
    f.database->runSync([&] { f.database->connection().removeFunction("insert_triggers_now", 0); });
    f.database->close();
    f.database.reset();
}

// A batch whose commit fails (a deferred foreign key set off by a file of one folder) while
// the scan reads ahead: the batches before it stay, nothing of it or after it is stored, the
// vanished file keeps its row, the full-text triggers are back, and the next pass completes.
TEST(ImportRows, ABatchThatCannotCommitStopsTheScanAndRemovesNothing)
{
    SyncFixture f(memoryTempFolder());
    makeTaggedFlac(f.root + "/Old/old.flac", {{"TITLE", "Old"}});
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1);
    const std::string triggersSql =
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
        "AND name <> 'batch_guard_fill' ORDER BY name)";
    const std::string triggers = f.text(triggersSql);

    fs::remove(f.root + "/Old/old.flac");
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    const auto lotName = [](int lot) { return std::string(lot < 10 ? "Lot 0" : "Lot ") + std::to_string(lot); };
    for (int i = 0; i < 250; ++i) {
        const fs::path folder = fs::path(f.root) / "Bulk" / lotName(i / 10);
        fs::create_directories(folder);
        fs::copy_file(seed, folder / (std::to_string(i % 10) + ".flac"));
    }
    f.exec("CREATE TABLE batch_guard (ref INTEGER REFERENCES images(image_id) DEFERRABLE INITIALLY DEFERRED)");
    f.exec("CREATE TRIGGER batch_guard_fill AFTER INSERT ON tracks WHEN NEW.location_rel_path LIKE "
           "'%/Bulk/Lot 12/%' BEGIN INSERT INTO batch_guard VALUES (-1); END");
    f.sync(f.root);

    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Old/old.flac'"), 1);
    EXPECT_GT(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/Lot 0%'"), 0);
    for (int lot = 12; lot < 25; ++lot)
        EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/" + lotName(lot) + "/%'"),
                  0)
            << lotName(lot);
    EXPECT_EQ(f.count("SELECT count(*) FROM batch_guard"), 0);
    EXPECT_EQ(f.text(triggersSql), triggers);

    f.exec("DROP TRIGGER batch_guard_fill");
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/%'"), 250);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), 250);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), 250);
    f.database->close();
    f.database.reset();
}

// A first import hands its next batch over while one is being written. When that one cannot
// commit, the batch queued behind it writes nothing either: the scan stops where it would
// have, had the failed batch been written in place, and the next pass reads the rest.
TEST(ImportRows, ABatchQueuedBehindOneThatCannotCommitWritesNothing)
{
    SyncFixture f(memoryTempFolder());
    const std::string seed = f.dir.file("seed.flac");
    makeTaggedFlac(seed, {{"ARTIST", "Bulk Artist"}, {"ALBUM", "Bulk"}, {"TITLE", "Copy"}});
    const auto lotName = [](int lot) {
        std::string n = std::to_string(lot);
        return "Lot " + std::string(3 - n.size(), '0') + n;
    };
    for (int i = 0; i < 3500; ++i) {
        const fs::path folder = fs::path(f.root) / "Bulk" / lotName(i / 10);
        if (i % 10 == 0)
            fs::create_directories(folder);
        fs::copy_file(seed, folder / (std::to_string(i % 10) + ".flac"));
    }
    // The batch holding lot 150 cannot commit (a deferred reference to no picture), and holds
    // the database thread until the scan has handed over the batch after it.
    bool nextWasQueued = false;
    f.database->runSync([&] {
        Platform::SqliteConnection& c = f.database->connection();
        c.registerFunction("await_next_batch", 0, [&](Platform::SqliteFunctionCall& call) {
            // Bounded only so that a build that never queues it fails here rather than at the
            // test's own time limit.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(4);
            while (!(nextWasQueued = f.database->queuedTaskCount() > 0) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            call.resultInt64(-1);
        });
        c.exec("CREATE TABLE batch_guard (ref INTEGER REFERENCES images(image_id) DEFERRABLE INITIALLY DEFERRED)");
        c.exec("CREATE TRIGGER batch_guard_fill AFTER INSERT ON tracks WHEN NEW.location_rel_path LIKE "
               "'%/Bulk/Lot 150/0.flac' BEGIN INSERT INTO batch_guard VALUES (await_next_batch()); END");
    });
    f.sync(f.root);

    EXPECT_TRUE(nextWasQueued);
    EXPECT_GT(f.count("SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%/Bulk/Lot 000/%'"), 0);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE location_rel_path >= (SELECT min(location_rel_path) "
                      "FROM tracks) AND substr(location_rel_path, instr(location_rel_path, '/Lot ') + 5, 3) >= '150'"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM batch_guard"), 0);

    f.exec("DROP TRIGGER batch_guard_fill");
    f.database->runSync([&] { f.database->connection().removeFunction("await_next_batch", 0); });
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), 3500);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), 3500);
    f.database->close();
    f.database.reset();
}

}  // namespace
}  // namespace TestFile_library_sync_ImportRowsTest
}  // namespace Corvelane::Testing
