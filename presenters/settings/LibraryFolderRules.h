// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the watched-folder table and of adding folders, shared by the settings page
// and the onboarding: what a row says and lets the user do, and how many folders one add may
// bring. Pure functions of their arguments; any thread.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include <cstddef>
#include <string>

namespace Corvelane::Settings {

// Past this many watched folders each add warns first; past the hard limit it is refused.
inline constexpr std::size_t kFolderWarningCount = 32;
inline constexpr std::size_t kFolderLimit = 40;

enum class FolderAddAlert { none, warning, critical };

struct FolderAddVerdict {
    FolderAddAlert alert = FolderAddAlert::none;
    bool add = true;  // false: nothing of the choice is added
};

// An add of `chosen` folders to `existing` watched ones: the whole choice counts, so picking
// several folders at once cannot pass the limit. Before the folder dialog the caller asks with
// `chosen` 1 (the least an add brings).
FolderAddVerdict folderAddVerdict(std::size_t existing, std::size_t chosen);

// The colour a state text takes.
enum class FolderStateColour { tertiary, green, plain };

struct FolderStateText {
    std::string key;  // a localisation key, or empty with `literal` shown as it is
    std::string literal;
    bool withDate = false;  // the last synchronisation's date and time follow the text
    FolderStateColour colour = FolderStateColour::plain;
};

// The row's state column: removing, automatic, offline, last synchronised, else "N/A".
FolderStateText folderStateText(const SyncFolderEntry& folder);

struct FolderSyncButton {
    std::string key;
    bool enabled = true;
};

// The row's synchronise button: its title and whether it can be pressed.
FolderSyncButton folderSyncButton(const SyncFolderEntry& folder);

// The folder's full path as the removal question names it: the mount point with the stored
// path appended (an absolute path stands alone).
std::string folderFullPath(const SyncFolderEntry& folder);

}  // namespace Corvelane::Settings
