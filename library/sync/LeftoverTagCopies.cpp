// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LeftoverTagCopies.h"

#include "foundation/log/Log.h"
#include "platform/inotify/FolderWatcher.h"
#include "platform/taglib/FileReplacement.h"
#include "platform/taglib/TagLibFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace Corvelane::Data {

namespace {

// Whether the copy changed less than `settled` ago, by the later of its times: a kept
// original is a second name of the old file, whose modification time is old but whose
// change time is that of its making. A time ahead of this clock (another computer's) is
// recent as well.
bool recentlyChanged(const std::string& path, std::chrono::seconds settled)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    const auto at = [](const timespec& t) {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec)));
    };
    const auto changed = std::max(at(info.st_ctim), at(info.st_mtim));
    const auto now = std::chrono::system_clock::now();
    return changed > now - settled;
}

}  // namespace

int removeLeftoverTagCopies(std::vector<ListedEntry>& listing, std::chrono::seconds settled)
{
    int removed = 0;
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
        if (Platform::replacementInUse(entry.path) || recentlyChanged(entry.path, settled)) return true;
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
