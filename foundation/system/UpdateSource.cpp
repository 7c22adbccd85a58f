// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/system/UpdateSource.h"

#include "foundation/strings/LocalizedString.h"

#include "platform/process/Spawn.h"

#include <unistd.h>

#include <chrono>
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
    // A local look-up, but never one that may hold the page: past ten seconds it counts as no.
    if (pid > 0 && Platform::waitForProgramWithin(pid, std::chrono::seconds(10)) == 0) {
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

// Whether an apt source holds `package`: apt-cache lists a version of it from one (the
// installed copy's own entry in dpkg's status is not listed by madison).
bool aptSourceHolds(const std::string& package)
{
    char name[] = "/tmp/corvelane-apt-cache-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return false;
    ::close(fd);
    bool holds = false;
    const pid_t pid = Platform::spawnProgram({"apt-cache", "madison", package}, {"/dev/null", name, "/dev/null"});
    // A local look-up, but never one that may hold the page: past ten seconds it counts as no.
    if (pid > 0 && Platform::waitForProgramWithin(pid, std::chrono::seconds(10)) == 0) {
        std::ifstream in(name);
        std::string line;
        while (!holds && std::getline(in, line))
            holds = line.find(" | ") != std::string::npos && line.substr(0, line.find(" | ")).find(package) != std::string::npos;
    }
    ::unlink(name);
    return holds;
}

// Whether `command` is a program on the PATH.
bool onPath(const std::string& command)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && ::access((folder + "/" + command).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// `commands` (each run as root) as the words that say how to run them here.
std::string asRoot(const std::vector<std::string>& commands)
{
    std::string joined;
    if (onPath("sudo")) {
        for (const auto& command : commands) joined += (joined.empty() ? "sudo " : " && sudo ") + command;
        return fillPlaceholders(localizedString("UpdaterRunWithSudo"), {joined});
    }
    for (const auto& command : commands) joined += (joined.empty() ? "" : " && ") + command;
    if (onPath("su")) return fillPlaceholders(localizedString("UpdaterRunWithSu"), {"su -c '" + joined + "'"});
    return fillPlaceholders(localizedString("UpdaterRunAsRoot"), {joined});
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
            source.fromAptSource = aptSourceHolds(package);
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
    case UpdateSource::Kind::debianPackage: {
        const std::string version = source.version.empty() ? std::string("?") : source.version;
        if (source.fromAptSource)
            return fillPlaceholders(localizedString("UpdaterSourcePackage"),
                                    {source.package, version,
                                     asRoot({"apt-get update", "apt-get install --only-upgrade " + source.package})});
        return fillPlaceholders(localizedString("UpdaterSourceLocalPackage"),
                                {source.package, version,
                                 asRoot({"apt-get install ./" + source.package + "_<new version>_<architecture>.deb"})});
    }
    case UpdateSource::Kind::sourceCheckout:
        return fillPlaceholders(localizedString("UpdaterSourceCheckout"), {source.folder});
    case UpdateSource::Kind::installedBuild:
        break;
    }
    return fillPlaceholders(localizedString("UpdaterSourceInstalled"), {source.folder});
}

}  // namespace Corvelane::Util
