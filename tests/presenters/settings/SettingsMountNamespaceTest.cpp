// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a folder that holds a mounted volume, in a private mount namespace: the test program
// runs itself again under `unshare -m` and the inner run mounts a tmpfs inside the folder.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "foundation/log/Log.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_SettingsMountNamespaceTest {
namespace {

namespace fs = std::filesystem;
using Settings::LocalLibrarySettingsPresenter;
using Outcome = LocalLibrarySettingsPresenter::AddOutcome;

constexpr const char* innerMarker = "CVL_SETTINGS_MOUNT_NAMESPACE_RUN";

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

}  // namespace
}  // namespace TestFile_presenters_settings_SettingsMountNamespaceTest
}  // namespace Corvelane::Testing
