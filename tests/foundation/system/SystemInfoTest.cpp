// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace TestFile_foundation_system_SystemInfoTest {

using namespace Corvelane;
using namespace Corvelane::Util;

TEST(SystemInfo, PlatformUuidIsDerivedNotCopied)
{
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    const std::string uuid = platformUuidFromMachineId(machineId + "\n");
    // 32 hex digits plus four dashes make 36 characters. The check is fatal because the loop below
    // only makes sense for a text of that length.
    ASSERT_EQ(uuid.size(), 36u);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // Dashes at 8, 13, 18 and 23 give groups of 8, 4, 4, 4 and 12. Hex letters must be upper
        // case.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-');
        else
            EXPECT_TRUE((uuid[i] >= '0' && uuid[i] <= '9') || (uuid[i] >= 'A' && uuid[i] <= 'F')) << uuid;
    }
    // The first call had a newline after the id and this one has none, so surrounding whitespace
    // must not change the result.
    EXPECT_EQ(uuid, platformUuidFromMachineId(machineId)) << "stable";
    EXPECT_NE(uuid, platformUuidFromMachineId("0123456789abcdef0123456789abcdee"));
    // The first group is eight digits long, so an id merely cut up with dashes would start with
    // exactly this text.
    EXPECT_EQ(uuid.find("01234567"), std::string::npos) << "the machine id itself never shows";
    EXPECT_EQ(platformUuidFromMachineId(" \n"), "");

    const std::string systemId = Testing::readFile("/etc/machine-id");
    if (!systemId.empty()) {
        EXPECT_EQ(platformUuid(), platformUuidFromMachineId(systemId));
    }
}

TEST(SystemInfo, VersionNumberAndOsText)
{
    // The results are exact: "Version 12.6.1" with no build behind it gives "12.6", while "Version
    // 13.0 (Build 22A380)" comes back whole. Text without the leading word comes back unchanged.
    const std::pair<const char*, const char*> versions[] = {
        {"Version 10.15.7 (Build 19H2)", "10.15.7"},
        {"Version 12.6.1 (Build 21G217)", "12.6.1"},
        {"Version 12.6.1", "12.6"},
        {"Version 13.0 (Build 22A380)", "Version 13.0 (Build 22A380)"},
        {"Version 12.6.12345 (Build x)", "12.6"},
        {"12", "12"},
        {"22.04", "22.04"},
        {"3.18.4", "3.18.4"},
        {"", ""},
    };
    for (const auto& [text, number] : versions) EXPECT_EQ(versionNumberFromText(text), number) << text;

    // The value may stand in double quotes, single quotes or none, a commented line does not
    // count, and \" inside quotes becomes a plain quote. Without VERSION_ID the text still ends in
    // the blank after "Linux".
    const std::pair<const char*, const char*> osReleases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n", "Linux 12"},
        {"VERSION_ID=22.04\n", "Linux 22.04"},
        {"# VERSION_ID=\"9\"\nVERSION_ID='3.18.4'\n", "Linux 3.18.4"},
        {"VERSION_ID=\"a\\\"b\"", "Linux a\"b"},
        {"ID=arch\n", "Linux "},
        {"", "Linux "},
    };
    for (const auto& [text, os] : osReleases) EXPECT_EQ(osVersionTextFromOsRelease(text), os) << text;
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // version to the machine.
    EXPECT_EQ(osVersionText().rfind("Linux ", 0), 0u);
}

