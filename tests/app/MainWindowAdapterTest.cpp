// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindowAdapter.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "ui/main/SidePanels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace Corvelane::Testing {
namespace TestFile_app_MainWindowAdapterTest {
namespace {

using namespace std::chrono_literals;

// The window asks whether the metadata panel is open at every page change, inside the click
// that changed the page. The database thread may be busy then with the new page's whole list
// (some 40 ms at 100,000 tracks): a read of the stored flag waited for it, and the page's first
// rows, already in the table, were not painted until the whole list was in.
TEST(MainWindowAdapterPanelFlag, AnsweredWhileTheDatabaseThreadIsBusyAndFollowsThePanel)
{
    LibraryFile library;
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
    controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    controller->preferences->setValue("MetadataIsPanelOpen", "1");
    App::MainWindowAdapter adapter([controller] { return controller; }, [] {});
    // The window's start reads the stored flag.
    EXPECT_TRUE(adapter.metadataPanelOpen());

    // The database thread taken by a task that ends only when let go: by the test once the
    // flag was answered, or after 20 s by the watch below when the flag waits for it (the
    // test then fails instead of hanging).
    std::promise<void> started, letGo;
    std::shared_future<void> held = letGo.get_future().share();
    library.db->runAsync([&started, held] {
        started.set_value();
        held.wait();
    });
    started.get_future().wait();
    std::promise<void> answered;
    std::future<void> answer = answered.get_future();
    bool watchLetItGo = false;
    std::thread watch([&] {
        if (answer.wait_for(20s) == std::future_status::timeout) {
            watchLetItGo = true;
            letGo.set_value();
        }
    });
    const bool open = adapter.metadataPanelOpen();
    answered.set_value();
    watch.join();
    if (!watchLetItGo) letGo.set_value();
    EXPECT_TRUE(open);
    EXPECT_FALSE(watchLetItGo) << "the flag was read from the database behind the task it was busy with";

    // The panel's host stores the flag and then moves the panel; the window follows the move.
    controller->preferences->setValue("MetadataIsPanelOpen", "0");
    adapter.placePanel(Ui::SidePanel::metadata, Ui::kPanelHidden);
    EXPECT_FALSE(adapter.metadataPanelOpen());
    controller->preferences->setValue("MetadataIsPanelOpen", "1");
    adapter.placePanel(Ui::SidePanel::metadata, Ui::kPanelFloating);
    EXPECT_TRUE(adapter.metadataPanelOpen());

    // Another library (a new controller, other preferences) is read afresh.
    // Its library outlives it: its preferences read that library.
    LibraryFile otherLibrary;
    auto other = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    other->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(otherLibrary.db.get(), [](auto*) {});
    other->preferences = std::make_shared<Data::LibraryPreferences>(*otherLibrary.db);
    std::shared_ptr<Controller::AppController> current = controller;
    App::MainWindowAdapter switching([&current] { return current; }, [] {});
    EXPECT_TRUE(switching.metadataPanelOpen());
    current = other;
    EXPECT_FALSE(switching.metadataPanelOpen());

    other->libraryDatabase.reset();
    controller->libraryDatabase.reset();
}

}  // namespace
}  // namespace TestFile_app_MainWindowAdapterTest
}  // namespace Corvelane::Testing
