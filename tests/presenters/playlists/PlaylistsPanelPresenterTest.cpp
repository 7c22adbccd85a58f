// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel on a small library file: the tree and its order, the expanded rows kept
// between runs, one rebuild for a burst of changes, a selection whose playlist went away, and
// the creation and renaming of playlists with their undo and redo compared as table dumps.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "foundation/volumes/Bookmark.h"
#include "controller/startup/FolderSyncReaders.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "presenters/pages/StackSection.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/sidebar/RadioStreamEntry.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "library/predicates/Predicate.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/presenters/playlists/PanelTestSupport.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/SqliteShell.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/vips/VipsPicture.h"
#include "platform/sqlite/SqliteStatement.h"

#include "controller/app/ModalPopupPresenter.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/JsonTypes.h"
#include "library/tracks/TrackSourceInfo.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/presenters/pages/AnswerThreads.h"
#include "tests/streaming/tidal/TidalStub.h"
#include "tests/support/MpdPeer.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace TestFile_presenters_playlists_PlaylistsPanelPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Playlists;
using Data::PlaylistType;
using Util::localizedString;

namespace {

// A view that counts what it is asked and never calls the presenter back. The tests compare the
// counts before and after a step, so a needless outline reload shows up as a number.
class CountingPanelView final : public PlaylistsPanelView {
public:
    int outlines = 0;
    int kindsShown = 0;
    std::vector<std::string> editorTitles;
    // The playlists whose row's name editor was asked to open, by library id.
    std::vector<std::int64_t> titlesEdited;
    void reloadOutline() override { ++outlines; }
    void reloadSelectedPlaylistBox() override {}
    void showSelectedPlaylistInfo(const std::string&, bool) override {}
    void showNewPlaylistEditor(const std::string& title, std::size_t, double) override { editorTitles.push_back(title); }
    void showPendingKind() override { ++kindsShown; }
    void editPlaylistTitle(const PlaylistRef& playlist) override { titlesEdited.push_back(playlist.localId); }
};

// The base holds the application and the library, this part the view. Playlists and preferences
// that the first tree should reflect must be written before start().
struct Panel : Testing::PanelApp {
    std::shared_ptr<CountingPanelView> view = std::make_shared<CountingPanelView>();

    // Releases the presenter while the view member still exists. The base's destructor calls
    // release() again, which returns at once because the application is already gone.
    ~Panel() { release(); }
    // The view is attached before initialize(), so calls made during the first build are counted
    // as well. A test that resets `view` beforehand runs the panel without a window.
    PlaylistsPanelPresenter& start()
    {
        panel = PlaylistsPanelPresenter::create(*app);
        panel->attachView(view);
        panel->initialize();
        return *panel;
    }
    // The library's playlists by title, with their kind and their folder's title, one
    // "title|type|folder" line each (the open library keeps other processes out).
    std::string dump()
    {
        // The statement runs on the database thread through runSync, which returns only once the
        // text is complete, so a dump sees every write made before it. In the output type 0 is a
        // plain playlist, 1 a smart one and 2 a folder; "Fresh|0|Folder" is a plain playlist
        // inside Folder, and a row at the top level ends in an empty field.
        auto& database = *library.db;
        return database.runSync([&] {
            auto statement = database.connection().cachedStatement(
                "SELECT q.title, q.type, (SELECT p.title FROM playlists p WHERE p.playlist_id = q.parent_id) FROM "
                "playlists q WHERE q.type IN (0, 1, 2) ORDER BY q.title");
            std::string text;
            while (statement->stepResult() == Platform::SqliteCode::Row)
                text += statement->columnText(0) + "|" + std::to_string(statement->columnInt64(1)) + "|" +
                        statement->columnText(2) + "\n";
            // The cached statement is rewound after the last row so that the next dump can use it
            // again.
            statement->reset();
            return text;
        });
    }
    void settle() { followPlaylists(); }
    // The registry with `client` as TIDAL's and stand-ins for the other services.
    void useTidalClient(std::shared_ptr<Streaming::StreamingServiceClient> client)
    {
        // Call this before start(), so that the panel finds the registry when it initializes.
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = app->preferences;
        // The lambda holds its own pointer to the client, so the client lives at least until the
        // registry is reset.
        setup.makeClient = [client](Streaming::Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Streaming::Service::TIDAL) return client;
            // The other services get a client that is present but offers nothing, so code asking
            // the registry for one still gets an object.
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        app->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(std::move(setup));
    }
};

// A TIDAL playlist holding the track "s1", fetched on a thread of the client's own; what
// the panel adds is recorded.
class PlaylistClient final : public Streaming::UnavailableServiceClient {
public:
    PlaylistClient() : UnavailableServiceClient(Streaming::Service::TIDAL) {}
    // A std::thread destroyed while it can still be joined ends the program, so the destructor
    // waits for the answers first.
    ~PlaylistClient() override { join(); }
    // Ignores the range asked for and answers from a new thread. The playlist lives on that
    // thread's stack, so the pointer passed to the callback is good only during the call.
    void getPlaylist(const std::string& id, std::int64_t, std::int64_t, PlaylistCallback callback) override
    {
        std::lock_guard lock(mutex);
        threads.emplace_back([id, callback] {
            Data::Playlist playlist(Streaming::Service::TIDAL, id);
            playlist.title = "Online";
            // One track with nothing but its streaming id: the panel has to recognise a duplicate
            // by that id.
            auto tracks = std::make_shared<std::vector<Data::Track>>(1);
            (*tracks)[0].locationDevOrStreamingId = "s1";
            playlist.streamingTracks = tracks;
            callback(true, &playlist);
        });
    }
    void addTracksToPlaylist(const std::string&, const std::vector<std::string>& ids, std::optional<std::int64_t>, bool,
                             PlaylistEditCallback callback) override
    {
        std::lock_guard lock(mutex);
        // Recorded before the answer is given, so a test that has joined the threads sees the ids
        // in the order they were sent.
        sent.push_back(ids);
        threads.emplace_back([callback] { callback(true, std::nullopt); });
    }
    void renamePlaylist(const std::string& id, const std::string& name, PlaylistEditCallback callback) override
    {
        std::lock_guard lock(mutex);
        renamed.push_back(id + "=" + name);
        // The service refuses the rename. The tests look at the request that was sent, not at a
        // new title.
        threads.emplace_back([callback] { callback(false, std::nullopt); });
    }
    bool isLoggedIn() const override { return true; }
    void createPlaylist(const std::string& name, const std::string&, bool, bool, NewPlaylistCallback callback) override
    {
        std::lock_guard lock(mutex);
        created.push_back(name);
        // Answers with the id "new1", the one the later fetch lists, so the panel can match the
        // two.
        threads.emplace_back([callback] { callback(true, "new1"); });
    }
    // The service lists a new playlist from its second fetch on.
    void getUserPlaylistsCached(ResultCallback callback) override
    {
        std::lock_guard lock(mutex);
        // Counted under the lock together with the list it decides on. After a creation, fetch 1
        // returns the old list and fetch 2 adds "new1" under the last created title, which makes
        // the panel ask again.
        ++fetches;
        std::vector<Data::Playlist> listed = cached;
        if (fetches >= 2 && !created.empty()) {
            Data::Playlist fresh(Streaming::Service::TIDAL, "new1");
            fresh.title = created.back();
            fresh.type = Data::PlaylistType::streamingNormal;
            listed.push_back(fresh);
        }
        // The cache is replaced before the answer goes out, so a callback that reads it finds the
        // new list.
        replaceCachedUserPlaylists(listed);
        threads.emplace_back([callback] { callback(true); });
    }
    void deletePlaylist(const std::string& id, ResultCallback callback) override
    {
        std::lock_guard lock(mutex);
        // Deletions and unsubscriptions go into one list with the kind of request in front, so a
        // test can check that the right one was sent and the other was not.
        removals.push_back("delete " + id);
        threads.emplace_back([callback] { callback(false); });
    }
    void unsubscribePlaylist(const std::string& id, ResultCallback callback) override
    {
        std::lock_guard lock(mutex);
        removals.push_back("unsubscribe " + id);
        threads.emplace_back([callback] { callback(false); });
    }
    std::vector<Data::Playlist> cached;
    std::vector<std::string> created;
    int fetches = 0;
    std::vector<std::string> renamed;
    std::vector<std::string> removals;
    void join()
    {
        // The threads are taken out under the lock and joined without it. A callback may send
        // another request, which needs the same lock, and holding it here would block both.
        // Threads started meanwhile land in the emptied list and need another join().
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex);
            running.swap(threads);
        }
        for (auto& thread : running) thread.join();
    }
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> sent;
};

PlaylistRef localPlaylistRefForTest(std::int64_t id)
{
    // The other fields keep their defaults, so the reference means a row of the library and
    // neither a service's nor an iTunes one.
    PlaylistRef ref;
    ref.localId = id;
    return ref;
}

std::vector<std::string> names(const std::vector<PlaylistTreeNode>& nodes)
{
    // Keeps the order of the nodes, so comparing the result checks sorting as well as content.
    std::vector<std::string> found;
    for (const auto& node : nodes) found.push_back(node.name);
    return found;
}

}  // namespace

TEST(PlaylistsPanel, TheTreeMixesFoldersAndPlaylistsByTitleAndKeepsSpecialRowsOut)
{
    // The titles are saved out of order and in mixed case. The expected order Abb, abc, ABD
    // ignores case; comparing bytes would give ABD, Abb, abc. The folders abc and ABD stand among
    // the playlists and are not grouped.
    Panel panel;
    const auto abc = panel.save("abc", PlaylistType::folder);
    panel.save("ABD", PlaylistType::folder);
    panel.save("Abb");
    panel.save("inside", PlaylistType::smart, abc);
    panel.save("Favourites", PlaylistType::localFavorites);
    panel.save("History", PlaylistType::history);
    auto& presenter = panel.start();
    ASSERT_EQ(presenter.roots.size(), 1u) << "no iTunes library read yet, no registry";
    const auto& local = presenter.roots[0];
    EXPECT_EQ(local.name, localizedString("SourceListMyPlaylists"));
    EXPECT_TRUE(local.expanded);
    EXPECT_EQ(names(local.children), (std::vector<std::string>{"Abb", "abc", "ABD"}));
    // The smart playlist shows below its folder only, not among the rows of the root.
    EXPECT_EQ(names(local.children[1].children), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(presenter.dockedState, 0) << "nothing stored: hidden";
}

TEST(PlaylistsPanel, AServiceListIsShownByTitleAndSortedAgainOnceTheClientReplacesIt)
{
    Panel panel;
    auto& presenter = panel.start();
    Streaming::UnavailableServiceClient client(Streaming::Service::TIDAL);
    // The ids are the positions "0", "1", "2", so two lists of equal length have the same ids and
    // differ in their titles alone.
    const auto list = [](std::vector<std::string> titles) {
        std::vector<Data::Playlist> playlists;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            Data::Playlist playlist(Streaming::Service::TIDAL, std::to_string(i));
            playlist.title = titles[i];
            playlist.type = PlaylistType::streamingNormal;
            playlists.push_back(playlist);
        }
        return playlists;
    };
    // Adds the service's rows and reads the last root, which is where they are expected. `found`
    // starts as false for each call.
    const auto shown = [&] {
        bool found = false;
        presenter.addStreamingPlaylists(client, found, true);
        return names(presenter.roots.back().children);
    };
    // Given as b, C, a and shown as a, b, C, so case does not count; by bytes C would come first.
    client.replaceCachedUserPlaylists(list({"b", "C", "a"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "C"})) << "the same list again";
    // As many playlists as before, other titles: the order of the earlier list does not hold.
    client.replaceCachedUserPlaylists(list({"z", "x", "y"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"x", "y", "z"}));
    // With the cache forgotten the root is still there to be read, but has no children.
    client.forgetCachedUserPlaylists();
    EXPECT_TRUE(shown().empty());
}

TEST(PlaylistsPanel, TheITunesRootAppearsOnceTheLibraryWasReadWithTheMasterFirst)
{
    Panel panel;
    // This stored value is what makes the iTunes root appear; it has to be there before start().
    // Without it, as in the first test, the library's root stands alone.
    panel.app->preferences->setValue("LibraryLastiTunesSynchronization", "1000");
    auto& presenter = panel.start();
    ASSERT_EQ(presenter.roots.size(), 2u);
    EXPECT_TRUE(presenter.roots[1].children.empty()) << "no library file: a root without rows";

    auto library = std::make_shared<Platform::ITunesLibrary>();
    // Returns a pointer to the entry just added so that a line can set one more field. It is used
    // before the next call, which may move the entries.
    const auto add = [&](std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt) {
        Platform::ITunesPlaylist playlist;
        playlist.persistentId = id;
        playlist.name = std::move(name);
        playlist.parentId = parent;
        library->playlists.push_back(playlist);
        return &library->playlists.back();
    };
    // The master playlist comes first in spite of its name, then Alpha and beta by title. The
    // invisible entry and the one with a distinguished kind are left out, and "inner" goes below
    // Alpha through its parent id 3.
    add(1, "Zed")->isMaster = true;
    add(2, "beta");
    add(3, "Alpha")->kind = Platform::ITunesPlaylistKind::folder;
    add(4, "inner", 3);
    add(5, "hidden")->isVisible = false;
    add(6, "Podcasts")->distinguishedKind = 10;
    // The reader gets its library only now, after the first build found none, so the rebuild must
    // open it again and may not keep the earlier empty answer.
    panel.iTunes->library = library;
    presenter.buildPlaylistsTree();
    const auto& root = presenter.roots[1];
    EXPECT_EQ(root.type, PlaylistType::iTunesRoot);
    EXPECT_EQ(root.name, "Music Playlists");
    EXPECT_EQ(names(root.children), (std::vector<std::string>{"Zed", "Alpha", "beta"}));
    EXPECT_EQ(names(root.children[1].children), (std::vector<std::string>{"inner"}));
    EXPECT_TRUE(root.children[1].ref.isItunes);
}

TEST(PlaylistsPanel, ExpandedRowsAreStoredAndReadBackSkippingWhatDoesNotRead)
{
    Panel panel;
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto inner = panel.save("Inner", PlaylistType::folder, folder);
    const auto lone = panel.save("Lone", PlaylistType::folder);
    panel.save("leaf", PlaylistType::normal, inner);
    // Mixes entries that read with some that do not: one without IsItunes, which still counts as a
    // library row, a service with no root here, a service number given as text, and a bare 7. A
    // bad entry must not stop those after it.
    panel.app->preferences->setValue(
        "LibrarySavedSourceListExpandedRows",
        "[{\"Id\":-1,\"IsItunes\":false},{\"Id\":" + std::to_string(folder) + ",\"IsItunes\":false},{\"Id\":" +
            std::to_string(inner) + "},{\"StreamingService\":2},{\"StreamingService\":\"2\",\"Id\":" +
            std::to_string(lone) + "},7]");
    auto& presenter = panel.start();
    const auto& local = presenter.roots[0];
    ASSERT_EQ(local.children.size(), 2u);
    EXPECT_TRUE(local.children[0].expanded);
    EXPECT_TRUE(local.children[0].children[0].expanded);
    EXPECT_TRUE(local.children[1].expanded) << "a text service number is no service: the library row";
    // Changed in the tree directly, so the write that follows has to take its state from the tree
    // and not from the text read earlier.
    presenter.roots[0].children[1].expanded = false;
    presenter.detachView();
    // Written anew from the rows still expanded: the root, Folder and Inner, with IsItunes now
    // spelled out for Inner. Lone is collapsed and the entries that matched no row are gone.
    EXPECT_EQ(panel.app->preferences->getValue("LibrarySavedSourceListExpandedRows"),
              "[{\"Id\":-1,\"IsItunes\":false},{\"Id\":" + std::to_string(folder) + ",\"IsItunes\":false},{\"Id\":" +
                  std::to_string(inner) + ",\"IsItunes\":false}]");
}

