// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite artists over a temporary library and a signed-in scripted service: the sort
// table, the artists page key by key, the family's headless rules, the changes that reload,
// and a grid with no tile in view storing no scroll position.

#include "library/db/DbChangeSet.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsFavoritesListModel.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ChangeSetReloads.h"
#include "tests/presenters/lists/JsonPeer.h"
#include "tests/presenters/lists/StillGridView.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_FavoriteArtistsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// The tests gather favourites from two places, rows in a temporary library and one artist held by
// a scripted service client, and check how the list model merges, orders, writes and reloads them.
// The fixture's constructor seeds both sources, so it has to exist before a model is made from it.
// Models answer a page request through the main queue, and the page helper runs that queue until
// the reply arrives. The sort table needs none of this and works on bare tiles.
ArtistItem tile(const std::string& name, std::optional<double> date)
{
    ArtistItem item;
    item.name = name;
    // The sort key equals the name, so an order expected by key can be read straight off the
    // names.
    item.sortKey = name;
    item.favoritedDate = date;
    return item;
}

std::vector<std::string> names(const std::vector<ArtistItem>& tiles)
{
    std::vector<std::string> found;
    for (const auto& item : tiles) found.push_back(item.name);
    return found;
}

// The inserts are field initializers, so the three row ids exist before the constructor body uses
// them in its SQL. The row called "Plain" gets no favourite date and serves as the artist that
// must not be listed.
struct ArtistsLibrary : LibraryFile {
    // The empty deleter means this pointer does not own the database; db still does. A model that
    // holds it must not be used after the fixture is gone.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<Streaming::UnavailableServiceClient> qobuz =
        std::make_shared<Streaming::UnavailableServiceClient>(Streaming::Service::Qobuz);
    std::int64_t older = insertArtist(*db, "Older");
    std::int64_t newer = insertArtist(*db, "Newer");
    std::int64_t plain = insertArtist(*db, "Plain");

    ArtistsLibrary()
    {
        // The queue is bound to the test's own thread because page() runs it from there.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The dates are Julian days: 2451545.5 is 10958 days after the Unix epoch at 2440587.5,
        // and 10958 * 86400 = 946771200, the number the streamed artist's date is built on below.
        execSql(*db, "UPDATE artists SET favorite_date = 2451544.5 WHERE artist_id = " + std::to_string(older) +
                         "; UPDATE artists SET favorite_date = 2451545.5 WHERE artist_id = " + std::to_string(newer));
        Data::Artist streamed;
        streamed.name = "Streamed";
        streamed.sortName = "Streamed";
        // The reload test uses this same number as a library row id, to show that the two kinds of
        // id are kept apart.
        streamed.streamingId = 42;
        streamed.objectSource = Data::ObjectSource::streamingTemp;
        streamed.favoritedDate = 946771200.0 + 3600;  // an hour after "Newer"
        qobuz->favoriteArtists = {streamed};
    }
    // This runs before the members and the base are destroyed, so work still queued cannot run
    // later against a library that is gone.
    ~ArtistsLibrary() { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<ArtistsFavoritesListModel> model(ListModelMode mode, bool withService = true)
    {
        auto client = withService ? qobuz : nullptr;
        // The client is captured by value, so the supplier keeps it alive without pointing back
        // into the fixture.
        return std::make_shared<ArtistsFavoritesListModel>(nullptr, mode, shared, preferences, [client] {
            std::vector<std::shared_ptr<Streaming::StreamingServiceClient>> clients;
            // Without a service the supplier returns an empty list, not a list holding a null
            // client.
            if (client) clients.push_back(client);
            return clients;
        });
    }
    std::string page(ListModel& model, std::size_t offset = 0, std::size_t limit = 50)
    {
        // The callback shares ownership of the replies: if the wait below times out, a late reply
        // still has somewhere to go after this function has returned.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(offset, limit, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        // After a timeout the caller gets an empty string, so its own checks fail instead of
        // front() being called on an empty vector.
        return replies->empty() ? std::string() : replies->front();
    }
};

}  // namespace

