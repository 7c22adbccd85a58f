// SPDX-License-Identifier: GPL-3.0-or-later
// A service's favourite tracks from its client's cache: the order of the favourites lists, the
// one answer of a signed-out fetch (the cache it then holds), the columns of each service, header clicks, and playing
// from a row that is (or is not) there.

#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksStreamingFavoriteListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/JsonPeer.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_StreamingFavoriteTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// Stands in for a service with a filled cache: tests write the inherited favoriteTracks list
// directly and flip signedIn, which does not touch that list. Emptying the cache at sign-out is
// therefore something a test has to do itself.
class CachedFavorites final : public Streaming::UnavailableServiceClient {
public:
    explicit CachedFavorites(Service service) : UnavailableServiceClient(service) {}
    bool isLoggedIn() const override { return signedIn; }
    bool signedIn = true;
};

// The title doubles as sort title. The collation keys are not computed here, so a caller that
// sorts directly has to call computeSortKeys first.
Data::Track favorite(const std::string& title, std::optional<double> date, double seconds = 60.0)
{
    Data::Track track;
    track.title = title;
    track.sortTitle = title;
    track.favoritedDate = date;
    track.totalTime = seconds;
    return track;
}

std::vector<std::string> titles(const std::vector<Data::Track>& tracks)
{
    std::vector<std::string> found;
    for (const auto& track : tracks) found.push_back(track.title);
    return found;
}

std::vector<std::string> titles(const TracksListModel& model)
{
    std::vector<std::string> found;
    for (const auto& row : model.rows) found.push_back(row->title);
    return found;
}

struct StreamingFavoriteTracks : ::testing::Test {
    StreamingFavoriteTracks() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~StreamingFavoriteTracks() override { Dispatch::MainQueue::instance().clear(); }

    // The lambdas capture copies of the shared pointers and not the fixture, so the model's
    // callbacks keep client and queue alive by themselves. The service argument affects only the
    // model; the client stays the Qobuz one, which is enough for tests that look at columns.
    std::shared_ptr<TracksStreamingFavoriteListModel> make(Service service)
    {
        auto cached = client;
        auto q = queue;
        return std::make_shared<TracksStreamingFavoriteListModel>(
            nullptr, ListModelMode::RemoteRequest, service, nullptr, nullptr, [cached] { return cached; },
            [q] { return std::shared_ptr<PlayQueue>(q); });
    }
    std::vector<std::string> pages(TracksListModel& model, int count)
    {
        auto replies = std::make_shared<std::vector<std::string>>();
        // All requests are sent before the queue is pumped, so with a count above one they overlap
        // and the later ones meet a fetch already under way.
        for (int i = 0; i < count; ++i)
            model.writePageJson(0, 50, [replies](const std::string& text) { replies->push_back(text); }, false);
        // Waiting for the replies alone is not enough, since the list's own state is checked next;
        // loading must have ended too. The runPending that follows lets surplus answers arrive, so
        // the callers' size checks can catch them.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return static_cast<int>(replies->size()) == count && !model.loading; }, std::chrono::minutes(1)));
        Dispatch::MainQueue::instance().runPending();
        return *replies;
    }

    std::shared_ptr<CachedFavorites> client = std::make_shared<CachedFavorites>(Service::Qobuz);
    // Declared before the queue, which holds its address: members are destroyed in reverse order,
    // so the undo stack outlasts the fixture's hold on the queue.
    UndoStack undo;
    // The fixed seed keeps any shuffling the same from run to run.
    std::shared_ptr<LocalPlayQueue> queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
};

// Counts the calls the tests care about and ignores the rest. The scale of 2.0 lets a test see
// that the model took its value from the table, and an empty first stands for a table with no row
// in view.
struct RecordingTable final : TableViewPort {
    void detach() override { ++detached; }
    void reloadAll() override { ++reloads; }
    void reloadRow(std::size_t) override {}
    std::optional<std::size_t> firstVisibleRow() const override { return first; }
    void scrollTo(std::size_t, bool) override {}
    double backingScaleFactor() const override { return 2.0; }
    std::optional<std::size_t> first;
    int reloads = 0;
    int detached = 0;
};

// Hands out the same table on every call, so the test can read its counters and move its first row
// through the factory.
struct OneTable final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return table; }
    std::shared_ptr<RecordingTable> table = std::make_shared<RecordingTable>();
};

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST(FavoritesOrder, DatesThenTheCriteriasKeys)
{
    const std::vector<Data::Track> tracks = {favorite("b", 20), favorite("a", std::nullopt), favorite("c", 30),
                                             favorite("d", 10), favorite("e", std::nullopt)};
    struct Case {
        const char* why;
        int criterion;
        bool ascending;
        std::vector<std::string> expected;
    };
    // Undated tracks go last when dates descend and first when they ascend, but a stays before e
    // both ways because ties are not reversed. Criterion 9 matches no sort, so b, a, c, d, e is
    // simply the input order.
    const std::vector<Case> cases = {
        {"newest favourite first, undated last", 0, false, {"c", "b", "d", "a", "e"}},
        {"oldest first, undated first", 0, true, {"a", "e", "d", "b", "c"}},
        {"by title", 3, true, {"a", "b", "c", "d", "e"}},
        {"by title, descending", 3, false, {"e", "d", "c", "b", "a"}},
        {"an unknown criterion keeps the cache's order", 9, true, {"b", "a", "c", "d", "e"}},
    };
    // Title keys are the library's collation keys, as the fetch computes them.
    Testing::LibraryFile library;
    for (const auto& c : cases) {
        // Sorting happens in place, so each case starts from its own copy; otherwise the unknown
        // criterion would show the order left by the case before it.
        auto sorted = tracks;
        for (auto& track : sorted) track.computeSortKeys(*library.db);
        TracksStreamingFavoriteListModel::sortFavorites(sorted, c.criterion, c.ascending, library.db.get());
        EXPECT_EQ(titles(sorted), c.expected) << c.why;
    }
}