TEST(SystemInfo, BrowserAddressesAreHttpOnlyAndReachXdgOpenAsOneArgument)
{
    // The first entry must stay an accepted one, since it is the address opened below. Its &, ?
    // and $( ) would be split or expanded if a shell ever read it.
    const std::pair<std::string, bool> addresses[] = {
        {"https://example.org/a?b=c&d=$(reboot)", true},
        {"HTTP://example.org", true},
        {"http://127.0.0.1:8080/x#y", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--help", false},
        {"-https://example.org", false},
        {"https://" + std::string(9000, 'a'), false},
    };
    for (const auto& [address, accepted] : addresses) EXPECT_EQ(isBrowserUrl(address), accepted) << address;

    // A stand-in xdg-open on PATH records the arguments it was given.
    Testing::TempDir dir;
    // The script writes the argument count, then each argument on its own line. It writes to a
    // .tmp name and renames it, because the wait below looks only for the file's existence and
    // could otherwise read it half written.
    const std::string script = dir.file("xdg-open");
    { std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$CVL_OPENED\".tmp && mv \"$CVL_OPENED\".tmp \"$CVL_OPENED\"\n"; }
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    Testing::ScopedEnv pathEnv("PATH", dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    Testing::ScopedEnv outEnv("CVL_OPENED", dir.file("opened"));
    // The refused addresses go first: if one were launched, its record would land in the same file
    // and could end the wait with the wrong contents.
    for (const auto& [address, accepted] : addresses)
        if (!accepted) openUrlInBrowser(address);
    openUrlInBrowser(addresses[0].first);
    // Waiting for the child, not timing it.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return std::filesystem::exists(dir.file("opened")); }, std::chrono::seconds(20)));
    EXPECT_EQ(Testing::readFile(dir.file("opened")), "1\n" + addresses[0].first + "\n");
}

TEST(SystemInfo, NaturalOrderOfNames)
{
    // A fixed locale keeps the expected orders independent of the machine's own settings.
    Testing::ScopedEnv locale("LC_ALL", std::string("C.UTF-8"));
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Digits compare as numbers, so 2 comes before 10, and case decides only between otherwise
    // equal names: "a" is before "B", yet also before "A". "file09" and "file9" hold the same
    // number and still need a fixed order.
    const Case cases[] = {
        {"a2", "a10", -1},       {"Track 2", "track 10", -1}, {"same", "same", 0}, {"a", "B", -1},
        {"e", "\xC3\xA9", -1},   {"a", "A", -1},              {"", "a", -1},       {"file09.flac", "file9.flac", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedStandardCompare(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(localizedStandardCompare(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
    // Neither name is valid UTF-8, so only a difference is required, not a direction.
    EXPECT_NE(localizedStandardCompare("a\xFF", "a\xFE"), 0) << "different bytes never compare equal";
}

// Sort keys must order every pair exactly as the compare does, ties and prefixes included.
TEST(SystemInfo, SortKeysOrderAsTheCompare)
{
    // Swedish sorts å, ä and ö after z while German keeps them near a and o, so keys and compare
    // must follow the same locale rules.
    for (const char* locale : {"C.UTF-8", "sv_SE.UTF-8", "de_DE.UTF-8"}) {
        Testing::ScopedEnv scoped("LC_ALL", std::string(locale));
        const std::vector<std::string> names = {
            "",          "a",          "A",           "a2",         "a10",        "A10",       "Track 2",
            "track 10",  "track 2",    "\xC3\xA9",    "e",          "E",          "\xC3\x89",  "file09.flac",
            "file9.flac", "file9",     "file",        "z",          "\xC3\xA5",   "\xC3\xA4",  "\xC3\xB6",
            "a\xFF",     "a\xFE",      "a b",         "a-b",        "ab",         "/music/A",  "/music/a/b",
            "/music/a",  "/music/a 1", "/music/a1",   "x\xEF\xBF\xBD", "1000",       "999",       "0999"};
        for (const auto& a : names)
            for (const auto& b : names) {
                // Two different names with equal keys would give 1 in both directions; as the
                // loops visit each pair both ways, the compare cannot agree with that twice.
                const int byKey = a == b ? 0 : (localizedStandardSortKey(a) < localizedStandardSortKey(b) ? -1 : 1);
                EXPECT_EQ(byKey, localizedStandardCompare(a, b)) << locale << ": " << a << " / " << b;
            }
    }
}

TEST(SystemInfo, SupportFolderIsCreatedOnceForConcurrentCallers)
{
    Testing::TempHome home;
    // The reset comes after the temporary home is set up, so the first caller afterwards works the
    // folder out from there.
    resetApplicationSupportFolderForTesting();
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is already full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = applicationSupportFolder(); });
    for (auto& thread : threads) thread.join();
    for (const auto& path : seen) EXPECT_EQ(path, home.dataHome() + "/Corvelane");
    EXPECT_TRUE(std::filesystem::is_directory(home.dataHome() + "/Corvelane"));
    // It holds the log and the paired devices: nobody but the owner may list or read it.
    EXPECT_EQ(std::filesystem::status(home.dataHome() + "/Corvelane").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Later tests in this process must not be handed a path inside the temporary home.
    resetApplicationSupportFolderForTesting();
}

}  // namespace TestFile_foundation_system_SystemInfoTest
