// SPDX-License-Identifier: GPL-3.0-or-later
// The folder watcher's reports as the sync sees them: a file is reported once it has been
// written and closed, a folder moved within the tree is one scan of both places, and a file
// this process replaced is its own change only while it holds what the replacement left.

#include "platform/dispatch/Dispatch.h"
#include "platform/inotify/FolderWatcher.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/taglib/FileReplacement.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadsSeen.h"
#include "tests/support/WindowGiveWayTimes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace Corvelane::Testing {
namespace TestFile_platform_inotify_FolderWatcherTest {
namespace {

namespace fs = std::filesystem;
using Platform::FolderEvent;
using Platform::FolderWatcher;

struct Watched {
    explicit Watched(const std::string& root)
        : watcher(root, std::chrono::milliseconds(0), [this](const std::vector<FolderEvent>& batch) {
              batches.push_back(batch);
          })
    {
    }
    bool reported(const std::string& path, std::uint32_t flags = FolderEvent::itemChanged) const
    {
        for (const auto& batch : batches)
            for (const auto& e : batch)
                if (e.path == path && (e.flags & flags) == flags)
                    return true;
        return false;
    }
    bool waitFor(const std::string& path, std::uint32_t flags = FolderEvent::itemChanged)
    {
        return Dispatch::MainQueue::instance().runUntil([&] { return reported(path, flags); },
                                                        std::chrono::seconds(60));
    }
    // Whether a report of `path` was not marked as this process's own change.
    bool reportedAsAnother(const std::string& path) const
    {
        for (const auto& batch : batches)
            for (const auto& e : batch)
                if (e.path == path && !(e.flags & FolderEvent::ownEvent))
                    return true;
        return false;
    }
    std::vector<std::vector<FolderEvent>> batches;
    FolderWatcher watcher;
};

TEST(FolderWatcher, AFileStillBeingWrittenHoldsItsFolderUntilItIsClosed)
{
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Writing");
    fs::create_directories(root + "/Other");
    Watched w(root);
    // No limit in the test: only the close may release the folder.
    w.watcher.settleLimit = std::chrono::hours(1);
    ASSERT_TRUE(w.watcher.start());

    const std::string file = root + "/Writing/01.flac";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "fLaC", 4), 4);
    // A later change elsewhere comes through while the file is open; its folder does not.
    std::ofstream(root + "/Other/cover.jpg") << "x";
    ASSERT_TRUE(w.waitFor(root + "/Other"));
    EXPECT_FALSE(w.reported(root + "/Writing"));

    ASSERT_EQ(::write(fd, "rest", 4), 4);
    ::close(fd);
    EXPECT_TRUE(w.waitFor(root + "/Writing"));
}

TEST(FolderWatcher, OurReplacementIsOurOwnChangeAndAnotherWriteRightAfterItIsNot)
{
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Album");
    fs::create_directories(root + "/Other");
    const std::string file = root + "/Album/01.flac";
    std::ofstream(file) << "fLaC old";
    Watched w(root);
    ASSERT_TRUE(w.watcher.start());

    {
        auto replacement = Platform::FileReplacement::begin(file, false);
        ASSERT_TRUE(replacement);
        ASSERT_EQ(::write(replacement->fd(), "fLaC ours", 9), 9);
        ASSERT_TRUE(replacement->commit());
    }
    // Events come in order: once a later change elsewhere is reported, every event of the
    // replacement was too, each as our own.
    std::ofstream(root + "/Other/marker") << "x";
    ASSERT_TRUE(w.waitFor(root + "/Other"));
    EXPECT_TRUE(w.reported(root + "/Album", FolderEvent::itemChanged | FolderEvent::ownEvent));
    EXPECT_FALSE(w.reportedAsAnother(root + "/Album"));

    // Another program's write of the same file at once after ours is its change, not ours.
    std::ofstream(file, std::ios::app) << " and theirs";
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return w.reportedAsAnother(root + "/Album"); },
                                                         std::chrono::seconds(60)));
}

// The hidden files of a save (the new file, the original kept aside) are ours from the moment
// they exist: the watcher may read a file's creation before the saving thread goes on.
std::vector<std::pair<std::string, bool>> hiddenFilesMade;

TEST(FolderWatcher, ASavesHiddenFilesAreOurOwnWritesFromTheMomentTheyExist)
{
    TempDir dir;
    const std::string file = dir.path().string() + "/01.flac";
    std::ofstream(file) << "fLaC old";
    hiddenFilesMade.clear();
    Platform::hiddenFileMadeForTests = [](const std::string& path) {
        hiddenFilesMade.emplace_back(fs::path(path).filename().string(), FolderWatcher::ownWriteRunning(path));
    };
    {
        auto replacement = Platform::FileReplacement::begin(file, false);
        ASSERT_TRUE(replacement);
        ASSERT_EQ(::write(replacement->fd(), "fLaC ours", 9), 9);
        std::unique_ptr<Platform::KeptOriginal> kept;
        ASSERT_TRUE(replacement->commit(&kept));
    }
    Platform::hiddenFileMadeForTests = nullptr;
    ASSERT_EQ(hiddenFilesMade.size(), 2u);
    for (const auto& [name, ours] : hiddenFilesMade) {
        EXPECT_FALSE(Platform::replacementOwnerName(name).empty()) << name;
        EXPECT_TRUE(ours) << name;
    }
}

