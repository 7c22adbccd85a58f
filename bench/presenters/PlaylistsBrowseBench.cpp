// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists browse top page: 2,000 library playlists and three services of 500 cached
// playlists each, ours (the tiles and groups of collectItems) beside the same SELECT prepared
// once plus one sort of each service's copied records.

#include "bench/library/LibraryBench.h"
#include "library/playlists/Playlist.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "presenters/pages/StackSection.h"
#include "platform/sqlite/SqliteConnection.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace Corvelane;

namespace {

// Serves fixed playlists for each service from memory, so that the browse model's item collection
// can be timed without any network. The benchmark puts one such client per service behind the
// host's lookup, next to a generated library, and calls collectItems directly. The other side
// reads the library rows with plain SQLite calls and sorts a copy of the same clients' records, so
// both work from the same data. The model is released before the database is closed and its file
// removed.
class CachedPlaylistsClient final : public Streaming::UnavailableServiceClient {
public:
    explicit CachedPlaylistsClient(Streaming::Service service) : UnavailableServiceClient(service)
    {
        std::vector<Data::Playlist> records;
        for (int i = 0; i < 500; ++i) {
            Data::Playlist record(service, "p" + std::to_string(i));
            // 7919 shares no factor with 500, so the titles use each number from 0 to 499 once, in
            // scrambled order: i = 1 gives 419 and i = 2 gives 338. Sorting them is therefore real
            // work.
            record.title = "Playlist " + std::to_string((i * 7919) % 500);
            record.type = Data::PlaylistType::streamingNormal;
            records.push_back(record);
        }
        replaceCachedUserPlaylists(records);
    }
    // Reports a signed-in account whatever the base class would say, in line with the full set of
    // services passed to collectItems.
    bool isLoggedIn() const override { return true; }
};

void BM_PlaylistsBrowseCollectItems(benchmark::State& state)
{
    const auto path = (std::filesystem::temp_directory_path() / "corvelane-bench-playlists-browse.cvldb").string();
    std::shared_ptr<Data::LibraryDatabase> db(Bench::newBenchLibrary(path));
    db->runSync([&] {
        // Makes rows for i = 0 to 1999. Titles are scrambled without repeats, as 7919 and 2000
        // share no factor: i = 1 gives "Playlist 1919". Types cycle through 0, 1 and 2, which
        // makes 667, 667 and 666 rows.
        db->connection().exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                              "INSERT INTO playlists (title, type) SELECT 'Playlist ' || ((i * 7919) % 2000), i % 3 FROM n");
    });
    std::map<Streaming::Service, std::shared_ptr<Streaming::StreamingServiceClient>> clients;
    for (auto service : Streaming::allServices) clients[service] = std::make_shared<CachedPlaylistsClient>(service);
    Controller::PlaylistsBrowseHost host;
    host.database = db;
    // Captures the map by reference, so the map has to outlive the model that holds this host. It
    // was filled for all services beforehand, so the lookup adds no empty entry for them.
    host.client = [&](Streaming::Service service) { return clients[service]; };
    Data::StackSection top;
    top.kind = Controller::PlaylistsBrowseListModel::kContentKind;
    top.otherStringId = "root";
    auto model = std::make_shared<Controller::PlaylistsBrowseListModel>(nullptr, Controller::ListModelMode::RemoteRequest,
                                                                        top, host);
    const std::set<Streaming::Service> signedIn(Streaming::allServices.begin(), Streaming::allServices.end());
    for (auto _ : state) {
        Bench::Interleaved timing;
        std::size_t tiles = 0;
        timing.run(
            20,
            [&] {
                const auto start = Bench::Clock::now();
                // Called directly, without a reload or the queue, so the time covers collecting
                // and nothing that a display would add.
                tiles = model->collectItems(signedIn).items.size();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                std::vector<std::pair<std::int64_t, std::string>> rows;
                db->runSync([&] {
                    // Prepared and finalised inside the timed part, once per repetition, so this
                    // side's time includes compiling the SQL.
                    sqlite3_stmt* statement = nullptr;
                    sqlite3_prepare_v2(db->connection().handle(),
                                       "SELECT playlist_id, title, type FROM playlists WHERE parent_id IS NULL ORDER BY "
                                       "title COLLATE NOCASE",
                                       -1, &statement, nullptr);
                    // The text pointer is valid just until the next step, so each title is copied
                    // into the vector at once. The fill gives every row a title, so the pointer is
                    // not null here.
                    while (sqlite3_step(statement) == SQLITE_ROW)
                        rows.emplace_back(sqlite3_column_int64(statement, 0),
                                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                    sqlite3_finalize(statement);
                });
                std::size_t count = rows.size();
                for (auto service : Streaming::allServices) {
                    auto copy = clients[service]->cachedUserPlaylistsCopy();
                    // Sorts a copy and leaves the client's cache as it was for the next
                    // repetition. Order is by plain characters, so "Playlist 10" comes before
                    // "Playlist 2".
                    std::stable_sort(copy.begin(), copy.end(),
                                     [](const Data::Playlist& a, const Data::Playlist& b) { return a.title < b.title; });
                    count += copy.size();
                }
                // Uses the total, so the compiler cannot drop the work that produced it.
                benchmark::DoNotOptimize(count);
                return Bench::secondsSince(start);
            });
        timing.report(state);
        state.counters["tiles"] = static_cast<double>(tiles);
    }
    model.reset();
    db->close();
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_PlaylistsBrowseCollectItems)->Iterations(1)->Unit(benchmark::kMillisecond);
