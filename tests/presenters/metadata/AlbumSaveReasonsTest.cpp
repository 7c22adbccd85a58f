// SPDX-License-Identifier: GPL-3.0-or-later
// An album save that fails on a full disk or in a read-only folder says why, once for each
// reason however many files it stopped, and the log names every file it stopped; each file
// stays as it was, also when the disk fills while its tags are written. DSF and DSDIFF files,
// which their own layer rewrites, say why as well. The test program runs
// The artist editor's save, a track's save and the album undo say why as well, for each file.
// The test program runs itself again in a private mount namespace, where the album's files lie on a small tmpfs
// filled to the last block (or to all but room for a copy) and under a read-only bind mount.

#include "presenters/metadata/AlbumDetailsModel.h"

#include "presenters/metadata/ArtistDetailsModel.h"
#include "presenters/metadata/TrackEditSave.h"

#include "controller/app/UndoStack.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace TestFile_presenters_metadata_AlbumSaveReasonsTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

constexpr const char* innerMarker = "CVL_ALBUM_SAVE_REASONS_RUN";

TEST(AlbumSaveReasons, RunsInAPrivateMountNamespace)
{
    if (std::getenv(innerMarker)) GTEST_SKIP() << "inner run";
    const auto run = runSelfInNamespace("-m --propagation private", innerMarker, "AlbumSaveReasons.Inner*");
    // A machine limit (a chroot whose root is no mount point, a container without the right).
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 4 tests"), std::string::npos) << run.output;
}

