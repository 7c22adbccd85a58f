// SPDX-License-Identifier: GPL-3.0-or-later
// The album search grid: its first page over 10,000 library albums (2,000 of them favourites)
// and three scripted catalogues of 1,000 matches each that answer after 50 ms, beside the bare
// full-text MATCH of the same words plus 50 ms (target ratio at most 1.3); the main-thread merge
// of 4 × 1,000 scored results into pages of 25, beside std::merge of the same pre-sorted lists
// (target at most 3); and the scoring of 1,000 albums of one source, per album. Interleaved
// repetitions; the counters hold both medians and their ratio.

#include "bench/library/LibraryBench.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/ScoredSourceMerge.h"
#include "presenters/lists/SearchResultsListModel.h"
#include "tests/presenters/lists/ScriptedAlbumClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

namespace {

using namespace Corvelane;
using Controller::ScoredItem;
using Controller::SearchResultsListModel;
using Streaming::Service;

// Each timed run makes a new model over the same database and clients, so no page held by an
// earlier model can answer for it. The counters carry the result; the time printed for the
// iteration spans all seven pairs of runs.
void AlbumSearchFirstPage(benchmark::State& state)
{
    std::filesystem::path folder;
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibraryInFolder("cvl-album-search-bench", folder);
    database->runSync([&] {
        auto& c = database->connection();
        // One transaction spans the 10,000 inserts; without it SQLite would commit each row on its
        // own and the setup would take far longer.
        c.exec("BEGIN");
        for (int n = 1; n <= 10000; ++n) {
            // Every tenth title holds the searched word, so "blue" has 1,000 local matches: 20
            // becomes "Blue Album 20", 21 becomes "Album 21". The favourites are the multiples of
            // 5, so each of these matches is a favourite too.
            const std::string title = (n % 10 == 0 ? "Blue Album " : "Album ") + std::to_string(n);
            c.exec("INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                   "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, favorite_date) VALUES (" +
                   std::to_string(n) + ", '" + title + "', 'a', '" + title + "', collated_string('" + title +
                   "'), 'dev', 'Music', 44100, 16, 0, " + (n % 5 == 0 ? "1" : "NULL") + ")");
        }
        c.exec("COMMIT");
    });
    std::map<Service, std::shared_ptr<Testing::ScriptedAlbumClient>> clients;
    for (auto service : {Service::Qobuz, Service::HRA, Service::TIDAL}) {
        auto client = std::make_shared<Testing::ScriptedAlbumClient>(service, 25);
        for (int n = 0; n < 1000; ++n) client->catalogue.push_back({"Blue Session " + std::to_string(n), std::to_string(n)});
        client->answerDelay = std::chrono::milliseconds(50);
        clients[service] = client;
    }
    SearchResultsListModel::Sources sources;
    sources.database = database;
    // The map is captured by reference and has to outlive the sources. A service outside the three
    // above gets a null client, since operator[] adds an empty entry for it.
    sources.clients = [&clients](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
        return clients[service];
    };
    const std::vector<std::uint32_t> keys{6000, 2000, 5000, 5001, 5002};
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                auto model = std::make_shared<SearchResultsListModel>(nullptr, Controller::ListModelMode::RemoteRequest,
                                                                      "blue", keys, sources);
                // The clock starts once the model exists, so only the time from the request to the
                // answer counts.
                const auto start = Bench::Clock::now();
                bool answered = false;
                model->writePageJson(0, 25, [&](const std::string&) { answered = true; }, false);
                // The page comes through the callback, so this thread runs the main queue until
                // the flag is set, for one minute at most.
                Dispatch::MainQueue::instance().runUntil([&] { return answered; }, std::chrono::minutes(1));
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                std::vector<std::int64_t> ids;
                Data::Album::searchFts("blue", *database, 0, 25, ids);
                // This is one delay of 50 ms, not three, because the clients are expected to be
                // asked side by side. Asked in turn they would need 150 ms, and with a MATCH of 2
                // ms the ratio would be near 150 / 52 = 2.9, far over the target.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return Bench::secondsSince(start);
            });
        timing.report(state, "search_ms", "match_plus_50ms_ms", "ratio");
        // The ratio is read back from the counters, so report() has to run first.
        std::printf("album search first page / (MATCH + 50 ms): %.3f\n", state.counters["ratio"].value);
    }
    clients.clear();
    // The database is closed before its folder is deleted, so that no open connection still holds
    // the files.
    database->close();
    std::filesystem::remove_all(folder);
}