TEST_F(StreamingFavoriteTracks, TheCacheIsListedWithItsCountAndTimeAndASignedOutFetchPublishesTheCacheOnce)
{
    client->favoriteTracks = {favorite("old", 1, 100), favorite("new", 5, 20)};
    auto model = make(Service::Qobuz);
    std::vector<std::vector<std::string>> lines;
    // Set before the first page, since the info line is published by the fetch that this page
    // starts.
    model->onBreadcrumbChanged = [&](std::vector<std::string> texts) { lines.push_back(texts); };
    const auto first = pages(*model, 1);
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"new", "old"}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(holds(first[0], "\"objectType\":\"track\",\"offset\":0,\"limit\":50,\"totalItems\":2")) << first[0];
    ASSERT_EQ(lines.size(), 1u);
    // Two texts, the count and the total time. An empty list has only the count, as the first case
    // below shows.
    EXPECT_EQ(lines[0].size(), 2u);

    // Signed out, the list shows what the cache holds: nothing once the sign-out emptied it,
    // and its count line says so; a cache not emptied yet is what shows.
    struct Case {
        const char* behaviour;
        std::vector<Data::Track> cache;
        std::string total;
        std::vector<std::string> titles;
        std::vector<std::string> line;
    };
    // In the second case b (date 3) comes before a (date 2), the same newest-first order as when
    // signed in, and the two 30-second tracks add up to the 60 seconds in the line.
    const std::vector<Case> cases = {
        {"the cache the sign-out emptied: an empty list that says no track", {}, "\"totalItems\":0,\"items\":[]", {},
         {Util::infoLineTracks(0)}},
        {"a cache still held: listed in the list's order", {favorite("a", 2, 30), favorite("b", 3, 30)},
         "\"totalItems\":2", {"b", "a"}, {Util::infoLineTracks(2), Util::formatDuration(60)}},
    };
    client->signedIn = false;
    for (const auto& c : cases) {
        client->favoriteTracks = c.cache;
        // Drops the line of the earlier fetch, so exactly one entry afterwards means that the two
        // requests shared one fetch.
        lines.clear();
        model->reloadNeeded = true;
        // Two requests while the list is out of date: both wait for the one fresh fetch.
        const auto signedOut = pages(*model, 2);
        ASSERT_EQ(signedOut.size(), 2u) << c.behaviour;
        for (const auto& page : signedOut) EXPECT_TRUE(holds(page, c.total)) << c.behaviour << ": " << page;
        EXPECT_EQ(titles(*model), c.titles) << c.behaviour;
        EXPECT_EQ(lines, std::vector<std::vector<std::string>>{c.line}) << c.behaviour;
    }
}

TEST_F(StreamingFavoriteTracks, TheTracksPageIsWrittenKeyByKey)
{
    Data::Track track = favorite("Song", 946684800.0, 61.5);
    // Both dates are set so that the expected text below holds known values. They are written as
    // whole numbers, while favoritedDate, a double, is written with a decimal point.
    track.addedDate = 946684800;
    track.modifiedDate = 946684800;
    client->favoriteTracks = {track};
    auto model = make(Service::Qobuz);
    model->remoteViewId = 7;
    const auto first = pages(*model, 1);
    ASSERT_EQ(first.size(), 1u);
    // Compares the page as one string, so key order, number format and the presence of each key
    // are all fixed: adding, moving or renaming a key means changing this text. With a single
    // track, totalDuration at the end equals that track's totalTime of 61.5.
    EXPECT_EQ(first[0],
              "{\"viewId\":7,\"objectType\":\"track\",\"offset\":0,\"limit\":50,\"totalItems\":1,\"items\":["
              "{\"objectSourceIntId\":0,\"objectSource\":\"library\",\"type\":0,\"isPlayable\":true,\"favorite\":true,"
              "\"hiRes\":false,\"favoritedDate\":946684800.0,\"mbDataLoaded\":false,\"title\":\"Song\",\"sortTitle\":\"Song\","
              "\"sortBinaryTitle\":\"dHJhY2sgdGhl\",\"ratingComputed\":false,\"startFrame\":0,\"lastFrame\":0,"
              "\"lengthFrames\":0,\"totalTime\":61.5,\"addedDate\":946684800,\"modifiedDate\":946684800,\"bitrate\":0,"
              "\"sampleRate\":44100,\"bitdepth\":16,\"audioChannels\":2,\"mqa\":0,\"playCount\":0,\"skipCount\":0,"
              "\"locationDevOrStreamingId\":\"\",\"locationRelPath\":\"\",\"locationType\":0,\"fileType\":\"\"}],"
              "\"imageAspectRatio\":1.0,\"initialFirstVisibleItemIndex\":0,\"totalDuration\":61.5}");
    EXPECT_TRUE(Testing::pythonReadsJson(first[0]));
}

