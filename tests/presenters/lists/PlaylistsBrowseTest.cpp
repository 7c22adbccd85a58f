// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists browse page over a real library file, an iTunes/Music library in memory and
// scripted service clients answering on their own threads: the tiles and groups of each kind
// of page, their order, opening a tile, the scroll position, the reload per change set, and
// the deletion of selected tiles with its confirmations, preference and service calls.

#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "presenters/lists/TrashAndItunesQueries.h"
#include "presenters/pages/StackSection.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/pages/AnswerThreads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_PlaylistsBrowseTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// A signed-in service whose playlist edits and refreshes answer on a thread of their own; each
// call is logged as "delete id", "unsubscribe id" or "refresh".
class BrowsedServiceClient final : public Streaming::UnavailableServiceClient {
public:
    explicit BrowsedServiceClient(Service service) : UnavailableServiceClient(service) {}
    bool isLoggedIn() const override { return loggedIn; }
    double playlistImageAspectRatio() const override { return aspectRatio; }
    // The outcome is copied from editOk when the call is made, so a test sets editOk before the
    // deletion; changing it afterwards does not alter an answer already on its way. The closure
    // touches no member of the client.
    void deletePlaylist(const std::string& id, ResultCallback callback) override
    {
        m_answer("delete " + id, [callback, ok = editOk] { callback(ok); });
    }
    void unsubscribePlaylist(const std::string& id, ResultCallback callback) override
    {
        m_answer("unsubscribe " + id, [callback, ok = editOk] { callback(ok); });
    }
    // Unlike the edits, this answer reads refreshOk and afterRefresh on the answering thread,
    // without the mutex. Set both before the action that leads to a refresh.
    void getUserPlaylistsCached(ResultCallback callback) override
    {
        m_answer("refresh", [this, callback] {
            // A failed refresh leaves the cache empty, as the real clients do.
            if (refreshOk) replaceCachedUserPlaylists(afterRefresh);
            else forgetCachedUserPlaylists();
            // Called after the cache has been replaced or forgotten, so a completion that reads
            // the cached playlists sees the state the refresh left.
            callback(refreshOk);
        });
    }
    // Answers any id with the same two tracks and ignores the two numeric arguments.
    void getPlaylist(const std::string& id, std::int64_t, std::int64_t, PlaylistCallback callback) override
    {
        m_answer("get " + id, [this, id, callback] {
            Data::Playlist playlist(serviceId(), id);
            playlist.type = Data::PlaylistType::streamingNormal;
            auto tracks = std::make_shared<std::vector<Data::Track>>(2);
            (*tracks)[0].title = "one";
            (*tracks)[1].title = "two";
            playlist.streamingTracks = tracks;
            // The callback gets a pointer to a local of this closure. It is valid during the call,
            // so a receiver must copy what it keeps; the track list itself is shared and can be
            // held longer.
            callback(true, &playlist);
        });
    }
    // Hands out a copy taken under the lock, because a completion may log a further call from an
    // answering thread while the test thread is looking.
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::size_t callCount()
    {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }
    // A playlist of the user's own (true) or followed.
    void cache(std::vector<std::tuple<std::string, std::string, bool>> playlists)
    {
        std::vector<Data::Playlist> records;
        for (const auto& [id, title, own] : playlists) {
            Data::Playlist record(serviceId(), id);
            record.title = title;
            // The type is what tells the two deletions apart: the tests see streamingNormal lead
            // to "delete" and streamingShared to "unsubscribe".
            record.type = own ? Data::PlaylistType::streamingNormal : Data::PlaylistType::streamingShared;
            records.push_back(record);
        }
        // Fills the cache directly, without a logged call, so a test's expected calls start from
        // an empty log.
        replaceCachedUserPlaylists(records);
    }

    bool loggedIn = true;
    double aspectRatio = 2.0;
    bool editOk = true;
    bool refreshOk = true;
    std::vector<Data::Playlist> afterRefresh;

private:
    // Logs the call before its answer can start, so once an answer has arrived its call is in the
    // log. The lock is released before the thread is started, leaving the mutex free for an answer
    // that makes another call.
    void m_answer(std::string call, std::function<void()> answer)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_threads.run(std::move(answer));
    }
    // The mutex and the log are declared before m_threads. Members are destroyed in reverse order,
    // so they are still there while the answering threads are being finished.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    // An answer's closure may hold the client's last owner (a completion that keeps the
    // client for the refresh after it): the client then goes on that answer's own thread,
    // which is let go rather than joined.
    Testing::AnswerThreads m_threads;
};

// An iTunes/Music library in memory whose opening can be held back; openings are counted.
class HeldItunesLibrary final : public Platform::ITunesLibraryReader {
public:
    // Blocks the calling thread while the library is held, so it has to run on another thread than
    // the one that will call hold(false). It returns the shared library itself and not a snapshot,
    // so tests change the playlists between openings.
    std::shared_ptr<const Platform::ITunesLibrary> open() override
    {
        std::unique_lock lock(m_mutex);
        // Counted and announced before the wait: that is how waitForOpens can see an opening that
        // has begun but is still held back.
        ++m_opens;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !held; });
        return library;
    }
    void hold(bool on)
    {
        std::lock_guard lock(m_mutex);
        held = on;
        m_changed.notify_all();
    }
    int opens()
    {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }
    // Compares with the total since construction, not with openings from now on. With one fetch
    // done, waiting for the next one means a count of 2. There is no time limit, so a missing
    // opening hangs the test.
    void waitForOpens(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_opens >= count; });
    }

    std::shared_ptr<Platform::ITunesLibrary> library = std::make_shared<Platform::ITunesLibrary>();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool held = false;
    int m_opens = 0;
};

