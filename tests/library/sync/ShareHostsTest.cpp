// SPDX-License-Identifier: GPL-3.0-or-later
// Hosts of network shares announced and withdrawn: their keys, which watched folders lie on
// them, and an SMB service published with avahi-publish on a private Avahi daemon.

#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/PrivateAvahi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_ShareHostsTest {
namespace {

namespace fs = std::filesystem;
using Data::LocalLibraryMediaSync;

// Follows a share host's key from its making to its removal. The first test calls shareKey and
// isOnShareHost alone; the second calls onShareFound and onShareRemoved itself; the third lets a
// service on a private daemon cause the same changes. Both of the later tests run the main queue
// before they read availableDeviceIds. The key here is what shareKey gives for "Music NAS", and
// all three tests use it.
const std::string kNas = "Music%20NAS._smb._tcp.local/";

TEST(ShareHosts, KeysAndTheFoldersOfAHost)
{
    struct KeyCase {
        const char* name;
        std::string service;
        std::string key;
    };
    // Escaping works on bytes: the space becomes %20 and the two bytes of the accented letter
    // become %C3%A9. The closing slash belongs to the key.
    const std::vector<KeyCase> keys = {
        {"blank percent-encoded", "Music NAS", kNas},
        {"no name still gives a key", "", "._smb._tcp.local/"},
        {"UTF-8 bytes in upper-case hex, unreserved marks kept", "Caf\xC3\xA9-1_2.3~4",
         "Caf%C3%A9-1_2.3~4._smb._tcp.local/"},
    };
    for (const auto& c : keys)
        EXPECT_EQ(LocalLibraryMediaSync::shareKey(c.service), c.key) << c.name;

    struct HostCase {
        const char* name;
        std::string deviceId;
        bool onHost;
    };
    // Plain text search would fail here in both directions. The unescaped lower-case host has to
    // match although its spelling differs from the key, and the host name inside the share part
    // must not match although the text is there.
    const std::vector<HostCase> hosts = {
        {"user, host and share", "//guest@Music%20NAS._smb._tcp.local/Share", true},
        {"no user", "//Music%20NAS._smb._tcp.local/Share", true},
        {"host written unescaped and in another case", "//guest@music nas._smb._tcp.local/Share", true},
        {"a host whose name only begins like it", "//guest@Music%20NAS2._smb._tcp.local/Share", false},
        {"the key in the share part, not the host", "//guest@Other._smb._tcp.local/Music%20NAS._smb._tcp.local", false},
        {"a disk UUID", "3f1c9b2e-5a47-4c0e-9d61-2b8e7f4a1c55", false},
        {"an NFS export", "server:/export", false},
    };
    for (const auto& c : hosts)
        EXPECT_EQ(LocalLibraryMediaSync::isOnShareHost(c.deviceId, kNas), c.onHost) << c.name;
}

TEST(ShareHosts, AHostGoingAwayStopsOnlyItsUnreachableFolders)
{
    SyncFixture f;
    // The observers are not started in this test, so it sets by hand the flag that the
    // announced-service test waits for after startObservers.
    f.media->sharesListed = true;
    struct Folder {
        std::string name;
        std::string deviceId;
        bool vanishes;
        bool monitoredAfter;
    };
    // A folder stops only if it is on the removed host and also unreachable. Gone meets both
    // conditions, Kept is still reachable, and OtherHost is unreachable but lies on another host.
    const std::vector<Folder> folders = {
        {"Gone", "//guest@Music%20NAS._smb._tcp.local/Share", true, false},
        {"Kept", "//guest@Music%20NAS._smb._tcp.local/Share", false, true},
        {"OtherHost", "//guest@Other._smb._tcp.local/Share", true, true},
    };
    for (const auto& folder : folders) {
        const std::string path = f.root + "/" + folder.name;
        fs::create_directories(path);
        // The folders are ordinary local directories registered under share device ids, so no
        // share has to be mounted. A failed add ends the test, because the later checks look these
        // folders up.
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, path, folder.deviceId, folder.deviceId, f.mountPoint), 0);
    }
    f.media->onShareFound(kNas);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(f.media->availableDeviceIds().count(kNas));

    // Unreachable as the share task sees it (its bookmark leads nowhere), while the folder's
    // own watch sees nothing that would stop it.
    for (const auto& folder : folders)
        if (folder.vanishes)
            f.exec("UPDATE watched_folders SET location_bookmark = X'00' WHERE relative_path = '" + f.relRoot + "/"
                   + folder.name + "'");
    // The bookmarks have to be changed before this call, as they are what makes Gone and OtherHost
    // unreachable when the removal is handled.
    f.media->onShareRemoved(kNas);
    Dispatch::MainQueue::instance().runPending();
    for (const auto& folder : folders)
        EXPECT_EQ(f.media->isMonitored(folder.deviceId, f.relRoot + "/" + folder.name), folder.monitoredAfter)
            << folder.name;
    EXPECT_FALSE(f.media->availableDeviceIds().count(kNas));

    // A share mounted after the start is listed by its mounted-from name: that one entry goes.
    {
        // The set is written directly, so its mutex is held. The enclosing block releases it
        // before the calls below work on the same set.
        std::lock_guard lock(f.media->availableDevicesMutex);
        f.media->availableDevices = {"//guest@Music%20NAS._smb._tcp.local/Share", "//guest@Music%20NAS._smb._tcp.local/Other",
                                     "//guest@Other._smb._tcp.local/Share"};
    }
    f.media->onShareRemoved(kNas);
    Dispatch::MainQueue::instance().runPending();
    // Both Music%20NAS entries lie on the host, but one removal takes out one entry: "/Other",
    // which sorts before "/Share".
    EXPECT_EQ(f.media->availableDeviceIds(),
              (std::set<std::string>{"//guest@Music%20NAS._smb._tcp.local/Share", "//guest@Other._smb._tcp.local/Share"}));
    f.media->stopObservers();
}

TEST(ShareHosts, AnAnnouncedSmbServiceAddsThenRemovesItsKey)
{
    // Declared first so that it is destroyed last: the daemon outlives both the fixture and the
    // publisher.
    PrivateAvahi avahi;
    if (!avahi.running())
        GTEST_SKIP() << avahi.why();
    SyncFixture f;
    f.media->startObservers();
    auto& main = Dispatch::MainQueue::instance();
    // The first listing of an empty network still lets the share tasks look at folders.
    EXPECT_TRUE(main.runUntil([&] { return f.media->sharesListed.load(); }, std::chrono::seconds(20)));

    // Published after the wait for the first listing, so that the key arrives through a later
    // announcement. The name has to be the one kNas was built from.
    PeerAnnouncement publisher("Music NAS", "_smb._tcp", 445);
    ASSERT_TRUE(publisher.started());
    // Announcements arrive at their own pace, so the queue is run until the key shows up, for at
    // most 20 seconds.
    EXPECT_TRUE(main.runUntil([&] { return f.media->availableDeviceIds().count(kNas) == 1; }, std::chrono::seconds(20)));
    publisher.stop();
    EXPECT_TRUE(main.runUntil([&] { return f.media->availableDeviceIds().count(kNas) == 0; }, std::chrono::seconds(20)));
    // Stopped while the fixture is still whole, before its destructor settles the passes and
    // closes the library.
    f.media->stopObservers();
}

}  // namespace
}  // namespace TestFile_library_sync_ShareHostsTest
}  // namespace Corvelane::Testing