TEST(PlaylistsPanel, ABurstOfPlaylistChangesRebuildsOnceAndOtherTablesNotAtAll)
{
    Panel panel;
    auto& presenter = panel.start();
    // Runs whatever the start has queued, so that a rebuild from it is not counted in the first
    // case.
    panel.settle();
    // Each change set has three lists of table and row. Table names match whatever their case, but
    // only as a whole: "playlists_tracks" and "playlists_fts" begin the same way and cause no
    // rebuild.
    const struct {
        Data::DbChangeSet changes;
        int rebuilds;
    } cases[] = {
        {{{{"PLAYLISTS", 1}}, {}, {}}, 1},
        {{{}, {{"playlists_tracks", 1}}, {{"playlists_fts", 1}}}, 0},
        {{{}, {}, {{"Playlists", 3}}}, 1},
    };
    for (const auto& c : cases) {
        const int before = panel.view->outlines;
        // A hundred notices arrive before the queue runs again. The view is untouched until then,
        // and afterwards exactly one reload may have been added.
        for (int i = 0; i < 100; ++i) presenter.onDatabaseChanged(c.changes);
        EXPECT_EQ(panel.view->outlines, before) << "the rebuild waits for a later turn";
        panel.settle();
        EXPECT_EQ(panel.view->outlines - before, c.rebuilds);
    }
}

TEST(PlaylistsPanel, ASelectedPlaylistThatWentAwayIsLeftButAStreamingOneStays)
{
    Panel panel;
    const auto gone = panel.save("Gone");
    auto& presenter = panel.start();
    // Both flags at the end are false, so this is the library playlist `gone` and the service
    // named in the reference has no bearing.
    presenter.selection = PlaylistRef{gone, {}, Streaming::Service::Qobuz, false, false};
    Data::Playlist row(panel.library.db.get(), gone);
    // The removal reaches the panel as a database change, not through a call on the presenter, so
    // the test has to run the queue until the tree has followed.
    ASSERT_TRUE(row.remove());
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return presenter.roots[0].children.empty(); },
                                                         std::chrono::seconds(10)));
    EXPECT_FALSE(presenter.selection);

    // No service root is in the tree here, yet the selection stays: that a row is not listed does
    // not prove a service's playlist was deleted.
    presenter.selection = Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "t1");
    presenter.buildPlaylistsTree();
    EXPECT_TRUE(presenter.selection);
}

TEST(PlaylistsPanel, NewTitlesTakeTheNextNumberAndNeverOneThatExists)
{
    struct Case {
        std::vector<std::string> titles;
        std::string base;
        std::string expected;
    };
    std::vector<std::string> hundred;
    for (int n = 1; n <= 100; ++n) {
        // At least two digits: 1 gives "Playlist 01" and 100 gives "Playlist 100". The plain title
        // is not among them, so this case shows the numbers count without it.
        char title[32];
        std::snprintf(title, sizeof title, "Playlist %02d", n);
        hundred.push_back(title);
    }
    // The next number follows the highest one in use and does not fill gaps: 01 and 07 give 08.
    // "-1" is not taken as a number and "Playlists" is another title, so both give 01. A percent
    // sign is plain text: "100% Jazz" does not count for the base "10%", which becomes "10% 01".
    const std::vector<Case> cases = {
        {{}, "Playlist", "Playlist"},
        {{"Playlist"}, "Playlist", "Playlist 01"},
        {{"Playlist", "Playlist 01", "Playlist 07"}, "Playlist", "Playlist 08"},
        {hundred, "Playlist", "Playlist 101"},
        {{"Playlist", "Playlist -1"}, "Playlist", "Playlist 01"},
        {{"Playlist", "Playlists"}, "Playlist", "Playlist 01"},
        {{"Other"}, "%", "%"},
        {{"100% Jazz", "10%"}, "10%", "10% 01"},
    };
    for (const auto& c : cases) {
        // A new library for each case, so titles of one case cannot raise the number of the next.
        Panel panel;
        for (const auto& title : c.titles) panel.save(title);
        auto& database = *panel.library.db;
        // The title is looked up on the database thread, so the call goes through runSync.
        EXPECT_EQ(database.runSync([&] { return uniquePlaylistTitle(database, c.base); }), c.expected) << c.base;
    }
}

TEST(PlaylistsPanel, CreatingAndRenamingAreUndoneAndRedoneAsTheDumpsShow)
{
    Panel panel;
    const auto folder = panel.save("Folder", PlaylistType::folder);
    panel.save("Loose");
    auto& presenter = panel.start();
    auto& undo = *panel.app->undoStack;
    const std::string start = panel.dump();

    // A new playlist below the selected folder, named in the box.
    presenter.selection = PlaylistRef{folder, {}, Streaming::Service::Qobuz, false, false};
    // An empty title asks for a proposal, which the next line finds as the pending title; nothing
    // is written yet.
    presenter.startCreation("", PlaylistType::normal, false);
    EXPECT_EQ(presenter.pendingTitle, localizedString("PlaylistsNewPlaylist"));
    // A node without a reference means the pending item: its title is now final and the row is
    // written. The dump taken next must already show it.
    ASSERT_TRUE(presenter.renameOrCreate({}, "Fresh"));
    const std::string created = panel.dump();
    EXPECT_NE(created.find("Fresh|0|Folder"), std::string::npos) << created;
    EXPECT_EQ(undo.undoName(), localizedString("PlaylistsUndoAddPlaylist"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), start);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), created);

    // A rename, undone and redone.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return !presenter.roots[0].children.empty() && presenter.roots[0].children[0].children.size() == 1; },
        std::chrono::seconds(10)));
    // A reference into the tree, good only until the next rebuild. It is not used after the queue
    // runs again below.
    const auto& fresh = presenter.roots[0].children[0].children.at(0);
    ASSERT_EQ(fresh.name, "Fresh");
    EXPECT_FALSE(presenter.renameOrCreate(fresh, "Fresh")) << "the same title writes nothing";
    // The attempt with an unchanged title added nothing, so the count taken here must grow by
    // exactly one with the real rename.
    const std::size_t entries = undo.undoCount();
    ASSERT_TRUE(presenter.renameOrCreate(fresh, "Renamed"));
    // Written on the database thread: the undo is recorded once it answers.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter.renameAwaited(); },
                                                         std::chrono::seconds(10)));
    EXPECT_EQ(undo.undoCount(), entries + 1);
    const std::string renamed = panel.dump();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), created);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), renamed);

    // A smart playlist at the top level through the port, written at once.
    presenter.createPlaylist(Controller::PlaylistsPanelPresenter::kSmartPlaylist, "", true);
    EXPECT_NE(panel.dump().find(localizedString("PlaylistsNewPlaylist") + "|1|"), std::string::npos);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), renamed);
}

// While its title is typed a new item takes the kind of the add button pressed, without a
// rebuild that would close its editor; a smart playlist made so opens with its filters editor
// where the user last had it, on its empty rules; one given up leaves no row.
TEST(PlaylistsPanel, APendingItemTakesTheKindPickedWhileNamedAndANewSmartOneShowsItsRules)
{
    Panel panel;
    std::vector<Controller::FiltersEditorDocking> moves;
    Controller::FiltersEditorPresenter::Host host;
    host.database = panel.app->libraryDatabase;
    host.preferences = panel.app->preferences;
    // Stands in for the window: each request to move the editor is recorded, so the test can tell
    // that it was opened once and where.
    host.movePanel = [&moves](Controller::FiltersEditorDocking state) { moves.push_back(state); };
    const auto editor = std::make_shared<Controller::FiltersEditorPresenter>(std::move(host));
    panel.app->services->filtersEditor = editor;
    // The place where the editor was last docked. The check further down expects 3 to come back as
    // dockedRight.
    panel.app->preferences->setValue("FiltersEditorPanelDockedState", Data::PreferenceText::decimal(std::int64_t{3}));
    auto& presenter = panel.start();

    presenter.startCreation("", PlaylistType::folder, false);
    // Remembered to show that switching the kind reloads no outline: a reload would take away the
    // row in which the title is being typed.
    const int outlines = panel.view->outlines;
    PlaylistTreeNode service;
    service.ref.isStreaming = true;
    // The node under the pointer belongs to a service, which takes no such change, so the pending
    // kind stays a folder and the view is not told.
    presenter.changePendingKind(service, PlaylistType::normal);
    EXPECT_EQ(presenter.pendingKind, PlaylistType::folder) << "a service's node switches nothing";
    presenter.changePendingKind({}, PlaylistType::folder);
    EXPECT_EQ(panel.view->kindsShown, 0) << "the same kind is no change";
    presenter.changePendingKind({}, PlaylistType::smart);
    EXPECT_EQ(presenter.pendingKind, PlaylistType::smart);
    EXPECT_EQ(panel.view->kindsShown, 1);
    EXPECT_EQ(panel.view->outlines, outlines) << "the editor's row is kept";
    EXPECT_TRUE(moves.empty());

    ASSERT_TRUE(presenter.renameOrCreate({}, "Jazz Only"));
    // The kind picked last decides what is written: type 1, although the creation began as a
    // folder.
    EXPECT_EQ(panel.dump(), "Jazz Only|1|\n");
    const auto id = presenter.selection ? presenter.selection->localId : -1;
    Data::Playlist made(panel.library.db.get());
    // Read again from the database by the selection's id, so this checks both that the new
    // playlist is selected and what was stored for it.
    ASSERT_TRUE(made.reload(id)) << "the new smart playlist is the selection";
    ASSERT_TRUE(made.predicateText);
    const auto rules = Data::Predicate::fromJsonText(*made.predicateText);
    EXPECT_EQ(rules.compoundType, 2);
    // The new playlist has a stored set of rules with no rule in it, which is not the same as
    // having no rules text at all.
    EXPECT_TRUE(rules.subPreds.empty());
    EXPECT_EQ(moves, (std::vector<Controller::FiltersEditorDocking>{Controller::FiltersEditorDocking::dockedRight}));
    EXPECT_EQ(editor->dockedState, Controller::FiltersEditorDocking::dockedRight);

    // A folder made while the editor shows opens nothing and leaves the editor where it is.
    presenter.startCreation("", PlaylistType::folder, true);
    ASSERT_TRUE(presenter.renameOrCreate({}, "Box"));
    // The folder is created but not selected; the smart playlist made before it stays the
    // selection.
    EXPECT_EQ(presenter.selection ? presenter.selection->localId : -1, id);
    EXPECT_EQ(moves.size(), 1u);

    // Given up: no row, and the next proposal starts afresh.
    presenter.startCreation("", PlaylistType::normal, true);
    EXPECT_TRUE(presenter.creatingPlaylist);
    // Giving up must clear both the flag and the proposed title, and the dump after it shows that
    // no row was written.
    presenter.cancelPendingCreation();
    EXPECT_FALSE(presenter.creatingPlaylist);
    EXPECT_TRUE(presenter.pendingTitle.empty());
    EXPECT_EQ(panel.dump(), "Box|2|\nJazz Only|1|\n");

    // The menu's smart playlist is written at once: no pending title editor opens for it, its
    // page is the selection, and its own row's name editor offers the proposed title.
    const std::size_t editors = panel.view->editorTitles.size();
    presenter.createPlaylist(Controller::PlaylistsPanelPresenter::kSmartPlaylist, "", true);
    EXPECT_EQ(panel.view->editorTitles.size(), editors);
    EXPECT_FALSE(presenter.creatingPlaylist);
    Data::Playlist menuMade(panel.library.db.get());
    ASSERT_TRUE(presenter.selection && menuMade.reload(presenter.selection->localId));
    EXPECT_EQ(menuMade.title, localizedString("PlaylistsNewPlaylist"));
    EXPECT_EQ(menuMade.type, PlaylistType::smart);
    // The vector holds one id, so the name editor was asked for exactly once, for the row just
    // written.
    EXPECT_EQ(panel.view->titlesEdited, std::vector<std::int64_t>{*menuMade.playlistId});
    // Named by its caller, nothing is offered for typing; a plain one under the proposed title
    // (the sidebar's "+") offers its title as the smart one does.
    presenter.createPlaylist(Controller::PlaylistsPanelPresenter::kSmartPlaylist, "Named", true);
    // Still one entry: a title given by the caller is taken as final.
    EXPECT_EQ(panel.view->titlesEdited.size(), 1u);
    presenter.createPlaylist(Controller::PlaylistsPanelPresenter::kPlainPlaylist, "", true);
    ASSERT_EQ(panel.view->titlesEdited.size(), 2u);
    Data::Playlist plusMade(panel.library.db.get());
    ASSERT_TRUE(plusMade.reload(panel.view->titlesEdited.back()));
    EXPECT_EQ(plusMade.type, PlaylistType::normal);
}

TEST(PlaylistsPanel, WithoutAWindowThePortWritesThePlaylistsAtOnce)
{
    Panel panel;
    // With the view gone start() attaches an empty pointer, so no editor can be opened and each
    // creation has to finish by itself.
    panel.view.reset();
    auto& presenter = panel.start();
    Controller::PlaylistsPanelPresenter& port = presenter;
    port.createPlaylist(Controller::PlaylistsPanelPresenter::kSmartPlaylist, "", true);
    port.createPlaylist(Controller::PlaylistsPanelPresenter::kPlainPlaylist, "Road trip", true);
    port.createPlaylist(Controller::PlaylistsPanelPresenter::kPlainPlaylist, "", true);
    const std::string base = localizedString("PlaylistsNewPlaylist");
    // The two untitled creations get different titles, the proposed one and the same with 01,
    // because the first was already written when the second was proposed.
    EXPECT_EQ(panel.dump(), base + "|1|\n" + base + " 01|0|\nRoad trip|0|\n");
    EXPECT_FALSE(presenter.creatingPlaylist);
}

TEST(PlaylistsPanel, UndoingTheDeletionOfAPlaylistWhoseFolderWentAwayLandsAtTheTop)
{
    Panel panel;
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto child = panel.save("Child", PlaylistType::normal, folder);
    auto& undo = *panel.app->undoStack;
    // The undo entry holds the library weakly, so entries left on the stack do not keep it open.
    std::weak_ptr<Data::LibraryDatabase> database = panel.app->libraryDatabase;
    // The pushed action is itself a deletion, so undoing it deletes the child. That deletion
    // records its inverse, which becomes the redo. From here on undo deletes and redo restores.
    undo.push("delete child", [database, &undo, child] { deletePlaylistTreeWithUndo(database, undo, child); });
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), "Folder|2|\n");
    ASSERT_TRUE(undo.redo()) << "the deletion's inverse writes the child back";
    EXPECT_EQ(panel.dump(), "Child|0|Folder\nFolder|2|\n");
    ASSERT_TRUE(undo.undo());
    Data::Playlist row(panel.library.db.get(), folder);
    // The folder goes while the child is deleted, so the restored row cannot have its old parent.
    // The redo then writes it at the top level and does not fail.
    ASSERT_TRUE(row.remove());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), "Child|0|\n");
}

