// SPDX-License-Identifier: GPL-3.0-or-later
// The file phase of an album save and of its undo on real files: what taggers read back,
// what a failed file does to the others, also a DSF or DSDIFF one and also after a kill and
// the next start's settling, and that fields and pictures the save does not own come through
// unchanged.

#include "presenters/metadata/AlbumFileTags.h"

#include "library/tags/TagSaveJournal.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFile_presenters_metadata_AlbumFileTagsTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

std::string exportedPictureHash(const std::string& flac, const TempDir& dir)
{
    const std::string out = dir.file("picture.out");
    std::filesystem::remove(out);
    const std::string command = "metaflac --export-picture-to=" + shellQuote(out) + " " + shellQuote(flac);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return fileHash(out);
}

std::string pictureListing(const std::string& flac)
{
    return runPython("import subprocess\nprint(subprocess.run(['metaflac', '--list', '--block-type=PICTURE', sys.argv[1]],"
                     " capture_output=True, text=True).stdout)",
                     flac);
}

AlbumTagValues newValues()
{
    AlbumTagValues values;
    values.title = "New Album";
    values.albumArtists = std::vector<Tags::SortableName>{{"New Artist", std::string("Artist, New")}, {"Second", std::nullopt}};
    values.albumRatingChanged = true;
    values.albumRating = 80;
    values.releaseDateChanged = true;
    values.releaseDate = 1556841600;
    values.label = "New Label";
    return values;
}

TEST(AlbumFileTags, ALabelOnlySaveKeepsEveryEmbeddedPictureByteForByte)
{
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> pictures;
    for (const char* name : {"one", "two", "three"}) {
        paths.push_back(makeSeededFile(dir, "flac", name));
        pictures.push_back(exportedPictureHash(paths.back(), dir));
    }
    AlbumTagValues values = newValues();
    const AlbumFileWrite result = writeAlbumFileTags(paths, values);
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.tagsBefore.size(), 3u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(exportedPictureHash(paths[i], dir), pictures[i]) << paths[i];
        const std::string tags = tagDump(paths[i]);
        EXPECT_NE(tags.find("'New Label'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("'New Album'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("unknownfield [\"'kept'\"]"), std::string::npos) << tags;
        EXPECT_NE(pictureListing(paths[i]).find("description: front"), std::string::npos);
    }
}

TEST(AlbumFileTags, ATruncatedFileAmongThreeLeavesTheOthersAsTheyWere)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"one", "two", "three"}) paths.push_back(makeSeededFile(dir, "flac", name));
    // The middle file loses everything after its first bytes: no tagger can read it.
    std::filesystem::resize_file(paths[1], 10);
    std::vector<std::string> before;
    // The files' bytes themselves, compared whole afterwards.
    for (const auto& path : paths) before.push_back(readFile(path));

    const AlbumFileWrite result = writeAlbumFileTags(paths, newValues());
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.unrestored, 0);
    EXPECT_TRUE(readFile(paths[1]) == before[1]);
    for (std::size_t i : {0u, 2u}) {
        const std::string tags = tagDump(paths[i]);
        EXPECT_NE(tags.find("'Old Label'"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("New"), std::string::npos) << tags;
    }
}

TEST(AlbumFileTags, UndoGivesBackTheTagsAsReadInEveryFormatUnknownItemsIncluded)
{
    TempDir dir;
    for (const char* kind : {"flac", "mp3", "aac"}) {
        const std::string path = makeSeededFile(dir, kind, std::string("undo-") + kind);
        const std::string before = tagDump(path);
        AlbumTagValues values = newValues();
        values.frontCover = pngBytes();
        const AlbumFileWrite result = writeAlbumFileTags({path}, values);
        ASSERT_EQ(result.failures, 0) << kind;
        const std::string after = tagDump(path);
        EXPECT_NE(after, before) << kind;
        EXPECT_NE(after.find("New Album"), std::string::npos) << kind << after;
        EXPECT_NE(after.find("kept"), std::string::npos) << kind << after;

        EXPECT_EQ(rewriteFileTags(result.tagsBefore, true).failures, 0) << kind;
        EXPECT_EQ(tagDump(path), before) << kind;
    }
}

