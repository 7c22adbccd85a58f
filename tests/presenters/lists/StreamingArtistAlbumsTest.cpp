// SPDX-License-Identifier: GPL-3.0-or-later
// A streaming artist's releases against a scripted client: the requests each service gets, in
// order; the open-ended total until the last format is exhausted; grouping and order; and the
// answers a client may give (on another thread, twice, late, or a page that promises more
// but brings nothing).

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsOfStreamingArtistListModel.h"
#include "tests/presenters/lists/ScriptedArtistClient.h"

#include <gtest/gtest.h>


namespace TestFile_presenters_lists_StreamingArtistAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;
using Testing::Answer;
using Testing::release;
using Testing::ScriptedArtistClient;

namespace {

// Pairs a real list model with a scripted client and pumps the main queue by hand, so a test
// decides when answers are delivered. The queue is a singleton that outlives each test: the
// constructor binds it to the thread that will pump it, and the destructor clears it so work left
// by one test can't run in the next.
struct StreamingArtistAlbums : ::testing::Test {
    StreamingArtistAlbums() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~StreamingArtistAlbums() override { Dispatch::MainQueue::instance().clear(); }

    // The model reaches the client through a lookup callback. The lambda holds a shared pointer,
    // so the client lives at least as long as the model's callback, and the test keeps its own
    // pointer to read requests and change the script.
    std::shared_ptr<AlbumsOfStreamingArtistListModel> make(std::shared_ptr<ScriptedArtistClient> client,
                                                           bool appearances = false)
    {
        return std::make_shared<AlbumsOfStreamingArtistListModel>(nullptr, ListModelMode::RemoteRequest,
                                                                  client->serviceId(), 77, appearances,
                                                                  [client] { return client; });
    }
    // One page, waited for on the main queue; the number of answers it got.
    std::string page(AlbumsOfStreamingArtistListModel& model, std::size_t offset, std::size_t limit,
                     int* answers = nullptr)
    {
        // The reply list is shared with the callback instead of being a captured local, so an
        // answer that comes after this function has returned still has somewhere valid to go.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(offset, limit, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        // The wait above stops at the first reply. Running what is still queued lets a second
        // reply, if one was posted, land in the list before it is counted; without this step a
        // double answer would go unnoticed.
        Dispatch::MainQueue::instance().runPending();
        if (answers) *answers = static_cast<int>(replies->size());
        return replies->empty() ? std::string() : replies->front();
    }
};

std::vector<std::string> titles(const VignettesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

// Renders each section as "heading first-end" with an exclusive end, so neighbouring sections
// share a number: "Albums 0-25" is followed by "Singles 25-28". A section without a heading starts
// with the bare space, as in " 5-6".
std::vector<std::string> headings(const VignettesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& section : model.sections)
        found.push_back(section.heading + " " + std::to_string(section.first) + "-" + std::to_string(section.end));
    return found;
}

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST_F(StreamingArtistAlbums, ACollapsedQobuzArtistIsAskedFormatAfterFormatAndOpenEndedUntilTheLast)
{
    auto client = std::make_shared<ScriptedArtistClient>(Service::Qobuz, std::vector<std::int32_t>{0, 2, 3, 4, 5}, 100);
    for (int i = 0; i < 25; ++i) client->catalogue[0].push_back(release(Service::Qobuz, "a" + std::to_string(i), 0, 100 - i));
    for (int i = 0; i < 3; ++i) client->catalogue[2].push_back(release(Service::Qobuz, "s" + std::to_string(i), 2, 50 - i));
    auto model = make(client);
    model->fetchLimit = 10;

    const std::string first = page(*model, 0, 10);
    EXPECT_EQ(client->takeRequests(), std::vector<std::string>{"0 0 10"});
    // While formats remain to be asked the real total is unknown, so the page reports 100000 and a
    // remote reader keeps asking for more.
    EXPECT_TRUE(holds(first, "\"objectType\":\"album\",\"offset\":0,\"limit\":10,\"totalItems\":100000")) << first;
    EXPECT_FALSE(model->canInsertNextPage());

    const std::string next = page(*model, 10, 50);
    // The requests share one budget of 100. Format 0 resumes at offset 10 and brings its last 15
    // releases, leaving 85 for format 2; that brings 3, leaving 82. Formats 3, 4 and 5 bring
    // nothing, so the budget stays at 82, and after the last of them the total becomes 25 + 3 =
    // 28.
    EXPECT_EQ(client->takeRequests(), (std::vector<std::string>{"0 10 100", "2 0 85", "3 0 82", "4 0 82", "5 0 82"}));
    EXPECT_TRUE(holds(next, "\"totalItems\":28")) << next;
    ASSERT_EQ(model->items.size(), 28u);
    // Qobuz's own order is kept; a section opens at each change of format.
    EXPECT_EQ(model->items.front().title, "a0");
    EXPECT_EQ(model->items[25].title, "s0");
    EXPECT_EQ(headings(*model), (std::vector<std::string>{"Albums 0-25", "Singles 25-28"}));
    EXPECT_EQ(model->items[0].objectSource, Data::ObjectSource::streamingTemp);
    EXPECT_EQ(model->items[0].service, Service::Qobuz);
}

TEST_F(StreamingArtistAlbums, TidalReleasesAreSortedByFormatThenNewestFirstWithUndatedLast)
{
    auto client = std::make_shared<ScriptedArtistClient>(Service::TIDAL, std::vector<std::int32_t>{0, 2}, 100);
    // The arguments after the title are the format and the date. The undated album has to stay
    // behind the dated albums yet ahead of the EP dated 7, which shows that format outranks date.
    client->catalogue[0] = {release(Service::TIDAL, "old album", 0, 10), release(Service::TIDAL, "undated album", 0, {}),
                            release(Service::TIDAL, "new album", 0, 30)};
    // The answer to the format 2 request mixes formats 2, 1 and 9. Sections therefore follow each
    // release's own format and not the one that was asked for.
    client->catalogue[2] = {release(Service::TIDAL, "single", 2, 5), release(Service::TIDAL, "ep", 1, 7),
                            release(Service::TIDAL, "odd", 9, 1)};
    auto model = make(client);
    const std::string first = page(*model, 0, 50);
    EXPECT_EQ(client->takeRequests(), (std::vector<std::string>{"0 0 100", "2 0 97"}));
    EXPECT_EQ(titles(*model),
              (std::vector<std::string>{"new album", "old album", "undated album", "ep", "single", "odd"}));
    // Format 9 has no heading text but still gets a section of its own, so the sections cover all
    // six tiles without a gap.
    EXPECT_EQ(headings(*model), (std::vector<std::string>{"Albums 0-3", "EPs 3-4", "Singles 4-5", " 5-6"}));
    EXPECT_TRUE(holds(first, "\"totalItems\":6")) << first;
    EXPECT_FALSE(holds(first, "groupingKeyValue\":\"Albums"));
}

TEST_F(StreamingArtistAlbums, EachPageIsAnsweredOnceHoweverTheClientAnswers)
{
    // A fresh client and model per round keep the recorded requests and tiles of one way of
    // answering out of the next. With the doubled answer, a model that took both would hold 8
    // tiles instead of 4.
    for (auto how : {Answer::onCallerThread, Answer::onAnotherThread, Answer::twice}) {
        auto client = std::make_shared<ScriptedArtistClient>(Service::TIDAL, std::vector<std::int32_t>{0}, 100);
        for (int i = 0; i < 4; ++i) client->catalogue[0].push_back(release(Service::TIDAL, "a" + std::to_string(i), 0, i));
        client->answer = how;
        auto model = make(client);
        int answers = 0;
        page(*model, 0, 50, &answers);
        EXPECT_EQ(answers, 1) << int(how);
        EXPECT_EQ(model->items.size(), 4u) << int(how);
        EXPECT_EQ(client->takeRequests(), std::vector<std::string>{"0 0 100"}) << int(how);
        EXPECT_FALSE(model->loading) << int(how);
    }
}

TEST_F(StreamingArtistAlbums, AFormatThatPromisesMoreButBringsNothingEndsInsteadOfBeingAskedForever)
{
    auto client = std::make_shared<ScriptedArtistClient>(Service::Qobuz, std::vector<std::int32_t>{0, 2}, 100);
    client->answer = Answer::moreButNothing;
    auto model = make(client);
    const std::string first = page(*model, 0, 50);
    // Each format is asked once at offset 0. An empty page counts as the end of its format even
    // though it promises more, and since it brought nothing, format 2 still gets the full budget
    // of 100.
    EXPECT_EQ(client->takeRequests(), (std::vector<std::string>{"0 0 100", "2 0 100"}));
    EXPECT_TRUE(holds(first, "\"totalItems\":0,\"items\":[]")) << first;
}

TEST_F(StreamingArtistAlbums, ALateAnswerPublishesTheOneListAndTheGridNeverKeepsHeadingsWithoutTiles)
{
    // With no formats to go through, the model sends one undivided request, recorded as "all",
    // which this script answers from catalogue key -1. Sections are still built from the releases'
    // own formats, 0 and 2, hence two of them.
    auto client = std::make_shared<ScriptedArtistClient>(Service::HRA, std::vector<std::int32_t>{}, 25);
    client->catalogue[-1] = {release(Service::HRA, "x", 0, 1), release(Service::HRA, "y", 2, 2)};
    auto model = make(client);
    page(*model, 0, 50);
    EXPECT_EQ(client->takeRequests(), std::vector<std::string>{"all 0 25"});
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(model->sections.size(), 2u);

    // A reload whose answer is late: tiles and sections go together at once, and the answer
    // that finally comes publishes the one list.
    client->answer = Answer::held;
    model->reload(false);
    EXPECT_TRUE(model->items.empty());
    EXPECT_TRUE(model->sections.empty());
    client->releaseHeld();
    Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::minutes(1));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"x", "y"}));

    // A failed first page: an empty list, a total of 0.
    client->answer = Answer::onCallerThread;
    client->failUndivided = true;
    // Marks the loaded list as out of date, so the next page request fetches again and meets the
    // scripted failure instead of being served from the two tiles already there.
    model->reloadNeeded = true;
    const std::string failed = page(*model, 0, 50);
    EXPECT_TRUE(holds(failed, "\"totalItems\":0,\"items\":[]")) << failed;
    EXPECT_TRUE(model->sections.empty());
}

