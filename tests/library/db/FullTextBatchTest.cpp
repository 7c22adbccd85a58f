// SPDX-License-Identifier: GPL-3.0-or-later
// A batch whose full-text rows are written at its end: the rows equal what the triggers
// write row by row, and the triggers work again whether the batch commits or not.

#include "library/db/FullTextBatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_db_FullTextBatchTest {
namespace {

const char* const triggerNames = "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                                 "'trigger' ORDER BY name)";
const char* const fullTextRows =
    "SELECT (SELECT group_concat(rowid || ':' || title || ':' || ifnull(album, '') || ':' || ifnull(artists, ''), "
    "'|') FROM tracks_fts) || ' / ' || (SELECT group_concat(rowid || ':' || title || ':' || ifnull(artists, ''), '|') "
    "FROM albums_fts) || ' / ' || (SELECT group_concat(rowid || ':' || name || ':' || is_composer, '|') FROM "
    "artists_fts)";

// Rows stored before the batch, which it then only updates.
void writeEarlierRows(LibraryFile& f)
{
    insertTrack(*f.db, "Old", std::nullopt, 0, "z/1.flac");
    insertArtist(*f.db, "Prior");
}

// The same writes, run plainly or inside a deferred batch.
void writeRows(LibraryFile& f)
{
    execSql(*f.db, "UPDATE tracks SET title = 'Old (Edit)' WHERE title = 'Old'");
    execSql(*f.db, "UPDATE artists SET is_composer = 1 WHERE name = 'Prior'");
    const auto artist = insertArtist(*f.db, "Singer");
    const auto album = insertAlbum(*f.db, "Record");
    linkAlbumArtist(*f.db, album, artist);
    const auto first = insertTrack(*f.db, "One", album, 0, "a/1.flac");
    linkTrackArtist(*f.db, first, artist);
    const auto second = insertTrack(*f.db, "Two", album, 0, "a/2.flac");
    linkTrackArtist(*f.db, second, artist);
    insertTrack(*f.db, "Elsewhere", std::nullopt, 1, "b/1.flac");
    execSql(*f.db, "UPDATE albums SET title = 'Record (Remaster)' WHERE album_id = " + std::to_string(album));
    // Several artists come in their sort order, not in the order they were linked; none
    // leaves the text empty.
    const auto zed = insertArtist(*f.db, "Zed", 0, std::string("Aardvark"));
    const auto duet = insertTrack(*f.db, "Duet", album, 0, "a/3.flac");
    linkTrackArtist(*f.db, duet, artist);
    linkTrackArtist(*f.db, duet, zed);
    linkAlbumArtist(*f.db, album, zed);
    insertTrack(*f.db, "Nobody's", album, 0, "a/4.flac");
    execSql(*f.db, "UPDATE tracks SET title = 'Two (Live)' WHERE track_id = " + std::to_string(second));
    execSql(*f.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(artist));
    execSql(*f.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(first));
}

