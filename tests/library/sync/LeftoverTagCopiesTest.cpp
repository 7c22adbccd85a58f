// SPDX-License-Identifier: GPL-3.0-or-later
// The copies a cut-short tag save leaves beside a file: a folder scan removes them once their
// file is whole, keeps one whose file is missing (it may be the one whole copy), lets a
// running save's own copies be (even one it has not noted yet), and never lists any of them
// as a track. Another process's save, here or at another computer sharing the folder, keeps
// its copies as well: by the lock it holds on them, and where locks do not reach by their age.

#include "library/sync/LeftoverTagCopies.h"

#include "library/tags/TagFileWrites.h"
#include "library/tags/TrackFileInfo.h"
#include "platform/taglib/FileReplacement.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace TestFile_library_sync_LeftoverTagCopiesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The copies these tests make stand for ones left long ago, unless a test says otherwise.
constexpr std::chrono::seconds kLongAgo{0};

std::vector<std::string> namesIn(const std::vector<Data::ListedEntry>& listing)
{
    std::vector<std::string> names;
    for (const auto& entry : listing) names.push_back(std::filesystem::path(entry.path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How many of the listed entries are copies of a tag save.
int tagCopiesIn(const std::vector<Data::ListedEntry>& listing)
{
    const std::vector<std::string> names = namesIn(listing);
    return static_cast<int>(
        std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.find(".tag") != std::string::npos; }));
}

}  // namespace

TEST(LeftoverTagCopies, CopiesOfWholeFilesGoCopiesOfMissingOnesStayAndNoneIsListed)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string whole = makeAudioFile(folder, "flac", "whole");
    ASSERT_FALSE(whole.empty());
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagtmp-a1B2c3");
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagkeep-Zz9yX8");
    // The file this one belonged to is gone: the copy may be all that is left of it.
    std::filesystem::copy_file(whole, folder + "/.gone.flac.tagkeep-q1w2e3");
    // Names that only look alike are the user's own files.
    writeBytes(folder + "/.whole.flac.tagtmp-short", {1});
    writeBytes(folder + "/notes.tagtmp-a1B2c3", {1});

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 2);
    const std::vector<std::string> listed = namesIn(listing);
    for (const std::string& name : listed) EXPECT_EQ(name.find("tagkeep"), std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/.whole.flac.tagkeep-Zz9yX8"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.gone.flac.tagkeep-q1w2e3"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-short"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.tagtmp-a1B2c3"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "whole.flac"), listed.end());
}

TEST(LeftoverTagCopies, ASaveRunningNowKeepsTheOriginalItMayStillPutBack)
{
    TempDir dir;
    const std::string path = makeAudioFile(dir.path().string(), "flac", "saving");
    ASSERT_FALSE(path.empty());
    const std::string before = fileHash(path);
    Tags::TrackFileInfo info(path);
    ASSERT_TRUE(info.read());
    Tags::TrackFileInfo edited = info;
    edited.title = Tags::SortableName{"New Title", std::nullopt};
    std::unique_ptr<Platform::KeptOriginal> kept;
    Tags::TagWriteOptions options;
    options.asRead = &info;
    options.keptOriginal = &kept;
    ASSERT_TRUE(edited.write(Tags::TagWriteScope::allFields, options));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(std::filesystem::exists(kept->keptPath()));

    // A scan meanwhile lists the kept original but leaves it where it is.
    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(dir.path().string(), false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 0);
    for (const std::string& name : namesIn(listing)) EXPECT_EQ(name.find("tagkeep"), std::string::npos) << name;
    ASSERT_TRUE(kept->restore());
    EXPECT_EQ(fileHash(path), before) << "the file is its own bytes again";
    kept.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tag"), std::string::npos) << entry.path();
}

