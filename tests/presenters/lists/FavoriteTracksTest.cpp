// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite tracks over a temporary library and a signed-in scripted service: both kinds in
// the favourites order, the count sqlite3 gives, the changes that reload, and the scroll
// position kept in the local favourites playlist under the list's own view type.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/db/DbChangeSet.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksFavoritesListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ChangeSetReloads.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace TestFile_presenters_lists_FavoriteTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// The tests merge dated library tracks with one track from a scripted service client and follow
// the result through sorting, paging, reloading, scroll storage and the menu. The fixture seeds
// both sources, then hands out prepared models that share its database and preferences. Rows are
// read only after a page has been requested, and page replies and change notices alike arrive when
// the main queue is run. Some tests change rows or stored state first, and a model made or paged
// afterwards picks that up.
struct FavoritesLibrary : LibraryFile {
    // A borrowed pointer: the empty deleter leaves ownership with db, so models must be finished
    // with before the fixture ends.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<Streaming::UnavailableServiceClient> tidal =
        std::make_shared<Streaming::UnavailableServiceClient>(Streaming::Service::TIDAL);
    // Ids in insertion order: 0 is "old", 1 is "new", 2 is "plain". Later tests pick rows by these
    // positions.
    std::vector<std::int64_t> tracks;

    FavoritesLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Julian days: "old" 2000-01-01, "new" a day later; "plain" is no favourite.
        const std::pair<const char*, const char*> rows[] = {{"old", "2451544.5"}, {"new", "2451545.5"}, {"plain", "NULL"}};
        for (const auto& [title, date] : rows) {
            const std::int64_t id = insertTrack(*db, title);
            // The date is pasted in as SQL text, so "NULL" becomes a real null and that track is
            // no favourite. The 60 seconds feed the total duration check.
            execSql(*db, "UPDATE tracks SET favorite_date = " + std::string(date) +
                             ", total_time_seconds = 60, location_dev_or_strmid = 'v1' WHERE track_id = " +
                             std::to_string(id));
            tracks.push_back(id);
        }
        Data::Track streamed;
        streamed.title = "streamed";
        streamed.sortTitle = "streamed";
        streamed.service = Streaming::Service::TIDAL;
        streamed.favoritedDate = 946771200.0 + 3600;  // an hour after "new"
        streamed.totalTime = 30;
        tidal->favoriteTracks = {streamed};
    }
    // Pending work is dropped while the library still exists, before members and base are
    // destroyed.
    ~FavoritesLibrary() { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<TracksFavoritesListModel> model(ListModelMode mode, bool withService = true)
    {
        auto client = withService ? tidal : nullptr;
        auto made = std::make_shared<TracksFavoritesListModel>(
            nullptr, mode, shared, preferences, [client] {
                std::vector<std::shared_ptr<Streaming::StreamingServiceClient>> clients;
                // With no service the supplier yields an empty list, which is what makes a list
                // library-only in the tests below.
                if (client) clients.push_back(client);
                return clients;
            });
        // This names the same location the seeded rows were given; the first test expects every
        // row to be playable on that footing.
        made->availableLocations = [] { return std::set<std::string>{"v1"}; };
        made->prepare();
        return made;
    }
    std::string page(TracksListModel& model)
    {
        // The callback co-owns this vector, so a reply that comes after a timeout does not write
        // to a dead local.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(0, 50, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        // A timeout gives an empty string, and the test goes on to fail in its own comparison.
        return replies->empty() ? std::string() : replies->front();
    }
};

// Reads the rows the model holds now, so a page has to be loaded before the call.
std::vector<std::string> titles(const TracksListModel& model)
{
    std::vector<std::string> found;
    for (const auto& row : model.rows) found.push_back(row->title);
    return found;
}

}  // namespace

