// SPDX-License-Identifier: GPL-3.0-or-later
// A first import whose batch throws while the database thread writes it: the pass fails, and
// the library is left as it was made (its indexes, its journal, its page cache) for the next
// pass, which stores every file.

#include "foundation/records/VignetteItem.h"
#include "library/albums/LibraryAlbumList.h"
#include "library/sync/FolderEnumeration.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FailedImportBatchTest {
namespace {

namespace fs = std::filesystem;

// With the folder's own entry, the second batch is handed over with the last file: the scan
// ends while that batch is still being written.
constexpr int files = 998;
// A batch's first round reads the rows stored at its tracks' locations at its start, once; a
// second round, after a refused save, looks each new track's location up before its save.
// Either read throws out of the batch when it fails. This is the second batch's read.
constexpr int refusedRead = 2;

// Interrupts one execution of those reads: with `batchRead`, the `at`-th batch's read;
// otherwise the `at`-th look-up of all, or of those for the file `relPath` (below the mount
// point) when one is named. Database thread only.
struct Interrupter {
    bool batchRead = true;
    int at = refusedRead;
    std::string relPath;
    int lookups = 0;
    bool armed = false;
    int interrupted = 0;

    static int traced(unsigned, void* context, void* statement, void* text)
    {
        auto* self = static_cast<Interrupter*>(context);
        const char* sql = static_cast<const char*>(text);
        const bool read = std::strncmp(sql, "SELECT location_rel_path, start_frame FROM tracks WHERE", 55) == 0;
        const bool lookup = std::strncmp(sql, "SELECT track_id FROM tracks WHERE service_id IS ?", 48) == 0;
        if (self->batchRead ? !read : !lookup)
            return 0;
        if (!self->batchRead && !self->relPath.empty()) {
            char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            const bool named = expanded && std::strstr(expanded, ("'" + self->relPath + "'").c_str());
            sqlite3_free(expanded);
            if (!named)
                return 0;
        }
        if (++self->lookups == self->at)
            self->armed = true;
        return 0;
    }
    static int progress(void* context)
    {
        auto* self = static_cast<Interrupter*>(context);
        if (!self->armed)
            return 0;
        self->armed = false;
        ++self->interrupted;
        return 1;
    }
};

// A pass over the fixture's folder with the interrupter watching the database thread.
void syncInterrupted(SyncFixture& f, Interrupter& interrupter)
{
    f.database->runSync([&] {
        sqlite3* handle = f.database->connection().handle();
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &Interrupter::traced, &interrupter);
        sqlite3_progress_handler(handle, 1, &Interrupter::progress, &interrupter);
    });
    f.sync(f.root);
    f.database->runSync([&] {
        sqlite3* handle = f.database->connection().handle();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
}

const char* const indexesSql = "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                               "ORDER BY name)";

TEST(FailedImportBatch, AFirstImportWhoseBatchThrowsLeavesTheLibraryAsMadeAndTheNextPassStoresEveryFile)
{
    SyncFixture f;
    const std::string seed = f.dir.file("seed.flac");
    ASSERT_TRUE(makeSoxTone(seed, 8000, 1, 0.02, "-b 16"));
    ASSERT_EQ(runCommand("metaflac --set-tag=ARTIST=Bulk --set-tag=ALBUM=Bulk --set-tag=TITLE=Copy " + shellQuote(seed)),
              0);
    for (int i = 0; i < files; ++i)
        fs::copy_file(seed, fs::path(f.root) / (std::to_string(1000 + i) + ".flac"));
    const std::string indexes = f.text(indexesSql);
    const std::string journal = f.text("PRAGMA journal_mode");
    const std::string cache = f.text("PRAGMA cache_size");

    Interrupter interrupter;
    syncInterrupted(f, interrupter);
    ASSERT_EQ(interrupter.interrupted, 1);

    // The failed batch went whole; the one before it stays.
    const std::int64_t stored = f.count("SELECT count(*) FROM tracks");
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, files);
    EXPECT_EQ(f.text(indexesSql), indexes);
    EXPECT_EQ(f.text("PRAGMA journal_mode"), journal);
    EXPECT_EQ(f.text("PRAGMA cache_size"), cache);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");

    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), files);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), files);
    EXPECT_EQ(f.text(indexesSql), indexes);
}

// The same failure over trees of several shapes, at several points of the import: whatever
// the failed pass committed is what a clean import of those files stores, row for row, and
// after the next pass the library is what a clean import of the whole tree stores. Neither
// holds a duplicate or an orphan, and the totals the album grid and its info line show are
// the rows.

