// SPDX-License-Identifier: GPL-3.0-or-later
// The paged streaming grids (a category's featured albums or playlists, the TIDAL mixes, the
// purchased albums) on a scripted client: requests, rows, totals and info line per answer,
// answers to a request older than the last reload, a failed later page, tracks of a tile
// named past the grid or failing, and what a tile opens.

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/Album.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/StreamingPagedAlbumsListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ScriptedGridClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TestFile_presenters_lists_StreamingPagedAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

using Testing::ScriptedGridClient;

// Starts a fetch and runs the main queue until its completion is called, for at most 30 seconds.
// An empty result means that no completion came, which differs from false, a completion that
// reported failure. Callers therefore compare with a filled optional.
std::optional<bool> await(const std::function<void(std::function<void(bool)>)>& start)
{
    std::optional<bool> result;
    start([&result](bool ok) { result = ok; });
    Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
    return result;
}

// Owns the client and the preferences and builds grids on them. The grids reach the client through
// a weak pointer, so the fixture decides how long it lives.
struct Grids {
    Grids() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    std::shared_ptr<AlbumsStreamingFeaturedListModel> featured(Service service, std::int64_t kind, const std::string& id,
                                                               bool playlists)
    {
        // Taken when the grid is built, so a test that wants another client has to replace the
        // member before calling this; a grid made earlier stays tied to the old one.
        std::weak_ptr<ScriptedGridClient> weak = client;
        return std::make_shared<AlbumsStreamingFeaturedListModel>(nullptr, ListModelMode::RemoteRequest, service, kind,
                                                                  id, playlists, [weak] { return weak.lock(); },
                                                                  preferences);
    }
    std::shared_ptr<AlbumsStreamingPurchasedListModel> purchased()
    {
        std::weak_ptr<ScriptedGridClient> weak = client;
        return std::make_shared<AlbumsStreamingPurchasedListModel>(nullptr, ListModelMode::RemoteRequest, Service::Qobuz,
                                                                   [weak] { return weak.lock(); }, nullptr);
    }

    // Must stay above preferences: members are initialised in the order of their declaration, and
    // the preferences are built on this library's database.
    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    // With 25 entries and pages of 20, the second page brings only 5.
    std::shared_ptr<ScriptedGridClient> client = std::make_shared<ScriptedGridClient>(Service::Qobuz, 25);
};

}  // namespace

// The same expectations must hold whether the client answers on the calling thread or on another
// one, so the whole sequence runs once for each.
TEST(StreamingPagedAlbums, PurchasedPagesAskTheirOwnOffsetsAndTheFirstGivesTheInfoLine)
{
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        Grids g;
        g.client->otherThread = otherThread;
        auto model = g.purchased();
        std::vector<std::string> lines;
        model->onBreadcrumbChanged = [&lines](std::vector<std::string> given) { lines = std::move(given); };
        ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
        EXPECT_EQ(model->items.size(), 20u);
        EXPECT_EQ(model->requestedCount, 20);
        EXPECT_EQ(model->totalItems, 25);
        EXPECT_EQ(model->totalTracks, 200);
        // The info line is delivered through the breadcrumb callback and has two parts, the number
        // of albums in the whole list and their duration. It says 25 although only 20 are shown so
        // far.
        EXPECT_EQ(lines, (std::vector<std::string>{Util::infoLineAlbums(25), Util::formatDuration(1200)}));
        // The next page asks from what was asked, not from what is shown.
        ASSERT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
        EXPECT_EQ(model->items.size(), 25u);
        EXPECT_EQ(model->totalItems, 25);
        // The total belongs to the whole list and isn't added up page by page: after the second
        // page it is still 200.
        EXPECT_EQ(model->totalTracks, 200);
        // The second request asks for a full 20 from offset 20, although only 5 entries remain.
        EXPECT_EQ(g.client->requests, (std::vector<std::string>{"purchased 0 20", "purchased 20 20"}));
    }
}

// Treats failures by position: a later page that fails leaves rows and count as they were, whereas
// a failed first page clears the grid.
TEST(StreamingPagedAlbums, AFailedLaterPageKeepsTheGridAndIsAskedAgainAFailedFirstEmptiesIt)
{
    Grids g;
    // Sixty entries are exactly three pages of 20, so each successful page here is a full one.
    g.client->catalogue = 60;
    g.preferences->setStreamingQobuzSelectedGenres({"10", "64"});
    auto model = g.featured(Service::Qobuz, 0, "new-releases", false);
    ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
    g.client->failures = 1;
    EXPECT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(false));
    EXPECT_EQ(model->items.size(), 20u);
    // The count must fall back to 20 after the failure. If it stayed at 40, the retry would skip
    // entries 20 to 39; the log below shows offset 20 asked twice.
    EXPECT_EQ(model->requestedCount, 20);
    ASSERT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
    EXPECT_EQ(model->items.size(), 40u);
    // The genres are read again for every page.
    g.preferences->setStreamingQobuzSelectedGenres({});
    ASSERT_EQ(await([&](auto done) { model->fetchNextPage(done); }), std::optional<bool>(true));
    EXPECT_EQ(g.client->requests,
              (std::vector<std::string>{"albums new-releases,10,64 0 20", "albums new-releases,10,64 20 20",
                                        "albums new-releases,10,64 20 20", "albums new-releases 40 20"}));
    // By now the grid holds all 60 rows, so the empty list afterwards is the work of the failed
    // first page.
    g.client->failures = 1;
    EXPECT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(false));
    EXPECT_TRUE(model->items.empty());
    EXPECT_EQ(model->totalItems, 0);
}