TEST(FavoriteTracks, LibraryAndServiceFavouritesComeNewestFirstAndCountAsSqliteSays)
{
    FavoritesLibrary library;
    auto model = library.model(ListModelMode::RemoteRequest);
    const std::string first = library.page(*model);
    // In Unix seconds the dates are 946774800 for "streamed", 946771200 for "new" and 946684800
    // for "old", so the service track comes between no library rows but ahead of both.
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"streamed", "new", "old"}));
    EXPECT_FALSE(model->localOnly);
    // Two library tracks of 60 seconds and one streamed track of 30 make 150.
    EXPECT_DOUBLE_EQ(model->totalDuration, 150.0);
    for (const auto& row : model->rows) EXPECT_TRUE(row->isPlayable) << row->title;

    // The count is taken from a copy, so the shell never opens the file the test has in use.
    const std::string copy = library.path + ".peer";
    std::filesystem::copy_file(library.path, copy, std::filesystem::copy_options::overwrite_existing);
    // The shell's answer ends with a newline. It counts the 2 library favourites; the streamed
    // track is not in the file, and with it the page's total is 3.
    EXPECT_EQ(sqliteShell(copy, "SELECT count(*) FROM tracks WHERE favorite_date IS NOT NULL AND source != 1;"), "2\n");
    EXPECT_NE(first.find("\"totalItems\":3"), std::string::npos) << first;

    // The same library without a service: the streamed track goes and localOnly turns true.
    auto libraryOnly = library.model(ListModelMode::RemoteRequest, false);
    library.page(*libraryOnly);
    EXPECT_EQ(titles(*libraryOnly), (std::vector<std::string>{"new", "old"}));
    EXPECT_TRUE(libraryOnly->localOnly);
}

TEST(FavoriteTracks, LibraryChangesThatReloadTheList)
{
    FavoritesLibrary library;
    // Rows are given as inserted, updated and deleted, in that order. Any new track reloads, since
    // its id cannot be listed yet, while an edit or a delete counts only for a listed id: "plain"
    // is a library track but no favourite, so editing it does nothing.
    expectReloadsForChangeSets(
        {
        {"a new track", {{{"TRACKS", 99}}, {}, {}}, true},
        {"a listed track edited", {{}, {{"tracks", library.tracks[0]}}, {}}, true},
        {"a listed track deleted", {{}, {}, {{"tracks", library.tracks[1]}}}, true},
        {"a track that is not listed edited", {{}, {{"tracks", library.tracks[2]}}, {}}, false},
        {"a playlist", {{{"playlists", 1}}, {}, {}}, false},
        },
        [&] {
            auto model = library.model(ListModelMode::RemoteClient);
            // Loading the page gives the model the listed ids that the changes are checked
            // against.
            library.page(*model);
            return model;
        });
}

TEST(FavoriteTracks, TheScrollPositionIsTheListsOnlyUnderItsOwnViewType)
{
    FavoritesLibrary library;
    auto model = library.model(ListModelMode::RemoteRequest);
    // With nothing stored yet the position is 0, the top of the list.
    EXPECT_EQ(model->savedFirstVisibleTrack(), 0u);
    EXPECT_TRUE(model->saveFirstVisibleItem(2));
    EXPECT_EQ(model->savedFirstVisibleTrack(), 2u);
    // The stored position also goes out with the page, so a remote client can start at the same
    // row.
    EXPECT_NE(library.page(*model).find("\"initialFirstVisibleItemIndex\":2"), std::string::npos);

    // The favourite artists keep theirs in the same playlist under view type 4.
    auto favorites = Data::Playlist::localFavorites(*library.db);
    favorites.viewType = 4;
    ASSERT_TRUE(favorites.save());
    // The stored 2 is not handed to this list once the playlist carries another view type; it
    // falls back to 0.
    EXPECT_EQ(model->savedFirstVisibleTrack(), 0u);
}

