// POST /view/stack through the program's own pages, page builder and remote navigation, on a
// server of the program's own, measured with wrk from one client (-t1 -c1: a client's next
// page replaces its last, so a client never has two built at once) beside GET /version of
// the same server in the same run, in turns: a Qobuz browse page (its category list answered at once,
// without a request to the service) and a library album of a small generated library.
// Printed per page: requests per second of both and their ratio (target: at least 0.5).

#include "bench/library/LibraryBench.h"
#include "bench/presenters/WrkOneClient.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"

#include <benchmark/benchmark.h>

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
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    host.navigation = Controller::remoteNavigationHost([controller] { return controller; });
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    auto control = Remote::NetworkRemoteControl::create(std::move(host), options);
    control->startServer();
    control->setStartupPhase(3);
    const std::string token = control->currentServer()->login("bench-stack", false);
    const std::string base = "http://127.0.0.1:" + std::to_string(control->currentServer()->port());

    const std::pair<const char*, std::string> pages[] = {
        {"Qobuz browse page", "viewType=streamingBrowse&integerId=0&service=qobuz"},
        {"library album", "viewType=albumDetails&integerId=" + std::to_string(album) + "&otherStringId=library"},
    };
    for (auto _ : state) {
        std::printf("\n%-20s %14s %14s %8s %s\n", "POST /view/stack", "requests/s", "/version r/s", "ratio", "failed");
        for (const auto& [name, body] : pages) {
            // In turns, so that both see the same machine.
            const Bench::OneClientRate version = Bench::wrkOneClient(base + "/version", "", "", folder);
            const Bench::OneClientRate stack = Bench::wrkOneClient(base + "/view/stack", token, body, folder);
            const double ratio = version.requestsPerSecond > 0 ? stack.requestsPerSecond / version.requestsPerSecond : 0;
            std::printf("%-20s %14.0f %14.0f %8.2f %ld\n", name, stack.requestsPerSecond, version.requestsPerSecond,
                        ratio, stack.failed);
            state.counters[std::string(name) + " ratio"] = ratio;
            state.counters[std::string(name) + " failed"] = static_cast<double>(stack.failed);
        }
    }
    control->stopServer();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
}
BENCHMARK(ViewStack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