TEST(AlbumSaveReasons, InnerTheMessageSaysWhyOnceAndTheLogNamesTheFiles)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private mount namespace";
    struct Case {
        const char* behaviour;
        int onFullDisk;
        int inReadOnlyFolder;
        int elsewhere;
        // The disk keeps room for a copy of its file but not for the cover the save adds, so
        // it fills while the tags are written.
        bool fillsDuringTheWrite;
        std::string message;
        // DSF and DSDIFF are rewritten by their own container layer, not through TagLib.
        const char* kind = "flac";
    };
    const std::vector<Case> cases = {
        {"a full disk", 3, 0, 0, false, "None of the 3 files was saved. The disk is full."},
        {"a disk that fills while the tags are written", 1, 0, 0, true, "1 file could not be saved. The disk is full."},
        // The album's save is all or nothing: the file that could be written went back too.
        {"a read-only folder", 0, 2, 1, false, "None of the 3 files was saved. The folder is read only."},
        {"both, each said once", 2, 2, 1, false, "None of the 5 files was saved. The disk is full. The folder is read only."},
        {"DSF files, each reason said", 1, 1, 1, false,
         "None of the 3 files was saved. The disk is full. The folder is read only.", "dsf"},
        {"DSDIFF files, each reason said", 1, 1, 1, false,
         "None of the 3 files was saved. The disk is full. The folder is read only.", "dff"},
        {"a DSF file whose disk fills while its tag is written", 1, 0, 0, true, "1 file could not be saved. The disk is full.", "dsf"},
        {"a DSDIFF file whose disk fills while its tag is written", 1, 0, 0, true, "1 file could not be saved. The disk is full.", "dff"},
    };
    TempHome home;
    Util::setUpLogging();
    // Each stopped file with the reason its log line must give.
    std::vector<std::pair<std::string, std::string>> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        LibraryFile library;
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Controller::UndoStack undo;
        const std::int64_t albumId = insertAlbum(*library.db, "Old Album");
        const std::string full = library.dir.file("full"), readOnly = library.dir.file("readonly");
        std::filesystem::create_directories(full);
        std::filesystem::create_directories(readOnly);
        ASSERT_EQ(runCommand("mount -t tmpfs -o size=2m cvl-test-full " + shellQuote(full)), 0);
        int number = 0;
        auto add = [&](const std::string& folder, int count, const char* reason) {
            for (int i = 0; i < count; ++i) {
                const std::string name = "track" + std::to_string(++number);
                const std::string kind = c.kind;
                const std::string made = kind == "flac" ? makeSeededFile(library.dir, kind, name)
                                                        : makeAudioFile(library.dir.path().string(), kind, name);
                ASSERT_FALSE(made.empty());
                const std::string path = folder + "/" + std::filesystem::path(made).filename().string();
                if (made != path) {
                    std::filesystem::copy_file(made, path);
                    std::filesystem::remove(made);
                }
                insertTrackOfFile(*library.db, name, albumId, path);
                if (reason) named.emplace_back(path, reason);
            }
        };
        add(full, c.onFullDisk, "No space left on device");
        add(readOnly, c.inReadOnlyFolder, "Read-only file system");
        add(library.dir.path().string(), c.elsewhere, nullptr);
        std::vector<std::pair<std::string, std::string>> before;
        for (const auto& entry : std::filesystem::directory_iterator(full))
            before.emplace_back(entry.path().string(), readFile(entry.path().string()));
        // Every block of the small disk taken; the other folder refuses every write.
        runCommand("dd if=/dev/zero of=" + shellQuote(full + "/filler") + " bs=4k 2>/dev/null");
        if (c.fillsDuringTheWrite) {
            const auto size = std::filesystem::file_size(before.at(0).first);
            std::filesystem::resize_file(full + "/filler", std::filesystem::file_size(full + "/filler") - (size / 4096 + 1) * 4096);
        }
        ASSERT_EQ(runCommand("mount --bind " + shellQuote(readOnly) + " " + shellQuote(readOnly)
                             + " && mount -o remount,bind,ro " + shellQuote(readOnly)),
                  0);

        auto model = AlbumDetailsModel::create(*library.db, undo, Data::Album(library.db.get(), albumId));
        model->setTitle("New Album");
        if (c.fillsDuringTheWrite) model->setArtwork(ffmpegPicture(library.dir, "1500x1500"));
        std::vector<std::string> shown;
        model->onSaveError = [&](const std::string& text) { shown.push_back(text); };
        model->save();
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->busy(); }, std::chrono::minutes(2)));
        EXPECT_EQ(shown, std::vector<std::string>{c.message});
        EXPECT_EQ(queryText(*library.db, "SELECT title FROM albums"), "Old Album");
        for (const auto& [path, bytes] : before) {
            EXPECT_TRUE(readFile(path) == bytes) << "as it was: " << path;
            if (std::string(c.kind) == "flac") {
                EXPECT_EQ(runCommand("flac -t -s " + shellQuote(path)), 0) << path;
            }
        }
        runCommand("umount " + shellQuote(readOnly) + "; umount " + shellQuote(full));
    }
    Util::shutdownLogging();
    const std::string log = readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    ASSERT_FALSE(log.empty());
    for (const auto& [path, reason] : named)
        EXPECT_NE(log.find("Tag save: " + path + " could not be saved: " + reason), std::string::npos) << path;
}

struct ReasonView : Controller::TrackPanelView {
    std::vector<std::string> messages;
    void showSaveButtons(bool, int) override {}
    void showSaveProgress(std::optional<float>) override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void fill(const Controller::TrackPanelContents&) override {}
};