TEST(PlaylistsPanel, ADeletedFolderComesBackWholeWithItsTracksInOrderAndGoesAgainOnRedo)
{
    Panel panel;
    auto& db = *panel.library.db;
    const auto album = Testing::insertAlbum(db, "Album");
    // Inserted as c, a, b and put into the playlist as b, c, a. That is neither the order of ids
    // nor that of titles, so only restored positions can give it back.
    const std::vector<std::int64_t> tracks = {Testing::insertTrack(db, "c", album), Testing::insertTrack(db, "a", album),
                                              Testing::insertTrack(db, "b", album)};
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto first = panel.save("First", PlaylistType::normal, folder);
    panel.save("Second", PlaylistType::smart, folder);
    const auto sub = panel.save("Sub", PlaylistType::folder, folder);
    panel.save("Deep", PlaylistType::normal, sub);
    Data::Playlist filled(&db, first);
    ASSERT_TRUE(filled.replaceTracks({tracks[2], tracks[0], tracks[1]}));
    panel.save("Other");
    // With this stored the deletion asks nothing, so it is done when the call returns and needs no
    // answer.
    panel.app->preferences->setValue("WarningIgnoreDeleteLocalPlaylist", "1");
    auto& presenter = panel.start();
    const std::string before = panel.dump();
    PlaylistTreeNode node;
    node.ref.localId = folder;
    node.name = "Folder";
    node.type = PlaylistType::folder;
    presenter.deletePlaylist(node);
    EXPECT_TRUE(panel.display->calls.empty()) << "not asked";
    // Everything below the folder went with it, at both depths. Other is not part of it and stays.
    EXPECT_EQ(panel.dump(), "Other|0|\n");
    auto& undo = *panel.app->undoStack;
    EXPECT_EQ(undo.undoName(), localizedString("PlaylistsUndoDeletePlaylist"));
    // A single undo brings back three levels of rows, so the whole deletion has to be one entry.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), before);
    // Found by title and not by the old id, so the check holds whether or not the restored row has
    // its former id.
    const auto restored = db.runSync([&] {
        auto s = db.connection().cachedStatement(
            "SELECT track_id FROM playlists_tracks WHERE playlist_id = (SELECT playlist_id FROM playlists WHERE title = "
            "'First') ORDER BY position");
        std::vector<std::int64_t> ids;
        while (s->stepResult() == Platform::SqliteCode::Row) ids.push_back(s->columnInt64(0));
        s->reset();
        return ids;
    });
    EXPECT_EQ(restored, (std::vector<std::int64_t>{tracks[2], tracks[0], tracks[1]}));
    // The redo must work on the restored rows, which may differ from those first deleted.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), "Other|0|\n");
}

TEST(PlaylistsPanel, TheDeletionIsAskedAndATickedBoxStopsTheAskingEvenOnCancel)
{
    Panel panel;
    const auto id = panel.save("Keep me");
    auto& presenter = panel.start();
    PlaylistTreeNode node;
    node.ref.localId = id;
    node.name = "Keep me";
    presenter.deletePlaylist(node);
    ASSERT_TRUE(panel.app->currentPopup);
    EXPECT_EQ(panel.app->currentPopup->message,
              Util::fillPlaceholders(localizedString("PlaylistDeleteConfirmText"), {"Keep me"}));
    // Cancel, with "do not ask again" ticked.
    const auto popup = panel.app->currentPopup;
    // Button 0 is cancel and the text "1" says that the box was ticked. The playlist stays, yet
    // the preference is stored, because the box counts apart from the button.
    popup->onButton(0, "1");
    panel.settle();
    EXPECT_EQ(panel.dump(), "Keep me|0|\n");
    EXPECT_EQ(panel.app->preferences->getValue("WarningIgnoreDeleteLocalPlaylist"), "1");
    EXPECT_FALSE(panel.app->undoStack->canUndo());

    // Rows that are no playlist of the library's own are left alone, unasked.
    panel.display->calls.clear();
    // The type alone is enough to refuse these; the id still names a real row of the library, so a
    // missing check would show in the dump.
    for (const auto type : {PlaylistType::iTunesNormal, PlaylistType::sourceGroup, PlaylistType::localFavorites}) {
        node.type = type;
        presenter.deletePlaylist(node);
    }
    node.type = PlaylistType::normal;
    // A plain type and a valid number, but the iTunes flag is set, so the number is not one of the
    // library's ids.
    node.ref.isItunes = true;
    presenter.deletePlaylist(node);
    EXPECT_TRUE(panel.display->calls.empty());
    EXPECT_EQ(panel.dump(), "Keep me|0|\n");

    const std::string name(400, 'x');
    // A name of 402 bytes ending in a two-byte character: the finished message has to stay within
    // its limit whatever the length of the name.
    const auto text = PlaylistsPanelPresenter::confirmationText("PlaylistDeleteConfirmText", name + "\xC3\xA9");
    EXPECT_LE(text.size(), PlaylistsPanelPresenter::kConfirmationBytes);
}

// The box's state decides, not the answer: an unticked box leaves the question for next time,
// whichever button ended this one.
TEST(PlaylistsPanel, AnUntickedBoxKeepsAskingAndATickedOneStopsIt)
{
    // All four pairs of box and button are tried. The expected outcome follows the box in each of
    // them, so neither button by itself may store the preference.
    struct Case {
        const char* box;
        int button;
        bool stopsAsking;
    };
    // The window answers "1" for a ticked box and nothing for an unticked one.
    for (const Case c : {Case{"", 0, false}, Case{"", 1, false}, Case{"1", 0, true}, Case{"1", 1, true}}) {
        SCOPED_TRACE(std::string("box '") + c.box + "', button " + std::to_string(c.button));
        Panel panel;
        const auto first = panel.save("First");
        const auto second = panel.save("Second");
        auto& presenter = panel.start();
        PlaylistTreeNode node;
        node.ref.localId = first;
        node.name = "First";
        presenter.deletePlaylist(node);
        ASSERT_TRUE(panel.app->currentPopup);
        panel.app->currentPopup->onButton(c.button, c.box);
        panel.settle();
        // Read through the typed getter, which must give false for an unticked box after either
        // button.
        EXPECT_EQ(panel.app->preferences->getWarningIgnoreDeleteLocalPlaylist(), c.stopsAsking);
        // The next deletion asks again unless the box was ticked.
        panel.app->currentPopup.reset();
        node.ref.localId = second;
        node.name = "Second";
        presenter.deletePlaylist(node);
        panel.settle();
        // The old popup was dropped before, so one that exists now can only come from the second
        // deletion.
        EXPECT_EQ(panel.app->currentPopup != nullptr, !c.stopsAsking);
        // Unasked, it is gone; asked, it waits for the answer.
        EXPECT_EQ(panel.dump().find("Second|") == std::string::npos, c.stopsAsking) << panel.dump();
    }
}

TEST(PlaylistsPanel, MovesKeepFoldersOutOfThemselvesAndTheirUndoPutsBackTheFolderAlone)
{
    Panel panel;
    const auto a = panel.save("A", PlaylistType::folder);
    const auto b = panel.save("B", PlaylistType::folder);
    const auto inner = panel.save("Inner", PlaylistType::folder, a);
    // P lies in A and the folder Inner does too, so moves into a child, onto itself, to the
    // present parent and to another folder can all be tried on one tree.
    const auto p = panel.save("P", PlaylistType::normal, a);
    auto& presenter = panel.start();
    auto& undo = *panel.app->undoStack;
    EXPECT_FALSE(presenter.canMovePlaylist(a, false, inner)) << "into its own sub-folder";
    EXPECT_FALSE(presenter.movePlaylist(a, false, a)) << "onto itself";
    EXPECT_FALSE(presenter.movePlaylist(a, false, inner));
    EXPECT_FALSE(presenter.canMovePlaylist(p, true, std::nullopt)) << "a service playlist";
    EXPECT_TRUE(presenter.canMovePlaylist(p, false, b));
    // Moving something to where it already is succeeds without a write, so the undo stack has to
    // stay empty.
    EXPECT_TRUE(presenter.movePlaylist(p, false, a)) << "already there";
    EXPECT_FALSE(undo.canUndo());

    ASSERT_TRUE(presenter.movePlaylist(p, false, b));
    EXPECT_EQ(undo.undoName(), localizedString("PlaylistsUndoMovePlaylist"));
    // A rename made after the move survives the move's undo.
    Data::Playlist row(panel.library.db.get(), p);
    // Renamed through another object after the move. Undo and redo may change the parent alone;
    // writing back the whole old row would bring the title "P" back.
    row.title = "P renamed";
    ASSERT_TRUE(row.save());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), "A|2|\nB|2|\nInner|2|A\nP renamed|0|A\n");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), "A|2|\nB|2|\nInner|2|A\nP renamed|0|B\n");
    // Undone after its former folder went away: the top level.
    Data::Playlist folder(panel.library.db.get(), a);
    // P is in B at this moment, so it survives the removal of A, which takes Inner along. The undo
    // then finds the former folder missing and puts P at the top level.
    ASSERT_TRUE(folder.remove());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), "B|2|\nP renamed|0|\n");
}

TEST(PlaylistsPanel, CopiesRepeatRulesOrTracksAndAreUndoneAlone)
{
    Panel panel;
    auto& db = *panel.library.db;
    const auto album = Testing::insertAlbum(db, "Album");
    const auto t1 = Testing::insertTrack(db, "one", album);
    const auto t2 = Testing::insertTrack(db, "two", album);
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto plain = panel.save("Plain");
    Data::Playlist filled(&db, plain);
    // The same track twice, so a copy that dropped repeats or sorted the tracks would be noticed.
    ASSERT_TRUE(filled.replaceTracks({t2, t1, t2}));
    Data::Playlist smart(&db);
    smart.title = "Smart";
    smart.type = PlaylistType::smart;
    // Empty rules are enough, because the test compares the stored text of the copy with the
    // original.
    smart.predicateText = Data::Predicate::toJsonText(Data::Predicate(1, std::vector<Data::Predicate>{}));
    ASSERT_TRUE(smart.save());
    auto& presenter = panel.start();
    auto& undo = *panel.app->undoStack;

    EXPECT_FALSE(presenter.canCopyPlaylist(folder, false, std::nullopt)) << "a folder";
    EXPECT_FALSE(presenter.copyPlaylist(localPlaylistRefForTest(plain), std::nullopt)) << "where it already is";
    // The copy has the same title as its source, which the dump tells apart by the folder alone.
    ASSERT_TRUE(presenter.copyPlaylist(localPlaylistRefForTest(plain), folder));
    ASSERT_TRUE(presenter.copyPlaylist(localPlaylistRefForTest(*smart.playlistId), folder));
    EXPECT_EQ(panel.dump(), "Folder|2|\nPlain|0|\nPlain|0|Folder\nSmart|1|\nSmart|1|Folder\n");
    std::vector<Data::Playlist> copies;
    // The children come back as Plain, then Smart, and the checks below index them in that order.
    Data::Playlist(&db, folder).children(copies);
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::int64_t> ids;
    for (const auto& entry : copies[0].trackEntries()) ids.push_back(entry.trackId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{t2, t1, t2}));
    EXPECT_EQ(copies[1].predicateText, smart.predicateText);
    // Each copy is an undo entry of its own, so two undos remove both and the originals stay.
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), "Folder|2|\nPlain|0|\nSmart|1|\n");
    // One redo brings back the copy made first and not the second.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), "Folder|2|\nPlain|0|\nPlain|0|Folder\nSmart|1|\n");
}

TEST(PlaylistsPanel, ShortcutTogglesGoThroughTheSidebar)
{
    Panel panel;
    const auto id = panel.save("Pinned");
    // The sidebar is given a function that returns null and no shortcut targets, so the test uses
    // nothing of it but its entries.
    auto sidebar = Controller::SourceListPresenter::create(*panel.app, [] { return nullptr; });
    sidebar->setShortcutTargets({});
    sidebar->setUp();
    // The panel reaches the sidebar through the services, so it has to be registered there before
    // a shortcut is added.
    panel.app->services->sourceList = sidebar;
    auto& presenter = panel.start();
    PlaylistTreeNode node;
    node.ref.localId = id;
    node.name = "Pinned";
    // True means the shortcut now exists. The second call returns false but leaves the first
    // shortcut in place, as the lookup after it shows.
    ASSERT_TRUE(presenter.addPlaylistShortcut(node));
    EXPECT_FALSE(presenter.addPlaylistShortcut(node)) << "already pinned: the toggle goes back off";
    EXPECT_TRUE(Controller::findPlaylistShortcut(sidebar->entries, localPlaylistRefForTest(id)));
    EXPECT_EQ(sidebar->entries[0].children.back().navItem.viewType, Data::NavViewType::playlistDetails);
    presenter.removePlaylistShortcut(node);
    EXPECT_FALSE(Controller::findPlaylistShortcut(sidebar->entries, localPlaylistRefForTest(id)));

    Data::Playlist row(panel.library.db.get(), id);
    // The node still carries the id and name of the deleted playlist, so the panel must look in
    // the library and not rely on the node.
    ASSERT_TRUE(row.remove());
    EXPECT_FALSE(presenter.addPlaylistShortcut(node)) << "a playlist deleted meanwhile";
    panel.app->services->sourceList.reset();
}

TEST(PlaylistsPanel, ThePanelStateIsKeptAndTheSelectionFollowsOnlyPlaylistsThatExist)
{
    Panel panel;
    const auto id = panel.save("Stored title");
    auto& presenter = panel.start();
    presenter.setDockedState(3);
    // State 0 hides the panel. It is not stored as the last place, so the panel can open again at
    // 3.
    presenter.setDockedState(0);
    EXPECT_EQ(panel.app->preferences->getPlaylistsPanelDockedState(), 3) << "hiding keeps the last place";

    const int before = panel.view->outlines;
    // An id that no playlist has. The selection stays empty, but the outline is reloaded once all
    // the same.
    presenter.selectPlaylist(localPlaylistRefForTest(id + 50));
    EXPECT_FALSE(presenter.selection) << "a playlist that is not there";
    EXPECT_EQ(panel.view->outlines, before + 1);
    presenter.selectPlaylist(localPlaylistRefForTest(id));
    ASSERT_TRUE(presenter.selection);
    // Selecting the playlist already selected must not reload again, so the count taken here has
    // to hold.
    const int selected = panel.view->outlines;
    presenter.selectPlaylist(localPlaylistRefForTest(id));
    EXPECT_EQ(panel.view->outlines, selected) << "the same selection reloads nothing";

    // The page of a library playlist carries its stored title.
    const auto item = makePlaylistNavItem(localPlaylistRefForTest(id), "old name", panel.library.db.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, "Stored title");
    EXPECT_EQ(item->rootName, localizedString("SourceListMyPlaylists"));
    // An empty streaming id is the root of the service and not a playlist, so there is no page for
    // it.
    EXPECT_FALSE(makePlaylistNavItem(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, ""), "x",
                                     panel.library.db.get()));
    // A service's playlist needs no library: the database is null here and the root name is made
    // from the service's name.
    const auto tidal =
        makePlaylistNavItem(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "t9"), "Mix", nullptr);
    ASSERT_TRUE(tidal);
    EXPECT_EQ(tidal->rootName, Util::fillPlaceholders(localizedString("PlaylistsRootNameString"), {"TIDAL"}));
    // A name of 300 letters is cut to exactly the limit.
    EXPECT_EQ(playlistsRootName(std::string(300, 'n')).size(), kRootNameBytes);

    presenter.roots[0].expanded = false;
    // Detaching the view is what stores the panel's state, so the change to the tree above has to
    // come first.
    presenter.detachView();
    EXPECT_FALSE(panel.app->preferences->getPlaylistsSourceExpanded());
    EXPECT_EQ(panel.app->preferences->getValue("PlaylistsPanelVisible"), "0");
    EXPECT_EQ(panel.app->preferences->getValue("iTunesPlaylistsExpanded"), "1") << "never read: left as it was";
}

