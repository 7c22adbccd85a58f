// SPDX-License-Identifier: GPL-3.0-or-later
// POST /view/stack through the program's own pages, page builder and remote navigation, on a
// server of the program's own, measured with wrk from one client (-t1 -c1: a client's next
// page replaces its last, so a client never has two built at once) beside GET /version of
// the same server in the same run, in turns (CVL_BENCH_ROUNDS rounds, 3 by default, so that a
// busy machine's drift falls on both sides): a Qobuz browse page (its category list answered
// at once, without a request to the service) and a library album of a small generated library.
// Printed per page: requests per second of both and their ratio (target: at least 0.5), and
// the pages per second the same page is built at in place, without the server or its hand-overs.
// Beside them, in the same turns, the route's floor: a request the route parses and hands to
// the main queue, where no page is built for it and its refusal is handed back to the
// connection's thread, the two hand-overs every page pays and nothing else.

#include "bench/library/LibraryBench.h"
#include "bench/presenters/WrkOneClient.h"
#include "bench/remote/BenchRemoteServer.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "remote/navigation/RemoteStackPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

void ViewStack(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const fs::path folder = fs::temp_directory_path() / "cvl-view-stack-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibrary((folder / "library.sqlite").string());
    std::int64_t album = 0;
    database->runSync([&] {
        auto& c = database->connection();
        c.exec("INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
               "parent_folder, sample_rate, bitdepth, source) VALUES (7, 'Album', 'a', 'Album', collated_string('Album'), "
               "'dev', 'Music', 44100, 16, 0)");
        album = 7;
    });
    auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = database;
    controller->preferences = preferences;

    Remote::RemoteHost host;
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    host.navigation = Controller::remoteNavigationHost([controller] { return controller; });
    // Kept for the pages built in place, beside the route.
    const Remote::RemoteNavigationHost navigation = host.navigation;
    // The floor's requests name an album no page is made for.
    constexpr std::int64_t kNoPage = -77;
    host.navigation.buildStackPage = [build = navigation.buildStackPage](const Data::NavItem& item, int mode) {
        return item.integerId == kNoPage ? nullptr : build(item, mode);
    };
    const Bench::BenchRemoteServer server =
        Bench::startBenchRemoteServer(std::move(host), "bench-stack", (folder / "secrets.json").string());
    const char* roundsText = std::getenv("CVL_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);

    const std::pair<const char*, std::string> pages[] = {
        {"Qobuz browse page", "viewType=streamingBrowse&integerId=0&service=qobuz"},
        {"library album", "viewType=albumDetails&integerId=" + std::to_string(album) + "&otherStringId=library"},
    };
    Data::NavItem qobuzItem;
    qobuzItem.viewType = Data::NavViewType::streamingBrowse;
    qobuzItem.integerId = 0;
    qobuzItem.service = Streaming::Service::Qobuz;
    Data::NavItem albumItem;
    albumItem.viewType = Data::NavViewType::albumDetails;
    albumItem.integerId = album;
    albumItem.otherStringId = "library";
    const Data::NavItem items[] = {qobuzItem, albumItem};
    // The route's own work without the server: the page made by the same factory, built,
    // and its header and sections read, one after another on the main thread.
    const auto builtInPlace = [&](const Data::NavItem& item) {
        constexpr int pagesBuilt = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pagesBuilt; ++i) {
            const auto page = navigation.buildStackPage(item, 2);
            if (!page) return 0.0;
            bool ready = false;
            page->build([&ready] { ready = true; });
            Dispatch::MainQueue::instance().runUntil([&ready] { return ready; }, std::chrono::seconds(10));
            benchmark::DoNotOptimize(page->header());
            benchmark::DoNotOptimize(page->sections());
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return pagesBuilt / took.count();
    };
    const std::string floorBody = "viewType=albumDetails&integerId=" + std::to_string(kNoPage) + "&otherStringId=library";
    for (auto _ : state) {
        std::printf("\n%-20s %14s %14s %8s %s %14s %12s %8s\n", "POST /view/stack", "requests/s", "/version r/s", "ratio",
                    "failed", "in place /s", "floor r/s", "of floor");
        for (std::size_t p = 0; p < std::size(pages); ++p) {
            const auto& [name, body] = pages[p];
            // In turns, so that both see the same machine.
            double version = 0, stack = 0, floor = 0;
            long failed = 0;
            for (int round = 0; round < rounds; ++round) {
                version += Bench::wrkOneClient(server.base + "/version", "", "", folder).requestsPerSecond;
                const Bench::OneClientRate page = Bench::wrkOneClient(server.base + "/view/stack", server.token, body, folder);
                stack += page.requestsPerSecond;
                failed += page.failed;
                // Answered 400 by design: its rate is what counts.
                floor += Bench::wrkOneClient(server.base + "/view/stack", server.token, floorBody, folder).requestsPerSecond;
            }
            const double ratio = version > 0 ? stack / version : 0;
            const double inPlace = builtInPlace(items[p]);
            std::printf("%-20s %14.0f %14.0f %8.2f %6ld %14.0f %12.0f %8.2f\n", name, stack / rounds, version / rounds,
                        ratio, failed, inPlace, floor / rounds, floor > 0 ? stack / floor : 0);
            state.counters[std::string(name) + " of floor"] = floor > 0 ? stack / floor : 0;
            state.counters[std::string(name) + " in place per s"] = inPlace;
            state.counters[std::string(name) + " ratio"] = ratio;
            state.counters[std::string(name) + " failed"] = static_cast<double>(failed);
        }
    }
    server.control->stopServer();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
}
BENCHMARK(ViewStack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
