// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist page over a small library and scripted streaming clients: what a load shows
// for each kind of playlist and stored display, the header after library changes, the
// streaming answer applied on the main queue, and the subscription outcomes.

#include "presenters/pages/PlaylistDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/SortKeys.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalFoldersBrowseListModel.h"
#include "presenters/lists/LocalGenresBrowseListModel.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/TracksLocalListModel.h"
#include "presenters/navigation/PageNavigationHost.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPageFactory.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"
#include "tests/presenters/pages/AnswerThreads.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace TestFile_presenters_pages_PlaylistDetailsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Data::NavViewType;
using Streaming::Service;

namespace {

// A service whose playlist and subscription answers the test writes; each answer comes from
// another thread, as a network reply does.
class ScriptedPlaylistClient final : public Streaming::UnavailableServiceClient {
public:
    // Calls not overridden here keep the behaviour of the base client, so a test scripts only the
    // playlist and subscription answers.
    explicit ScriptedPlaylistClient(Service service) : UnavailableServiceClient(service) {}

    void getPlaylist(const std::string& id, std::int64_t, std::int64_t, PlaylistCallback callback) override
    {
        requested.push_back(id);
        // The record and the outcome are copied on the calling thread before the answer is handed
        // over. A test may then rewrite both for its next case while an earlier answer is still on
        // its way.
        auto record = playlist;
        const bool ok = answerOk;
        // On failure the callback gets a null record. On success the pointer is to the lambda's
        // own copy, so it is good only for the length of the callback.
        m_answer([callback, record, ok] { callback(ok, ok ? &record : nullptr); });
    }
    void subscribePlaylist(const std::string&, ResultCallback callback) override
    {
        // Read on the calling thread like the playlist's outcome. Subscribing and unsubscribing
        // share this one switch.
        const bool ok = subscribeOk;
        m_answer([callback, ok] { callback(ok); });
    }
    void unsubscribePlaylist(const std::string&, ResultCallback callback) override
    {
        const bool ok = subscribeOk;
        m_answer([callback, ok] { callback(ok); });
    }
    void getUserPlaylistsCached(ResultCallback callback) override
    {
        // Unlike the other answers this one comes at once, on the thread that asked. The count
        // lets a test tell whether the service's list was fetched after a subscription.
        ++cacheRefreshes;
        callback(cacheOk);
    }
    Data::Playlist playlist{Service::Qobuz, "p1"};
    bool answerOk = true;
    bool subscribeOk = true;
    bool cacheOk = true;
    std::vector<std::string> requested;
    // Atomic, since the fetch may be asked for on a thread other than the one reading the count.
    std::atomic<int> cacheRefreshes{0};
    // Set while the answer runs: the page must not be touched on that thread.
    std::atomic<bool> answering{false};

private:
    template <typename F>
    void m_answer(F f)
    {
        // The flag is up for exactly the span of the callback, on the answering thread. A header
        // callback that finds it set while off the main thread was called straight from the
        // service's answer.
        m_threads.run([this, f] {
            answering = true;
            f();
            answering = false;
        });
    }
    AnswerThreads m_threads;
};

class FixedItunesLibrary final : public Platform::ITunesLibraryReader {
public:
    std::shared_ptr<const Platform::ITunesLibrary> open() override
    {
        // A new library on each open, with one playlist. Its persistent id 77 is the id the iTunes
        // tests give their page, which is how the title "Road Trip" is found.
        auto library = std::make_shared<Platform::ITunesLibrary>();
        Platform::ITunesPlaylist one;
        one.persistentId = 77;
        one.name = "Road Trip";
        library->playlists = {one};
        return library;
    }
};

// Counts the refreshes of the sidebar's playlist shortcuts.
// A page view that is on screen and draws nothing.
class AppearedView final : public MainStackView {
public:
    bool appeared() const override { return true; }
    void showStackItems(const std::vector<std::optional<StackItemSpec>>&) override {}
    void reloadSectionViews() override {}
    void reloadHeader(bool) override {}
    void showBreadcrumbInfoLine(const std::string&) override {}
    void showSortPopup(const SortPopupSpec&) override {}
    void showHeaderImage(const std::string&) override {}
    void showMoreMenu(const MoreMenuSpec&) override {}
    void showExpansion(std::uint64_t, bool, bool) override {}
};

// A playlists panel's view that shows the selected playlist's box as the window's does: read
// from the presenter at each reload.
class BoxReadingPanelView final : public Playlists::PlaylistsPanelView {
public:
    // Weak, so the view doesn't keep the presenter alive when a test lets go of it.
    std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter;
    std::string boxName;
    std::string boxInfo;
    void reloadOutline() override {}
    void reloadSelectedPlaylistBox() override
    {
        // When there is no presenter or no chosen playlist the last texts stay. The test thus
        // compares what a window would still have on screen, not what the presenter could answer
        // now.
        if (const auto shown = presenter.lock()) {
            if (const auto state = shown->selectedBoxState()) {
                boxName = state->name;
                boxInfo = state->infoText;
            }
        }
    }
    void showSelectedPlaylistInfo(const std::string&, bool) override {}
    void showNewPlaylistEditor(const std::string&, std::size_t, double) override {}
};

class QuietSidebarView final : public SourceListView {
public:
    void reloadOutline() override {}
    void reloadTopLevelItems() override {}
    void setPresenter(SourceListPresenter*) override {}
};

class CountingSidebar final : public SourceListPort {
public:
    // Each call is kept with its flag, so a test can check both how often the shortcuts were
    // refreshed and whether a reload was forced.
    void refreshPlaylistShortcuts(bool forceReload) override { refreshes.push_back(forceReload); }
    std::vector<bool> refreshes;
};

class PlaylistDetailsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The thread running the test becomes the main thread. This comes before anything else is
        // made, because the waits below run posted work on this thread and the pages check which
        // thread they are on.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The fixture's library file owns the database. The deleter does nothing, so dropping the
        // controller's pointer doesn't delete it a second time.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        for (const auto service : Streaming::allServices)
            clients[static_cast<int>(service)] = std::make_shared<ScriptedPlaylistClient>(service);
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = controller->preferences;
        // The registry gets the very objects kept in `clients`, so a test can script a service
        // through its enum number: clients[0] is Qobuz, clients[2] TIDAL.
        setup.makeClient = [this](Service service) { return clients[static_cast<int>(service)]; };
        registry = Streaming::StreamingServiceRegistry::create(setup);
        controller->services = std::make_unique<Services>();
        controller->services->streamingRegistry = registry;
        // Without an iTunes library by default; the iTunes test puts in one of its own.
        controller->services->iTunesLibrary = Platform::unavailableITunesLibrary();

        album = insertAlbum(*library.db, "Quiet Rooms");
        for (int i = 0; i < 3; ++i) tracks.push_back(insertTrack(*library.db, "T" + std::to_string(i), album));
        // The quarter seconds are chosen to show where the cut is made. Two tracks last 123.5
        // seconds and read as 123, three 185.25 and read as 185; cutting each track first would
        // give 122 and 183.
        execSql(*library.db, "UPDATE tracks SET total_time_seconds = 61.75");
        // "Mine" holds two of the three tracks and "Other" the third, so a change can concern one
        // of the playlists and not the other.
        mine = makePlaylist("Mine", {tracks[0], tracks[1]});
        other = makePlaylist("Other", {tracks[2]});
    }
    void TearDown() override
    {
        // Work still queued may refer to the services or the controller, so it is thrown away
        // before they go. The library file is a member of the fixture and outlives all that is
        // released here.
        Dispatch::MainQueue::instance().clear();
        controller->services.reset();
        registry.reset();
        clients = {};
        controller->libraryDatabase.reset();
        controller.reset();
    }

    std::int64_t makePlaylist(const std::string& title, const std::vector<std::int64_t>& entries)
    {
        // The record is saved before its tracks are appended, since saving is what gives it the id
        // returned at the end.
        Data::Playlist record(library.db.get());
        record.title = title;
        // The markup in the description lets the page test see that it is escaped.
        record.description = "<b>" + title + "</b>";
        // EXPECT rather than ASSERT: this function returns a value, and the ASSERT macros can only
        // leave a void function.
        EXPECT_TRUE(record.save());
        EXPECT_TRUE(record.appendTracks(entries));
        return *record.playlistId;
    }

    std::shared_ptr<PlaylistDetailsPage> page(PlaylistRef reference, std::optional<std::int32_t> override = {})
    {
        auto made = std::make_shared<PlaylistDetailsPage>(reference, override);
        made->appController = controller.get();
        // Pages made here share the fixture's two counters, so a test sets them to zero right
        // before the step it wants to measure. The lambdas hold the fixture itself, and a page
        // must not outlive it.
        made->contentChanged = [this](bool) { ++headerChanges; };
        made->moreMenuChanged = [this] { ++menuRebuilds; };
        return made;
    }

    PlaylistRef local(std::int64_t id) { return PlaylistRef{id, "", Service::Qobuz, false, false}; }

    // Loads and waits for the completion and for the header's figures.
    void load(PlaylistDetailsPage& shown)
    {
        bool done = false;
        shown.buildSections([&done] { done = true; });
        // Two conditions, because a build may complete before the counts of the header are read.
        // The minute is only an upper limit: the wait ends as soon as both hold. An ASSERT here
        // leaves this helper, not the test that called it.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done && !shown.headerSublinePending; },
                                                            std::chrono::minutes(1)));
    }

    // Waits until the page shows what the change it was told of left in the library (read on
    // the database thread), then runs what it posted.
    void followed(PlaylistDetailsPage& shown)
    {
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !shown.followsAChange(); },
                                                            std::chrono::minutes(1)));
        // The page may have posted more work while it caught up, such as its header callback, so
        // that is run before the caller looks at the counters.
        settle();
    }

    // Runs what the page posted so far.
    void settle()
    {
        bool marker = false;
        // The marker goes to the main queue behind what is already there. Once it is set, the work
        // posted before it has run; work that another thread posts later is not covered.
        Dispatch::runOnMain([&marker] { marker = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return marker; }, std::chrono::minutes(1)));
    }

    // Declared first and so destroyed last: the controller, the clients and the registry are gone
    // by the time the database is.
    Testing::LibraryFile library;
    std::shared_ptr<AppController> controller;
    // One slot for each service, indexed by the enum number.
    std::array<std::shared_ptr<ScriptedPlaylistClient>, 3> clients;
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    std::int64_t album = 0;
    std::vector<std::int64_t> tracks;
    std::int64_t mine = 0;
    std::int64_t other = 0;
    int headerChanges = 0;
    int menuRebuilds = 0;
};

}  // namespace

TEST(PlaylistInfoLine, JoinsCountsAndATruncatedDurationOnlyWhenThereIsPlayingTime)
{
    using Util::formatDuration;
    using Util::infoLineAlbums;
    using Util::infoLineTracks;
    // The arguments are an optional album count, the track count and the seconds. Without playing
    // time the track count is shown only when there is no album count, as the fourth check shows:
    // two albums and three tracks read as the albums alone.
    EXPECT_EQ(playlistInfoLine(std::nullopt, 0, 0), infoLineTracks(0));
    EXPECT_EQ(playlistInfoLine(std::nullopt, 3, 185.9), infoLineTracks(3) + " - " + formatDuration(185));
    EXPECT_EQ(playlistInfoLine(2, 0, 0), infoLineAlbums(2));
    EXPECT_EQ(playlistInfoLine(2, 3, 0), infoLineAlbums(2));
    EXPECT_EQ(playlistInfoLine(1, 3, 185.2), infoLineAlbums(1) + " - " + infoLineTracks(3) + " - " + formatDuration(185));
}

TEST(PlaylistViewTypes, StoredTextsReadAsTheDisplayOfTheirKind)
{
    // Each row gives the stored text, then the display for a streaming and for an iTunes playlist.
    // A text that is no 32-bit number, such as " 1" or 99999999999, falls back to 2 and 1. A
    // readable 7 or -3 is kept for iTunes but replaced by 2 for streaming.
    const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> cases = {
        {"", 2, 1}, {"1", 1, 1}, {"2", 2, 2}, {"4", 4, 4}, {"7", 2, 7}, {"rows", 2, 1}, {" 1", 2, 1}, {"-3", 2, -3},
        {"99999999999", 2, 1}};
    for (const auto& [stored, streaming, itunes] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(streamingPlaylistViewType(stored), streaming);
        EXPECT_EQ(itunesPlaylistViewType(stored), itunes);
    }
}

TEST(PlaylistActiveFilters, CountsCriteriaAndTheTopRulesOfASmartPlaylist)
{
    using Data::Predicate;
    const Predicate comparison(Data::PredicateExpression::forKey(Data::PredicateKey::genre),
                               Data::PredicateExpression(std::string("Jazz")), Data::ComparisonType::equalTo);
    const Predicate orOfThree(Data::CompoundType::orPredicate, {comparison, comparison, comparison});
    // The negation is looked through: what counts are the two rules of the "and" inside it, so
    // with the two filter columns the sum is 4.
    const Predicate notOfAnd(Data::CompoundType::notPredicate,
                             {Predicate(Data::CompoundType::andPredicate, {comparison, comparison})});
    const Predicate notOfComparison(Data::CompoundType::notPredicate, {comparison});
    const Predicate emptyNot(Data::CompoundType::notPredicate, {});
    // Both columns have a choice and are on each record below, so 2 is the least any case can
    // count.
    const std::vector<Data::FilterBrowserCriterion> twoCriteria = {{0, {"A"}, "Genre"}, {1, {"B"}, "Artist"}};
    // The expected number is 2 for the columns plus the rules at the top: 2 + 3 for the "or" of
    // three, 2 + 1 for a lone comparison. A constant or an empty negation adds none, and a plain
    // playlist's rule is ignored.
    const std::vector<std::tuple<const char*, Data::PlaylistType, std::optional<Predicate>, int>> cases = {
        {"smart or of three", Data::PlaylistType::smart, orOfThree, 5},
        {"smart comparison", Data::PlaylistType::smart, comparison, 3},
        {"not of an and", Data::PlaylistType::smart, notOfAnd, 4},
        {"not of a comparison", Data::PlaylistType::smart, notOfComparison, 3},
        {"empty not", Data::PlaylistType::smart, emptyNot, 2},
        {"constant", Data::PlaylistType::smart, Predicate(true), 2},
        {"a rule on a plain playlist", Data::PlaylistType::normal, orOfThree, 2},
        {"no rule", Data::PlaylistType::smart, std::nullopt, 2},
    };
    for (const auto& [name, type, rule, expected] : cases) {
        SCOPED_TRACE(name);
        Data::Playlist record;
        record.type = type;
        record.filterBrowser = twoCriteria;
        // The rule is handed over as the JSON text a record stores. Without a rule the field stays
        // as the record was made.
        if (rule) record.predicateText = Predicate::toJsonText(*rule);
        EXPECT_EQ(activeFilterCount(record), expected);
    }
}