TEST(PlaylistsPanel, ExpandingAFolderMarksTheFirstMatchingRowOfItsSubtree)
{
    Panel panel;
    const auto outer = panel.save("Outer", PlaylistType::folder);
    const auto inner = panel.save("Inner", PlaylistType::folder, outer);
    auto& presenter = panel.start();
    // Only the row asked for is expanded; its parent keeps its own state, so the inner row can be
    // marked as open below a closed folder.
    presenter.setNodeExpanded(localPlaylistRefForTest(inner), true);
    EXPECT_FALSE(presenter.roots[0].children[0].expanded);
    EXPECT_TRUE(presenter.roots[0].children[0].children[0].expanded);
    // The same number as an iTunes id names another row. Without an iTunes root nothing matches,
    // and the library row with this number must stay expanded.
    auto iTunesRef = localPlaylistRefForTest(inner);
    iTunesRef.isItunes = true;
    presenter.setNodeExpanded(iTunesRef, false) ;
    EXPECT_TRUE(presenter.roots[0].children[0].children[0].expanded) << "no iTunes root: nothing";
}

namespace {

// A view that reads the box from the presenter on each reload, as the panel's window does.
class BoxReadingView final : public PlaylistsPanelView {
public:
    // Weak, so that the view does not keep alive the presenter it is attached to.
    std::weak_ptr<PlaylistsPanelPresenter> presenter;
    std::vector<std::optional<SelectedPlaylistBoxState>> boxes;
    void reloadOutline() override {}
    void reloadSelectedPlaylistBox() override
    {
        // The box is read at the moment of the reload, so the list shows whether the presenter had
        // its new state ready before it called the view.
        if (const auto shown = presenter.lock()) boxes.push_back(shown->selectedBoxState());
        if (!boxes.empty() && boxes.back()) info = boxes.back()->infoText;
    }
    // The count alone was sent, so no entry is added to `boxes`; that is how a test tells this
    // update from a reload of the whole box.
    void showSelectedPlaylistInfo(const std::string& line, bool) override { info = line; }
    void showNewPlaylistEditor(const std::string&, std::size_t, double) override {}
    // The count line shown last, by a whole reload or alone.
    std::string info;
    // Copes with no reload so far and with a reload that had no state, so a wait can call it at
    // any time.
    std::string lastName() const { return boxes.empty() || !boxes.back() ? "<none>" : boxes.back()->name; }
};

}  // namespace

TEST(PlaylistsPanel, EachChangeOfTheSelectionOrOfTheSelectedPlaylistReloadsTheBoxWithItsState)
{
    Panel panel;
    const auto first = panel.save("First");
    const auto second = panel.save("Second", PlaylistType::smart);
    auto& presenter = panel.start();
    const auto view = std::make_shared<BoxReadingView>();
    view->presenter = panel.panel;
    // Takes the place of the counting view that start() attached.
    presenter.attachView(view);

    presenter.selectPlaylist(localPlaylistRefForTest(first));
    ASSERT_FALSE(view->boxes.empty());
    EXPECT_EQ(view->lastName(), "First");
    // The controls follow from the kind of the playlist, so they are compared with the function
    // that derives them and not with a list of their own.
    EXPECT_EQ(view->boxes.back()->controls, selectedBoxControlsForKind(PlaylistType::normal));

    // The outline's own choice of a row.
    PlaylistTreeNode row;
    row.ref = localPlaylistRefForTest(second);
    row.name = "Second";
    row.type = PlaylistType::smart;
    const std::size_t before = view->boxes.size();
    // A row opened in the outline must lead to the same reload as a selection made through
    // selectPlaylist().
    presenter.openNode(row);
    ASSERT_GT(view->boxes.size(), before);
    EXPECT_EQ(view->lastName(), "Second");
    EXPECT_EQ(view->boxes.back()->controls, selectedBoxControlsForKind(PlaylistType::smart));

    // The selected playlist renamed elsewhere: the box follows once the tree is rebuilt.
    Data::Playlist stored(panel.library.db.get(), second);
    stored.title = "Second renamed";
    ASSERT_TRUE(stored.save());
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return view->lastName() == "Second renamed"; },
                                                         std::chrono::seconds(10)));

    // Without a selection the box still has a state, marked as empty; it is not missing.
    presenter.selectPlaylist(std::nullopt);
    ASSERT_TRUE(view->boxes.back());
    EXPECT_TRUE(view->boxes.back()->empty);
}

// The box counts what the selected playlist holds after every change to it or to the
// library's tracks, and tells only that line: a name or description being typed is left.
TEST(PlaylistsPanel, TheBoxsCountFollowsEveryChangeOfWhatTheSelectedPlaylistHolds)
{
    Panel panel;
    auto& db = *panel.library.db;
    const auto album = Testing::insertAlbum(db, "Album");
    std::vector<std::int64_t> tracks;
    for (const char* title : {"t0", "t1", "t2"}) tracks.push_back(Testing::insertTrack(db, title, album));
    const auto id = panel.save("Mix");
    ASSERT_TRUE(Data::Playlist(&db, id).replaceTracks({tracks[0], tracks[1]}));
    auto& presenter = panel.start();
    const auto view = std::make_shared<BoxReadingView>();
    view->presenter = panel.panel;
    presenter.attachView(view);
    presenter.selectPlaylist(localPlaylistRefForTest(id));
    // Writes with plain SQL, past the track and playlist classes, so the count can follow only if
    // the database itself reports the change.
    const auto sql = [&](const std::string& statement) {
        db.runSync([&] {
            db.connection().exec(statement);
            return true;
        });
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string count;
        bool ownRow;  // the playlist's own row is written too, and the whole box shown again
    };
    // The cases build on each other: the two tracks at the start become three, deleting the third
    // from the library leaves two, 600 seconds on the first shows as 10 min, and taking out the
    // second leaves one track with the same 10 min. Their order therefore matters.
    const std::vector<Case> cases = {
        {"a track added to it", [&] { ASSERT_TRUE(Data::Playlist(&db, id).replaceTracks(tracks)); }, "3 tracks", true},
        {"a track of it leaves the library",
         [&] { sql("DELETE FROM tracks WHERE track_id = " + std::to_string(tracks[2])); }, "2 tracks", false},
        {"its track's length changed",
         [&] { sql("UPDATE tracks SET total_time_seconds = 600 WHERE track_id = " + std::to_string(tracks[0])); },
         "2 tracks, 10 min", false},
        {"a track of it removed from it", [&] { ASSERT_TRUE(Data::Playlist(&db, id).replaceTracks({tracks[0]})); },
         "1 track, 10 min", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t reloads = view->boxes.size();
        c.change();
        // Only the beginning of the line is compared, so a length after the count may be present
        // or not.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return view->info.rfind(c.count, 0) == 0; },
                                                             std::chrono::seconds(10)))
            << view->info;
        // When just the tracks table changed, no reload may be added. The line is sent alone and a
        // text being typed in the box is kept.
        if (!c.ownRow) {
            EXPECT_EQ(view->boxes.size(), reloads) << "the whole box was filled again";
        }
    }
}

TEST(PlaylistsPanel, TracksAlreadyInAPlaylistAreAskedAboutAndEachAnswerDoesWhatItSays)
{
    struct Case {
        std::vector<int> requested;  // indexes into the tracks
        std::optional<int> answer;   // none: no question expected
        std::vector<int> expected;   // the playlist afterwards
        std::string infoLine;        // empty: none
    };
    // The playlist starts as 0, 1. Answer 0 adds everything, answer 1 only what is missing and
    // answer 2 nothing. For {0, 2, 3} answer 1 gives 0, 1, 2, 3. A track repeated within the
    // request, as in {2, 2}, is not a duplicate of the playlist and is added twice without a
    // question. A filled infoLine means an addition that is announced and can be undone.
    const std::vector<Case> cases = {
        {{2, 2}, std::nullopt, {0, 1, 2, 2}, "2"},
        {{0}, 1, {0, 1}, ""},
        {{0, 2, 3}, 1, {0, 1, 2, 3}, "2"},
        {{0, 2}, 0, {0, 1, 0, 2}, "2"},
        {{0, 2}, 2, {0, 1}, ""},
        {{3}, std::nullopt, {0, 1, 3}, "1"},
    };
    for (const auto& c : cases) {
        Panel panel;
        auto& db = *panel.library.db;
        const auto album = Testing::insertAlbum(db, "Album");
        std::vector<std::int64_t> tracks;
        for (const char* title : {"t0", "t1", "t2", "t3"}) tracks.push_back(Testing::insertTrack(db, title, album));
        const auto id = panel.save("Mix");
        Data::Playlist row(&db, id);
        ASSERT_TRUE(row.replaceTracks({tracks[0], tracks[1]}));
        auto& presenter = panel.start();
        std::vector<std::int64_t> requested;
        for (int index : c.requested) requested.push_back(tracks[static_cast<std::size_t>(index)]);
        // Drops what was shown before, so an "info:" entry found later belongs to this addition.
        panel.display->calls.clear();
        // True means the request was taken up, also when a question is still open, so the tracks
        // may not be there yet.
        ASSERT_TRUE(presenter.addTracksToPlaylist(id, requested));
        if (c.answer) {
            ASSERT_TRUE(panel.app->currentPopup) << "asked";
            EXPECT_EQ(panel.app->currentPopup->title, localizedString("PlaylistAddDupTrTitle"));
            panel.app->currentPopup->onButton(*c.answer, "");
        } else {
            EXPECT_FALSE(panel.app->currentPopup);
        }
        std::vector<std::int64_t> expected, now;
        for (int index : c.expected) expected.push_back(tracks[static_cast<std::size_t>(index)]);
        // Read from a new object, so the entries come from the database and not from one loaded
        // before the addition.
        for (const auto& entry : Data::Playlist(&db, id).trackEntries()) now.push_back(entry.trackId);
        EXPECT_EQ(now, expected);
        const bool told = std::any_of(panel.display->calls.begin(), panel.display->calls.end(),
                                      [](const std::string& call) { return call.rfind("info:", 0) == 0; });
        EXPECT_EQ(told, !c.infoLine.empty());
        auto& undo = *panel.app->undoStack;
        // If skipping or cancelling leaves nothing to add, no undo entry may appear either.
        EXPECT_EQ(undo.canUndo(), !c.infoLine.empty()) << "only an addition is undone";
        if (!undo.canUndo()) continue;
        ASSERT_TRUE(undo.undo());
        now.clear();
        for (const auto& entry : Data::Playlist(&db, id).trackEntries()) now.push_back(entry.trackId);
        // The undo takes out the added entries only. After answer 0 track 0 is in the list twice,
        // and the first of the two has to stay.
        EXPECT_EQ(now, (std::vector<std::int64_t>{tracks[0], tracks[1]}));
    }
    Panel panel;
    const auto folder = panel.save("Folder", PlaylistType::folder);
    panel.start();
    EXPECT_FALSE(panel.panel->addTracksToPlaylist(folder, {1})) << "a folder takes no tracks";
}

TEST(PlaylistsPanel, AServicePlaylistIsAskedAboutOnTheMainThreadWhileNoServiceThreadWaits)
{
    for (const int answer : {1, 2}) {
        Panel panel;
        auto client = std::make_shared<PlaylistClient>();
        panel.useTidalClient(client);
        auto& presenter = panel.start();
        // "p1" already holds "s1", so the fetch finds one duplicate and one new track, and the
        // panel has to ask.
        ASSERT_TRUE(presenter.addTracksToStreamingPlaylist(
            Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1"), {"s1", "s2"}));
        // The fetch's thread ends without an answer: the question waits on the main queue.
        client->join();
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return panel.app->currentPopup != nullptr; },
                                                             std::chrono::seconds(10)));
        // Answer 1 skips duplicates and answer 2 cancels, as for a library playlist.
        panel.app->currentPopup->onButton(answer, "");
        // Waits for the thread that the answer may have started to send the tracks; settle() then
        // runs what that thread left on the main queue.
        client->join();
        panel.settle();
        if (answer == 1) {
            // One request with all the remaining ids, not one for each track.
            ASSERT_EQ(client->sent.size(), 1u);
            EXPECT_EQ(client->sent[0], (std::vector<std::string>{"s2"})) << "the one it holds is skipped";
            EXPECT_NE(std::find(panel.display->calls.begin(), panel.display->calls.end(),
                                "info:" + PlaylistsPanelPresenter::addedTracksText("PlaylistAdded1Track",
                                                                                   "PlaylistAddedTracks", 1, "Online")),
                      panel.display->calls.end());
        } else {
            EXPECT_TRUE(client->sent.empty()) << "cancel sends nothing";
        }
        if (answer == 2) {
            // The user's own service playlist is renamed at its service; a shared one is not.
            PlaylistTreeNode node;
            node.ref = Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1");
            node.name = "Online";
            node.type = PlaylistType::streamingShared;
            // The type decides whether a rename is sent; the reference is the same in both
            // attempts.
            EXPECT_FALSE(presenter.renameOrCreate(node, "Renamed"));
            node.type = PlaylistType::streamingNormal;
            EXPECT_TRUE(presenter.renameOrCreate(node, "Renamed"));
            client->join();
            EXPECT_EQ(client->renamed, (std::vector<std::string>{"p1=Renamed"}));
            // A rename at a service is not an entry on the undo stack, unlike one in the library.
            EXPECT_FALSE(panel.app->undoStack->canUndo());
        }
        // The presenter goes before the registry whose client it uses.
        panel.panel.reset();
        panel.app->services->streamingRegistry.reset();
    }
}

