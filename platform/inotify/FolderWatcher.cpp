// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inotify/FolderWatcher.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/process/HeldForTests.h"
#include "platform/process/PollThread.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <optional>
#include <utility>

namespace Corvelane::Platform {

namespace {

constexpr std::uint32_t treeMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
    | IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr std::uint32_t parentMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// A write that never said it ended (its writer failed between the two notes) stops hiding
// the file's changes after this long; a write that did end is told apart by what it left.
constexpr auto unfinishedOwnWriteLimit = std::chrono::minutes(2);
// The files whose last write was ours, at most this many: the oldest go first.
constexpr std::size_t ownWritesKept = 20000;

std::mutex& eventReadMutex()
{
    static std::mutex mutex;
    return mutex;
}

FolderWatcher::EventRead& eventRead()
{
    static FolderWatcher::EventRead read;
    return read;
}

ssize_t readEvents(int fd, void* buffer, std::size_t size)
{
    FolderWatcher::EventRead read;
    {
        std::lock_guard lock(eventReadMutex());
        read = eventRead();
    }
    return read ? static_cast<ssize_t>(read(fd, buffer, size)) : ::read(fd, buffer, size);
}

// What a write left at a path: the file's identity and the times and size it had once the
// write was over, or that nothing was there (a hidden copy renamed away or removed).
struct LeftState {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const LeftState& other) const
    {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return present == other.present
            && (!present
                || (device == other.device && inode == other.inode && size == other.size
                    && same(modified, other.modified) && same(changed, other.changed)));
    }
};

LeftState stateAt(const std::string& path)
{
    LeftState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return state;
    state.present = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modified = st.st_mtim;
    state.changed = st.st_ctim;
    return state;
}

struct OwnWrite {
    // Set while the write runs: every change is ours until it ends.
    std::optional<std::chrono::steady_clock::time_point> runningSince;
    // Once it ended: what it left. A change that leaves anything else is another's.
    std::optional<LeftState> left;
    std::uint64_t order = 0;
};

std::mutex ownWritesMutex;
std::map<std::string, OwnWrite> ownWrites;
std::uint64_t ownWriteCount = 0;

// Whether the change inotify reported at `path` is one of this process's writes: one running
// now, or one that ended and whose result the path still holds. Anything else, however soon
// after our write, is another program's and is read again.
bool isOwnWrite(const std::string& path)
{
    std::lock_guard lock(ownWritesMutex);
    const auto it = ownWrites.find(path);
    if (it == ownWrites.end()) return false;
    OwnWrite& write = it->second;
    if (write.runningSince) {
        if (std::chrono::steady_clock::now() - *write.runningSince < unfinishedOwnWriteLimit) return true;
        ownWrites.erase(it);
        return false;
    }
    if (write.left && *write.left == stateAt(path)) return true;
    ownWrites.erase(it);
    return false;
}

void keepOwnWritesBounded()
{
    if (ownWrites.size() <= ownWritesKept) return;
    auto oldest = ownWrites.begin();
    for (auto it = ownWrites.begin(); it != ownWrites.end(); ++it)
        if (it->second.order < oldest->second.order) oldest = it;
    ownWrites.erase(oldest);
}

bool isBelow(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The deepest folder holding both paths.
std::string commonFolder(const std::string& a, const std::string& b)
{
    std::string common = a;
    while (!(b == common || isBelow(b, common))) {
        const std::size_t up = common.rfind('/');
        if (up == std::string::npos || up == 0)
            return "/";
        common.resize(up);
    }
    return common;
}

void merge(std::vector<FolderEvent>& events, const std::string& path, std::uint32_t flags)
{
    for (auto& e : events)
        if (e.path == path) {
            // An own write only stays one when every change of the batch was ours.
            const bool own = (e.flags & FolderEvent::ownEvent) && (flags & FolderEvent::ownEvent);
            e.flags = (e.flags | flags) & ~std::uint32_t(FolderEvent::ownEvent);
            if (own)
                e.flags |= FolderEvent::ownEvent;
            return;
        }
    events.push_back({path, flags});
}

}  // namespace

void FolderWatcher::noteOwnWrite(const std::string& path)
{
    std::lock_guard lock(ownWritesMutex);
    OwnWrite& write = ownWrites[path];
    write.runningSince = std::chrono::steady_clock::now();
    write.left.reset();
    write.order = ++ownWriteCount;
    keepOwnWritesBounded();
}

void FolderWatcher::noteOwnWriteEnded(const std::string& path)
{
    const LeftState left = stateAt(path);
    std::lock_guard lock(ownWritesMutex);
    OwnWrite& write = ownWrites[path];
    write.runningSince.reset();
    write.left = left;
    write.order = ++ownWriteCount;
    keepOwnWritesBounded();
}

bool FolderWatcher::ownWriteRunning(const std::string& path)
{
    std::lock_guard lock(ownWritesMutex);
    const auto it = ownWrites.find(path);
    return it != ownWrites.end() && it->second.runningSince.has_value();
}

FolderWatcher::FolderWatcher(std::string root, std::chrono::milliseconds latency, Handler handler)
    : m_root(std::move(root)), m_latency(latency), m_handler(std::move(handler))
{
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
}

FolderWatcher::~FolderWatcher()
{
    m_thread.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::readEventsThrough(EventRead read)
{
    std::lock_guard lock(eventReadMutex());
    eventRead() = std::move(read);
}

std::size_t FolderWatcher::watchCount() const
{
    std::lock_guard lock(m_mutex);
    return m_paths.size();
}

bool FolderWatcher::start(std::function<void()> watched)
{
    struct stat st {};
    if (::stat(m_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    m_device = st.st_dev;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    if (watched) {
        const int wd = inotify_add_watch(m_fd, m_root.c_str(), treeMask);
        if (wd < 0)
            return false;
        std::lock_guard lock(m_mutex);
        m_paths[wd] = m_root;
        m_walkPending = true;
        m_watched = std::move(watched);
    } else {
        std::vector<FolderEvent> ignored;
        m_addTree(m_root, ignored);
        std::lock_guard lock(m_mutex);
        if (m_paths.empty())
            return false;
    }
    m_watchParents();
    m_lastDelivery = std::chrono::steady_clock::now() - m_latency;
    // The first step runs at once where the walk waits for it.
    m_thread = std::make_unique<PollThread>(m_fd, PollThread::Wait{POLLIN, m_walkPending ? 0 : -1},
                                            [this](short revents) { return PollThread::Wait{POLLIN, m_step(revents)}; });
    return m_thread->running();
}

void FolderWatcher::m_watchParents()
{
    // A rename of a parent raises nothing on the root's own watch: each parent up to the
    // file system's top is watched for moves and deletions of itself.
    // One inode has one watch per descriptor: the root's own is the tree's, so the parents
    // start above it.
    std::string parent = m_root;
    for (;;) {
        if (parent == "/")
            break;
        const std::size_t up = parent.rfind('/');
        parent = up == 0 ? "/" : parent.substr(0, up);
        struct stat ps {};
        if (::stat(parent.c_str(), &ps) != 0 || ps.st_dev != m_device)
            break;
        const int wd = inotify_add_watch(m_fd, parent.c_str(), parentMask);
        if (wd >= 0) {
            std::lock_guard lock(m_mutex);
            m_parents[wd] = parent;
        }
    }
}

void FolderWatcher::m_addTree(const std::string& directory, std::vector<FolderEvent>& events, std::set<int>* watched)
{
    std::vector<std::string> stack{directory};
    m_walkTree(stack, events, watched, nullptr, std::chrono::steady_clock::time_point::max());
}

void FolderWatcher::m_walkTree(std::vector<std::string>& stack, std::vector<FolderEvent>& events,
                               std::set<int>* watched, WindowGiveWay* giveWay,
                               std::chrono::steady_clock::time_point until)
{
    while (!stack.empty()) {
        if (std::chrono::steady_clock::now() >= until)
            return;
        if (giveWay)
            giveWay->step();
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        const int wd = inotify_add_watch(m_fd, dir.c_str(), treeMask);
        if (wd < 0) {
            if (errno == ENOSPC || errno == ENOMEM) {
                // The watch limit (fs.inotify.max_user_watches): the owner learns it from
                // fullyWatched() and the rescan reported here.
                m_fullyWatched.store(false);
                merge(events, m_root, FolderEvent::dropped | FolderEvent::mustScanSubDirs);
            }
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_paths[wd] = dir;
        }
        if (watched)
            watched->insert(wd);
        DIR* d = opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
                continue;
            const std::string path = dir + "/" + e->d_name;
            struct stat st {};
            // Other file systems mounted inside the tree are other volumes.
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_device)
                stack.push_back(path);
        }
        closedir(d);
    }
}

void FolderWatcher::m_removeBelow(const std::string& directory)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it->second == directory || isBelow(it->second, directory)) {
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::m_rewatch(std::vector<FolderEvent>& events)
{
    // The lost events may have made, moved or removed directories. A directory watched
    // already keeps its descriptor and takes its present path; one no longer in the tree
    // loses its watch, whose removal notice may have been lost too.
    std::set<int> watched;
    m_addTree(m_root, events, &watched);
    std::lock_guard lock(m_mutex);
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (watched.count(it->first)) {
            ++it;
        } else {
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        }
    }
}

void FolderWatcher::m_read(std::vector<FolderEvent>& events)
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = readEvents(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            // A first half still alone may have been read before the kernel queued its
            // second: it waits for it a while (m_step).
            if (!m_movedAway.empty() && !m_unpairedSince) m_unpairedSince = std::chrono::steady_clock::now();
            return;
        }
        for (char* p = buffer; p < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                m_rewatch(events);
                merge(events, m_root, FolderEvent::dropped | FolderEvent::mustScanSubDirs);
                continue;
            }
            std::string dir;
            bool parent = false;
            {
                std::lock_guard lock(m_mutex);
                if (auto it = m_paths.find(e->wd); it != m_paths.end())
                    dir = it->second;
                else if (auto pit = m_parents.find(e->wd); pit != m_parents.end()) {
                    dir = pit->second;
                    parent = true;
                }
                if (e->mask & IN_IGNORED) {
                    m_paths.erase(e->wd);
                    m_parents.erase(e->wd);
                }
            }
            if (dir.empty())
                continue;
            if (e->mask & IN_UNMOUNT) {
                merge(events, m_root, FolderEvent::unmount);
                continue;
            }
            if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
                if (parent || dir == m_root)
                    merge(events, m_root, FolderEvent::rootChanged);
                continue;
            }
            if (parent || (e->mask & IN_IGNORED))
                continue;
            const std::string item = e->len ? dir + "/" + e->name : dir;
            if (e->mask & IN_ISDIR) {
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                    m_addTree(item, events);
                    merge(events, item, FolderEvent::itemChanged | FolderEvent::mustScanSubDirs);
                }
                if (e->mask & (IN_MOVED_FROM | IN_DELETE))
                    m_removeBelow(item);
                if ((e->mask & IN_MOVED_FROM) && e->cookie)
                    m_movedAway[e->cookie] = item;
                if ((e->mask & IN_MOVED_TO) && e->cookie) {
                    // A rename or move within the tree: one scan of the folder holding both
                    // places sees the tracks leave one and arrive at the other.
                    if (auto from = m_movedAway.find(e->cookie); from != m_movedAway.end()) {
                        merge(events, commonFolder(from->second, item),
                              FolderEvent::itemChanged | FolderEvent::mustScanSubDirs);
                        m_movedAway.erase(from);
                        if (m_movedAway.empty()) m_unpairedSince.reset();
                    }
                }
                merge(events, dir, FolderEvent::itemChanged);
                continue;
            }
            m_noteWrite(item, e->mask);
            merge(events, dir, FolderEvent::itemChanged | (isOwnWrite(item) ? std::uint32_t(FolderEvent::ownEvent) : 0u));
        }
    }
}