// One confirmation the page asked for, kept instead of shown. Nothing happens until the test calls
// answer with a button's index in buttons and the state of the check box.
struct Popup {
    std::string title, text;
    std::vector<std::string> buttons;
    bool checkBox = false;
    std::function<void(int, bool)> answer;
};

// Each test gets its own library file, preferences and lists of what the page asked its host to
// do. The test thread plays the main thread, so posted work runs when the test pumps the queue.
struct PlaylistsBrowse : ::testing::Test {
    PlaylistsBrowse() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    // Drops tasks still queued, so none runs in a later test. The destructor's body runs before
    // the members are destroyed, so the database and clients still exist at that point.
    ~PlaylistsBrowse() override { Dispatch::MainQueue::instance().clear(); }

    // Saves a row and returns its id. A failed save is reported but does not stop the test; the id
    // is then 0 if none was given.
    std::int64_t playlist(const std::string& title, Data::PlaylistType type = Data::PlaylistType::normal,
                          std::optional<std::int64_t> parent = std::nullopt)
    {
        Data::Playlist record(database.get());
        record.title = title;
        record.type = type;
        record.parentId = parent;
        EXPECT_TRUE(record.save()) << title;
        return record.playlistId.value_or(0);
    }
    // Registers both a logged-in client and credentials, since the page wants both before it shows
    // a service. Signing in again to the same service replaces its client.
    std::shared_ptr<BrowsedServiceClient> signIn(Service service, std::vector<std::tuple<std::string, std::string, bool>> playlists)
    {
        auto client = std::make_shared<BrowsedServiceClient>(service);
        client->cache(std::move(playlists));
        clients[service] = client;
        credentials.insert(service);
        return client;
    }
    // The callbacks hold the fixture by pointer, and the database, preferences and iTunes library
    // are taken as they are now. A test that replaces the database must therefore build a new
    // model afterwards.
    PlaylistsBrowseHost host()
    {
        PlaylistsBrowseHost made;
        made.database = database;
        made.preferences = preferences;
        made.iTunes = iTunes;
        // Looked up at each call, so a service added to or erased from the map after the model was
        // made counts from the next fetch.
        made.client = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            const auto found = clients.find(service);
            return found == clients.end() ? nullptr : found->second;
        };
        made.hasCredentials = [this](Service service) { return credentials.count(service) > 0; };
        made.navigate = [this](const Data::NavItem& item) { opened.push_back(item); };
        made.ask = [this](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                          std::function<void(int)> answer) {
            // The plain question has no check box, so its answer is wrapped to the common form and
            // the second argument is dropped.
            popups.push_back({title, text, buttons, false, [answer](int button, bool) { answer(button); }});
        };
        made.askWithCheckBox = [this](const std::string& title, const std::string& text,
                                      const std::vector<std::string>& buttons, std::function<void(int, bool)> answer) {
            popups.push_back({title, text, buttons, true, answer});
        };
        // Does the real removal as well as recording the id, so tests can check both the request
        // and the row. An id with no row is recorded and nothing more.
        made.deleteLocalPlaylist = [this](std::int64_t id) {
            deleted.push_back(id);
            Data::Playlist record(database.get());
            if (record.reload(id)) record.remove();
        };
        made.servicePlaylistsChanged = [this](Service service) { refreshed.push_back(service); };
        return made;
    }
    // The section is taken by value because its kind is filled in here; callers set just the
    // fields that choose the page.
    std::shared_ptr<PlaylistsBrowseListModel> make(Data::StackSection section)
    {
        section.kind = PlaylistsBrowseListModel::kContentKind;
        return std::make_shared<PlaylistsBrowseListModel>(nullptr, ListModelMode::RemoteRequest, section, host());
    }
    static Data::StackSection topPage()
    {
        Data::StackSection section;
        section.otherStringId = "root";
        return section;
    }
    // Runs the main queue until the fetch has answered, for a minute at most. The assertion ends
    // this helper, not the calling test, so a timeout shows up as a failure followed by the test's
    // later checks.
    void fetch(PlaylistsBrowseListModel& model)
    {
        bool done = false;
        model.fetchItems([&](bool) { done = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    }
    std::string page(PlaylistsBrowseListModel& model)
    {
        // Shared with the callback instead of captured by reference, so a reply arriving after the
        // timeout still has somewhere to go.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(0, 100, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        return replies->empty() ? std::string() : replies->front();
    }

    // The order of these members matters: the path needs the directory, the database the path and
    // the preferences the database. Destruction goes the other way, so the fixture lets go of the
    // database before the directory is removed.
    Testing::TempDir dir;
    std::string path = dir.file("library.sqlite");
    std::shared_ptr<Data::LibraryDatabase> database{Testing::makeNewLibrary(path)};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*database);
    std::shared_ptr<HeldItunesLibrary> iTunes = std::make_shared<HeldItunesLibrary>();
    std::map<Service, std::shared_ptr<BrowsedServiceClient>> clients;
    std::set<Service> credentials;
    std::vector<Data::NavItem> opened;
    std::vector<Popup> popups;
    std::vector<std::int64_t> deleted;
    std::vector<Service> refreshed;
};

