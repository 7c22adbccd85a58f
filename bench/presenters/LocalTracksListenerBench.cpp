// SPDX-License-Identifier: GPL-3.0-or-later
// A plain playlist of 100,000 library tracks shown as its track table, and a change set of
// 10,000 deleted tracks of which none is listed (the listener cannot stop early). Ours is the
// list's listener deciding whether to reload; the other side asks the database the same
// question with one statement prepared once: whether any playlists_tracks row of the playlist
// names one of the deleted ids (bound as one JSON array). Interleaved repetitions; the
// counters hold both medians and their ratio.

#include "bench/library/LibraryBench.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/TracksLocalListModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

// Builds one generated library, loads its playlist into a list model on the main queue, and then
// puts the same set of deleted ids to the model and to a statement. ListenerLibrary prepares the
// database and holds it for the benchmark function, which makes the change set and the JSON text
// in one loop so that both sides get identical ids. The model has to finish loading before
// anything is timed, because the listener works on the loaded rows. Each side leaves its answer in
// a flag, and a yes from either one turns the run into an error.
constexpr int kListedTracks = 100000;
constexpr int kDeletedTracks = 10000;

// Held as a function static by the benchmark, so the costly fill happens once per process and the
// database outlives the model and the statement made from it.
struct ListenerLibrary {
    std::string path = (std::filesystem::temp_directory_path() / "cvl-local-tracks-listener-bench.sqlite").string();
    std::shared_ptr<Data::LibraryDatabase> db;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::int64_t playlistId = 0;

    ListenerLibrary()
    {
        // The thread that builds this fixture is the one that later runs the main queue with
        // runUntil, so the queue is bound to it before any other work.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        db = Bench::newBenchLibrary(path);
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            // The recursion starts at 1 and stops at kListedTracks, so track ids are exactly 1 to
            // 100000; the deleted ids chosen later depend on that. Lengths cycle from 100 to 399
            // seconds: track 299 gets 399 and track 300 gets 100 again. collated_string is no
            // SQLite built-in, so the connection has to provide it.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kListedTracks) +
                   ") INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, last_frame, "
                   "length_frames, total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT i, 'Track ' || "
                   "i, 't', 'Track ' || i, collated_string('Track ' || i), 1, 1, 100 + i % 300, 0, 0, 1411, 44100, "
                   "16, 'dev', 'Music/' || i || '.flac', 'Music', 0, 'flac' FROM n");
            c.exec("INSERT INTO playlists (title, type) VALUES ('Long', 0)");
            // MAX(playlist_id) picks the playlist inserted just above. The track id serves as the
            // position too, which keeps positions unique and in track order.
            c.exec("INSERT INTO playlists_tracks (playlist_id, track_id, position) SELECT "
                   "(SELECT MAX(playlist_id) FROM playlists), track_id, track_id FROM tracks");
            c.exec("COMMIT");
            // Gathers table statistics once the rows are in, so that the query planner knows the
            // real sizes when later statements are prepared.
            c.exec("ANALYZE");
        });
        db->stopChangeTracking();
        preferences = std::make_shared<Data::LibraryPreferences>(*db);
        playlistId = db->runSync([&] {
            SqliteStatement last(db->connection(), "SELECT MAX(playlist_id) FROM playlists");
            // An aggregate without GROUP BY yields exactly one row, so the step result needs no
            // check.
            last.stepResult();
            return last.columnInt64(0);
        });
    }
};

void LocalTracksListener(benchmark::State& state)
{
    static ListenerLibrary lib;
    auto model = std::make_shared<TracksLocalListModel>(nullptr, ListModelMode::RemoteRequest, lib.playlistId, lib.db,
                                                        lib.preferences);
    model->reload(false);
    // Loading finishes through the main queue, so this thread has to run it while waiting. The row
    // count is checked too, since a shorter list would give the listener less to search and make
    // its time meaningless.
    if (!Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::minutes(5)) ||
        model->rows.size() != static_cast<std::size_t>(kListedTracks)) {
        state.SkipWithError("the list did not load its tracks");
        return;
    }
    // Deleted tracks that the list does not show: every one is looked at.
    Data::DbChangeSet changes;
    std::string ids = "[";
    for (int i = 0; i < kDeletedTracks; ++i) {
        // Ids run from 100001 to 110000, directly above the highest listed id, so the two ranges
        // cannot overlap.
        const std::int64_t id = kListedTracks + 1 + i;
        changes.deleted.push_back({"TRACKS", id});
        ids += (i ? "," : "") + std::to_string(id);
    }
    ids += "]";
    // The statement is created inside runSync, where the connection may be used, but has to
    // outlive that call; the plain pointer carries it out to the unique_ptr below.
    SqliteStatement* anyListed = nullptr;
    lib.db->runSync([&] {
        anyListed = new SqliteStatement(lib.db->connection(),
                                        "SELECT 1 FROM playlists_tracks WHERE playlist_id = ? AND track_id IN "
                                        "(SELECT value FROM json_each(?)) LIMIT 1",
                                        SqliteStatement::Lifetime::Persistent);
    });
    std::unique_ptr<SqliteStatement> keep(anyListed);

    // Both start as true, the failing answer, so a side that never ran would be reported as an
    // error and not pass unnoticed.
    bool ourReload = true, rawFound = true;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                const auto start = Bench::Clock::now();
                model->libraryChanged(changes);
                // The loading flag is read as the listener's answer: still false right after the
                // call means that no reload was begun.
                ourReload = model->loading.load();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                lib.db->runSync([&] {
                    // SQLite refuses new bindings on a statement that has been stepped and not
                    // reset, so the previous repetition's run is ended first.
                    anyListed->reset();
                    anyListed->bindInt64(1, lib.playlistId);
                    anyListed->bindText(2, ids);
                    rawFound = anyListed->stepResult() == Code::Row;
                });
                return Bench::secondsSince(start);
            });
        // With UseManualTime the library reports what is set here, so the benchmark's own time is
        // the median of the listener's side and leaves out the statement's.
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // Finalised through runSync, as it was prepared, and not by the unique_ptr's destructor on
    // this thread at the end of the function.
    lib.db->runSync([&] { keep.reset(); });
    if (ourReload || rawFound) state.SkipWithError("a deleted track was taken for a listed one");
    state.counters["rows"] = static_cast<double>(model->rows.size());
    state.counters["deleted"] = kDeletedTracks;
}
BENCHMARK(LocalTracksListener)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
