// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spdlog/RotatingLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace TestFile_platform_spdlog_RotatingLogTest {

using namespace Corvelane;

namespace {

// Standard error to /dev/null while the object lives: megabytes of lines would flood the
// test output.
class QuietStandardError {
public:
    // The duplicate keeps the original standard error open while descriptor 2 points elsewhere;
    // without it the destructor would have nothing to restore.
    QuietStandardError() : m_saved(dup(STDERR_FILENO))
    {
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(devNull, STDERR_FILENO);
        // Descriptor 2 now refers to /dev/null by itself, so the first descriptor is no longer
        // needed.
        close(devNull);
    }
    ~QuietStandardError()
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

private:
    // Owned by this object: opened in the constructor, closed once standard error is restored.
    int m_saved;
};

}  // namespace

TEST(RotatingLog, RotatesAtTheSizeLimitKeepingFiveOlderFiles)
{
    constexpr std::size_t kMaxBytes = 2'097'152;
    Testing::TempDir dir;
    const std::string path = dir.file("corvelane_forge.log");
    {
        // Declared before the log, so it is destroyed after it, and anything printed while the log
        // closes stays quiet too.
        QuietStandardError quiet;
        auto log = Platform::RotatingLog::open("rotation-test", path, kMaxBytes, 5, "%v", 3, 2);
        // With its line break a line takes 1001 bytes, so 2095 of them (2,097,095 bytes) fit under
        // the limit. The loop writes 16,761 lines, enough to fill eight files and begin a ninth.
        const std::string line(1000, 'x');
        // Enough for the current file and more than five rotations.
        for (std::size_t written = 0; written < 8 * kMaxBytes; written += line.size() + 1) log->write(2, line);
        Platform::RotatingLog::dropAll();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), kMaxBytes) << names.back();
        // The current file may just have been started and be nearly empty. An older one must be
        // over half full, or it was rotated well before the limit.
        if (names.back() != "corvelane_forge.log") {
            EXPECT_GT(entry.file_size(), kMaxBytes / 2) << names.back();
        }
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"corvelane_forge.1.log", "corvelane_forge.2.log", "corvelane_forge.3.log",
                                               "corvelane_forge.4.log", "corvelane_forge.5.log", "corvelane_forge.log"}));
}

TEST(RotatingLog, EveryFileIsTheOwnersAloneWhoeverMadeIt)
{
    Testing::TempDir dir;
    const std::string path = dir.file("corvelane_forge.log");
    const std::string older = dir.file("older.log");
    { std::ofstream(older) << "left by an older run\n"; }
    // Readable by group and others, so opening the log has to narrow a file that already exists,
    // not just create new ones with the right mode.
    std::filesystem::permissions(older, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const auto rights = [](const std::string& file) {
        // The mask keeps the read, write and execute bits of owner, group and others.
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    };
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    {
        QuietStandardError quiet;
        auto log = Platform::RotatingLog::open("rights-test", path, 4096, 2, "%v", 3, 2);
        // Four lines of 1001 bytes fit in 4096 and a fifth does not, so ten lines split into 4, 4
        // and 2: two rotations, which make the two numbered files checked below.
        const std::string line(1000, 'x');
        for (int i = 0; i < 10; ++i) log->write(2, line);  // rotates: new files are made along the way
        auto reopened = Platform::RotatingLog::open("rights-test-2", older, 4096, 2, "%v", 3, 2);
        reopened->write(2, "next run");
        Platform::RotatingLog::dropAll();
    }
    // A file that was never made fails here as well, since its rights do not compare equal to the
    // owner's read and write.
    for (const auto& file : {path, dir.file("corvelane_forge.1.log"), dir.file("corvelane_forge.2.log"), older})
        EXPECT_EQ(rights(file), ownerOnly) << file;
}

}  // namespace TestFile_platform_spdlog_RotatingLogTest
