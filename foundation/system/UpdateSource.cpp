// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/system/UpdateSource.h"

#include "foundation/strings/LocalizedString.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace Corvelane::Util {

namespace {

namespace fs = std::filesystem;

// The package the program's own build makes, looked at before every other file list.
constexpr const char* kOwnPackage = "corvelane-forge";

bool listHolds(const fs::path& list, const std::string& path)
{
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line))
        if (line == path) return true;
    return false;
}

// "pkg" of "pkg.list" or "pkg:arch.list".
std::string packageOfList(const fs::path& list)
{
    std::string name = list.stem().string();
    return name.substr(0, name.find(':'));
}

std::string installedVersion(const fs::path& status, const std::string& package)
{
    std::ifstream in(status);
    std::string line;
    bool inStanza = false;
    while (std::getline(in, line)) {
        if (line.empty()) inStanza = false;
        else if (line.rfind("Package: ", 0) == 0) inStanza = line.substr(9) == package;
        else if (inStanza && line.rfind("Version: ", 0) == 0) return line.substr(9);
    }
    return {};
}

std::string owningPackage(const fs::path& info, const std::string& path)
{
    std::error_code ec;
    fs::path own = info / kOwnPackage;
    own += ".list";
    if (fs::is_regular_file(own, ec) && listHolds(own, path)) return kOwnPackage;
    for (fs::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& list = it->path();
        if (list.extension() != ".list" || list == own) continue;
        if (listHolds(list, path)) return packageOfList(list);
    }
    return {};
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
        const auto package = owningPackage(fs::path(dpkgFolder) / "info", path.string());
        if (!package.empty()) {
            source.kind = UpdateSource::Kind::debianPackage;
            source.package = package;
            source.version = installedVersion(fs::path(dpkgFolder) / "status", package);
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