// Deleting one of the user's own service playlists from the panel deletes it at its service;
// one shared with the user is unsubscribed from, never deleted.
TEST(PlaylistsPanel, AnOwnServicePlaylistIsDeletedAndASharedOneUnsubscribedFrom)
{
    // The same id is used with both types, so the type alone has to pick the request.
    for (const auto& [type, sent] : {std::pair{PlaylistType::streamingNormal, "delete p1"},
                                     std::pair{PlaylistType::streamingShared, "unsubscribe p1"}}) {
        SCOPED_TRACE(sent);
        Panel panel;
        auto client = std::make_shared<PlaylistClient>();
        panel.useTidalClient(client);
        auto& presenter = panel.start();
        PlaylistTreeNode node;
        node.ref = Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1");
        node.name = "Online";
        node.type = type;
        presenter.deletePlaylist(node);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return panel.app->currentPopup != nullptr; },
                                                             std::chrono::seconds(10)));
        // Button 1 confirms. Until then no request is sent.
        panel.app->currentPopup->onButton(1, "");
        client->join();
        panel.settle();
        // Compared as a whole list, so a second request of either kind would fail the test.
        EXPECT_EQ(client->removals, std::vector<std::string>{sent});
        panel.panel.reset();
        panel.app->services->streamingRegistry.reset();
    }
}

TEST(PlaylistsPanel, ADescriptionUndoPutsBackTheDescriptionAloneAndAnUnchangedOneWritesNothing)
{
    Panel panel;
    const auto id = panel.save("Described");
    auto& presenter = panel.start();
    auto& undo = *panel.app->undoStack;
    PlaylistTreeNode node;
    node.ref.localId = id;
    node.name = "Described";
    // A new playlist has an empty description, so setting an empty one is no change.
    presenter.setPlaylistDescription(node, "");
    EXPECT_FALSE(undo.canUndo()) << "unchanged";
    presenter.setPlaylistDescription(node, "Late night");
    EXPECT_EQ(undo.undoName(), localizedString("PlaylistsUndoSetPlaylistDescription"));
    Data::Playlist row(panel.library.db.get(), id);
    // The title changes between the edit and its undo. An undo that wrote back the whole row would
    // lose it.
    row.title = "Renamed since";
    ASSERT_TRUE(row.save());
    ASSERT_TRUE(undo.undo());
    Data::Playlist after(panel.library.db.get(), id);
    EXPECT_EQ(after.description, "");
    EXPECT_EQ(after.title, "Renamed since") << "the title changed since stays";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(Data::Playlist(panel.library.db.get(), id).description, "Late night");
    // The id is still valid, so the type alone must keep the text from being written.
    node.type = PlaylistType::iTunesNormal;
    presenter.setPlaylistDescription(node, "no");
    EXPECT_EQ(Data::Playlist(panel.library.db.get(), id).description, "Late night");
}

TEST(PlaylistsPanel, AServicePlaylistIsProposedANewTitleAndShownOnceItsServiceListsIt)
{
    Panel panel;
    // The queue's clock is replaced by this variable, so the delay before the second fetch passes
    // when the test says so and not by waiting.
    auto now = Dispatch::Clock::now();
    Dispatch::MainQueue::instance().setClockForTesting([&now] { return now; });
    auto client = std::make_shared<PlaylistClient>();
    const std::string base = localizedString("PlaylistsNewPlaylist");
    for (const auto& title : {base, base + " 01", base + " 02", std::string("Other")}) {
        Data::Playlist playlist(Streaming::Service::TIDAL, title);
        playlist.title = title;
        client->cached.push_back(playlist);
    }
    // Fills the client's cache without a fetch, so `fetches` still counts from 0 when the creation
    // starts.
    client->replaceCachedUserPlaylists(client->cached);
    panel.useTidalClient(client);
    auto sidebar = Controller::SourceListPresenter::create(*panel.app, [] { return nullptr; });
    sidebar->setShortcutTargets({});
    sidebar->setUp();
    panel.app->services->sourceList = sidebar;
    auto& presenter = panel.start();
    ASSERT_EQ(presenter.roots.size(), 1u) << "no stored credentials: no service root yet";
    bool found = false;
    // The service's root is added without its rows, so the proposal has no titles to avoid and is
    // the base title itself.
    presenter.createStreamingPlaylist(Streaming::Service::TIDAL);
    ASSERT_EQ(presenter.roots.size(), 2u) << "the signed-in service's root is added";
    EXPECT_EQ(presenter.pendingTitle, base) << "the root had no rows yet";
    presenter.cancelPendingCreation();
    // Now the cached rows are in the tree: the base title, 01, 02 and Other. The next proposal is
    // therefore 03.
    presenter.addStreamingPlaylists(*client, found, false);
    presenter.createStreamingPlaylist(Streaming::Service::TIDAL);
    EXPECT_EQ(presenter.pendingTitle, base + " 03");
    ASSERT_TRUE(presenter.renameOrCreate({}, "Road"));
    EXPECT_FALSE(presenter.creatingPlaylist);
    // Created; the first fetch does not list it, the one 200 ms later does.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return client->fetches == 1; }, std::chrono::seconds(10)));
    // The first fetch answers from its own thread. Joining and then running the queue makes sure
    // that the retry is scheduled before the clock moves on; a later scheduling would count its
    // delay from the new time.
    client->join();
    Dispatch::MainQueue::instance().runPending();
    // Moves the clock by exactly the first retry delay, which makes the second fetch due.
    now += std::chrono::milliseconds(PlaylistsPanelPresenter::kNewPlaylistRetriesMs[0]);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            const auto& children = presenter.roots[1].children;
            return std::any_of(children.begin(), children.end(), [](const PlaylistTreeNode& node) { return node.name == "Road"; });
        },
        std::chrono::seconds(10)));
    // Two fetches were enough: once the playlist is listed no further retry follows.
    EXPECT_EQ(client->fetches, 2);
    EXPECT_EQ(client->created, (std::vector<std::string>{"Road"}));
    // The new playlist also appears as the last entry below the sidebar's first one, marked as
    // newly created and carrying the id the service gave it.
    const auto& listed = sidebar->entries[0].children.back();
    EXPECT_EQ(listed.specialType, Data::SourceListSpecialType::newlyCreatedPlaylist);
    EXPECT_EQ(listed.navItem.stringId, "new1");
    client->join();
    panel.panel.reset();
    panel.app->services->sourceList.reset();
    panel.app->services->streamingRegistry.reset();
    // The clock reads a local variable by reference, so it has to be taken off before this
    // function returns.
    Dispatch::MainQueue::instance().setClockForTesting(nullptr);
}

// The playlists browse page marks as favourites the playlists My Music has a shortcut to.
TEST(PlaylistsPanel, TheBrowsePageMarksThePlaylistsTheSidebarHasAShortcutTo)
{
    Panel panel;
    const auto pinned = panel.save("Pinned");
    panel.save("Other");
    auto sidebar = Controller::SourceListPresenter::create(*panel.app, [] { return nullptr; });
    sidebar->setShortcutTargets({});
    sidebar->setUp();
    panel.app->services->sourceList = sidebar;
    auto& presenter = panel.start();
    PlaylistTreeNode node;
    node.ref.localId = pinned;
    node.name = "Pinned";
    ASSERT_TRUE(presenter.addPlaylistShortcut(node));

    Data::StackSection section;
    // The section is set up as the page would have it: the model's own kind of content, starting
    // at the root.
    section.kind = Controller::PlaylistsBrowseListModel::kContentKind;
    section.otherStringId = "root";
    auto model = std::make_shared<Controller::PlaylistsBrowseListModel>(
        panel.app.get(), Controller::ListModelMode::RemoteRequest, section,
        Controller::playlistsBrowseHost(panel.app.get()));
    bool fetched = false;
    // The items arrive later, so the queue has to run until the callback has been called.
    model->fetchItems([&](bool) { fetched = true; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return fetched; }, std::chrono::minutes(1)));
    // Keyed by title, so the check does not depend on the order of the tiles.
    std::map<std::string, bool> favourite;
    for (const auto& tile : model->items) favourite[tile.title] = tile.favorite;
    EXPECT_EQ(favourite, (std::map<std::string, bool>{{"Other", false}, {"Pinned", true}}));
    model->close(false);
    model.reset();
    panel.app->services->sourceList.reset();
}

