// SPDX-License-Identifier: GPL-3.0-or-later
// The albums related to a streaming album, on scripted Qobuz, HRA and TIDAL clients: the
// requests each service gets page after page (Qobuz's best sellers of the album's genre in
// place of the similar albums it has none of), the tiles and totals, when the grid asks for
// more, a failed later page, a later page that comes back after a reload, and the section
// of an album page built into this grid.

#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/StreamingPagedAlbumsListModel.h"
#include "tests/presenters/lists/ScriptedGridClient.h"
#include "tests/presenters/lists/StillGridView.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_presenters_lists_SimilarAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;
using Testing::ScriptedGridClient;
using Testing::StillGridFactory;

namespace {

std::optional<bool> await(const std::function<void(std::function<void(bool)>)>& start)
{
    std::optional<bool> result;
    start([&result](bool ok) { result = ok; });
    Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
    return result;
}

std::vector<std::string> titles(const std::vector<VignetteItem>& tiles)
{
    std::vector<std::string> out;
    for (const auto& tile : tiles) out.push_back(tile.title);
    return out;
}

struct Similar {
    Similar(Service service, std::int64_t catalogue, std::int32_t pageSize)
        : client(std::make_shared<ScriptedGridClient>(service, catalogue))
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        client->pageSize = pageSize;
    }
    ~Similar() { Dispatch::MainQueue::instance().clear(); }
    std::shared_ptr<AlbumsStreamingSimilarListModel> model(ListModelMode mode = ListModelMode::RemoteRequest,
                                                           std::int64_t genre = 112)
    {
        std::weak_ptr<ScriptedGridClient> weak = client;
        return std::make_shared<AlbumsStreamingSimilarListModel>(nullptr, mode, client->serviceId(), "al1", genre,
                                                                 [weak] { return weak.lock(); });
    }

    std::shared_ptr<ScriptedGridClient> client;
};

}  // namespace

TEST(SimilarAlbums, EachServiceIsAskedPageAfterPageFromWhereTheLastRequestEnded)
{
    struct Case {
        Service service;
        std::int32_t pageSize;
        std::vector<std::string> requests;
        std::vector<std::size_t> held;  // tiles after the first page and each next one
        bool ok;
    };
    const std::vector<Case> cases = {
        // Qobuz has no similar albums: the best sellers of the album's genre stand in.
        {Service::Qobuz, 20, {"albums best-sellers,112 0 20", "albums best-sellers,112 20 20",
                              "albums best-sellers,112 40 20"}, {20, 40, 60}, true},
        {Service::TIDAL, 25, {"similar al1 0 25", "similar al1 25 25", "similar al1 50 25"}, {25, 50, 60}, true},
        // HRA fails every similar-albums request at once: the section stays empty.
        {Service::HRA, 25, {"similar al1 0 25", "similar al1 0 25", "similar al1 0 25"}, {0, 0, 0}, false},
    };
    for (const bool ownThread : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.service)) + (ownThread ? " on its own thread" : ""));
            Similar s(c.service, 60, c.pageSize);
            s.client->otherThread = ownThread;
            auto model = s.model();
            EXPECT_EQ(model->contentKind(), 15);
            EXPECT_FALSE(model->isComplete());
            std::vector<std::size_t> held;
            EXPECT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(c.ok));
            held.push_back(model->items.size());
            for (int page = 0; page < 2; ++page) {
                // A failed first page leaves nothing to follow: the grid asks afresh.
                if (c.ok) EXPECT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
                else EXPECT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(false));
                held.push_back(model->items.size());
            }
            EXPECT_EQ(s.client->requestLog(), c.requests);
            EXPECT_EQ(held, c.held);
            EXPECT_EQ(model->totalItems, c.ok ? 60 : 0);
        }
    }
}