std::vector<std::string> titles(const PlaylistsBrowseListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

// Writes each group as its heading, first index and end index, the end being one past the last
// tile. "Qobuz 2-3" is therefore a single tile, at index 2.
std::vector<std::string> groups(const PlaylistsBrowseListModel& model)
{
    std::vector<std::string> found;
    for (const auto& section : model.sections)
        found.push_back(section.heading + " " + std::to_string(section.first) + "-" + std::to_string(section.end));
    return found;
}

void addItunesPlaylist(Platform::ITunesLibrary& library, std::int64_t id, const std::string& name,
                       std::optional<std::int64_t> parent = std::nullopt,
                       Platform::ITunesPlaylistKind kind = Platform::ITunesPlaylistKind::regular)
{
    Platform::ITunesPlaylist playlist;
    playlist.persistentId = id;
    playlist.name = name;
    playlist.parentId = parent;
    playlist.kind = kind;
    library.playlists.push_back(playlist);
}

}  // namespace

// Each case builds a new library and compares the groups as text. Two local playlists and one
// Qobuz list give "0-2" and "2-3": each group starts where the one before it ends.
TEST_F(PlaylistsBrowse, TheTopPageGroupsLocalItunesTheReferenceServiceThenTheOthers)
{
    const std::string mine = Util::localizedString("SourceListMyPlaylists");
    const std::string itunes = Util::localizedString("PlaylistsItunes");
    struct Case {
        const char* behaviour;
        bool local, itunesSynchronised;
        std::vector<Service> signedIn;
        Service reference;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"local playlists alone: one section, no groups", true, false, {}, Service::Qobuz, {}},
        {"local and one service", true, false, {Service::Qobuz}, Service::Qobuz,
         {mine + " 0-2", "Qobuz 2-3"}},
        {"no local playlists: the iTunes root and the service", false, true, {Service::HRA}, Service::Qobuz,
         {itunes + " 0-1", "HRA-Streaming 1-2"}},
        {"TIDAL as reference with all three signed in", false, false, {Service::Qobuz, Service::HRA, Service::TIDAL},
         Service::TIDAL, {"TIDAL 0-1", "Qobuz 1-2", "HRA-Streaming 2-3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Testing::TempDir caseDir;
        database = std::shared_ptr<Data::LibraryDatabase>(Testing::makeNewLibrary(caseDir.file("l.sqlite")));
        // Preferences are tied to the database they were built on, so they are rebuilt with it,
        // and before any value is set for the case.
        preferences = std::make_shared<Data::LibraryPreferences>(*database);
        clients.clear();
        credentials.clear();
        iTunes->library->playlists.clear();
        // The iTunes playlist is present in every case, but its group is expected only where the
        // synchronisation preference is set. The other cases thus show that the preference
        // decides, not the library's content.
        addItunesPlaylist(*iTunes->library, 9001, "Old mix");
        if (c.itunesSynchronised) preferences->setValue("LibraryLastiTunesSynchronization", "1700000000");
        preferences->setValue("StreamingReferenceService", std::string(Streaming::serviceWord(c.reference)));
        if (c.local) {
            // Saved in the opposite order to the one expected below, so a page in order of
            // creation would fail.
            playlist("b local");
            playlist("A local");
            // Rows of other kinds at the top level never show on the top page.
            playlist("Queue", Data::PlaylistType::playingQueue);
        }
        for (Service service : c.signedIn)
            signIn(service, {{"s" + std::to_string(static_cast<int>(service)), std::string(Streaming::serviceDisplayName(service)) + " list", true}});
        // A service with credentials but signed out, and one signed in without credentials,
        // give nothing.
        auto out = std::make_shared<BrowsedServiceClient>(Service::Qobuz);
        // Applies to the cases that do not sign in to Qobuz. It has credentials and a cached
        // playlist but is logged out, and the check at the end of the loop makes sure its "hidden"
        // tile is not shown.
        if (clients.find(Service::Qobuz) == clients.end()) {
            out->loggedIn = false;
            out->cache({{"x", "hidden", true}});
            clients[Service::Qobuz] = out;
            credentials.insert(Service::Qobuz);
        }
        auto model = make(topPage());
        fetch(*model);
        EXPECT_EQ(groups(*model), c.expected);
        if (c.local) {
            // Stops here if tiles are missing, as the next two lines index into the list.
            ASSERT_GE(model->items.size(), 2u);
            EXPECT_EQ(model->items[0].title, "A local");
            EXPECT_EQ(model->items[1].title, "b local");
        }
        for (const auto& tile : model->items) EXPECT_NE(tile.title, "hidden");
    }
}

TEST_F(PlaylistsBrowse, TilesAreWrittenAsPlaylistsAndServiceTilesSortStablyByFoldedTitle)
{
    const std::int64_t folder = playlist("Folder", Data::PlaylistType::folder);
    playlist("Inside", Data::PlaylistType::normal, folder);
    // Covers the sort and one exclusion: "Alpha" and "beta" differ in case, "same" and "Same" are
    // equal once folded, and the entry with an empty id must give no tile.
    signIn(Service::TIDAL, {{"t1", "beta", true}, {"t2", "same", true}, {"t3", "Alpha", true},
                            {"t4", "Same", false}, {"t5", "alpha2", true}, {"", "no id", true}});
    auto model = make(topPage());
    fetch(*model);
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"Folder", "Alpha", "alpha2", "beta", "same", "Same"}));
    // Equal folded titles stay in the service's order, load after load.
    fetch(*model);
    // The local folder takes index 0 and the three lower titles 1 to 3, which leaves the equal
    // pair at 4 and 5.
    EXPECT_EQ(model->items[4].streamingId, "t2");
    EXPECT_EQ(model->items[5].streamingId, "t4");

    // Many equal titles: an unstable sort would shuffle them between loads.
    std::vector<std::tuple<std::string, std::string, bool>> many;
    // The spellings alternate, so a comparison by bytes would put the twenty "Many" before the
    // twenty "many" and break the m0, m1, m2 order expected below.
    for (int i = 0; i < 40; ++i) many.emplace_back("m" + std::to_string(i), i % 2 ? "Many" : "many", true);
    signIn(Service::Qobuz, many);
    fetch(*model);
    std::vector<std::string> order;
    for (const auto& tile : model->items)
        if (tile.service == Service::Qobuz) order.push_back(tile.streamingId);
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], "m" + std::to_string(i));
    // Takes the forty tiles away again, so the page text below describes just the folder and the
    // TIDAL playlists.
    clients.erase(Service::Qobuz);
    credentials.erase(Service::Qobuz);
    fetch(*model);

    const std::string json = page(*model);
    EXPECT_NE(json.find("\"objectType\":\"playlist\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"objectSource\":\"library\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"album_id\":" + std::to_string(folder) + ","), std::string::npos) << json;
    EXPECT_NE(json.find("\"imageUri\":\"localdb://playlistimage/" + std::to_string(folder) + "\""), std::string::npos);
    EXPECT_NE(json.find("\"groupPredValue\":\"folder\",\"canFavorite\":false,\"favorite\":false"), std::string::npos);
    EXPECT_NE(json.find("\"service\":\"tidal\""), std::string::npos) << json;
    // The child of the folder is in the library but belongs to the folder's page, so its title
    // must not appear anywhere in the top page's text.
    EXPECT_EQ(json.find("Inside"), std::string::npos);

    // The folder's own page shows every child, whatever its kind.
    playlist("Queue inside", Data::PlaylistType::playingQueue, folder);
    Data::StackSection inside;
    inside.integerId = folder;
    auto folderPage = make(inside);
    fetch(*folderPage);
    EXPECT_EQ(titles(*folderPage), (std::vector<std::string>{"Inside", "Queue inside"}));
    // One kind of content needs no headings, as with local playlists alone on the top page.
    EXPECT_TRUE(folderPage->sections.empty());
}

