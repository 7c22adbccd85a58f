// SPDX-License-Identifier: GPL-3.0-or-later
// The purchased tracks of a service on a scripted client: the pages asked for and the info
// line, play-from-here with the remaining purchases, and the answers that must not land (a
// queue the user replaced, a page that another answer overtook, more than the queue takes).

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/StreamingPagedTracksListModel.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_PurchasedTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

class PurchasesClient final : public Streaming::UnavailableServiceClient {
public:
    PurchasesClient(Service service, std::int64_t bought, std::int32_t page, std::int32_t most)
        : UnavailableServiceClient(service), bought(bought), page(page), most(most)
    {
    }
    std::int32_t pageSize() const override { return page; }
    std::int32_t maxItemCount() const override { return most; }
    // Gives the part of the slice that exists: of 250 purchases, offset 200 with count 100 yields
    // p200 to p249 and the total 250. The request is logged even if its answer is held back.
    void getPurchasedTracks(std::uint64_t offset, std::int64_t count, PurchasedTracksCallback callback) override
    {
        requests.push_back(std::to_string(offset) + "/" + std::to_string(count));
        std::vector<Data::Track> tracks;
        for (auto i = static_cast<std::int64_t>(offset); i < bought && i < static_cast<std::int64_t>(offset) + count; ++i) {
            Data::Track track;
            track.type = Data::TrackType::streamingTrack;
            track.service = serviceId();
            track.locationDevOrStreamingId = "p" + std::to_string(i);
            track.title = track.locationDevOrStreamingId;
            // One minute per track, so the length in the info line shows how many tracks are
            // loaded.
            track.totalTime = 60.0;
            tracks.push_back(std::move(track));
        }
        // Total and tracks are captured by value, so an answer released later is still the one
        // that belonged to its request.
        auto reply = [callback, total = bought, tracks = std::move(tracks)] { callback(true, total, tracks, 0); };
        if (hold) held.push_back(reply);
        else reply();
    }
    void release(std::size_t index)
    {
        // Copied out before the call, because the callback may ask for more, and growing the
        // vector would move the stored entry while it runs. The entry stays in the vector, so
        // later indices do not shift and answers can be released in any order.
        auto reply = held.at(index);
        reply();
    }

    std::int64_t bought;
    std::int32_t page;
    std::int32_t most;
    bool hold = false;
    std::vector<std::string> requests;
    std::vector<std::function<void()>> held;
};

struct PurchasedTracks : ::testing::Test {
    PurchasedTracks() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~PurchasedTracks() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<TracksStreamingPurchasedListModel> make(std::shared_ptr<PurchasesClient> client)
    {
        auto model = std::make_shared<TracksStreamingPurchasedListModel>(
            nullptr, ListModelMode::RemoteRequest, client->serviceId(), [client] { return client; }, nullptr);
        model->playQueue = [q = queue] { return std::shared_ptr<PlayQueue>(q); };
        // Keeps the latest line only and writes through this, so a model must not deliver info
        // lines after the fixture is gone.
        model->infoLinesCallback = [this](std::vector<std::string> line) { infoLine = std::move(line); };
        return model;
    }
    // Asks for a remote page and waits for its answer.
    void page(TracksListModel& model, std::size_t offset, std::size_t limit)
    {
        bool answered = false;
        model.writePageJson(offset, limit, [&](const std::string&) { answered = true; }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answered; }, std::chrono::minutes(1)));
    }
    std::size_t queued() const { return queue->count(); }

    // Declared before the queue, which is given its address, so that it is created first and
    // destroyed after the fixture's hold on the queue.
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    std::vector<std::string> infoLine;
};

}  // namespace

TEST_F(PurchasedTracks, PagesGrowByTheServicesPageSize)
{
    struct Case {
        Service service;
        std::int32_t page;
        std::vector<std::string> requests;
    };
    // Asking for all 250 rows takes whole pages: three of 100 or five of 50. The last 100 is asked
    // in full although only 50 purchases are left, and the page loaded by the first call is not
    // asked again.
    const Case cases[] = {
        {Service::Qobuz, 100, {"0/100", "100/100", "200/100"}},
        {Service::TIDAL, 50, {"0/50", "50/50", "100/50", "150/50", "200/50"}},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<PurchasesClient>(c.service, 250, c.page, 10000);
        auto model = make(client);
        page(*model, 0, 20);
        // The track count is what was bought, 250, while the length covers only the loaded page:
        // 100 tracks of 60 seconds give 6000, 50 give 3000.
        EXPECT_EQ(infoLine, (std::vector<std::string>{Util::infoLineTracks(250), Util::formatDuration(c.page * 60)}));
        page(*model, 0, 250);
        EXPECT_EQ(client->requests, c.requests);
        EXPECT_EQ(model->totalCount, 250u);
        EXPECT_EQ(model->requestedCount, 250u);
        EXPECT_EQ(model->contentKind(), 45);
        EXPECT_EQ(model->tableKind(), 7);
    }
}

