// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xdg/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Corvelane::Platform {

namespace {

// Finds the user's base folders and the program's own folder. The two XDG lookups go through this
// helper, which takes an absolute value from the environment or else builds on homeFolder.
std::string fromEnvironment(const char* name, const char* fallbackBelowHome)
{
    // The base-directory rules ignore relative values.
    const char* value = std::getenv(name);
    // Unset, empty and relative values all fall through: "data" with a home of /home/u gives
    // /home/u/.local/share.
    if (value && value[0] == '/') return value;
    return homeFolder() + "/" + fallbackBelowHome;
}

}  // namespace

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // The entry lives in storage the C library reuses; returning a std::string copies the path
    // out.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string xdgDataHome()
{
    return fromEnvironment("XDG_DATA_HOME", ".local/share");
}

std::string xdgConfigHome()
{
    return fromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string executableFolder()
{
    std::error_code ec;
    // The error_code overload turns a failed read into an empty result instead of an exception.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

}  // namespace Corvelane::Platform
