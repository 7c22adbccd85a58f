// What one settings page costs to build on its own, without the server: the local-library
// page with 200 watched folders, and the account page and support report with 40 folders and
// 1,000 queued synchronisation requests. The figures say how much of a route's time is the
// document itself.

#include "bench/library/LibraryBench.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/MyAccountPagePresenter.h"
#include "presenters/settings/SupportReport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

// Times the building of three documents as text, with no request or network in between. The
// support report and the account page draw on the same invented snapshot, while the local-library
// page gets a real temporary database and a presenter filled by hand. Each loop builds the
// document afresh and keeps the size of the last one as a counter, so a time can be read against
// the length of the text.
Settings::SupportReportState accountBenchState()
{
    Settings::SupportReportState s;
    s.versionText = "1.0.0 (1)";
    s.osVersionText = "Linux 12";
    // The cast keeps the shift in 64 bits: 16 << 30 is 17,179,869,184, which does not fit a 32-bit
    // int.
    s.physicalMemoryBytes = std::uint64_t(16) << 30;
    Settings::SupportReportState::Library library;
    for (int i = 0; i < 40; ++i) library.folders.push_back({"/music/watched " + std::to_string(i), i % 2 == 0, i % 7 == 0});
    for (int i = 0; i < 1000; ++i) {
        Settings::SupportReportState::SyncRequest request;
        // Request 250 names '/music/watched 10/album 250', is not deep, and lists two subfolders.
        // Each of the 40 folders gets 25 requests, and every tenth request has the longer form.
        request.folder = "/music/watched " + std::to_string(i % 40) + "/album " + std::to_string(i);
        request.deep = i % 3 == 0;
        if (i % 10 == 0) request.onlyFolders = {request.folder + "/disc 1", request.folder + "/disc 2"};
        library.queued.push_back(std::move(request));
    }
    library.databasePath = "/home/user/.local/share/library.sqlite";
    s.library = std::move(library);
    return s;
}

void BM_SupportReportText(benchmark::State& state)
{
    // Made once before the loop, so only the composing is timed.
    const auto snapshot = accountBenchState();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = Settings::composeSupportReport(snapshot).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_AccountPageDocument(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Settings::MyAccountPagePresenter::Links links;
    // Every call of this link makes the snapshot again, so calls made from within writePage count
    // towards the measured time.
    links.reportState = [] { return accountBenchState(); };
    const auto presenter = Settings::MyAccountPagePresenter::create(std::move(links));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = presenter->writePage().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LocalSettingsPageDocument(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const fs::path folder = fs::temp_directory_path() / "cvl-bench-local-page-document";
    // Clears what an interrupted earlier run may have left, so the library starts in an empty
    // folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        auto database = Bench::newBenchLibrary((folder / "library.sqlite").string());
        auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
        Settings::LocalLibrarySettingsPresenter::Links links;
        // A raw pointer: the presenter does not keep the database alive and has to go first.
        links.database = database.get();
        links.preferences = preferences;
        auto presenter = Settings::LocalLibrarySettingsPresenter::create(links, true);
        for (int i = 0; i < 200; ++i) {
            Settings::SyncFolderEntry entry;
            entry.path = "/media/disk" + std::to_string(i % 4) + "/Music/Collection " + std::to_string(i);
            entry.automatic = i % 3 != 0;
            entry.offline = i % 17 == 0;
            entry.lastSyncTime = 1700000000 + i;
            entry.hasLastSync = true;
            // The entries go straight into the presenter's list and are not stored in the library.
            // Entry 17 is on disk1, automatic and offline, so the page shows a mix of states.
            presenter->syncFolders.push_back(entry);
        }
        std::size_t bytes = 0;
        for (auto _ : state) bytes = presenter->pageJson().size();
        state.counters["bytes"] = static_cast<double>(bytes);
        // The order matters: the presenter is released before the database it points to is closed,
        // and the folder is deleted only after this block has ended.
        presenter.reset();
        database->close();
    }
    fs::remove_all(folder);
}

}  // namespace

// No iteration count or manual time is set, so the library chooses the repetitions and times the
// loops alone, leaving out the set-up before them.
BENCHMARK(BM_SupportReportText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountPageDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocalSettingsPageDocument)->Unit(benchmark::kMicrosecond);