TEST(PlaylistsPanel, AFolderDeletedFromTheBrowsePageIsOnePanelUndoStep)
{
    Panel panel;
    auto& db = *panel.library.db;
    const auto album = Testing::insertAlbum(db, "Album");
    const auto one = Testing::insertTrack(db, "one", album);
    const auto two = Testing::insertTrack(db, "two", album);
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto inside = panel.save("Inside", PlaylistType::normal, folder);
    Data::Playlist filled(&db, inside);
    ASSERT_TRUE(filled.replaceTracks({two, one}));
    panel.save("Other");
    panel.start();
    // The browse page finds the panel through the services. The deletion then goes through the
    // panel, as its undo name below shows.
    panel.app->services->playlistsPanel = panel.panel;
    const std::string before = panel.dump();

    Data::StackSection section;
    section.kind = Controller::PlaylistsBrowseListModel::kContentKind;
    section.otherStringId = "root";
    auto model = std::make_shared<Controller::PlaylistsBrowseListModel>(
        panel.app.get(), Controller::ListModelMode::RemoteRequest, section,
        Controller::playlistsBrowseHost(panel.app.get()));
    bool fetched = false;
    model->fetchItems([&](bool) { fetched = true; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return fetched; }, std::chrono::minutes(1)));
    // Looks for the folder by title; the assertion after the loop catches a list without it before
    // the index is used.
    std::size_t index = 0;
    while (index < model->items.size() && model->items[index].title != "Folder") ++index;
    ASSERT_LT(index, model->items.size());
    model->setSelectedIndexes({index});
    model->deleteSelection(false);
    ASSERT_TRUE(panel.app->currentPopup) << "asked first";
    // Button 1 confirms, and "0" as the box's text leaves the question in force for later.
    panel.app->currentPopup->onButton(1, "0");
    panel.settle();

    EXPECT_EQ(panel.dump(), "Other|0|\n") << "the folder went with what it holds";
    // No entries remain for the playlist that was inside, so its tracks were taken out along with
    // it.
    EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM playlists_tracks"), 0);
    auto& undo = *panel.app->undoStack;
    EXPECT_EQ(undo.undoName(), localizedString("PlaylistsUndoDeletePlaylist"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(panel.dump(), before);
    // The folder, its playlist and that playlist's tracks came back with one undo, and nothing is
    // left on the stack.
    EXPECT_FALSE(undo.canUndo()) << "one step";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(panel.dump(), "Other|0|\n");
    // Undone once more, so the file examined below holds the restored rows and not the deletion.
    ASSERT_TRUE(undo.undo());

    // The file holds the restored rows once the library is closed.
    model->close(false);
    model.reset();
    // The order of closing matters: the presenter and the service's pointer to it first, then the
    // queue and the undo stack, whose entries can reach the library, then the preferences and at
    // last the database.
    panel.panel.reset();
    panel.app->services->playlistsPanel.reset();
    panel.settle();
    undo.clear();
    panel.app->preferences.reset();
    panel.app->libraryDatabase.reset();
    // The sqlite shell is another process, and an open library keeps those out.
    panel.library.db.reset();
    EXPECT_EQ(Testing::sqliteShell(panel.library.path,
                                   "SELECT q.title || ':' || ifnull(p.title, '') FROM playlists q LEFT JOIN playlists p "
                                   "ON p.playlist_id = q.parent_id WHERE q.type IN (0, 2) ORDER BY q.title;"),
              "Folder:\nInside:Folder\nOther:\n");
    EXPECT_EQ(Testing::sqliteShell(panel.library.path,
                                   "SELECT t.title FROM playlists_tracks pt JOIN tracks t USING (track_id) "
                                   "ORDER BY pt.position;"),
              "two\none\n");
}

// --- playlist files -------------------------------------------------------------------------------

namespace {

// A library track for a file that exists under the library's folder.
std::int64_t saveFileTrack(Panel& panel, const std::string& relative)
{
    // Writes a real file, so the track points at something that exists. The content is not audio:
    // these tests look files up by their path and do not play them.
    const std::string path = panel.library.dir.file(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "audio";
    Data::TrackSourceInfo info;
    info.location = "file://" + path;
    // The title is the file's name without its extension, for example "b c" for "music/b c.flac".
    info.title = std::filesystem::path(path).stem().string();
    Data::Track track = Data::Track::createFileTrack(info);
    EXPECT_TRUE(track.save(panel.library.db.get()));
    // Gives -1 if no row was written; the failed save has already been reported by then.
    return track.track_id.value_or(-1);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary, so line ends and bytes that are not UTF-8 reach the file as the test spells them.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The remote events of a popup, without the progress steps (their number depends on how fast
// the reader goes), as "kind:text" lines.
std::vector<std::string> popupEvents(const Remote::RecordingRemoteControl& remote)
{
    std::vector<std::string> lines;
    for (const auto& event : remote.events()) {
        // Steps are left out here; a test that cares about them reads the events directly.
        if (event.kind == "progress") continue;
        // The end's texts are the popup's, checked there.
        std::string line = event.kind + ":" + (event.kind == "endProgress" ? std::string() : event.text);
        // The first button's label is appended, so a line reads "setButtons:" followed by the
        // label.
        if (event.kind == "setButtons" && !event.buttons.empty()) line += event.buttons[0];
        lines.push_back(line);
    }
    return lines;
}

bool waitForImportEnd(PlaylistsPanelPresenter& presenter)
{
    // The queue must keep running while the import works, because its steps and its end are shown
    // from the main thread. The flag is atomic since the reader may change it from another thread.
    return Dispatch::MainQueue::instance().runUntil([&] { return !presenter.importRunning.load(); },
                                                    std::chrono::minutes(2));
}

// An import of "One" (`firstEntries`) and "Two" (the library's "a.flac") started with `remote`
// listening, once the first file's subtitle shows.
PlaylistsPanelPresenter& startTwoFileImport(Panel& panel, const std::shared_ptr<Remote::RecordingRemoteControl>& remote,
                                            const std::string& firstEntries)
{
    // Set before the import starts, so that the recorder hears the popup being shown.
    panel.app->remoteControl = remote;
    saveFileTrack(panel, "music/a.flac");
    writeFile(panel.library.dir.file("lists/One.m3u"), firstEntries);
    writeFile(panel.library.dir.file("lists/Two.m3u"), "../music/a.flac\n");
    auto& presenter = panel.start();
    EXPECT_TRUE(presenter.importPlaylists({panel.library.dir.file("lists/One.m3u"), panel.library.dir.file("lists/Two.m3u")}));
    // The popup opens with an empty message, so a filled one means that the first file has begun.
    // The function returns here with the import still running.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return panel.app->currentPopup && !panel.app->currentPopup->message.empty(); }, std::chrono::minutes(1)));
    return presenter;
}

}  // namespace

TEST(PlaylistsPanel, AnImportOfTwoFilesReportsTheirMissingEntriesAndKeepsWhatWasFound)
{
    Panel panel;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    panel.app->remoteControl = remote;
    // The three files cover a subfolder, a space in a name and a letter outside ASCII.
    const auto a = saveFileTrack(panel, "music/sub/a.flac");
    const auto b = saveFileTrack(panel, "music/b c.flac");
    const auto c = saveFileTrack(panel, "music/caf\xC3\xA9.flac");
    // An M3U8 with absolute, relative and "file://" entries, and two that are nowhere.
    writeFile(panel.library.dir.file("lists/First.m3u8"),
              "#EXTM3U\n#EXTINF:12,Song A\n" + panel.library.dir.file("music/sub/a.flac") +
                  "\n#EXTINF:5,Gone\n/nowhere/gone.flac\n../music/b c.flac\n"
                  "#EXTINF:30,Online\ntidal://track/999\n");
    // An ISO-8859-1 ".m3u" by another player, one entry missing.
    writeFile(panel.library.dir.file("lists/Second.m3u"),
              "#EXTM3U\r\n#EXTINF:3,Caf\xE9\r\n../music/caf\xE9.flac\r\n#EXTINF:4,Lost\r\n../music/lost.flac\r\n");
    // Removes a stored choice of encoding, so the second file is read as an import would read it
    // with nothing set.
    Util::UserDefaults::removeValue("UseUTF8forM3U");
    auto& presenter = panel.start();
    ASSERT_TRUE(presenter.importPlaylists(
        {panel.library.dir.file("lists/First.m3u8"), panel.library.dir.file("lists/Second.m3u")}));
    // Refused while the first import runs, so two imports cannot share one popup.
    EXPECT_FALSE(presenter.importPlaylists({panel.library.dir.file("lists/First.m3u8")}));
    ASSERT_TRUE(waitForImportEnd(presenter));

    // One block for each list, with the title and the path below it. An online entry shows the
    // service's name where the path would be, and a relative path is joined to the list's folder
    // without removing the "..".
    const std::string report = "Playlist \"First\"\n    Gone\n        /nowhere/gone.flac\n    Online\n        TIDAL\n\n"
                               "Playlist \"Second\"\n    Lost\n        " +
                               panel.library.dir.file("lists/../music/lost.flac");
    // Two missing in the first list and one in the second make 3.
    const auto above = Util::fillPlaceholders(localizedString("PlaylistsImportEndMissed"), {"3"});
    ASSERT_TRUE(panel.app->currentPopup);
    EXPECT_TRUE(panel.app->currentPopup->completed);
    EXPECT_EQ(panel.app->currentPopup->aboveText, above);
    EXPECT_EQ(panel.app->currentPopup->resultText, report);
    EXPECT_EQ(panel.app->currentPopup->bottomText, localizedString("PlaylistsImportEndBottom"));
    const auto subtitle = [](const char* number, const char* name) {
        return Util::fillPlaceholders(localizedString("PlaylistsImportSubTitleMultiple"), {number, "2", name});
    };
    EXPECT_EQ(popupEvents(*remote),
              (std::vector<std::string>{"show:", "updateText:" + subtitle("1", "First"),
                                        "updateText:" + subtitle("2", "Second"),
                                        "updateText:" +
                                            Util::fillPlaceholders(localizedString("PlaylistsImportSubtitleEndMultiple"), {"2"}),
                                        "endProgress:", "setButtons:" + localizedString("OkButton")}));
    // Each file's popup starts with an empty progress line; the reader's steps follow, as many as
    // the main queue had time to show: a counting step runs its bar over the file's entries.
    bool reset = false;
    // Progress events are checked by their limits and not by their number, since that depends on
    // timing.
    for (const auto& event : remote->events()) {
        if (event.kind != "progress") continue;
        reset = reset || (event.total == 0 && event.current == 0 && event.text.empty());
        if (event.total == 0) continue;
        // The first list has four entries and the second two; found and missing ones count alike.
        EXPECT_TRUE(event.total == 4 || event.total == 2) << event.total;
        EXPECT_LE(event.current, event.total);
        EXPECT_EQ(event.text.rfind(std::to_string(event.total) + " ", 0), 0u) << event.text;
    }
    EXPECT_TRUE(reset);

    // The file is read from outside below, so what holds the database goes first and the database
    // last.
    panel.panel.reset();
    panel.app->preferences.reset();
    panel.app->libraryDatabase.reset();
    panel.library.db.reset();
    // Each playlist holds just the tracks found, in the order of its list: a and b for the first,
    // c for the second, whose name came in as ISO-8859-1 and had to be converted to match the
    // file.
    EXPECT_EQ(Testing::sqliteShell(panel.library.path,
                                   "SELECT p.title || ':' || group_concat(pt.track_id, ',') FROM playlists p JOIN "
                                   "(SELECT * FROM playlists_tracks ORDER BY position) pt USING (playlist_id) "
                                   "GROUP BY p.playlist_id ORDER BY p.title;"),
              "First:" + std::to_string(a) + "," + std::to_string(b) + "\nSecond:" + std::to_string(c) + "\n");
}

TEST(PlaylistsPanel, OneImportedFileIsNamedByItsStemAndAReportWithOneEntrySaysSo)
{
    struct Case {
        std::string fileName;
        std::string contents;
        std::string subtitleName;
        std::string above;
    };
    // A name that is nothing but ".m3u" has no extension by the rules of std::filesystem, so its
    // stem is the whole name. One missing entry uses a wording of its own without a number.
    const std::vector<Case> cases = {
        {"Road Trip.m3u8", "../music/a.flac\n", "Road Trip", localizedString("PlaylistsImportSuccess")},
        {".m3u", "#EXTINF:1,Nowhere\n/nowhere.flac\n../music/a.flac\n", ".m3u",
         localizedString("PlaylistsImportEndMissedOne")},
    };
    for (const auto& c : cases) {
        Panel panel;
        auto remote = std::make_shared<Remote::RecordingRemoteControl>();
        panel.app->remoteControl = remote;
        saveFileTrack(panel, "music/a.flac");
        const std::string path = panel.library.dir.file("lists/" + c.fileName);
        writeFile(path, c.contents);
        auto& presenter = panel.start();
        // With a single file the subtitle has neither number nor total, and no closing subtitle
        // follows.
        ASSERT_TRUE(presenter.importPlaylists({path}));
        ASSERT_TRUE(waitForImportEnd(presenter));
        EXPECT_EQ(popupEvents(*remote),
                  (std::vector<std::string>{
                      "show:", "updateText:" + Util::fillPlaceholders(localizedString("PlaylistsImportSubtitleSingle"),
                                                                      {c.subtitleName}),
                      "endProgress:", "setButtons:" + localizedString("OkButton")}))
            << c.fileName;
        ASSERT_TRUE(panel.app->currentPopup);
        EXPECT_EQ(panel.app->currentPopup->aboveText, c.above) << c.fileName;
        // The playlist gets the same name as the subtitle shows.
        EXPECT_EQ(Testing::queryText(*panel.library.db, "SELECT title FROM playlists WHERE type = 0"), c.subtitleName);
    }
}

TEST(PlaylistsPanel, ACancelledImportClosesThePopupReadsNoFurtherFileAndTheNextImportRuns)
{
    Panel panel;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto& presenter = startTwoFileImport(panel, remote, "../music/a.flac\n");
    // Cancel is pressed as soon as the first file's subtitle shows.
    ASSERT_TRUE(panel.app->currentPopup);
    // Copied, because pressing the button closes the popup that holds the function.
    const auto press = panel.app->currentPopup->onButton;
    press(0, std::string());
    // Cancelling does not end the import on the spot: the reader still has to notice it, and the
    // running flag falls only then.
    ASSERT_TRUE(waitForImportEnd(presenter));
    EXPECT_FALSE(panel.app->currentPopup);
    const auto events = popupEvents(*remote);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "close:");
    // A cancelled import closes its popup and shows no report.
    EXPECT_EQ(std::count(events.begin(), events.end(), "endProgress:"), 0);
    // The second list was not begun. Nothing is said of the first, which may or may not have been
    // finished when the button was pressed.
    EXPECT_EQ(Testing::queryInt(*panel.library.db, "SELECT COUNT(*) FROM playlists WHERE title = 'Two'"), 0);

    // The cancellation must not carry over: the same list that was skipped is imported in full
    // this time.
    ASSERT_TRUE(presenter.importPlaylists({panel.library.dir.file("lists/Two.m3u")}));
    ASSERT_TRUE(waitForImportEnd(presenter));
    ASSERT_TRUE(panel.app->currentPopup);
    EXPECT_EQ(panel.app->currentPopup->aboveText, localizedString("PlaylistsImportSuccess"));
    EXPECT_EQ(Testing::queryInt(*panel.library.db, "SELECT COUNT(*) FROM playlists WHERE title = 'Two'"), 1);
}

TEST(PlaylistsPanel, APopupThatReplacedTheImportsIsLeftAloneAndTheImportStillEnds)
{
    Panel panel;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto& presenter = startTwoFileImport(panel, remote, "../music/a.flac\n/nowhere.flac\n");
    ASSERT_TRUE(panel.app->currentPopup);
    int answered = 0;
    // Another popup takes the place of the import's while the import is still running, as any
    // question of the application could.
    panel.app->showPopup("Other", "Another question", {"OK"}, [&](int) { ++answered; });
    const auto other = panel.app->currentPopup;
    // Taken after the new popup was shown, so its own events are already included and any growth
    // would come from the import.
    const auto eventsBefore = remote->events().size();
    ASSERT_TRUE(waitForImportEnd(presenter));
    // The very same popup object, not just one with the same text; the checks after it show that
    // the import wrote nothing into it.
    EXPECT_EQ(panel.app->currentPopup, other);
    EXPECT_EQ(other->message, "Another question");
    EXPECT_FALSE(other->completed);
    EXPECT_EQ(other->buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(remote->events().size(), eventsBefore) << "remote clients are told nothing of the import any more";
    // Both files were read: the question stopped nothing.
    EXPECT_EQ(Testing::queryInt(*panel.library.db, "SELECT COUNT(*) FROM playlists WHERE title IN ('One', 'Two')"), 2);
}

TEST(PlaylistsPanel, AnImportWhosePanelWentAwayEndsWithoutTouchingThePopupOrTheLibrary)
{
    Panel panel;
    saveFileTrack(panel, "music/a.flac");
    writeFile(panel.library.dir.file("lists/One.m3u"), "../music/a.flac\n");
    panel.start();
    // Kept weak before the presenter is dropped, so the call below gets a reference that has
    // already expired.
    std::weak_ptr<PlaylistsPanelPresenter> weak = panel.panel;
    panel.app->beginProgressOperation(std::string(), std::string(), nullptr);
    const auto popup = panel.app->currentPopup;
    panel.panel.reset();
    // Calls the reading part directly, as its thread would run it after the panel has gone.
    PlaylistsPanelPresenter::importPlaylistFiles({panel.library.dir.file("lists/One.m3u")}, weak, nullptr);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(panel.app->currentPopup, popup);
    // No subtitle was set, so the import stopped before the first file and not just before the
    // end.
    EXPECT_TRUE(popup->message.empty());
    EXPECT_EQ(Testing::queryInt(*panel.library.db, "SELECT COUNT(*) FROM playlists WHERE title = 'One'"), 0);
}

TEST(PlaylistsPanel, ExportsWriteOnlyPlainAndSmartPlaylistsInTheOrderTheLibraryShowsThem)
{
    Panel panel;
    const auto a = saveFileTrack(panel, "music/a.flac");
    const auto b = saveFileTrack(panel, "music/b.flac");
    const auto c = saveFileTrack(panel, "music/c.flac");
    // Rules read the library's own tracks.
    Testing::execSql(*panel.library.db, "UPDATE tracks SET source = 0");
    const auto plain = panel.save("Plain");
    // The order b, c, a matches neither the names nor the sort set below, so each of the two
    // orders can be recognised in the file.
    ASSERT_TRUE(Data::Playlist(panel.library.db.get(), plain).replaceTracks({b, c, a}));
    Data::Playlist smart(panel.library.db.get());
    smart.title = "Smart";
    smart.type = PlaylistType::smart;
    // Every track: its title is not "none".
    smart.predicateText = Data::Predicate::toJsonText(
        Data::Predicate(Data::PredicateExpression::forKey(Data::PredicateKey::title),
                        Data::PredicateExpression(std::string("none")), Data::ComparisonType::notEqualTo));
    ASSERT_TRUE(smart.save());
    const auto folder = panel.save("Folder", PlaylistType::folder);
    // File location, descending.
    panel.app->preferences->setLibraryTrackListSortDescriptors({{31, false}});
    auto& presenter = panel.start();
    // Reads the file names back and skips the lines beginning with "#", so just the entries and
    // their order are compared.
    const auto locations = [&](const std::string& path) {
        std::ifstream in(path);
        std::string line, names;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') names += std::filesystem::path(line).filename().string() + " ";
        return names;
    };
    struct Case {
        std::int64_t id;
        bool sortManual;
        std::string expected;  // empty: no file
    };
    // With sortManual off a plain playlist keeps its own order b, c, a; with it on the library's
    // sort applies, by location descending: c, b, a. A smart playlist has no order of its own and
    // follows the library's sort in any case.
    const std::vector<Case> cases = {
        {plain, false, "b.flac c.flac a.flac "},
        {plain, true, "c.flac b.flac a.flac "},
        {*smart.playlistId, false, "c.flac b.flac a.flac "},
        {folder, false, ""},
        {-5, false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        panel.app->preferences->setValue("LibraryTrackListSortManualPlaylists", c.sortManual ? "1" : "0");
        const std::string path = panel.library.dir.file("out/" + std::to_string(n++) + ".m3u8");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // False for a folder and for an id that does not exist, and the next line makes sure that
        // no empty file is left behind.
        EXPECT_EQ(presenter.exportPlaylist(c.id, path, true, false), !c.expected.empty());
        EXPECT_EQ(std::filesystem::exists(path), !c.expected.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(locations(path), c.expected) << path;
        }
    }
}

TEST(PlaylistsPanel, AnExportedM3u8LoadsInAMusicDaemonWithTheSameFiles)
{
    // A missing program is a failure here and not a skipped test.
    if (!Testing::mpdAvailable()) FAIL() << "mpd or mpc missing";
    Panel panel;
    std::vector<std::int64_t> ids;
    // A subfolder with a space, a letter outside ASCII and a comma, since each could be written in
    // a way another program does not read.
    for (const char* name : {"music/Disc 1/01 caf\xC3\xA9.flac", "music/02, with comma.flac"}) {
        const std::string path = panel.library.dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The daemon has to recognise the files as audio, so real ones are made: 0.2 seconds long.
        ASSERT_EQ(Testing::runPeer({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "trim", "0", "0.2"}).exitStatus, 0);
        Data::TrackSourceInfo info;
        info.location = "file://" + path;
        info.title = name;
        Data::Track track = Data::Track::createFileTrack(info);
        ASSERT_TRUE(track.save(panel.library.db.get()));
        ids.push_back(*track.track_id);
    }
    const auto id = panel.save("Daemon");
    // The reverse of the order in which the tracks were saved, so the daemon's queue shows that
    // the playlist's order was exported.
    ASSERT_TRUE(Data::Playlist(panel.library.db.get(), id).replaceTracks({ids[1], ids[0]}));
    auto& presenter = panel.start();
    // Saved in the daemon's music folder, where it reads playlist files of any kind.
    const std::string lists = panel.library.dir.file("playlists");
    std::filesystem::create_directories(lists);
    // Paths relative to the list work here because the list lies in the same folder as the music.
    ASSERT_TRUE(presenter.exportPlaylist(id, panel.library.dir.file("music/export.m3u8"), true, false));

    Testing::MpdPeer mpd(panel.library.dir.file("music"), lists, panel.library.dir.path().string());
    ASSERT_TRUE(mpd.started()) << mpd.log();
    Testing::PeerResult loaded;
    const auto queue = mpd.loadedFiles("export.m3u8", &loaded);
    EXPECT_EQ(loaded.exitStatus, 0) << loaded.errors;
    EXPECT_EQ(queue, "02, with comma.flac\nDisc 1/01 caf\xC3\xA9.flac\n");
}

// --- drops of tracks ------------------------------------------------------------------------------

namespace {

std::string droppedJson(Data::Track track)
{
    // Writes the track as the drag does, so the drop is tested with JSON from the program itself
    // and not with text made up for the test.
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    track.toJson(writer, false, false);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string droppedReference(std::int64_t id)
{
    // Names a library row by its id and has neither title nor location, so the receiver must look
    // the row up.
    return R"({"objectSourceIntId":0,"type":1,"track_id":)" + std::to_string(id) + R"(,"totalTime":60})";
}

std::string droppedServiceTrack(Streaming::Service service, const std::string& id)
{
    Data::Track track;
    track.type = Data::TrackType::streamingTrack;
    // Marks a track that comes from the service and is not a row of the library.
    track.objectSource = Data::ObjectSource::streamingTemp;
    track.service = service;
    track.locationDevOrStreamingId = id;
    track.title = "Streamed " + id;
    return droppedJson(std::move(track));
}

std::string droppedArray(const std::vector<std::string>& elements)
{
    std::string text = "[";
    // The text starts with the bracket alone, so a length above 1 means that an element came
    // before and a comma is needed. No elements give "[]".
    for (const auto& element : elements) text += (text.size() > 1 ? "," : "") + element;
    return text + "]";
}

// A panel with plain, smart and folder playlists, the library tracks "t0" and one that came
// from TIDAL ("s9"), and a signed-in TIDAL whose cache lists the user's "p1" and a shared "sh".
struct DropPanel {
    // Declared first and so destroyed last: the client's threads are joined in the destructor's
    // body while the panel still exists.
    Panel panel;
    std::shared_ptr<PlaylistClient> client = std::make_shared<PlaylistClient>();
    std::int64_t plain = 0, smart = 0, folder = 0, track = 0, fromTidal = 0;

    DropPanel()
    {
        auto& db = *panel.library.db;
        track = Testing::insertTrack(db, "t0", Testing::insertAlbum(db, "Album"));
        Data::Track streamed;
        streamed.type = Data::TrackType::streamingTrack;
        streamed.objectSource = Data::ObjectSource::streamingTemp;
        streamed.service = Streaming::Service::TIDAL;
        streamed.locationDevOrStreamingId = "s9";
        streamed.title = "From TIDAL";
        EXPECT_TRUE(streamed.save(&db));
        // This track is a row of the library and also carries a TIDAL id, so it fits playlists of
        // both kinds.
        fromTidal = streamed.track_id.value_or(-1);
        plain = panel.save("Plain");
        smart = panel.save("Smart", PlaylistType::smart);
        folder = panel.save("Folder", PlaylistType::folder);
        std::vector<Data::Playlist> cached;
        for (const auto& [id, type] : {std::pair{"p1", PlaylistType::streamingNormal}, {"sh", PlaylistType::streamingShared}}) {
            Data::Playlist listed(Streaming::Service::TIDAL, id);
            listed.title = id;
            listed.type = type;
            cached.push_back(listed);
        }
        // The cache is filled before the panel starts. The two entries differ in type, and that is
        // how a drop tells a playlist of the user's own from a shared one.
        client->replaceCachedUserPlaylists(cached);
        panel.useTidalClient(client);
        panel.start();
    }
    ~DropPanel() { client->join(); }
};

}  // namespace

TEST(PlaylistsPanel, EachPlaylistTakesOnlyTheDroppedTracksItCanHold)
{
    DropPanel drops;
    const auto tidal = [](const char* id) { return Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, id); };
    // The id of a real plain playlist with the iTunes flag set, so an answer of true would mean
    // the flag was overlooked.
    PlaylistRef iTunes = localPlaylistRefForTest(drops.plain);
    iTunes.isItunes = true;
    const std::string radio = droppedArray({droppedJson(Controller::radioStreamTrack("http://host/live"))});
    const std::string library = droppedArray({droppedReference(drops.track)});
    const std::string fromTidal = droppedArray({droppedReference(drops.fromTidal)});
    const std::string tidalTrack = droppedArray({droppedServiceTrack(Streaming::Service::TIDAL, "s2")});
    const std::string qobuzTrack = droppedArray({droppedServiceTrack(Streaming::Service::Qobuz, "q1")});
    // The first element cannot be read as a track. One good element is enough for the drop to be
    // taken.
    const std::string brokenThenGood = droppedArray({R"({"type":"x","track_id":[]})", droppedReference(drops.track)});
    struct Case {
        const char* what;
        PlaylistRef target;
        std::string payload;
        bool taken;
    };
    // A plain library playlist takes whatever can be resolved to a track: a radio, a row of the
    // library or a track of any service. A service's own playlist takes tracks with an id of that
    // same service, which includes a library row that came from it. The other targets take
    // nothing, whatever is dropped.
    const std::vector<Case> cases = {
        {"plain, a radio alone", localPlaylistRefForTest(drops.plain), radio, true},
        {"plain, a library track by reference", localPlaylistRefForTest(drops.plain), library, true},
        {"plain, a service track", localPlaylistRefForTest(drops.plain), qobuzTrack, true},
        {"plain, a broken element then a good one", localPlaylistRefForTest(drops.plain), brokenThenGood, true},
        {"plain, an empty array", localPlaylistRefForTest(drops.plain), "[]", false},
        {"plain, no array", localPlaylistRefForTest(drops.plain), R"({"type":1})", false},
        {"plain, a row that does not exist", localPlaylistRefForTest(drops.plain), droppedArray({droppedReference(987654)}),
         false},
        {"smart", localPlaylistRefForTest(drops.smart), library, false},
        {"folder", localPlaylistRefForTest(drops.folder), library, false},
        {"iTunes", iTunes, library, false},
        {"gone", localPlaylistRefForTest(987654), library, false},
        {"own service playlist, its service's track", tidal("p1"), tidalTrack, true},
        {"own service playlist, another service's track", tidal("p1"), qobuzTrack, false},
        {"own service playlist, a library track", tidal("p1"), library, false},
        {"own service playlist, a library track from it", tidal("p1"), fromTidal, true},
        {"shared service playlist", tidal("sh"), tidalTrack, false},
        {"service playlist not in the cache", tidal("zz"), tidalTrack, false},
        {"service root", tidal(""), tidalTrack, false},
        {"playlist of a service without a client", Controller::makeStreamingPlaylistRef(Streaming::Service::Qobuz, "p1"),
         qobuzTrack, false},
    };
    // Validation only answers the question, so one panel can serve all the cases.
    for (const auto& c : cases) EXPECT_EQ(drops.panel.panel->validateTracksDrop(c.target, c.payload), c.taken) << c.what;
}

TEST(PlaylistsPanel, ADropOnAServicePlaylistSendsOnlyThatServicesTracksInOrder)
{
    DropPanel drops;
    // Of the four dropped tracks the Qobuz one and the plain library one have no TIDAL id and fall
    // out. The library track that came from TIDAL is sent as "s9", after "s2", as dropped.
    drops.panel.panel->acceptTracksDrop(
        Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1"),
        droppedArray({droppedServiceTrack(Streaming::Service::TIDAL, "s2"), droppedServiceTrack(Streaming::Service::Qobuz, "q1"),
                      droppedReference(drops.fromTidal), droppedReference(drops.track)}));
    // Two joins, because the answer of one request may start the next on a new thread, and a join
    // takes only the threads that exist when it begins.
    drops.client->join();
    drops.client->join();
    ASSERT_EQ(drops.client->sent.size(), 1u);
    EXPECT_EQ(drops.client->sent[0], (std::vector<std::string>{"s2", "s9"}));
}

TEST(PlaylistsPanel, ARadioDroppedOnAPlaylistJoinsTheLibraryAndItsUndoTakesItOutOfThePlaylistOnly)
{
    DropPanel drops;
    auto& db = *drops.panel.library.db;
    const auto tracksBefore = Testing::queryInt(db, "SELECT COUNT(*) FROM tracks");
    drops.panel.panel->acceptTracksDrop(
        localPlaylistRefForTest(drops.plain),
        droppedArray({droppedJson(Controller::radioStreamTrack("http://host/live")), droppedReference(drops.track)}));
    // The radio becomes one new row, while the library track dropped with it is used as it is.
    EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM tracks"), tracksBefore + 1);
    // The newest row has the highest id, so this is the station just added.
    const auto station = Testing::queryInt(db, "SELECT MAX(track_id) FROM tracks");
    std::vector<std::int64_t> now;
    for (const auto& entry : Data::Playlist(&db, drops.plain).trackEntries()) now.push_back(entry.trackId);
    EXPECT_EQ(now, (std::vector<std::int64_t>{station, drops.track}));
    ASSERT_TRUE(drops.panel.app->undoStack->canUndo());
    drops.panel.app->undoStack->undo();
    drops.panel.settle();
    // One undo takes out both dropped tracks.
    EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM playlists_tracks"), 0);
    // The station's row is still there with its address, so the undo touched the playlist and not
    // the library.
    EXPECT_EQ(Testing::queryText(db, "SELECT location_rel_path FROM tracks WHERE track_id = " + std::to_string(station)),
              "http://host/live");
}

TEST(PlaylistsPanel, ADroppedFolderIsReadOffTheMainThreadAndAddsEachRegularAudioFileOnceThroughLinksAndLoops)
{
    DropPanel drops;
    Testing::TempDir dir;
    const std::string album = dir.path().string() + "/Album";
    std::filesystem::create_directories(album + "/Disc 2");
    Testing::makeTaggedFlac(album + "/one.flac", {{"TITLE", "One"}});
    Testing::makeTaggedFlac(album + "/Disc 2/two.flac", {{"TITLE", "Two"}});
    // A link back up the tree, a second way into the same folder, and a FIFO that would
    // block any reader.
    std::filesystem::create_directory_symlink(album, album + "/Disc 2/loop");
    // Disc 2 can now be reached directly and through "again", and "loop" leads back to Album.
    // Following links without remembering visited folders would add files twice or never end.
    std::filesystem::create_directory_symlink(album + "/Disc 2", album + "/again");
    // Its name looks like audio, but opening a FIFO for reading waits for a writer, so the type
    // has to be checked before the file is opened.
    ASSERT_EQ(mkfifo((album + "/pipe.flac").c_str(), 0600), 0);
    auto sync = Data::LocalLibraryMediaSync::create(nullptr, false);
    // The folder reading is done by the sync service, which gets its readers here and is then
    // registered with the services for the panel to find.
    Controller::installFolderSyncReaders(*sync);
    drops.panel.app->services->folderSync = sync;

    Data::Track folder;
    folder.type = Data::TrackType::fileTrack;
    folder.objectSource = Data::ObjectSource::fileTemp;
    // The dropped element stands for the folder through its bookmark and has no track data of its
    // own.
    folder.locationBookmark = Util::bookmarkForPath(album);
    auto& undo = *drops.panel.app->undoStack;
    drops.panel.panel->acceptTracksDrop(localPlaylistRefForTest(drops.plain), droppedArray({droppedJson(folder)}));
    // The drop returns before the folder is read. The undo entry appears once the tracks are in,
    // so it serves as the sign that the work is done.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return undo.canUndo(); }, std::chrono::seconds(30)));

    // From here on things are let go in the order of their use: presenter, queue, undo entries,
    // sync service, registry, preferences, database.
    drops.panel.panel.reset();
    drops.panel.settle();
    undo.clear();
    drops.panel.app->services->folderSync.reset();
    // The registry reads the stored sign-ins as it goes, through preferences that hold the
    // library by reference: it goes before the library does.
    drops.panel.app->services->streamingRegistry.reset();
    drops.panel.app->preferences.reset();
    drops.panel.app->libraryDatabase.reset();
    drops.panel.library.db.reset();
    // Two files, each once, with the one in the subfolder first; the links and the FIFO added
    // nothing.
    EXPECT_EQ(Testing::sqliteShell(drops.panel.library.path,
                                   "SELECT t.title FROM playlists_tracks pt JOIN tracks t USING (track_id) "
                                   "ORDER BY pt.position;"),
              "Two\nOne\n");
}

TEST(PlaylistsPanel, APictureIsSetAndRemovedWithUndoAndRedoAndBytesThatAreNoPictureChangeNothing)
{
    Panel panel;
    const auto id = panel.save("Pictured");
    const auto folder = panel.save("Folder", PlaylistType::folder);
    auto& presenter = panel.start();
    auto& undo = *panel.app->undoStack;
    const std::string jpegPath = panel.library.dir.file("cover.jpg");
    Testing::makePicture(jpegPath, 16, 16, "red");
    std::ifstream jpegFile(jpegPath, std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(jpegFile)), std::istreambuf_iterator<char>());
    PlaylistTreeNode node;
    node.ref = localPlaylistRefForTest(id);
    node.type = PlaylistType::normal;
    // The picture's id and the folder as one text: "-/top" for no picture at the top level. One
    // comparison then covers both, and an undo that moved the playlist as well would be seen.
    const auto state = [&] {
        return Testing::queryText(*panel.library.db,
                                  "SELECT ifnull(image_id, '-') || '/' || "
                                  "ifnull((SELECT parent_id FROM playlists WHERE playlist_id = " +
                                      std::to_string(id) + "), 'top') FROM playlists WHERE playlist_id = " +
                                      std::to_string(id));
    };
    // An empty vector means removal. Without a picture there is nothing to remove, so the answer
    // is false and no undo entry is made.
    EXPECT_FALSE(presenter.setPlaylistImage(node, {})) << "no picture to remove";
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(presenter.setPlaylistImage(node, jpeg));
    const auto first = state();
    // The same bytes again still make a new picture row, so undo has two different ids to choose
    // between.
    ASSERT_TRUE(presenter.setPlaylistImage(node, jpeg));
    const auto second = state();
    EXPECT_NE(first, second) << "a new row each time";
    EXPECT_FALSE(presenter.setPlaylistImage(node, {'n', 'o', 't'})) << "not a picture";
    EXPECT_EQ(state(), second);
    ASSERT_TRUE(presenter.setPlaylistImage(node, {}));
    const auto removed = state();
    // Only the picture's part is compared here, a dash for none.
    EXPECT_EQ(removed.substr(0, 2), "-/");
    // A move in between: the undo puts back the picture alone.
    ASSERT_TRUE(presenter.movePlaylist(id, false, folder));
    ASSERT_TRUE(undo.undo());  // the move
    ASSERT_TRUE(undo.undo());  // the removal
    EXPECT_EQ(state(), second);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(state(), first);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(state(), second);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(state(), removed);
    // Two pictures were stored and two rows remain: undo and redo only change which one the
    // playlist points to, so a row must not be deleted while an entry may still need it.
    EXPECT_EQ(Testing::queryInt(*panel.library.db, "SELECT COUNT(*) FROM images"), 2) << "picture rows are kept";
    // Folders take pictures; service and iTunes rows do not.
    PlaylistTreeNode folderNode;
    folderNode.ref = localPlaylistRefForTest(folder);
    folderNode.type = PlaylistType::folder;
    EXPECT_TRUE(presenter.setPlaylistImage(folderNode, jpeg));
    // The folder that just took a picture refuses it once its reference is marked as an iTunes
    // one.
    folderNode.ref.isItunes = true;
    EXPECT_FALSE(presenter.setPlaylistImage(folderNode, jpeg));
    PlaylistTreeNode service;
    service.ref = Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1");
    service.type = PlaylistType::streamingNormal;
    EXPECT_FALSE(presenter.setPlaylistImage(service, jpeg));
}

namespace {

// A TIDAL playlist of five tracks handed out two at a time, with one picture address.
class PagedPlaylistClient final : public Streaming::UnavailableServiceClient {
public:
    explicit PagedPlaylistClient(std::string picture)
        : UnavailableServiceClient(Streaming::Service::TIDAL), m_picture(std::move(picture))
    {
    }
    // The answering threads use this object, so they have to end before its members go.
    ~PagedPlaylistClient() override { join(); }
    // The most tracks the service gives at once. It makes the panel ask in steps of two.
    std::int32_t maxItemCount() const override { return 2; }
    bool isLoggedIn() const override { return true; }
    void getPlaylist(const std::string& id, std::int64_t offset, std::int64_t limit, PlaylistCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            // Records each page as "offset+limit" when it is asked for, so the list shows the
            // order of the requests and not of the answers.
            requests.push_back(std::to_string(offset) + "+" + std::to_string(limit));
        }
        answers.run([this, id, offset, limit, callback] {
            Data::Playlist playlist(Streaming::Service::TIDAL, id);
            playlist.title = "Long Online";
            playlist.description = "Five tracks";
            // Each page states the full count of 5, from which the reader can tell that more pages
            // are to come.
            playlist.trackCount = 5;
            playlist.largeImageUrls = {m_picture};
            playlist.mediumImageUrls = {m_picture};
            playlist.smallImageUrls = {m_picture};
            auto tracks = std::make_shared<std::vector<Data::Track>>();
            // The range stops at the fifth track: offset 4 with limit 2 gives x4 alone.
            for (std::int64_t n = offset; n < std::min<std::int64_t>(offset + limit, 5); ++n) {
                Data::Track track;
                track.type = Data::TrackType::streamingTrack;
                track.objectSource = Data::ObjectSource::streamingTemp;
                track.service = Streaming::Service::TIDAL;
                track.locationDevOrStreamingId = "x" + std::to_string(n);
                track.title = "Online " + std::to_string(n);
                tracks->push_back(track);
            }
            playlist.streamingTracks = tracks;
            // The callback is called twice with the same page. If the second answer were used,
            // tracks would be copied twice or a page requested again.
            callback(true, &playlist);
            // A second answer to the same request is not taken.
            callback(true, &playlist);
        });
    }
    void join() { answers.joinAll(); }
    Testing::AnswerThreads answers;
    std::mutex mutex;
    std::vector<std::string> requests;

private:
    std::string m_picture;
};

}  // namespace

TEST(PlaylistsPanel, AServicePlaylistIsCopiedPageByPageAsALibraryPlaylistAndItsUndoDeletesOnlyTheCopy)
{
    struct Case {
        std::string picture;
        bool keepsPicture;
    };
    // The second case has a picture address that is a local file. The copy is made all the same,
    // but without a picture.
    for (const auto& c : {Case{"https://images.example/p.jpg", true}, Case{"file:///etc/passwd", false}}) {
        Panel panel;
        auto client = std::make_shared<PagedPlaylistClient>(c.picture);
        panel.useTidalClient(client);
        const auto folder = panel.save("Folder", PlaylistType::folder);
        auto& presenter = panel.start();
        auto& db = *panel.library.db;
        // The id is 0 and plays no part, since a service's playlist is told by the flag.
        EXPECT_TRUE(presenter.canCopyPlaylist(0, true, folder)) << "a service playlist copies anywhere";
        EXPECT_FALSE(presenter.copyPlaylist(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1"), 987654))
            << "no such folder";
        // A service number outside the known ones has to be refused before a client is looked up.
        EXPECT_FALSE(presenter.copyPlaylist(
            Controller::makeStreamingPlaylistRef(static_cast<Streaming::Service>(7), "p1"), folder))
            << "no such service";
        // True means the copying has started; the playlist appears only after the pages have been
        // fetched.
        ASSERT_TRUE(presenter.copyPlaylist(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "p1"), folder));
        client->join();
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return Testing::queryInt(db, "SELECT COUNT(*) FROM playlists WHERE title = 'Long Online'") > 0; },
            std::chrono::minutes(1)));
        // Five tracks at two a page take three requests, each starting where the last one ended.
        // The last asks for two although one is left.
        EXPECT_EQ(client->requests, (std::vector<std::string>{"0+2", "2+2", "4+2"}));
        EXPECT_EQ(Testing::queryText(db,
                                     "SELECT group_concat(t.location_dev_or_strmid) FROM (SELECT * FROM playlists_tracks "
                                     "ORDER BY position) pt JOIN tracks t USING (track_id) JOIN playlists p USING "
                                     "(playlist_id) WHERE p.title = 'Long Online'"),
                  "x0,x1,x2,x3,x4");
        // The copy has type 0, an ordinary playlist of the library, with the service's description
        // and inside the folder asked for.
        EXPECT_EQ(Testing::queryText(db, "SELECT description || '/' || type || '/' || parent_id FROM playlists WHERE "
                                         "title = 'Long Online'"),
                  "Five tracks/0/" + std::to_string(folder));
        EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM playlists p JOIN images i USING (image_id) WHERE "
                                        "p.title = 'Long Online'"),
                  c.keepsPicture ? 1 : 0)
            << c.picture;
        // Counted before the undo, which deletes the playlist but must leave the five tracks it
        // brought into the library.
        const auto tracks = Testing::queryInt(db, "SELECT COUNT(*) FROM tracks");
        ASSERT_TRUE(panel.app->undoStack->undo());
        EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM playlists WHERE title = 'Long Online'"), 0);
        EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM tracks"), tracks) << "the tracks stay in the library";
        ASSERT_TRUE(panel.app->undoStack->redo());
        // The redo writes the playlist back with all five entries and needs no new fetch, as the
        // queue is not run again.
        EXPECT_EQ(Testing::queryInt(db, "SELECT COUNT(*) FROM playlists_tracks pt JOIN playlists p USING (playlist_id) "
                                        "WHERE p.title = 'Long Online'"),
                  5);
    }
}

