// SPDX-License-Identifier: GPL-3.0-or-later
// The first page of a track search over 100,000 library tracks (a tenth of them titled with
// the searched word) and three fake catalogues that answer 1,000 results each after 50 ms on
// a thread of their own, beside the bare full-text search of the same words for the same
// page plus the same 50 ms (target: at most 1.3). Then the folders browser's tree of 10
// watched folders over the same tracks (spread over 1,000 folders), beside SELECT DISTINCT
// of their folders prepared once (target: at most 2). Interleaved repetitions; the counters
// hold both medians and their ratio.

#include "bench/library/LibraryBench.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/LocalFoldersBrowseListModel.h"
#include "presenters/lists/TracksSearchListModel.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

// Compares two presenter list models with plain SQLite work over one generated library, which is
// built on first use and then shared by both benchmarks. Each benchmark alternates its model with
// the bare statement inside a single benchmark iteration, and hands the median of the model's
// turns to the library as the iteration's time. Row counts leave the timed lambdas through
// captured variables and are checked after the loop, so a ratio between unequal results is
// reported as an error. The thread that first builds the library becomes the main queue's thread,
// and the search must be awaited by pumping that queue there.
constexpr auto kCatalogLatency = std::chrono::milliseconds(50);

// A catalogue of 1,000 tracks titled with the word, each page answered after the latency.
class SlowCatalog final : public Streaming::UnavailableServiceClient {
public:
    explicit SlowCatalog(Streaming::Service service) : UnavailableServiceClient(service) {}
    std::int32_t pageSize() const override { return 100; }
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t>,
                       bool, SearchCallback callback) override
    {
        // The thread is detached and reads the service through this, so the catalogue has to
        // outlive every answer still pending. The text is copied because the caller's reference
        // may be gone after the sleep.
        std::thread([this, text, offset, limit, callback] {
            std::this_thread::sleep_for(kCatalogLatency);
            SearchResults results;
            results.tracksTotal = 1000;
            // The page is cut at the end of the catalogue: offset 950 with limit 100 yields tracks
            // 950 to 999, and offset 1000 yields none, while tracksTotal stays 1000.
            for (std::int64_t i = offset; i < offset + limit && i < 1000; ++i) {
                Data::Track track;
                track.type = Data::TrackType::streamingTrack;
                track.objectSource = Data::ObjectSource::streamingTemp;
                track.service = serviceId();
                track.title = text + " streamed " + std::to_string(i);
                track.locationDevOrStreamingId = std::to_string(i);
                results.tracks.push_back(std::move(track));
            }
            // The callback runs on this worker thread, not on the main queue, so the receiver has
            // to do its own hand-over.
            callback(true, std::move(results));
        }).detach();
    }
};

struct SearchLibrary {
    std::string path = (std::filesystem::temp_directory_path() / "cvl-search-lists-bench.sqlite").string();
    std::shared_ptr<Data::LibraryDatabase> db;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::map<Streaming::Service, std::shared_ptr<Streaming::StreamingServiceClient>> clients;

    SearchLibrary()
    {
        // Must happen on the thread that runs the benchmarks, because the search benchmark later
        // pumps this queue with runUntil.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        db = Bench::newBenchLibrary(path);
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            // Row 1234 becomes 'Track 1234' in 'Music 4/Album 234', and row 1230 becomes 'Blue
            // 1230' in 'Music 0/Album 230'. The last digit of i % 1000 equals i % 10, so there are
            // 1,000 distinct folders and not 10,000, with 100 below each 'Music' folder. Both
            // checks after the loops depend on these numbers.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                   "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
                   "total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type, track_number, "
                   "disc_number) SELECT CASE WHEN i % 10 = 0 THEN 'Blue ' ELSE 'Track ' END || i, 't', 'Track ' || i, "
                   "collated_string('Track ' || i), 1, 1, 200, 0, 0, 1411, 44100, 16, 'dev', "
                   "'Music ' || (i % 10) || '/Album ' || (i % 1000) || '/' || i || '.flac', "
                   "'Music ' || (i % 10) || '/Album ' || (i % 1000), 0, 'flac', 1, 1 FROM n");
            c.exec("COMMIT");
            // Gives SQLite's query planner statistics about the filled tables, so it has to follow
            // the insert.
            c.exec("ANALYZE");
        });
        for (int n = 0; n < 10; ++n) {
            // The device and relative path repeat what the insert wrote, 'dev' and 'Music 0' to
            // 'Music 9', so every generated track lies below exactly one watched folder.
            Data::WatchedFolder folder;
            folder.database = db.get();
            folder.device_uuid = "dev";
            folder.mount_point = "/media/disk";
            folder.relative_path = "Music " + std::to_string(n);
            if (!folder.save()) throw std::runtime_error("watched folder not stored");
        }
        db->stopChangeTracking();
        preferences = std::make_shared<Data::LibraryPreferences>(*db);
        for (auto service : {Streaming::Service::Qobuz, Streaming::Service::HRA, Streaming::Service::TIDAL})
            clients[service] = std::make_shared<SlowCatalog>(service);
    }
};

