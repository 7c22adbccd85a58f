// SPDX-License-Identifier: GPL-3.0-or-later
// One global search over a library of 100,000 tracks, 10,000 albums and 5,000 artists and
// three catalogues that each answer 50 ms after they are asked. Timed from the start of the
// run, on the main thread: the first results shown (beside the bare full-text MATCH of the
// same words plus 50 ms; target at most 1.3) and the last (beside the slowest catalogue's
// 50 ms plus that MATCH; target at most 1.3). Medians of 15 runs.

#include "bench/library/LibraryBench.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;
using Streaming::Service;

constexpr auto kCatalogueLatency = std::chrono::milliseconds(50);
constexpr int kRuns = 15;

// A catalogue that answers every search with five albums after kCatalogueLatency, from a
// thread of its own, as a web reply would.
class LateCatalogue final : public Streaming::UnavailableServiceClient {
public:
    explicit LateCatalogue(Service service) : UnavailableServiceClient(service) {}
    ~LateCatalogue() override
    {
        // The threads use this object through the captured this, so they must end before its
        // members go. Destroying a std::thread that is still joinable would also terminate the
        // program.
        for (auto& thread : m_threads) thread.join();
    }
    // Returns at once and answers later from another thread, so the callback must cope with being
    // called off the main thread. The paging and filter arguments are ignored: each search gets
    // the same five albums.
    void searchCatalog(const std::string& text, std::int64_t, std::int64_t, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override
    {
        // Guards the thread list against searches started at the same time. The new thread does
        // not take the lock, so neither its sleep nor its callback holds up the next search.
        std::lock_guard lock(m_mutex);
        // The text and the callback are copied into the thread, because the caller's string may be
        // gone by the time the delay is over.
        m_threads.emplace_back([this, text, callback] {
            std::this_thread::sleep_for(kCatalogueLatency);
            SearchResults results;
            for (int i = 0; i < 5; ++i) {
                // The ids are "0" to "4" in each catalogue and for any text, so an album is told
                // apart from another catalogue's by its service as well as its id.
                Data::Album album(serviceId(), std::to_string(i));
                album.title = text + " catalogue album " + std::to_string(i);
                results.albums.push_back(album);
            }
            callback(true, results);
        });
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

std::shared_ptr<Data::LibraryDatabase> searchBenchLibrary()
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> database =
        Bench::newBenchLibraryInFolder("cvl-global-search-pages-bench", folder);
    // Sixteen words, picked by remainders of the row number, so each build yields the same names
    // and the same hits from run to run.
    const char* words[] = {"Autumn", "River", "Night", "Morning", "Blue", "Silver", "Winter", "Garden",
                           "Ocean", "Mountain", "Song", "Dance", "Light", "Shadow", "Dream", "Road"};
    database->runSync([&] {
        auto& c = database->connection();
        c.exec("BEGIN");
        Platform::SqliteStatement artist(c, "INSERT INTO artists (artist_id, name, name_collated, sort_name, "
                                            "sort_binary_name, source) VALUES (?, ?, ?, ?, ?, 0)");
        for (int n = 1; n <= 5000; ++n) {
            const std::string name = std::string(words[n % 16]) + " Artist " + std::to_string(n);
            artist.bindInt64(1, n).bindText(2, name).bindText(3, name).bindText(4, name).bindBlob(5, name);
            artist.run();
            // A statement that has been stepped must be reset before it takes new bindings; the
            // loops below do the same for each row.
            artist.reset();
        }
        Platform::SqliteStatement album(c, "INSERT INTO albums (album_id, title, title_collated, sort_title, "
                                           "sort_binary_title, parent_dev_or_strmid, parent_folder, sample_rate, "
                                           "bitdepth, source) VALUES (?, ?, ?, ?, ?, 'dev', 'Music', 44100, 16, 0)");
        for (int n = 1; n <= 10000; ++n) {
            // The two words advance at different speeds, so the pairs vary. Album 4 takes words[1]
            // and words[4] and becomes "River Blue 4", which holds both words of the search.
            const std::string title = std::string(words[(n / 3) % 16]) + " " + words[n % 16] + " " + std::to_string(n);
            album.bindInt64(1, n).bindText(2, title).bindText(3, title).bindText(4, title).bindBlob(5, title);
            album.run();
            album.reset();
        }
        Platform::SqliteStatement track(
            c, "INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, album_id, "
               "is_rating_computed, start_frame, last_frame, length_frames, total_time_seconds, modified_date, "
               "bitrate, sample_rate, bitdepth, audio_channels, mqa, play_count, skip_count, "
               "location_dev_or_strmid, location_rel_path, parent_folder, location_type, file_type, added_date, "
               "source, mbdata_loaded) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 200, 2459000.5, 0, 44100, 16, 2, 0, 0, "
               "0, 'dev', ?, 'Music', 1, 'FLAC', 2459000.5, 0, 0)");
        Platform::SqliteStatement link(c, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)");
        for (int n = 1; n <= 100000; ++n) {
            // Track 12 takes words[12 / 7 = 1] and words[12 / 3 = 4] and becomes "River Blue 12",
            // a hit for the search.
            const std::string title = std::string(words[(n / 7) % 16]) + " " + words[(n / 3) % 16] + " " +
                                      std::to_string(n);
            track.bindInt64(1, n).bindText(2, title).bindText(3, title).bindText(4, title).bindBlob(5, title);
            // The remainder plus one stays within the album ids 1 to 10,000: track 9,999 goes to
            // album 10,000 and track 10,000 to album 1, which makes ten tracks per album.
            track.bindInt64(6, 1 + n % 10000).bindText(7, "Music/" + std::to_string(n) + ".flac");
            track.run();
            track.reset();
            // Likewise each of the 5,000 artists gets twenty tracks.
            link.bindInt64(1, n).bindInt64(2, 1 + n % 5000);
            link.run();
            link.reset();
        }
        c.exec("COMMIT");
    });
    return database;
}

// The bare full-text MATCH of the words over the tracks, stepped to its last row.
double bareMatchSeconds(Data::LibraryDatabase& database, const std::string& words)
{
    // The clock runs around runSync, so whatever that call adds to the query is part of the bare
    // figure.
    const auto start = Bench::Clock::now();
    database.runSync([&] {
        auto statement = database.connection().cachedStatement("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?");
        // The column filter in front of the words restricts the match to the title and grouping
        // columns of the index.
        statement->bindText(1, "{title grouping} : (" + Data::LibraryDatabase::ftsMatchQuery(words) + ")");
        std::int64_t rows = 0;
        while (statement->stepResult() == Platform::SqliteCode::Row) ++rows;
        benchmark::DoNotOptimize(rows);
    });
    return Bench::secondsSince(start);
}

void GlobalSearchPages(benchmark::State& state)
{
    const auto database = searchBenchLibrary();
    auto& queue = Dispatch::MainQueue::instance();
    std::map<Service, std::shared_ptr<LateCatalogue>> catalogues;
    for (const Service service : {Service::Qobuz, Service::HRA, Service::TIDAL})
        catalogues[service] = std::make_shared<LateCatalogue>(service);

    Controller::GlobalSearchModel::Sources sources;
    sources.database = database;
    sources.preferences = std::make_shared<Data::LibraryPreferences>(*database);
    // The map is copied into the closure, so the model shares ownership of the catalogues. at()
    // throws for a service that has no entry, so the map must cover each service the model asks
    // for.
    sources.clients = [catalogues](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
        return catalogues.at(service);
    };
    const std::string words = "blue river";
    auto model = std::make_shared<Controller::GlobalSearchModel>(
        nullptr, Controller::ListModelMode::App, words, std::vector<std::uint32_t>{6000, 5000, 5001, 5002},
        std::move(sources));
    std::optional<Bench::Clock::time_point> first, last;
    // The first call after a reset sets the first time, and the call with goesOn false sets the
    // last; if that is the same call, both are equal. The variables are captured by reference, so
    // the model must not report after this function has returned.
    model->onResultsShown = [&](bool goesOn) {
        const auto now = Bench::Clock::now();
        if (!first) first = now;
        if (!goesOn) last = now;
    };

    for (auto _ : state) {
        std::vector<double> firstTimes, lastTimes, bareTimes;
        std::size_t libraryHits = 0;
        for (int run = 0; run < kRuns; ++run) {
            bareTimes.push_back(bareMatchSeconds(*database, words));
            // Both times are cleared before the reload. Otherwise the wait below would end at once
            // on the previous run's last time.
            first.reset();
            last.reset();
            const auto start = Bench::Clock::now();
            model->reload();
            // Results are delivered while this thread pumps the queue; after 30 seconds the wait
            // is given up.
            queue.runUntil([&] { return last.has_value(); }, std::chrono::seconds(30));
            // A run that did not finish adds nothing to the first and last times, though its bare
            // time is kept. The number of runs printed at the end shows whether this happened.
            if (!first || !last) continue;
            firstTimes.push_back(std::chrono::duration<double>(*first - start).count());
            lastTimes.push_back(std::chrono::duration<double>(*last - start).count());
            libraryHits = model->resultTracks.size() + model->resultAlbums.size();
        }
        const double latency = std::chrono::duration<double>(kCatalogueLatency).count();
        const double bare = Bench::median(bareTimes);
        const double firstPage = Bench::median(firstTimes);
        const double lastPage = Bench::median(lastTimes);
        // Both ratios divide by the same sum. With a bare match of 10 ms the divisor is 60 ms, so
        // the target of 1.3 allows 78 ms.
        const double firstRatio = firstPage / (bare + latency);
        const double lastRatio = lastPage / (latency + bare);
        std::printf("\n%-12s %10s %12s %8s\n", "global search", "ms", "beside ms", "ratio");
        std::printf("%-12s %10.2f %12.2f %8.2f\n", "first page", firstPage * 1000, (bare + latency) * 1000, firstRatio);
        std::printf("%-12s %10.2f %12.2f %8.2f\n", "last page", lastPage * 1000, (latency + bare) * 1000, lastRatio);
        std::printf("bare MATCH %.2f ms, %zu track and album hits shown, %zu runs timed\n", bare * 1000, libraryHits,
                    lastTimes.size());
        state.counters["first_ratio"] = firstRatio;
        state.counters["last_ratio"] = lastRatio;
    }
    // The model goes first, then work still queued runs while the catalogues and the database
    // exist. Clearing the map lets go of the catalogues, whose destructors wait for their threads,
    // and the database closes last.
    model.reset();
    queue.runPending();
    catalogues.clear();
    database->close();
}
BENCHMARK(GlobalSearchPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