TEST_F(PurchasedTracks, PlayingFromHereQueuesEveryPurchase)
{
    // TIDAL: 120 bought, 50 held. The queue gets the 50 at once and the other 70 after them.
    auto client = std::make_shared<PurchasesClient>(Service::TIDAL, 120, 50, 9999);
    auto model = make(client);
    page(*model, 0, 10);
    ASSERT_EQ(model->rows.size(), 50u);
    // Switched on after the first page, so the only answer held is the one for the remaining
    // purchases, at index 0.
    client->hold = true;
    ASSERT_TRUE(model->playFrom(3, true));
    EXPECT_EQ(queued(), 50u);
    // The rest is asked for in one request, limited by what the client's maximum leaves: 9999 - 50
    // = 9949.
    EXPECT_EQ(client->requests.back(), "50/9949");
    client->release(0);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(model->rows.size(), 120u);
    EXPECT_EQ(queued(), 120u);
    EXPECT_EQ(queue->trackAt(119).title, "p119");

    // Everything held: the queue is set, nothing is asked.
    const auto asked = client->requests.size();
    ASSERT_TRUE(model->playFrom(0, false));
    EXPECT_EQ(queued(), 120u);
    EXPECT_EQ(client->requests.size(), asked);
}

TEST_F(PurchasedTracks, AnswersThatWouldDuplicateOrOverwriteAreDropped)
{
    // 12,000 purchases with 10,000 held: the queue takes no more, so nothing is fetched.
    {
        auto client = std::make_shared<PurchasesClient>(Service::Qobuz, 12000, 10000, 10000);
        auto model = make(client);
        page(*model, 0, 10);
        ASSERT_EQ(model->rows.size(), 10000u);
        ASSERT_TRUE(model->playFrom(0, false));
        // 10000 rows held against a maximum of 10000 leave room for 0 more, so the first page
        // remains the only request.
        EXPECT_EQ(client->requests, (std::vector<std::string>{"0/10000"}));
        EXPECT_EQ(queued(), 10000u);
    }
    // The user gives the queue other tracks before the rest arrives: they stay.
    auto client = std::make_shared<PurchasesClient>(Service::Qobuz, 250, 100, 10000);
    auto model = make(client);
    page(*model, 0, 10);
    client->hold = true;
    ASSERT_TRUE(model->playFrom(0, false));
    // The late answer has two destinations with different outcomes: the model still takes it and
    // grows to 250 rows, but the queue no longer holds the model's tracks and keeps its single
    // one.
    queue->setTracks({Data::Track()}, 0, false, std::nullopt);
    client->release(0);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(model->rows.size(), 250u);

    // A next page that the remaining purchases overtook would add its tracks a second time.
    auto other = make(client);
    // Removes the entry left by the earlier model, so that indices 0 and 1 below mean the next
    // page and the remaining purchases, in the order they are asked for.
    client->held.clear();
    client->hold = false;
    page(*other, 0, 10);
    client->hold = true;
    bool answered = false;
    other->writePageJson(100, 100, [&](const std::string&) { answered = true; }, false);
    ASSERT_TRUE(other->playFrom(0, false));
    ASSERT_EQ(client->held.size(), 2u);
    client->release(1);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(other->rows.size(), 250u);
    // The overtaken page holds p100 to p199, which are already there; adding them would make 350
    // rows. Its tracks are dropped, yet the page must still be answered, because the caller of
    // writePageJson is waiting.
    client->release(0);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answered; }, std::chrono::minutes(1)));
    EXPECT_EQ(other->rows.size(), 250u);
    EXPECT_EQ(other->rows[100]->title, "p100");
    EXPECT_EQ(other->rows[249]->title, "p249");
}

}  // namespace TestFile_presenters_lists_PurchasedTracksTest