SearchLibrary& searchLibrary()
{
    // Built by whichever benchmark runs first, so either can be run alone and the 100,000 rows are
    // inserted once per process.
    static SearchLibrary made;
    return made;
}

void TrackSearchFirstPage(benchmark::State& state)
{
    SearchLibrary& lib = searchLibrary();
    std::size_t ourRows = 0, rawRows = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            5,
            [&] {
                // The clock starts before the model is constructed, so its set-up counts. The
                // return value is computed before the locals are destroyed, so its teardown does
                // not.
                const auto start = Bench::Clock::now();
                TracksSearchListModel::Sources sources;
                sources.database = lib.db;
                sources.preferences = lib.preferences;
                auto clients = lib.clients;
                // The lambda holds its own copy of the map and shares ownership of the clients.
                // at() throws for a service outside the three in the map.
                sources.clients = [clients](Streaming::Service service) { return clients.at(service); };
                auto model = std::make_shared<TracksSearchListModel>(
                    nullptr, ListModelMode::RemoteRequest, "blue", std::vector<std::uint32_t>{5000, 5001, 5002, 6000},
                    std::move(sources));
                bool done = false;
                // The success flag is ignored: a failed search also ends the wait, and shows up
                // only as a wrong row count after the loop.
                model->fetchTracks([&](bool) { done = true; });
                if (!Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(5)))
                    throw std::runtime_error("the search never answered");
                ourRows = model->rows.size();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                // One wait stands for all three catalogues, since requests made together are all
                // answered after the same 50 ms. A model that asked them in turn would need at
                // least 150 ms and miss the target.
                std::this_thread::sleep_for(kCatalogLatency);
                std::vector<std::int64_t> ids;
                Data::Track::searchIds("blue", *lib.db, 0, 100, ids);
                rawRows = ids.size();
                benchmark::DoNotOptimize(ids.data());
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // Both counts come from the last repetition. The word matches 10,000 local titles, so a full
    // page of 100 is expected on either side.
    if (ourRows != 100 || rawRows != 100) state.SkipWithError("the search and the statement found other pages");
    state.counters["rows"] = static_cast<double>(ourRows);
}
// One iteration is enough because the repetitions happen inside it; otherwise the library could
// repeat the whole comparison to reach its minimum time.
BENCHMARK(TrackSearchFirstPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FolderTreeOfTenFolders(benchmark::State& state)
{
    SearchLibrary& lib = searchLibrary();
    SqliteStatement* distinct = nullptr;
    lib.db->runSync([&] {
        // Prepared inside runSync, like every other use of the connection here, and outside the
        // timed part, so the baseline pays only for running the statement.
        distinct = new SqliteStatement(lib.db->connection(),
                                       "SELECT DISTINCT parent_folder FROM tracks WHERE location_dev_or_strmid = ?1 "
                                       "AND source = 0 ORDER BY parent_folder",
                                       SqliteStatement::Lifetime::Persistent);
    });
    std::unique_ptr<SqliteStatement> keep(distinct);
    std::size_t ourRoots = 0, rawFolders = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            5,
            [&] {
                const auto start = Bench::Clock::now();
                auto model = std::make_shared<LocalFoldersBrowseListModel>(nullptr, ListModelMode::RemoteRequest, lib.db,
                                                                           lib.preferences);
                std::string page;
                // The page is used right after the call without pumping the main queue, so this
                // relies on the callback having run before writePageJson returns.
                model->writePageJson(0, 10, [&](const std::string& written) { page = written; }, false);
                ourRoots = model->tree.size();
                benchmark::DoNotOptimize(page.data());
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                std::vector<std::string> folders;
                lib.db->runSync([&] {
                    // SQLite refuses to bind to a statement that has been stepped and not reset,
                    // so the reset must come first from the second repetition on.
                    distinct->reset();
                    distinct->bindText(1, "dev");
                    while (distinct->stepResult() == Code::Row) folders.push_back(distinct->columnText(0));
                });
                rawFolders = folders.size();
                benchmark::DoNotOptimize(folders.data());
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // The statement is finalised inside runSync too, instead of by the unique_ptr at the end of
    // the function, which would do it outside.
    lib.db->runSync([&] { keep.reset(); });
    if (ourRoots != 10 || rawFolders != 1000) state.SkipWithError("the tree and the statement found other folders");
}
BENCHMARK(FolderTreeOfTenFolders)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
