// SPDX-License-Identifier: GPL-3.0-or-later
// An M3U file of 10,000 library tracks imported through the playlists panel (popup, subtitle,
// progress steps on the main queue, end report) beside the M3U reader alone on the same file
// and library. Medians of 7 imports each, the side that goes first alternating; printed: both
// times and their ratio (target: at most 1.5).

#include "bench/library/LibraryBench.h"
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

// Makes a folder of small files, a library with a matching row for each and one playlist file
// naming them all, then imports that file by two routes. The panel's import goes on while the main
// queue runs, so its side waits for a flag; the reader's side is one direct call. Both share one
// database, which is why each run first deletes the playlists of the run before and drains the
// queue, outside the timed part. At the end the panel and controller let go of the database before
// it is closed and its folder deleted.
constexpr int kEntries = 10000;
constexpr int kImports = 7;

// One source for the name used on disk, in the library's paths and in the playlist's lines; the
// three have to agree for an entry to match its track. For n = 7 it gives "track 7.flac".
std::string importBenchFileName(int n)
{
    return "track " + std::to_string(n) + ".flac";
}

// The library's tracks: the first saved as a file track, the others copies of its row at their
// own paths (as many saves would leave them, much faster).
void fillImportBenchLibrary(Data::LibraryDatabase& database, const fs::path& music)
{
    fs::create_directories(music);
    // The files hold five bytes of text and no real audio; titles and paths come from the rows
    // below. Each temporary stream closes at the end of its statement, so no more than one of them
    // is open at a time.
    for (int n = 0; n < kEntries; ++n) std::ofstream(music / importBenchFileName(n)) << "audio";
    Data::TrackSourceInfo info;
    info.location = "file://" + (music / importBenchFileName(0)).string();
    info.title = "track 0";
    Data::Track first = Data::Track::createFileTrack(info);
    // The copies below are made from the saved row, so without its id the fill ends here, with the
    // files written and no copies added.
    if (!first.save(&database) || !first.track_id) return;
    database.runSync([&] {
        auto& c = database.connection();
        c.exec("BEGIN");
        // CREATE TABLE AS copies columns and values but no primary key or other constraint, which
        // is what lets track_id be set to NULL in the copy.
        c.exec("CREATE TEMP TABLE import_bench_row AS SELECT * FROM tracks WHERE track_id = " +
               std::to_string(*first.track_id));
        {
            Platform::SqliteStatement read(c, "SELECT location_rel_path FROM tracks WHERE track_id = ?");
            read.bindInt64(1, *first.track_id);
            read.stepResult();
            // Kept in a string of its own before the reset, because SQLite's column text does not
            // outlast it.
            const std::string firstPath = read.columnText(0);
            read.reset();
            // Cuts the file name off the stored path and keeps the trailing separator:
            // "music/track 0.flac" less its last 12 characters leaves "music/". This needs the
            // stored path to end in the name exactly as written.
            const std::string folder = firstPath.substr(0, firstPath.size() - importBenchFileName(0).size());
            // No WHERE is needed, as the temporary table has a single row that is rewritten for
            // each copy. The NULL id leaves it to the tracks table to assign a fresh one on
            // insert.
            Platform::SqliteStatement change(c,
                                             "UPDATE import_bench_row SET track_id = NULL, location_rel_path = ?, title = ?");
            Platform::SqliteStatement copy(c, "INSERT INTO tracks SELECT * FROM import_bench_row");
            // Starts at 1 because track 0 is the row already saved: 9,999 copies and that one make
            // 10,000.
            for (int n = 1; n < kEntries; ++n) {
                change.bindText(1, folder + importBenchFileName(n)).bindText(2, "track " + std::to_string(n));
                change.run();
                change.reset();
                copy.run();
                copy.reset();
            }
        }
        // The inner scope has ended by now, so the statements that use this table are gone before
        // it is dropped.
        c.exec("DROP TABLE import_bench_row");
        c.exec("COMMIT");
    });
}