TEST_F(PlaylistsBrowse, PageKindsHeightsAndTheScrollPosition)
{
    signIn(Service::HRA, {{"h1", "Mine", true}});
    Data::StackSection service;
    service.service = Service::HRA;
    auto servicePage = make(service);
    auto top = make(topPage());
    servicePage->itemSize = top->itemSize = 190.0;
    // The top page uses a fixed ratio of 1.5, giving about 196.7. The service page uses its
    // client's ratio of 2.0: 190 / 2 + 70 = 165.
    EXPECT_DOUBLE_EQ(top->viewHeight(), 190.0 / 1.5 + 70.0);
    EXPECT_DOUBLE_EQ(servicePage->viewHeight(), 165.0);
    // Checked before any fetch: a service page starts incomplete, while the top page reports
    // itself complete from the start.
    EXPECT_FALSE(servicePage->isComplete());
    EXPECT_TRUE(top->isComplete());
    // Starts as true so that the false below proves the callback ran. The queue is not pumped in
    // between, so the answer has to come during the call itself.
    bool answer = true;
    servicePage->fetchNextPage([&](bool more) { answer = more; });
    EXPECT_FALSE(answer);
    fetch(*servicePage);
    EXPECT_EQ(titles(*servicePage), std::vector<std::string>{"Mine"});

    // The three kinds of page share one stored position.
    EXPECT_EQ(top->savedFirstVisibleItem(), 0u);
    EXPECT_TRUE(servicePage->saveFirstVisibleItem(100000));
    EXPECT_EQ(top->savedFirstVisibleItem(), 100000u);
    // A stored text counts only if the whole of it is a non-negative number. "12x" gives 0 and not
    // 12, and a negative or empty text also falls back to the first tile.
    for (const char* text : {"abc", "12x", "-3", ""}) {
        preferences->setValue("PlaylistsBrowseScrollPosition", text);
        EXPECT_EQ(top->savedFirstVisibleItem(), 0u) << text;
    }
}