TEST_F(PlaylistDetailsPageTest, ALibraryPlaylistLoadsItsHeaderSectionAndOneListener)
{
    struct Case {
        const char* name;
        std::int32_t stored;
        std::optional<std::int32_t> override;
        Data::StackContentKind kind;
        int mode;
    };
    // Stored display 1 means rows and gives mode 1, stored 2 means tiles and gives mode 0. The
    // last two cases store one and override it with the other, so the override can't be confused
    // with the stored value.
    const std::vector<Case> cases = {
        {"stored rows", 1, std::nullopt, 38, 1},
        {"stored tiles", 2, std::nullopt, 10, 0},
        {"override wins", 2, 1, 38, 1},
        {"override tiles", 1, 2, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written to the file before the page is made, as the page takes the display from the
        // stored record while it loads.
        execSql(*library.db, "UPDATE playlists SET viewtype = " + std::to_string(c.stored) +
                                 " WHERE playlist_id = " + std::to_string(mine));
        auto shown = page(local(mine), c.override);
        load(*shown);
        ASSERT_EQ(shown->sections.size(), 1u);
        EXPECT_EQ(shown->sections[0].kind, c.kind);
        EXPECT_EQ(shown->sections[0].integerId, mine);
        EXPECT_EQ(shown->vignettesViewType, c.mode);
        // Tiles can be zoomed, rows cannot.
        EXPECT_EQ(shown->zoomable, c.mode == 0);
        EXPECT_EQ(shown->headerType(), PageHeaderType::playlist);
        EXPECT_EQ(shown->headerTitle, "Mine");
        // The description is shown as text, never as markup.
        EXPECT_EQ(shown->headerDetailText, "&lt;b&gt;Mine&lt;/b&gt;");
        EXPECT_EQ(shown->headerImageUrl, "localdb://playlistimage/" + std::to_string(mine));
        // Two tracks of 61.75 seconds make 123.5, shown as 123. As tiles the same line starts with
        // the album count.
        const std::string timed = Util::infoLineTracks(2) + " - " + Util::formatDuration(123);
        EXPECT_EQ(shown->headerSubline, c.mode == 0 ? Util::infoLineAlbums(1) + " - " + timed : timed);
        EXPECT_TRUE(shown->filterable);
        EXPECT_EQ(shown->headerObjectSource, Data::ObjectSource::library);
        EXPECT_TRUE(shown->listensToLibrary());
    }

    // Two loads, one listener: a change reaches the page once.
    auto shown = page(local(mine));
    load(*shown);
    // The second load is the point: had it registered another listener, the change below would
    // count twice.
    load(*shown);
    headerChanges = 0;
    Data::DbChangeSet changes;
    changes.updated.push_back({"playlists", mine});
    shown->onLibraryChanged(changes);
    followed(*shown);
    EXPECT_EQ(headerChanges, 1);
}

TEST_F(PlaylistDetailsPageTest, TheLibraryViewsAndTheSpecialPlaylistsShowTheirOwnHeaders)
{
    // Built through the factory from a navigation item, as the sidebar does it, rather than from a
    // playlist reference. The lambda is called on the spot just to fill in the item.
    const auto albums = buildStackPage(controller.get(), [] {
        Data::NavItem item;
        item.viewType = NavViewType::albumsList;
        return item;
    }(), ListModelMode::App);
    ASSERT_TRUE(albums);
    albums->contentChanged = [](bool) {};
    // This view has no header, so its load must leave the title alone; the text shows whether it
    // did.
    albums->headerTitle = "kept";
    bool done = false;
    // Completed once its record is read on the database thread.
    albums->buildSections([&done] { done = true; });
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    EXPECT_EQ(albums->viewType(), NavViewType::playlistDetails);
    EXPECT_EQ(albums->headerType(), PageHeaderType::none);
    EXPECT_EQ(albums->headerTitle, "kept");
    ASSERT_EQ(albums->sections.size(), 1u);
    EXPECT_EQ(albums->sections[0].kind, 10);
    EXPECT_EQ(albums->vignettesViewType, 0);

    // The hi-res view shows its own name; a playlist of no track shows its count alone.
    const auto hires = Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::hires, *library.db);
    ASSERT_TRUE(hires.playlistId);
    // The stored title is deliberately wrong. If it turned up in the header, the page would have
    // taken the name from the record instead of the localized text. Display 1 keeps the album
    // count out of the info line.
    execSql(*library.db, "UPDATE playlists SET title = 'stored', viewtype = 1 WHERE playlist_id = " +
                             std::to_string(*hires.playlistId));
    auto special = page(local(*hires.playlistId));
    load(*special);
    EXPECT_EQ(special->headerTitle, Util::localizedString("PlaylistLocalSpecialHires"));
    EXPECT_EQ(special->headerSubline, Util::infoLineTracks(0));
    // A library change reads the header through the same fill: the name stays.
    Data::DbChangeSet changes;
    changes.updated.push_back({"playlists", *hires.playlistId});
    special->onLibraryChanged(changes);
    followed(*special);
    EXPECT_EQ(special->headerTitle, Util::localizedString("PlaylistLocalSpecialHires"));

    // A playlist that is gone: nothing but the load's first fields, no listener, completed.
    auto gone = page(local(999999));
    gone->headerTitle = "before";
    // Work left over from the pages before would count as menu rebuilds, so it is run before the
    // counter is cleared.
    settle();
    menuRebuilds = 0;
    load(*gone);
    EXPECT_EQ(gone->headerTitle, "before");
    EXPECT_TRUE(gone->sections.empty());
    EXPECT_FALSE(gone->listensToLibrary());
    // Even a load that finds no playlist rebuilds the menu, exactly once, and completes.
    EXPECT_EQ(menuRebuilds, 1);
}

TEST_F(PlaylistDetailsPageTest, LibraryChangesReloadTheHeaderRebuildTheMenuOrDoNothing)
{
    auto shown = page(local(mine));
    load(*shown);
    // Changes of the entries table are reported by rowid, not by playlist, so the cases need the
    // rowid behind a playlist and track pair.
    const auto rowOf = [this](std::int64_t playlist, std::int64_t track) {
        return queryInt(*library.db, "SELECT rowid FROM playlists_tracks WHERE playlist_id = " +
                                         std::to_string(playlist) + " AND track_id = " + std::to_string(track));
    };
    const std::int64_t mineRow = rowOf(mine, tracks[0]);
    const std::int64_t otherRow = rowOf(other, tracks[2]);
    struct Case {
        const char* name;
        Data::DbChangeSet changes;
        bool header;
        bool menu;
    };
    // The three lists of a change set are rows added, updated and deleted. An added entry can
    // still be looked up, so that of another playlist is ignored; a deleted one can't, so any
    // removal reloads the header. Any change of the playlists table itself rebuilds the menu,
    // because the menu lists the playlists.
    const std::vector<Case> cases = {
        {"an entry of this playlist added, table in capitals", {{{"PLAYLISTS_TRACKS", mineRow}}, {}, {}}, true, true},
        {"an entry of another playlist added", {{{"playlists_tracks", otherRow}}, {}, {}}, false, false},
        {"another entry and a new playlist", {{{"playlists_tracks", otherRow}, {"playlists", other}}, {}, {}}, false,
         true},
        {"any entry removed", {{}, {}, {{"playlists_tracks", otherRow}}}, true, true},
        {"this playlist renamed", {{}, {{"playlists", mine}}, {}}, true, true},
        {"another playlist renamed", {{}, {{"playlists", other}}, {}}, false, true},
        {"an entry of this playlist moved", {{}, {{"playlists_tracks", mineRow}}, {}}, true, true},
        {"another playlist removed", {{}, {}, {{"playlists", other}}}, false, true},
        {"a table with a longer name", {{{"playlists_tracks_x", mineRow}}, {}, {}}, false, false},
        {"tracks only", {{{"tracks", tracks[0]}}, {}, {}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty queue and counters at zero, so what is counted belongs to
        // this change set alone.
        settle();
        headerChanges = 0;
        menuRebuilds = 0;
        // A title the library doesn't hold. It turns back into "Mine" only if the header was
        // really filled again.
        shown->headerTitle = "stale";
        shown->onLibraryChanged(c.changes);
        followed(*shown);
        EXPECT_EQ(headerChanges, c.header ? 1 : 0);
        EXPECT_EQ(shown->headerTitle, c.header ? "Mine" : "stale");
        EXPECT_EQ(menuRebuilds, c.menu ? 1 : 0);
    }

    // The listener the load registered hears a real change of this playlist.
    headerChanges = 0;
    // The change sets so far were passed in by hand. This one is made through the library, so it
    // reaches the page only if the load has registered its listener.
    Data::Playlist record(library.db.get());
    ASSERT_TRUE(record.reload(mine));
    ASSERT_TRUE(record.appendTracks({tracks[2]}));
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return headerChanges > 0; }, std::chrono::minutes(1)));
    // Three tracks of 61.75 seconds are 185.25, cut to 185.
    EXPECT_EQ(shown->headerSubline, Util::infoLineTracks(3) + " - " + Util::formatDuration(185));

    // A deleted playlist keeps the header it had.
    execSql(*library.db, "DELETE FROM playlists_tracks WHERE playlist_id = " + std::to_string(mine));
    execSql(*library.db, "DELETE FROM playlists WHERE playlist_id = " + std::to_string(mine));
    Data::DbChangeSet removed;
    // A deleted entry makes the page read its record again. The record is gone by now, so the read
    // finds nothing and the header must stay, without any call of its callback.
    removed.deleted.push_back({"playlists_tracks", mineRow});
    headerChanges = 0;
    shown->onLibraryChanged(removed);
    followed(*shown);
    EXPECT_EQ(headerChanges, 0);
    EXPECT_EQ(shown->headerTitle, "Mine");
}

// The library's albums and tracks views hold no entries: a scan adding an album and its
// track changes their counts, and the header says so without the page being opened again.
TEST_F(PlaylistDetailsPageTest, TheLibraryViewsCountWhatAScanAddsToTheLibrary)
{
    struct Case {
        NavViewType view;
        std::string before;
        std::string after;
    };
    // The cases build on each other: the first leaves four tracks behind, so the second starts
    // from 4 tracks and 247 seconds. Five tracks then last 308.75 seconds, shown as 308.
    const std::vector<Case> cases = {
        {NavViewType::albumsList,
         Util::infoLineAlbums(1) + " - " + Util::infoLineTracks(3) + " - " + Util::formatDuration(185),
         Util::infoLineAlbums(2) + " - " + Util::infoLineTracks(4) + " - " + Util::formatDuration(247)},
        {NavViewType::tracksList, Util::infoLineTracks(4) + " - " + Util::formatDuration(247),
         Util::infoLineTracks(5) + " - " + Util::formatDuration(308)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(Data::navViewTypeName(c.view));
        Data::NavItem item;
        item.viewType = c.view;
        const auto shown = buildStackPage(controller.get(), item, ListModelMode::App);
        ASSERT_TRUE(shown);
        int changes = 0;
        // These pages don't come from the fixture's helper, so they need a callback and a counter
        // of their own.
        shown->contentChanged = [&changes](bool) { ++changes; };
        bool done = false;
        shown->buildSections([&done] { done = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done && !shown->headerSublinePending; },
                                                            std::chrono::minutes(1)));
        EXPECT_EQ(shown->headerSubline, c.before);
        changes = 0;
        const auto added = insertTrack(*library.db, "New " + std::to_string(i), insertAlbum(*library.db, "New " + std::to_string(i)));
        // The track is inserted first and given its length by a second statement, so the header
        // may pass through a line with the old time. The wait below is for the final text, not for
        // the first change.
        execSql(*library.db, "UPDATE tracks SET total_time_seconds = 61.75 WHERE track_id = " + std::to_string(added));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return shown->headerSubline == c.after; },
                                                            std::chrono::minutes(1)))
            << shown->headerSubline;
        EXPECT_GT(changes, 0) << "the header is shown again";
        // The counter is destroyed before the page, having been declared after it, so the callback
        // that refers to it is replaced first.
        shown->contentChanged = [](bool) {};
    }
}

// The library's views are built without waiting for their header's figures (a large
// library's count takes longer than the page): when the build completes the line stands blank,
// never with a figure of its own, and the figures fill it once read; a later write is
// followed there too.
TEST_F(PlaylistDetailsPageTest, TheLibraryViewsAreBuiltBeforeTheirFiguresAreReadTheLineBlankUntilThen)
{
    struct Case {
        NavViewType view;
        std::string figures;
        std::string afterDeletion;
    };
    // Both cases start from three tracks and end with two. The first one's deletion is made good
    // by the insert at the head of the second round.
    const std::vector<Case> cases = {
        {NavViewType::tracksList, Util::infoLineTracks(3) + " - " + Util::formatDuration(185),
         Util::infoLineTracks(2) + " - " + Util::formatDuration(123)},
        {NavViewType::albumsList,
         Util::infoLineAlbums(1) + " - " + Util::infoLineTracks(3) + " - " + Util::formatDuration(185),
         Util::infoLineAlbums(1) + " - " + Util::infoLineTracks(2) + " - " + Util::formatDuration(123)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(Data::navViewTypeName(c.view));
        if (i > 0) insertTrack(*library.db, "Back " + std::to_string(i), album);
        // Run again in each round, since the track put back has no length yet.
        execSql(*library.db, "UPDATE tracks SET total_time_seconds = 61.75");
        Data::NavItem item;
        item.viewType = c.view;
        const auto shown = buildStackPage(controller.get(), item, ListModelMode::App);
        ASSERT_TRUE(shown);
        std::vector<std::string> lines;
        // The pending flag is recorded as "(blank)", so the log tells a line that waits for its
        // counts from one that has them.
        shown->contentChanged = [&](bool) { lines.push_back(shown->headerSublinePending ? "(blank)" : shown->headerSubline); };
        bool done = false;
        bool pendingAtCompletion = false;
        std::string lineAtCompletion = "unset";
        shown->buildSections([&] {
            done = true;
            // Read inside the completion, because by the time the wait below returns the counts
            // have come in and the flag is down again.
            pendingAtCompletion = shown->headerSublinePending;
            lineAtCompletion = shown->headerSubline;
        });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done && !shown->headerSublinePending; },
                                                            std::chrono::minutes(1)));
        EXPECT_TRUE(pendingAtCompletion);
        EXPECT_EQ(lineAtCompletion, "");
        EXPECT_EQ(shown->headerSubline, c.figures);
        // Shown blank first, then with the figures, nothing else between.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "(blank)");
        EXPECT_EQ(lines.back(), c.figures);
        // A count of zero or a partial sum shown in between would fail here.
        for (const auto& line : lines) EXPECT_TRUE(line == "(blank)" || line == c.figures) << line;

        // A deleted track: the line follows the library without the page loaded again.
        execSql(*library.db, "DELETE FROM tracks WHERE track_id = (SELECT max(track_id) FROM tracks)");
        // The two tracks left make 123.5 seconds, hence 123 in the expected text.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return shown->headerSubline == c.afterDeletion; },
                                                            std::chrono::minutes(1)))
            << shown->headerSubline;
        shown->contentChanged = [](bool) {};
    }
}