// Saves `paths` in a child with a journal, as the editor does, and kills it once the folder
// reports `point` for `dsdName` (the DSD file's new bytes being written, or the new file
// taking its place); the child then settles nowhere, as a killed program would not. False
// when the save ended before the point was seen.
bool saveKilledAt(const std::string& folder, const std::vector<std::string>& paths, const AlbumTagValues& values,
                  const std::string& journalFolder, const std::string& dsdName, std::uint32_t point)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_MOVED_TO) < 0) return false;
    int ends[2];
    if (::pipe(ends) != 0) {
        ::close(watch);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const auto journal = Data::TagSaveJournal::begin(journalFolder, paths);
        // Held as the editor holds them until the library takes the change: a kill that lands
        // after the last file was written still finds every original kept.
        AlbumFileWrite written;
        if (journal) written = writeAlbumFileTags(paths, values, {}, journal.get());
        // Done without reaching the point: the parent hears it and kills this child anyway.
        const char byte = 'D';
        if (::write(ends[1], &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
    }
    ::close(ends[1]);
    bool seen = false, done = false;
    while (child > 0 && !seen && !done) {
        pollfd ready[2] = {{watch, POLLIN, 0}, {ends[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) <= 0) break;
        if (ready[0].revents) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                // The new bytes go to a hidden copy named after the file; the rename is the file's own name.
                const bool ofTheFile = point == IN_MOVED_TO ? name == dsdName : name.rfind("." + dsdName + ".tagtmp-", 0) == 0;
                seen = seen || ((event->mask & point) != 0 && ofTheFile);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        } else if (ready[1].revents) {
            done = true;
        }
    }
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(ends[0]);
    ::close(watch);
    return seen;
}

TEST(AlbumFileTags, DsdFilesOfASaveThatFailsOrIsKilledLaterGetTheirOldBytesBack)
{
    struct Case {
        const char* behaviour;
        const char* dsdKind;
        // 0: the file after the DSD one has vanished; else the folder event the kill lands at.
        std::uint32_t killAt;
    };
    const std::vector<Case> cases = {
        {"a DSF file before a file that vanished", "dsf", 0},
        {"a DSDIFF file before a file that vanished", "dff", 0},
        {"killed while a DSF file's new bytes are written", "dsf", IN_MODIFY},
        {"killed once a DSF file was replaced", "dsf", IN_MOVED_TO},
        {"killed while a DSDIFF file's new bytes are written", "dff", IN_MODIFY},
        {"killed once a DSDIFF file was replaced", "dff", IN_MOVED_TO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        LibraryFile library;
        const std::string folder = library.dir.file("music");
        std::filesystem::create_directories(folder);
        TempDir made;
        std::vector<std::string> paths = {makeSeededFile(made, "flac", "one"),
                                          makeAudioFile(made.path().string(), c.dsdKind, "two"),
                                          makeSeededFile(made, "flac", "three")};
        for (std::string& path : paths) {
            ASSERT_FALSE(path.empty());
            const std::string moved = folder + "/" + std::filesystem::path(path).filename().string();
            std::filesystem::copy_file(path, moved);
            path = moved;
        }
        // Another tagger's ID3v2.3 tag: written again from its fields, it would come back as
        // ID3v2.4, other bytes.
        bool tagged = false;
        runPython("import mutagen\nfrom mutagen.id3 import TALB, TIT2, TPUB\nf = mutagen.File(sys.argv[1])\nf.add_tags()\n"
                  "f.tags.add(TALB(encoding=1, text='Old Album'))\nf.tags.add(TIT2(encoding=1, text='Two'))\n"
                  "f.tags.add(TPUB(encoding=1, text='Old Label'))\nf.save(v2_version=3)\n",
                  paths[1], &tagged);
        ASSERT_TRUE(tagged);
        if (!c.killAt) std::filesystem::remove(paths[2]);
        std::vector<std::string> before;
        // The files' bytes themselves, compared whole afterwards (none for the vanished one).
        for (const std::string& path : paths) before.push_back(c.killAt || path != paths[2] ? readFile(path) : "");

        AlbumTagValues values = newValues();
        values.frontCover = ffmpegPicture(made, "600x600");
        if (c.killAt) {
            const std::string journals = Data::TagSaveJournal::folderFor(*library.db);
            ASSERT_TRUE(saveKilledAt(folder, paths, values, journals, std::filesystem::path(paths[1]).filename().string(),
                                     c.killAt));
            const Data::SettledTagSaves settled = Data::settleCutShortTagSaves(*library.db, journals);
            EXPECT_EQ(settled.undone, 1);
            EXPECT_EQ(settled.filesLeft, 0);
        } else {
            const AlbumFileWrite result = writeAlbumFileTags(paths, values);
            EXPECT_EQ(result.failures, 1);
            EXPECT_EQ(result.unrestored, 0);
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (before[i].empty()) continue;  // the vanished file
            EXPECT_TRUE(readFile(paths[i]) == before[i]) << "old bytes: " << paths[i];
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tag"), std::string::npos) << "left behind: " << entry.path();
    }
}

}  // namespace TestFile_presenters_metadata_AlbumFileTagsTest