TEST_F(PlaylistsBrowse, AFolderTileOpensABrowsePageAndAPlaylistTileItsDetails)
{
    const std::int64_t folder = playlist("Folder", Data::PlaylistType::folder);
    const std::int64_t list = playlist("List");
    auto model = make(topPage());
    fetch(*model);
    model->openItem(0);
    model->openItem(1);
    // There are two tiles, so index 2 is past the end. It must be ignored, which the count of two
    // opened pages confirms.
    model->openItem(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::playlistsBrowse);
    EXPECT_EQ(opened[0].integerId, folder);
    EXPECT_EQ(opened[0].name, "Folder");
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
    // A false option marks a folder of the library. The iTunes folder further down carries true,
    // and without that flag its id would be looked up among the library's own playlists.
    EXPECT_FALSE(opened[0].option);
    EXPECT_EQ(opened[1].viewType, Data::NavViewType::playlistDetails);
    EXPECT_EQ(opened[1].integerId, list);

    // An iTunes folder opens the iTunes folder page, which lists that folder's children.
    addItunesPlaylist(*iTunes->library, 77, "iTunes folder", std::nullopt, Platform::ITunesPlaylistKind::folder);
    addItunesPlaylist(*iTunes->library, 78, "Nested", 77);
    Data::StackSection itunesTop;
    itunesTop.option = true;
    itunesTop.integerId = 0;
    // Built by hand, since navItemFor is static and works from the tile alone, with no model or
    // fetch.
    VignetteItem tile;
    tile.isItunes = true;
    tile.albumId = 77;
    tile.groupPredValue = "folder";
    const Data::NavItem item = PlaylistsBrowseListModel::navItemFor(tile);
    EXPECT_EQ(item.viewType, Data::NavViewType::playlistsBrowse);
    EXPECT_TRUE(item.option);
    // Takes its id and option from the navigation item and not from the test's own numbers, so the
    // check covers the whole way from tile to opened page.
    Data::StackSection itunesFolder;
    itunesFolder.integerId = item.integerId;
    itunesFolder.option = item.option;
    auto nested = make(itunesFolder);
    fetch(*nested);
    EXPECT_EQ(titles(*nested), std::vector<std::string>{"Nested"});
    EXPECT_TRUE(nested->items[0].isItunes);
}

TEST_F(PlaylistsBrowse, ItunesTilesCarryTheirPictureAddressAndFollowOnlyTheirOwnShortcuts)
{
    const std::int64_t local = playlist("Local");
    preferences->setValue("LibraryLastiTunesSynchronization", "1700000000");
    // The two playlists share a number on purpose: the id alone cannot tell them apart, only the
    // id together with isItunes.
    addItunesPlaylist(*iTunes->library, local, "Same id as Local");
    // A persistent id of 2^63 or more reads as a negative number.
    addItunesPlaylist(*iTunes->library, -5, "Negative");
    // Pins the library's playlist and the negative iTunes one, but not the iTunes playlist that
    // has the same number as the first.
    PlaylistRef pinnedLocal;
    pinnedLocal.localId = local;
    PlaylistRef pinnedItunes;
    pinnedItunes.localId = -5;
    pinnedItunes.isItunes = true;
    // The shortcut callback has to be in the host before the model is built, so this test does by
    // hand what make() does, including setting the section's kind.
    auto withShortcuts = host();
    withShortcuts.hasShortcut = [&](const PlaylistRef& ref) { return ref == pinnedLocal || ref == pinnedItunes; };
    Data::StackSection section = topPage();
    section.kind = PlaylistsBrowseListModel::kContentKind;
    auto model = std::make_shared<PlaylistsBrowseListModel>(nullptr, ListModelMode::RemoteRequest, section, withShortcuts);
    fetch(*model);
    // The map points into model->items, so it is good until the next fetch or change of that list.
    std::map<std::string, const VignetteItem*> byTitle;
    for (const auto& tile : model->items) byTitle[tile.title] = &tile;
    ASSERT_EQ(byTitle.size(), 3u);
    EXPECT_TRUE(byTitle["Local"]->favorite);
    EXPECT_FALSE(byTitle["Same id as Local"]->favorite) << "a library playlist's shortcut is not the iTunes one's";
    EXPECT_TRUE(byTitle["Negative"]->favorite);
    // The address carries the signed form of the id. A persistent id of 2^64 - 5, for example, is
    // held and written as -5.
    EXPECT_EQ(byTitle["Negative"]->imageUri, "localdb://iTunesplaylist/-5");
    EXPECT_EQ(byTitle["Same id as Local"]->imageUri, "localdb://iTunesplaylist/" + std::to_string(local));
    // Each iTunes/Music tile can be given a sidebar shortcut, as the panel's rows can.
    for (const char* title : {"Same id as Local", "Negative"}) EXPECT_TRUE(byTitle[title]->canFavorite) << title;
}