TEST(FolderWatcher, AFolderMovedWithinTheTreeIsOneScanOfTheFolderHoldingBothPlaces)
{
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Artist/Album");
    fs::create_directories(root + "/Elsewhere");
    std::ofstream(root + "/Artist/Album/01.flac") << "x";
    Watched w(root);
    ASSERT_TRUE(w.watcher.start());

    fs::rename(root + "/Artist/Album", root + "/Artist/Renamed");
    EXPECT_TRUE(w.waitFor(root + "/Artist", FolderEvent::itemChanged | FolderEvent::mustScanSubDirs));
    fs::rename(root + "/Artist/Renamed", root + "/Elsewhere/Renamed");
    EXPECT_TRUE(w.waitFor(root, FolderEvent::itemChanged | FolderEvent::mustScanSubDirs));
}

// A read that falls between a move's two halves, as on a busy machine: the kernel queues the
// second half in the rename itself, but a reader woken by the first can read before it is
// there. The reads here hold the second half back until the first read has found nothing
// more, and let it come with the next event, as the kernel would.
class SplitMove {
public:
    explicit SplitMove(std::string nudge) : m_nudge(std::move(nudge))
    {
        FolderWatcher::readEventsThrough([this](int fd, void* buffer, std::size_t size) { return m_read(fd, buffer, size); });
    }
    ~SplitMove() { FolderWatcher::readEventsThrough({}); }
    SplitMove(const SplitMove&) = delete;
    SplitMove& operator=(const SplitMove&) = delete;
    // Whether the second half was held back and then given.
    bool split() const { return m_given.load(); }

private:
    long m_read(int fd, void* buffer, std::size_t size)
    {
        if (!m_held.empty() && m_stage == Stage::held) {
            // Nothing more now, as a read before the kernel queued the second half finds;
            // the next event makes the descriptor readable again.
            m_stage = Stage::nudged;
            ::close(::open(m_nudge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            errno = EAGAIN;
            return -1;
        }
        if (m_stage == Stage::nudged) {
            const std::size_t n = std::min(size, m_held.size());
            std::memcpy(buffer, m_held.data(), n);
            m_held.erase(0, n);
            m_stage = Stage::given;
            m_given = true;
            return static_cast<long>(n);
        }
        const ssize_t n = ::read(fd, buffer, size);
        if (n <= 0 || m_stage != Stage::none) return n;
        auto* bytes = static_cast<char*>(buffer);
        for (char* p = bytes; p < bytes + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && p > bytes) {
                m_held.assign(p, bytes + n);
                m_stage = Stage::held;
                return p - bytes;
            }
            p += sizeof(inotify_event) + e->len;
        }
        return n;
    }

    enum class Stage { none, held, nudged, given };
    std::string m_nudge;
    std::string m_held;
    Stage m_stage = Stage::none;
    std::atomic<bool> m_given{false};
};

TEST(FolderWatcher, AMoveWhoseHalvesComeInTwoReadsIsStillOneScanOfBothPlaces)
{
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Artist/Album");
    std::ofstream(root + "/Artist/Album/01.flac") << "x";
    SplitMove reads(root + "/nudge");
    Watched w(root);
    ASSERT_TRUE(w.watcher.start());

    fs::rename(root + "/Artist/Album", root + "/Artist/Renamed");
    EXPECT_TRUE(w.waitFor(root + "/Artist", FolderEvent::itemChanged | FolderEvent::mustScanSubDirs));
    EXPECT_TRUE(reads.split());
    // The old place's folder was never reported on its own before the move was whole.
    ASSERT_FALSE(w.batches.empty());
    for (const auto& e : w.batches.front())
        EXPECT_FALSE(e.path == root + "/Artist" && !(e.flags & FolderEvent::mustScanSubDirs)) << e.path;
}

TEST(FolderWatcher, AFolderMovedOutOfTheTreeIsReportedOnceItsOtherHalfCannotCome)
{
    TempDir dir;
    TempDir outside;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Artist/Album");
    std::ofstream(root + "/Artist/Album/01.flac") << "x";
    Watched w(root);
    ASSERT_TRUE(w.watcher.start());

    fs::rename(root + "/Artist/Album", outside.path() / "Album");
    EXPECT_TRUE(w.waitFor(root + "/Artist"));
    EXPECT_FALSE(w.reported(root + "/Artist", FolderEvent::itemChanged | FolderEvent::mustScanSubDirs));
}

// Watched in the background, as the start-up watches its folders: start() returns with the root
// alone watched, and once the walk below it has ended every folder of the tree is watched, a
// change deep inside reported, and the walk's end told once.
TEST(FolderWatcher, AFolderTreeWatchedInTheBackgroundIsWholeOnceItsEndIsTold)
{
    TempDir dir;
    const std::string root = dir.path().string();
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 10; ++b)
            fs::create_directories(root + "/Artist " + std::to_string(a) + "/Album " + std::to_string(b));
    Watched w(root);
    std::atomic<int> told{0};
    std::atomic<std::size_t> watchedAtTheEnd{0};
    ASSERT_TRUE(w.watcher.start([&] {
        watchedAtTheEnd = w.watcher.watchCount();
        ++told;
    }));
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return told.load() > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(watchedAtTheEnd.load(), 1u + 20u + 20u * 10u) << "the root, its artists and their albums";
    EXPECT_TRUE(w.watcher.fullyWatched());
    std::ofstream(root + "/Artist 19/Album 9/01.flac") << "x";
    EXPECT_TRUE(w.waitFor(root + "/Artist 19/Album 9"));
    EXPECT_EQ(told.load(), 1);
}

