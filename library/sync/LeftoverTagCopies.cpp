// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LeftoverTagCopies.h"

#include "foundation/log/Log.h"
#include "platform/inotify/FolderWatcher.h"
#include "platform/taglib/FileReplacement.h"
#include "platform/taglib/TagLibFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>

namespace Corvelane::Data {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint secondsOf(const timespec& t)
{
    return TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec)));
}

// The later of a file's times: a kept original is a second name of the old file, whose
// modification time is old but whose change time is that of its making.
TimePoint changedAt(const struct stat& info)
{
    return std::max(secondsOf(info.st_ctim), secondsOf(info.st_mtim));
}

// "Now" by the clock that stamps the files of `folder`: on a share, the server's (or the
// computers' that write there), which may be far from this computer's. Read from a file just
// made there and removed at once; this computer's clock when none can be made (a folder it
// may not write, where it could remove no copy either).
TimePoint nowWhereTheFilesAre(const std::string& folder)
{
    static std::atomic<unsigned> made{0};
    const std::string probe = folder + ".cvl-clock-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    Platform::FolderWatcher::noteOwnWrite(probe);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    TimePoint now = std::chrono::system_clock::now();
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) now = changedAt(info);
        ::close(fd);
        ::unlink(probe.c_str());
    }
    Platform::FolderWatcher::noteOwnWriteEnded(probe);
    return now;
}

// Whether the copy changed less than `settled` before `now` (the folder's own clock); a time
// ahead of it is recent as well.
bool recentlyChanged(const std::string& path, std::chrono::seconds settled, TimePoint now)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return changedAt(info) > now - settled;
}

}  // namespace

int removeLeftoverTagCopies(std::vector<ListedEntry>& listing, std::chrono::seconds settled)
{
    int removed = 0;
    // The folders' clocks, each read once, and only for a folder that holds a copy.
    std::map<std::string, TimePoint> clocks;
    const auto nowIn = [&](const std::string& folder) {
        const auto known = clocks.find(folder);
        if (known != clocks.end()) return known->second;
        return clocks.emplace(folder, nowWhereTheFilesAre(folder)).first->second;
    };
    auto leftover = [&](const ListedEntry& entry) {
        if (entry.kind != ListedEntry::Kind::file) return false;
        const std::size_t slash = entry.path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.path.substr(0, slash + 1);
        const std::string owner = Platform::replacementOwnerName(entry.path.substr(slash + 1));
        if (owner.empty()) return false;
        const std::string ownerPath = folder + owner;
        // A save running now owns its copies: one of this process, one holding its lock
        // (another copy of the program here or on a share that passes locks on), or one so
        // recent that a computer whose locks do not reach this one may still be saving it.
        if (Platform::replacementInUse(entry.path) || recentlyChanged(entry.path, settled, nowIn(folder))) return true;
        if (Platform::TagLibFile::open(ownerPath, Platform::TagFileAccess::read)) {
            Platform::FolderWatcher::noteOwnWrite(entry.path);
            const bool unlinked = ::unlink(entry.path.c_str()) == 0;
            Platform::FolderWatcher::noteOwnWriteEnded(entry.path);
            if (unlinked) {
                ++removed;
                logMessage("Local Library Sync: removed the copy a cut-short tag save left: " + entry.path,
                           Util::LogInfo);
            }
        } else {
            logMessage("Local Library Sync: kept the copy a cut-short tag save left, as " + ownerPath
                           + " is missing or does not open: " + entry.path,
                       Util::LogWarning);
        }
        return true;
    };
    listing.erase(std::remove_if(listing.begin(), listing.end(), leftover), listing.end());
    return removed;
}

}  // namespace Corvelane::Data