TEST_F(PlaylistsBrowse, OneReloadIsPostedPerChangeSetTouchingPlaylists)
{
    Data::StackSection itunesPage;
    itunesPage.option = true;
    auto model = make(itunesPage);
    fetch(*model);
    ASSERT_EQ(iTunes->opens(), 1);
    auto& queue = Dispatch::MainQueue::instance();
    // Held before the changes are reported, so the reload stays in progress while the second
    // change set arrives.
    iTunes->hold(true);
    Data::DbChangeSet changes;
    // Three playlist rows in two spellings of the table name, and a track among them: the names
    // match whatever their case, and the three rows together post one reload.
    changes.deleted = {{"PLAYLISTS", 1}, {"PLAYLISTS", 2}, {"tracks", 3}, {"playlists", 4}};
    model->onDatabaseChanges(changes);
    // The one posted task starts the fetch, held in the iTunes library's opening.
    EXPECT_EQ(queue.runPending(), 1u);
    // The opening happens on another thread, so the test waits for it to begin before going on.
    // The first opening was the fetch above, hence 2.
    iTunes->waitForOpens(2);
    Data::DbChangeSet other;
    other.inserted = {{"TRACKS", 5}};
    // A table whose name merely starts with "playlists" must not count as the playlists table.
    other.updated = {{"playlists_tracks", 6}};
    model->onDatabaseChanges(other);
    EXPECT_EQ(queue.runPending(), 0u);
    iTunes->hold(false);
    ASSERT_TRUE(queue.runUntil([&] { return !model->loading; }, std::chrono::minutes(1)));
    // Runs whatever the finished reload may have posted, so that an extra reload would have its
    // chance to start before the openings are counted.
    queue.runPending();
    EXPECT_EQ(iTunes->opens(), 2);

    // A model gone before its posted reload runs is left alone.
    model->onDatabaseChanges(changes);
    model.reset();
    queue.runPending();
    EXPECT_EQ(iTunes->opens(), 2);
}

TEST_F(PlaylistsBrowse, StreamingTracksAreAnsweredOnTheMainThread)
{
    signIn(Service::Qobuz, {{"q1", "Mine", true}});
    Data::StackSection service;
    service.service = Service::Qobuz;
    auto model = make(service);
    fetch(*model);
    // Serves as the result and as the sign that the answer came. The client answers on a thread of
    // its own, so equality with this thread means the model passed the tracks on through the main
    // queue.
    std::optional<std::thread::id> answeredOn;
    std::vector<Data::Track> tracks;
    model->fetchItemTracks(0, [&](std::vector<Data::Track> given) {
        answeredOn = std::this_thread::get_id();
        tracks = std::move(given);
    });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answeredOn.has_value(); }, std::chrono::minutes(1)));
    EXPECT_EQ(*answeredOn, std::this_thread::get_id());
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].title, "two");
}

TEST_F(PlaylistsBrowse, ItunesTracksInTheUsersSortReadAPlaylistOfAnyLength)
{
    // 60,000 ids written into the statement would pass SQLite's statement length limit.
    std::vector<std::int64_t> ids;
    // Distinct ids that stay far from overflow: the last is about 6e10 above the first, so all of
    // them are negative 64-bit numbers.
    for (std::int64_t i = 0; i < 60000; ++i) ids.push_back(-9000000000000000000LL + i * 1000003);
    const std::int64_t first = Testing::insertTrack(*database, "b first");
    const std::int64_t second = Testing::insertTrack(*database, "a second");
    // Ties the two tracks to places 10 and 59990 of the list, near its two ends, so reading just
    // the first part of a long playlist would miss one of them.
    Testing::execSql(*database, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(ids[10]) +
                                    " WHERE track_id = " + std::to_string(first) + "; UPDATE tracks SET "
                                    "itunes_persistent_id = " + std::to_string(ids[59990]) + " WHERE track_id = " +
                                    std::to_string(second) + ";");
    PositionedTracks found;
    ASSERT_TRUE(database->runSync(
        [&] { return sortItunesPlaylistItems(*database, ids, " ORDER BY tracks.title COLLATE NOCASE", found); }));
    ASSERT_EQ(found.tracks.size(), 2u);
    // Title order puts "a second" first although its id comes much later in the list. The
    // positions number the rows found, 0 and 1, and are not the places 59990 and 10.
    EXPECT_EQ(found.tracks[0].track_id, second);
    EXPECT_EQ(found.positions, (std::vector<std::int64_t>{0, 1}));

    // Through the page: a five-item playlist of which two are in the library, in its order.
    Platform::ITunesPlaylist mix;
    mix.persistentId = 555;
    mix.name = "Mix";
    // The ids 1, 2 and 3 belong to no track in the library and are dropped without leaving gaps,
    // so five entries give two tracks.
    mix.itemPersistentIds = {1, ids[59990], 2, ids[10], 3};
    iTunes->library->playlists.push_back(mix);
    Data::StackSection itunesPage;
    itunesPage.option = true;
    auto model = make(itunesPage);
    fetch(*model);
    ASSERT_EQ(model->items.size(), 1u);
    std::vector<Data::Track> tracks;
    // The queue is not run before the check, so for an iTunes playlist the answer must come before
    // the call returns.
    model->fetchItemTracks(0, [&](std::vector<Data::Track> given) { tracks = std::move(given); });
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].track_id, second);
    EXPECT_EQ(tracks[1].track_id, first);
}

