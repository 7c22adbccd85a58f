// SPDX-License-Identifier: GPL-3.0-or-later
// A library change set of 10,000 entries added to another playlist while a playlist page is
// open: the page's main-thread time for the whole set beside one membership statement,
// prepared once, over the same row ids. Interleaved repetitions; the counters hold both
// medians and their ratio (target: at most 1.5).

#include "bench/library/LibraryBench.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/pages/PlaylistDetailsPage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

// Fills a library with two playlists, opens a page on the small one and hands it a change set made
// of the large one's entries. The row ids are read back once and go both into the change set and
// into a JSON array, so the page and the statement judge the same rows. None of those rows belongs
// to the open playlist, so neither side can find a match. Queue work that the page leaves behind
// runs after the measuring, while page and database still exist.
constexpr int kEntries = 10000;

// Run in this order, as entries refer to tracks and playlists inserted before them. Playlist 1
// gets tracks 1 and 2, while playlist 2 gets all 10,000 at positions 0 to 9999. Tracks 1 and 2 are
// thus in both playlists, but as separate rows, so a test by row id tells them apart where one by
// track id would not. The 10000 in the SQL has to stay equal to kEntries.
const char* const kPlaylistChangeGenerate[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
    "INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
    "total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
    "location_rel_path, parent_folder, source, file_type) SELECT i, 'Track ' || i, 't', 'Track ' || i, "
    "collated_string('Track ' || i), 1, 1, 100, 0, 0, 1411, 44100, 16, 'dev', 'Music/' || i || '.flac', 'Music', 0, "
    "'flac' FROM n",
    "INSERT INTO playlists (playlist_id, title, type, viewtype, view_scroll_position, is_browser_expanded) VALUES "
    "(1, 'Open', 0, 1, 0, 0), (2, 'Other', 0, 1, 0, 0)",
    "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (1, 0, 1), (1, 1, 2)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
    "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 2, i - 1, i FROM n",
};

void PlaylistPageChangeSet(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const std::string path = (std::filesystem::temp_directory_path() / "cvl-playlist-change-bench.sqlite").string();
    std::shared_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        for (const char* sql : kPlaylistChangeGenerate) c.exec(sql);
        c.exec("COMMIT");
        c.exec("ANALYZE");
    });
    db->stopChangeTracking();
    Data::DbChangeSet changes;
    std::string ids = "[";
    db->runSync([&] {
        // Row ids are queried and not assumed, because playlist 1's two entries were inserted into
        // the same table first.
        SqliteStatement rows(db->connection(), "SELECT rowid FROM playlists_tracks WHERE playlist_id = 2");
        while (rows.stepResult() == Code::Row) {
            const auto rowid = rows.columnInt64(0);
            changes.inserted.push_back({"playlists_tracks", rowid});
            // A length above 1 means that an id already follows the bracket, so the text grows as
            // "[", "[3", "[3,4" with no leading comma.
            if (ids.size() > 1) ids += ',';
            ids += std::to_string(rowid);
        }
    });
    ids += "]";

    auto controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = db;
    // The 1 is the id of the small playlist from the fill, and the statement below has to be bound
    // to the same one for the sides to be comparable.
    auto page = std::make_shared<PlaylistDetailsPage>(PlaylistRef{1, "", Streaming::Service::Qobuz, false, false},
                                                      std::nullopt);
    // A plain pointer without ownership: the page is released at the end, before the controller
    // goes out of scope.
    page->appController = controller.get();
    // Gives the page a callback that does nothing, so the time holds no work of a receiver.
    page->contentChanged = [](bool) {};
    SqliteStatement* membership = nullptr;
    db->runSync([&] {
        membership = new SqliteStatement(db->connection(),
                                         "SELECT 1 FROM playlists_tracks WHERE playlist_id = ?1 AND rowid IN "
                                         "(SELECT value FROM json_each(?2)) LIMIT 1",
                                         SqliteStatement::Lifetime::Persistent);
    });
    std::unique_ptr<SqliteStatement> keep(membership);
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            9,
            [&] {
                const auto start = Bench::Clock::now();
                // Just the call itself is timed. Anything it posts to the main queue stays
                // outside, since the queue is not run inside this loop.
                page->onLibraryChanged(changes);
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                db->runSync([&] {
                    membership->reset();
                    // ?1 is the open playlist and ?2 the whole id array as one text value, which
                    // json_each unfolds into rows. One statement therefore serves a list of any
                    // length without being prepared again.
                    membership->bindInt64(1, 1).bindText(2, ids);
                    benchmark::DoNotOptimize(membership->stepResult() == Code::Row);
                });
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // Runs what the page may have queued before the page, the statement and the controller's share
    // of the database are let go.
    Dispatch::MainQueue::instance().runPending();
    db->runSync([&] { keep.reset(); });
    page.reset();
    controller->libraryDatabase.reset();
    state.counters["entries"] = kEntries;
}
BENCHMARK(PlaylistPageChangeSet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
