// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's Trash (the freedesktop.org Trash layout): moving files there, and telling
// whether a path lies in one.

#include <string>

namespace Corvelane::Util {

// The user's own Trash folder: $XDG_DATA_HOME/Trash (holding files/ and info/). Any thread.
std::string homeTrashFolder();

// True when a component of the path is a Trash folder (".Trash", ".Trashes", ".Trash-<uid>")
// or the path lies in the user's own Trash. Textual; any thread.
bool isInTrash(const std::string& path);

// Moves a file or folder to the Trash the desktop would use: the user's own Trash for items
// on its volume, else the volume's .Trash/<uid> or .Trash-<uid>. Writes the .trashinfo
// record first so the desktop can restore the item. Never copies: false when no Trash on
// the item's volume can take it, or when the item does not exist. Any thread.
bool moveToTrash(const std::string& path);

}  // namespace Corvelane::Util