TEST(AlbumSaveReasons, InnerEverySaveOfTagsSaysWhyAndLeavesTheFailedFilesAsTheyWere)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private mount namespace";
    struct Case {
        const char* behaviour;
        // Runs the save whose file in the read-only folder fails; gives the messages shown.
        std::function<std::vector<std::string>(Data::LibraryDatabase&, Controller::UndoStack&, std::int64_t artistId,
                                               std::int64_t albumId, const std::vector<std::int64_t>& tracks,
                                               const std::function<void()>& makeReadOnly)>
            save;
        // How many of the files fail: the first ones, in the read-only folder.
        int failing;
        // Whether every file stays as it was (all or nothing), or only those that failed.
        bool everyFileStays;
        // What the message counts: the files that failed, or, all or nothing, that none of
        // the three was saved.
        std::string count;
    };
    auto runUntilIdle = [](auto& model) {
        return Dispatch::MainQueue::instance().runUntil([&] { return !model.busy(); }, std::chrono::minutes(2));
    };
    const std::vector<Case> cases = {
        {"the artist editor's rename",
         [&](Data::LibraryDatabase& db, Controller::UndoStack& undo, std::int64_t artistId, std::int64_t,
             const std::vector<std::int64_t>&, const std::function<void()>& makeReadOnly) {
             makeReadOnly();
             std::vector<std::string> shown;
             auto model = ArtistDetailsModel::create(db, undo, Data::Artist(&db, artistId));
             model->setName("New Name");
             model->onSaveError = [&](const std::string& text) { shown.push_back(text); };
             model->save();
             EXPECT_TRUE(runUntilIdle(*model));
             return shown;
         },
         2, false, "2 files could not be saved."},
        {"a single track's save",
         [&](Data::LibraryDatabase& db, Controller::UndoStack& undo, std::int64_t, std::int64_t,
             const std::vector<std::int64_t>& tracks, const std::function<void()>& makeReadOnly) {
             makeReadOnly();
             auto presenter =
                 Controller::TrackMetadataPresenter::create(db, {Data::Track::loadById(&db, tracks.front(), true)});
             presenter->saveWork = Controller::makeTrackEditSaveWork(db, undo, {});
             ReasonView view;
             presenter->setView(&view);
             presenter->editTrack([](Data::Track& t) { t.title = "New Title"; });
             presenter->save();
             EXPECT_TRUE(runUntilIdle(*presenter));
             return view.messages;
         },
         1, true, "1 file could not be saved."},
        {"the album undo",
         [&](Data::LibraryDatabase& db, Controller::UndoStack& undo, std::int64_t, std::int64_t albumId,
             const std::vector<std::int64_t>&, const std::function<void()>& makeReadOnly) {
             std::vector<std::string> shown;
             auto model = AlbumDetailsModel::create(db, undo, Data::Album(&db, albumId));
             model->setTitle("New Album");
             model->onSaveError = [&](const std::string& text) { shown.push_back(text); };
             model->save();
             EXPECT_TRUE(runUntilIdle(*model));
             EXPECT_EQ(shown, std::vector<std::string>{}) << "the save before the undo";
             makeReadOnly();
             undo.undo();
             return shown;
         },
         2, true, "None of the 3 files was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        LibraryFile library;
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Controller::UndoStack undo;
        const std::int64_t artistId = insertArtist(*library.db, "Old Name");
        const std::int64_t albumId = insertAlbum(*library.db, "Old Album");
        linkAlbumArtist(*library.db, albumId, artistId);
        const std::string readOnly = library.dir.file("readonly"), writable = library.dir.file("writable");
        std::filesystem::create_directories(readOnly);
        std::filesystem::create_directories(writable);
        std::vector<std::int64_t> tracks;
        std::vector<std::string> paths;
        // The read-only folder's files first, so that a save meets its failures before the
        // other folder's file.
        for (const std::string& folder : {readOnly, readOnly, writable}) {
            const std::string path = folder + "/" + std::to_string(paths.size() + 1) + ".flac";
            ASSERT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 1 sine 440 && metaflac "
                                            "--set-tag=ARTIST='Old Name' --set-tag=ALBUM='Old Album' --set-tag=TITLE=t "
                                            "{out}"),
                      0);
            tracks.push_back(insertTrackOfFile(*library.db, "t", albumId, path));
            linkTrackArtist(*library.db, tracks.back(), artistId);
            paths.push_back(path);
        }
        std::vector<std::string> before;
        auto makeReadOnly = [&] {
            for (const std::string& path : paths) before.push_back(readFile(path));
            ASSERT_EQ(runCommand("mount --bind " + shellQuote(readOnly) + " " + shellQuote(readOnly)
                                 + " && mount -o remount,bind,ro " + shellQuote(readOnly)),
                      0);
        };
        const std::vector<std::string> shown = c.save(*library.db, undo, artistId, albumId, tracks, makeReadOnly);
        EXPECT_EQ(shown, std::vector<std::string>{c.count + " The folder is read only."});
        ASSERT_EQ(before.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const bool failed = static_cast<int>(i) < c.failing;
            if (failed || c.everyFileStays) {
                EXPECT_TRUE(readFile(paths[i]) == before[i]) << "as it was: " << paths[i];
            }
        }
        runCommand("umount " + shellQuote(readOnly));
    }
}