TEST(FullTextBatch, WritesTheTriggersRowsAndRestoresTheTriggers)
{
    LibraryFile plain;
    const std::string triggers = queryText(*plain.db, triggerNames);
    writeEarlierRows(plain);
    const std::string before = queryText(*plain.db, fullTextRows);
    writeRows(plain);
    const std::string expected = queryText(*plain.db, fullTextRows);
    ASSERT_NE(expected.find("Two (Live)"), std::string::npos);
    ASSERT_NE(expected.find("Old (Edit)"), std::string::npos);
    ASSERT_NE(expected.find("Duet:Record (Remaster):Zed, Singer"), std::string::npos) << expected;
    ASSERT_NE(expected.find(":Record (Remaster):Zed, Singer"), std::string::npos) << expected;
    ASSERT_NE(expected.find("Nobody's:Record (Remaster): / "), std::string::npos) << expected;

    struct Case {
        const char* name;
        bool commit;
    };
    for (const Case& c : {Case{"committed", true}, Case{"rolled back", false}}) {
        SCOPED_TRACE(c.name);
        LibraryFile batched;
        writeEarlierRows(batched);
        std::optional<Data::FullTextBatch> batch;
        batched.db->runSync([&] {
            batched.db->connection().execIgnoringResult("BEGIN TRANSACTION");
            batch.emplace(*batched.db);
            return true;
        });
        ASSERT_TRUE(batch->deferred());
        writeRows(batched);
        // The triggers stood down: nothing of the batch is in the index before its end.
        EXPECT_EQ(queryText(*batched.db, triggerNames), triggers);
        EXPECT_EQ(queryText(*batched.db, fullTextRows), before);
        const bool finished = batched.db->runSync([&] {
            const bool ok = !c.commit || batch->finish();
            batched.db->connection().execIgnoringResult(c.commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
            return ok;
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(queryText(*batched.db, triggerNames), triggers);
        EXPECT_EQ(queryText(*batched.db, fullTextRows), c.commit ? expected : before);
        EXPECT_EQ(queryInt(*batched.db, "SELECT count(*) FROM tracks"), c.commit ? 5 : 1);
        EXPECT_EQ(queryInt(*batched.db, "SELECT count(*) FROM sqlite_master WHERE name = 'library_fts_pause'"),
                  c.commit ? 1 : 0);
        if (c.commit) {
            EXPECT_EQ(queryInt(*batched.db, "SELECT count(*) FROM library_fts_pause"), 0);
        }
        // The triggers work again after the batch.
        insertTrack(*batched.db, "After", std::nullopt, 0, "c/1.flac");
        EXPECT_EQ(queryInt(*batched.db, "SELECT count(*) FROM tracks_fts WHERE title = 'After'"), 1);
    }
}

// Batches after the first change no schema: a schema change makes SQLite prepare every
// statement of the connection again, which is what pausing rather than dropping saves.
TEST(FullTextBatch, OnlyTheFirstBatchChangesTheSchema)
{
    LibraryFile f;
    std::vector<std::int64_t> versions;
    for (const char* title : {"First", "Second", "Third"}) {
        SCOPED_TRACE(title);
        const bool finished = f.db->runSync([&] {
            f.db->connection().execIgnoringResult("BEGIN TRANSACTION");
            Data::FullTextBatch batch(*f.db);
            insertTrack(*f.db, title, std::nullopt, 0, std::string("a/") + title + ".flac");
            const bool ok = batch.deferred() && batch.finish();
            f.db->connection().execIgnoringResult("COMMIT TRANSACTION");
            return ok;
        });
        EXPECT_TRUE(finished);
        versions.push_back(queryInt(*f.db, "PRAGMA schema_version"));
        EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks_fts WHERE title = '" + std::string(title) + "'"), 1);
    }
    EXPECT_EQ(versions[1], versions[0]);
    EXPECT_EQ(versions[2], versions[0]);
    // Outside a batch the triggers write the index row by row, as ever.
    insertTrack(*f.db, "Live", std::nullopt, 0, "b/1.flac");
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks_fts WHERE title = 'Live'"), 1);
}

// The segments of the tracks' index: FTS5 numbers each in the high bits of its pages' ids.
const char* const trackSegments = "SELECT count(DISTINCT id >> 37) FROM tracks_fts_data WHERE id >> 37 > 0";
const char* const mergeSetting = "SELECT ifnull((SELECT v FROM tracks_fts_config WHERE k = 'automerge'), 'none')";

// Batches of tracks with words of their own, committed or rolled back, their merging held or
// not. FTS5 merges after a number of pages written, not of segments: the index's pages are
// made small so that a few batches reach it.
void writeBatches(LibraryFile& f, int count, bool hold, bool commit)
{
    static int written = 0;
    for (int i = 0; i < count; ++i) {
        const std::string tag = std::string(hold ? "held" : "free") + (commit ? "" : " undone");
        const bool finished = f.db->runSync([&] {
            f.db->connection().execIgnoringResult("BEGIN TRANSACTION");
            Data::FullTextBatch batch(*f.db);
            for (int track = 0; track < 40; ++track, ++written) {
                const std::string title = "Batch " + tag + " w" + std::to_string(written) + "x";
                insertTrack(*f.db, title, std::nullopt, 0, "a/" + std::to_string(written) + ".flac");
            }
            const bool ok = batch.deferred() && (!hold || batch.holdMerges()) && batch.finish();
            f.db->connection().execIgnoringResult(commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
            return ok;
        });
        EXPECT_TRUE(finished) << tag;
    }
}

// A pass that merges every segment at its end holds the merging of its batches: each batch
// leaves its own segment, and the stored setting, none or the user's, is as it was after
// every commit and every rollback, and merging goes on as before after them.
TEST(FullTextBatch, HeldMergesLeaveEachBatchsSegmentAndTheSettingAsItWas)
{
    for (const char* stored : {"none", "2"}) {
        SCOPED_TRACE(std::string("stored setting: ") + stored);
        LibraryFile f;
        execSql(*f.db, "INSERT INTO tracks_fts(tracks_fts, rank) VALUES('pgsz', 32)");
        if (std::string(stored) != "none")
            execSql(*f.db, std::string("INSERT INTO tracks_fts(tracks_fts, rank) VALUES('automerge', ") + stored + ")");
        ASSERT_EQ(queryText(*f.db, mergeSetting), stored);
        const std::int64_t before = queryInt(*f.db, trackSegments);

        writeBatches(f, 8, true, true);
        EXPECT_EQ(queryInt(*f.db, trackSegments), before + 8);
        EXPECT_EQ(queryText(*f.db, mergeSetting), stored);
        EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'held'"), 320);

        writeBatches(f, 1, true, false);
        EXPECT_EQ(queryText(*f.db, mergeSetting), stored);
        EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'undone'"), 0);

        // Unheld, the batches' segments are merged as FTS5 merges them.
        writeBatches(f, 8, false, true);
        EXPECT_LT(queryInt(*f.db, trackSegments), before + 16);
        EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'batch'"), 640);
        EXPECT_EQ(queryText(*f.db, mergeSetting), stored);
    }
}

// A track stored with the id given.
void insertTrackAt(LibraryFile& f, std::int64_t id, const std::string& title)
{
    execSql(*f.db, "INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, last_frame, "
                   "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES ("
                       + std::to_string(id) + ", '" + title + "', '" + title + "', '" + title + "', collated_string('"
                       + title + "'), 1000, 1000, 1.0, 0, 1411, 44100, 16, 'dev', 'ids/" + title + ".flac', '', 0, "
                       "'flac')");
}

// The batch's new rows are taken by runs of consecutive ids: rows new in the batch on both
// sides of one stored before it each get their full-text row once, and the earlier row keeps
// its own, as the triggers leave them.
TEST(FullTextBatch, NewRowsOnBothSidesOfAnEarlierOneEachGetTheirRowOnce)
{
    const auto earlier = [](LibraryFile& f) { insertTrackAt(f, 20, "Between"); };
    const auto batchRows = [](LibraryFile& f) {
        insertTrackAt(f, 10, "Ten");
        insertTrackAt(f, 11, "Eleven");
        insertTrackAt(f, 13, "Thirteen");
        insertTrack(*f.db, "After", std::nullopt, 0, "ids/after.flac");
        insertTrack(*f.db, "Later", std::nullopt, 0, "ids/later.flac");
    };
    const char* const rows = "SELECT group_concat(rowid || ':' || title, '|') FROM (SELECT rowid, title FROM "
                             "tracks_fts ORDER BY rowid)";
    LibraryFile plain;
    earlier(plain);
    batchRows(plain);
    const std::string expected = queryText(*plain.db, rows);
    ASSERT_EQ(expected, "10:Ten|11:Eleven|13:Thirteen|20:Between|21:After|22:Later");

    LibraryFile batched;
    earlier(batched);
    const bool finished = batched.db->runSync([&] {
        batched.db->connection().execIgnoringResult("BEGIN TRANSACTION");
        Data::FullTextBatch batch(*batched.db);
        batchRows(batched);
        const bool ok = batch.deferred() && batch.finish();
        batched.db->connection().execIgnoringResult(ok ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
        return ok;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(queryText(*batched.db, rows), expected);
}

TEST(FullTextBatch, OutsideATransactionNothingIsDeferred)
{
    LibraryFile f;
    const std::string triggers = queryText(*f.db, triggerNames);
    const bool deferred = f.db->runSync([&] { return Data::FullTextBatch(*f.db).deferred(); });
    EXPECT_FALSE(deferred);
    EXPECT_EQ(queryText(*f.db, triggerNames), triggers);
}

}  // namespace
}  // namespace TestFile_library_db_FullTextBatchTest
}  // namespace Corvelane::Testing
