// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/LibraryFolderRules.h"

#include <filesystem>

namespace Corvelane::Settings {

// Counts the choice as a whole and tests the higher limit first, since a total past it is past the
// warning count too. Both comparisons are strict: 30 + 2 = 32 passes silently, 38 + 2 = 40 warns
// but still adds, 38 + 3 = 41 adds nothing.
FolderAddVerdict folderAddVerdict(std::size_t existing, std::size_t chosen)
{
    const std::size_t total = existing + chosen;
    if (total > kFolderLimit) return {FolderAddAlert::critical, false};
    if (total > kFolderWarningCount) return {FolderAddAlert::warning, true};
    return {};
}

FolderStateText folderStateText(const SyncFolderEntry& folder)
{
    // The first match wins, so a folder being removed says so even when it is also automatic or
    // offline.
    if (folder.deleting) return {"SettingsLibFolderDeleting", {}, false, FolderStateColour::tertiary};
    if (folder.automatic) return {"SettingsLibFolderAuto", {}, false, FolderStateColour::green};
    if (folder.offline) return {"SettingsLibFolderOffline", {}, false, FolderStateColour::plain};
    if (folder.hasLastSync) return {"SettingsLibFolderManual", {}, true, FolderStateColour::plain};
    return {{}, "N/A", false, FolderStateColour::plain};
}

FolderSyncButton folderSyncButton(const SyncFolderEntry& folder)
{
    if (folder.deleting) return {"SettingsLibFolderDeletingButton", false};
    if (folder.offline) return {"SettingsLibFolderOffButton", false};
    if (folder.synching) return {"SettingsLibFolderSynchingButton", false};
    return {"SettingsLibFolderSyncButton", true};
}

std::string folderFullPath(const SyncFolderEntry& folder)
{
    if (folder.mountPoint.empty()) return folder.path;
    // The path library's "/" drops the left side when the right is absolute: "/mnt/a" with "Music"
    // gives "/mnt/a/Music", with "/Music" just "/Music".
    return (std::filesystem::path(folder.mountPoint) / folder.path).string();
}

}  // namespace Corvelane::Settings
