// SPDX-License-Identifier: GPL-3.0-or-later
// A read that the disk fails inside the start's check of the whole library file, as the user
// meets it: the check could not say whether the file is whole, so the user is told that the
// disk could not be read (never that the file is damaged), and once that is answered the file
// is checked again; here it is damaged where the start does not read, which the second check
// finds and says, and nothing more is written to it.

#include "app/Composition.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/LibraryStartup.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace TestFile_controller_startup_StartCheckReadFailureTest {

using namespace Corvelane;

namespace {

// What the windows would show, each popup's title and text; the popups titled `answered`
// are answered with their first button, as a user reading them would.
class AnsweringPopups final : public Controller::PopupDisplay {
public:
    explicit AnsweringPopups(std::string answered) : m_answered(std::move(answered)) {}
    std::vector<std::pair<std::string, std::string>> shown;
    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>&,
                   std::function<void(int)> answer) override
    {
        shown.emplace_back(title, text);
        if (title == m_answered && answer)
            Dispatch::runOnMain([answer] { answer(0); });
    }
    void closeModal() override {}
    void showSplashProgress(const std::string& title, const std::string&) override { shown.emplace_back(title, ""); }
    void setSplashProgress(std::int64_t, std::int64_t, const std::string&) override {}
    void closeSplash() override {}
    const std::pair<std::string, std::string>* find(const std::string& title) const
    {
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& p) { return p.first == title; });
        return it == shown.end() ? nullptr : &*it;
    }

private:
    std::string m_answered;
};

// Overwrites the root page of table `name` with other bytes.
void overwriteRootPage(const std::string& path, const std::string& name)
{
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        Data::LibraryDatabase db(path);
        page = Testing::queryInt(db, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'");
        pageSize = Testing::queryInt(db, "PRAGMA page_size");
        db.close();
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace

struct Case {
    const char* name;
    // The check's read that fails, counted from its first: one of those that begin it, or
    // one of its pass over the pages.
    int failingRead;
};

class StartCheckReadFailure : public testing::TestWithParam<Case> {};

TEST_P(StartCheckReadFailure, IsToldAsTheDisksAndTheCheckRunsAgainAndFindsTheDamage)
{
    ASSERT_TRUE(Testing::FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    Testing::TempHome home;
    Util::resetApplicationSupportFolderForTesting();
    Util::setUpLogging();
    const std::string path = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    {
        auto db = Testing::makeNewLibrary(path);
        Testing::inOneTransaction(*db, [&] {
            for (int n = 0; n < 2000; ++n)
                Testing::insertTrack(*db, "Song " + std::to_string(n), std::nullopt, 0,
                                     "Music/" + std::to_string(n) + ".flac");
        });
        db->close();
    }
    // The trash's table, which a start without a folder to synchronise never reads.
    overwriteRootPage(path, "TRASHED_TRACKS");

    const std::string readFailed = Util::localizedString("DbReadFailedTitle");
    auto* display = new AnsweringPopups(readFailed);
    auto controller = Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display),
                                                        std::make_shared<Remote::RecordingRemoteControl>());
    App::composeController(*controller);
    bool finished = false;
    controller->setQuitHandler([](int) {});
    controller->setStartupFinishedHandler([&] { finished = true; });
    // Every try of one of the check's reads fails; the library's own connection reads on.
    Testing::FileFaults::arm(path, Testing::FileFaults::Fault::ReadOnlyConnectionInputOutput, GetParam().failingRead, 3);
    Data::startLibraryDatabase(*controller);
    auto& queue = Dispatch::MainQueue::instance();
    ASSERT_TRUE(queue.runUntil([&] { return finished; }, std::chrono::seconds(60)));

    const std::string damaged = Util::localizedString("DbDamagedTitle");
    EXPECT_TRUE(queue.runUntil([&] { return display->find(damaged) != nullptr; }, std::chrono::seconds(60)))
        << "the damage was never told:\n" << Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    Testing::FileFaults::disarm();
    EXPECT_EQ(Testing::FileFaults::failed(), 3) << "the check read nothing from the disk";

    // First the disk's failure, never called damage, with where the file is.
    ASSERT_FALSE(display->shown.empty());
    const auto* told = display->find(readFailed);
    ASSERT_NE(told, nullptr) << "the check's failed read was not told";
    EXPECT_NE(told->second.find(path), std::string::npos) << told->second;
    EXPECT_NE(told->second.find("input/output error"), std::string::npos) << told->second;
    EXPECT_EQ(told->second.find("damaged ("), std::string::npos) << told->second;
    EXPECT_LT(told, display->find(damaged)) << "the damage was told before the failed read";
    // Then the damage the check run again found, with the way back.
    EXPECT_NE(display->find(damaged)->second.find("move the damaged file aside"), std::string::npos);

    // Nothing more is written to the damaged file.
    controller->preferences->setValue("AfterTheSecondCheck", "1");
    controller->shutDown();
    controller.reset();
    EXPECT_EQ(Testing::sqliteShell(path, "SELECT count(*) FROM preferences WHERE name = 'AfterTheSecondCheck';"), "0\n");
    Util::shutdownLogging();
    Util::resetApplicationSupportFolderForTesting();
}

INSTANTIATE_TEST_SUITE_P(Reads, StartCheckReadFailure,
                         testing::Values(Case{"AsItBegins", 2}, Case{"InsideItsPass", 40}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace TestFile_controller_startup_StartCheckReadFailureTest