TEST_F(StreamingFavoriteTracks, EachServiceOffersItsColumnsAndHeaderClicksPickTheCriterion)
{
    EXPECT_EQ(make(Service::TIDAL)->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 14, 28}));
    EXPECT_EQ(make(Service::HRA)->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 14, 26, 25}));
    // Columns 25 and 26, which HRA shows by default, are not even on offer for TIDAL, and neither
    // is 3.
    const auto tidalOffered = make(Service::TIDAL)->availableColumns();
    for (int missing : {3, 25, 26})
        EXPECT_EQ(std::count(tidalOffered.begin(), tidalOffered.end(), missing), 0) << missing;
    EXPECT_EQ(make(Service::Qobuz)->availableColumns().size(), 11u);

    auto model = make(Service::Qobuz);
    struct Click {
        int column;
        bool accepted;
        int criterion;
        std::optional<int> indicator;
    };
    // The clicks run on one model, so their order matters. Column numbers are not criteria: column
    // 5 picks criterion 2 and column 0 picks 3, the title. Column 14 can't be sorted by, so the
    // click is refused and criterion 4 with its indicator on column 3 stays from the click before.
    for (const Click& click : {Click{5, true, 2, 5}, Click{0, true, 3, 0}, Click{2, true, 1, 2}, Click{3, true, 4, 3},
                               Click{14, false, 4, 3}}) {
        EXPECT_EQ(model->setSortColumn(click.column, true), click.accepted) << click.column;
        EXPECT_EQ(model->sortCriterion, click.criterion) << click.column;
        EXPECT_EQ(model->sortColumn(), click.indicator) << click.column;
    }
}

TEST_F(StreamingFavoriteTracks, TheWindowsTableIsDrivenThroughItsPortAndHeadlessTablesHaveNone)
{
    auto factory = std::make_shared<OneTable>();
    auto headless = make(Service::Qobuz);
    // The factory is given to the headless model as well, so the missing view comes from its
    // RemoteRequest mode and not from a lack of anything to make one with.
    headless->viewFactory = factory;
    headless->open(190.0);
    EXPECT_EQ(headless->view, nullptr);

    auto cached = client;
    auto q = queue;
    // Built by hand because make() uses RemoteRequest mode, and a view is only expected in App
    // mode.
    auto shown = std::make_shared<TracksStreamingFavoriteListModel>(
        nullptr, ListModelMode::App, Service::Qobuz, nullptr, nullptr, [cached] { return cached; },
        [q] { return std::shared_ptr<PlayQueue>(q); });
    shown->viewFactory = factory;
    shown->open(190.0);
    ASSERT_NE(shown->view, nullptr);
    EXPECT_DOUBLE_EQ(shown->backingScaleFactor, 2.0);
    EXPECT_EQ(shown->firstVisibleItem(), 0u);  // no row in view
    factory->table->first = 4;
    EXPECT_EQ(shown->firstVisibleItem(), 4u);
    shown->reloadView(0, false);
    EXPECT_EQ(factory->table->reloads, 1);
    shown->close(true);
    EXPECT_EQ(shown->view, nullptr);
    // The one detach belongs to the model just closed; the headless model never had the table and
    // so never detached it.
    EXPECT_EQ(factory->table->detached, 1);
}

TEST_F(StreamingFavoriteTracks, PlayingFromARowThatIsNotThereKeepsTheQueue)
{
    // Gives the queue a track of its own, so a refused play can be told from one that emptied or
    // replaced the queue.
    queue->setTracks({favorite("kept", 1)}, 0, false, std::nullopt);
    client->favoriteTracks = {favorite("x", 2), favorite("y", 1)};
    auto model = make(Service::Qobuz);
    // Loads the rows first, newest favourite on top: x (2) is row 0 and y (1) is row 1. Row 2 is
    // therefore the first one past the end, and playFrom has to refuse it before touching the
    // queue.
    pages(*model, 1);
    EXPECT_FALSE(model->playFrom(2, true));
    EXPECT_EQ(queue->count(), 1u);
    EXPECT_EQ(queue->trackAt(0).title, "kept");
    EXPECT_TRUE(model->playFrom(1, true));
    // Playing from row 1 replaces the queue with the whole list and not just the rows from there
    // on, so x, above the chosen row, is still track 0.
    ASSERT_EQ(queue->count(), 2u);
    EXPECT_EQ(queue->trackAt(0).title, "x");
}

}  // namespace TestFile_presenters_lists_StreamingFavoriteTracksTest
