// SPDX-License-Identifier: GPL-3.0-or-later
// The account page and the debug information as remote clients fetch them, with 40 watched
// folders and 1,000 queued synchronisation requests in the report, each measured by wrk
// beside GET /version of the same server in the same run (target: at least 0.5 of
// /version's requests per second); and the time the folder synchroniser's request lock is
// held while one report copies the requests (reported; target under 1 ms), with the holding
// thread's own processor time beside it. Both documents are written from a copy taken on the
// main queue, which this program pumps while wrk runs. Beside them, the documents alone.

#include "bench/library/LibraryBench.h"
#include "bench/remote/BenchRemoteServer.h"
#include "bench/remote/WrkBesideVersion.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/MyAccountPagePresenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct AccountServer {
    AccountServer()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        fs::remove_all(folder);
        fs::create_directories(folder);
        database = Bench::newBenchLibrary((folder / "library.sqlite").string());
        sync = Data::LocalLibraryMediaSync::create(database.get(), false);
        for (int i = 0; i < 1000; ++i) {
            Data::LocalLibraryMediaSync::SyncRequest request;
            request.folderPath = "/music/watched " + std::to_string(i % 40) + "/album " + std::to_string(i);
            request.fullRescan = i % 3 == 0;
            if (i % 10 == 0) request.onlyFiles = {request.folderPath + "/disc 1", request.folderPath + "/disc 2"};
            sync->pendingRequests.push_back(std::move(request));
        }

        Settings::MyAccountPagePresenter::Links links;
        links.reportState = [this] {
            Settings::SupportReportState s;
            s.versionText = "1.0.0 (1)";
            s.osVersionText = "Linux 12";
            s.physicalMemoryBytes = std::uint64_t(16) << 30;
            Settings::SupportReportState::Library library;
            for (int i = 0; i < 40; ++i) library.folders.push_back({"/music/watched " + std::to_string(i), i % 2 == 0, i % 7 == 0});
            library.databasePath = (folder / "library.sqlite").string();
            const double cpuStart = threadCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            Settings::copySupportReportSyncRequests(*sync, library);
            lockHeld.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            lockCpu.push_back(threadCpuMilliseconds() - cpuStart);
            s.library = std::move(library);
            return s;
        };
        presenter = Settings::MyAccountPagePresenter::create(std::move(links));

        Remote::RemoteHost host;
        host.myAccountSettings = [p = presenter]() -> std::shared_ptr<Remote::MyAccountSettings> { return p; };
        auto remote = Bench::startBenchRemoteServer(std::move(host), "bench-account", (folder / "secrets.json").string());
        control = remote.control;
        token = remote.token;
        base = remote.base;
    }
    ~AccountServer()
    {
        control->stopServer();
        presenter.reset();
        sync.reset();
        database->close();
        fs::remove_all(folder);
    }
    void reportLockTimes(benchmark::State& state)
    {
        if (lockHeld.empty()) return;
        std::sort(lockHeld.begin(), lockHeld.end());
        std::sort(lockCpu.begin(), lockCpu.end());
        const auto at = [](const std::vector<double>& sorted, double fraction) {
            return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())))];
        };
        state.counters["lock_ms_median"] = at(lockHeld, 0.5);
        state.counters["lock_ms_p999"] = at(lockHeld, 0.999);
        state.counters["lock_ms_max"] = lockHeld.back();
        state.counters["lock_cpu_ms_max"] = lockCpu.back();
        std::printf("request lock held per report: median %.3f ms, 99.9%% %.3f ms, max %.3f ms over %zu reports (target "
                    "< 1 ms); processor time of the holding thread at most %.3f ms\n",
                    at(lockHeld, 0.5), at(lockHeld, 0.999), lockHeld.back(), lockHeld.size(), lockCpu.back());
    }

    const fs::path folder = fs::temp_directory_path() / "cvl-bench-account-page";
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LocalLibraryMediaSync> sync;
    std::shared_ptr<Settings::MyAccountPagePresenter> presenter;
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::string token;
    std::string base;
    std::vector<double> lockHeld;  // only the main queue appends
    // The holding thread's processor time over the same span (interrupts it served count
    // too): what the time held has beyond it, the thread spent not running.
    std::vector<double> lockCpu;
};

void BM_AccountPage(benchmark::State& state)
{
    AccountServer server;
    for (auto _ : state) Bench::measureBesideVersion(state, server.base, server.token, "/settings/myaccount");
    server.reportLockTimes(state);
}

void BM_AccountDebugInformation(benchmark::State& state)
{
    AccountServer server;
    for (auto _ : state) Bench::measureBesideVersion(state, server.base, server.token, "/settings/debuginfo");
    server.reportLockTimes(state);
}

// The documents alone, without the server: the report from a fresh snapshot, and the page
// that carries it percent-encoded, each written in full.
void BM_AccountReportDocument(benchmark::State& state)
{
    AccountServer server;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = server.presenter->composeSupportReport().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_AccountPageDocument(benchmark::State& state)
{
    AccountServer server;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = server.presenter->writePage().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_AccountPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AccountReportDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountPageDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountDebugInformation)->Iterations(1)->Unit(benchmark::kSecond);
