// SPDX-License-Identifier: GPL-3.0-or-later
// The play-queue page's more-menu: the library's plain playlists to add the selected
// tracks to, then the table's edit entries, beside the playlists panel only.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/Pasteboard.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace TestFile_presenters_lists_PlayQueueMoreMenuTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {
// A panel that exists but has no window: the menu needs only to know there is one.
class NoPanelWindow final : public Corvelane::Controller::PlaylistsPanelPresenter {
public:
    // The overrides do nothing, so a call to the panel leaves no trace a test could see.
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

// The row id is read in the same run as the statement. It has a meaning only after an INSERT;
// after another statement SQLite still gives the id of an earlier one.
std::int64_t exec(Data::LibraryDatabase& database, const std::string& sql)
{
    return database.runSync([&] {
        database.connection().exec(sql);
        return database.connection().lastInsertRowid();
    });
}

// A separator is written as "-", so one comparison checks the entries, their order and the place
// of the line.
std::vector<std::string> titles(const std::vector<MenuItem>& menu)
{
    std::vector<std::string> result;
    for (const auto& item : menu) result.push_back(item.separator ? "-" : item.title);
    return result;
}

// Finds an entry by its localized title, in the top level only. The reference points into the menu
// passed in, so it ends when that menu is rebuilt. A missing entry throws, which fails the test
// with the key in the message.
const MenuItem& entry(const std::vector<MenuItem>& menu, const char* key)
{
    for (const auto& item : menu) {
        if (!item.separator && item.title == Util::localizedString(key)) return item;
    }
    throw std::runtime_error(std::string("no entry ") + key);
}

// A streaming track whose id is its number, so lists can be written as plain numbers and no
// library row is needed.
Data::Track queued(int number)
{
    Data::Track track = Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, number);
    track.title = "T" + std::to_string(number);
    track.totalTime = 60.0;
    return track;
}

// Joins the ids with commas, the form in which the cases write their lists: tracks 1 and 2 give
// "1,2".
std::string idsOf(const std::vector<Data::Track>& tracks)
{
    std::string text;
    for (const auto& track : tracks) text += (text.empty() ? "" : ",") + track.locationDevOrStreamingId;
    return text;
}

std::string document(std::initializer_list<int> numbers)
{
    std::vector<Data::Track> tracks;
    for (int number : numbers) tracks.push_back(queued(number));
    std::vector<const Data::Track*> pointers;
    // The pointers are taken in a second loop, once the vector is full: a later push_back could
    // move the tracks and leave earlier pointers dangling.
    for (const auto& track : tracks) pointers.push_back(&track);
    return writeTracksDocument(pointers);
}

// A ten-track queue on its page, beside a playlists panel and a library holding one plain
// playlist, with the menu built once as the page builds it.
struct EditMenuPage {
    // The order of the members matters: they are destroyed from last to first, so the model and
    // the queue go before the controller and the database they were given, and the directory goes
    // after the database file in it.
    Testing::TempDir dir;
    Data::LibraryDatabase database{(dir.path() / "library.db").string()};
    std::shared_ptr<AppController> controller = AppController::create(nullptr, nullptr);
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<TracksPlayQueueListModel> model;

    EditMenuPage()
    {
        database.createSchema();
        database.registerSqlFunctions();
        database.ensureSqlFunctions();
        // Without a plain playlist the menu would have no entry for adding tracks and no
        // separator, and the tests here look for both.
        exec(database, "INSERT INTO playlists (title, type) VALUES ('Plain', 0)");
        controller->services = std::make_unique<Services>();
        // Has to be in place before the menu is built, since buildMoreMenu() leaves the menu empty
        // when there is no panel.
        controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
        // The queue records its edits on the controller's undo stack, so that is where the tests
        // look for them.
        queue = LocalPlayQueue::create(&database, controller->undoStack.get(), nullptr, ShuffleSource::seeded(3));
        std::vector<Data::Track> tracks;
        for (int i = 0; i < 10; ++i) tracks.push_back(queued(i));
        queue->setTracks(tracks, 0, false, std::nullopt);
        model = std::make_shared<TracksPlayQueueListModel>(controller.get(), ListModelMode::RemoteClient, &database,
                                                           queue, nullptr);
        settle();
        model->buildMoreMenu();
    }
    // Runs what the queue posted, reloads the rows from the queue, then runs what the reload
    // posted. Reading the model earlier could show old rows.
    void settle()
    {
        Dispatch::MainQueue::instance().runPending();
        model->reload(false);
        Dispatch::MainQueue::instance().runPending();
    }
    // The controller's own pasteboard is the one the menu entries read and write, so tests prepare
    // and check it there.
    Pasteboard& pasteboard() { return *controller->pasteboard; }
    // Taken from the queue and not from the model's rows, so it is right straight after an edit,
    // an undo or a redo.
    std::string list() const
    {
        std::vector<Data::Track> tracks;
        for (const auto& track : *queue->tracksSnapshot()) tracks.push_back(*track.record());
        return idsOf(tracks);
    }
};

}  // namespace

