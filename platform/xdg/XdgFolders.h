// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The freedesktop base folders, read from the environment on every call so tests can point
// them at a temporary home.

#include <string>

namespace Corvelane::Platform {

// $XDG_DATA_HOME, or ~/.local/share when unset or not absolute.
std::string xdgDataHome();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
std::string xdgConfigHome();
// The user's home folder ($HOME, else the password database).
std::string homeFolder();
// The folder holding the running executable.
std::string executableFolder();

}  // namespace Corvelane::Platform