void FolderWatcher::m_noteWrite(const std::string& item, std::uint32_t mask)
{
    if (mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
        // Closed after writing, or renamed into place: settled.
        m_writing.erase(item);
        return;
    }
    if (mask & IN_MODIFY) {
        m_writing.emplace(item, std::chrono::steady_clock::now());
        return;
    }
    if (mask & IN_CREATE) {
        // A new regular file is being written until it is closed; a link, a second name of
        // an existing file or a device node never sees a close.
        struct stat st {};
        if (::lstat(item.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
            m_writing.emplace(item, std::chrono::steady_clock::now());
    }
}

std::chrono::steady_clock::time_point FolderWatcher::m_heldUntil(const FolderEvent& event) const
{
    std::chrono::steady_clock::time_point until{};
    if (event.flags & (FolderEvent::dropped | FolderEvent::rootChanged | FolderEvent::unmount))
        return until;
    for (const auto& [file, since] : m_writing)
        if (isBelow(file, event.path) && file.find('/', event.path.size() + 1) == std::string::npos)
            until = std::max(until, since + settleLimit);
    return until;
}

int FolderWatcher::m_step(short revents)
{
    using Clock = std::chrono::steady_clock;
    if (m_walkPending) {
        // The tree below the root, as start() watches it: what it finds at the limit of
        // watches is the owner's to read from fullyWatched(), not a change to report.
        m_walkPending = false;
        waitWhereTestsHold("walk");
        std::vector<FolderEvent> ignored;
        // Each watch costs the kernel a visit to every entry of its directory, a core's
        // quarter second for a tree of 200,000 files: the walk gives way to the window
        // starting beside it, on a shared core and while the window asks. It runs at the idle
        // policy, which leaves every core that is wanted to the window and to the processes
        // a click comes through, and what a busy machine has left of it after a while goes on
        // at the background priority, which still gets a share. The reader waits for it, as
        // before its first read. What runs after it (which may start threads, and they would
        // keep the idle policy for good) runs at the background priority.
        std::vector<std::string> left{m_root};
        const auto until = Clock::now() + idleWalkLimit;
        runAtIdlePriority([&] {
            WindowGiveWay giveWay;
            m_walkTree(left, ignored, nullptr, &giveWay, until);
        });
        runAtBackgroundPriority([&] {
            WindowGiveWay giveWay;
            m_walkTree(left, ignored, nullptr, &giveWay, Clock::time_point::max());
            if (auto watched = std::exchange(m_watched, nullptr))
                watched();
        });
    }
    if (revents & POLLIN)
        m_read(m_pending);
    const auto now = Clock::now();
    if (m_unpairedSince) {
        // Nothing is reported while a move may still be whole: its old place reported alone
        // would read as the folder's tracks gone, and its new place as new tracks.
        const auto limit = *m_unpairedSince + pairLimit;
        if (now < limit) return std::max(1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(limit - now).count()));
        // Moved out of the tree.
        m_movedAway.clear();
        m_unpairedSince.reset();
    }
    if (m_pending.empty())
        return -1;
    std::erase_if(m_writing, [&](const auto& entry) { return entry.second + settleLimit <= now; });
    const auto due = m_lastDelivery + m_latency;
    if (now < due)
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
    // A directory with a file still being written waits for its close (or the limit).
    std::vector<FolderEvent> batch;
    std::vector<FolderEvent> held;
    auto release = Clock::time_point::max();
    for (auto& e : m_pending) {
        const auto until = m_heldUntil(e);
        if (until > now) {
            release = std::min(release, until);
            held.push_back(std::move(e));
        } else {
            batch.push_back(std::move(e));
        }
    }
    m_pending = std::move(held);
    // The first batch after a quiet spell goes at once; later ones wait out the latency.
    if (!batch.empty()) {
        m_lastDelivery = now;
        Dispatch::runOnMain([handler = m_handler, batch = std::move(batch)] { handler(batch); });
    }
    if (m_pending.empty())
        return -1;
    return std::max(1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(release - now).count()));
}

}  // namespace Corvelane::Platform