TEST(PlayQueueListModel, TheMoreMenuAddsTheSelectionToAPlainLibraryPlaylist)
{
    Testing::TempDir dir;
    Data::LibraryDatabase database((dir.path() / "library.db").string());
    database.createSchema();
    database.registerSqlFunctions();
    database.ensureSqlFunctions();
    std::vector<Data::Track> library;
    for (const char* title : {"One", "Two", "Three"}) {
        Data::Track track(&database);
        track.title = title;
        track.locationRelPath = std::string(title) + ".flac";
        // The tests below read each track's id, which a track that failed to save might not have.
        ASSERT_TRUE(track.saveSync());
        library.push_back(track);
    }
    auto exec = [&](const std::string& sql) {
        return database.runSync([&] {
            database.connection().exec(sql);
            return database.connection().lastInsertRowid();
        });
    };
    // One playlist for each situation: a folder with a plain playlist in it, a folder with
    // nothing, a rule playlist and a plain one at the top. Only the first and the last may give
    // entries to the menu.
    const std::int64_t folder = exec("INSERT INTO playlists (title, type) VALUES ('Folder', 2)");
    const std::int64_t child =
        exec("INSERT INTO playlists (title, type, parent_id) VALUES ('Child', 0, " + std::to_string(folder) + ")");
    exec("INSERT INTO playlists (title, type) VALUES ('Empty folder', 2)");
    exec("INSERT INTO playlists (title, type) VALUES ('Rules', 1)");
    const std::int64_t plain = exec("INSERT INTO playlists (title, type) VALUES ('Plain', 0)");

    auto controller = AppController::create(nullptr, nullptr);
    auto queue = LocalPlayQueue::create(&database, controller->undoStack.get(), nullptr, ShuffleSource::seeded(3));
    queue->setTracks(library, 0, false, std::nullopt);
    auto model = std::make_shared<TracksPlayQueueListModel>(controller.get(), ListModelMode::RemoteClient, &database,
                                                            queue, nullptr);
    // Gives the model its rows, so that the indexes selected later stand for tracks.
    model->reload(false);

    // Without a playlists panel there is no menu to build.
    model->buildMoreMenu();
    EXPECT_TRUE(model->moreMenu.empty());

    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    model->buildMoreMenu();
    // The order is fixed: adding to a playlist first, then the line, then the four edit entries.
    ASSERT_EQ(titles(model->moreMenu),
              (std::vector<std::string>{Util::localizedString("MoreMenuAddToPlaylist"), "-",
                                        Util::localizedString("MoreMenuCut"), Util::localizedString("MoreMenuCopy"),
                                        Util::localizedString("MoreMenuPaste"), Util::localizedString("MoreMenuDelete")}));
    // A reference into the model's menu, good only until the next buildMoreMenu(). The checks
    // after that read moreMenu again.
    const MenuItem& add = model->moreMenu[0];
    EXPECT_EQ(add.title, Util::localizedString("MoreMenuAddToPlaylist"));
    // This item only opens its submenu; the playlists inside it carry the actions.
    EXPECT_FALSE(add.action);
    // Rule playlists and folders without a plain playlist are left out.
    ASSERT_EQ(add.children.size(), 2u);
    EXPECT_EQ(add.children[0].title, "Folder");
    ASSERT_EQ(add.children[0].children.size(), 1u);
    EXPECT_EQ(add.children[0].children[0].title, "Child");
    EXPECT_EQ(add.children[1].title, "Plain");

    // Reads the playlist's entries from the database, so the test sees what was stored and not
    // what the menu believes.
    auto idsOf = [&](std::int64_t playlistId) {
        std::vector<std::int64_t> ids;
        for (const auto& entry : Data::Playlist(&database, playlistId).trackEntries()) ids.push_back(entry.trackId);
        return ids;
    };
    // Row 1 is left out, so adding the whole queue or a range of rows would fail the check.
    model->setSelectedIndexes({0, 2});
    // The menu was built before this selection was made: the action has to read the selection when
    // it runs.
    add.children[1].action();
    EXPECT_EQ(idsOf(plain), (std::vector<std::int64_t>{*library[0].track_id, *library[2].track_id}));
    EXPECT_TRUE(idsOf(child).empty());
    EXPECT_EQ(controller->undoStack->undoName(),
              Util::fillPlaceholders(Util::localizedString("AddTracksToPlaylistUndo"), {"Plain"}));
    // Besides taking the tracks off the playlist again, this empties the undo stack, so the next
    // step can check that no new entry appears.
    controller->undoStack->undo();
    EXPECT_TRUE(idsOf(plain).empty());

    // Nothing selected: nothing added, no undo entry.
    model->setSelectedIndexes({});
    add.children[0].children[0].action();
    EXPECT_TRUE(idsOf(child).empty());
    EXPECT_FALSE(controller->undoStack->canUndo());

    // The playlist the panel shows is not offered, and its folder, holding no other, goes too.
    model->shownPlaylistId = [child]() -> std::optional<std::int64_t> { return child; };
    model->buildMoreMenu();
    ASSERT_FALSE(model->moreMenu.empty());
    ASSERT_EQ(model->moreMenu[0].children.size(), 1u);
    EXPECT_EQ(model->moreMenu[0].children[0].title, "Plain");
    // Cleared so that, in the last step, only the missing playlists can be the reason for the
    // missing item.
    model->shownPlaylistId = nullptr;

    // With no plain playlist at all the item is left out, and the edit entries need no line
    // above them.
    exec("DELETE FROM playlists WHERE type = 0");
    model->buildMoreMenu();
    EXPECT_EQ(titles(model->moreMenu),
              (std::vector<std::string>{Util::localizedString("MoreMenuCut"), Util::localizedString("MoreMenuCopy"),
                                        Util::localizedString("MoreMenuPaste"),
                                        Util::localizedString("MoreMenuDelete")}));
}

