// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's tree rebuilt whole over 2,000 playlists in 200 folders, with three
// services' 500 cached playlists each put under their roots, beside the same per-folder
// children query prepared once and run down the folders on the database thread. Medians of
// 15 rebuilds; printed: both times and their ratio (target: at most 1.5).

#include "bench/library/LibraryBench.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

// Fills a library with folders and playlists, gives three clients cached playlists, and times the
// panel's full rebuild against a plain walk of the same folders. The panel side makes two steps,
// first the library's tree and then each client's playlists added to it, so the order of those
// calls matters. The bare side recurses through one shared statement and covers just the library
// rows. The sides swap places from run to run, so that neither gains steadily from caches the
// other has warmed.
constexpr int kFolders = 200;
constexpr int kPlaylists = 2000;
constexpr int kServicePlaylists = 500;
constexpr int kRebuilds = 15;

// The bare side: one statement for the children of a folder, prepared once, run for the top
// level and then down every folder; the rows read as the tree needs them.
std::size_t bareTreeRows(Data::LibraryDatabase& database)
{
    // The whole walk happens inside one runSync call, so the cost of reaching the database is paid
    // once and not for each folder.
    return database.runSync([&] {
        // IS and not = because a comparison with NULL by = matches nothing. With IS, a bound NULL
        // finds the top level and a bound number finds that folder's children, so one statement
        // does for both.
        Platform::SqliteStatement children(database.connection(),
                                           "SELECT playlist_id, title, type FROM playlists WHERE parent_id IS ? "
                                           "ORDER BY title COLLATE NOCASE");
        std::size_t rows = 0;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(std::optional<std::int64_t>)> walk = [&](std::optional<std::int64_t> parent) {
            if (parent)
                children.bindInt64(1, *parent);
            else
                children.bindNull(1);
            // Subfolders are noted and visited after this level has been read to its end. All
            // levels share the one statement, so going down in the middle would rebind it and lose
            // the place.
            std::vector<std::int64_t> folders;
            while (children.stepResult() == Platform::SqliteCode::Row) {
                ++rows;
                benchmark::DoNotOptimize(children.columnText(1));
                // Type 2 is what the fill gives its folders; other types are counted but have no
                // children to look for.
                if (children.columnInt64(2) == 2) folders.push_back(children.columnInt64(0));
            }
            // Has to come before the nested calls, which bind a new parent to this same statement.
            children.reset();
            for (const auto folder : folders) walk(folder);
        };
        walk(std::nullopt);
        return rows;
    });
}

void PlaylistsTreeRebuild(benchmark::State& state)
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibraryInFolder("cvl-playlists-tree-bench", folder);
    database->runSync([&] {
        auto& c = database->connection();
        c.exec("BEGIN");
        Platform::SqliteStatement insert(c, "INSERT INTO playlists (playlist_id, title, type, parent_id) VALUES (?, ?, ?, ?)");
        for (int n = 1; n <= kFolders; ++n) {
            insert.bindInt64(1, n).bindText(2, "Folder " + std::to_string(n)).bindInt64(3, 2).bindNull(4);
            insert.run();
            insert.reset();
        }
        for (int n = 1; n <= kPlaylists; ++n) {
            // Playlist ids follow the folders', from 201 to 2200. Titles are scrambled and unique:
            // n = 1 gives "Playlist 1919" and n = 2000 gives "Playlist 0".
            insert.bindInt64(1, kFolders + n).bindText(2, "Playlist " + std::to_string(n * 7919 % kPlaylists));
            // The parent is 1 + n % 200, so n = 1 goes to folder 2 and n = 200 to folder 1, ten
            // playlists to a folder. Since 200 is a multiple of 5, the playlists of type 1 gather
            // in folders 1, 6, 11 and so on, and fill them.
            insert.bindInt64(3, n % 5 == 0 ? 1 : 0).bindInt64(4, 1 + n % kFolders);
            insert.run();
            insert.reset();
        }
        c.exec("COMMIT");
    });
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = database;
    controller->preferences = std::make_shared<Data::LibraryPreferences>(*database);
    controller->services = std::make_unique<Controller::Services>();
    std::vector<std::shared_ptr<Streaming::UnavailableServiceClient>> clients;
    for (const auto service : {Streaming::Service::Qobuz, Streaming::Service::HRA, Streaming::Service::TIDAL}) {
        auto client = std::make_shared<Streaming::UnavailableServiceClient>(service);
        std::vector<Data::Playlist> cached;
        for (int n = 0; n < kServicePlaylists; ++n) {
            Data::Playlist playlist(service, std::to_string(n));
            // 31 and 500 share no factor, so titles are unique and out of order: n = 1 gives 31
            // and n = 17 gives 27.
            playlist.title = "Online " + std::to_string(n * 31 % kServicePlaylists);
            playlist.type = Data::PlaylistType::streamingNormal;
            cached.push_back(std::move(playlist));
        }
        client->replaceCachedUserPlaylists(std::move(cached));
        clients.push_back(std::move(client));
    }
    auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
    // Has to run before the next statement, which reads roots[0].
    panel->initialize();
    // Every folder open, as after a user has looked through them all.
    for (auto& node : panel->roots[0].children) node.expanded = true;

    for (auto _ : state) {
        std::vector<double> ours, bare;
        std::size_t rows = 0;
        for (int run = 0; run < kRebuilds; ++run) {
            const bool oursFirst = run % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                const auto start = Bench::Clock::now();
                // In even runs side 0 is the panel; in odd runs the test fails for side 0 and
                // holds for side 1. The order is thus panel, bare, bare, panel and so on, with one
                // time per side from each run.
                if ((side == 0) == oursFirst) {
                    panel->buildPlaylistsTree();
                    bool found = false;
                    // The flag starts as false for each rebuild and is handed on from one client's
                    // call to the next.
                    for (const auto& client : clients) panel->addStreamingPlaylists(*client, found, true);
                    ours.push_back(Bench::secondsSince(start));
                } else {
                    // The count should come to 2,200 for the rows inserted above, 200 folders and
                    // 2,000 playlists, found in 201 runs of the statement. Preparing it falls
                    // within the timed part, once per rebuild.
                    rows = bareTreeRows(*database);
                    bare.push_back(Bench::secondsSince(start));
                }
            }
        }
        const double o = Bench::median(ours);
        const double w = Bench::median(bare);
        std::printf("\n%-26s %10s %10s %8s\n", "playlists tree rebuild", "ours ms", "bare ms", "ratio");
        std::printf("%-26s %10.2f %10.2f %8.2f\n", "2000 + 3 x 500 playlists", o * 1000, w * 1000, w > 0 ? o / w : 0);
        std::printf("bare rows %zu, roots %zu\n", rows, panel->roots.size());
        state.counters["ratio"] = w > 0 ? o / w : 0;
    }
    // The panel goes before the controller it was created from, and the database is closed once
    // the controller has let go of it.
    panel.reset();
    controller->services.reset();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
}
BENCHMARK(PlaylistsTreeRebuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
