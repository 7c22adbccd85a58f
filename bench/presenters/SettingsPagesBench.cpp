// SPDX-License-Identifier: GPL-3.0-or-later
// The general settings page and one of its settings as remote clients fetch them, each
// measured by wrk beside GET /version of the same server in the same run (target: at least
// 0.5 of /version's requests per second). The page is built on the main queue from the
// presenter's members, which this program pumps while wrk runs.

#include "bench/library/LibraryBench.h"
#include "bench/remote/BenchRemoteServer.h"
#include "bench/remote/WrkBesideVersion.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/GeneralSettingsPresenter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

struct SettingsServer {
    SettingsServer()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        fs::remove_all(folder);
        fs::create_directories(folder);
        database = Bench::newBenchLibrary((folder / "library.sqlite").string());
        preferences = std::make_shared<Data::LibraryPreferences>(*database);
        Settings::GeneralSettingsPresenter::Links links;
        links.preferences = preferences;
        // Three paired devices: the page then has its longest form.
        links.pairedDevices = [] {
            return std::map<std::string, std::string>{{"a", "k"}, {"b", "k"}, {"c", "k"}};
        };
        general = Settings::GeneralSettingsPresenter::create(links);

        Remote::RemoteHost host;
        host.appearanceSettings = [presenter = general]() -> std::shared_ptr<Remote::AppearanceSettings> {
            return presenter;
        };
        host.settingsPresenter = [presenter = general](Remote::SettingsPresenterKind kind)
            -> std::shared_ptr<Remote::SettingsPresenter> {
            return kind == Remote::SettingsPresenterKind::General ? presenter : nullptr;
        };
        auto started = Bench::startBenchRemoteServer(std::move(host), "bench-settings");
        control = std::move(started.control);
        token = std::move(started.token);
        base = std::move(started.base);
    }
    ~SettingsServer()
    {
        control->stopServer();
        general.reset();
        preferences.reset();
        database->close();
        fs::remove_all(folder);
    }

    const fs::path folder = fs::temp_directory_path() / "cvl-bench-settings-pages";
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Settings::GeneralSettingsPresenter> general;
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::string token;
    std::string base;
};

void BM_SettingsAppearancePage(benchmark::State& state)
{
    SettingsServer server;
    for (auto _ : state) Bench::measureBesideVersion(state, server.base, server.token, "/settings/appearance");
}

void BM_SettingsAppearanceParameter(benchmark::State& state)
{
    SettingsServer server;
    for (auto _ : state)
        Bench::measureBesideVersion(state, server.base, server.token, "/settings/parameter/appearanceStartupView");
}

}  // namespace

BENCHMARK(BM_SettingsAppearancePage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsAppearanceParameter)->Iterations(1)->Unit(benchmark::kSecond);