TEST_F(PlaylistsBrowse, DeletionAsksAboutEachTileAndActsOnTheAnswer)
{
    const std::string cancel = Util::localizedString("CancelButton");
    struct Case {
        const char* behaviour;
        bool warningOff;
        const char* tile;  // "local", "own", "followed"
        // An index into the buttons shown: 0 is cancel and 1 the action. The case without a popup
        // has -1 and null keys, which are not read.
        int button;
        bool checked;
        std::size_t popups;
        const char* titleKey;
        const char* buttonKey;
        bool localGone;
        std::vector<std::string> calls;
        bool preferenceOn;
    };
    const std::vector<Case> cases = {
        {"local, confirmed", false, "local", 1, false, 1, "LocalPlaylistDeleteConfirmTitle",
         "PlaylistDeleteConfirmButton", true, {}, false},
        {"local, cancelled with the box: stored, kept", false, "local", 0, true, 1, "LocalPlaylistDeleteConfirmTitle",
         "PlaylistDeleteConfirmButton", false, {}, true},
        {"local, confirmed with the box", false, "local", 1, true, 1, "LocalPlaylistDeleteConfirmTitle",
         "PlaylistDeleteConfirmButton", true, {}, true},
        {"local with the warning off: at once", true, "local", -1, false, 0, nullptr, nullptr, true, {}, true},
        {"own streaming, confirmed", false, "own", 1, false, 1, "StrmPlaylistDeleteConfirmTitle",
         "PlaylistDeleteConfirmButton", false, {"delete s1", "refresh"}, false},
        {"own streaming, cancelled", false, "own", 0, false, 1, "StrmPlaylistDeleteConfirmTitle",
         "PlaylistDeleteConfirmButton", false, {}, false},
        {"followed, confirmed (the warning preference is for local tiles)", true, "followed", 1, false, 1,
         "StrmPlaylistUnsubsConfirmTitle", "StrmPlaylistUnsubsConfirmButton", false, {"unsubscribe s2", "refresh"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        popups.clear();
        deleted.clear();
        refreshed.clear();
        clients.clear();
        // Set afresh for each case, because an earlier one may have stored the check box's answer.
        preferences->setValue("WarningIgnoreDeleteLocalPlaylist", c.warningOff ? "1" : "0");
        const std::int64_t local = playlist("Local \"one\"");
        auto client = signIn(Service::TIDAL, {{"s1", "My list", true}, {"s2", "Their list", false}});
        // Has to be in place before the popup is answered, since the answering thread reads it
        // during the refresh.
        client->afterRefresh = {Data::Playlist(Service::TIDAL, "s2")};
        auto model = make(topPage());
        fetch(*model);
        std::size_t index = 0;
        // The tile is looked up by title, as its index depends on how the page sorts and groups.
        const std::string wanted = std::string(c.tile) == "local" ? "Local \"one\"" : c.tile == std::string("own") ? "My list" : "Their list";
        while (index < model->items.size() && model->items[index].title != wanted) ++index;
        ASSERT_LT(index, model->items.size());
        model->setSelectedIndexes({index});
        ASSERT_TRUE(model->canDelete());
        model->deleteSelection(false);
        ASSERT_EQ(popups.size(), c.popups);
        if (c.popups) {
            const Popup& shown = popups.front();
            EXPECT_EQ(shown.title, Util::localizedString(c.titleKey));
            EXPECT_EQ(shown.buttons, (std::vector<std::string>{cancel, Util::localizedString(c.buttonKey)}));
            EXPECT_EQ(shown.checkBox, std::string(c.tile) == "local");
            EXPECT_NE(shown.text.find(wanted), std::string::npos) << shown.text;
            // For a local tile the removal and the stored preference are complete when this
            // returns; nothing pumps the queue before they are checked.
            shown.answer(c.button, c.checked);
        }
        if (!c.calls.empty()) {
            // The host is told after the refresh has answered, so by then both calls are in the
            // log and can be compared as a whole.
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !refreshed.empty(); },
                                                                  std::chrono::minutes(1)));
            EXPECT_EQ(refreshed, std::vector<Service>{Service::TIDAL});
        }
        EXPECT_EQ(client->calls(), c.calls);
        EXPECT_EQ(Testing::queryInt(*database, "SELECT COUNT(*) FROM playlists WHERE playlist_id = " + std::to_string(local)),
                  c.localGone ? 0 : 1);
        EXPECT_EQ(preferences->getWarningIgnoreDeleteLocalPlaylist(), c.preferenceOn);
        // Leaves no row behind, so the next case finds its own playlist by the same title.
        Testing::execSql(*database, "DELETE FROM playlists;");
    }
}

// The completion of an answer holds the client's last owner: the client goes on the answer's
// own thread, which cannot join itself (that once ended the run with "Resource deadlock
// avoided").
TEST(BrowsedServiceAnswers, AClientWhoseLastOwnerGoesOnItsAnsweringThreadEndsCleanly)
{
    auto client = std::make_shared<BrowsedServiceClient>(Service::Qobuz);
    std::weak_ptr<BrowsedServiceClient> watch = client;
    std::promise<void> answered;
    // The closure owns the client that is running it. Once the test's pointer is reset, destroying
    // the closure is what ends the client.
    client->deletePlaylist("p", [owner = client, &answered](bool) mutable { answered.set_value(); });
    client.reset();
    answered.get_future().wait();
    // The closure, and the client with it, goes once the answering thread unwinds.
    for (int look = 0; look < 6000 && !watch.expired(); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watch.expired());
}

