// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/location/DatabaseLocation.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"

#include <filesystem>

namespace Corvelane::Data {

namespace {

// Both callers rule out an empty folder first, because it would give a path at the root. "/a" and
// "/a/" both give "/a/CorvelaneDatabase.sqlite".
std::string defaultPathIn(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/') return folder + kDatabaseFileName;
    return folder + "/" + kDatabaseFileName;
}

}  // namespace

bool sameFilesystemPath(const std::string& a, const std::string& b)
{
    // Element-wise comparison ignores doubled separators; a trailing separator counts.
    std::filesystem::path pa(a), pb(b);
    // The comparison looks at the text only: "/a//b" equals "/a/b", but a symbolic link and its
    // target count as different.
    return pa.compare(pb) == 0;
}

std::string databaseFileLocation()
{
    const std::string stored = Util::UserDefaults::getString("DatabaseV4Location");
    if (!stored.empty()) return stored;
    const std::string folder = Util::applicationSupportFolder();
    if (!folder.empty()) return defaultPathIn(folder);
    logMessage("Error getting Application Data folder", Util::LogCritical);
    // A bare file name is a relative path, so it resolves against the working directory of the
    // process.
    return kDatabaseFileName;
}

bool isDefaultDatabaseLocation()
{
    const std::string stored = Util::UserDefaults::getString("DatabaseV4Location");
    if (stored.empty()) return true;
    const std::string folder = Util::applicationSupportFolder();
    // Without a support folder there is no default path to compare with, so a stored location
    // counts as not default.
    if (folder.empty()) return false;
    return sameFilesystemPath(defaultPathIn(folder), stored);
}

}  // namespace Corvelane::Data
