// SPDX-License-Identifier: GPL-3.0-or-later
// GET /settings/local with 200 watched folders, measured by wrk beside GET /version of the
// same server in the same run (target: at least 0.5 of /version's requests per second). The
// folders are copied on the main queue, which this program pumps while wrk runs; the trash
// count is one read of the library. Beside it, the document alone.

#include "bench/library/LibraryBench.h"
#include "bench/remote/BenchRemoteServer.h"
#include "bench/remote/WrkBesideVersion.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

struct LocalSettingsServer {
    LocalSettingsServer()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        fs::remove_all(folder);
        fs::create_directories(folder);
        database = Bench::newBenchLibrary((folder / "library.sqlite").string());
        preferences = std::make_shared<Data::LibraryPreferences>(*database);
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = database.get();
        links.preferences = preferences;
        presenter = Settings::LocalLibrarySettingsPresenter::create(links, true);
        for (int i = 0; i < 200; ++i) {
            Settings::SyncFolderEntry entry;
            entry.path = "/media/disk" + std::to_string(i % 4) + "/Music/Collection " + std::to_string(i);
            entry.automatic = i % 3 != 0;
            entry.offline = i % 17 == 0;
            entry.lastSyncTime = 1700000000 + i;
            entry.hasLastSync = true;
            entry.relativePath = "Music/Collection " + std::to_string(i);
            entry.volumeUuid = "VOL-" + std::to_string(i % 4);
            entry.mountPoint = "/media/disk" + std::to_string(i % 4);
            presenter->syncFolders.push_back(entry);
        }

        Remote::RemoteHost host;
        host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
        host.localLibrarySettings = [weak = std::weak_ptr<Settings::LocalLibrarySettingsPresenter>(presenter)]()
            -> std::shared_ptr<Remote::LocalLibrarySettings> { return weak.lock(); };
        auto started = Bench::startBenchRemoteServer(std::move(host), "bench-local-settings");
        control = std::move(started.control);
        token = std::move(started.token);
        base = std::move(started.base);
    }
    ~LocalSettingsServer()
    {
        control->stopServer();
        presenter.reset();
        preferences.reset();
        database->close();
        fs::remove_all(folder);
    }

    const fs::path folder = fs::temp_directory_path() / "cvl-bench-local-settings-page";
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Settings::LocalLibrarySettingsPresenter> presenter;
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::string token;
    std::string base;
};

void BM_SettingsLocalPageWith200Folders(benchmark::State& state)
{
    LocalSettingsServer server;
    for (auto _ : state) Bench::measureBesideVersion(state, server.base, server.token, "/settings/local");
    state.counters["page_bytes"] = static_cast<double>(server.presenter->pageJson().size());
    std::printf("/settings/local page: %.0f bytes, %zu sort orders\n", state.counters["page_bytes"].value,
                server.presenter->collationLocales().size());
}

// The document alone, without the server: what one page costs to write (a page after a
// change of the folders, and one while they stay as they are).
void BM_SettingsLocalPageDocument(benchmark::State& state)
{
    LocalSettingsServer server;
    const bool changing = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (changing) server.presenter->syncFolders[0].lastSyncTime += 86400;
        bytes = server.presenter->pageJson().size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_SettingsLocalPageWith200Folders)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsLocalPageDocument)->ArgName("changing")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
