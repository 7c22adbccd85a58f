// SPDX-License-Identifier: GPL-3.0-or-later
// The watched folders kept in the user's settings for the way back from a damaged library: a
// read of the library that the disk fails while they are taken again keeps what was kept, as
// the settings file holds it, instead of the none or the few the failed read gave.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/KeptWatchedFolders.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/userdefaults/DefaultsStore.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace TestFile_controller_startup_KeptFoldersReadFailureTest {

using namespace Corvelane;

namespace {

class NoPopups final : public Controller::PopupDisplay {
public:
    void showModal(const std::string&, const std::string&, const std::vector<std::string>&,
                   std::function<void(int)>) override
    {
    }
    void closeModal() override {}
    void showSplashProgress(const std::string&, const std::string&) override {}
    void setSplashProgress(std::int64_t, std::int64_t, const std::string&) override {}
    void closeSplash() override {}
};

}  // namespace

TEST(KeptFoldersReadFailure, AFailedReadKeepsTheFoldersKeptBefore)
{
    ASSERT_TRUE(Testing::FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    Testing::TempHome home;
    Util::resetApplicationSupportFolderForTesting();
    const std::string path = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    {
        auto db = Testing::makeNewLibrary(path);
        Testing::execSql(*db, "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path) "
                              "VALUES ('dev-a', '/dev/a', '/media/a', 'Music'), ('dev-b', '/dev/b', '/media/b', 'Live')");
        db->close();
    }
    const std::string settings = Platform::DefaultsStore::standard().filePath();
    auto controller = Controller::AppController::create(std::make_unique<NoPopups>(),
                                                        std::make_shared<Remote::RecordingRemoteControl>());
    // The folders kept while the library reads whole.
    controller->libraryDatabase = std::make_shared<Data::LibraryDatabase>(path);
    Data::keepWatchedFolders(*controller);
    const std::string kept = Testing::readFile(settings);
    ASSERT_NE(kept.find("/media/b"), std::string::npos) << kept;
    controller->libraryDatabase->close();

    // A later session: the library's version reads, then every try of the folders' read fails.
    controller->libraryDatabase = std::make_shared<Data::LibraryDatabase>(path);
    ASSERT_EQ(controller->libraryDatabase->readSchemaVersion(), Data::LibraryDatabase::currentSchemaVersion);
    Testing::FileFaults::arm(path, Testing::FileFaults::Fault::ReadInputOutput, 1, 3);
    Data::keepWatchedFolders(*controller);
    Testing::FileFaults::disarm();
    ASSERT_GT(Testing::FileFaults::failed(), 0) << "the folders were read from memory, not the disk";
    EXPECT_EQ(Testing::readFile(settings), kept);
    controller->libraryDatabase->close();
    controller->libraryDatabase.reset();
    controller.reset();
    Util::resetApplicationSupportFolderForTesting();
}

}  // namespace TestFile_controller_startup_KeptFoldersReadFailureTest