using Tags = std::map<std::string, std::string>;

struct TreeFile {
    std::string relPath;  // below the fixture's root
    Tags tags;
};

std::string padded(int n, int width)
{
    std::string text = std::to_string(n);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

// Hundreds of folders of one to three files under six parents: album titles repeat from
// folder to folder (each folder is an album of its own), some folders name their album
// artist, some have no tags at all, and some hold a cover or a booklet.
std::vector<TreeFile> manySmallFolders()
{
    std::vector<TreeFile> files;
    for (int i = 0; i < 360; ++i) {
        const std::string folder = "Small/Group " + std::to_string(i / 70) + "/Folder " + padded(i, 3);
        for (int n = 0; n < 1 + i % 3; ++n) {
            Tags tags;
            if (i % 12 != 11) {
                tags = {{"ARTIST", "Artist " + std::to_string(i % 4)},
                        {"ALBUM", "Album " + std::to_string(i % 12)},
                        {"TITLE", "Song " + std::to_string(n)},
                        {"TRACKNUMBER", std::to_string(n + 1)}};
                if (i % 6 == 0)
                    tags["ALBUMARTIST"] = "Album Artist " + std::to_string(i % 12);
            }
            files.push_back({folder + "/" + padded(n, 2) + ".flac", tags});
        }
        if (i % 6 == 4)
            files.push_back({folder + "/cover.jpg", {}});
        if (i % 30 == 0)
            files.push_back({folder + "/booklet.pdf", {}});
    }
    return files;
}

// One folder of one album whose tracks are by three artists.
std::vector<TreeFile> oneBigFolder()
{
    std::vector<TreeFile> files;
    for (int i = 0; i < 1100; ++i)
        files.push_back({"Big/" + padded(i, 4) + ".flac",
                         {{"ARTIST", "Big Artist " + std::to_string(i % 3)},
                          {"ALBUM", "Big"},
                          {"TITLE", "Take " + std::to_string(i % 5)}}});
    return files;
}

// Albums of two discs, each disc a folder of its own: disc folders below the album's folder,
// disc folders beside each other named after the album, and sibling folders only their disc
// numbers join.
std::vector<TreeFile> albumsAcrossFolders()
{
    std::vector<TreeFile> files;
    for (int k = 0; k < 60; ++k) {
        const std::string name = padded(k, 2);
        const std::array<std::string, 2> discs = k % 3 == 0   ? std::array<std::string, 2>{"Box " + name + "/CD1",
                                                                                          "Box " + name + "/CD2"}
                                                 : k % 3 == 1 ? std::array<std::string, 2>{"Set " + name + " - CD1",
                                                                                          "Set " + name + " - CD2"}
                                                              : std::array<std::string, 2>{"Pair " + name + "/First",
                                                                                          "Pair " + name + "/Second"};
        for (int disc = 0; disc < 2; ++disc)
            for (int n = 0; n < 7; ++n) {
                Tags tags{{"ARTIST", "Across Artist " + std::to_string(k % 4)},
                          {"ALBUM", "Across " + name},
                          {"DISCNUMBER", std::to_string(disc + 1)}};
                if (k % 2 == 0)
                    tags["ALBUMARTIST"] = "Across Artist " + std::to_string(k % 4);
                files.push_back({"Across/" + discs[disc] + "/" + padded(n, 2) + ".flac", tags});
            }
    }
    return files;
}

bool isAudio(const TreeFile& file) { return file.relPath.ends_with(".flac"); }

// The files under the fixture's root, copies of one generated file per set of tags (or of one
// picture, or one booklet), with modification times that never change from run to run.
void makeTree(SyncFixture& f, const std::vector<TreeFile>& files)
{
    std::map<Tags, std::string> seeds;
    const std::string picture = f.dir.file("cover.jpg");
    const std::string booklet = f.dir.file("booklet.pdf");
    makePicture(picture, 120, 120, "green");
    makeLeaflet(booklet);
    std::int64_t stamp = 1500000000;
    for (const TreeFile& file : files) {
        auto [seed, added] = seeds.try_emplace(file.tags, f.dir.file("seed " + std::to_string(seeds.size()) + ".flac"));
        if (added)
            makeTaggedFlac(seed->second, file.tags);
        const std::string& from = isAudio(file) ? seed->second : file.relPath.ends_with(".jpg") ? picture : booklet;
        const fs::path path = fs::path(f.root) / file.relPath;
        fs::create_directories(path.parent_path());
        fs::copy_file(from, path);
        setModificationTime(path.string(), stamp++);
    }
}

// Every row of the tables the import writes, in id order, each value as SQL writes it. The
// import's clock and the bookmarks (which hold inodes) are read as whether they are set,
// pictures by their size.
std::string rowsOf(SyncFixture& f)
{
    std::string dump;
    f.database->runSync([&] {
        auto& c = f.database->connection();
        for (const char* table : {"tracks ORDER BY track_id", "albums ORDER BY album_id", "artists ORDER BY artist_id",
                                  "tracks_artists ORDER BY track_id, artist_id",
                                  "albums_artists ORDER BY album_id, artist_id", "images ORDER BY image_id",
                                  "linked_files ORDER BY album_id, type"}) {
            std::string values;
            {
                auto columns = c.cachedStatement(std::string("SELECT * FROM ") + table);
                for (int column = 0; column < columns->columnCount(); ++column) {
                    const std::string name = columns->columnName(column);
                    // Times the system set when each copy was written.
                    const bool asSet =
                        name == "added_date" || name == "file_change_time" || name.ends_with("_bookmark");
                    values += (values.empty() ? "" : " || '|' || ")
                        + (asSet ? "(" + name + " IS NOT NULL)"
                                 : name == "data" ? "length(" + name + ")" : "quote(" + name + ")");
                }
            }
            dump += std::string(table) + "\n";
            auto rows = c.cachedStatement("SELECT " + values + " FROM " + table);
            while (rows->step())
                dump += rows->columnText(0) + "\n";
        }
    });
    return dump;
}

// What the library shows: the album grid's tiles and the track total of its info line.
struct Totals {
    std::int64_t tracks = 0;
    std::int64_t albums = 0;
    bool operator==(const Totals&) const = default;
};

Totals shownTotals(SyncFixture& f)
{
    std::vector<Controller::VignetteItem> tiles;
    Data::queryLibraryItems(std::nullopt, std::nullopt, std::nullopt, false, 0, *f.database, {f.deviceId}, {}, tiles);
    return {Data::libraryTracksCountAndDuration(std::nullopt, std::nullopt, *f.database).first,
            static_cast<std::int64_t>(tiles.size())};
}

// No file stored twice, no album or artist twice, none without what refers to it, the
// file sound, and the totals shown are the rows.
void expectSoundRows(SyncFixture& f, const std::string& when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(f.count("SELECT count(*) FROM (SELECT 1 FROM tracks GROUP BY location_dev_or_strmid, location_rel_path, "
                      "start_frame HAVING count(*) > 1)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM (SELECT 1 FROM albums GROUP BY title COLLATE NOCASE, parent_dev_or_strmid, "
                      "parent_folder, is_album_computed, sort_binary_album_artists HAVING count(*) > 1)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM (SELECT 1 FROM artists GROUP BY name COLLATE NOCASE, source "
                      "HAVING count(*) > 1)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM albums WHERE album_id NOT IN (SELECT album_id FROM tracks "
                      "WHERE album_id IS NOT NULL)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM artists WHERE artist_id NOT IN (SELECT artist_id FROM tracks_artists "
                      "UNION SELECT artist_id FROM albums_artists UNION SELECT composer_id FROM tracks WHERE composer_id "
                      "IS NOT NULL UNION SELECT soloist_id FROM tracks WHERE soloist_id IS NOT NULL UNION SELECT "
                      "conductor_id FROM tracks WHERE conductor_id IS NOT NULL UNION SELECT ensemble_id FROM tracks "
                      "WHERE ensemble_id IS NOT NULL)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE album_id NOT IN (SELECT album_id FROM albums)"), 0);
    EXPECT_EQ(f.count("SELECT count(*) FROM images WHERE image_id NOT IN (SELECT frontcover_image_id FROM albums "
                      "WHERE frontcover_image_id IS NOT NULL)"),
              0);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_artists WHERE track_id NOT IN (SELECT track_id FROM tracks) OR "
                      "artist_id NOT IN (SELECT artist_id FROM artists)"),
              0);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(shownTotals(f), (Totals{f.count("SELECT count(*) FROM tracks"), f.count("SELECT count(*) FROM albums")}));
}