// A library change reaches every open page on the main thread while the database thread may
// be busy for a while (a synchronisation's batch, a sweep of unused rows, another page's read):
// whatever the change and whichever library page is open, the page hears it without waiting for
// the database, and once the database is free it shows what a page opened afresh shows.
TEST_F(PlaylistDetailsPageTest, ALibraryChangeIsHeardWithoutWaitingForTheDatabaseAndThenShown)
{
    using Data::LocalSpecialPlaylistKind;
    // The library keeps these special playlists as records, so they are opened by id like any
    // other playlist.
    const auto special = [this](LocalSpecialPlaylistKind kind) {
        return *Data::Playlist::localSpecialPlaylists(kind, *library.db).playlistId;
    };
    // Each page as the window opens it.
    struct Page {
        const char* name;
        std::function<std::shared_ptr<PlaylistDetailsPage>()> open;
        // A playlist of its own entries, which follows them rather than the tracks' rows.
        bool ofEntries = false;
    };
    const auto view = [this](NavViewType type) {
        Data::NavItem item;
        item.viewType = type;
        // The factory returns the general page type, and a null result of the cast is caught by
        // the ASSERT after the page is opened. The empty callback stands in for the one the
        // fixture's helper would set.
        auto made = std::dynamic_pointer_cast<PlaylistDetailsPage>(buildStackPage(controller.get(), item, ListModelMode::App));
        if (made) made->contentChanged = [](bool) {};
        return made;
    };
    // Functions instead of pages, because each pairing with a change opens the page twice: once
    // before the change and once afterwards to compare with.
    const std::vector<Page> pages = {
        {"tracks", [&] { return view(NavViewType::tracksList); }},
        {"albums", [&] { return view(NavViewType::albumsList); }},
        {"recently added", [&] { return page(local(special(LocalSpecialPlaylistKind::recentlyAdded))); }},
        {"CD quality", [&] { return page(local(special(LocalSpecialPlaylistKind::cdQuality))); }},
        {"a playlist", [&] { return page(local(mine)); }, true},
    };
    // Each kind of change a synchronisation, a sweep or an edit publishes.
    struct Change {
        const char* name;
        std::function<void()> make;
        bool ofEntries = false;
    };
    int made = 0;
    // The tracks these changes put in, newest last. The removal takes from here, so the fixture's
    // own three tracks, which the playlists refer to, stay.
    std::vector<std::int64_t> added;
    // The order matters. The second change adds a track with an album of its own, the fourth
    // removes that newest track, and so the fifth finds an album without tracks to delete.
    const std::vector<Change> changes = {
        {"a track added to an album",
         [&] { added.push_back(insertTrack(*library.db, "Added " + std::to_string(++made), album)); }},
        {"a track added with its album",
         [&] {
             const auto newAlbum = insertAlbum(*library.db, "Album " + std::to_string(++made));
             added.push_back(insertTrack(*library.db, "Added " + std::to_string(made), newAlbum));
         }},
        {"a track's length changed",
         [&] { execSql(*library.db, "UPDATE tracks SET total_time_seconds = total_time_seconds + 30 WHERE track_id = " + std::to_string(tracks[0])); }},
        {"a track removed",
         [&] {
             // A guard for a removal that finds nothing left to take: it puts in a track first.
             if (added.empty()) added.push_back(insertTrack(*library.db, "Gone", album));
             execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(added.back()));
             added.pop_back();
         }},
        {"an album with no track left removed",
         [&] { execSql(*library.db, "DELETE FROM albums WHERE album_id NOT IN (SELECT album_id FROM tracks WHERE album_id IS NOT NULL)"); }},
        {"an entry added to the playlist",
         [&] {
             Data::Playlist record(library.db.get());
             ASSERT_TRUE(record.reload(mine));
             ASSERT_TRUE(record.appendTracks({tracks[2]}));
         },
         true},
        {"an entry removed from the playlist",
         [&] {
             execSql(*library.db, "DELETE FROM playlists_tracks WHERE rowid = (SELECT max(rowid) FROM playlists_tracks "
                                  "WHERE playlist_id = " + std::to_string(mine) + ")");
         },
         true},
    };
    for (const auto& p : pages) {
        for (const auto& c : changes) {
            // The page of a plain playlist goes through the two changes of entries only; the other
            // pages go through the whole table.
            if (p.ofEntries && !c.ofEntries) continue;
            SCOPED_TRACE(std::string(p.name) + ", " + c.name);
            const auto shown = p.open();
            ASSERT_TRUE(shown);
            load(*shown);
            // Kept just for the failure message. The rows leave their changes in the library, so
            // no fixed text could be expected here.
            const std::string before = shown->headerSubline;
            c.make();
            // Listeners hear a change in the order they came: this one after the page, while
            // the database thread is held by a task of the test's.
            bool heard = false;
            bool heardWhileHeld = false;
            bool published = false;
            {
                // The change was written while the thread was free. From here on a page that asks
                // the database something and waits for the reply can't get one until the hold
                // ends.
                HeldDatabaseThread held(*library.db);
                const auto listener = library.db->addChangeListener([&](const Data::DbChangeSet&) {
                    // Only the first change delivered counts, since one edit may be published in
                    // several parts.
                    if (heard) return;
                    heard = true;
                    // Asked at the moment of hearing. The page's listener ran before this one, so
                    // if it had waited for the database, the hold would be over by now.
                    heardWhileHeld = held.holds();
                });
                published = Dispatch::MainQueue::instance().runUntil([&] { return heard; }, std::chrono::minutes(1));
                // Taken out before the block ends, because the listener refers to the hold that is
                // destroyed there.
                library.db->removeChangeListener(listener);
            }
            ASSERT_TRUE(published) << "the change never reached the listeners";
            EXPECT_TRUE(heardWhileHeld) << "the page waited for the database to hear the change";
            followed(*shown);
            // Shown as a page opened now shows it.
            const auto fresh = p.open();
            // The yardstick is a page that reads the library from scratch after the change, so the
            // check holds whatever the earlier rows have left in the library.
            load(*fresh);
            EXPECT_EQ(shown->headerSubline, fresh->headerSubline) << "before the change: " << before;
            EXPECT_EQ(shown->headerTitle, fresh->headerTitle);
        }
    }
}

