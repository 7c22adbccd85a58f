// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AdminConfiguration.h"
#include "foundation/records/AdminLists.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace TestFile_app_AdminConfigurationTest {

using namespace Corvelane;

// Each test puts a file, or nothing, at a path in a fresh temporary folder, has
// App::readAdministratorConfiguration read it, and compares the static members of Controller it
// fills. Those members outlive a test, so they get a known value before the read. The two kinds
// differ on unusable input: the lists come out empty, while the mini player flag keeps its earlier
// value when there is no key or file.
TEST(AdminConfiguration, FillsBothListsFromTheirArraysOnly)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        // No value means that no file is written at all.
        std::optional<std::string> file;
        List models;
        List paths;
    };
    const Case cases[] = {
        {"both arrays",
         R"({"localAudioDevicesAllowedModelIds": ["a", "b"], "localLibrarySynchedPathes": ["/music"]})",
         {"a", "b"},
         {"/music"}},
        {"items that are not texts are skipped", R"({"localAudioDevicesAllowedModelIds": ["a", 3, null, ["b"]]})", {"a"}, {}},
        {"a member that is not a list", R"({"localLibrarySynchedPathes": "/music"})", {}, {}},
        {"not an object", R"(["a"])", {}, {}},
        {"damaged", R"({"localAudioDevicesAllowedModelIds": ["a")", {}, {}},
        {"deep nesting", std::string(100000, '['), {}, {}},
        {"missing file", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        Testing::TempDir dir;
        const std::string path = dir.file("adminconfig.json");
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before the read.
        if (c.file) std::ofstream(path) << *c.file;
        // A stale entry tells a list that was cleared from one that was never touched.
        Controller::allowedAudioDeviceModelIds = {"left over"};
        Controller::syncedLibraryPaths = {"left over"};
        App::readAdministratorConfiguration(path);
        EXPECT_EQ(Controller::allowedAudioDeviceModelIds, c.models) << c.name;
        EXPECT_EQ(Controller::syncedLibraryPaths, c.paths) << c.name;
    }
}

// Only JSON true opens the mini player; without the key the choice stays as it was.
TEST(AdminConfiguration, StartsWithTheMiniPlayerOnlyForTrue)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;
        // Starting from true shows whether the read wrote false or left the flag alone.
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"true", R"({"startWithMiniPlayer": true})", false, true},
        {"1 is not true", R"({"startWithMiniPlayer": 1})", false, false},
        {"the text true is not true", R"({"startWithMiniPlayer": "true"})", false, false},
        {"false turns it off", R"({"startWithMiniPlayer": false})", true, false},
        {"no key leaves it", R"({"localLibrarySynchedPathes": []})", true, true},
        {"no file leaves it", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        Testing::TempDir dir;
        const std::string path = dir.file("adminconfig.json");
        if (c.file) std::ofstream(path) << *c.file;
        Controller::startWithMiniPlayer = c.before;
        App::readAdministratorConfiguration(path);
        EXPECT_EQ(Controller::startWithMiniPlayer, c.after) << c.name;
    }
    // The last case leaves true behind, which later tests in the same process would see.
    Controller::startWithMiniPlayer = false;
}

// The file sits in a folder the user writes: a named pipe in its place must not hold the launch
// (a reader opening it waits for a writer), and a file larger than any list is not read.
TEST(AdminConfiguration, APipeOrAHugeFileInItsPlaceIsPassedOver)
{
    Testing::TempDir dir;
    const std::string path = dir.file("adminconfig.json");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Should the read wait on the pipe, a writer opens it after a while, so that the test
    // fails instead of hanging.
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool heldUp = false;
    std::thread unblocker([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a read that finishes before this thread starts waiting, when the
        // notification would be missed. Only a full ten seconds without done goes on to the lines
        // below.
        if (doneChanged.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
        heldUp = true;
        // With O_NONBLOCK this open fails at once if nobody has the pipe open for reading, so the
        // thread cannot hang itself. If a reader is waiting, the open lets it go on and the close
        // gives it end of file.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    });
    Controller::allowedAudioDeviceModelIds = {"left over"};
    App::readAdministratorConfiguration(path);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    doneChanged.notify_all();
    // The join makes heldUp readable without the lock.
    unblocker.join();
    EXPECT_FALSE(heldUp) << "the launch waited on a named pipe";
    EXPECT_TRUE(Controller::allowedAudioDeviceModelIds.empty());

    // The pipe must go first, or opening the path for writing would wait for a reader.
    std::filesystem::remove(path);
    {
        std::ofstream out(path);
        // The JSON is well formed, so only its size, just over 2 MiB, can keep "a" out of the
        // list.
        out << R"({"localAudioDevicesAllowedModelIds": ["a"], "padding": ")" << std::string(2 * 1024 * 1024, 'x')
            << "\"}";
    }
    App::readAdministratorConfiguration(path);
    EXPECT_TRUE(Controller::allowedAudioDeviceModelIds.empty());
}

}  // namespace TestFile_app_AdminConfigurationTest