// A clean import of the audio files `relPaths` (below the root) of the fixture's tree, with
// the pictures and booklets of their folders, made at the tree's own place: the tree is set
// aside meanwhile and those files linked into a tree of their own, so that paths, dates and
// tags are the same.
void cleanImportOf(SyncFixture& f, const std::vector<TreeFile>& files, const std::vector<std::string>& relPaths,
                   SyncFixture& clean)
{
    std::set<std::string> folders;
    for (const std::string& relPath : relPaths)
        folders.insert(fs::path(relPath).parent_path().string());
    std::vector<std::string> linked = relPaths;
    for (const TreeFile& file : files)
        if (!isAudio(file) && folders.count(fs::path(file.relPath).parent_path().string()))
            linked.push_back(file.relPath);
    const std::string aside = f.root + " aside";
    fs::rename(f.root, aside);
    fs::create_directories(f.root);
    for (const std::string& relPath : linked) {
        const fs::path to = fs::path(f.root) / relPath;
        fs::create_directories(to.parent_path());
        fs::create_hard_link(fs::path(aside) / relPath, to);
    }
    clean.sync(f.root);
    fs::remove_all(f.root);
    fs::rename(aside, f.root);
}

// The number of each file among the entries the scan meets, from 1: every folder's listing in
// path order, the folder itself first, then its files and folders in the byte order of their
// names.
std::map<std::string, std::int64_t> entryNumbers(const std::vector<TreeFile>& files)
{
    std::map<std::string, std::set<std::string>> children;
    for (const TreeFile& file : files)
        for (fs::path at = file.relPath; !at.empty(); at = at.parent_path())
            children[at.parent_path().string()].insert(at.filename().string());
    std::vector<std::string> folders;
    for (const auto& entry : children)
        folders.push_back(entry.first);
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return Data::comparePaths(a, b) < 0; });
    std::map<std::string, std::int64_t> numbers;
    std::int64_t n = 0;
    for (const std::string& folder : folders) {
        ++n;
        for (const std::string& name : children[folder])
            numbers[folder.empty() ? name : folder + "/" + name] = ++n;
    }
    return numbers;
}

