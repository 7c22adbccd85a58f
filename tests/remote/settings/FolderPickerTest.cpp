// SPDX-License-Identifier: GPL-3.0-or-later
// The folder picker's JSON, byte for byte, and its two error objects.

#include "foundation/system/SystemInfo.h"
#include "remote/settings/FolderPicker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_FolderPickerTest {
namespace {

namespace fs = std::filesystem;

// Runs one listing and returns what its callback received. The callback has to come exactly once
// and before `listSubfolders` returns, since it writes to locals of this function; without a call
// the answer stays "not called".
std::pair<bool, std::string> list(const std::string& folder, const std::vector<std::string>& extensions)
{
    std::pair<bool, std::string> answer{false, "not called"};
    int calls = 0;
    Remote::listSubfolders(folder, extensions, [&](bool ok, const std::string& json) {
        answer = {ok, json};
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return answer;
}

TEST(FolderPicker, ListsFoldersAndAskedFilesExactly)
{
    TempDir dir;
    const std::string d = dir.path().string();
    fs::create_directories(d + "/Sub/Inner");
    fs::create_directories(d + "/Empty");
    fs::create_directories(d + "/.Trash/Old");
    // A folder name that is not valid UTF-8. The listing must still be valid text, so the byte ff
    // is expected as the two bytes c3 bf, in the name and in the path alike.
    fs::create_directories(d + "/bad\xff");
    std::ofstream(d + "/song.flac") << "x";
    std::ofstream(d + "/notes.txt") << "x";
    // Builds one expected entry. `notFolder` and `file` always agree, so `item("Sub", true, true)`
    // has both false and `hasSubfolders` true.
    const auto item = [&](const std::string& name, bool folder, bool subfolders) {
        return "{\"name\":\"" + name + "\",\"path\":\"" + d + "/" + name + "\",\"notFolder\":" + (folder ? "false" : "true")
            + ",\"file\":" + (folder ? "false" : "true") + ",\"hasSubfolders\":" + (subfolders ? "true" : "false") + "}";
    };
    // The hidden `.Trash` and `notes.txt`, whose extension was not asked for, must be absent.
    // Folders and files share one sequence that ignores case: bad, Empty, song.flac, Sub.
    EXPECT_EQ(list(d, {"flac"}), std::make_pair(true, "{\"items\":[" + item("bad\xc3\xbf", true, false) + ","
                                                          + item("Empty", true, false) + "," + item("song.flac", false, false)
                                                          + "," + item("Sub", true, true) + "]}"));
    // Extensions compare exactly: FLAC is not flac.
    EXPECT_EQ(list(d + "/Sub/Inner", {"FLAC"}).second.rfind("{\"items\":[],\"message\":", 0), 0u);
    EXPECT_EQ(list(d + "/missing", {}), std::make_pair(false, std::string("{\"error\":\"folder_not_existing\"}")));
}

// The listing's order is the file browser's natural order of the full paths.
TEST(FolderPicker, ListsInTheNaturalOrderOfThePaths)
{
    TempDir dir;
    const std::string d = dir.path().string();
    // The names put digits, case, accents, blanks and hyphens against each other. "a" and "A" are
    // separate folders, which takes a file system that tells case apart.
    const std::vector<std::string> names = {"Track 10", "track 2", "a b", "ab", "a", "A", "\xC3\xA9t\xC3\xA9", "ete",
                                            "Ete", "0999", "1000", "x-1", "x 1", "x1"};
    for (const auto& name : names) fs::create_directories(d + "/" + name);
    std::vector<std::string> expected = names;
    // The full paths are compared, not the bare names, because the listing is sorted by path and
    // the comparison could treat the two differently.
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        return Util::localizedStandardCompare(d + "/" + a, d + "/" + b) < 0;
    });
    const auto [listed, json] = list(d, {});
    ASSERT_TRUE(listed);
    std::vector<std::string> seen;
    for (std::size_t at = json.find("\"name\":\""); at != std::string::npos; at = json.find("\"name\":\"", at + 1)) {
        // The search text is 8 characters long, so the name starts 8 past the match. Reading up to
        // the next quote is enough because none of the names contains a quote or a backslash.
        const std::size_t start = at + 8;
        seen.push_back(json.substr(start, json.find('"', start) - start));
    }
    EXPECT_EQ(seen, expected);
}

TEST(FolderPicker, AnUnreadableFolderIsPermissionDenied)
{
    TempDir dir;
    const std::string locked = dir.file("locked");
    fs::create_directories(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
    // The parent folder is opened for passing through, so that another user gets as far as
    // `locked` and is refused there and not earlier.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The user change cannot be undone, so it is left to a child process, and the test itself
    // keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Run as nobody: the owner (root, here) may read anything.
        const bool root = geteuid() == 0;
        // The group has to go first: once the user is no longer root, the process may not change
        // its group.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // An ordinary user owns the folder, so taking away all its permissions is enough to lock
        // that user out.
        if (!root && chmod(locked.c_str(), 0) != 0)
            _exit(2);
        std::string out;
        Remote::listSubfolders(locked, {}, [&](bool ok, const std::string& json) { out = (ok ? "ok " : "no ") + json; });
        [[maybe_unused]] auto written = write(fds[1], out.data(), out.size());
        // `_exit` skips destructors and exit handlers, so the child does not remove the temporary
        // folder or run the test program's own ending.
        _exit(0);
    }
    // The parent must give up its writing end, or the read below would wait forever when the child
    // ends without writing.
    close(fds[1]);
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Status 2 is the child's sign that it could not set up the refusal, so there is nothing to
    // judge.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              "no {\"error\":\"permission_denied\"}");
}

}  // namespace
}  // namespace TestFile_remote_settings_FolderPickerTest
}  // namespace Corvelane::Testing