// A save makes its new file under a fresh name before it can say the name is its own: a scan
// that lists the folder in that moment meets a copy named for a file being saved, and must
// let it be, or the save's rename finds its new file gone. Once the save is over, the same
// copy is a leftover like any other.
TEST(LeftoverTagCopies, ACopyNamedForAFileBeingSavedStaysUntilTheSaveIsOver)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string path = makeAudioFile(folder, "flac", "saving");
    ASSERT_FALSE(path.empty());
    auto replacement = Platform::FileReplacement::begin(path, true);
    ASSERT_TRUE(replacement);
    // Stands for the new file in the moment before its save has noted it.
    const std::string fresh = folder + "/.saving.flac.tagtmp-Fr35h1";
    std::filesystem::copy_file(path, fresh);

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 0);
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(replacement->temporaryPath()));
    EXPECT_TRUE(replacement->commit());
    replacement.reset();

    listing.clear();
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 1);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    const std::vector<std::string> listed = namesIn(listing);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "saving.flac"), listed.end());
    for (const std::string& name : listed) EXPECT_EQ(name.find(".tag"), std::string::npos) << name;
}

// Another copy of the program saving a file of the folder (a process of its own, which shares
// nothing with this one but the folder): its new file and its kept original stay while it
// runs, whatever their age; once it is gone without cleaning up, as a kill leaves them,
// they are leftovers.
TEST(LeftoverTagCopies, AnotherProcesssSaveKeepsItsCopiesUntilItIsGone)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string first = makeAudioFile(folder, "flac", "first");
    const std::string second = makeAudioFile(folder, "flac", "second");
    ASSERT_FALSE(first.empty() || second.empty());
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // The other copy: the first file replaced with its original kept, the second's new
        // file still being written; then it waits, and ends as a kill would.
        auto replaced = Platform::FileReplacement::begin(first, true);
        std::unique_ptr<Platform::KeptOriginal> kept;
        const bool committed = replaced && replaced->commit(&kept);
        auto writing = Platform::FileReplacement::begin(second, true);
        const char state = committed && kept && writing ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        char end;
        (void)!::read(done[0], &end, 1);
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tag") != std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> copies = hidden();
    ASSERT_EQ(copies.size(), 2u);

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 0);
    EXPECT_EQ(hidden(), copies) << "the running save keeps both";
    EXPECT_EQ(tagCopiesIn(listing), 0);

    const char end = 'x';
    ASSERT_EQ(::write(done[1], &end, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    listing.clear();
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 2);
    EXPECT_TRUE(hidden().empty());
}

// Where another computer's lock does not reach (a share that passes none on), a copy changed
// moments ago may still be its save's: it stays, also a kept original whose modification
// time is the old file's, until it has been left alone for a while.
TEST(LeftoverTagCopies, ACopyChangedMomentsAgoStaysUntilItHasBeenLeftAlone)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string whole = makeAudioFile(folder, "flac", "whole");
    ASSERT_FALSE(whole.empty());
    // The file was last written long ago; its kept original is a second name for it.
    std::filesystem::last_write_time(whole, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    std::filesystem::create_hard_link(whole, folder + "/.whole.flac.tagkeep-Ke3pQ1");
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagtmp-N3wQ12");

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 0);
    EXPECT_EQ(tagCopiesIn(listing), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/.whole.flac.tagkeep-Ke3pQ1"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-N3wQ12"));

    // Left alone long enough, they are leftovers.
    listing.clear();
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing, kLongAgo), 2);
    EXPECT_EQ(tagCopiesIn(listing), 0);
}

// This computer's clock fifteen minutes ahead of the share's (libfaketime moves the clock of
// the inner run alone; the file system still stamps files with its own): a copy another
// computer's save made just now, whose lock does not reach here, is judged by the share's
// clock, and stays.
constexpr const char* kClockAheadMarker = "CVL_LEFTOVER_CLOCK_AHEAD_RUN";
constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

