// SPDX-License-Identifier: GPL-3.0-or-later
// The whole library's count and seconds read behind other work, a slice a task: the same
// figures as one statement over the file, what another thread asks meanwhile answered before
// the pass ends, and a write between two slices counted.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace TestFile_library_playlists_LibraryFiguresBehindTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

using Figures = std::pair<std::int32_t, double>;

// 13,000 library tracks on 1,300 albums (ten each, in id order) but every 97th on none, and
// 300 streaming tracks that never count; lengths of quarter seconds, each different. Made once
// for the process, closed, and copied for each fixture: the inserts with their full-text and
// sort-key triggers were most of what the tests cost.
const std::string& filledLibrary()
{
    static TempDir dir;
    static const std::string path = [] {
        const std::string made = dir.file("filled.sqlite");
        auto db = makeNewLibrary(made);
        execSql(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
                     "INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                     "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, is_album_computed) "
                     "SELECT i, 'Album ' || i, 'album ' || i, 'Album ' || i, 'album ' || i, 'dev', 'Music/' || i, "
                     "44100, 16, 0, 1 FROM n");
        execSql(*db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 13299) "
                     "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, "
                     "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                     "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) "
                     "SELECT 'T' || i, 't' || i, 'T' || i, 't' || i, "
                     "CASE WHEN i % 97 = 0 THEN NULL ELSE 1 + (i % 13000) / 10 END, 1000, 1000, "
                     "60 + (i % 1000) * 0.25, 0, 1411, 44100, 16, 'dev', 'T' || i || '.flac', '', "
                     "CASE WHEN i >= 13000 THEN 1 ELSE 0 END, 'flac' FROM n");
        db->close();
        return made;
    }();
    return path;
}

// A copy of the filled library, opened as the program opens its library.
std::unique_ptr<LibraryDatabase> openedCopy(const std::string& path)
{
    std::filesystem::copy_file(filledLibrary(), path);
    auto db = std::make_unique<LibraryDatabase>(path);
    db->registerSqlFunctions();
    db->ensureSqlFunctions();
    return db;
}

struct Fixture {
    TempDir dir;
    std::unique_ptr<LibraryDatabase> opened = openedCopy(dir.file("library.sqlite"));
    LibraryDatabase& db = *opened;

    // What one statement over the file says now, beside every kept figure.
    Figures truth()
    {
        return db.runSync([this] {
            Platform::SqliteStatement s(db.connection(),
                                        "SELECT count(*), total(total_time_seconds) FROM tracks NOT INDEXED "
                                        "WHERE source = 0");
            EXPECT_EQ(s.stepResult(), Platform::SqliteCode::Row);
            return Figures{static_cast<std::int32_t>(s.columnInt64(0)), s.columnDouble(1)};
        });
    }
};

// Starts the pass over `library` (the library's tracks view); the future answers once it has.
std::future<std::optional<Figures>> readBehind(const Playlist& library)
{
    auto answer = std::make_shared<std::promise<std::optional<Figures>>>();
    auto future = answer->get_future();
    library.readTracksCountAndDurationBehind(true, std::nullopt,
                                             [answer](std::optional<Figures> figures) { answer->set_value(figures); });
    return future;
}

std::future<std::optional<Figures>> readBehind(LibraryDatabase& db)
{
    return readBehind(Playlist::localLibrary(db, 1));
}

bool answered(const std::future<std::optional<Figures>>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

TEST(LibraryFiguresBehind, TheWholeLibraryInSlicesWithWhatIsAskedMeanwhileAnsweredBeforeTheEnd)
{
    Fixture f;
    const Figures expected = f.truth();
    ASSERT_EQ(expected.first, 13000);
    // Asked while the pass runs: answered between two slices, before the pass is over. The
    // database thread held until both are queued, the pass's first slice and then the question,
    // which the first slice's next one queues behind: asked from this thread once the pass
    // ran, the question could come after the whole pass on a loaded machine.
    const Playlist library = Playlist::localLibrary(f.db, 1);
    std::promise<void> go;
    f.db.runAsync([held = go.get_future().share()] { held.wait(); });
    auto figures = readBehind(library);
    std::promise<bool> asked;
    f.db.runBehind([&figures, &asked] { asked.set_value(answered(figures)); });
    go.set_value();
    EXPECT_FALSE(asked.get_future().get()) << "the question waited for the whole pass";
    ASSERT_EQ(figures.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    const auto read = figures.get();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, expected.first);
    EXPECT_DOUBLE_EQ(read->second, expected.second);
    // The same figures by the one statement the header read before, kept or not.
    const Figures whole = Playlist::localLibrary(f.db, 1).tracksCountAndDuration(true);
    EXPECT_EQ(whole.first, expected.first);
    EXPECT_DOUBLE_EQ(whole.second, expected.second);

    // Kept figures follow a write: a track more, and a second pass finds it too.
    insertTrack(f.db, "one more");
    const Figures after = f.truth();
    EXPECT_EQ(after.first, expected.first + 1);
    EXPECT_EQ(Playlist::localLibrary(f.db, 1).tracksCountAndDuration(true).first, after.first);
    auto again = readBehind(f.db);
    ASSERT_EQ(again.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    const auto reread = again.get();
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->first, after.first);
    EXPECT_DOUBLE_EQ(reread->second, after.second);
}

// A write that lands between two slices, on tracks the pass has already added up: counted, as
// the pass begins again.
TEST(LibraryFiguresBehind, AWriteBetweenTwoSlicesIsCounted)
{
    const struct {
        const char* behaviour;
        const char* sql;
    } cases[] = {
        {"a track on no album added", "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, "
                                      "last_frame, length_frames, total_time_seconds, modified_date, bitrate, "
                                      "sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, "
                                      "parent_folder, source, file_type) VALUES ('new', 'new', 'new', 'new', 1000, "
                                      "1000, 999.5, 0, 1411, 44100, 16, 'dev', 'new.flac', '', 0, 'flac')"},
        {"the tracks on no album longer", "UPDATE tracks SET total_time_seconds = total_time_seconds + 100 "
                                          "WHERE album_id IS NULL"},
        {"the tracks on no album deleted", "DELETE FROM tracks WHERE album_id IS NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Fixture f;
        const Figures before = f.truth();
        // The database thread held until both are queued: the pass's first slice (the tracks on
        // no album), then the write, which the first slice's next one queues behind. Written
        // from this thread once the pass ran, the write could come after the whole pass on a
        // loaded machine.
        const Playlist library = Playlist::localLibrary(f.db, 1);
        std::promise<void> go;
        f.db.runAsync([held = go.get_future().share()] { held.wait(); });
        auto figures = readBehind(library);
        f.db.runBehind([&f, sql = std::string(c.sql)] { execSql(f.db, sql); });
        go.set_value();
        ASSERT_EQ(figures.wait_for(std::chrono::minutes(1)), std::future_status::ready);
        const auto read = figures.get();
        const Figures expected = f.truth();
        ASSERT_NE(expected, before);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->first, expected.first);
        EXPECT_DOUBLE_EQ(read->second, expected.second);
    }
}

}  // namespace TestFile_library_playlists_LibraryFiguresBehindTest