// The walk that watches a large tree at the start costs the kernel a visit to every file in
// it: it runs at the background priority, so the window opening beside it goes first on a busy
// core, and the thread that started the watcher keeps its own.
TEST(FolderWatcher, TheWalkBelowTheRootGivesWayToTheWindow)
{
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(root + "/Artist/Album");
    const auto threadNice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int before = threadNice();
    ASSERT_LT(before, Platform::kBackgroundNice);
    Watched w(root);
    std::atomic<int> walkNice{-100};
    std::atomic<bool> told{false};
    ASSERT_TRUE(w.watcher.start([&] {
        walkNice = threadNice();
        told = true;
    }));
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return told.load(); }, std::chrono::seconds(60)));
    EXPECT_EQ(walkNice.load(), Platform::kBackgroundNice);
    EXPECT_EQ(threadNice(), before);
    // The reader goes on at its own priority once the walk is over: a change is still reported.
    std::ofstream(root + "/Artist/Album/01.flac") << "x";
    EXPECT_TRUE(w.waitFor(root + "/Artist/Album"));
}

// The walk runs at the scheduler's idle policy, which leaves every core another thread wants to
// that thread at once, as the system's view of the process's threads shows; a walk a busy
// machine starves for longer than an idle walk may (here: from its first directory on) goes on
// at the background priority from where it was, and either way the whole tree is watched.
TEST(FolderWatcher, TheWalkBelowTheRootRunsAtTheIdlePolicyAndWhatIsLeftOfItAtTheBackgroundPriority)
{
    // At the usual limit, a walk a machine kept busy by others starves still ends within it at
    // the background priority; the idle thread is there, and seen, from the walk's start.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> idleWalkLimit;
        bool atIdle;
    };
    for (const Case& c : {Case{"at the idle policy", std::nullopt, true},
                          Case{"starved at once", std::chrono::milliseconds(0), false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.path().string();
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 50; ++b)
                fs::create_directories(root + "/Artist " + std::to_string(a) + "/Album " + std::to_string(b));
        Watched w(root);
        if (c.idleWalkLimit)
            w.watcher.idleWalkLimit = *c.idleWalkLimit;
        std::atomic<std::size_t> watchedAtTheEnd{0};
        std::atomic<bool> told{false};
        ASSERT_FALSE(aThreadAtIdle());
        ASSERT_TRUE(w.watcher.start([&] {
            watchedAtTheEnd = w.watcher.watchCount();
            told = true;
        }));
        const auto looked = lookUntil([] { return aThreadAtIdle(); }, [&] { return told.load(); });
        ASSERT_TRUE(looked.done);
        if (c.atIdle) {
            EXPECT_TRUE(looked.seen) << "no thread walked at the idle policy";
        }
        EXPECT_EQ(watchedAtTheEnd.load(), 1u + 40u + 40u * 50u) << "the root, its artists and their albums";
        std::ofstream(root + "/Artist 39/Album 49/01.flac") << "x";
        EXPECT_TRUE(w.waitFor(root + "/Artist 39/Album 49"));
    }
}

// A lowered priority does not keep the walk off a core the window could use: while the window
// keeps asking, the walk waits, and it ends once the window has been quiet a while; beside a
// window that never stops asking it still gets through, as it waits at most a while at a time
// and then runs a while before it waits again.
TEST(FolderWatcher, TheWalkBelowTheRootWaitsWhileTheWindowAsksAndStillEnds)
{
    for (const WindowGiveWayCase& c : kWindowGiveWayCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.path().string();
        for (int a = 0; a < 20; ++a)
            fs::create_directories(root + "/Artist " + std::to_string(a) + "/Album");
        WindowGiveWayTimes times(c.quiet, c.longest, c.between);
        Watched w(root);
        std::atomic<bool> told{false};
        Platform::noteWindowAsked();
        ASSERT_TRUE(w.watcher.start([&] { told = true; }));
        expectTheJobEndsAsTheWindowLetsIt(c, [&] { return told.load(); });
        EXPECT_EQ(w.watcher.watchCount(), 41u) << "the root, its artists and their albums";
    }
}

}  // namespace
}  // namespace TestFile_platform_inotify_FolderWatcherTest
}  // namespace Corvelane::Testing