TEST(PlayQueueListModel, TheEditEntriesFollowTheSelectionAndThePasteboard)
{
    EditMenuPage page;
    struct Case {
        const char* behaviour;
        std::vector<std::size_t> selection;
        // What the general pasteboard holds under the tracks document's type, if anything.
        std::optional<std::string> pasteboard;
        // Whether each entry is expected to be enabled. The last one stands for the delete entry.
        bool cut, copy, paste, remove;
    };
    // Cut, copy and delete follow the selection alone, and paste follows the pasteboard alone.
    // With row 0 selected and a document without items, the first three are on and paste is off.
    // Text being present is not enough for paste: it must be a tracks document with something in
    // it.
    const std::vector<Case> cases{
        {"nothing selected, nothing to paste", {}, std::nullopt, false, false, false, false},
        {"rows selected, nothing to paste", {1, 4}, std::nullopt, true, true, false, true},
        {"nothing selected, tracks to paste", {}, document({70}), false, false, true, false},
        {"rows selected, tracks to paste", {0}, document({70, 71}), true, true, true, true},
        {"a document without items", {0}, std::string("{\"CorvelaneDataType\":\"Tracks\",\"Items\":[]}"), true,
         true, false, true},
        {"a document of another kind", {0}, std::string("{\"CorvelaneDataType\":\"Albums\",\"Items\":[{}]}"), true,
         true, false, true},
        {"text that is not JSON", {0}, std::string("T1"), true, true, false, true},
        {"an empty text left by a copy of nothing", {}, std::string(), false, false, false, false},
    };
    // The menu was built once: every flag is asked again as the state changes under it.
    for (const auto& c : cases) {
        page.model->setSelectedIndexes(c.selection);
        // Emptied for each case, so a document from the case before cannot stand in where none is
        // expected.
        page.pasteboard().clear();
        if (c.pasteboard) page.pasteboard().setText(kTracksDocumentType, *c.pasteboard);
        const auto& menu = page.model->moreMenu;
        // Stays enabled with nothing selected; as the test above shows, its actions then add
        // nothing.
        EXPECT_TRUE(entry(menu, "MoreMenuAddToPlaylist").enabled()) << c.behaviour;
        // The second item is the separator, which can never be chosen.
        EXPECT_FALSE(menu[1].enabled()) << c.behaviour;
        EXPECT_EQ(entry(menu, "MoreMenuCut").enabled(), c.cut) << c.behaviour;
        EXPECT_EQ(entry(menu, "MoreMenuCopy").enabled(), c.copy) << c.behaviour;
        EXPECT_EQ(entry(menu, "MoreMenuPaste").enabled(), c.paste) << c.behaviour;
        EXPECT_EQ(entry(menu, "MoreMenuDelete").enabled(), c.remove) << c.behaviour;
    }
    // Tracks only under a drag's type are not on offer to Paste.
    page.pasteboard().clear();
    page.pasteboard().setText(kDraggedTracksType, document({70}));
    EXPECT_FALSE(entry(page.model->moreMenu, "MoreMenuPaste").enabled());
}

