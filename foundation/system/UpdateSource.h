// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this copy of the program gets its updates: the program has no update service of its
// own, so a check for updates names the way this copy was installed instead of claiming that
// nothing newer exists.

#include <string>

namespace Corvelane::Util {

struct UpdateSource {
    enum class Kind { debianPackage, sourceCheckout, installedBuild };
    Kind kind = Kind::installedBuild;
    // debianPackage: the package that installed the program, and its installed version.
    std::string package;
    std::string version;
    // debianPackage: an apt source of this computer holds the package (apt-cache knows a
    // version of it from one), so the package manager can update it.
    bool fromAptSource = false;
    // sourceCheckout: the sources the build folder was configured from; installedBuild: the
    // prefix the program was installed into.
    std::string folder;
};

// The source of `executable` (an absolute path): the Debian package that installed it, as
// dpkg-query answers over the database in `dpkgFolder` (empty: the system's); else the source
// checkout whose build folder (the nearest folder above it with a CMakeCache.txt) holds it;
// else the prefix it was installed into (the folder above its bin/). Waits for dpkg-query
// and apt-cache. Any thread.
UpdateSource findUpdateSource(const std::string& executable, const std::string& dpkgFolder = {});

// The sentences a user reads for `source`: how this copy is updated, with commands that this
// computer has on its PATH (sudo where there is one, else su, else "as root"). Any thread.
std::string updateSourceText(const UpdateSource& source);

}  // namespace Corvelane::Util
