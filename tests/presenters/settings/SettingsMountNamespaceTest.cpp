// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a folder that holds a mounted volume, and removing one through which a disc is
// watched, in a private mount namespace: the test program runs itself again under
// `unshare -m` and the inner run mounts a tmpfs inside the folder.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "foundation/log/Log.h"
#include "foundation/volumes/Volumes.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_SettingsMountNamespaceTest {
namespace {

namespace fs = std::filesystem;
using Settings::LocalLibrarySettingsPresenter;
using Outcome = LocalLibrarySettingsPresenter::AddOutcome;

constexpr const char* innerMarker = "CVL_SETTINGS_MOUNT_NAMESPACE_RUN";
// An inner run of the removal, and the row of kRemovals it plays: one process a row, as a pass
// is held at most once in a process.
constexpr const char* removalMarker = "CVL_SETTINGS_REMOVAL_RUN";
constexpr const char* rowVariable = "CVL_SETTINGS_REMOVAL_ROW";

// The disc, a tmpfs on the music folder's "Disc", as the removal of the music folder finds it.
enum class Disc {
    mounted,    // read at an earlier synchronisation, and still there
    away,       // read, then unmounted
    meanwhile,  // mounted, never read, after the removal was asked
};

// Which pass runs when the removal is asked, held at one of its places: none (only the start's
// look at the mounts is queued), one over the music folder, one over the disc, or one over a
// folder of the music holding a file new since the music was read.
enum class Held { none, music, disc, inside };

struct Removal {
    const char* name;
    Disc disc;
    Held held;
    const char* place;  // where the held pass waits
    // A new read of the music and of the disc asked right after the removal, as a change in
    // them, a mount or a start asks one.
    bool readAgain = false;
};

const std::vector<Removal> kRemovals = {
    {"a disc mounted, only the start's look at the mounts queued", Disc::mounted, Held::none, ""},
    {"a disc mounted, the music's pass having found it", Disc::mounted, Held::music, "volumes"},
    {"a disc mounted, the music's pass before its scan", Disc::mounted, Held::music, "scan"},
    {"a disc mounted, the music's pass with its tracks written", Disc::mounted, Held::music, "write"},
    {"a disc mounted, the music's pass before it publishes", Disc::mounted, Held::music, "publish"},
    {"a disc mounted, the disc's pass before its scan", Disc::mounted, Held::disc, "scan"},
    {"a disc mounted, the disc's pass before it publishes", Disc::mounted, Held::disc, "publish"},
    {"a disc away, only the start's look at the mounts queued", Disc::away, Held::none, ""},
    {"a disc away, the music's pass before its scan", Disc::away, Held::music, "scan"},
    {"a disc mounted after the removal, the music's pass before its scan", Disc::meanwhile, Held::music, "scan"},
    {"a disc mounted, a folder of the music read before its scan", Disc::mounted, Held::inside, "scan"},
    {"a disc mounted after the removal, a folder of the music read before its scan", Disc::meanwhile, Held::inside,
     "scan"},
    {"a disc mounted, both read again as the removal writes", Disc::mounted, Held::none, "", true},
    {"a disc mounted, both read again, the music's pass before its scan", Disc::mounted, Held::music, "scan", true},
    {"a disc mounted, both read again, the disc's pass before its scan", Disc::mounted, Held::disc, "scan", true},
};

TEST(SettingsMountNamespace, RunsInAPrivateMountNamespace)
{
    if (std::getenv(innerMarker))
        GTEST_SKIP() << "inner run";
    const auto run = runSelfInNamespace("-m --propagation private", innerMarker, "SettingsMountNamespace.Inner*");
    if (!run.permitted)
        GTEST_SKIP() << "mount namespaces are not permitted here";
    const int status = run.status;
    const std::string& output = run.output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // Holding a volume is the listener's choice to make again, not an error worth a line.
    EXPECT_EQ(output.find("Add path"), std::string::npos) << output;
}

TEST(SettingsMountNamespace, InnerAFolderHoldingAVolumeIsRefused)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempHome home;
    SyncFixture f;
    // The outer run reads these lines: refusals of a volume inside write none.
    Util::setUpStandardErrorLogging();
    LocalLibrarySettingsPresenter::Links links;
    links.database = f.database.get();
    links.preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
    links.folderSync = f.media;
    auto presenter = LocalLibrarySettingsPresenter::create(links, true);