// The playlists and their rows the imports left, removed between imports.
void clearImportedPlaylists(Data::LibraryDatabase& database)
{
    database.runSync([&] {
        auto& c = database.connection();
        // Entries go before the playlists they belong to, so no entry is left pointing to a
        // missing playlist in between.
        c.exec("DELETE FROM playlists_tracks");
        c.exec("DELETE FROM playlists");
    });
}

void PlaylistImport(benchmark::State& state)
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibraryInFolder("cvl-playlist-import-bench", folder);
    fillImportBenchLibrary(*database, folder / "music");
    const std::string path = (folder / "Ten thousand.m3u8").string();
    {
        // The scope closes the stream, and so flushes the file, before an import reads it. Entry
        // paths are relative, and music/ lies beside the playlist file in the same folder.
        std::ofstream out(path);
        out << "#EXTM3U\n";
        for (int n = 0; n < kEntries; ++n)
            out << "#EXTINF:200,track " << n << "\nmusic/" << importBenchFileName(n) << "\n";
    }
    // No window: the popup is kept as a record, and nothing answers it.
    auto controller = Controller::AppController::create(nullptr, nullptr);
    // The panel is created from this controller and initialised at once, so the database,
    // preferences and services are put in place first.
    controller->libraryDatabase = database;
    controller->preferences = std::make_shared<Data::LibraryPreferences>(*database);
    controller->services = std::make_unique<Controller::Services>();
    auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
    panel->initialize();
    Data::PlaylistFile reader(*database, nullptr);
    auto& queue = Dispatch::MainQueue::instance();

    for (auto _ : state) {
        Bench::Interleaved timings;
        std::uint64_t bareTracks = 0;
        timings.run(
            kImports,
            [&] {
                clearImportedPlaylists(*database);
                // Drains work that earlier steps left on the main queue, so that it is not charged
                // to the import about to be timed.
                queue.runPending();
                const auto start = Bench::Clock::now();
                if (!panel->importPlaylists({path})) std::printf("import refused\n");
                // The import takes steps on the main queue, which this thread has to run for it to
                // advance. The time therefore includes the queue's turns up to the moment
                // importRunning turns false.
                queue.runUntil([&] { return !panel->importRunning.load(); }, std::chrono::minutes(10));
                const double seconds = Bench::secondsSince(start);
                // The tree's rebuild after the new playlist is the panel's usual work, not the import's.
                queue.runPending();
                return seconds;
            },
            [&] {
                clearImportedPlaylists(*database);
                queue.runPending();
                const auto start = Bench::Clock::now();
                Data::M3uImportJob job;
                job.path = path;
                job.cancel = std::make_shared<std::atomic<bool>>(false);
                job.progress = [](int, std::uint64_t, std::uint64_t, std::uint64_t) {};
                job.completion = [&](bool, std::uint64_t, std::uint64_t tracks, std::vector<Data::PlaylistItem>) {
                    bareTracks = tracks;
                };
                reader.readM3u(std::move(job));
                // The clock stops as soon as readM3u returns, with no wait on the queue; whatever
                // is pending there runs afterwards, untimed.
                const double seconds = Bench::secondsSince(start);
                queue.runPending();
                return seconds;
            });
        const double o = Bench::median(timings.ours);
        const double w = Bench::median(timings.raw);
        std::printf("\n%-26s %10s %10s %8s\n", "M3U import", "panel ms", "reader ms", "ratio");
        std::printf("%-26s %10.2f %10.2f %8.2f\n", "10000 entries", o * 1000, w * 1000, w > 0 ? o / w : 0);
        std::printf("reader tracks %llu, panel report \"%s\"\n", static_cast<unsigned long long>(bareTracks),
                    controller->currentPopup ? controller->currentPopup->aboveText.c_str() : "");
        timings.report(state, "panel_ms", "reader_ms");
    }
    // The panel was made from a reference to the controller, so it goes first. The controller then
    // gives up its services and its share of the database, and the folder is deleted after the
    // database in it is closed.
    panel.reset();
    controller->services.reset();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
    fs::remove_all(folder);
}
BENCHMARK(PlaylistImport)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
