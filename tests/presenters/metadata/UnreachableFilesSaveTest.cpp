// SPDX-License-Identifier: GPL-3.0-or-later
// A save of tags whose selection holds files it cannot reach (gone since the library read
// them, a link to nothing, a link to itself, on a volume that is not mounted, in a folder the
// user saving may not enter) counts each of
// them and says why; no message reads as a save of a file that was not saved, and no row
// takes a value its file did not. The track panel's save writes the files it reaches; the
// album editor's, which stands all or nothing, writes none.

#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/TrackEditSave.h"

#include "controller/app/UndoStack.h"
#include "foundation/volumes/Bookmark.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_presenters_metadata_UnreachableFilesSaveTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
namespace fs = std::filesystem;

struct PanelView : Controller::TrackPanelView {
    std::vector<std::string> messages;
    void showSaveButtons(bool, int) override {}
    void showSaveProgress(std::optional<float>) override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void fill(const Controller::TrackPanelContents&) override {}
};

// What stands at a path, without following a link: nothing, a link and its target, or a
// file's length and the hash of its bytes.
std::string standing(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return "nothing";
    if (fs::is_symlink(status)) return "a link to " + fs::read_symlink(path, error).string();
    const std::string bytes = readFile(path);
    return "a file of " + std::to_string(bytes.size()) + " bytes, hashed " + std::to_string(std::hash<std::string>()(bytes));
}