// Two kinds of late answer are told apart: with the grid still there the completion is called with
// false, and with the grid gone it isn't called at all.
TEST(StreamingPagedAlbums, AnAnswerToAnOlderRequestOrForAGridGoneChangesNothing)
{
    Grids g;
    auto model = g.featured(Service::Qobuz, 0, "x", false);
    ASSERT_EQ(await([&](auto done) { model->fetchItems(done); }), std::optional<bool>(true));
    g.client->hold = true;
    std::optional<bool> late;
    model->fetchNextPage([&late](bool ok) { late = ok; });
    // Lifted before the reload, so that only the next page stays out and the reload's own answer
    // can arrive first.
    g.client->hold = false;
    model->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(30)));
    g.client->releaseHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(late, std::optional<bool>(false));
    // The late page would have brought the rows to 25; 20 means that only the reload's page is
    // shown.
    EXPECT_EQ(model->items.size(), 20u);

    g.client->hold = true;
    std::optional<bool> gone;
    model->fetchItems([&gone](bool ok) { gone = ok; });
    // Drops the test's handle while the request is out. The held answer must not keep the grid
    // alive or call into it.
    model.reset();
    g.client->releaseHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(gone.has_value());
}

TEST(StreamingPagedAlbums, TheMixesAreUnfavouritablePlaylistsThatOpenTheirOwnPage)
{
    Grids g;
    // Replaced before the first grid is built, because featured() remembers the client it finds at
    // that moment.
    g.client = std::make_shared<ScriptedGridClient>(Service::TIDAL, 3);
    auto mixes = g.featured(Service::TIDAL, 2, "myMix", false);
    EXPECT_TRUE(mixes->isMixList());
    // The grid was built with playlists set to false, so being a mix list is what turns this on.
    EXPECT_TRUE(mixes->showsPlaylists);
    ASSERT_EQ(await([&](auto done) { mixes->fetchItems(done); }), std::optional<bool>(true));
    ASSERT_EQ(mixes->items.size(), 3u);
    EXPECT_FALSE(mixes->items[0].canFavorite);
    std::vector<Data::NavItem> opened;
    mixes->navigate = [&opened](const Data::NavItem& item) { opened.push_back(item); };
    mixes->openItem(1);
    mixes->openItem(3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::tidalMyMix);
    EXPECT_EQ(opened[0].stringId, "p1");
    EXPECT_EQ(opened[0].otherStringId, "2");
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
    // Same service and same kind, only the id differs: the id is part of what makes a mix list.
    EXPECT_FALSE(g.featured(Service::TIDAL, 2, "other", false)->isMixList());

    // A tile named past the grid, and a service that fails, both answer with no tracks.
    auto albums = g.featured(Service::TIDAL, 0, "pop", false);
    ASSERT_EQ(await([&](auto done) { albums->fetchItems(done); }), std::optional<bool>(true));
    for (const std::size_t index : {std::size_t{0}, std::size_t{99}}) {
        // Starts empty so that an answer with no tracks, which sets 0, differs from no answer at
        // all. The queue isn't run before the check, so the answer has to come within the call.
        std::optional<std::size_t> answered;
        albums->fetchItemTracks(index, [&answered](std::vector<Data::Track> tracks) { answered = tracks.size(); });
        EXPECT_EQ(answered, std::optional<std::size_t>(0)) << index;
    }
}

TEST(StreamingPagedAlbums, ImagesAreAskedAtTheCellsPixelsButNeverBelow400)
{
    Grids g;
    auto model = g.featured(Service::Qobuz, 0, "x", false);
    struct Case {
        double cell, scale;
        std::uint64_t pixels;
    };
    // The size is cell times scale, cut to whole pixels and raised to 400 where it is less: 190 x
    // 2 = 380 gives 400, 300 x 2 gives 600, 250.7 x 2 = 501.4 gives 501. A cell and scale of zero
    // also end at 400.
    for (const auto& c : {Case{190, 2.0, 400}, Case{300, 2.0, 600}, Case{250.7, 2.0, 501}, Case{0, 0, 400}}) {
        model->itemSize = c.cell;
        model->backingScaleFactor = c.scale;
        EXPECT_EQ(model->imageSize(), c.pixels) << c.cell << " x " << c.scale;
    }
    // Grids of playlists are as high as their images plus the caption.
    auto playlists = g.featured(Service::Qobuz, 0, "x", true);
    playlists->itemSize = 200;
    EXPECT_DOUBLE_EQ(playlists->viewHeight(), 70.0 + 200.0 / playlists->imageAspectRatio);
}

}  // namespace TestFile_presenters_lists_StreamingPagedAlbumsTest
