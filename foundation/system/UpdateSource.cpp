// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/system/UpdateSource.h"

#include "foundation/strings/LocalizedString.h"

#include "platform/process/Spawn.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

namespace Corvelane::Util {

namespace {

namespace fs = std::filesystem;

// What dpkg-query prints for `arguments`, over the database in `admindir` (empty: dpkg's
// own); empty when it fails. The database's format is dpkg's to change, so it is only ever
// read through dpkg's own tool.
std::string dpkgQuery(const std::string& admindir, std::vector<std::string> arguments)
{
    char name[] = "/tmp/corvelane-dpkg-query-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    std::vector<std::string> argv{"dpkg-query"};
    if (!admindir.empty()) argv.push_back("--admindir=" + admindir);
    argv.insert(argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    std::string output;
    const pid_t pid = Platform::spawnProgram(argv, {"/dev/null", name, "/dev/null"});
    if (pid > 0 && Platform::waitForProgram(pid) == 0) {
        std::ifstream in(name);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(name);
    return output;
}

// The package whose files include `path`: "pkg[:arch][, pkg2]: /path" lines, diversions left out.
std::string owningPackage(const std::string& admindir, const std::string& path)
{
    std::istringstream lines(dpkgQuery(admindir, {"-S", path}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("diversion by ", 0) == 0) continue;
        const auto colon = line.find(": ");
        if (colon == std::string::npos || line.substr(colon + 2) != path) continue;
        std::string packages = line.substr(0, colon);
        std::string first = packages.substr(0, packages.find(", "));
        return first.substr(0, first.find(':'));
    }
    return {};
}

std::string installedVersion(const std::string& admindir, const std::string& package)
{
    return dpkgQuery(admindir, {"-W", "-f=${Version}", package});
}

// CMAKE_HOME_DIRECTORY of the nearest CMakeCache.txt above `from`; empty when there is none.
std::string checkoutAbove(fs::path from)
{
    std::error_code ec;
    for (; !from.empty(); from = from.parent_path()) {
        const fs::path cache = from / "CMakeCache.txt";
        if (fs::is_regular_file(cache, ec)) {
            std::ifstream in(cache);
            std::string line;
            constexpr std::string_view key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            while (std::getline(in, line))
                if (line.rfind(key, 0) == 0) return line.substr(key.size());
            return from.string();
        }
        if (from == from.root_path()) break;
    }
    return {};
}

}  // namespace

UpdateSource findUpdateSource(const std::string& executable, const std::string& dpkgFolder)
{
    UpdateSource source;
    const fs::path exe(executable);
    // dpkg lists the path the package put in place, and /usr/bin may be the /bin of a merged
    // /usr: both spellings are asked.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(exe, ec);
    for (const fs::path& path : {exe, ec ? exe : real}) {
        const auto package = owningPackage(dpkgFolder, path.string());
        if (!package.empty()) {
            source.kind = UpdateSource::Kind::debianPackage;
            source.package = package;
            source.version = installedVersion(dpkgFolder, package);
            return source;
        }
    }
    if (auto checkout = checkoutAbove(exe.parent_path()); !checkout.empty()) {
        source.kind = UpdateSource::Kind::sourceCheckout;
        source.folder = std::move(checkout);
        return source;
    }
    source.kind = UpdateSource::Kind::installedBuild;
    const fs::path folder = exe.parent_path();
    source.folder = (folder.filename() == "bin" ? folder.parent_path() : folder).string();
    return source;
}

std::string updateSourceText(const UpdateSource& source)
{
    switch (source.kind) {
    case UpdateSource::Kind::debianPackage:
        return fillPlaceholders(localizedString("UpdaterSourcePackage"),
                                {source.package, source.version.empty() ? std::string("?") : source.version});
    case UpdateSource::Kind::sourceCheckout:
        return fillPlaceholders(localizedString("UpdaterSourceCheckout"), {source.folder});
    case UpdateSource::Kind::installedBuild:
        break;
    }
    return fillPlaceholders(localizedString("UpdaterSourceInstalled"), {source.folder});
}

}  // namespace Corvelane::Util