TEST(SimilarAlbums, TilesAreTheServicesAlbumsWithTheirArtistsAndTheUsersFavourites)
{
    Similar s(Service::TIDAL, 3, 25);
    {
        std::lock_guard lock(s.client->favoritesMutex);
        s.client->favoriteAlbumIds = {"a1"};
    }
    auto model = s.model();
    ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
    ASSERT_EQ(titles(model->items), (std::vector<std::string>{"A0", "A1", "A2"}));
    for (std::size_t i = 0; i < model->items.size(); ++i) {
        const auto& tile = model->items[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(tile.service, std::optional<Service>(Service::TIDAL));
        EXPECT_EQ(tile.streamingId, "a" + std::to_string(i));
        EXPECT_EQ(tile.subtitle, "Artist " + std::to_string(i));
        EXPECT_EQ(tile.albumId, 0);
        EXPECT_EQ(tile.favorite, i == 1);
        EXPECT_TRUE(tile.canFavorite);
        EXPECT_TRUE(tile.playable);
        EXPECT_FALSE(tile.isPlaylist);
    }
    // A tile opens its album's page; one past the grid opens nothing.
    std::vector<Data::NavItem> opened;
    model->navigate = [&opened](const Data::NavItem& item) { opened.push_back(item); };
    model->openItem(2);
    model->openItem(3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::albumDetails);
    EXPECT_EQ(opened[0].stringId, "a2");
    EXPECT_EQ(opened[0].otherStringId, "streamingTemp");
    EXPECT_EQ(opened[0].service, std::optional<Service>(Service::TIDAL));
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
}

TEST(SimilarAlbums, TheGridAsksForMoreOnlyWhileTheServiceHasMoreThanItHolds)
{
    struct Case {
        std::int64_t catalogue;
        std::vector<std::string> requests;
        std::size_t held;
    };
    // 25 of 60 shown: the last tile in view asks for the next page; 10 of 10: nothing more.
    for (const auto& c : {Case{60, {"similar al1 0 25", "similar al1 25 25"}, 50}, Case{10, {"similar al1 0 25"}, 10}}) {
        SCOPED_TRACE(c.catalogue);
        Similar s(Service::TIDAL, c.catalogue, 25);
        auto factory = std::make_shared<StillGridFactory>();
        auto model = s.model(ListModelMode::App);
        model->viewFactory = factory;
        model->open(190.0);
        model->reload(false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->items.empty() && !model->loading; },
                                                             std::chrono::seconds(30)));
        const std::size_t held = model->items.size();
        // A tile short of the last one asks nothing.
        factory->grid->visible = {0, held - 2};
        model->loadMoreIfNeeded(false);
        EXPECT_EQ(s.client->requestLog().size(), 1u);
        factory->grid->visible = {held - 1};
        model->loadMoreIfNeeded(false);
        Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(30));
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(s.client->requestLog(), c.requests);
        // Tile 24 no longer ends the grid: no page follows by itself.
        EXPECT_EQ(model->items.size(), c.held);
        model->close(false);
    }
}

TEST(SimilarAlbums, AFailedLaterPageKeepsTheTilesShownAndIsAskedAgain)
{
    Similar s(Service::TIDAL, 60, 25);
    auto model = s.model();
    ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
    s.client->failures = 1;
    EXPECT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(false));
    EXPECT_EQ(model->items.size(), 25u);
    EXPECT_EQ(model->totalItems, 60);
    ASSERT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
    EXPECT_EQ(model->items.size(), 50u);
    EXPECT_EQ(s.client->requestLog(),
              (std::vector<std::string>{"similar al1 0 25", "similar al1 25 25", "similar al1 25 25"}));
}

TEST(SimilarAlbums, ALaterPageAnsweredAfterAReloadIsDropped)
{
    Similar s(Service::TIDAL, 60, 25);
    auto model = s.model();
    ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
    s.client->hold = true;
    std::optional<bool> late;
    model->fetchNextPage([&late](bool ok) { late = ok; });
    ASSERT_EQ(s.client->heldCount(), 1u);
    s.client->hold = false;
    model->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(30)));
    // The old second page (A25 ...) comes back only now.
    s.client->releaseHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(late, std::optional<bool>(false));
    ASSERT_EQ(model->items.size(), 25u);
    EXPECT_EQ(model->items.back().title, "A24");
    // The grid goes on from the reload's first page.
    ASSERT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
    EXPECT_EQ(model->items[25].title, "A25");
    EXPECT_EQ(s.client->requestLog().back(), "similar al1 25 25");
}

TEST(SimilarAlbums, TheSectionOfAnAlbumPageBuildsThisGridWithItsAlbumAndGenre)
{
    Data::StackSection section;
    section.kind = 15;
    section.service = Service::Qobuz;
    section.stringId = "al9";
    section.otherIntegerId = 112;
    auto model = std::dynamic_pointer_cast<AlbumsStreamingSimilarListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->albumStreamingId, "al9");
    EXPECT_EQ(model->genreId, 112);
    EXPECT_EQ(model->service, std::optional<Service>(Service::Qobuz));
    EXPECT_EQ(model->vignetteListKind(), 6);
    // Without a controller there is no client: the grid completes empty.
    EXPECT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(false));
    EXPECT_TRUE(model->items.empty());
    section.service.reset();
    EXPECT_FALSE(makeListModel(nullptr, ListModelMode::RemoteRequest, section));
}

}  // namespace TestFile_presenters_lists_SimilarAlbumsTest
