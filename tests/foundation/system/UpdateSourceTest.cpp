// SPDX-License-Identifier: GPL-3.0-or-later
// Where a copy of the program gets its updates: the package dpkg's database says installed it,
// the source checkout of its build folder, or the prefix it was installed into; and the real
// dpkg database read for a program Debian installed.

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/UpdateSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_foundation_system_UpdateSourceTest {

using namespace Corvelane;
using namespace Corvelane::Util;
using Kind = UpdateSource::Kind;

void write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(UpdateSource, TheInstallingPackageTheCheckoutOrThePrefixIsFound)
{
    Testing::TempDir dir;
    const std::string dpkg = dir.file("dpkg");
    const std::string packaged = dir.file("usr/bin/corvelane-forge");
    const std::string other = dir.file("opt/other/bin/corvelane-forge");
    const std::string built = dir.file("src/build/app/corvelane-forge");
    const std::string installed = dir.file("prefix/bin/corvelane-forge");
    write(dpkg + "/info/corvelane-forge.list", "/.\n/usr\n" + dir.file("usr/share/doc") + "\n" + packaged + "\n");
    write(dpkg + "/info/other-player.list", other + "\n");
    // A database dpkg-query reads: the packages' states, and their file lists.
    const auto stanza = [](const std::string& package, const std::string& version, const std::string& more) {
        return "Package: " + package + "\nStatus: install ok installed\nPriority: optional\nArchitecture: amd64\n" +
               more + "Maintainer: M <m@example.org>\nVersion: " + version + "\nDescription: d\n\n";
    };
    write(dpkg + "/status", stanza("corvelane-forgery", "9", "") + stanza("corvelane-forge", "1.4-2", "") +
                                stanza("other-player", "3.0", ""));
    write(dpkg + "/info/corvelane-forgery.list", "");
    std::filesystem::create_directories(dpkg + "/updates");
    write(dpkg + "/available", "");
    write(dir.file("src/build/CMakeCache.txt"), "CMAKE_BUILD_TYPE:STRING=Release\nCMAKE_HOME_DIRECTORY:INTERNAL=" +
                                                     dir.file("src") + "\n");
    for (const auto& path : {packaged, other, built, installed}) write(path, "");
    struct Case {
        const char* behaviour;
        std::string executable;
        Kind kind;
        std::string package, version, folder;
    };
    const Case cases[] = {
        {"the program's own package, with its installed version", packaged, Kind::debianPackage, "corvelane-forge",
         "1.4-2", ""},
        {"another package's file", other, Kind::debianPackage, "other-player", "3.0", ""},
        {"a build folder: the checkout it was configured from", built, Kind::sourceCheckout, "", "", dir.file("src")},
        {"neither: the prefix above bin/", installed, Kind::installedBuild, "", "", dir.file("prefix")},
    };
    for (const auto& c : cases) {
        const auto found = findUpdateSource(c.executable, dpkg);
        EXPECT_EQ(found.kind, c.kind) << c.behaviour;
        EXPECT_EQ(found.package, c.package) << c.behaviour;
        EXPECT_EQ(found.version, c.version) << c.behaviour;
        EXPECT_EQ(found.folder, c.folder) << c.behaviour;
    }
    // The sentences name the way, never a result of a check.
    const auto packageText = updateSourceText(findUpdateSource(packaged, dpkg));
    EXPECT_EQ(packageText, fillPlaceholders(localizedString("UpdaterSourcePackage"), {"corvelane-forge", "1.4-2"}));
    EXPECT_NE(packageText.find("apt"), std::string::npos) << packageText;
    EXPECT_NE(updateSourceText(findUpdateSource(built, dpkg)).find(dir.file("src")), std::string::npos);
    for (const auto& path : {packaged, built, installed})
        EXPECT_NE(updateSourceText(findUpdateSource(path, dpkg)), localizedString("UpdaterNoUpdate"));
}

TEST(UpdateSource, DpkgsOwnDatabaseNamesThePackageOfAnInstalledProgram)
{
    // sqlite3 is on every machine the tests run on, installed by its Debian package.
    std::string package, version;
    ASSERT_EQ(Testing::runCommand("dpkg-query -S /usr/bin/sqlite3 | cut -d: -f1", &package), 0);
    ASSERT_EQ(Testing::runCommand("dpkg-query -W -f='${Version}' sqlite3", &version), 0);
    while (!package.empty() && package.back() == '\n') package.pop_back();
    const auto found = findUpdateSource("/usr/bin/sqlite3");
    EXPECT_EQ(found.kind, Kind::debianPackage);
    EXPECT_EQ(found.package, package);
    EXPECT_EQ(found.version, version);
}

}  // namespace TestFile_foundation_system_UpdateSourceTest