    const std::string disk = f.root + "/Disk";
    fs::create_directories(disk);
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=4m cvl-test-disk " + shellQuote(disk)), 0);
    makeTaggedFlac(disk + "/01.flac", {{"TITLE", "One"}});

    struct Case {
        const char* behaviour;
        std::string folder;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"the folder holding the volume", f.root, Outcome::holdsVolume},
        {"written with a trailing slash", f.root + "/", Outcome::holdsVolume},
        {"a folder above it", f.dir.path().string(), Outcome::holdsVolume},
        {"the volume's own top folder", disk, Outcome::added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(presenter->addFolder(c.folder), c.outcome);
    }
    f.settle();
    f.media->stopObservers();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    presenter.reset();
    f.settle();
    runCommand("umount " + shellQuote(disk));
}

// The music folder removed through the settings while a disc of its own file system is watched
// through it, at every moment of what else reads or writes the watched folders: once the
// removal answers, neither the folder nor the disc is watched in the library file, none of
// their tracks is left, and nothing brings them back afterwards.
TEST(SettingsMountNamespace, ARemovedFolderTakesTheDiscInsideItAtEveryMomentOfItsSynchronisation)
{
    if (std::getenv(innerMarker) || std::getenv(removalMarker))
        GTEST_SKIP() << "inner run";
    for (std::size_t row = 0; row < kRemovals.size(); ++row) {
        SCOPED_TRACE(kRemovals[row].name);
        ScopedEnv played(rowVariable, std::to_string(row));
        const auto run = runSelfInNamespace("-m --propagation private", removalMarker,
                                            "SettingsMountNamespace.OneRemovalOfTheMusicHoldingADisc");
        if (!run.permitted)
            GTEST_SKIP() << "mount namespaces are not permitted here";
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    }
}

