// SPDX-License-Identifier: GPL-3.0-or-later
// Favourites set at a service that refuses one of three tracks, as a python3-websockets
// client with the favourite tracks list open hears it: the favourites event, then the reload
// of its open list, each once.

#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/StackContentKind.h"
#include "presenters/lists/TracksListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <future>
#include <set>
#include <sstream>

namespace TestFile_presenters_lists_FavouriteEventsOverWebSocketTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Takes every favourite but the refused ones, answering on the calling thread.
class RefusingFavouritesService final : public Streaming::UnavailableServiceClient {
public:
    RefusingFavouritesService() : UnavailableServiceClient(Streaming::Service::Qobuz) {}
    // Calls done before it returns, with true for an id that is not in refused. With refused
    // holding "b", the ids "a", "b" and "c" are answered true, false, true.
    void addFavoriteTrack(const std::string& id, ResultCallback done) override { done(!refused.count(id)); }
    // Read on each add, so it has to be filled before the job runs.
    std::set<std::string> refused;
};

// The list the job is started from. It gives TracksListModel just enough to be built, and its
// fetch reports success at once without touching the rows.
class ClickedTracks final : public Controller::TracksListModel {
public:
    explicit ClickedTracks(Controller::AppController* app)
        : TracksListModel(app, Controller::ListModelMode::App, nullptr)
    {
    }
    // Not the 37 whose list the client opens below, so the reload the client hears is for a
    // different list from the one the job holds.
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return false; }
    void updatePlayingItem(std::optional<bool>) override {}
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
};

class FavouriteEventsOverWebSocket : public NavigationServerFixture {};

// Splits at newlines. A newline at the end adds no empty last line: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST_F(FavouriteEventsOverWebSocket, TheFavouritesEventComesBeforeTheReloadOfTheOpenList)
{
    control->setStartupPhase(3);
    Dispatch::MainQueue::instance().runPending();
    controller->remoteControl = control;
    const std::string token = pairAndLogin("favourites-phone", true);

    // The client opens the library's favourite tracks: a view that reloads by events.
    const auto opened = ask(token, "viewType=" + std::string(Data::stackContentKindName(37)) + "&offset=0&limit=10");
    ASSERT_EQ(opened.status, 200) << opened.body;
    rapidjson::Document page;
    page.Parse(opened.body.c_str());
    ASSERT_TRUE(page.IsObject() && page.HasMember("viewId")) << opened.body;
    // Kept as text because it is pasted both into the client's steps and into the search over its
    // output.
    const std::string viewId = std::to_string(page["viewId"].GetInt64());

    // With a viewId of 12 the second step reads {"untilContains":"\"id\":12","count":1}, which
    // once parsed as JSON looks for "id":12. The steps stand in the order the events are expected.
    const std::string steps = R"([{"untilContains":"F{","count":1},{"untilContains":"\"id\":)" + viewId +
                              R"(","count":1}])";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    // The client blocks until its script ends, so it gets its own thread while this one keeps
    // pumping the main queue. The lambda copies its strings, and the future's destructor waits for
    // the client if an assertion leaves the test early.
    auto peer = std::async(std::launch::async, [script, address, token, steps] {
        return runPeer({"/usr/bin/python3", script, address, token, steps});
    });
    // The job must not start before the client is connected, or its events could go out with
    // nobody listening.
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));

    auto service = std::make_shared<RefusingFavouritesService>();
    service->refused = {"b"};
    auto model = std::make_shared<ClickedTracks>(controller.get());
    Controller::StreamingFavoriteJob job;
    job.model = model;
    job.streamingIds = {"a", "b", "c"};
    job.client = service;
    // The fake clock: every answer has come before the wait starts.
    job.waitForAnswer = [](xplatform::Semaphore& answered, std::int32_t) { return answered.wait(0); };
    Controller::TracksListModel::runStreamingFavoriteJob(job);

    // A zero wait only polls. Calling get() here instead would block the thread that has to run
    // the main queue.
    ASSERT_TRUE(pumpUntil([&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = peer.get();
    ASSERT_NE(result.output.find("DONE"), std::string::npos) << result.output << result.errors;
    std::vector<std::string> events;
    for (const auto& line : lines(result.output)) {
        if (line.rfind("\"F{", 0) == 0) events.push_back("F");
        // The client prints each event as a quoted string, so the inner quotes carry backslashes
        // and the search includes one. A reload of some other view is kept as its whole line,
        // which makes the comparison below fail and show it.
        if (line.rfind("\"R{", 0) == 0) events.push_back(line.find("\"id\\\":" + viewId) != std::string::npos ? "R" : line);
    }
    // Comparing the whole vector checks order and number together: a second F, a second R or the
    // two swapped all fail.
    EXPECT_EQ(events, (std::vector<std::string>{"F", "R"})) << result.output;
}

}  // namespace TestFile_presenters_lists_FavouriteEventsOverWebSocketTest