// Every message of a failed save counts its files in words that fit the number and says why,
// whatever stopped them.
TEST(AlbumSaveReasons, EachMessageCountsItsFilesAndSaysWhy)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {metadataSaveErrorText(1, {ENOSPC}), "1 file could not be saved. The disk is full."},
        {metadataSaveErrorText(2, {EIO, EIO}), "2 files could not be saved. Input/output error."},
        {metadataSaveErrorText(2, {0, EROFS}), "2 files could not be saved. The folder is read only. A file could not be "
                                               "read as a tagged audio file."},
        {metadataUnrestoredErrorText(2), "2 files could not be saved. The library could not store the changes, and these "
                                         "files could not be put back as they were: the next start puts them back."},
        {metadataPictureErrorText(3), "3 files could not be saved. The picture could not be read."},
        {metadataSaveErrorText(2, {kSharedFileFailure, kSharedFileFailure}),
         "2 files could not be saved. A file holding several tracks (a cue sheet's, a disc image's) keeps its tags."},
        // A save that is all or nothing counts the files it left alone, not those that failed.
        {metadataNoneSavedErrorText(20, 13, std::vector<int>(13, ENOSPC)), "None of the 20 files was saved. The disk is full."},
        {metadataNoneSavedErrorText(3, 2, {EROFS, EIO}),
         "None of the 3 files was saved. The folder is read only. Input/output error."},
        {metadataNoneSavedErrorText(1, 1, {ENOSPC}), "1 file could not be saved. The disk is full."},
    };
    for (const auto& [text, wanted] : cases) EXPECT_EQ(text, wanted);
}