TEST(FavoriteArtistsOrder, ByDateOrByName)
{
    // Two tiles share date 20 and two have no date, so both kinds of tie are covered. The input is
    // not in name order, so a sort that did nothing would show.
    const std::vector<ArtistItem> tiles = {tile("b", 20), tile("a", std::nullopt), tile("c", 30), tile("d", 20),
                                           tile("e", std::nullopt)};
    struct Case {
        const char* why;
        int criterion;
        bool ascending;
        std::vector<std::string> expected;
    };
    // The name tie-break does not turn with the date direction: b stays before d at date 20, and a
    // before e among the undated, in both date rows. Sorting by name does turn completely.
    const std::vector<Case> cases = {
        {"newest first, undated last, ties by name", 0, false, {"c", "b", "d", "a", "e"}},
        {"undated first, oldest first, ties by name", 0, true, {"a", "e", "b", "d", "c"}},
        {"by name", 1, true, {"a", "b", "c", "d", "e"}},
        {"by name, descending", 1, false, {"e", "d", "c", "b", "a"}},
        {"an unknown criterion keeps the gathering order", 7, true, {"b", "a", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        // Each case sorts a fresh copy; the unknown criterion can only be checked against the
        // untouched gathering order.
        auto sorted = tiles;
        ArtistsFavoritesListModel::sortFavorites(sorted, c.criterion, c.ascending);
        EXPECT_EQ(names(sorted), c.expected) << c.why;
    }
}

TEST(FavoriteArtists, TheArtistsPageIsWrittenKeyByKey)
{
    ArtistsLibrary library;
    auto model = library.model(ListModelMode::RemoteClient);
    model->remoteViewId = 4;
    const std::string first = library.page(*model, 0, 3);
    // The whole text is compared, so key order counts too. A library artist carries artist_id and
    // imageUri, the streamed one service and streamingId with no image, and "Plain" is neither
    // listed nor counted in the total of 3.
    EXPECT_EQ(first,
              "{\"viewId\":4,\"objectType\":\"artist\",\"totalItems\":3,\"offset\":0,\"limit\":3,"
              "\"imageAspectRatio\":1.0,\"initialFirstVisibleItemIndex\":0,\"items\":["
              "{\"objectSource\":\"streamingTemp\",\"objectSourceIntId\":1,\"service\":\"qobuz\",\"streamingId\":42,"
              "\"name\":\"Streamed\",\"favorite\":true},"
              "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"artist_id\":" + std::to_string(library.newer) +
                  ",\"name\":\"Newer\",\"imageUri\":\"localdb://artistimage/" + std::to_string(library.newer) +
                  "\",\"favorite\":true},"
              "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"artist_id\":" + std::to_string(library.older) +
                  ",\"name\":\"Older\",\"imageUri\":\"localdb://artistimage/" + std::to_string(library.older) +
                  "\",\"favorite\":true}]}");
    EXPECT_TRUE(pythonReadsJson(first));
    EXPECT_DOUBLE_EQ(model->viewHeight(), 235.0);
    model->setItemSize(false, 300.0);  // no view: nothing changes
    EXPECT_DOUBLE_EQ(model->itemSize, 190.0);
    // Row 0 exists, yet without a view the selection stays empty.
    model->setSelectedIndexes({0});
    EXPECT_TRUE(model->selectedIndexes().empty());
    model->close(true);
}

TEST(FavoriteArtists, LibraryChangesThatReloadTheGrid)
{
    ArtistsLibrary library;
    // Each change set lists inserted, then updated, then deleted rows. An insert reloads whatever
    // its id, while an update or a delete has to name a listed library row. Table names match in
    // either case, as "ARTISTS" and "artists" show.
    expectReloadsForChangeSets(
        {
        {"a new artist, favourite or not", {{{"ARTISTS", 99}}, {}, {}}, true},
        {"a listed library artist edited", {{}, {{"artists", library.older}}, {}}, true},
        {"a listed library artist deleted", {{}, {}, {{"artists", library.newer}}}, true},
        {"an artist not listed edited", {{}, {{"artists", library.plain}}, {}}, false},
        {"the streaming artist's id as a row id", {{}, {{"artists", 42}}, {}}, false},
        {"a track", {{{"tracks", 1}}, {}, {}}, false},
        },
        [&] {
            auto model = library.model(ListModelMode::RemoteClient);
            // The page is loaded first so that the model has listed rows to compare the changed
            // ids with.
            library.page(*model);
            return model;
        });
}

TEST(FavoriteArtists, AGridWithNoTileInViewStoresNoScrollPosition)
{
    ArtistsLibrary library;
    auto factory = std::make_shared<StillGridFactory>();
    auto model = library.model(ListModelMode::App);
    model->viewFactory = factory;
    model->open(190.0);
    EXPECT_TRUE(model->saveFirstVisibleItem(1));
    EXPECT_EQ(model->savedFirstVisibleItem(), 1u);
    model->close(true);  // nothing in view
    EXPECT_EQ(model->savedFirstVisibleItem(), 1u);

    auto again = library.model(ListModelMode::App);
    again->viewFactory = factory;
    again->open(190.0);
    // Closing stores the first tile in view, so {2, 3} replaces the 1 left by the first model with
    // 2.
    factory->grid->visible = {2, 3};
    again->close(true);
    EXPECT_EQ(again->savedFirstVisibleItem(), 2u);
    // The favourite tracks keep theirs under view type 1: not the artists'.
    auto favorites = Data::Playlist::localFavorites(*library.db);
    favorites.viewType = 1;
    ASSERT_TRUE(favorites.save());
    // The same model gave 2 a moment ago: the position is read from the stored playlist again, and
    // a foreign view type makes it 0.
    EXPECT_EQ(again->savedFirstVisibleItem(), 0u);
}

}  // namespace TestFile_presenters_lists_FavoriteArtistsTest