TEST(PlaylistsPanel, AStoredPictureIsScaledDownToItsLimitAndTheSelectedBoxShowsIt)
{
    Panel panel;
    const auto id = panel.save("Wide");
    auto& presenter = panel.start();
    PlaylistTreeNode node;
    node.ref = localPlaylistRefForTest(id);
    node.type = PlaylistType::normal;
    struct Case {
        const char* name;
        int width, height;
        int storedWidth, storedHeight;
    };
    // The height is fitted first: a landscape picture over the limit both ways stays wider.
    const std::vector<Case> cases = {
        {"small enough: kept as it is", 300, 200, 300, 200},
        {"too wide", 3000, 1000, 2000, 667},
        {"too tall", 1000, 3000, 667, 2000},
        {"too large both ways, fitted by its height", 4000, 3000, 2667, 2000},
    };
    for (const auto& c : cases) {
        const std::string path = panel.library.dir.file(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        Testing::makePicture(path, c.width, c.height, "blue");
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The same playlist is used for all sizes, so each picture replaces the one before and the
        // box must not show an old one.
        ASSERT_TRUE(presenter.setPlaylistImage(node, bytes)) << c.name;
        presenter.selectPlaylist(node.ref);
        const auto box = presenter.selectedBoxState();
        ASSERT_TRUE(box) << c.name;
        ASSERT_FALSE(box->picture.empty()) << c.name << ": the box shows the stored picture";
        EXPECT_FALSE(box->pictureCleared) << c.name;
        // Decoded from the bytes the box holds, so the size is that of the stored picture and not
        // a figure kept beside it.
        const auto stored = Platform::VipsPicture::decode(box->picture.data(), box->picture.size());
        EXPECT_EQ(stored.width(), c.storedWidth) << c.name;
        EXPECT_EQ(stored.height(), c.storedHeight) << c.name;
        // Stored as JPEG whatever came in.
        EXPECT_EQ(box->picture[0], 0xFF) << c.name;
        EXPECT_EQ(box->picture[1], 0xD8) << c.name;
    }
    ASSERT_TRUE(presenter.setPlaylistImage(node, {}));
    const auto cleared = presenter.selectedBoxState();
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->picture.empty());
    // An empty picture alone could also mean that none was read; this flag tells the box that
    // there is none to show.
    EXPECT_TRUE(cleared->pictureCleared);
}