// What the window shows of the library is read again at many moments: a library change, a
// list's fill, a folder pass's end. The database thread may be busy for a long while then (a
// synchronisation's batch, the start's check, a sweep): whichever the moment, the window goes
// on answering with what it shows, and once the database is free it shows the library as it
// is.
TEST_F(PlaylistDetailsPageTest, WhatTheWindowReadsAgainOfTheLibraryNeverWaitsForABusyDatabase)
{
    // One genre for all tracks, so that the outline has a single name to start with and a second
    // one appears with the change.
    execSql(*library.db, "UPDATE tracks SET genre = 'Jazz'");
    // A set, because the checks are about which entries are offered and not about their order.
    const auto titles = [](const std::vector<MenuItem>& items) {
        std::set<std::string> found;
        for (const auto& item : items) found.insert(item.title);
        return found;
    };
    // The submenu is found by its localized title. A menu without it gives an empty set, which
    // then fails the comparison with the expected names.
    const auto addEntries = [&titles](const std::vector<MenuItem>& menu) {
        for (const auto& item : menu)
            if (item.title == Util::localizedString("MoreMenuAddToPlaylist")) return titles(item.children);
        return std::set<std::string>();
    };
    const auto genreNames = [](const LocalGenresBrowseListModel& model) {
        std::set<std::string> found;
        for (const auto& item : model.tree) found.insert(item.name);
        return found;
    };
    // One place the window reads the library again, opened on a library of its own or the
    // fixture's.
    struct Opened {
        // Not always the fixture's library: the two places about folder settings bring one of
        // their own, and the hold, the listener and the wait counter must go to the same database.
        Data::LibraryDatabase* database = nullptr;
        // Written while the database is free; the change it publishes is heard while it is held.
        std::function<void()> change;
        // What the user's moment makes the window do, while the database is held.
        std::function<void()> act = [] {};
        // The window still shows something sound meanwhile.
        std::function<bool()> shows;
        // Once the database is free: what is shown is the library as it is.
        std::function<bool()> followed = [] { return true; };
        // Runs last, with the database free. It holds the final checks and also puts back what
        // later places rely on, such as titles and the controller's pointers.
        std::function<void()> asItIs;
        // Untyped ownership of whatever the place has opened, so that it lives until the row is
        // finished.
        std::shared_ptr<void> keep;
        // The database is busy again once it has answered what the window asked (the next
        // batch of a synchronisation): the window follows without asking it again.
        bool busyAgain = false;
    };
    // Opened one after the other by the loop at the end and not while the table is built. Each
    // place therefore starts from the library as the places before it have left it.
    struct Place {
        std::string name;
        std::function<Opened()> open;
    };
    std::vector<Place> places = {
        {"the genres outline, at a change of the tracks",
         [&] {
             auto model = std::make_shared<LocalGenresBrowseListModel>(controller.get(), ListModelMode::App,
                                                                       controller->libraryDatabase, controller->preferences);
             // No list is made for a genre that gets chosen; this place is about the outline
             // alone.
             model->makeContent = [](const Data::StackSection&) { return std::shared_ptr<ListModel>(); };
             model->reload(false);
             EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->followsAChange(); },
                                                                 std::chrono::minutes(1)));
             settle();
             Opened o;
             o.database = library.db.get();
             // One of the three tracks moves to another genre, so the outline must end with both
             // names. The track keeps it, which a later place about a rule list has to allow for.
             o.change = [this] { execSql(*library.db, "UPDATE tracks SET genre = 'Soul' WHERE track_id = " + std::to_string(tracks[0])); };
             o.shows = [model, genreNames] { return genreNames(*model) == std::set<std::string>{"Jazz"}; };
             o.followed = [model] { return !model->followsAChange(); };
             o.asItIs = [model, genreNames] {
                 EXPECT_EQ(genreNames(*model), (std::set<std::string>{"Jazz", "Soul"}));
                 model->close(false);
             };
             o.keep = model;
             return o;
         }},
        {"a list's more menu, built after each fill",
         [&] {
             auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
             // The menu takes its playlists from the panel registered here, and the tree is built
             // at once, so the menu has something to offer while the database is held.
             controller->services->playlistsPanel = panel;
             panel->buildPlaylistsTree();
             auto list = std::make_shared<TracksLocalListModel>(controller.get(), ListModelMode::App, other,
                                                                controller->libraryDatabase, controller->preferences);
             // Following the library, as a shown list does: it hears a change after the panel,
             // which came first.
             list->prepare();
             Opened o;
             o.database = library.db.get();
             // The fill is played by calling the menu's builder directly. It must manage with the
             // panel's tree, as the database can't answer now.
             o.act = [list] { list->buildMoreMenu(); };
             o.shows = [list, addEntries] { return addEntries(list->moreMenu) == std::set<std::string>{"Mine", "Other"}; };
             o.asItIs = [this, list, addEntries, panel] {
                 // A playlist made: the list rebuilds its menu as it hears of it, the panel reads
                 // its tree again; the menu offers the new playlist.
                 makePlaylist("Third", {tracks[0]});
                 // Looks one level below the roots, where the library group has its playlists.
                 const auto inPanel = [&] {
                     for (const auto& root : panel->roots)
                         for (const auto& child : root.children)
                             if (child.name == "Third") return true;
                     return false;
                 };
                 ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(inPanel, std::chrono::minutes(1)));
                 // The panel has the new playlist, but the list's menu may still be waiting in the
                 // main queue to be rebuilt.
                 settle();
                 EXPECT_EQ(addEntries(list->moreMenu), (std::set<std::string>{"Mine", "Other", "Third"}));
                 // The list is closed before the panel it takes its menu from is withdrawn.
                 list->close(false);
                 controller->services->playlistsPanel.reset();
             };
             o.keep = list;
             return o;
         }},
        {"a search result's menu, at a right-click",
         [&] {
             auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
             controller->services->playlistsPanel = panel;
             panel->buildPlaylistsTree();
             GlobalSearchModel::Sources sources;
             sources.database = controller->libraryDatabase;
             sources.queueTrack = [](Data::Track, bool) {};
             auto search = std::make_shared<GlobalSearchModel>(controller.get(), ListModelMode::App, "t",
                                                               std::vector<std::uint32_t>{6000}, std::move(sources));
             // Shared, since the action below writes the menu and the check after it reads it.
             auto menu = std::make_shared<std::vector<MenuItem>>();
             Opened o;
             o.database = library.db.get();
             o.act = [this, search, menu] {
                 Data::SearchResultItem result;
                 result.type = Data::SearchResultType::track;
                 result.title = "T0";
                 result.localId = tracks[0];
                 *menu = search->resultMenu(result);
             };
             // The library's plain playlists, as read from it while it is free.
             const auto stored = addToPlaylistMenuItem(library.db.get(), std::nullopt, [](std::int64_t) {});
             // Read from the library now, while it can answer, and not written out: the playlist
             // "Third" made by the place before is still there and has to be offered as well.
             const auto expected = stored ? titles(stored->children) : std::set<std::string>();
             EXPECT_EQ(expected.count("Mine"), 1u);
             o.shows = [menu, addEntries, expected] { return addEntries(*menu) == expected; };
             o.asItIs = [this, search] {
                 search->close(false);
                 controller->services->playlistsPanel.reset();
             };
             o.keep = search;
             return o;
         }},
        {"the folder settings, at a folder pass's end",
         [&] {
             // A library, a home directory and a watched folder of its own, so the folder pass
             // doesn't touch the fixture's tracks.
             struct FolderPage {
                 TempHome home;
                 SyncFixture f;
                 std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
                 std::shared_ptr<Corvelane::Settings::LocalLibrarySettingsPresenter> presenter;
                 ~FolderPage()
                 {
                     // The body of a destructor runs before the members are destroyed, so the pass
                     // is finished and the observers are stopped while the library and the
                     // presenter still exist.
                     f.settle();
                     f.media->stopObservers();
                 }
             };
             auto s = std::make_shared<FolderPage>();
             Corvelane::Settings::LocalLibrarySettingsPresenter::Links links;
             links.database = s->f.database.get();
             links.preferences = s->preferences;
             links.folderSync = s->f.media;
             s->presenter = Corvelane::Settings::LocalLibrarySettingsPresenter::create(links, true);
             // A real tagged file gives the pass something to import. The folder is then added,
             // the pass run to its end and the presenter's own reading waited for, which leaves
             // one folder on show.
             makeTaggedFlac(s->f.root + "/Album/01.flac", {{"TITLE", "One"}});
             EXPECT_EQ(s->presenter->addFolder(s->f.root), Corvelane::Settings::LocalLibrarySettingsPresenter::AddOutcome::added);
             s->f.settle();
             EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !s->presenter->followsAFolderChange(); },
                                                                 std::chrono::minutes(1)));
             EXPECT_EQ(s->presenter->syncFolders.size(), 1u);
             Opened o;
             o.database = s->f.database.get();
             // The folder's row goes behind the page's back; the next pass's end shows it gone.
             s->f.exec("DELETE FROM watched_folders");
             // The notice a pass gives at its end, sent by hand. It makes the presenter read its
             // folders again while the database is held.
             o.act = [s] { s->f.media->onSyncStateChanged(); };
             // The row is already deleted, but the presenter can't know yet, so the folder last
             // read must still be listed.
             o.shows = [s] { return s->presenter->syncFolders.size() == 1; };
             o.followed = [s] { return !s->presenter->followsAFolderChange(); };
             o.asItIs = [s] {
                 EXPECT_TRUE(s->presenter->syncFolders.empty());
             };
             o.keep = s;
             return o;
         }},
    };
    // Each library page of the sidebar, clicked: the window builds the page, its sections and
    // their lists. What it shows once the database is free is what the page shows opened while
    // it is free.
    struct Click {
        // Describes one click; the flags after the item choose how the window is prepared and what
        // is done while the database is held.
        const char* name;
        Data::NavItem item;
        // The first click on the page since the window's first page was built.
        bool firstSinceStart = false;
        // The page is left for another one, rather than opened.
        bool left = false;
        // The playlist the page shows, made as the row opens (after the rows before it ran).
        std::function<std::int64_t()> made = {};
        // The page stays shown while a synchronisation's batch of new tracks is heard.
        bool shown = false;
        // How a preference was written behind the window's store of them just before the
        // click (none: it was not).
        const char* preferencesWrittenBy = nullptr;
    };
    const auto itemOf = [](NavViewType type, std::int64_t id = 0) {
        Data::NavItem item;
        item.viewType = type;
        item.integerId = id;
        return item;
    };
    const auto special = [this](Data::LocalSpecialPlaylistKind kind) {
        return *Data::Playlist::localSpecialPlaylists(kind, *library.db).playlistId;
    };
    // The two plain booleans after an item are firstSinceStart and left, in that order, followed
    // by the function that makes the playlist. Entries without them are simple openings.
    std::vector<Click> clicks = {
        {"albums", itemOf(NavViewType::albumsList)},
        {"artists", itemOf(NavViewType::artistsList)},
        {"tracks", itemOf(NavViewType::tracksList)},
        {"albums, first since the start", itemOf(NavViewType::albumsList), true},
        {"tracks, first since the start", itemOf(NavViewType::tracksList), true},
        {"genres", itemOf(NavViewType::localGenresBrowse)},
        {"folders", itemOf(NavViewType::localFoldersBrowse)},
        {"recently added", itemOf(NavViewType::playlistDetails, special(Data::LocalSpecialPlaylistKind::recentlyAdded))},
        {"hi-res", itemOf(NavViewType::playlistDetails, special(Data::LocalSpecialPlaylistKind::hires))},
        {"CD quality", itemOf(NavViewType::playlistDetails, special(Data::LocalSpecialPlaylistKind::cdQuality))},
        {"a playlist", itemOf(NavViewType::playlistDetails, mine)},
        {"a folder of playlists", itemOf(NavViewType::playlistDetails), false, false,
         [this] {
             // A folder with one playlist inside, which holds a track, so the folder's page has
             // something to show and the check on its sections isn't met by an empty page.
             const auto folder = saveLocalPlaylist(*library.db, "Shelf", Data::PlaylistType::folder);
             const auto inner = saveLocalPlaylist(*library.db, "Inner", Data::PlaylistType::normal, folder);
             EXPECT_TRUE(Data::Playlist(library.db.get(), inner).appendTracks({tracks[1]}));
             return folder;
         }},
        {"a rule list", itemOf(NavViewType::playlistDetails), false, false,
         [this] {
             return saveLocalPlaylist(*library.db, "Jazz Rule", Data::PlaylistType::smart, std::nullopt,
                                      Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Jazz")));
         }},
        {"favourite tracks", itemOf(NavViewType::tracksFavorites)},
        {"favourite albums", itemOf(NavViewType::albumsFavorites)},
        {"favourite artists", itemOf(NavViewType::artistsFavorites)},
        {"albums, left", itemOf(NavViewType::albumsList), false, true},
        {"folders, left", itemOf(NavViewType::localFoldersBrowse), false, true},
        {"recently added, left", itemOf(NavViewType::playlistDetails, special(Data::LocalSpecialPlaylistKind::recentlyAdded)), false, true},
        {"artists, left", itemOf(NavViewType::artistsList), false, true},
        {"tracks, left", itemOf(NavViewType::tracksList), false, true},
        {"favourite tracks, left", itemOf(NavViewType::tracksFavorites), false, true},
        {"favourite albums, left", itemOf(NavViewType::albumsFavorites), false, true},
        {"favourite artists, left", itemOf(NavViewType::artistsFavorites), false, true},
        {"a playlist, left", itemOf(NavViewType::playlistDetails, mine), false, true},
        {"the playlists", itemOf(NavViewType::playlistsBrowse)},
        {"the trash", itemOf(NavViewType::localTrash)},
        {"the search page", [&] {
             auto item = itemOf(NavViewType::globalSearch);
             item.stringId = "T";
             return item;
         }()},
    };
    // Each page shown while a batch of new tracks is heard.
    for (const auto& shownPage : std::vector<Click>(clicks)) {
        // The outer loop runs over a copy of the table: adding to `clicks` while walking through
        // it would invalidate the iteration and meet the new entries again.
        if (shownPage.left || shownPage.firstSinceStart) continue;
        Click c = shownPage;
        c.shown = true;
        clicks.push_back(c);
    }
    // Each way a preference is written past the window's copy of them: a statement of the
    // library's own, as the start's pass over the sort keys writes its mark; several values
    // stored as one; another store over the same library. Each write stores a new text.
    std::size_t preferenceWrites = 0;
    // The keys serve twice, as part of a place's name and for finding the writer again when the
    // place is opened.
    const std::map<std::string, std::function<void()>> preferenceWriters = {
        {"a statement of the library's own",
         [&] {
             // The counter makes each stored value a new one, so a writer never leaves the text as
             // it was.
             execSql(*library.db, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('RecomputeSortKeysAtNextStart', '"
                                      + std::to_string(++preferenceWrites) + "')");
         }},
        {"several values stored as one",
         [&] {
             EXPECT_EQ(controller->preferences->storeValues(
                           {{"RecomputeSortKeysAtNextStart", std::to_string(++preferenceWrites)}, {"VacuumAtNextStart", "0"}}),
                       "");
         }},
        {"another store",
         [&] {
             Data::LibraryPreferences(*library.db).setValue("RecomputeSortKeysAtNextStart", std::to_string(++preferenceWrites));
         }},
    };
    for (const auto& page : std::vector<Click>(clicks)) {
        // These variants are made for the plain and the first-since-start openings, one for each
        // writer.
        if (page.left || page.shown) continue;
        for (const auto& writer : preferenceWriters) {
            Click c = page;
            // A bare pointer into the map's key. It stays good because the map is constant and
            // lives until the end of the test, longer than the clicks that carry it.
            c.preferencesWrittenBy = writer.first.c_str();
            clicks.push_back(c);
        }
    }
    // What is compared of a page: its two header texts, the kinds of its sections and how many
    // lists stand behind them. The rows of the lists are left out.
    struct PageShown {
        std::string title;
        std::string subline;
        std::vector<Data::StackContentKind> sections;
        std::size_t lists = 0;
        bool operator==(const PageShown&) const = default;
    };
    const auto pageShown = [](const std::shared_ptr<ContentStackPresenter>& shown) {
        PageShown what;
        const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(shown);
        // Without a page the result is empty, and two empty results would be equal. The places
        // therefore check separately that the page at rest has a title or sections.
        if (!stack || !stack->page()) return what;
        what.title = stack->page()->headerTitle;
        what.subline = stack->page()->headerSubline;
        for (const auto& section : stack->page()->sections) what.sections.push_back(section.kind);
        what.lists = stack->sectionLists().size();
        return what;
    };
    // The page has read what it shows: its sections, and its header's figures.
    const auto pageSettled = [](const std::shared_ptr<ContentStackPresenter>& shown) {
        const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(shown);
        // Three things are waited for: sections have been built, the header has its counts, and
        // further down neither a folder list is still reading its tree nor a playlist page still
        // following a change. A page stopped short of this would be compared half read.
        if (!stack || !stack->page() || stack->page()->sections.empty() || stack->page()->headerSublinePending) return false;
        for (const auto& list : stack->sectionLists())
            if (const auto folders = std::dynamic_pointer_cast<LocalFoldersBrowseListModel>(list);
                folders && folders->readsTheTree())
                return false;
        const auto playlist = std::dynamic_pointer_cast<PlaylistDetailsPage>(stack->page());
        return !playlist || !playlist->followsAChange();
    };
    // The settings page, clicked: it shows the watched folders as last read and reads them
    // again off the main thread.
    places.push_back({"the settings page, clicked", [&]() -> Opened {
        // Set up like the folder place above, with a navigation added, because here it is the
        // opening of the page that makes the presenter read.
        struct SettingsPage {
            TempHome home;
            SyncFixture f;
            std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
            std::shared_ptr<Corvelane::Settings::LocalLibrarySettingsPresenter> presenter;
            std::shared_ptr<NavigationHistory> navigation;
            ~SettingsPage()
            {
                f.settle();
                f.media->stopObservers();
            }
        };
        auto s = std::make_shared<SettingsPage>();
        Corvelane::Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = s->f.database.get();
        links.preferences = s->preferences;
        links.folderSync = s->f.media;
        s->presenter = Corvelane::Settings::LocalLibrarySettingsPresenter::create(links, true);
        makeTaggedFlac(s->f.root + "/Album/01.flac", {{"TITLE", "One"}});
        EXPECT_EQ(s->presenter->addFolder(s->f.root), Corvelane::Settings::LocalLibrarySettingsPresenter::AddOutcome::added);
        s->f.settle();
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !s->presenter->followsAFolderChange(); },
                                                            std::chrono::minutes(1)));
        // The controller is where the page built by the navigation finds this presenter.
        controller->localLibrarySettings = s->presenter;
        const auto makeView = [](const Data::NavItem&) -> std::shared_ptr<MainStackView> {
            return std::make_shared<AppearedView>();
        };
        s->navigation = NavigationHistory::create(makePageNavigationHost(controller, PageWindow{makeView, nullptr, {}}));
        controller->navigation = s->navigation;
        // Opened once while the database is free and then left for the history page. The click
        // made later is thus a second visit, to a presenter that already has its folders.
        s->navigation->navigateTo(itemOf(NavViewType::settings, 1), true);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !s->presenter->followsAFolderChange(); },
                                                            std::chrono::minutes(1)));
        settle();
        s->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
        settle();
        // Confirms the starting point: the later check for one folder would mean nothing if none
        // had been read.
        EXPECT_EQ(s->presenter->syncFolders.size(), 1u);
        Opened o;
        o.database = s->f.database.get();
        // The folder's row goes behind the page's back; the page opened next shows it gone.
        s->f.exec("DELETE FROM watched_folders");
        o.act = [s, itemOf] { s->navigation->navigateTo(itemOf(NavViewType::settings, 1), true); };
        o.shows = [s] {
            const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(s->navigation->presenter());
            // The page must really have changed to the settings, and the folder read earlier must
            // still be listed, although its row is no longer in the library.
            return stack && stack->pageKind() == NavViewType::settings && s->presenter->syncFolders.size() == 1;
        };
        o.followed = [s] { return !s->presenter->followsAFolderChange(); };
        o.asItIs = [this, s] {
            EXPECT_TRUE(s->presenter->syncFolders.empty());
            // The controller is shared by all places, so what this one has put into it is taken
            // out again.
            controller->localLibrarySettings.reset();
            controller->navigation.reset();
        };
        o.keep = s;
        return o;
    }});
    // A library with a folder: a page of it shows its rows, not the offer to add one.
    execSql(*library.db, "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path) "
                         "VALUES ('dev', '/dev/x', '/m', 'music')");
    for (const auto& click : clicks) {
        // The name is put together from the click's flags, so that a failure says which variant it
        // was. The click is captured by copy, as the place is opened after this loop and its loop
        // variable are gone.
        places.push_back({std::string(click.name) + (click.shown ? ", shown at a batch of new tracks" : "")
                              + (click.preferencesWrittenBy ? std::string(", a preference written since by ") + click.preferencesWrittenBy : ""),
                          [&, click]() -> Opened {
            struct Window {
                std::shared_ptr<NavigationHistory> navigation;
                PageShown atRest;
            };
            auto window = std::make_shared<Window>();
            const auto makeView = [](const Data::NavItem&) -> std::shared_ptr<MainStackView> {
                return std::make_shared<AppearedView>();
            };
            window->navigation = NavigationHistory::create(makePageNavigationHost(controller, PageWindow{makeView, nullptr, {}}));
            controller->navigation = window->navigation;
            auto item = click.item;
            // Made only now, when the place is opened, so a playlist isn't in the library while
            // the places before it run.
            if (click.made) item.integerId = click.made();
            // The page as a click shows it while the database is free, then another page. That
            // page, closed by the click, has stored its columns by then (written as first left).
            const auto open = [this, window, item] {
                // The item is captured by value with the id just filled in, so the first opening,
                // the measured one and any later one go to the same page.
                window->navigation->navigateTo(item, true);
            };
            // Starting on the history page makes the next step a true change of page.
            window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
            settle();
            open();
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return pageSettled(window->navigation->presenter()); },
                                                                std::chrono::minutes(1)));
            settle();
            // Taken once the page has settled with the database free. This is the standard the
            // later states are measured against.
            window->atRest = pageShown(window->navigation->presenter());
            // Rules out an empty reading, which would match another empty reading and let the
            // comparison pass for nothing.
            EXPECT_FALSE(window->atRest.title.empty() && window->atRest.sections.empty());
            if (click.firstSinceStart) {
                // A window started afresh over the library: its first page is another one, and
                // whatever that page's build asked of the database thread has answered.
                controller->navigation.reset();
                forgetLibraryViewPlaylists();
                window->navigation = NavigationHistory::create(makePageNavigationHost(controller, PageWindow{makeView, nullptr, {}}));
                controller->navigation = window->navigation;
                window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
                // An empty task run to its end on the database thread: what was queued there ahead
                // of it is finished by then and can't be mistaken for something the click has
                // asked.
                library.db->runSync([] {});
            } else if (click.left) {
                // Left once and opened again while the database is free: what it keeps of
                // itself as it is left has been written once already.
                window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
                settle();
                open();
                EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                    [&] { return pageSettled(window->navigation->presenter()); }, std::chrono::minutes(1)));
            } else {
                // A plain opening needs no more than this: the page was seen once, and the window
                // now stands elsewhere.
                window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
            }
            settle();
            // After the settling and right before the hold, so that nothing has had the occasion
            // to read the preferences again. The click has to do so, or get by without, while the
            // database is busy.
            if (click.preferencesWrittenBy) preferenceWriters.at(click.preferencesWrittenBy)();
            Opened o;
            o.database = library.db.get();
            // In this variant the page is already open and the window does nothing by itself, so
            // `act` keeps its empty default and the batch written by `change` is what it has to
            // cope with.
            if (click.shown) {
                open();
                EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                    [&] { return pageSettled(window->navigation->presenter()); }, std::chrono::minutes(1)));
                settle();
                o.change = [this] {
                    // Both the genre and the length are set, so the tracks count in the header's
                    // time and are also taken by the list whose rule asks for Jazz.
                    for (int i = 0; i < 2; ++i) {
                        const auto added = insertTrack(*library.db, "New " + std::to_string(i), album);
                        execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', total_time_seconds = 61.75 WHERE track_id = " +
                                                 std::to_string(added));
                    }
                };
                o.shows = [window] { return window->navigation->presenter() != nullptr; };
                o.followed = [window, pageSettled] { return pageSettled(window->navigation->presenter()); };
                o.asItIs = [this, window, open, itemOf, pageShown, pageSettled] {
                    // The page as it followed the batch is noted first, then it is left and opened
                    // anew. The two readings must agree; the state at rest is no standard here,
                    // since the library has grown.
                    const auto followed = pageShown(window->navigation->presenter());
                    window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true);
                    settle();
                    open();
                    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                        [&] { return pageSettled(window->navigation->presenter()); }, std::chrono::minutes(1)));
                    settle();
                    EXPECT_EQ(pageShown(window->navigation->presenter()), followed) << "the shown page did not follow";
                    controller->navigation.reset();
                };
                o.keep = window;
                return o;
            }
            if (click.left) {
                // Leaving is the moment measured. A page may store something about itself as it
                // goes, and that must not make the window wait.
                o.act = [window, itemOf] { window->navigation->navigateTo(itemOf(NavViewType::tracksHistory), true); };
                o.shows = [window] {
                    const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(window->navigation->presenter());
                    return stack && stack->pageKind() == NavViewType::tracksHistory;
                };
                o.followed = [window, pageSettled] { return pageSettled(window->navigation->presenter()); };
                // Opened again, the page shows what it showed before it was left.
                o.asItIs = [this, window, open, pageShown, pageSettled] {
                    open();
                    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                        [&] { return pageSettled(window->navigation->presenter()); }, std::chrono::minutes(1)));
                    settle();
                    // Nothing in the library has changed in this variant, so the page has to come
                    // back exactly as it was at rest.
                    EXPECT_EQ(pageShown(window->navigation->presenter()), window->atRest);
                    controller->navigation.reset();
                };
                o.keep = window;
                return o;
            }
            o.act = open;
            // Only the presence of a page is asked for at this point; its contents are compared
            // once the database has answered.
            o.shows = [window] { return window->navigation->presenter() != nullptr; };
            o.followed = [window, pageSettled] { return pageSettled(window->navigation->presenter()); };
            o.asItIs = [this, window, pageShown] {
                const auto now = pageShown(window->navigation->presenter());
                // Field by field rather than as a whole, so that a failure tells which part
                // differs and prints its values.
                EXPECT_EQ(now.title, window->atRest.title);
                EXPECT_EQ(now.subline, window->atRest.subline);
                EXPECT_EQ(now.sections, window->atRest.sections);
                EXPECT_EQ(now.lists, window->atRest.lists);
                controller->navigation.reset();
            };
            o.keep = window;
            return o;
        }});
    }
    // The playlists panel and the sidebar's shortcuts follow a change of the library's playlists:
    // the panel's tree, the chosen playlist's box and the shortcuts' names.
    const auto retitle = [this](const std::string& title) {
        // Writes straight to the table, past the panel and the sidebar, so they can learn of the
        // new title only through the library's change notice.
        execSql(*library.db, "UPDATE playlists SET title = '" + title + "' WHERE playlist_id = " + std::to_string(mine));
    };
    const auto inTree = [](const Playlists::PlaylistsPanelPresenter& panel, const std::string& title) {
        for (const auto& root : panel.roots)
            for (const auto& child : root.children)
                if (child.name == title) return true;
        return false;
    };
    places.push_back({"the playlists panel with a playlist chosen, at a change of the playlists", [&]() -> Opened {
        struct Panel {
            std::shared_ptr<Playlists::PlaylistsPanelPresenter> presenter;
            std::shared_ptr<BoxReadingPanelView> view = std::make_shared<BoxReadingPanelView>();
        };
        auto s = std::make_shared<Panel>();
        s->presenter = Playlists::PlaylistsPanelPresenter::create(*controller);
        // Set before the view is attached, so that a reload coming from the attaching already
        // finds its presenter.
        s->view->presenter = s->presenter;
        s->presenter->attachView(s->view);
        controller->services->playlistsPanel = s->presenter;
        s->presenter->initialize();
        s->presenter->selectPlaylist(local(mine));
        EXPECT_EQ(s->view->boxName, "Mine");
        Opened o;
        o.database = library.db.get();
        o.change = [retitle] { retitle("Mine Retitled"); };
        // Both the tree and the box must keep the old title while the database is held: an empty
        // box or a vanished row would fail here.
        o.shows = [s, inTree] { return inTree(*s->presenter, "Mine") && s->view->boxName == "Mine"; };
        o.followed = [s] { return !s->presenter->treeRebuildPending(); };
        // The second hold is queued behind the panel's reading. If the box needed a further
        // question after the tree had arrived, the window would run into that hold.
        o.busyAgain = true;
        o.asItIs = [this, s, inTree, retitle] {
            EXPECT_TRUE(inTree(*s->presenter, "Mine Retitled"));
            EXPECT_FALSE(inTree(*s->presenter, "Mine"));
            EXPECT_EQ(s->view->boxName, "Mine Retitled");
            // Later places look for this playlist as "Mine", so the title is put back and the
            // panel is waited for before its view is detached.
            retitle("Mine");
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return inTree(*s->presenter, "Mine"); },
                                                                std::chrono::minutes(1)));
            s->presenter->detachView();
            controller->services->playlistsPanel.reset();
        };
        o.keep = s;
        return o;
    }});
    places.push_back({"a list's more menu, built while the panel follows a change of the playlists", [&]() -> Opened {
        auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
        controller->services->playlistsPanel = panel;
        panel->buildPlaylistsTree();
        auto list = std::make_shared<TracksLocalListModel>(controller.get(), ListModelMode::App, other,
                                                           controller->libraryDatabase, controller->preferences);
        list->prepare();
        list->buildMoreMenu();
        // The new playlist's id is filled in by the change and needed for removing it, so it lives
        // in this shared record together with the menu's names before the change.
        struct Kept {
            std::shared_ptr<Playlists::PlaylistsPanelPresenter> panel;
            std::shared_ptr<TracksLocalListModel> list;
            std::set<std::string> before;
            std::int64_t made = 0;
        };
        auto k = std::make_shared<Kept>(Kept{panel, list, addEntries(list->moreMenu)});
        EXPECT_EQ(k->before.count("Mine"), 1u);
        Opened o;
        o.database = library.db.get();
        o.change = [this, k] { k->made = makePlaylist("Fourth", {}); };
        // A fill of the list while the panel's reading of the change waits.
        o.act = [k] { k->list->buildMoreMenu(); };
        // The menu is rebuilt from a tree that doesn't have the change yet, so it must offer just
        // what it did before, with nothing missing.
        o.shows = [k, addEntries] { return addEntries(k->list->moreMenu) == k->before; };
        // The panel being done isn't enough: the list has to have rebuilt its menu from the new
        // tree as well.
        o.followed = [k, addEntries] {
            return !k->panel->treeRebuildPending() && addEntries(k->list->moreMenu).count("Fourth") == 1;
        };
        o.asItIs = [this, k, addEntries] {
            auto after = k->before;
            after.insert("Fourth");
            EXPECT_EQ(addEntries(k->list->moreMenu), after);
            // Taken out again, and the menu is waited for until it has dropped the entry. That
            // also checks that it follows a removal.
            Data::Playlist made(library.db.get(), k->made);
            EXPECT_TRUE(made.remove());
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return !k->panel->treeRebuildPending() && addEntries(k->list->moreMenu).count("Fourth") == 0; },
                std::chrono::minutes(1)));
            k->list->close(false);
            controller->services->playlistsPanel.reset();
        };
        o.keep = k;
        return o;
    }});
    places.push_back({"a playlists panel row, clicked", [&]() -> Opened {
        struct Panel {
            std::shared_ptr<Playlists::PlaylistsPanelPresenter> presenter;
            std::shared_ptr<BoxReadingPanelView> view = std::make_shared<BoxReadingPanelView>();
            std::shared_ptr<NavigationHistory> navigation;
            std::string infoAtRest;
        };
        auto s = std::make_shared<Panel>();
        const auto makeView = [](const Data::NavItem&) -> std::shared_ptr<MainStackView> {
            return std::make_shared<AppearedView>();
        };
        s->navigation = NavigationHistory::create(makePageNavigationHost(controller, PageWindow{makeView, nullptr, {}}));
        controller->navigation = s->navigation;
        s->presenter = Playlists::PlaylistsPanelPresenter::create(*controller);
        s->view->presenter = s->presenter;
        s->presenter->attachView(s->view);
        controller->services->playlistsPanel = s->presenter;
        s->presenter->initialize();
        // The pointer leads into the panel's own tree and is good only until that tree is built
        // again, so the row is looked up each time it is needed.
        const auto nodeOf = [s](std::int64_t id) -> const Playlists::PlaylistTreeNode* {
            for (const auto& root : s->presenter->roots)
                for (const auto& child : root.children)
                    if (!child.ref.isStreaming && !child.ref.isItunes && child.ref.localId == id) return &child;
            return nullptr;
        };
        // The row's box as a click shows it while the database is free, then another row's.
        EXPECT_TRUE(nodeOf(other) && nodeOf(mine));
        s->presenter->openNode(*nodeOf(other));
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !s->presenter->boxAwaited(); },
                                                            std::chrono::minutes(1)));
        // The finished text of the box is noted for the row clicked later. Then the other row is
        // opened, so that the measured click really changes the box.
        s->infoAtRest = s->view->boxInfo;
        EXPECT_FALSE(s->infoAtRest.empty());
        s->presenter->openNode(*nodeOf(mine));
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !s->presenter->boxAwaited(); },
                                                            std::chrono::minutes(1)));
        settle();
        Opened o;
        o.database = library.db.get();
        o.act = [s, nodeOf, this] { s->presenter->openNode(*nodeOf(other)); };
        // The page asked for, and the box under the row's name.
        o.shows = [s, this] {
            // While the database is held the window must already have the right page as its
            // current item and the row's name in the box. The info text isn't asked for yet.
            const auto item = s->navigation->currentItem();
            return item.viewType == NavViewType::playlistDetails && item.integerId == other && item.name == "Other" &&
                   s->view->boxName == "Other";
        };
        o.followed = [s] { return !s->presenter->boxAwaited(); };
        o.asItIs = [this, s] {
            EXPECT_EQ(s->view->boxName, "Other");
            // The box has to end with the same text the row showed when nothing was in its way.
            EXPECT_EQ(s->view->boxInfo, s->infoAtRest);
            s->presenter->detachView();
            controller->services->playlistsPanel.reset();
            controller->navigation.reset();
        };
        o.keep = s;
        return o;
    }});
    const auto shortcutName = [](const SourceListPresenter& sidebar) -> std::optional<std::string> {
        for (const auto& section : sidebar.entries)
            for (const auto& child : section.children)
                if (child.specialType == Data::SourceListSpecialType::playlistShortcut) return child.displayName;
        return std::nullopt;
    };
    // Gives back a sidebar that has "Mine" among its shortcuts, whether it was restored from an
    // earlier one or pinned here.
    const auto pinned = [this, shortcutName] {
        auto sidebar = SourceListPresenter::create(*controller, [] { return nullptr; });
        sidebar->attachView(std::make_shared<QuietSidebarView>());
        sidebar->setUp();
        Data::SourceListItem entry;
        entry.displayName = "Mine";
        entry.navItem.name = "Mine";
        entry.navItem.viewType = NavViewType::playlistDetails;
        entry.navItem.integerId = mine;
        // Pinned once: a later sidebar restores the shortcut saved by the one before.
        if (!shortcutName(*sidebar)) {
            EXPECT_TRUE(sidebar->addPlaylistShortcut(entry));
        }
        // Checked in both cases, because the places that use this sidebar start from the old
        // title.
        EXPECT_EQ(shortcutName(*sidebar), "Mine");
        return sidebar;
    };
    places.push_back({"the sidebar's shortcuts, at a change of the playlists", [&]() -> Opened {
        auto sidebar = pinned();
        Opened o;
        o.database = library.db.get();
        o.change = [retitle] { retitle("Mine Retitled"); };
        o.shows = [sidebar, shortcutName] { return shortcutName(*sidebar) == "Mine"; };
        // The name itself is the sign that the sidebar has caught up.
        o.followed = [sidebar, shortcutName] { return shortcutName(*sidebar) == "Mine Retitled"; };
        o.busyAgain = true;
        o.asItIs = [sidebar, shortcutName, retitle] {
            retitle("Mine");
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return shortcutName(*sidebar) == "Mine"; },
                                                                std::chrono::minutes(1)));
            // Saves the shortcuts as well, with the title put back, so a later sidebar finds them.
            sidebar->saveStateAndDetachView();
        };
        o.keep = sidebar;
        return o;
    }});
    places.push_back({"the sidebar set up at the start, its shortcut's playlist renamed since", [&]() -> Opened {
        // The shortcut is saved under the old name and the playlist renamed afterwards, so the
        // saved state is out of date when the next sidebar starts.
        pinned()->saveStateAndDetachView();
        retitle("Mine Retitled");
        settle();
        // A pointer to a pointer: the sidebar is made only in `act`, while the other functions are
        // written now and must see it once it is there.
        auto sidebar = std::make_shared<std::shared_ptr<SourceListPresenter>>();
        Opened o;
        o.database = library.db.get();
        o.act = [this, sidebar] {
            *sidebar = SourceListPresenter::create(*controller, [] { return nullptr; });
            (*sidebar)->attachView(std::make_shared<QuietSidebarView>());
            (*sidebar)->setUp();
        };
        // As saved, until the library answers.
        o.shows = [sidebar, shortcutName] { return *sidebar && shortcutName(**sidebar) == "Mine"; };
        o.followed = [sidebar, shortcutName] { return shortcutName(**sidebar) == "Mine Retitled"; };
        o.busyAgain = true;
        o.asItIs = [sidebar, retitle] {
            retitle("Mine");
            (*sidebar)->saveStateAndDetachView();
        };
        o.keep = sidebar;
        return o;
    }});
    // A row of the playlists panel renamed: the title typed is written behind what keeps the
    // database busy, the tree follows it; a row gone meanwhile keeps the tree as the file has it.
    for (const bool gone : {false, true}) {
        places.push_back({gone ? "a playlists panel row renamed, gone meanwhile" : "a playlists panel row renamed",
                          [&, gone]() -> Opened {
            struct Panel {
                std::shared_ptr<Playlists::PlaylistsPanelPresenter> presenter;
                std::shared_ptr<BoxReadingPanelView> view = std::make_shared<BoxReadingPanelView>();
                std::int64_t id = 0;
                std::size_t undos = 0;
            };
            auto s = std::make_shared<Panel>();
            // Each of the two rounds has a playlist of its own, which ends either deleted by the
            // change or removed by the check.
            s->id = makePlaylist("Named", {tracks[0]});
            s->presenter = Playlists::PlaylistsPanelPresenter::create(*controller);
            s->view->presenter = s->presenter;
            s->presenter->attachView(s->view);
            controller->services->playlistsPanel = s->presenter;
            s->presenter->initialize();
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return !s->presenter->treeRebuildPending() && inTree(*s->presenter, "Named"); },
                std::chrono::minutes(1)));
            // Earlier places may have left steps on the stack, so only the difference is compared.
            // Without a stack the count is taken as 0 and the later check is skipped.
            s->undos = controller->undoStack ? controller->undoStack->undoCount() : 0;
            Opened o;
            o.database = library.db.get();
            // The row is deleted in the library while the panel, which can't read now, still has
            // it in its tree and lets it be renamed.
            if (gone) o.change = [this, s] { execSql(*library.db, "DELETE FROM playlists WHERE playlist_id = " + std::to_string(s->id)); };
            o.act = [s] {
                Playlists::PlaylistTreeNode node;
                for (const auto& root : s->presenter->roots)
                    for (const auto& child : root.children)
                        if (!child.ref.isStreaming && child.ref.localId == s->id) node = child;
                EXPECT_TRUE(s->presenter->renameOrCreate(node, "Named Again"));
            };
            // For a row that is gone there is nothing definite to expect of the tree at this
            // point, so the check is made only in the other round.
            o.shows = [s, inTree, gone] { return gone || inTree(*s->presenter, "Named"); };
            o.followed = [s, inTree, gone] {
                // One expression for both rounds: the new title must be in the tree when the row
                // was there, and must be absent when it was gone.
                return !s->presenter->renameAwaited() && !s->presenter->treeRebuildPending() &&
                       inTree(*s->presenter, "Named Again") != gone;
            };
            o.asItIs = [this, s, gone, inTree] {
                const auto titles = queryInt(*library.db, "SELECT count(*) FROM playlists WHERE title = 'Named Again'");
                // A rename of a row that no longer exists must not create one under the new title.
                EXPECT_EQ(titles, gone ? 0 : 1);
                EXPECT_FALSE(inTree(*s->presenter, "Named"));
                if (controller->undoStack) {
                    // One step to undo for a rename that took place, none for one that found no
                    // row.
                    EXPECT_EQ(controller->undoStack->undoCount(), s->undos + (gone ? 0 : 1));
                }
                if (!gone) {
                    EXPECT_TRUE(Data::Playlist(library.db.get(), s->id).remove());
                }
                s->presenter->detachView();
                controller->services->playlistsPanel.reset();
            };
            o.keep = s;
            return o;
        }});
    }
    // What the window stores as the user changes it: a toggle of the settings, the grid's tile
    // size dragged on a page. The window goes on at once and reads the new value back; the
    // library file holds it once the database is free.
    places.push_back({"a settings toggle", [&]() -> Opened {
        Corvelane::Settings::GeneralSettingsPresenter::Links links;
        links.preferences = controller->preferences;
        auto general = Corvelane::Settings::GeneralSettingsPresenter::create(links);
        // Set to the opposite first and written out, so the toggle below is a real change.
        general->setTrackListShowAlbumCovers(true, false);
        settle();
        Opened o;
        o.database = library.db.get();
        o.act = [general] { general->setTrackListShowAlbumCovers(false, false); };
        o.shows = [this, general] {
            // The presenter and the preferences must both give the new value at once, although it
            // can't be in the file yet.
            return !general->trackListShowAlbumCovers && !controller->preferences->getTrackListShowAlbumCovers();
        };
        o.asItIs = [this] {
            // Asked of the table itself, since the preferences would answer the same from what
            // they hold in memory.
            EXPECT_EQ(queryText(*library.db, "SELECT value FROM preferences WHERE name = 'TrackListShowAlbumCovers'"), "0");
            controller->preferences->setValue("TrackListShowAlbumCovers", "");
        };
        o.keep = general;
        return o;
    }});
    places.push_back({"the albums grid's tile size dragged", [&]() -> Opened {
        auto navigation = NavigationHistory::create(makePageNavigationHost(
            controller, PageWindow{[](const Data::NavItem&) -> std::shared_ptr<MainStackView> { return std::make_shared<AppearedView>(); },
                                   nullptr, {}}));
        controller->navigation = navigation;
        navigation->navigateTo(itemOf(NavViewType::albumsList), true);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return pageSettled(navigation->presenter()); },
                                                            std::chrono::minutes(1)));
        settle();
        // Looks the page up through the navigation at each call, so it is the one on show at that
        // moment.
        const auto page = [navigation] {
            const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(navigation->presenter());
            return stack ? stack->page() : nullptr;
        };
        EXPECT_TRUE(page());
        Opened o;
        o.database = library.db.get();
        o.act = [page] { page()->setCellSize(212.0); };
        o.shows = [page] { return page()->cellSize() == 212.0; };
        o.asItIs = [this] {
            // The size is stored as text with two decimals: 212 becomes "212.00".
            EXPECT_EQ(queryText(*library.db, "SELECT value FROM preferences WHERE name = 'AlbumCollectionViewCellSize'"), "212.00");
            controller->preferences->setValue("AlbumCollectionViewCellSize", "");
            controller->navigation.reset();
        };
        o.keep = navigation;
        return o;
    }});
    // An empty list of the whole library's kind, read again (its sort changed, a batch it
    // takes): whether to offer adding a folder is known without the window asking.
    places.push_back({"an empty hi-res list, read again", [&]() -> Opened {
        const auto hires = *Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::hires, *library.db).playlistId;
        auto list = std::make_shared<TracksLocalListModel>(controller.get(), ListModelMode::App, hires,
                                                           controller->libraryDatabase, controller->preferences);
        list->prepare();
        list->reload(false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->loading && !list->tracesAChange(); },
                                                            std::chrono::minutes(1)));
        settle();
        // None of the fixture's tracks is taken by this list. It has to be empty, because the
        // question of offering a folder comes up for an empty list.
        EXPECT_TRUE(list->rows.empty());
        Opened o;
        o.database = library.db.get();
        o.act = [list] { list->reload(false); };
        o.shows = [list] { return list->rows.empty(); };
        o.followed = [list] { return !list->loading; };
        o.asItIs = [this, list] {
            EXPECT_TRUE(list->rows.empty());
            EXPECT_FALSE(controller->currentPopup) << "a library with a folder is offered none";
            list->close(false);
        };
        o.keep = list;
        return o;
    }});
    // A shown list hears each change of the library and tells whether its rows are touched:
    // a folder's, whose playlists moved; a playlist's, whose entries changed; a rule's, which
    // takes a new track. Each holds its rows meanwhile and shows the change once it is read.
    struct ListChange {
        const char* name;
        // The playlist shown, made as the row opens.
        std::function<std::int64_t()> shown;
        // Written while the database is free.
        std::function<void(std::int64_t shown)> change;
    };
    const std::vector<ListChange> listChanges = {
        {"a folder's list, at a playlist moved into it",
         [this] { return saveLocalPlaylist(*library.db, "Box", Data::PlaylistType::folder); },
         [this](std::int64_t folder) {
             // Moves "Other" into the folder by its parent id alone. No entry changes, yet the
             // tracks the folder shows do.
             execSql(*library.db, "UPDATE playlists SET parent_id = " + std::to_string(folder) +
                                      " WHERE playlist_id = " + std::to_string(other));
         }},
        {"a folder's list, at an entry of a playlist inside it",
         [this] {
             const auto folder = saveLocalPlaylist(*library.db, "Crate", Data::PlaylistType::folder);
             const auto inner = saveLocalPlaylist(*library.db, "Crated", Data::PlaylistType::normal, folder);
             EXPECT_TRUE(Data::Playlist(library.db.get(), inner).appendTracks({tracks[0]}));
             return folder;
         },
         [this](std::int64_t folder) {
             // The playlist inside isn't passed along, so it is found through its parent, of which
             // it is the only child.
             const auto inner = queryInt(*library.db, "SELECT playlist_id FROM playlists WHERE parent_id = " +
                                                          std::to_string(folder));
             execSql(*library.db, "INSERT INTO playlists_tracks (playlist_id, track_id, position) VALUES (" +
                                      std::to_string(inner) + ", " + std::to_string(tracks[2]) + ", 9)");
         }},
        {"a playlist's list, at an entry added",
         [this] { return makePlaylist("Entries", {tracks[0]}); },
         [this](std::int64_t shown) {
             // Written by a statement and not through a playlist record, so the list hears of it
             // only from the library's change notice.
             execSql(*library.db, "INSERT INTO playlists_tracks (playlist_id, track_id, position) VALUES (" +
                                      std::to_string(shown) + ", " + std::to_string(tracks[1]) + ", 9)");
         }},
        {"a rule list, at a new track its rule takes",
         [this] {
             return saveLocalPlaylist(*library.db, "Jazz Only", Data::PlaylistType::smart, std::nullopt,
                                      Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Jazz")));
         },
         [this](std::int64_t) {
             const auto added = insertTrack(*library.db, "T9", album);
             // The rule takes the track only with this second statement, when it has its genre;
             // the insert alone adds nothing to the list.
             execSql(*library.db, "UPDATE tracks SET genre = 'Jazz' WHERE track_id = " + std::to_string(added));
         }},
        {"a rule list, at a track retagged into its rule",
         [this] {
             // An earlier place has left a track tagged "Soul". Setting all to "Jazz" makes the
             // list start empty, so the one track retagged below is what has to appear.
             execSql(*library.db, "UPDATE tracks SET genre = 'Jazz'");
             return saveLocalPlaylist(*library.db, "Soul Only", Data::PlaylistType::smart, std::nullopt,
                                      Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Soul")));
         },
         [this](std::int64_t) {
             execSql(*library.db, "UPDATE tracks SET genre = 'Soul' WHERE track_id = " + std::to_string(tracks[1]));
         }},
    };
    // Sorted, because the question is which tracks are there and not their order. A row without a
    // track id counts as -1.
    const auto rowIds = [](const TracksLocalListModel& list) {
        std::vector<std::int64_t> ids;
        for (const auto& row : list.rows) ids.push_back(row.trackId().value_or(-1));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    for (const auto& listChange : listChanges) {
        places.push_back({listChange.name, [&, listChange]() -> Opened {
            struct Shown {
                std::int64_t id = 0;
                std::shared_ptr<TracksLocalListModel> list;
                std::vector<std::int64_t> before;
            };
            auto s = std::make_shared<Shown>();
            s->id = listChange.shown();
            const auto load = [](TracksLocalListModel& list) {
                list.reload(false);
                EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
                    [&] { return !list.loading && !list.tracesAChange(); }, std::chrono::minutes(1)));
            };
            s->list = std::make_shared<TracksLocalListModel>(controller.get(), ListModelMode::App, s->id,
                                                             controller->libraryDatabase, controller->preferences);
            s->list->prepare();
            load(*s->list);
            settle();
            s->before = rowIds(*s->list);
            Opened o;
            o.database = library.db.get();
            // The id was made when the place was opened, so it is passed on to the change only
            // now.
            o.change = [listChange, s] { listChange.change(s->id); };
            o.shows = [s, rowIds] { return rowIds(*s->list) == s->before; };
            o.followed = [s] { return !s->list->tracesAChange() && !s->list->loading; };
            // The rows once the change is read: those a list made afresh reads.
            o.asItIs = [this, s, rowIds, load] {
                auto fresh = std::make_shared<TracksLocalListModel>(controller.get(), ListModelMode::App, s->id,
                                                                    controller->libraryDatabase, controller->preferences);
                load(*fresh);
                // Guards the comparison that follows: if the change had touched nothing, the shown
                // list and a fresh one would agree without having followed anything.
                EXPECT_NE(rowIds(*s->list), s->before) << "the change never reached the rows";
                EXPECT_EQ(rowIds(*s->list), rowIds(*fresh));
                fresh->close(false);
                s->list->close(false);
            };
            o.keep = s;
            return o;
        }});
    }
    // Each place goes through the same steps: open, change, hold the database, act, look, let go,
    // wait for the window to follow, and check the final state.
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        Opened o = place.open();
        ASSERT_TRUE(o.database);
        if (o.change) o.change();
        bool answered = false;
        bool shows = false;
        std::optional<HeldDatabaseThread> again;
        std::uint64_t waitsBefore = 0;
        {
            // Bounded: a window that waits for the database comes back once the bound passed.
            HeldDatabaseThread held(*o.database, std::chrono::seconds(3));
            // Read when the hold has begun, so waits that happened while the place was being
            // opened don't count.
            waitsBefore = o.database->roundTrips().mainWaited;
            if (o.change) {
                // Listeners hear a change in the order they came: this one after the window's.
                bool heard = false;
                const auto listener = o.database->addChangeListener([&heard](const Data::DbChangeSet&) { heard = true; });
                EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return heard; }, std::chrono::minutes(1)))
                    << "the change never reached the listeners";
                o.database->removeChangeListener(listener);
            }
            // Runs after the change has been heard, so the window has both to deal with: its own
            // moment and a change it couldn't yet read.
            o.act();
            settle();
            // Asked before anything else is looked at. If the window had waited, the hold would
            // have run out after its three seconds and this would be false.
            answered = held.holds();
            shows = o.shows();
            // Behind what the window's moment queued there.
            if (o.busyAgain) again.emplace(*o.database, std::chrono::seconds(3), HeldDatabaseThread::Behind{});
        }
        EXPECT_TRUE(answered) << "the window waited for the database";
        EXPECT_TRUE(shows) << "the window showed nothing sound meanwhile";
        // The first hold ended with the block above, so the window's questions are answered now
        // and the wait is for the results to arrive.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(o.followed, std::chrono::minutes(1)));
        if (again) {
            // The second hold stands right behind those questions. It must still be there once the
            // window has followed, which it wouldn't be if a further question had had to wait for
            // it.
            EXPECT_TRUE(again->holds()) << "the window asked the database again once it had answered, and waited";
            // Released before the final checks, as they read the library themselves.
            again->letGo();
        }
        settle();
        // Not once, from the moment to the window's following: what it asks once the database
        // has answered would wait for the next batch of a synchronisation just as long.
        EXPECT_EQ(o.database->roundTrips().mainWaited, waitsBefore) << "the window waited for the database";
        // Stands outside all holds: these functions query the file, write to it and wait for the
        // window again.
        o.asItIs();
    }
}

