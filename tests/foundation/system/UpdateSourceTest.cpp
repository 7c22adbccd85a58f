// SPDX-License-Identifier: GPL-3.0-or-later
// Where a copy of the program gets its updates: the package dpkg's database says installed it,
// the source checkout of its build folder, or the prefix it was installed into; and the real
// dpkg database read for a program Debian installed.

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/UpdateSource.h"
#include "tests/support/AudioFixtures.h"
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
    EXPECT_NE(packageText.find("corvelane-forge (version 1.4-2)"), std::string::npos) << packageText;
    EXPECT_NE(packageText.find("apt"), std::string::npos) << packageText;
    EXPECT_NE(updateSourceText(findUpdateSource(built, dpkg)).find(dir.file("src")), std::string::npos);
    for (const auto& path : {packaged, built, installed})
        EXPECT_NE(updateSourceText(findUpdateSource(path, dpkg)), localizedString("UpdaterNoUpdate"));
}

// An apt configuration of its own in `folder`: with `holding`, a source on a local folder that
// holds corvelane-forge 1.5-1 (read in with apt-get update); else no source at all.
std::string aptConfig(const std::string& folder, bool holding)
{
    for (const char* sub : {"lists/partial", "cache/archives/partial", "parts", "prefs", "repo"})
        std::filesystem::create_directories(folder + "/" + sub);
    write(folder + "/repo/Packages", "Package: corvelane-forge\nVersion: 1.5-1\nArchitecture: amd64\n"
                                     "Maintainer: M <m@example.org>\nFilename: ./corvelane-forge_1.5-1_amd64.deb\n"
                                     "Size: 10\nDescription: d\n\n");
    write(folder + "/sources.list", holding ? "deb [trusted=yes] file:" + folder + "/repo ./\n" : "");
    write(folder + "/apt.conf", "Dir::State::Lists \"" + folder + "/lists\";\nDir::Etc::SourceList \"" + folder +
                                    "/sources.list\";\nDir::Etc::SourceParts \"" + folder +
                                    "/parts\";\nDir::Etc::Preferences \"" + folder +
                                    "/none\";\nDir::Etc::PreferencesParts \"" + folder + "/prefs\";\nDir::Cache \"" +
                                    folder + "/cache\";\nDebug::NoLocking \"1\";\nAPT::Sandbox::User \"root\";\n");
    EXPECT_EQ(Testing::runCommand("APT_CONFIG=" + Testing::shellQuote(folder + "/apt.conf") + " apt-get update -qq"), 0);
    return folder + "/apt.conf";
}

// Whether `text` names `command` as a command: a word of its own followed by a blank (apt
// only before one of its own commands: "an apt source" names none).
bool names(const std::string& text, const std::string& command)
{
    for (auto at = text.find(command + " "); at != std::string::npos; at = text.find(command + " ", at + 1)) {
        if (at != 0 && std::string(" '\"(").find(text[at - 1]) == std::string::npos) continue;
        if (command != "apt") return true;
        const std::string next = text.substr(at + 4, text.find(' ', at + 4) - at - 4);
        if (next == "update" || next == "upgrade" || next == "install" || next == "full-upgrade") return true;
    }
    return false;
}

TEST(UpdateSource, TheWordsOfEachKindOfCopyNameOnlyCommandsAndSourcesThisComputerHas)
{
    Testing::TempDir dir;
    const std::string dpkg = dir.file("dpkg");
    const std::string packaged = dir.file("usr/bin/corvelane-forge");
    const std::string built = dir.file("src/build/app/corvelane-forge");
    const std::string installed = dir.file("prefix/bin/corvelane-forge");
    write(dpkg + "/info/corvelane-forge.list", "/.\n/usr\n" + packaged + "\n");
    write(dpkg + "/status", "Package: corvelane-forge\nStatus: install ok installed\nPriority: optional\n"
                            "Architecture: amd64\nMaintainer: M <m@example.org>\nVersion: 1.4-2\nDescription: d\n\n");
    std::filesystem::create_directories(dpkg + "/updates");
    write(dpkg + "/available", "");
    write(dir.file("src/build/CMakeCache.txt"), "CMAKE_HOME_DIRECTORY:INTERNAL=" + dir.file("src") + "\n");
    for (const auto& path : {packaged, built, installed}) write(path, "");
    const std::string held = aptConfig(dir.file("apt-held"), true);
    const std::string none = aptConfig(dir.file("apt-none"), false);
    // Machines that differ in how root's commands are run: sudo, su alone, or neither. Each PATH
    // holds only the tools the program asks and the commands the words may name.
    const std::vector<std::string> commands = {"sudo", "su", "apt-get", "apt", "git", "make", "cmake"};
    const auto machine = [&](const std::string& name, std::vector<std::string> tools) {
        const std::string bin = dir.file("bin-" + name);
        std::filesystem::create_directories(bin);
        tools.insert(tools.end(), {"dpkg-query", "apt-cache", "apt-get"});
        for (const auto& tool : tools) {
            // A stand-in for sudo, which a fresh Debian does not have: only its presence counts.
            std::string real = "/bin/true";
            if (tool != "sudo") {
                EXPECT_EQ(Testing::runCommand("command -v " + tool, &real), 0) << tool;
            }
            while (!real.empty() && real.back() == '\n') real.pop_back();
            std::filesystem::create_symlink(real, bin + "/" + tool);
        }
        return bin;
    };
    const std::string withSudo = machine("sudo", {"sudo", "su"});
    const std::string withSu = machine("su", {"su"});
    const std::string withNeither = machine("neither", {});
    struct Case {
        const char* kind;
        std::string executable;
        std::string aptConfig;
        bool fromAptSource;
    };
    const Case cases[] = {
        {"a package an apt source holds", packaged, held, true},
        {"a package no apt source holds", packaged, none, false},
        {"a source checkout", built, none, false},
        {"an installed build", installed, none, false},
    };
    for (const auto& c : cases) {
        for (const auto& bin : {withSudo, withSu, withNeither}) {
            SCOPED_TRACE(std::string(c.kind) + " on " + bin);
            Testing::ScopedEnv apt("APT_CONFIG", c.aptConfig);
            Testing::ScopedEnv path("PATH", bin);
            const UpdateSource source = findUpdateSource(c.executable, dpkg);
            EXPECT_EQ(source.fromAptSource, c.fromAptSource);
            const std::string text = updateSourceText(source);
            for (const auto& command : commands) {
                if (!names(text, command)) continue;
                EXPECT_TRUE(std::filesystem::exists(bin + "/" + command)) << command << " is named: " << text;
            }
            if (source.kind != Kind::debianPackage) continue;
            // Only a source that holds the package is sent to for an update.
            EXPECT_EQ(text.find("apt-get update") != std::string::npos, c.fromAptSource) << text;
            EXPECT_EQ(text.find("no apt source") != std::string::npos, !c.fromAptSource) << text;
        }
    }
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