TEST(FavoriteTracks, StoringTheScrollPositionWakesNoListenerByItself)
{
    FavoritesLibrary library;
    auto model = library.model(ListModelMode::RemoteRequest);
    Data::Playlist::localFavorites(*library.db);  // made now, so the save below only updates it
    // Notices caused by the setup are delivered before the listener is added, so that it hears
    // only what follows.
    Dispatch::MainQueue::instance().runPending();
    std::vector<Data::DbChangeSet> sets;
    const auto handle = library.db->addChangeListener([&](const Data::DbChangeSet& set) { sets.push_back(set); });
    ASSERT_TRUE(model->saveFirstVisibleItem(7));
    // Running the queue gives a notice the chance to arrive; without this the empty check would
    // pass even if one were waiting.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(sets.empty());
    // Its row goes out with the next change that is published.
    const std::int64_t added = insertTrack(*library.db, "later");
    Dispatch::MainQueue::instance().runPending();
    // The size is asserted because the next lines index the set. One set carries both the playlist
    // row updated earlier and the new track.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].updated.size(), 1u);
    EXPECT_EQ(sets[0].inserted.back().rowid, added);
    EXPECT_EQ(model->savedFirstVisibleTrack(), 7u);
    // The listener refers to the local vector, which is destroyed before the library, so it is
    // removed first.
    library.db->removeChangeListener(handle);
}

TEST(FavoriteTracks, HeaderClicksOnTheFourSortingColumnsSetTheCriterionAndTheOthersChangeNothing)
{
    FavoritesLibrary library;
    auto model = library.model(ListModelMode::RemoteRequest);
    // A new library sorts by added date, newest first: no column shows the indicator.
    EXPECT_EQ(model->sortCriterion, 0);
    EXPECT_FALSE(model->sortAscending);
    EXPECT_EQ(model->sortColumn(), std::nullopt);
    // Sorted by date there are no letters to show; the loop below finds them under each of the
    // four column criteria.
    EXPECT_FALSE(model->showsIndexLetters());
    struct Click {
        const char* column;
        int id;
        bool ascending;
        bool accepted;
        int criterion;
        bool ascendingAfter;
    };
    // The clicks run in turn on one model, so each row starts from the state the last one left.
    // Column ids and criteria are numbered differently: 5 gives 2, 0 gives 3, 2 gives 1 and 3
    // gives 4. A refused click keeps both the criterion and the direction, as Genre does with 2
    // and ascending.
    const std::vector<Click> clicks = {
        {"Artist", 5, true, true, 2, true},   {"Genre", 4, false, false, 2, true},
        {"Title", 0, false, true, 3, false},  {"Album", 2, true, true, 1, true},
        {"Composer", 3, false, true, 4, false}, {"Duration", 14, true, false, 4, false},
    };
    for (const auto& click : clicks) {
        EXPECT_EQ(model->setSortColumn(click.id, click.ascending), click.accepted) << click.column;
        EXPECT_EQ(model->sortCriterion, click.criterion) << click.column;
        EXPECT_EQ(model->sortAscending, click.ascendingAfter) << click.column;
        // After a refused click the column is still the one accepted before, so it is compared
        // only for accepted clicks.
        if (click.accepted) { EXPECT_EQ(model->sortColumn(), click.id) << click.column; }
        EXPECT_TRUE(model->showsIndexLetters()) << click.column;
    }
    // The last accepted click was Composer, column 3; the refused Duration click has not moved it.
    EXPECT_EQ(model->sortColumn(), 3);
}

// A favourite library track in an album of its own, with the sort texts the library stores
// (and the keys of those) differing from what it shows.
std::int64_t favouriteInAlbum(Data::LibraryDatabase& db, const std::string& title, const std::string& sortTitle,
                              const std::string& album, const std::string& albumSortTitle)
{
    const std::int64_t albumId = insertAlbum(db, album);
    // The text is pasted between single quotes, so titles passed in must not contain one. The key
    // is computed from the sort title, never from the title on show.
    execSql(db, "UPDATE albums SET sort_title = '" + albumSortTitle + "', sort_binary_title = collated_string('" +
                    albumSortTitle + "') WHERE album_id = " + std::to_string(albumId));
    const std::int64_t id = insertTrack(db, title, albumId);
    // The track row keeps its own copy of the album's key, so it is set from the same text as the
    // album row. Every track gets the same favourite date, which therefore cannot decide an order.
    execSql(db, "UPDATE tracks SET favorite_date = 2451544.5, location_dev_or_strmid = 'v1', sort_title = '" + sortTitle +
                    "', sort_binary_title = collated_string('" + sortTitle + "'), sort_binary_album = collated_string('" +
                    albumSortTitle + "') WHERE track_id = " + std::to_string(id));
    return id;
}

