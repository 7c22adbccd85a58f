// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Change events of one folder tree through inotify. inotify has no recursive watch, so
// every directory of the tree gets its own, added as directories appear; a directory that
// appears is reported for a full scan, since what was written into it before its watch
// existed raised no event. Events are reported per directory, coalesced over a latency,
// on the main queue. A directory's report waits while a file in it is being written
// (created or modified and not yet closed), so a file is read once it has settled. A
// directory moved within the tree is reported as a full scan of the folder that holds
// both its old and its new place, so one scan sees both. When the kernel's event queue
// overflows, the watches are set again from the tree on disk and the whole tree is reported
// for a rescan.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class PollThread;
class WindowGiveWay;

struct FolderEvent {
    enum Flag : std::uint32_t {
        itemChanged = 1,      // something in the directory `path` changed
        mustScanSubDirs = 2,  // the directory's whole sub-tree must be scanned
        dropped = 4,          // events were lost: scan the root again
        rootChanged = 8,      // the root or one of its parent folders moved or went away
        unmount = 16,         // the file system holding the tree was unmounted
        ownEvent = 32,        // caused by this process's own write
    };
    std::string path;
    std::uint32_t flags = 0;
};

class FolderWatcher {
public:
    using Handler = std::function<void(const std::vector<FolderEvent>& events)>;

    // Watches `root` (an existing directory). The handler runs on the main queue at most
    // once per `latency`; the first batch after a quiet spell is delivered at once. A file
    // held open for writing holds its directory's report for at most `settleLimit`.
    FolderWatcher(std::string root, std::chrono::milliseconds latency, Handler handler);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Sets the watches and starts the reader; false when the root cannot be watched. With
    // `watched`, only the root and its parents are watched here, the directories below it
    // before the reader's first read, on a thread of lowered priority that the reader waits
    // for, and `watched` runs there once every one is (a tree of 10,000 folders takes a
    // quarter of a second, which no caller waiting for a window should pay, nor share its
    // cores with). Changes in a directory not yet reached are not reported: what reads the
    // tree anew runs after `watched`.
    bool start(std::function<void()> watched = {});
    const std::string& root() const { return m_root; }
    // False once a directory could not be watched (the system's watch limit): its changes
    // are then only found by the rescan that was reported instead.
    bool fullyWatched() const { return m_fullyWatched.load(); }
    // Directories watched now, the root's parents not counted. Any thread.
    std::size_t watchCount() const;

    // Marks a file this process is about to write (or rename, or remove): its events carry
    // `ownEvent` while the write runs. Any thread.
    static void noteOwnWrite(const std::string& path);
    // The write of `path` noted above is over: its events carry `ownEvent` only while the
    // path holds what the write left there (the same file, size and times, or nothing), so
    // another program's change right after ours is seen. Any thread.
    static void noteOwnWriteEnded(const std::string& path);
    // Whether a write of `path` is noted as running now (tests). Any thread.
    static bool ownWriteRunning(const std::string& path);

    // How long a file left open for writing (a download, a slow copy) may hold its
    // directory's report back.
    std::chrono::milliseconds settleLimit{std::chrono::seconds(5)};
    // How long the first half of a directory's move waits for its second before the move
    // counts as one out of the tree. The kernel queues the halves one after the other in
    // the rename itself, so a read can fall between them only when the renaming thread is
    // held off the processor there.
    std::chrono::milliseconds pairLimit{250};
    // How long the walk below the root that start() leaves to the reader runs at the
    // scheduler's idle policy before the rest of it goes on at the background priority (a
    // machine kept busy by others gives the idle policy almost nothing).
    std::chrono::milliseconds idleWalkLimit{std::chrono::seconds(3)};

    // Reads the watcher's events through `read` instead of read(2), for every watcher from
    // now on (tests: a read that falls between a move's two halves). Empty: read(2) again.
    using EventRead = std::function<long(int fd, void* buffer, std::size_t size)>;
    static void readEventsThrough(EventRead read);

private:
    // Watches `directory` and every directory below it; `watched` gathers their descriptors.
    void m_addTree(const std::string& directory, std::vector<FolderEvent>& events, std::set<int>* watched = nullptr);
    // m_addTree's walk of the directories in `left` and below them; with `giveWay`, it waits
    // between two directories while the window asks. From `until` on it stops before the next
    // directory and leaves what it has not walked in `left`.
    void m_walkTree(std::vector<std::string>& left, std::vector<FolderEvent>& events, std::set<int>* watched,
                    WindowGiveWay* giveWay, std::chrono::steady_clock::time_point until);
    void m_rewatch(std::vector<FolderEvent>& events);
    void m_removeBelow(const std::string& directory);
    void m_read(std::vector<FolderEvent>& events);
    int m_step(short revents);
    void m_watchParents();
    void m_noteWrite(const std::string& item, std::uint32_t mask);
    std::chrono::steady_clock::time_point m_heldUntil(const FolderEvent& event) const;

    std::string m_root;
    std::chrono::milliseconds m_latency;
    Handler m_handler;
    int m_fd = -1;
    dev_t m_device = 0;
    std::atomic<bool> m_fullyWatched{true};
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_paths;  // watch descriptor -> directory of the tree
    std::map<int, std::string> m_parents;  // watch descriptor -> the root or one of its parents
    std::vector<FolderEvent> m_pending;
    // Files being written (poll thread only): path -> when their writing was first seen.
    std::map<std::string, std::chrono::steady_clock::time_point> m_writing;
    // Directories moved away and not yet seen arriving (poll thread only): cookie -> path.
    std::map<std::uint32_t, std::string> m_movedAway;
    // Since when a read has found nothing more while m_movedAway held a half (poll thread only).
    std::optional<std::chrono::steady_clock::time_point> m_unpairedSince;
    std::chrono::steady_clock::time_point m_lastDelivery;
    // The walk below the root left to the reader's first step, and what runs after it.
    bool m_walkPending = false;
    std::function<void()> m_watched;
    std::unique_ptr<PollThread> m_thread;
};

}  // namespace Corvelane::Platform