// The track editor saving 20 files whose disk has room for a few of their copies only: the
// save is all or nothing there as it is across a kill, so no file keeps the new genre, the
// library's rows keep the old one, and the message says why.
TEST(AlbumSaveReasons, InnerATwentyFileSaveThatFillsTheDiskLeavesEveryFileAsItWas)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private mount namespace";
    LibraryFile library;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Controller::UndoStack undo;
    const std::int64_t albumId = insertAlbum(*library.db, "Old Album");
    const std::string full = library.dir.file("full");
    std::filesystem::create_directories(full);
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m cvl-test-full " + shellQuote(full)), 0);
    std::vector<Data::Track> tracks;
    std::vector<std::string> paths, before;
    for (int i = 0; i < 20; ++i) {
        const std::string path = full + "/" + std::to_string(i + 1) + ".flac";
        ASSERT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 2 sine " + std::to_string(300 + i) +
                                            " && metaflac --set-tag=GENRE=Old --set-tag=TITLE=t {out}"),
                  0);
        tracks.push_back(Data::Track::loadById(library.db.get(), insertTrackOfFile(*library.db, "t", albumId, path), true));
        paths.push_back(path);
        before.push_back(readFile(path));
    }
    // Room for the copies of a few files, not of all twenty.
    const std::uintmax_t size = std::filesystem::file_size(paths.front());
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(full.c_str(), &disk), 0);
    const std::uintmax_t free = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    const std::uintmax_t room = size * 15 / 2;
    ASSERT_GT(free, room);
    ASSERT_EQ(runCommand("head -c " + std::to_string(free - room) + " /dev/zero > " + shellQuote(full + "/filler")), 0);

    auto presenter = Controller::TrackMetadataPresenter::create(*library.db, tracks);
    presenter->saveWork = Controller::makeTrackEditSaveWork(*library.db, undo, {});
    ReasonView view;
    presenter->setView(&view);
    presenter->editTrack([](Data::Track& t) { t.genre = "New"; });
    presenter->save();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->busy(); }, std::chrono::minutes(2)));

    // However many of them met the full disk before the save stopped, none of the twenty stands.
    EXPECT_EQ(view.messages, std::vector<std::string>{"None of the 20 files was saved. The disk is full."});
    // The bytes each file had, and flac -t's verdict on all twenty from one shell.
    std::string files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(readFile(paths[i]) == before[i]) << "as it was: " << paths[i];
        files += " " + shellQuote(paths[i]);
    }
    std::string damaged;
    EXPECT_EQ(runCommand("for f in" + files + "; do flac -t -s \"$f\" 2>/dev/null || echo \"$f\"; done", &damaged), 0);
    EXPECT_EQ(damaged, "") << "the files flac -t finds damaged";
    EXPECT_EQ(queryText(*library.db, "SELECT COUNT(*) FROM tracks WHERE genre = 'New'"), "0");
    EXPECT_FALSE(undo.canUndo());
    runCommand("umount " + shellQuote(full));
}

// The artist editor renaming an artist credited on eight files whose disk has room for the
// copies of a few: every file written went back, so the message says that none was saved,
// and why; each file and the artist's row are as they were.
TEST(AlbumSaveReasons, InnerAnArtistRenameThatFillsTheDiskSaysNoneWasSaved)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private mount namespace";
    LibraryFile library;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Controller::UndoStack undo;
    const std::int64_t artistId = insertArtist(*library.db, "Old Name");
    const std::int64_t albumId = insertAlbum(*library.db, "Old Album");
    const std::string full = library.dir.file("full");
    std::filesystem::create_directories(full);
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=8m cvl-test-full " + shellQuote(full)), 0);
    std::vector<std::string> paths, before;
    for (int i = 0; i < 8; ++i) {
        const std::string path = full + "/" + std::to_string(i + 1) + ".flac";
        ASSERT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 2 sine " + std::to_string(300 + i) +
                                            " && metaflac --set-tag=ARTIST='Old Name' --set-tag=TITLE=t {out}"),
                  0);
        linkTrackArtist(*library.db, insertTrackOfFile(*library.db, "t", albumId, path), artistId);
        paths.push_back(path);
        before.push_back(readFile(path));
    }
    // Room for the copies of a few files, not of all eight.
    const std::uintmax_t size = std::filesystem::file_size(paths.front());
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(full.c_str(), &disk), 0);
    const std::uintmax_t free = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    const std::uintmax_t room = size * 5 / 2;
    ASSERT_GT(free, room);
    ASSERT_EQ(runCommand("head -c " + std::to_string(free - room) + " /dev/zero > " + shellQuote(full + "/filler")), 0);

    auto model = ArtistDetailsModel::create(*library.db, undo, Data::Artist(library.db.get(), artistId));
    model->setName("New Name");
    std::vector<std::string> shown;
    model->onSaveError = [&](const std::string& text) { shown.push_back(text); };
    model->save();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->busy(); }, std::chrono::minutes(2)));
    EXPECT_EQ(shown, std::vector<std::string>{"None of the 8 files was saved. The disk is full."});
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(readFile(paths[i]) == before[i]) << "as it was: " << paths[i];
    EXPECT_EQ(queryText(*library.db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(artistId)), "Old Name");
    runCommand("umount " + shellQuote(full));
}

}  // namespace TestFile_presenters_metadata_AlbumSaveReasonsTest