// A first import's batches hold the entries numbered below these.
constexpr std::int64_t batchEnds[] = {0, 250, 1000, 2000};

enum class FailingBatch { first = 0, middle = 1, last = 2 };

struct ShapeCase {
    const char* name;
    std::vector<TreeFile> (*tree)();
    FailingBatch failing;
    // Where the batch before the failing one ends: at a picture, which passes nothing on to
    // the batch, or in a folder with a cover, whose artwork is looked at after that batch.
    enum class End { anywhere, atPicture, inFolderWithCover } previousEnd = End::anywhere;
    // A file whose save a trigger refuses in the failing batch: the batch's first round is
    // rolled back there, and the second round's look-up of a file before it is interrupted,
    // with the round's saves before it written. Otherwise the failing batch's read is.
    bool refusedSave = false;
};

const std::vector<ShapeCase>& shapeCases()
{
    static const std::vector<ShapeCase> cases = {
        {"ManySmallFoldersFirstBatch", manySmallFolders, FailingBatch::first},
        {"ManySmallFoldersMiddleBatch", manySmallFolders, FailingBatch::middle, ShapeCase::End::atPicture},
        {"ManySmallFoldersLastBatch", manySmallFolders, FailingBatch::last, ShapeCase::End::inFolderWithCover},
        {"OneBigFolderMiddleBatch", oneBigFolder, FailingBatch::middle},
        {"AlbumsAcrossFoldersMiddleBatch", albumsAcrossFolders, FailingBatch::middle},
        {"AlbumsAcrossFoldersLastBatch", albumsAcrossFolders, FailingBatch::last},
        {"SecondRoundAfterARefusedSave", manySmallFolders, FailingBatch::middle, ShapeCase::End::atPicture, true},
    };
    return cases;
}

