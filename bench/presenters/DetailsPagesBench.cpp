// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist and artist pages on generated libraries.
//
// PlaylistStackPage: POST /view/stack for a library playlist of 50,000 entries on a server of
// the program's own (wrk from one client; a request's time is one over its rate), beside the
// entries SELECT prepared once, stepped over every entry. WholeArtistPlay: an artist's whole
// albums grid played (500 albums of ten tracks) until the play queue holds them, beside one
// tracks SELECT for those albums prepared once, read into track records. Interleaved
// rounds; the counters hold both medians and their ratio (targets: at most 1.3 and 1.5).

#include "bench/library/LibraryBench.h"
#include "bench/presenters/WrkOneClient.h"
#include "bench/remote/BenchRemoteServer.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/AlbumsLocalArtistListModel.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;
namespace fs = std::filesystem;

namespace {

// `tracks` tracks of albums of ten (album i / 10 + 1, when `albums` is true), in folders
// "Music/<album>"; track i has id i + 1.
std::string detailsPagesTracks(int tracks, bool albums)
{
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(tracks - 1) +
           ") INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, last_frame, "
           "length_frames, total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, album_id, "
           "disc_number, track_number, location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) "
           "SELECT i + 1, 'Track ' || i, 't', 'Track ' || i, collated_string('Track ' || i), 1, 1, 100 + i % 300, 0, "
           "0, 1411, 44100, 16, " +
           std::string(albums ? "i / 10 + 1" : "NULL") +
           ", 1, 10 - i % 10, 'dev', 'Music/' || (i / 10) || '/' || i || '.flac', 'Music/' || (i / 10), 0, 'flac' "
           "FROM n";
}

constexpr int kPlaylistEntries = 50000;

void PlaylistStackPage(benchmark::State& state)
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> db = Bench::newBenchLibraryInFolder("cvl-playlist-stack-bench", folder);
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        c.exec(detailsPagesTracks(kPlaylistEntries, false));
        c.exec("INSERT INTO playlists (playlist_id, title, type, viewtype, view_scroll_position, is_browser_expanded) "
               "VALUES (1, 'Long', 0, 1, 0, 0)");
        // Every track once, in an order of their own.
        c.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 1, track_id - 1, "
               "(track_id * 7919) % " + std::to_string(kPlaylistEntries) + " + 1 FROM tracks");
        c.exec("COMMIT");
        c.exec("ANALYZE");
    });
    db->stopChangeTracking();
    auto preferences = std::make_shared<Data::LibraryPreferences>(*db);
    auto controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = db;
    controller->preferences = preferences;

    Remote::RemoteHost host;
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [db] { return db; };
    host.navigation = remoteNavigationHost([controller] { return controller; });
    const Bench::BenchRemoteServer server =
        Bench::startBenchRemoteServer(std::move(host), "bench-playlist", (folder / "secrets.json").string());

    std::unique_ptr<SqliteStatement> keep =
        Bench::preparedOnce(*db, "SELECT playlists_tracks.track_id, tracks.total_time_seconds FROM playlists_tracks "
                                 "NATURAL JOIN tracks WHERE playlist_id = ?1 ORDER BY position");
    SqliteStatement* entries = keep.get();
    std::size_t rows = 0;
    long failed = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            3,
            [&] {
                const auto rate =
                    Bench::wrkOneClient(server.base + "/view/stack", server.token, "viewType=playlistDetails&integerId=1",
                                        folder);
                failed += rate.failed;
                return rate.requestsPerSecond > 0 ? 1.0 / rate.requestsPerSecond : 0.0;
            },
            [&] {
                std::vector<double> times;
                for (int i = 0; i < 5; ++i) {
                    const auto start = Bench::Clock::now();
                    rows = db->runSync([&] {
                        std::size_t count = 0;
                        entries->reset();
                        entries->bindInt64(1, 1);
                        while (entries->stepResult() == Code::Row) {
                            benchmark::DoNotOptimize(entries->columnInt64(0));
                            benchmark::DoNotOptimize(entries->columnDouble(1));
                            ++count;
                        }
                        return count;
                    });
                    times.push_back(Bench::secondsSince(start));
                }
                return Bench::median(times);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    db->runSync([&] { keep.reset(); });
    server.control->stopServer();
    controller->libraryDatabase.reset();
    controller.reset();
    db->close();
    if (failed != 0 || rows != static_cast<std::size_t>(kPlaylistEntries))
        state.SkipWithError("the page was refused or the statement missed entries");
    state.counters["entries"] = static_cast<double>(rows);
}
BENCHMARK(PlaylistStackPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kArtistAlbums = 500;

void WholeArtistPlay(benchmark::State& state)
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> db = Bench::newBenchLibraryInFolder("cvl-artist-play-bench", folder);
    const std::string albums = std::to_string(2 * kArtistAlbums);
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        c.exec("INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, source, is_performer) "
               "VALUES (1, 'Played', 'p', 'Played', collated_string('Played'), 0, 1), (2, 'Other', 'o', 'Other', "
               "collated_string('Other'), 0, 1)");
        // Albums 1 to 500 are the played artist's, the next 500 another's.
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + albums +
               ") INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
               "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, release_date) SELECT i, 'Album ' || "
               "i, 'a', 'Album ' || i, collated_string('Album ' || i), 'dev', 'Music/' || (i - 1), 44100, 16, 0, "
               "2450000 + (i * 7919) % 9000 FROM n");
        c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, CASE WHEN album_id <= " +
               std::to_string(kArtistAlbums) + " THEN 1 ELSE 2 END FROM albums");
        c.exec(detailsPagesTracks(20 * kArtistAlbums, true));
        c.exec("COMMIT");
        c.exec("ANALYZE");
    });
    db->stopChangeTracking();
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    auto grid = std::make_shared<AlbumsLocalArtistListModel>(nullptr, ListModelMode::RemoteRequest, db, 1, false);
    grid->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };

    // The grid's albums, in its order, as the tracks SELECT's one parameter.
    std::string ids = "[";
    db->runSync([&] {
        SqliteStatement order(db->connection(),
                              "SELECT album_id FROM albums NATURAL JOIN albums_artists WHERE artist_id = 1 ORDER BY "
                              "release_date DESC, sort_binary_title ASC");
        while (order.stepResult() == Code::Row) ids += (ids.size() > 1 ? "," : "") + std::to_string(order.columnInt64(0));
    });
    ids += "]";
    std::unique_ptr<SqliteStatement> keep = Bench::preparedOnce(
        *db, "SELECT " + std::string(Data::Track::rowColumnList()) +
                 " FROM json_each(?1) AS grid JOIN tracks ON tracks.album_id = grid.value ORDER BY grid.key, "
                 "disc_number, track_number, location_rel_path");
    SqliteStatement* select = keep.get();
    const std::size_t expected = static_cast<std::size_t>(10 * kArtistAlbums);
    std::size_t raw = 0;
    Data::Track placeholder;
    placeholder.title = "placeholder";
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                queue->setTracks({placeholder}, 0, false, std::nullopt);
                const auto start = Bench::Clock::now();
                if (!grid->playFrom(0, false) ||
                    !Dispatch::MainQueue::instance().runUntil([&] { return queue->count() == expected; },
                                                              std::chrono::minutes(2)))
                    throw std::runtime_error("the artist's albums never reached the queue");
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                raw = db->runSync([&] {
                    std::vector<Data::Track> tracks;
                    select->reset();
                    select->bindText(1, ids);
                    while (select->stepResult() == Code::Row) tracks.push_back(Data::Track::fromRow(*select, db.get()));
                    return tracks.size();
                });
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
        undo.clear();
    }
    db->runSync([&] { keep.reset(); });
    grid->close(false);
    grid.reset();
    queue.reset();
    db->close();
    if (raw != expected) state.SkipWithError("the statement found other tracks than the queue");
    state.counters["tracks"] = static_cast<double>(raw);
}
BENCHMARK(WholeArtistPlay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