TEST(UnreachableFilesSave, EveryFileASaveCannotReachIsCountedAndNoneOfThemIsSavedInFileOrRow)
{
    struct Unreachable {
        const char* name;
        // Makes the track's file one the save cannot reach.
        std::function<void(Data::LibraryDatabase& db, std::int64_t trackId, const std::string& path)> make;
        // The save is refused a permission: root, which passes every permission, saves as a
        // second user.
        bool refusedPermission = false;
    };
    const std::vector<Unreachable> kinds = {
        {"the file gone", [](Data::LibraryDatabase&, std::int64_t, const std::string& path) { fs::remove(path); }},
        {"a link to nothing",
         [](Data::LibraryDatabase&, std::int64_t, const std::string& path) {
             fs::remove(path);
             fs::create_symlink(path + ".gone", path);
         }},
        {"a link to itself",
         [](Data::LibraryDatabase&, std::int64_t, const std::string& path) {
             fs::remove(path);
             fs::create_symlink(fs::path(path).filename(), path);
         }},
        {"its volume not mounted",
         [](Data::LibraryDatabase& db, std::int64_t trackId, const std::string& path) {
             std::optional<Util::BookmarkRecord> record = Util::decodeBookmark(Util::bookmarkForPath(path));
             ASSERT_TRUE(record);
             record->volumeId = "0000-unplugged-disk";
             record->path = "/media/listener/Unplugged/" + fs::path(path).filename().string();
             record->relativePath = "Unplugged/" + fs::path(path).filename().string();
             record->device = 0;
             record->inode = 0;
             Data::Track track = Data::Track::loadById(&db, trackId, true);
             track.locationBookmark = Util::encodeBookmark(*record);
             ASSERT_TRUE(track.saveSync());
         }},
        {"its folder not to be entered by the user saving",
         [](Data::LibraryDatabase& db, std::int64_t trackId, const std::string& path) {
             // The file moves into a folder only its owner may enter, where the library finds it.
             const fs::path locked = fs::path(path).parent_path() / ("locked-" + std::to_string(trackId));
             fs::create_directories(locked);
             const std::string inside = (locked / fs::path(path).filename()).string();
             fs::rename(path, inside);
             fs::create_symlink(inside, path);
             Data::Track track = Data::Track::loadById(&db, trackId, true);
             track.locationBookmark = Util::bookmarkForPath(inside);
             ASSERT_TRUE(track.saveSync());
         },
         true},
    };
    struct Editor {
        const char* name;
        // Saves a new value over the three tracks; gives the messages shown.
        std::function<std::vector<std::string>(Data::LibraryDatabase& db, Controller::UndoStack& undo,
                                               std::int64_t albumId, const std::vector<std::int64_t>& ids)>
            save;
        // The messages for `unreachable` of the three files.
        std::function<std::string(int unreachable)> message;
        // Whether the files the save reaches are written (else none is: all or nothing).
        bool reachedAreWritten;
    };
    const std::string reason =
        " A file could not be reached: it is gone or a broken link, its folder may not be opened, or its disk is not "
        "connected.";
    const std::vector<Editor> editors = {
        {"the track panel over the three tracks",
         [](Data::LibraryDatabase& db, Controller::UndoStack& undo, std::int64_t, const std::vector<std::int64_t>& ids) {
             std::vector<Data::Track> tracks;
             for (std::int64_t id : ids) tracks.push_back(Data::Track::loadById(&db, id, true));
             auto presenter = Controller::TrackMetadataPresenter::create(db, tracks);
             presenter->saveWork = Controller::makeTrackEditSaveWork(db, undo, {});
             PanelView view;
             presenter->setView(&view);
             presenter->editTrack([](Data::Track& t) { t.genre = "Edited"; });
             presenter->save();
             EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->busy(); },
                                                                  std::chrono::minutes(2)));
             presenter->setView(nullptr);
             return view.messages;
         },
         [&](int unreachable) {
             return (unreachable == 1 ? std::string("1 file could not be saved.")
                                      : std::to_string(unreachable) + " files could not be saved.")
                 + reason;
         },
         true},
        {"the album editor",
         [](Data::LibraryDatabase& db, Controller::UndoStack& undo, std::int64_t albumId, const std::vector<std::int64_t>&) {
             std::vector<std::string> shown;
             auto model = Controller::Editor::AlbumDetailsModel::create(db, undo, Data::Album(&db, albumId));
             model->setTitle("Edited Album");
             model->onSaveError = [&](const std::string& text) { shown.push_back(text); };
             model->save();
             EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->busy(); },
                                                                  std::chrono::minutes(2)));
             return shown;
         },
         [&](int) { return "None of the 3 files was saved." + reason; }, false},
    };
    for (const Editor& editor : editors)
        for (const Unreachable& kind : kinds)
            for (const int unreachable : {1, 3}) {
                SCOPED_TRACE(std::string(editor.name) + ", " + kind.name + ", " + std::to_string(unreachable) + " of 3");
                LibraryFile library;
                Data::LibraryDatabase& db = *library.db;
                Dispatch::MainQueue::instance().bindToCurrentThread();
                Controller::UndoStack undo;
                const std::int64_t albumId = insertAlbum(db, "Old Album");
                std::vector<std::string> paths;
                std::vector<std::int64_t> ids;
                for (const char* name : {"one", "two", "three"}) {
                    paths.push_back(makeSeededFile(library.dir, "flac", name));
                    ASSERT_FALSE(paths.back().empty());
                    ids.push_back(insertTrackOfFile(db, name, albumId, paths.back()));
                }
                std::vector<std::string> before, beforeBytes;
                for (int i = 0; i < 3; ++i) {
                    if (i < unreachable) kind.make(db, ids[std::size_t(i)], paths[std::size_t(i)]);
                    before.push_back(standing(paths[std::size_t(i)]));
                    beforeBytes.push_back(readFile(paths[std::size_t(i)]));
                }
                const std::string rowsBefore =
                    queryText(db, "SELECT group_concat(ifnull(genre, '-'), ',') FROM (SELECT genre FROM tracks "
                                  "ORDER BY track_id)");

                // The folders closed once what stands in them was read; everything else of the
                // library and its folder stays open to the user saving.
                const auto lockAll = [&](fs::perms perms) {
                    if (!kind.refusedPermission) return;
                    for (const auto& entry : fs::directory_iterator(library.dir.path()))
                        if (entry.path().filename().string().rfind("locked-", 0) == 0)
                            fs::permissions(entry.path(), perms, fs::perm_options::replace);
                };
                lockAll(fs::perms::none);
                const bool asAnotherUser = kind.refusedPermission && ::geteuid() == 0;
                if (asAnotherUser) {
                    for (const auto& entry : fs::recursive_directory_iterator(library.dir.path())) {
                        const bool locked = entry.path().filename().string().rfind("locked-", 0) == 0
                            || entry.path().parent_path().filename().string().rfind("locked-", 0) == 0;
                        if (!locked && !entry.is_symlink())
                            fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666),
                                            fs::perm_options::replace);
                    }
                    fs::permissions(library.dir.path(), fs::perms::all, fs::perm_options::replace);
                    ASSERT_EQ(::seteuid(65534), 0);
                }
                const std::vector<std::string> shown = editor.save(db, undo, albumId, ids);
                if (asAnotherUser) {
                    ASSERT_EQ(::seteuid(0), 0);
                }
                // The folders let in again, for the checks below and the clean-up.
                lockAll(fs::perms::owner_all);
                EXPECT_EQ(shown, std::vector<std::string>{editor.message(unreachable)});

                for (int i = 0; i < 3; ++i) {
                    const std::string& path = paths[std::size_t(i)];
                    if (i < unreachable || !editor.reachedAreWritten) {
                        EXPECT_EQ(standing(path), before[std::size_t(i)]) << path;
                        // What a link there leads to, too.
                        EXPECT_TRUE(readFile(path) == beforeBytes[std::size_t(i)]) << path;
                    }
                    else
                        EXPECT_NE(tagDump(path).find("Edited"), std::string::npos) << path;
                }
                // The rows of the files not reached keep what they had; so does every row when
                // not every file took the album they share.
                std::string rowsExpected;
                for (int i = 0; i < 3; ++i)
                    rowsExpected += std::string(i ? "," : "") + (i >= unreachable ? "Edited" : "-");
                EXPECT_EQ(queryText(db, "SELECT group_concat(ifnull(genre, '-'), ',') FROM (SELECT genre FROM "
                                        "tracks ORDER BY track_id)"),
                          editor.reachedAreWritten ? rowsExpected : rowsBefore);
                EXPECT_EQ(queryText(db, "SELECT title FROM albums WHERE album_id = " + std::to_string(albumId)),
                          "Old Album");
            }
}

}  // namespace TestFile_presenters_metadata_UnreachableFilesSaveTest