TEST(LeftoverTagCopies, ACopyMadeJustNowByTheSharesClockStaysWhateverThisComputersClockSays)
{
    if (std::getenv(kClockAheadMarker)) GTEST_SKIP() << "inner run";
    ASSERT_TRUE(std::filesystem::exists(kFakeTimeLibrary)) << "libfaketime is one of the test packages";
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    ASSERT_GT(n, 0);
    self.resize(static_cast<std::size_t>(n));
    std::string output;
    const int status = runCommand(std::string(kClockAheadMarker) + "=1 LD_PRELOAD=" + kFakeTimeLibrary
                                      + " FAKETIME=+15m NO_FAKE_STAT=1 " + shellQuote(self)
                                      + " --gtest_filter=LeftoverTagCopies.InnerAheadClock* 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(LeftoverTagCopies, InnerAheadClockKeepsTheCopyAnotherComputerIsWriting)
{
    if (!std::getenv(kClockAheadMarker)) GTEST_SKIP() << "runs only with this computer's clock moved ahead";
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string whole = makeAudioFile(folder, "flac", "whole");
    ASSERT_FALSE(whole.empty());
    // Another computer's save writing its new file now, by the share's clock.
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagtmp-N3wQ12");
    struct stat made {};
    ASSERT_EQ(::stat((folder + "/.whole.flac.tagtmp-N3wQ12").c_str(), &made), 0);
    const auto ahead = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(made.st_ctim.tv_sec);
    ASSERT_GT(ahead, std::chrono::minutes(14)) << "the clock of this run is not ahead of the file system's";

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 0);
    EXPECT_EQ(tagCopiesIn(listing), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-N3wQ12"));
    // Nothing of the look at the share's clock is left in the folder.
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().filename().string());
    EXPECT_EQ(hidden, std::vector<std::string>{".whole.flac.tagtmp-N3wQ12"});
}

// On a folder several users share, another user's copy (readable by its owner alone) cannot be
// asked for its lock: it is theirs, and stays, however old.
TEST(LeftoverTagCopies, AnotherUsersCopyThatCannotBeReadStays)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as a second user";
    TempDir dir;
    const std::string folder = dir.path().string() + "/shared";
    std::filesystem::create_directories(folder);
    const std::string whole = makeAudioFile(folder, "flac", "whole");
    ASSERT_FALSE(whole.empty());
    const std::string copy = folder + "/.whole.flac.tagtmp-0th3rU";
    std::filesystem::copy_file(whole, copy);
    using std::filesystem::perms;
    std::filesystem::permissions(copy, perms::owner_read | perms::owner_write);
    std::filesystem::permissions(dir.path(), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                                 perms::others_exec);
    std::filesystem::permissions(folder, perms::all);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The second user's scan of the shared folder.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::vector<Data::ListedEntry> listing;
        if (!Data::listFolder(folder, false, listing)) ::_exit(3);
        const int removed = Data::removeLeftoverTagCopies(listing, kLongAgo);
        ::_exit(removed == 0 && tagCopiesIn(listing) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(copy));
}

// The locks cost a descriptor each while a save runs: a save of more files than the process
// may open at once still writes every one of them, its kept originals past the first ones
// left to their change times.
TEST(LeftoverTagCopies, ASaveOfMoreFilesThanDescriptorsWritesEveryOne)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string made = makeAudioFile(folder, "flac", "source");
    ASSERT_FALSE(made.empty());
    constexpr int kFiles = 300;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder + "/" + std::to_string(i) + ".flac");
        std::filesystem::copy_file(made, paths.back());
    }
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // Fewer descriptors than files, as a desktop session's default limit is for a large
        // library's save.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const Data::TagFileWrite written = Data::writeFileTags(
            paths,
            [](std::size_t, Tags::TrackFileInfo& info) {
                info.genre = "Held";
                return std::optional(Tags::TagWriteScope::allFields);
            },
            true);
        ::_exit(written.failures == 0 && written.tagsBefore.size() == kFiles ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const std::string& path : {paths.front(), paths.back()}) {
        Tags::TrackFileInfo info(path);
        ASSERT_TRUE(info.read());
        EXPECT_EQ(info.genre, std::optional<std::string>("Held")) << path;
    }
}

}  // namespace TestFile_library_sync_LeftoverTagCopiesTest