TEST(SettingsMountNamespace, OneRemovalOfTheMusicHoldingADisc)
{
    const char* played = std::getenv(rowVariable);
    if (!std::getenv(removalMarker) || !played)
        GTEST_SKIP() << "runs only inside the private mount namespace";
    const Removal& c = kRemovals.at(std::stoul(played));
    TempHome home;
    SyncFixture f;
    f.media->syncFoldersAtStartup = false;
    LocalLibrarySettingsPresenter::Links links;
    links.database = f.database.get();
    links.preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
    links.folderSync = f.media;
    auto presenter = LocalLibrarySettingsPresenter::create(links, true);
    auto& queue = Dispatch::MainQueue::instance();

    makeTaggedFlac(f.root + "/01.flac", {{"TITLE", "Music One"}});
    ASSERT_EQ(presenter->addFolder(f.root), Outcome::added);
    f.settle();
    const std::string disc = f.root + "/Disc";
    fs::create_directories(disc);
    const auto mountDisc = [&] {
        return runCommand("mount -t tmpfs -o size=4m cvl-test-disc " + shellQuote(disc)) == 0
            && (makeTaggedFlac(disc + "/01.flac", {{"TITLE", "Disc One"}}), true);
    };
    if (c.disc != Disc::meanwhile) {
        ASSERT_TRUE(mountDisc());
        // The music's walk finds the disc and watches it as a volume of its own.
        f.sync(f.root);
        ASSERT_EQ(f.text("SELECT group_concat(title, ' ') FROM (SELECT title FROM tracks ORDER BY title)"),
                  "Disc One Music One");
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 2);
        if (c.disc == Disc::away) {
            ASSERT_EQ(runCommand("umount " + shellQuote(disc)), 0);
        }
    }
    // What the observers do at a start, the look at what is mounted inside the watched folders
    // included; the mount watcher follows the disc from here on.
    f.media->startObservers();

    const std::string pipe = f.dir.file("hold");
    ScopedEnv hold("CORVELANE_HOLD_START_SYNC", c.held == Held::none ? std::nullopt
                                                                     : std::optional(std::string(c.place) + ":" + pipe));
    int letGo = -1;
    if (c.held != Held::none) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::string folder = c.held == Held::music ? f.root : c.held == Held::disc ? disc : f.root + "/Inside";
        if (c.held == Held::inside)
            makeTaggedFlac(folder + "/01.flac", {{"TITLE", "Inside One"}});
        f.media->syncFolder(folder, true, false, Util::volumeUuidForPath(folder, false),
                            Util::volumeMountPoint(folder));
        ASSERT_TRUE(queue.runUntil(
            [&] {
                letGo = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                return letGo >= 0;
            },
            std::chrono::seconds(60)))
            << "the pass never came to " << c.place;
        // The look at the mounts comes again while the pass waits, as a start's does; a pass
        // held at its find has the disc watched itself once let go.
        if (std::string(c.place) != "volumes")
            f.media->startObservers();
    }

    // Asked from the main thread before anything queued there runs.
    std::vector<std::string> answers;
    std::int64_t watchedAtTheAnswer = -1;
    presenter->removeSyncFolderThen(f.root, f.deviceId, "", [&](bool removed, const std::string& why) {
        answers.push_back(removed ? "removed" : "kept: " + why);
        watchedAtTheAnswer = f.count("SELECT COUNT(*) FROM watched_folders");
    });
    if (c.readAgain) {
        f.media->syncFolder(f.root, true, false, f.deviceId, f.mountPoint);
        f.media->syncFolder(disc, true, false, Util::volumeUuidForPath(disc, false), Util::volumeMountPoint(disc));
    }
    // The removal writes at once what no held pass waits for, while what was queued on the main
    // thread before it has still to run.
    // A pass over a folder inside the music holds the whole removal back until it has stopped.
    const std::string writtenAtOnce = c.held == Held::none || c.held == Held::inside ? "1"
                                    : c.held == Held::music                          ? "mount_point = '" + disc + "'"
                                                                                     : "mount_point <> '" + disc + "'";
    const auto heldBackWhole = [&] {
        std::lock_guard lock(f.media->requestsMutex);
        return c.held == Held::inside && !f.media->runningRequests.empty()
            && !f.media->runningRequests.front()->removalsAfter.empty();
    };
    const auto writtenGone = [&] {
        return heldBackWhole() || f.count("SELECT COUNT(*) FROM watched_folders WHERE " + writtenAtOnce) == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writtenGone() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(writtenGone());
    if (c.disc == Disc::meanwhile) {
        std::size_t volumesChanged = 0;
        auto told = f.media->onVolumesChanged;
        f.media->onVolumesChanged = [&, told] {
            ++volumesChanged;
            told();
        };
        ASSERT_TRUE(mountDisc());
        EXPECT_TRUE(queue.runUntil([&] { return volumesChanged > 0; }, std::chrono::seconds(60)));
    }
    queue.runPending();
    if (letGo >= 0)
        ::close(letGo);
    f.settle();
    EXPECT_EQ(answers, std::vector<std::string>{"removed"});
    EXPECT_EQ(watchedAtTheAnswer, 0);
    // Whatever the observers see of the disc later on brings nothing back.
    f.media->startObservers();
    f.settle();
    f.media->stopObservers();
    EXPECT_EQ(f.text("SELECT group_concat(device_path || ' ' || mount_point || ' ' || relative_path, '; ') "
                     "FROM watched_folders"),
              "");
    EXPECT_EQ(f.text("SELECT group_concat(title, ' ') FROM tracks"), "");
    presenter.reset();
    f.settle();
    runCommand("umount " + shellQuote(disc) + " 2>/dev/null");
}

}  // namespace
}  // namespace TestFile_presenters_settings_SettingsMountNamespaceTest
}  // namespace Corvelane::Testing
