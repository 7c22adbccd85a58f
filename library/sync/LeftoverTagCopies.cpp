// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LeftoverTagCopies.h"

#include "foundation/log/Log.h"
#include "platform/inotify/FolderWatcher.h"
#include "platform/taglib/FileReplacement.h"
#include "platform/taglib/TagLibFile.h"

#include <algorithm>
#include <unistd.h>

namespace Corvelane::Data {

int removeLeftoverTagCopies(std::vector<ListedEntry>& listing)
{
    int removed = 0;
    auto leftover = [&](const ListedEntry& entry) {
        if (entry.kind != ListedEntry::Kind::file) return false;
        const std::size_t slash = entry.path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.path.substr(0, slash + 1);
        const std::string owner = Platform::replacementOwnerName(entry.path.substr(slash + 1));
        if (owner.empty()) return false;
        const std::string ownerPath = folder + owner;
        // A save running now owns its copies.
        if (Platform::replacementInUse(entry.path)) return true;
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