TEST_F(PlaylistsBrowse, AFailedRefreshAfterADeletionLeavesWhatTheListsShow)
{
    auto client = signIn(Service::Qobuz, {{"q1", "Mine", true}});
    client->refreshOk = false;
    Data::StackSection service;
    service.service = Service::Qobuz;
    auto model = make(service);
    fetch(*model);
    model->setSelectedIndexes({0});
    model->deleteSelection(false);
    ASSERT_EQ(popups.size(), 1u);
    popups.front().answer(1, false);
    // The refresh was asked for and failed; its answer comes back to the main queue.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return client->callCount() == 2; },
                                                          std::chrono::minutes(1)));
    // The test's pointer and the one in the map both have to go before the client can end. The
    // queue is run after that, so a notice posted by the failed refresh would be seen.
    client.reset();
    clients.clear();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(refreshed.empty());

    // A failed service call asks for no refresh at all.
    auto failing = signIn(Service::TIDAL, {{"t1", "Other", true}});
    failing->editOk = false;
    Data::StackSection tidal;
    tidal.service = Service::TIDAL;
    auto other = make(tidal);
    fetch(*other);
    other->setSelectedIndexes({0});
    other->deleteSelection(false);
    // The first popup is still in the list, so the one for this tile is the last.
    popups.back().answer(1, false);
    // Emptied first, so that the reset on the next line is not left with the map still owning the
    // client.
    clients.clear();
    failing.reset();  // joins the answering thread
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(refreshed.empty());
}

// Replaces the fetched tiles with a made-up list and checks how the deletion walks a selection:
// one kind of tile is passed over, another ends the walk.
TEST_F(PlaylistsBrowse, TheWalkSkipsItunesTilesAndStopsAtAServiceTileNotInTheCache)
{
    const std::int64_t local = playlist("Local");
    const std::int64_t second = playlist("Second");
    signIn(Service::Qobuz, {{"q1", "Cached", true}});
    auto model = make(topPage());
    fetch(*model);
    // An iTunes tile whose persistent id happens to be a library playlist's id.
    VignetteItem itunes;
    itunes.isItunes = true;
    itunes.isPlaylist = true;
    itunes.albumId = second;
    itunes.title = "From iTunes";
    VignetteItem stale;
    stale.service = Service::Qobuz;
    stale.objectSource = Data::ObjectSource::streamingTemp;
    stale.streamingId = "gone";
    stale.title = "Gone";
    // The braces copy the tiles before the list is replaced, so reading from it here is fine. The
    // result is Local, the iTunes tile, the stale one, then Second; the fetched Qobuz tile is left
    // out.
    model->items = {model->items[0], itunes, stale, model->items[1]};
    // With the warning off a library tile is deleted at once, so the recorded ids show how far the
    // walk went without answering any popup.
    preferences->setValue("WarningIgnoreDeleteLocalPlaylist", "1");
    model->setSelectedIndexes({0, 1});
    // One iTunes tile in the selection is enough to make canDelete false, yet deleteSelection
    // still handles the library tile beside it.
    EXPECT_FALSE(model->canDelete());
    model->deleteSelection(false);
    EXPECT_EQ(deleted, std::vector<std::int64_t>{local});
    // Had the iTunes tile been taken for a library one, its id would have removed this row.
    EXPECT_EQ(Testing::queryInt(*database, "SELECT COUNT(*) FROM playlists WHERE playlist_id = " + std::to_string(second)), 1);

    // The stale service tile ends the walk: the library tile after it is not asked about.
    deleted.clear();
    model->setSelectedIndexes({2, 3});
    model->deleteSelection(false);
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(popups.empty());
}

TEST_F(PlaylistsBrowse, TheConfirmationTextIsCutOnACharacter)
{
    // Two letters, then 600 bytes of euro signs: the room ends inside one of them.
    std::string title = "xy";
    for (int i = 0; i < 200; ++i) title += "\xE2\x82\xAC";
    playlist(title);
    auto model = make(topPage());
    fetch(*model);
    model->setSelectedIndexes({0});
    model->deleteSelection(false);
    ASSERT_EQ(popups.size(), 1u);
    const std::string& text = popups.front().text;
    // At most 299 bytes are kept. A euro sign takes three bytes, so stepping back to the start of
    // one drops two at most, which gives the lower bound of 297.
    EXPECT_LE(text.size(), 299u);
    EXPECT_GE(text.size(), 297u);
    const std::string full = Util::fillPlaceholders(Util::localizedString("PlaylistDeleteConfirmText"), {title});
    // In UTF-8 a byte of the form 10xxxxxx continues a character. Where the euro signs fall
    // depends on the length of the localized wording before the title, so a changed wording can
    // fail here and needs a different number of leading letters.
    ASSERT_EQ(static_cast<unsigned char>(full[299]) & 0xC0, 0x80) << "the fixture must cut inside a character";
    // The shown text has to be an exact beginning of the full one, so nothing may be added at the
    // cut.
    EXPECT_EQ(full.compare(0, text.size(), text), 0);
    // The next byte starts a character: none was split.
    EXPECT_NE(static_cast<unsigned char>(full[text.size()]) & 0xC0, 0x80);
}

}  // namespace TestFile_presenters_lists_PlaylistsBrowseTest
