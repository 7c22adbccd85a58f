// SPDX-License-Identifier: GPL-3.0-or-later
// A read of the library file that the disk fails while the program runs, as the user meets
// it: a search that reads the file when every try of one of its reads fails (EIO). The user is
// told the disk could not be read, where the file is, and nothing about damage; the search
// asked again finds its tracks, and the library is written on.

#include "app/Composition.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/LibraryStartup.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace TestFile_controller_startup_LibraryReadFailureTest {

using namespace Corvelane;

namespace {

// What the windows would show: the title and text of each popup.
class ShownPopups final : public Controller::PopupDisplay {
public:
    std::vector<std::pair<std::string, std::string>> shown;
    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>&,
                   std::function<void(int)>) override
    {
        shown.emplace_back(title, text);
    }
    void closeModal() override {}
    void showSplashProgress(const std::string& title, const std::string&) override { shown.emplace_back(title, ""); }
    void setSplashProgress(std::int64_t, std::int64_t, const std::string&) override {}
    void closeSplash() override {}
    bool showed(const std::string& title) const
    {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& p) { return p.first == title; });
    }
};

constexpr int kTracks = 3000;

}  // namespace

TEST(LibraryReadFailure, AFailedReadIsToldAsTheDisksWithTheFilesPlaceAndTheLibraryGoesOn)
{
    ASSERT_TRUE(Testing::FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    Testing::TempHome home;
    Util::resetApplicationSupportFolderForTesting();
    const std::string path = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    {
        auto db = Testing::makeNewLibrary(path);
        Testing::inOneTransaction(*db, [&] {
            for (int n = 0; n < kTracks; ++n)
                Testing::insertTrack(*db, "Song " + std::to_string(n) + (n % 10 == 0 ? " Nocturne" : " Waltz"),
                                     std::nullopt, 0, "Music/" + std::to_string(n) + ".flac");
        });
        db->close();
    }

    auto* display = new ShownPopups;
    auto controller = Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display),
                                                        std::make_shared<Remote::RecordingRemoteControl>());
    App::composeController(*controller);
    bool finished = false;
    controller->setQuitHandler([](int) {});
    controller->setStartupFinishedHandler([&] { finished = true; });
    Data::startLibraryDatabase(*controller);
    auto& queue = Dispatch::MainQueue::instance();
    ASSERT_TRUE(queue.runUntil([&] { return finished; }, std::chrono::seconds(60)));
    auto database = controller->libraryDatabase;
    ASSERT_TRUE(database);

    // Every try of one read of the search fails. The library reads its file on its own after the
    // start (the start's check, a store's copy read again after a write): the faults are armed
    // once the check has answered, and inside the one database task that searches, so that
    // the read they fail is the search's.
    ASSERT_TRUE(queue.runUntil([&] { return !database->writesWaitForStartCheck(); }, std::chrono::seconds(60)));
    std::vector<std::int64_t> ids;
    database->runSync([&] {
        Testing::FileFaults::arm(path, Testing::FileFaults::Fault::ReadInputOutput, 2, 3);
        try {
            Data::Track::searchIds("nocturne", *database, 0, kTracks, ids);
        } catch (const std::exception&) {
        }
        Testing::FileFaults::disarm();
    });
    ASSERT_EQ(Testing::FileFaults::failed(), 3) << "the search read nothing from the disk";

    const std::string title = Util::localizedString("DbReadFailedTitle");
    EXPECT_TRUE(queue.runUntil([&] { return display->showed(title); }, std::chrono::seconds(30)));
    const auto told = std::find_if(display->shown.begin(), display->shown.end(), [&](const auto& p) { return p.first == title; });
    ASSERT_NE(told, display->shown.end());
    EXPECT_NE(told->second.find("A part of the library file " + path + " could not be read from its disk"), std::string::npos)
        << told->second;
    EXPECT_NE(told->second.find("input/output error"), std::string::npos) << told->second;
    EXPECT_FALSE(display->showed(Util::localizedString("DbDamagedTitle")));
    EXPECT_FALSE(display->showed(Util::localizedString("DbWriteFailedTitle")))
        << display->shown.back().first << ": " << display->shown.back().second;

    // Asked again, the search finds its tracks; the library is written on.
    ids.clear();
    Data::Track::searchIds("nocturne", *database, 0, kTracks, ids);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTracks / 10));
    controller->preferences->setValue("AfterTheFailedRead", "1");
    EXPECT_EQ(controller->preferences->getValue("AfterTheFailedRead"), "1");
    // Written once the start's check of the file has answered, which may still run.
    std::string stored;
    queue.runUntil(
        [&] {
            stored = Testing::queryText(*database, "SELECT value FROM preferences WHERE name = 'AfterTheFailedRead'");
            return stored == "1";
        },
        std::chrono::seconds(30));
    EXPECT_EQ(stored, "1");
    controller->shutDown();
    Util::resetApplicationSupportFolderForTesting();
}

}  // namespace TestFile_controller_startup_LibraryReadFailureTest
