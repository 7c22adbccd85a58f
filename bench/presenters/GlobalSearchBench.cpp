// SPDX-License-Identifier: GPL-3.0-or-later
// POST /search/newquery through the program's own search list, over the local library only,
// measured with wrk from one client (-t1 -c1: a client's next search replaces its last) beside
// GET /version of the same server in the same run, in turns. The library holds 2,000 albums,
// a tenth of them matching the words searched. Printed: requests per second of both and their
// ratio (target: at least 0.3).

#include "bench/library/LibraryBench.h"
#include "bench/presenters/WrkOneClient.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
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

// Fills a fresh library with albums, sets up an application controller and a remote server on the
// loopback address around it, and drives that server with wrk. The controller, the preferences and
// the server's host share one database object, so a search posted to the server reads the rows
// inserted here. One login gives the token that the curl calls and the search measurement use. The
// order matters: the rows come first, then the server, the login and the client's search view, and
// the measurements last. At the end the server stops before the database closes.
void GlobalSearchNewQuery(benchmark::State& state)
{
    fs::path folder;
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibraryInFolder("cvl-global-search-bench", folder);
    database->runSync([&] {
        auto& c = database->connection();
        // One transaction holds the 2,000 inserts; without it SQLite would commit after each row
        // and the set-up would take far longer.
        c.exec("BEGIN");
        for (int n = 1; n <= 2000; ++n) {
            // Multiples of ten get the word that is searched: n = 10 gives "Blue Album 10" and n =
            // 11 gives "Album 11", so 200 of the 2,000 titles hold "Blue". The titles contain just
            // letters, digits and spaces, which is why they can be spliced into the SQL below
            // without escaping.
            const std::string title = (n % 10 == 0 ? "Blue Album " : "Album ") + std::to_string(n);
            c.exec("INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                   "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source) VALUES (" +
                   std::to_string(n) + ", '" + title + "', 'a', '" + title + "', collated_string('" + title +
                   "'), 'dev', 'Music', 44100, 16, 0)");
        }
        c.exec("COMMIT");
    });
    auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = database;
    controller->preferences = preferences;
    controller->services = std::make_unique<Controller::Services>();
    controller->services->sourceList = std::make_shared<Controller::SourceListPort>();
    // The source list has a single entry, the local library, so no streaming source is listed
    // beside it.
    std::vector<Data::SourceListItem> entries(1);
    entries[0].type = Data::SourceListKind::localLibrary;
    controller->services->sourceList->entries = entries;

    Remote::RemoteHost host;
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
    // These closures hold shared pointers by value, so the host keeps the preferences, the
    // database and the controller alive for as long as it exists, even after the local pointers
    // are reset.
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    host.navigation = Controller::remoteNavigationHost([controller] { return controller; });
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    auto control = Remote::NetworkRemoteControl::create(std::move(host), options);
    control->startServer();
    control->setStartupPhase(3);
    const std::string token = control->currentServer()->login("bench-search", false);
    const std::string base = "http://127.0.0.1:" + std::to_string(control->currentServer()->port());
    // The client's search view, which every search of the client runs on.
    Bench::peerOutputWhilePumping("curl -s -H 'X-App-Auth: " + token + "' --data 'viewType=globalSearch' " + base +
                            "/view/item");
    // One answer is fetched before the timing, to show in the printout whether the search finds
    // albums at all. A rate measured on empty answers would say little about the search.
    const std::string sample = Bench::peerOutputWhilePumping("curl -s -H 'X-App-Auth: " + token +
                                                       "' --data 'query=blue' " + base + "/search/newquery");
    for (auto _ : state) {
        const Bench::OneClientRate version = Bench::wrkOneClient(base + "/version", "", "", folder);
        const Bench::OneClientRate search = Bench::wrkOneClient(base + "/search/newquery", token, "query=blue", folder);
        // A /version rate of zero gives a ratio of 0 instead of a division by zero. With 10,000
        // version requests and 3,000 searches per second the ratio is 0.30, just on the target.
        const double ratio = version.requestsPerSecond > 0 ? search.requestsPerSecond / version.requestsPerSecond : 0;
        std::printf("\n%-22s %14s %14s %8s %s\n", "POST /search/newquery", "requests/s", "/version r/s", "ratio",
                    "failed");
        std::printf("%-22s %14.0f %14.0f %8.2f %ld\n", "library only", search.requestsPerSecond,
                    version.requestsPerSecond, ratio, search.failed);
        std::printf("one answer: %zu bytes, %s\n", sample.size(),
                    sample.find("Blue Album") != std::string::npos ? "with the library's albums" : "WITHOUT HITS");
        state.counters["ratio"] = ratio;
        state.counters["failed"] = static_cast<double>(search.failed);
    }
    // Requests read the library, so the server has to stop before the database closes at the end.
    control->stopServer();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
}
// A single iteration is enough, since wrk repeats the requests itself. Left to choose the count,
// the benchmark library could call the function several times and build the 2,000 albums anew for
// each call.
BENCHMARK(GlobalSearchNewQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