TEST_F(StreamingArtistAlbums, AppearancesAreFlatAndTakeTheServicesTotalUnlessItFallsShort)
{
    auto client = std::make_shared<ScriptedArtistClient>(Service::Qobuz, std::vector<std::int32_t>{0}, 2);
    // Formats run 4, 3, 2 and dates 0, 1, 2, so sorting by format or by newest first would turn
    // the list round. The expected f0, f1, f2 shows that appearances keep the service's order.
    for (int i = 0; i < 3; ++i) client->catalogue[-1].push_back(release(Service::Qobuz, "f" + std::to_string(i), 4 - i, i));
    client->reportedTotal = 3;
    auto model = make(client, true);
    // Unlike the collapsed list of the first test, this flat list accepts further pages being
    // inserted.
    EXPECT_TRUE(model->canInsertNextPage());
    const std::string first = page(*model, 0, 2);
    EXPECT_TRUE(holds(first, "\"totalItems\":3")) << first;
    EXPECT_TRUE(model->sections.empty());
    const std::string next = page(*model, 2, 2);
    // Appearances use the undivided request although the client lists a format. The limit of 2
    // splits three releases over two requests, and the second brings only f2.
    EXPECT_EQ(client->takeRequests(), (std::vector<std::string>{"all 0 2", "all 2 2"}));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"f0", "f1", "f2"}));
    // The service promised 3 but the next offset (4) is past it: the list ends at what it has.
    EXPECT_TRUE(holds(next, "\"totalItems\":3")) << next;
}

}  // namespace TestFile_presenters_lists_StreamingArtistAlbumsTest