namespace {

// The listener's own TIDAL playlist and one of someone else's, as the loopback service lists
// them; each leaves the list once the service is sent its deletion or its unfollowing.
class ServicePlaylistDeletion : public Testing::Tidal::TidalFixture {
protected:
    void SetUp() override
    {
        // The base sets up the services first, so the routes below have something to be added to.
        TidalFixture::SetUp();
        api.route("/v1/users/123/playlistsAndFavoritePlaylists", [this](const Testing::LoopbackRequest&) {
            // The list is read here and changed by the deletion handlers below, so both take the
            // same lock.
            std::lock_guard lock(listedMutex);
            std::string items;
            // Builds the answer from what is left in the map, so a playlist deleted at the service
            // is missing from the next fetch.
            for (const auto& [id, entry] : listed) items += std::string(items.empty() ? "" : ",") + entry;
            return Testing::LoopbackReply::make(
                200, R"({"totalNumberOfItems":)" + std::to_string(listed.size()) + R"(,"items":[)" + items + "]}");
        });
        for (const auto& [id, path] : {std::pair<std::string, std::string>{"own-1", "/api/tidalhires/playlists/own-1"},
                                       {"theirs-2", "/api/tidalhires/users/123/favorites/playlists/theirs-2"}})
            account.route(path, [this, id = id](const Testing::LoopbackRequest& request) {
                // Only a DELETE removes the entry; any other request to the same path gets an
                // empty success and changes nothing.
                if (request.method == "DELETE") {
                    std::lock_guard lock(listedMutex);
                    listed.erase(id);
                }
                return Testing::LoopbackReply::make(200, "");
            });
    }
    void TearDown() override
    {
        // The panel goes first, because it uses the client that the base takes down next.
        panel.release();
        TidalFixture::TearDown();
    }
    // The account service's edits since `from`, as "METHOD target".
    std::vector<std::string> editsSince(std::size_t from) const
    {
        std::vector<std::string> edits;
        const auto requests = account.requests("/api/tidalhires/");
        // Starts at the number of requests seen before, so edits of an earlier case are left out.
        // Plain reads are skipped, since a refresh may add any number of them.
        for (std::size_t i = from; i < requests.size(); ++i)
            if (requests[i].method != "GET") edits.push_back(requests[i].method + " " + requests[i].target);
        return edits;
    }
    // Returns a pointer into the presenter's tree, good only until the next rebuild, or null when
    // the row is not there. The library's root is passed over, since it is not a streaming one.
    const PlaylistTreeNode* shown(PlaylistsPanelPresenter& presenter, const std::string& name) const
    {
        for (const auto& root : presenter.roots)
            if (root.type == PlaylistType::sourceGroup && root.ref.isStreaming && root.ref.service == Streaming::Service::TIDAL)
                for (const auto& node : root.children)
                    if (node.name == name) return &node;
        return nullptr;
    }

    std::mutex listedMutex;
    // The first playlist's creator is 123, the user in the paths above, and the second's is 5.
    // That difference is what makes one the listener's own and the other shared.
    std::map<std::string, std::string> listed = {
        {"own-1", R"({"playlist":{"uuid":"own-1","title":"Mine","creator":{"id":123}}})"},
        {"theirs-2", R"({"playlist":{"uuid":"theirs-2","title":"Theirs","type":"EDITORIAL","creator":{"id":5}}})"},
    };
    Panel panel;
};

}  // namespace

// The panel deletes the listener's own service playlist at the service and unfollows one of
// someone else's; neither is ever sent the other's request.
TEST_F(ServicePlaylistDeletion, TheOwnPlaylistIsDeletedAndSomeoneElsesUnfollowed)
{
    webSignIn();
    {
        // Shared with the callback, so the promise still exists if the answer comes after this
        // block has been left early.
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        client->getUserPlaylistsCached([promise](bool ok) { promise->set_value(ok); });
        ASSERT_TRUE(Testing::Tidal::awaitValue(future));
    }
    panel.useTidalClient(client);
    auto& presenter = panel.start();
    bool found = false;
    // The cached list was fetched above, so the rows can be added without waiting for another
    // fetch.
    presenter.addStreamingPlaylists(*client, found, false);

    struct Case {
        const char* name;
        PlaylistType type;
        const char* title;
        const char* text;
        std::string request;
    };
    // The title, the text and the request all depend on whose playlist it is, so each case checks
    // the three together.
    const std::vector<Case> cases = {
        {"Mine", PlaylistType::streamingNormal, "StrmPlaylistDeleteConfirmTitle", "PlaylistDeleteConfirmText",
         "DELETE /api/tidalhires/playlists/own-1"},
        {"Theirs", PlaylistType::streamingShared, "StrmPlaylistUnsubsConfirmTitle", "StrmPlaylistUnsubsConfirmText",
         "DELETE /api/tidalhires/users/123/favorites/playlists/theirs-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlaylistTreeNode* node = shown(presenter, c.name);
        ASSERT_TRUE(node);
        ASSERT_EQ(node->type, c.type);
        // The number of requests so far; whatever comes after it belongs to this deletion.
        const std::size_t before = account.requests("/api/tidalhires/").size();
        // Drops the popup of the case before, so the one found after the call must be new.
        panel.app->currentPopup.reset();
        presenter.deletePlaylist(*node);
        ASSERT_TRUE(panel.app->currentPopup);
        EXPECT_EQ(panel.app->currentPopup->title, localizedString(c.title));
        EXPECT_EQ(panel.app->currentPopup->message, PlaylistsPanelPresenter::confirmationText(c.text, c.name));
        panel.app->currentPopup->onButton(1, "");
        auto& main = Dispatch::MainQueue::instance();
        // The request goes over a real connection on another thread, so the queue runs until the
        // service has seen it.
        ASSERT_TRUE(main.runUntil([&] { return !editsSince(before).empty(); }, std::chrono::seconds(60)));
        ASSERT_EQ(editsSince(before), std::vector<std::string>{c.request});
        // Gone from the panel once the service's list, fetched again after the edit, leaves it out.
        ASSERT_TRUE(main.runUntil([&] { return shown(presenter, c.name) == nullptr; }, std::chrono::seconds(60)));
        // Checked again after the refresh: neither a repeated deletion nor the other kind of
        // request may have followed.
        EXPECT_EQ(editsSince(before), std::vector<std::string>{c.request});
    }
}

}  // namespace TestFile_presenters_playlists_PlaylistsPanelPresenterTest