std::vector<std::vector<ScoredItem>> scoredLists()
{
    // The fixed seed gives every run of one build the same scores, and so the same merge order.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> score(0.0, 1.0);
    std::vector<std::vector<ScoredItem>> lists(4);
    for (std::size_t s = 0; s < lists.size(); ++s) {
        for (int n = 0; n < 1000; ++n) {
            ScoredItem item;
            item.score = score(random);
            item.item.service = Service::Qobuz;
            // Ids such as "2-15" are unique over the four lists, while the titles repeat from list
            // to list.
            item.item.streamingId = std::to_string(s) + "-" + std::to_string(n);
            item.item.title = "Blue Session Number " + std::to_string(n);
            item.item.subtitle = "The Quartet of Someone " + std::to_string(s);
            item.item.imageUri = "https://static.example.invalid/images/covers/00/" + item.item.streamingId + "_600.jpg";
            lists[s].push_back(std::move(item));
        }
        // Both sides need their input sorted with the highest score first: std::merge requires it
        // for its comparator, and the other side takes from the heads of the buffers.
        std::sort(lists[s].begin(), lists[s].end(),
                  [](const ScoredItem& a, const ScoredItem& b) { return a.score > b.score; });
    }
    return lists;
}

void AlbumSearchMerge(benchmark::State& state)
{
    const auto lists = scoredLists();
    const auto byScore = [](const ScoredItem& a, const ScoredItem& b) { return a.score > b.score; };
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            15,
            [&] {
                Controller::ScoredSourceStore store;
                for (std::size_t s = 0; s < lists.size(); ++s) {
                    auto& source = store.sources[5000 + static_cast<std::uint32_t>(s)];
                    // The buffer is a copy, filled before the clock starts, so each run begins
                    // with full buffers and leaves the shared lists as they were.
                    source.buffer = lists[s];
                    // Both numbers equal the size of the buffer, which describes a source that has
                    // already delivered everything.
                    source.total = source.requestedOffset = 1000;
                }
                std::vector<Controller::VignetteItem> items;
                std::int64_t total = 0;
                const auto start = Bench::Clock::now();
                // The call that picks nothing ends the loop. With full pages, 4,000 items take 160
                // calls, and one more finds the buffers empty.
                while (Controller::mergeScoredHeads(store, 25, items, total).picked > 0) {
                }
                benchmark::DoNotOptimize(items.data());
                return Bench::secondsSince(start);
            },
            [&] {
                std::vector<ScoredItem> ab, cd, all;
                // The room is reserved before the clock starts, so std::merge is not charged for
                // growing vectors. It still copies each item twice, once into a pair and once into
                // the whole, 8,000 copies in all.
                ab.reserve(2000);
                cd.reserve(2000);
                all.reserve(4000);
                const auto start = Bench::Clock::now();
                std::merge(lists[0].begin(), lists[0].end(), lists[1].begin(), lists[1].end(), std::back_inserter(ab),
                           byScore);
                std::merge(lists[2].begin(), lists[2].end(), lists[3].begin(), lists[3].end(), std::back_inserter(cd),
                           byScore);
                std::merge(ab.begin(), ab.end(), cd.begin(), cd.end(), std::back_inserter(all), byScore);
                benchmark::DoNotOptimize(all.data());
                return Bench::secondsSince(start);
            });
        timing.report(state, "merge_ms", "std_merge_ms", "ratio");
        std::printf("merge of 4 x 1,000 in pages of 25 / std::merge: %.3f\n", state.counters["ratio"].value);
    }
}

void AlbumSearchScoring(benchmark::State& state)
{
    std::vector<Data::Album> albums;
    for (int n = 0; n < 1000; ++n) {
        Data::Album album(Service::TIDAL, std::to_string(n));
        // The accented letters keep the text from being plain ASCII, and "Séssion" equals the
        // query's "session" only if accents are ignored.
        album.title = "Blue Séssion (Live at the Vanguard) " + std::to_string(n);
        Data::Artist artist;
        artist.name = "Quartet Nümber " + std::to_string(n % 37);
        // The artist is set by hand because these albums have no database behind them to read it
        // from.
        album.artistsCache = std::vector<Data::Artist>{artist};
        albums.push_back(std::move(album));
    }
    double perAlbum = 0;
    for (auto _ : state) {
        std::vector<double> runs;
        for (int r = 0; r < 7; ++r) {
            const auto start = Bench::Clock::now();
            for (auto& album : albums)
                benchmark::DoNotOptimize(SearchResultsListModel::makeScoredItem(
                    album, Data::ObjectSource::streamingTemp, "blue session vanguard", 400, false));
            runs.push_back(Bench::secondsSince(start));
        }
        // The median of seven passes keeps one slow pass from moving the result.
        perAlbum = Bench::median(runs) / static_cast<double>(albums.size());
        state.counters["per_album_us"] = perAlbum * 1e6;
        // The same figure serves both units: 3 us per album is 3,000 us, or 3 ms, per 1,000
        // albums.
        state.counters["per_1000_ms"] = perAlbum * 1e6;
        std::printf("scoring: %.2f us per album (%.2f ms per 1,000 albums of a source)\n", perAlbum * 1e6, perAlbum * 1e6);
    }
}

}  // namespace

// One iteration is enough, because each benchmark repeats its work inside the loop and takes its
// own medians.
BENCHMARK(AlbumSearchFirstPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AlbumSearchMerge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AlbumSearchScoring)->Iterations(1)->Unit(benchmark::kMillisecond);