class FailedImportBatchShapes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FailedImportBatchShapes, StoresWhatACleanImportOfTheCommittedFilesStoresThenOfTheWholeTree)
{
    const ShapeCase& c = shapeCases()[GetParam()];
    // The audio files in the order the scan meets them: no folder of the trees holds them
    // beside folders.
    std::vector<TreeFile> files = c.tree();
    std::sort(files.begin(), files.end(),
              [](const TreeFile& a, const TreeFile& b) { return Data::comparePaths(a.relPath, b.relPath) < 0; });
    std::vector<std::string> audio;
    for (const TreeFile& file : files)
        if (isAudio(file))
            audio.push_back(file.relPath);
    // The trees of some 2,000 files, each made and removed three times over (the tree, the clean
    // import's links), in memory: on the disk their creations and removals were most of the time.
    SyncFixture f(memoryTempFolder());
    makeTree(f, files);
    // The failing batch's files lie between its first entry and its last: its read throws,
    // or, after a refused save, the look-up of one of them well inside it.
    const std::map<std::string, std::int64_t> entries = entryNumbers(files);
    const std::int64_t batchStart = batchEnds[static_cast<int>(c.failing)];
    const std::int64_t batchEnd = batchEnds[static_cast<int>(c.failing) + 1];
    std::int64_t lastEntry = 0;
    for (const auto& entry : entries)
        lastEntry = std::max(lastEntry, entry.second);
    ASSERT_LT(lastEntry, batchEnds[3]) << "a fourth batch";
    std::size_t before = 0;
    while (before < audio.size() && entries.at(audio[before]) < batchStart)
        ++before;
    const std::size_t target = before + 30;
    ASSERT_LT(target + 2, audio.size());
    ASSERT_LT(entries.at(audio[target + 2]), batchEnd) << "the failing batch's files";
    if (c.previousEnd == ShapeCase::End::atPicture) {
        const auto last = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& entry) { return entry.second == batchStart - 1; });
        ASSERT_NE(last, entries.end());
        ASSERT_TRUE(last->first.ends_with(".jpg")) << last->first;
    }
    if (c.previousEnd == ShapeCase::End::inFolderWithCover) {
        ASSERT_GT(before, 0u);
        ASSERT_TRUE(entries.count(fs::path(audio[before - 1]).parent_path().string() + "/cover.jpg")) << audio[before - 1];
    }
    const std::string refusedPath = audio[target + 2];
    const std::string refuseSql = "CREATE TRIGGER refuse_one BEFORE INSERT ON tracks WHEN NEW.location_rel_path = '"
        + f.relRoot + "/" + refusedPath + "' BEGIN SELECT RAISE(ABORT, 'refused'); END";
    if (c.refusedSave)
        f.exec(refuseSql);

    Interrupter interrupter;
    interrupter.batchRead = !c.refusedSave;
    interrupter.relPath = f.relRoot + "/" + audio[target];
    interrupter.at = c.refusedSave ? 1 : static_cast<int>(c.failing) + 1;
    syncInterrupted(f, interrupter);
    ASSERT_EQ(interrupter.interrupted, 1);

    // Every batch before the failed one stays, whatever kind of entry it ended at.
    const std::int64_t committed = f.count("SELECT count(*) FROM tracks");
    EXPECT_EQ(committed, static_cast<std::int64_t>(before));
    expectSoundRows(f, "after the failed pass");
    {
        // The files the scan met first, every one of them up to the failed batch.
        std::vector<std::string> stored;
        const std::string storedPaths = f.text("SELECT group_concat(substr(location_rel_path, "
                                               + std::to_string(f.relRoot.size() + 2)
                                               + "), char(10)) FROM (SELECT location_rel_path FROM tracks ORDER BY "
                                                 "track_id)");
        for (std::size_t at = 0; at < storedPaths.size();) {
            const std::size_t end = std::min(storedPaths.find('\n', at), storedPaths.size());
            stored.push_back(storedPaths.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(stored, std::vector<std::string>(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(before)));
        SyncFixture clean(memoryTempFolder());
        if (c.refusedSave)
            clean.exec(refuseSql);
        cleanImportOf(f, files, stored, clean);
        EXPECT_EQ(rowsOf(f), rowsOf(clean)) << "after the failed pass";
        EXPECT_EQ(shownTotals(f), shownTotals(clean));
    }

    f.sync(f.root);
    expectSoundRows(f, "after the next pass");
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), static_cast<std::int64_t>(audio.size()) - (c.refusedSave ? 1 : 0));
    SyncFixture clean(memoryTempFolder());
    if (c.refusedSave)
        clean.exec(refuseSql);
    clean.sync(f.root);
    EXPECT_EQ(rowsOf(f), rowsOf(clean)) << "after the next pass";
    EXPECT_EQ(shownTotals(f), shownTotals(clean));
}

INSTANTIATE_TEST_SUITE_P(Trees, FailedImportBatchShapes, ::testing::Range<std::size_t>(0, shapeCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return shapeCases()[info.param].name; });

}  // namespace
}  // namespace TestFile_library_sync_FailedImportBatchTest
}  // namespace Corvelane::Testing