// Runs each entry's action as the menu would and compares the queue, the pasteboard and the undo
// stack, then takes the edit back and repeats it.
TEST(PlayQueueListModel, EachEditEntryRunsTheQueueEditWithOneUndoEntry)
{
    struct Case {
        const char* behaviour;
        const char* key;
        std::vector<std::size_t> selection;
        // Put on the pasteboard under the tracks document's type before the entry runs, as a real
        // document or as a plain marker text.
        std::string pasteboardBefore;
        std::string list;
        // Empty when the entry records nothing to undo.
        std::string undoKey;
        // The tracks of the document on the pasteboard afterwards, or the text left as it was.
        std::string pasteboardAfter;
    };
    // The queue at the start, which is also what an undo has to bring back and what an entry with
    // no effect must leave.
    const std::string all = "0,1,2,3,4,5,6,7,8,9";
    // Does double duty: as a text it is no tracks document, and as an expected value it says that
    // the pasteboard must not have changed.
    const std::string kept = "kept";
    // Cutting rows 1 and 2 turns the marker into a document with tracks 1 and 2 and takes them out
    // of the queue. Copying writes the same document but leaves the queue and the undo stack
    // alone. Pasting after row 4 puts 70 and 71 at rows 5 and 6 and keeps the document for another
    // paste.
    const std::vector<Case> cases{
        {"cut rows 1 and 2", "MoreMenuCut", {1, 2}, kept, "0,3,4,5,6,7,8,9", "PlayQueueCutTracks", "1,2"},
        {"copy rows 1 and 2", "MoreMenuCopy", {1, 2}, kept, all, "", "1,2"},
        {"paste after row 4", "MoreMenuPaste", {4}, document({70, 71}), "0,1,2,3,4,70,71,5,6,7,8,9", "PlayQueuePaste",
         "70,71"},
        {"paste with nothing selected appends", "MoreMenuPaste", {}, document({70}), all + ",70", "PlayQueuePaste",
         "70"},
        {"delete rows 2, 3 and 7", "MoreMenuDelete", {2, 3, 7}, kept, "0,1,4,5,6,8,9", "PlayQueueDeleteTracks", kept},
        // Entries run while disabled (a stale menu, a remote) change nothing.
        {"copy of nothing keeps the pasteboard", "MoreMenuCopy", {}, kept, all, "", kept},
        {"cut of nothing", "MoreMenuCut", {}, kept, all, "", kept},
        {"delete of nothing", "MoreMenuDelete", {}, kept, all, "", kept},
        {"paste of a foreign text", "MoreMenuPaste", {}, kept, all, "", kept},
    };
    for (const auto& c : cases) {
        EditMenuPage page;
        page.pasteboard().setText(kTracksDocumentType, c.pasteboardBefore);
        page.model->setSelectedIndexes(c.selection);
        // The action is called without asking enabled() first, which is how the cases with nothing
        // selected reach a disabled entry.
        entry(page.model->moreMenu, c.key).action();
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(page.list(), c.list) << c.behaviour;
        auto text = page.pasteboard().text(kTracksDocumentType);
        // Some text was set before the action, so a missing one would mean the entry had emptied
        // the pasteboard.
        ASSERT_TRUE(text) << c.behaviour;
        if (c.pasteboardAfter == kept) {
            EXPECT_EQ(*text, c.pasteboardBefore) << c.behaviour;
        } else {
            // No library is passed, as the documents here hold only streaming tracks.
            auto tracks = readTracksDocument(*text, nullptr);
            ASSERT_TRUE(tracks) << c.behaviour;
            EXPECT_EQ(idsOf(*tracks), c.pasteboardAfter) << c.behaviour;
        }
        UndoStack& undo = *page.controller->undoStack;
        if (c.undoKey.empty()) {
            EXPECT_FALSE(undo.canUndo()) << c.behaviour;
            // With no entry recorded there is nothing to take back, so the undo and redo checks
            // are skipped.
            continue;
        }
        EXPECT_EQ(undo.undoCount(), 1u) << c.behaviour;
        EXPECT_EQ(undo.undoName(), Util::localizedString(c.undoKey)) << c.behaviour;
        ASSERT_TRUE(undo.undo()) << c.behaviour;
        // One undo has to restore the whole list, however many rows the entry changed: deleting
        // rows 2, 3 and 7 comes back in a single step.
        EXPECT_EQ(page.list(), all) << c.behaviour;
        ASSERT_TRUE(undo.redo()) << c.behaviour;
        EXPECT_EQ(page.list(), c.list) << c.behaviour;
        // Runs what the undo and redo posted before the page and its model are destroyed.
        Dispatch::MainQueue::instance().runPending();
    }
}

}  // namespace TestFile_presenters_lists_PlayQueueMoreMenuTest