// A library page reads its playlist's record as it builds its section; the section's list,
// made next, takes that record rather than having the main thread wait for the database thread
// to read it once more: whichever page, shown as rows or as tiles.
TEST_F(PlaylistDetailsPageTest, ThePagesListTakesTheRecordThePageReadWithoutReadingItAgain)
{
    const auto view = [this](NavViewType type) {
        Data::NavItem item;
        item.viewType = type;
        auto made = std::dynamic_pointer_cast<PlaylistDetailsPage>(buildStackPage(controller.get(), item, ListModelMode::App));
        if (made) made->contentChanged = [](bool) {};
        return made;
    };
    const auto recent = *Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::recentlyAdded, *library.db).playlistId;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PlaylistDetailsPage>()> open;
    };
    // The last two cases override the display, so the same playlist is tried with a list of rows
    // and with one of tiles.
    const std::vector<Case> cases = {
        {"tracks", [&] { return view(NavViewType::tracksList); }},
        {"albums", [&] { return view(NavViewType::albumsList); }},
        {"recently added", [&] { return page(local(recent)); }},
        {"a playlist as rows", [&] { return page(local(mine), 1); }},
        {"a playlist as tiles", [&] { return page(local(mine), 2); }},
    };
    // The two list types have no common way to their record here, so each is tried in turn. The
    // pointer leads into the list and is good only while the list lives.
    const auto playlistOf = [](const std::shared_ptr<ListModel>& model) -> const Data::Playlist* {
        if (const auto rows = std::dynamic_pointer_cast<TracksLocalListModel>(model)) return &rows->playlist;
        if (const auto tiles = std::dynamic_pointer_cast<AlbumsLocalListModel>(model)) return &tiles->playlist;
        return nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = c.open();
        ASSERT_TRUE(shown);
        load(*shown);
        ASSERT_EQ(shown->sections.size(), 1u);
        // The section as a remote client names it: nothing read with it.
        auto named = shown->sections.front();
        // Without the record the section still has its kind and id, so a list can be made from it,
        // but the record has to be fetched.
        named.record.reset();
        const auto waitsOfMaking = [&](const Data::StackSection& section, std::shared_ptr<ListModel>& made) {
            // The difference of the counter gives the trips to the database thread that this one
            // call has made from the main thread.
            const auto before = library.db->roundTrips().fromMain;
            made = makeListModel(controller.get(), ListModelMode::App, section);
            return library.db->roundTrips().fromMain - before;
        };
        std::shared_ptr<ListModel> handed;
        std::shared_ptr<ListModel> read;
        const auto handedWaits = waitsOfMaking(shown->sections.front(), handed);
        const auto readWaits = waitsOfMaking(named, read);
        // Compared with each other rather than with fixed numbers, since making a list may need
        // other trips of its own. The handed record must save exactly one.
        EXPECT_EQ(handedWaits + 1, readWaits) << "the record read again on the main thread";
        const auto* taken = playlistOf(handed);
        const auto* fresh = playlistOf(read);
        ASSERT_TRUE(taken && fresh);
        EXPECT_EQ(taken->playlistId, fresh->playlistId);
        EXPECT_EQ(taken->title, fresh->title);
        EXPECT_EQ(taken->type, fresh->type);
        // The record handed on must still be tied to the library; a copy that had lost it could
        // not be read again or saved.
        EXPECT_EQ(taken->database, library.db.get());
        handed->close(false);
        read->close(false);
    }
}