TEST(FavoriteTracks, AMixedListSortsLibraryTracksByWhatTheyShowAndALibraryOnlyOneByItsSortTexts)
{
    FavoritesLibrary library;
    // This takes "old" and "new" out of the favourites, leaving only the tracks added below.
    execSql(*library.db, "UPDATE tracks SET favorite_date = NULL");
    favouriteInAlbum(*library.db, "Bravo", "Alpha", "Abbey", "Zzz");
    favouriteInAlbum(*library.db, "Charlie", "Charlie", "The Beatles", "Beatles, The");
    Data::Track streamed;
    streamed.type = Data::TrackType::streamingTrack;
    streamed.service = Streaming::Service::TIDAL;
    streamed.title = streamed.sortTitle = "Beta";
    Data::Album shown;
    shown.title = shown.sortTitle = "Middle";
    // The album comes with the track itself, as the service track has no album row in the library.
    streamed.albumCache = shown;
    library.tidal->favoriteTracks = {streamed};
    struct Case {
        const char* why;
        int criterion;
        bool withService;
        std::vector<std::string> order;
    };
    // Shown album titles give Abbey, Middle, The Beatles, hence Bravo, Beta, Charlie. The stored
    // sort titles give "Beatles, The" before "Zzz", hence Charlie, Bravo. By title, Bravo's sort
    // title "Alpha" would put it first in the mixed list, but there it sorts as "Bravo", after
    // Beta.
    const std::vector<Case> cases = {
        {"mixed, by album title", 1, true, {"Bravo", "Beta", "Charlie"}},
        {"mixed, by title", 3, true, {"Beta", "Bravo", "Charlie"}},
        {"library only, by album sort title", 1, false, {"Charlie", "Bravo"}},
        {"library only, by sort title", 3, false, {"Bravo", "Charlie"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own model, since the presence of a service is fixed when the model is
        // made.
        auto model = library.model(ListModelMode::RemoteRequest, c.withService);
        model->setSortCriteria({{c.criterion, true}});
        library.page(*model);
        EXPECT_EQ(titles(*model), c.order) << c.why;
    }
}

TEST(FavoriteTracks, IndexLettersFileRowsUnderTheirAlbumsSortTitlesInALibraryOnlyList)
{
    FavoritesLibrary library;
    execSql(*library.db, "UPDATE tracks SET favorite_date = NULL");
    // 30 + 21 = 51 favourites: more than the 50 a list needs before it shows letters. Their
    // 204 writes in one transaction: a commit of the library file each cost more than the test.
    execSql(*library.db, "BEGIN");
    for (int i = 0; i < 51; ++i) {
        if (i < 30) favouriteInAlbum(*library.db, "A" + std::to_string(i), "A", "The Apple", "Apple");
        else favouriteInAlbum(*library.db, "B" + std::to_string(i), "B", "Banana", "Banana");
    }
    execSql(*library.db, "COMMIT");
    // No service here, so the list goes by sort titles: "The Apple" is filed as "Apple", under A
    // and not T.
    auto model = library.model(ListModelMode::RemoteRequest, false);
    model->setSortCriteria({{1, true}});
    const std::string page = library.page(*model);
    // Rows 0 to 29 are the Apple tracks and 30 to 50 the Banana ones, so each letter's index is
    // the first row of its group: 0 for A and 30 for B.
    ASSERT_EQ(model->indexLetters.size(), 2u);
    EXPECT_EQ(model->indexLetters[0].letter, "A");
    EXPECT_EQ(model->indexLetters[0].index, 0);
    EXPECT_EQ(model->indexLetters[1].letter, "B");
    EXPECT_EQ(model->indexLetters[1].index, 30);
    EXPECT_NE(page.find("\"indexLetters\":[{\"letter\":\"A\",\"index\":0},{\"letter\":\"B\",\"index\":30}]"),
              std::string::npos)
        << page;

    // Sorted by the date it was favourited, the list files nothing under letters.
    model->setSortCriteria({{0, true}});
    library.page(*model);
    EXPECT_TRUE(model->indexLetters.empty());
}

// A panel that exists but has no window: the menu needs only to know there is one.
class NoPanelWindow final : public PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

TEST(FavoriteTracks, TheMoreMenuPutsTheSelectionInTheQueueOrAPlainPlaylist)
{
    FavoritesLibrary library;
    auto controller = AppController::create(nullptr, nullptr);
    execSql(*library.db, "INSERT INTO playlists (title, type) VALUES ('Plain', 0)");
    const std::int64_t playlist = queryInt(*library.db, "SELECT max(playlist_id) FROM playlists WHERE title = 'Plain'");
    // The queue uses the controller's undo stack, and the fixed seed makes any shuffling
    // repeatable.
    auto queue = LocalPlayQueue::create(library.db.get(), controller->undoStack.get(), nullptr, ShuffleSource::seeded(1));
    // Built directly because the fixture's helper passes no controller, and the menu depends on
    // one. There is no service supplier, so only the two library favourites are listed.
    auto model = std::make_shared<TracksFavoritesListModel>(controller.get(), ListModelMode::RemoteClient, library.shared,
                                                            library.preferences, nullptr);
    model->availableLocations = [] { return std::set<std::string>{"v1"}; };
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    library.page(*model);
    // This fixes the row numbers used below: 0 is "new" and 1 is "old".
    ASSERT_EQ(titles(*model), (std::vector<std::string>{"new", "old"}));

    // Without a playlists panel the menu is left as it was.
    model->buildMoreMenu();
    EXPECT_TRUE(model->moreMenu.empty());
    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    model->buildMoreMenu();
    std::vector<std::string> menu;
    for (const auto& item : model->moreMenu) menu.push_back(item.title);
    // The titles are asserted in order because the steps below pick the entries by position: 1
    // adds to the queue and 2 holds the playlists.
    ASSERT_EQ(menu, (std::vector<std::string>{Util::localizedString("MoreMenuPlayNext"),
                                              Util::localizedString("MoreMenuAddToPlayQueue"),
                                              Util::localizedString("MoreMenuAddToPlaylist")}));
    ASSERT_EQ(model->moreMenu[2].children.size(), 1u);
    EXPECT_EQ(model->moreMenu[2].children[0].title, "Plain");

    // Reads the queue itself, so the checks show what arrived there and not what the model
    // reports.
    const auto queued = [&] {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < queue->count(); ++i) found.push_back(queue->trackAt(i).title);
        return found;
    };
    model->setSelectedIndexes({1});
    model->moreMenu[1].action();
    EXPECT_EQ(queued(), (std::vector<std::string>{"old"}));
    // Nothing selected: every row.
    model->setSelectedIndexes({});
    model->moreMenu[1].action();
    // Adding goes to the end and keeps duplicates: the first "old" stays, and both rows follow in
    // list order.
    EXPECT_EQ(queued(), (std::vector<std::string>{"old", "new", "old"}));

    model->setSelectedIndexes({0});
    model->moreMenu[2].children[0].action();
    std::vector<std::int64_t> ids;
    for (const auto& entry : Data::Playlist(library.db.get(), playlist).trackEntries()) ids.push_back(entry.trackId);
    // Row 0 is "new", whose id is the second one the fixture stored. The playlist is read again
    // from the database, so the entry has really been saved.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{library.tracks[1]}));
    EXPECT_FALSE(model->addToPlaylist(playlist, {9})) << "a row beyond the list adds nothing";

    // Without a queue nothing is taken.
    model->playQueue = nullptr;
    // The row is valid, so the false comes from the absent queue and not from the index.
    EXPECT_FALSE(model->playNext({0}));
    EXPECT_FALSE(model->addToPlayQueue({0}));
}

}  // namespace TestFile_presenters_lists_FavoriteTracksTest