TEST_F(PlaylistDetailsPageTest, AStreamingPlaylistTakesItsStoredDisplayAndTheServicesAnswerOnTheMainQueue)
{
    struct Case {
        const char* name;
        std::string stored;
        std::optional<std::int32_t> override;
        Data::StackContentKind kind;
        std::int32_t viewType;
    };
    const std::vector<Case> cases = {
        {"nothing stored", "", std::nullopt, 21, 2},
        {"rows", "1", std::nullopt, 47, 1},
        {"four", "4", std::nullopt, 47, 4},
        {"not a number", "x", std::nullopt, 21, 2},
        {"override", "4", 2, 21, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored display has a key for each service, ending in the service's name, here
        // "tidal". An unreadable text counts like an empty one and gives tiles.
        controller->preferences->setValue("StreamingPlaylistViewTypetidal", c.stored);
        auto shown = page(makeStreamingPlaylistRef(Service::TIDAL, "p1"), c.override);
        load(*shown);
        ASSERT_EQ(shown->sections.size(), 1u);
        EXPECT_EQ(shown->sections[0].kind, c.kind);
        EXPECT_EQ(shown->sections[0].stringId, "p1");
        EXPECT_EQ(shown->sections[0].service, Service::TIDAL);
        // A streaming section is identified by its text id and service, so the number stays at -1.
        EXPECT_EQ(shown->sections[0].integerId, -1);
        EXPECT_EQ(shown->shownViewType, c.viewType);
        EXPECT_EQ(shown->headerObjectSource, Data::ObjectSource::streamingTemp);
    }

    // The answer: covers, favourite offer and state, info line.
    auto& client = *clients[2];
    struct Answer {
        const char* name;
        std::vector<std::string> urls;
        Data::PlaylistType type;
        bool cached;
        std::string image;
        bool offered;
    };
    // The last two cases are of the shared type and offer the favourite; the first is of the
    // user's normal type and doesn't. Three covers become one address, with each part
    // percent-encoded and plain commas between them, so the parts can be told apart.
    const std::vector<Answer> answers = {
        {"no cover keeps the image", {}, Data::PlaylistType::streamingNormal, false, "before", false},
        {"one cover as it is", {"https://img/a.jpg"}, Data::PlaylistType::streamingShared, true, "https://img/a.jpg",
         true},
        {"three covers composed", {"https://i/1", "https://i/2", "https://i/3"}, Data::PlaylistType::streamingShared,
         false, "composed-http://playlistimage?urls=https%3A%2F%2Fi%2F1,https%3A%2F%2Fi%2F2,https%3A%2F%2Fi%2F3", true},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        client.playlist = Data::Playlist(Service::TIDAL, "p1");
        client.playlist.title = "Shared";
        client.playlist.description = "a <i>b</i>";
        client.playlist.type = a.type;
        client.playlist.largeImageUrls = a.urls;
        client.playlist.trackCount = 4;
        client.playlist.totalDuration = 100.9;
        // The service's list of the user's playlists holds either this playlist or another one.
        // That alone decides whether the page shows it as a favourite.
        Data::Playlist cachedCopy(Service::TIDAL, a.cached ? "p1" : "p2");
        client.replaceCachedUserPlaylists({cachedCopy});
        auto shown = page(makeStreamingPlaylistRef(Service::TIDAL, "p1"));
        // Set before the load, so the case without a cover can show that the image is left as it
        // was.
        shown->headerImageUrl = "before";
        // Header fields are written on the main thread only, never while the client answers.
        shown->contentChanged = [&client, this](bool) {
            EXPECT_FALSE(client.answering && !Dispatch::isMainThread());
            ++headerChanges;
        };
        headerChanges = 0;
        load(*shown);
        // Title, description, image and counts come in one go: the header is announced once, not
        // once for each field.
        EXPECT_EQ(headerChanges, 1);
        EXPECT_EQ(shown->headerTitle, "Shared");
        EXPECT_EQ(shown->headerDetailText, "a &lt;i&gt;b&lt;/i&gt;");
        EXPECT_EQ(shown->headerImageUrl, a.image);
        EXPECT_EQ(shown->canFavorite, a.offered);
        EXPECT_EQ(shown->isFavorite, a.cached);
        EXPECT_EQ(shown->playlistType(), a.type);
        // 100.9 seconds are cut to 100, not rounded up.
        EXPECT_EQ(shown->headerSubline, Util::infoLineTracks(4) + " - " + Util::formatDuration(100));
    }

    // A failed answer leaves the header and still completes; so does a service without client.
    client.answerOk = false;
    auto failed = page(makeStreamingPlaylistRef(Service::TIDAL, "p1"));
    // A mark to see that a failed answer writes nothing. That the load returns at all shows that
    // it has completed.
    failed->headerTitle = "before";
    load(*failed);
    EXPECT_EQ(failed->headerTitle, "before");
    controller->services->streamingRegistry.reset();
    // With the registry gone there is nobody to ask. The page must still complete and rebuild its
    // menu once.
    auto orphan = page(makeStreamingPlaylistRef(Service::TIDAL, "p1"));
    menuRebuilds = 0;
    load(*orphan);
    EXPECT_EQ(menuRebuilds, 1);

    // A page closed before the answer never completes.
    controller->services->streamingRegistry = registry;
    client.answerOk = true;
    bool completed = false;
    {
        // The page is destroyed at the end of this block, while its answer may still be on the way
        // from the other thread.
        auto closed = page(makeStreamingPlaylistRef(Service::TIDAL, "p1"));
        closed->buildSections([&completed] { completed = true; });
    }
    settle();
    // Several rounds, because the answer comes from another thread and may be posted after the
    // first marker has run.
    for (int i = 0; i < 3; ++i) settle();
    EXPECT_FALSE(completed);
}

TEST_F(PlaylistDetailsPageTest, AnItunesPlaylistReadsItsTitleFromTheLibraryFileWhenThereIsOne)
{
    // The columns are the stored text, whether there is a library file, the section's kind, the
    // display and the title. An unreadable text gives display 1, and without a file the page loads
    // all the same, only with no title.
    const std::vector<std::tuple<const char*, std::string, bool, Data::StackContentKind, std::int32_t, std::string>>
        cases = {
            {"no library file, nothing stored", "", false, 40, 1, ""},
            {"stored seven", "7", true, 40, 7, "Road Trip"},
            {"stored tiles", "2", true, 11, 2, "Road Trip"},
            {"unreadable", "tiles", true, 40, 1, "Road Trip"},
        };
    for (const auto& [name, stored, file, kind, viewType, title] : cases) {
        SCOPED_TRACE(name);
        controller->preferences->setValue("ItunesPlaylistViewType", stored);
        // Exchanged before the page is made, since each case needs its own answer to whether there
        // is a file.
        controller->services->iTunesLibrary =
            file ? std::make_shared<FixedItunesLibrary>() : Platform::unavailableITunesLibrary();
        auto shown = page(PlaylistRef{77, "", Service::Qobuz, false, true});
        load(*shown);
        ASSERT_EQ(shown->sections.size(), 1u);
        EXPECT_EQ(shown->sections[0].kind, kind);
        EXPECT_EQ(shown->sections[0].integerId, 77);
        EXPECT_EQ(shown->shownViewType, viewType);
        EXPECT_EQ(shown->headerTitle, title);
        EXPECT_EQ(shown->headerImageUrl, "localdb://iTunesplaylist/77");
        EXPECT_TRUE(shown->playlistFromItunes);
        EXPECT_EQ(shown->playlistType(), Data::PlaylistType::iTunesNormal);
        // The playlist isn't in the library's tables, so there are no changes to listen for.
        EXPECT_FALSE(shown->listensToLibrary());
    }
}

TEST_F(PlaylistDetailsPageTest, TheDisplayChoiceIsStoredByKindOfPlaylist)
{
    auto streaming = page(makeStreamingPlaylistRef(Service::HRA, "s"));
    // The page's mode and the stored display use different numbers: mode 1, rows, is stored as
    // "1", while mode 0, tiles, is stored as "2", as the iTunes check below shows.
    streaming->setVignettesViewType(1);
    EXPECT_EQ(controller->preferences->getValue("StreamingPlaylistViewTypehrastreaming"), "1");
    streaming->setVignettesViewType(2);  // not a mode
    // The value stays as the valid call before left it, so a number that is no mode is ignored and
    // not stored.
    EXPECT_EQ(controller->preferences->getValue("StreamingPlaylistViewTypehrastreaming"), "1");

    auto itunes = page(PlaylistRef{77, "", Service::Qobuz, false, true});
    itunes->setVignettesViewType(0);
    EXPECT_EQ(controller->preferences->getValue("ItunesPlaylistViewType"), "2");

    // A library playlist keeps the choice on the page; the record and a new page are unchanged.
    execSql(*library.db, "UPDATE playlists SET viewtype = 2 WHERE playlist_id = " + std::to_string(mine));
    auto shown = page(local(mine));
    shown->setVignettesViewType(1);
    // The choice was made before the load and the record says tiles. The section kind shows that
    // the load respects the choice.
    load(*shown);
    EXPECT_EQ(shown->sections[0].kind, 38);
    EXPECT_EQ(queryInt(*library.db, "SELECT viewtype FROM playlists WHERE playlist_id = " + std::to_string(mine)), 2);
    // A second page knows nothing of the choice made on the first and goes by the record again.
    auto fresh = page(local(mine));
    load(*fresh);
    EXPECT_EQ(fresh->sections[0].kind, 10);
}

TEST_F(PlaylistDetailsPageTest, SubscribingAnswersOnceOnTheMainQueueWhateverTheOutcome)
{
    struct Case {
        const char* name;
        bool streaming;
        bool withClient;
        bool ok;
        bool favorite;
        bool done;
        bool infoLine;
    };
    // The last case is a library playlist, which can't be subscribed to: it answers false but
    // shows no error. A refusal by the service and a missing client both do show one.
    const std::vector<Case> cases = {
        {"subscribed", true, true, true, true, true, false},
        {"refused", true, true, false, false, false, true},
        {"no client", true, false, false, false, false, true},
        {"a library playlist", false, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clients[0]->subscribeOk = c.ok;
        controller->services->streamingRegistry = c.withClient ? registry : nullptr;
        auto shown = page(c.streaming ? makeStreamingPlaylistRef(Service::Qobuz, "p1") : local(mine));
        if (c.streaming) shown->headerObjectSource = Data::ObjectSource::streamingTemp;
        // The info line belongs to the controller and would still hold the message of the case
        // before.
        controller->showInfoLine("", 0);
        // The counter runs on through the cases, so the difference is what belongs to this one.
        const int refreshes = clients[0]->cacheRefreshes;
        std::vector<bool> answers;
        // Collected in a list and not in a flag, so a second answer would be noticed.
        shown->setFavorite(true, [&answers](bool ok) {
            EXPECT_TRUE(Dispatch::isMainThread());
            answers.push_back(ok);
        });
        ASSERT_TRUE(
            Dispatch::MainQueue::instance().runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
        // Gives a second answer, if there were one, the chance to arrive before the list is
        // compared.
        settle();
        EXPECT_EQ(answers, std::vector<bool>{c.done});
        EXPECT_EQ(shown->isFavorite, c.favorite);
        EXPECT_EQ(controller->infoLine(),
                  c.infoLine ? Util::localizedString("ErrorSettingPlaylistFavorite") : std::string());
        // The service's list is fetched again only after a subscription that succeeded.
        EXPECT_EQ(clients[0]->cacheRefreshes - refreshes, c.done ? 1 : 0);
    }
}

TEST_F(PlaylistDetailsPageTest, ASubscriptionShowsTheServicesListAgainInThePanelAndTheSidebar)
{
    // The panel is registered but its tree is not built, so it has no roots until the refresh
    // after a subscription fills them.
    auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
    controller->services->playlistsPanel = panel;
    auto sidebar = std::make_shared<CountingSidebar>();
    controller->services->sourceList = sidebar;
    const auto shared = makeStreamingPlaylistRef(Service::Qobuz, "p1");
    // The shown playlist is also the chosen one; the refresh replaces the tree and must keep this
    // choice.
    panel->selection = shared;
    Data::Playlist own{Service::Qobuz, "o1"};
    own.title = "Own";
    own.type = Data::PlaylistType::streamingNormal;
    Data::Playlist subscribed{Service::Qobuz, "p1"};
    subscribed.title = "Shared";
    subscribed.type = Data::PlaylistType::streamingNormal;
    clients[0]->replaceCachedUserPlaylists({own, subscribed});

    // The failing round comes first. Only then are the panel and the sidebar still untouched, so
    // that it can be seen that they stay so.
    for (const bool cacheOk : {false, true}) {
        SCOPED_TRACE(cacheOk);
        clients[0]->cacheOk = cacheOk;
        auto shown = page(shared);
        shown->headerObjectSource = Data::ObjectSource::streamingTemp;
        std::vector<bool> answers;
        shown->setFavorite(true, [&answers](bool ok) { answers.push_back(ok); });
        ASSERT_TRUE(
            Dispatch::MainQueue::instance().runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
        settle();
        // The subscription itself succeeded in both rounds; a failed fetch of the list afterwards
        // doesn't turn its answer into a failure.
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_TRUE(shown->isFavorite);
        const auto qobuz = std::find_if(panel->roots.begin(), panel->roots.end(), [](const auto& root) {
            return root.type == Data::PlaylistType::sourceGroup && root.ref.isStreaming;
        });
        // A failed fetch of the list leaves the panel and the sidebar as they were.
        if (!cacheOk) {
            EXPECT_EQ(qobuz, panel->roots.end());
            EXPECT_TRUE(sidebar->refreshes.empty());
            continue;
        }
        ASSERT_NE(qobuz, panel->roots.end());
        ASSERT_EQ(qobuz->children.size(), 2u);
        EXPECT_EQ(panel->selection, shared);
        // Exactly one refresh and not a forced one.
        EXPECT_EQ(sidebar->refreshes, std::vector<bool>{false});

        // The menu now offers the service's other playlist, not the one shown; after a line,
        // the panel row's own Rename and Delete of the playlist shown.
        shown->rebuildMoreMenu();
        // The six are the two play entries, the add submenu, the line, and the entries for
        // renaming and deleting.
        ASSERT_EQ(shown->moreMenu.size(), 6u);
        EXPECT_TRUE(shown->moreMenu[3].separator);
        EXPECT_EQ(shown->moreMenu[4].title, Util::localizedString("PlaylistsUndoRenamePlaylist"));
        EXPECT_EQ(shown->moreMenu[5].title, Util::localizedString("PlaylistsUndoDeletePlaylist"));
        const auto& add = shown->moreMenu[2];
        EXPECT_EQ(add.title, Util::localizedString("MoreMenuAddToPlaylist"));
        ASSERT_FALSE(add.children.empty());
        // The service's group stands behind the library's playlists, so it is the last child. With
        // the shown playlist left out, one of the two cached ones remains in it.
        const auto& service = add.children.back();
        EXPECT_EQ(service.title, "Qobuz");
        ASSERT_EQ(service.children.size(), 1u);
        EXPECT_EQ(service.children[0].title, "Own");
    }
}

TEST_F(PlaylistDetailsPageTest, TheFilterBrowserBuildsStoresAndCountsOneAndTheSameSetOfColumns)
{
    // The three tracks are now Jazz of 1959, Rock of 1970, and one without a genre of 1959. The
    // expected values of the columns below follow from these.
    execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', year = 1959 WHERE track_id = " + std::to_string(tracks[0]));
    execSql(*library.db, "UPDATE tracks SET genre = 'Rock', year = 1970 WHERE track_id = " + std::to_string(tracks[1]));
    execSql(*library.db, "UPDATE tracks SET genre = NULL, year = 1959 WHERE track_id = " + std::to_string(tracks[2]));
    const auto all = makePlaylist("All", tracks);
    // Goes through a record of its own and not through the page, so the page has to read the
    // stored columns anew each time.
    const auto store = [&](std::vector<Data::FilterBrowserCriterion> criteria) {
        Data::Playlist record(library.db.get());
        ASSERT_TRUE(record.reload(all));
        record.filterBrowser = std::move(criteria);
        ASSERT_TRUE(record.save());
    };
    // Writes a column as plain text: "*" for the entry that stands for all values, "-" for the
    // missing value, otherwise the value itself.
    const auto names = [](const std::vector<Data::FilterValue>& values) {
        std::vector<std::string> out;
        for (const auto& value : values) out.push_back(value.isAll ? "*" : value.value ? *value.value : "-");
        return out;
    };
    auto shown = page(local(all));
    load(*shown);

    // Vanished choices go, columns without a criterion or outside the 20 are skipped, and a
    // column left without choice selects its all entry under that entry's name.
    store({{5, {"Jazz", "Gone"}, ""}, {std::nullopt, {}, "none"}, {42, {"A"}, "far"}, {-1, {}, "below"}, {9, {}, ""}});
    auto columns = shown->filterValues();
    // Of the five stored columns only those with criteria 5 and 9 remain, the genre and the year
    // by their values. The one without a criterion and the numbers 42 and -1 are passed over.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].selection, (std::vector<std::optional<std::string>>{"Jazz"}));
    EXPECT_EQ(columns[0].valuesTitle, "Jazz");
    EXPECT_EQ(names(columns[0].values), (std::vector<std::string>{"*", "-", "Jazz", "Rock"}));
    // A column offers what the choices before it leave. The only Jazz track is of 1959, so 1970
    // isn't among the years.
    EXPECT_EQ(names(columns[1].values), (std::vector<std::string>{"*", "1959"}));
    ASSERT_EQ(columns[1].selectedValues.size(), 1u);
    EXPECT_TRUE(columns[1].selectedValues[0].isAll);
    EXPECT_EQ(columns[1].valuesTitle, columns[1].values[0].name);

    // Two choices are joined with ", " and widen the next column; no text matches no value.
    store({{5, {"Jazz", "Rock"}, ""}, {9, {}, ""}});
    columns = shown->filterValues();
    EXPECT_EQ(columns[0].valuesTitle, "Jazz, Rock");
    EXPECT_EQ(names(columns[1].values), (std::vector<std::string>{"*", "1959", "1970"}));
    store({{5, {std::nullopt}, ""}});
    columns = shown->filterValues();
    // The choice is a missing value, which picks the tracks without a genre. It must not be taken
    // for no choice at all, which would select the all entry.
    ASSERT_EQ(columns[0].selectedValues.size(), 1u);
    EXPECT_FALSE(columns[0].selectedValues[0].value.has_value());

    // Applied with save: the columns are recomputed before they are stored, stored once, and
    // the header counts what was stored; the next read gives back exactly that.
    store({{5, {"Jazz"}, ""}, {9, {}, ""}});
    columns = shown->filterValues();
    // "Gone" is no genre of the library. It has to be removed before the year column is computed
    // and before anything is stored.
    columns[0].selection = {"Rock", "Gone"};
    columns[1].selection = {"1959"};  // no Rock track of 1959: dropped
    Data::FilterBrowserColumn unnamed;
    unnamed.selection = {"x"};
    columns.push_back(unnamed);
    Data::FilterBrowserColumn unknown;  // no criterion of the library: never queried nor stored
    // A criterion the library doesn't know must do no harm in the list passed in: it is skipped
    // for the query and must not turn up in the stored text, which is checked by its number.
    unknown.criteria = 4242;
    columns.push_back(unknown);
    headerChanges = 0;
    shown->applyFilterValues(columns, 0, true);
    EXPECT_EQ(headerChanges, 1);
    // Rock leaves one track of 61.75 seconds, shown as 61.
    EXPECT_EQ(shown->headerSubline, Util::infoLineTracks(1) + " - " + Util::formatDuration(61));
    // Two columns are counted although the second has lost its choice: the number is that of the
    // stored columns.
    EXPECT_EQ(shown->activeFilterCount, 2);
    const auto again = shown->filterValues();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].selection, (std::vector<std::optional<std::string>>{"Rock"}));
    EXPECT_TRUE(again[1].selection.empty());
    const std::string storedText =
        queryText(*library.db, "SELECT filter_browser FROM playlists WHERE playlist_id = " + std::to_string(all));
    EXPECT_EQ(storedText.find("4242"), std::string::npos) << storedText;
    Data::Playlist stored(library.db.get());
    ASSERT_TRUE(stored.reload(all));
    ASSERT_EQ(stored.filterBrowser.size(), 2u);
    // The record read back from the library has the cleaned choice, and its title is built from
    // that choice and not from the one passed in.
    EXPECT_EQ(stored.filterBrowser[0].selection, (std::vector<std::optional<std::string>>{"Rock"}));
    EXPECT_EQ(stored.filterBrowser[0].title, "Rock");
    EXPECT_TRUE(stored.filterBrowser[1].selection.empty());

    // Without save nothing is stored and the header counts the stored columns.
    columns = again;
    columns[0].selection = {"Jazz"};
    // The same call without saving. The choice of Jazz must leave no trace, neither in the columns
    // read next nor in the header.
    shown->applyFilterValues(columns, 0, false);
    EXPECT_EQ(shown->filterValues(), again);
    EXPECT_EQ(shown->headerSubline, Util::infoLineTracks(1) + " - " + Util::formatDuration(61));

    // Saving no column empties the stored criteria.
    shown->applyFilterValues({}, 0, true);
    EXPECT_TRUE(shown->filterValues().empty());
    EXPECT_EQ(shown->activeFilterCount, 0);
    // With no column left the whole playlist counts again: three tracks and 185 seconds.
    EXPECT_EQ(shown->headerSubline, Util::infoLineTracks(3) + " - " + Util::formatDuration(185));

    // The 20 criteria, by collated name; other playlists have none.
    const auto criteria = shown->filterCriteriaNames();
    ASSERT_EQ(criteria.size(), 20u);
    // Each is named in words, never by its text's key.
    for (const auto& criterion : criteria)
        EXPECT_EQ(criterion.name.find("tracksListColSelMenu_"), std::string::npos) << criterion.name;
    // Compared by the library's own sort key and not by the bare text, as that is the order the
    // names are meant to follow. Equal keys are allowed.
    for (std::size_t i = 1; i < criteria.size(); ++i)
        EXPECT_LE(Data::librarySortKey(library.db.get(), criteria[i - 1].name),
                  Data::librarySortKey(library.db.get(), criteria[i].name));
    EXPECT_TRUE(page(makeStreamingPlaylistRef(Service::TIDAL, "p"))->filterCriteriaNames().empty());
    EXPECT_TRUE(page(PlaylistRef{77, "", Service::Qobuz, false, true})->filterValues().empty());

    // The sqlite3 shell reads the columns the save wrote: the pruned ones, in order.
    shown->applyFilterValues(again, 0, true);
    // The page is released and its posted work run before the database is closed, so nothing of
    // the page touches it afterwards.
    shown.reset();
    settle();
    library.db->close();
    const auto shell =
        sqliteShell(library.path, "SELECT filter_browser FROM playlists WHERE playlist_id = " + std::to_string(all) + ";");
    // The shell ends its output with a line break. The text before it must match, character for
    // character, what was stored by the earlier save.
    EXPECT_EQ(shell, storedText + "\n");
    EXPECT_NE(shell.find("Rock"), std::string::npos);
    EXPECT_EQ(shell.find("Gone"), std::string::npos);
}

TEST_F(PlaylistDetailsPageTest, TheSortOffersTheCriteriaOfTheKindAndKeepsTheStoredSortOfThatKind)
{
    using Data::PlaylistType;
    struct Criteria {
        const char* name;
        PlaylistRef reference;
        PlaylistType type;
        std::int32_t viewType;
        std::size_t count;
        PageSortKind mode;
        bool grouping;
    };
    // The table gives the sort mode as its number, and the cast turns it into the enum value to
    // compare with.
    const auto kind = [](int mode) { return static_cast<PageSortKind>(mode); };
    // The number of criteria depends on the service, the type and the display together: the same
    // playlist reference offers 33 as rows, 12 as tiles and a single one as the recently added
    // list.
    const std::vector<Criteria> table = {
        {"tidal", makeStreamingPlaylistRef(Service::TIDAL, "p"), PlaylistType::streamingNormal, 1, 12, kind(2), false},
        {"qobuz tiles", makeStreamingPlaylistRef(Service::Qobuz, "p"), PlaylistType::streamingNormal, 2, 11, kind(1),
         false},
        {"hra shared", makeStreamingPlaylistRef(Service::HRA, "p"), PlaylistType::streamingShared, 1, 11, kind(0), false},
        {"manual rows", local(mine), PlaylistType::normal, 1, 33, kind(3), false},
        {"manual tiles", local(mine), PlaylistType::normal, 2, 12, kind(1), false},
        {"recently added", local(mine), PlaylistType::localRecentlyAdded, 1, 1, kind(1), false},
        {"library tiles", local(mine), PlaylistType::localLibrary, 2, 12, kind(1), true},
        {"library rows", local(mine), PlaylistType::localLibrary, 1, 33, kind(1), false},
        {"itunes", PlaylistRef{77, "", Service::Qobuz, false, true}, PlaylistType::iTunesNormal, 1, 33, kind(2), false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        auto shown = page(c.reference);
        // Type and display are set by hand. The sort depends on these two fields and the
        // reference, so no load is needed.
        shown->shownType = c.type;
        shown->shownViewType = c.viewType;
        EXPECT_EQ(shown->availableSortCriteria().size(), c.count);
        EXPECT_EQ(shown->sortKind(), c.mode);
        EXPECT_EQ(shown->canSortGrouping(), c.grouping);
        EXPECT_EQ(shown->isSingleCriterionOnly(), c.type == PlaylistType::localRecentlyAdded);
    }
    auto tidal = page(makeStreamingPlaylistRef(Service::TIDAL, "p"));
    EXPECT_EQ(tidal->availableSortCriteria()[8], Util::localizedString("LocalTrackSortKeyAddedDate"));
    EXPECT_EQ(tidal->sortTitle(), Util::localizedString("SettingsSortStreamingPlaylists"));

    // A stored key another service offers is dropped on reading, not shown as index 17.
    const auto& preferences = *controller->preferences;
    // Stored descriptors hold keys, while the page works with positions in its own list of
    // criteria. For TIDAL key 17 is position 8 and key 2 position 1.
    preferences.setStreamingTrackListSortDescriptors({{17, false}, {2, true}});
    tidal->resetSort();
    EXPECT_EQ(tidal->sortCriteria, (std::vector<PageSortCriterion>{{8, false}, {1, true}}));
    auto qobuz = page(makeStreamingPlaylistRef(Service::Qobuz, "p"));
    qobuz->resetSort();
    // The same preference read for Qobuz, which doesn't offer key 17: that entry drops out and the
    // remaining one moves to the front.
    EXPECT_EQ(qobuz->sortCriteria, (std::vector<PageSortCriterion>{{1, true}}));
    preferences.setStreamingTrackListSortDescriptors({});
    qobuz->resetSort();
    EXPECT_TRUE(qobuz->sortCriteria.empty());

    // setSort: (page, save for all, differs) -> stored preferences and the modified flag.
    struct SetCase {
        const char* name;
        PlaylistType type;
        std::int32_t viewType;
        std::vector<PageSortCriterion> criteria;
        bool save;
        bool modified;
        const char* key;
        std::string stored;
    };
    // The known starting point for the table below, whose cases run in order on the same
    // preferences, so a case that saves changes what a later one finds.
    preferences.setLibraryTrackListSortDescriptors({{2, true}});
    preferences.setLibraryAlbumCollectionSortDescriptors({{3, true}});
    preferences.setValue("LocalRecentlyAddedPlaylistSortAscending", "0");
    // A sort that is only kept leaves the preference alone and marks the page as modified if it
    // differs. A saved one is written as keys: position 1 of the tiles becomes key 5, and position
    // 99, which doesn't exist, is left out.
    const std::vector<SetCase> sets = {
        {"rows, same, kept", PlaylistType::smart, 1, {{2, true}}, false, false, "LibraryTrackListSortDescriptors",
         "[{\"key\":2,\"asc\":true}]"},
        {"rows, other, kept", PlaylistType::smart, 1, {{0, false}}, false, true, "LibraryTrackListSortDescriptors",
         "[{\"key\":2,\"asc\":true}]"},
        {"rows, index past the list dropped", PlaylistType::smart, 1, {{0, false}, {99, true}}, true, false,
         "LibraryTrackListSortDescriptors", "[{\"key\":0,\"asc\":false}]"},
        {"tiles, saved", PlaylistType::localLibrary, 2, {{1, true}}, true, false,
         "LibraryAlbumCollectionSortDescriptors", "[{\"key\":5,\"asc\":true}]"},
        {"recently added, never the same", PlaylistType::localRecentlyAdded, 1, {{0, false}}, false, true,
         "LocalRecentlyAddedPlaylistSortAscending", "0"},
        {"recently added, empty save", PlaylistType::localRecentlyAdded, 1, {}, true, false,
         "LocalRecentlyAddedPlaylistSortAscending", "0"},
        {"recently added, saved", PlaylistType::localRecentlyAdded, 1, {{0, true}}, true, false,
         "LocalRecentlyAddedPlaylistSortAscending", "1"},
        {"manual rows, switch differs", PlaylistType::normal, 1, {{0, false}}, false, true,
         "LibraryTrackListSortManualPlaylists", "0"},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.name);
        auto shown = page(local(mine));
        shown->shownType = c.type;
        shown->shownViewType = c.viewType;
        // On for the plain playlist only. The stored switch is "0", so this alone makes the last
        // case differ from the preferences.
        shown->sortOptionActive = c.type == PlaylistType::normal;
        shown->setSort(c.criteria, c.save);
        EXPECT_EQ(shown->canRevertSort(), c.modified);
        std::string stored = preferences.getValue(c.key);
        // Blanks are taken out, so the comparison doesn't depend on how the JSON text is spaced.
        stored.erase(std::remove(stored.begin(), stored.end(), ' '), stored.end());
        EXPECT_EQ(stored, c.stored);
        // The page keeps the criteria just as they were passed, even the position 99 that was
        // dropped from the stored text.
        EXPECT_EQ(shown->sortCriteria, c.criteria);
    }

    // Streaming: the switch counts as a difference; saving stores both.
    auto streaming = page(makeStreamingPlaylistRef(Service::TIDAL, "p"));
    streaming->shownType = PlaylistType::streamingNormal;
    streaming->resetSort();
    // Set to the opposite of the stored switch, so it differs whatever the default is, while the
    // criteria are still those of the preferences.
    streaming->setSortOptionActive(!preferences.getStreamingTrackListSort());
    EXPECT_TRUE(streaming->canRevertSort());
    streaming->setSort({{8, true}}, true);
    EXPECT_FALSE(streaming->canRevertSort());
    // Saving turns position 8 back into key 17, the reverse of the reading tested above, and
    // stores the switch along with it.
    EXPECT_EQ(preferences.getStreamingTrackListSortDescriptors(), (std::vector<Data::TrackSortDescriptor>{{17, true}}));
    EXPECT_TRUE(preferences.getStreamingTrackListSort());
}

}  // namespace TestFile_presenters_pages_PlaylistDetailsPageTest
