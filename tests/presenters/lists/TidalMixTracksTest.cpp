// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks of a TIDAL mix: one request of the client's most items, the rows and info line of
// its answer, a failed answer that keeps the rows, the remote page, and the column layout
// stored with the service's other streaming track lists.

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksOfMyMixListModel.h"
#include "presenters/lists/TracksStreamingFavoriteListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/JsonPeer.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_TidalMixTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// The id is 100 plus the whole seconds, so 125.5 gives 225. Tracks of equal length share an id, as
// the two of zero length do in the test without durations.
Data::Track mixTrack(const std::string& title, double seconds)
{
    Data::Track track = Data::Track::makeStreamingTrack(Service::TIDAL, 100 + static_cast<int>(seconds));
    track.title = title;
    track.totalTime = seconds;
    return track;
}

// Answers each request on a thread of its own with the scripted outcome, as the service's
// client does; records what was asked.
class ScriptedMixClient final : public MixTracksClient {
public:
    // Destroying a std::thread that is still joinable ends the program, so the remaining answers
    // are joined first.
    ~ScriptedMixClient() override { settle(); }
    // Comes back in the recorded request as "up to 777", which shows that the model takes its
    // limit from the client.
    std::int32_t maxItemCount() const override { return 777; }
    void getMixTracks(const std::string& mixId, std::int64_t maxCount, TracksAnswer answer) override
    {
        std::lock_guard lock(m_mutex);
        requests.push_back(mixId + " up to " + std::to_string(maxCount));
        // The outcome and the tracks are copied into the thread, so a test may change both for its
        // next request while this answer is still running.
        m_threads.emplace_back([answer, ok = succeed, tracks = tracks] {
            answer(ok, static_cast<std::int64_t>(tracks.size()), tracks);
        });
    }
    void settle()
    {
        // The threads are taken out under the lock but joined without it. An answer that sent
        // another request would need the same mutex in getMixTracks, and joining while holding it
        // would deadlock.
        std::vector<std::thread> running;
        {
            std::lock_guard lock(m_mutex);
            running.swap(m_threads);
        }
        for (auto& thread : running) thread.join();
    }

    bool succeed = true;
    std::vector<Data::Track> tracks;
    std::vector<std::string> requests;

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// Binds the main queue to the thread of the test, which then runs the posted work itself, and
// clears the queue afterwards so that leftovers do not run in the next test.
struct TidalMix : ::testing::Test {
    TidalMix() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~TidalMix() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<TracksOfMyMixListModel> make(Service service,
                                                 std::shared_ptr<Data::LibraryPreferences> preferences = nullptr)
    {
        // A local copy lets the factory hold the client by shared pointer instead of reaching for
        // it through the fixture.
        auto scripted = client;
        auto model = std::make_shared<TracksOfMyMixListModel>(nullptr, ListModelMode::RemoteRequest, service, "mix 1",
                                                              std::move(preferences), [scripted] { return scripted; });
        // Each announcement is kept as one entry, so the size of lines tells how often the info
        // line was sent.
        model->onBreadcrumbChanged = [this](std::vector<std::string> texts) { lines.push_back(texts); };
        return model;
    }
    // Fetches as a reload does and waits for its answer on the main queue.
    bool fetch(TracksOfMyMixListModel& model)
    {
        // Empty until the callback runs, which keeps "no answer yet" apart from "answered with
        // failure".
        std::optional<bool> outcome;
        model.fetchTracks([&](bool ok) { outcome = ok; });
        // Once the answer threads have ended, their results still wait on the main queue, which
        // the next step runs for at most a minute. If nothing arrives the test fails there and the
        // result is false.
        client->settle();
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return outcome.has_value(); },
                                                             std::chrono::minutes(1)));
        return outcome.value_or(false);
    }
    std::vector<std::string> titles(const TracksOfMyMixListModel& model)
    {
        std::vector<std::string> found;
        for (const auto& row : model.rows) found.push_back(row->title);
        return found;
    }

    std::shared_ptr<ScriptedMixClient> client = std::make_shared<ScriptedMixClient>();
    std::vector<std::vector<std::string>> lines;
};

}  // namespace

// The mix arrives whole in one answer, so the total and the requested count both equal the three
// rows.
TEST_F(TidalMix, OneRequestOfTheClientsMostItemsFillsTheRowsAndTheInfoLine)
{
    client->tracks = {mixTrack("One", 60), mixTrack("Two", 125.5), mixTrack("Three", 0)};
    auto model = make(Service::TIDAL);
    EXPECT_TRUE(fetch(*model));
    EXPECT_EQ(client->requests, (std::vector<std::string>{"mix 1 up to 777"}));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(model->totalCount, 3u);
    EXPECT_EQ(model->requestedCount, 3u);
    // 60 + 125.5 + 0 seconds; the info line below shows whole seconds, hence 185.
    EXPECT_DOUBLE_EQ(model->totalDuration, 185.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{Util::infoLineTracks(3), Util::formatDuration(185)}));

    // Starts as true so that the check holds only if the callback really ran and reported false,
    // which it must do before fetchMoreTracks returns.
    bool more = true;
    model->fetchMoreTracks([&](bool ok) { more = ok; });
    EXPECT_FALSE(more) << "a mix has no second page";
    EXPECT_EQ(client->requests.size(), 1u);
}

// A total of zero drops the duration from the info line instead of showing it as zero.
TEST_F(TidalMix, TracksWithoutDurationsGiveTheCountAlone)
{
    client->tracks = {mixTrack("A", 0), mixTrack("B", 0)};
    auto model = make(Service::TIDAL);
    EXPECT_TRUE(fetch(*model));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{Util::infoLineTracks(2)}));
}

TEST_F(TidalMix, AFailedAnswerKeepsTheRowsAndAnotherServiceAsksNothing)
{
    client->tracks = {mixTrack("Kept", 10)};
    auto model = make(Service::TIDAL);
    ASSERT_TRUE(fetch(*model));
    client->succeed = false;
    // The failed answer carries an empty list and a total of 0, so a model that used it regardless
    // would lose its row.
    client->tracks.clear();
    EXPECT_FALSE(fetch(*model));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"Kept"}));
    // Still the one line from the first fetch; a failure announces nothing.
    EXPECT_EQ(lines.size(), 1u);

    client->requests.clear();
    // The mix client belongs to TIDAL, so a list for another service has to report failure by
    // itself without sending a request.
    auto qobuz = make(Service::Qobuz);
    EXPECT_FALSE(fetch(*qobuz));
    EXPECT_TRUE(client->requests.empty());
}

TEST_F(TidalMix, AnAnswerAfterTheListIsGoneIsDropped)
{
    client->tracks = {mixTrack("Late", 10)};
    auto model = make(Service::TIDAL);
    bool called = false;
    model->fetchTracks([&](bool) { called = true; });
    // The list goes before the main queue runs. Whether or not the thread has answered by then,
    // the handler finds no list, and neither the completion nor the info line may fire.
    model.reset();
    client->settle();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(called);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TidalMix, TheRemotePageListsTheMixTracks)
{
    client->tracks = {mixTrack("One", 60), mixTrack("Two", 30)};
    auto model = make(Service::TIDAL);
    std::vector<std::string> pages;
    // Nothing was fetched beforehand, so asking for the page has to start the load, and the page
    // is written once the answer is in.
    model->writePageJson(0, 50, [&](const std::string& page) { pages.push_back(page); }, false);
    client->settle();
    // Waits for the page and for the end of loading, so no work of the model is left half done
    // when the page is checked.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !pages.empty() && !model->loading; },
                                                         std::chrono::minutes(1)));
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    EXPECT_NE(page.find("\"objectType\":\"track\",\"offset\":0,\"limit\":50,\"totalItems\":2"), std::string::npos)
        << page;
    EXPECT_LT(page.find("\"title\":\"One\""), page.find("\"title\":\"Two\"")) << page;
    // The sum of both tracks, 60 + 30, is written as a decimal number.
    EXPECT_NE(page.find("\"totalDuration\":90.0"), std::string::npos) << page;
    EXPECT_TRUE(Testing::pythonReadsJson(page));
}

// The layout is stored per service and not per list: what the mix writes, the TIDAL favourites
// read back, while Qobuz still has none.
TEST_F(TidalMix, ColumnsAndTheirStoredLayoutAreThoseOfTheServicesTrackLists)
{
    Testing::LibraryFile library;
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    auto model = make(Service::TIDAL, preferences);
    EXPECT_EQ(model->availableColumns(), (std::vector<int>{15, 0, 2, 5, 4, 14, 20, 28}));
    EXPECT_EQ(model->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 14, 28}));
    // HRA offers columns 3, 25 and 26 on top of those TIDAL has, and shows two of them by default,
    // 26 ahead of 25.
    EXPECT_EQ(make(Service::HRA)->availableColumns(), (std::vector<int>{15, 0, 2, 5, 3, 4, 14, 25, 26, 20, 28}));
    EXPECT_EQ(make(Service::HRA)->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 14, 26, 25}));

    model->writeColumnsPreference("0:200,2:120");
    EXPECT_EQ(model->readColumnsPreference(), "0:200,2:120");
    // The service's favourite tracks share the layout.
    TracksStreamingFavoriteListModel favorites(nullptr, ListModelMode::RemoteRequest, Service::TIDAL, nullptr,
                                               preferences, nullptr, nullptr);
    EXPECT_EQ(favorites.readColumnsPreference(), "0:200,2:120");
    EXPECT_EQ(make(Service::Qobuz, preferences)->readColumnsPreference(), "");

    preferences->setValue("TrackListShowAlbumCovers", "1");
    // The cover setting is taken from the preferences here, so a value stored after the model was
    // made still counts.
    model->prepare();
    EXPECT_TRUE(model->showAlbumCovers);

    model.reset();
    preferences.reset();
    // Closed before the separate sqlite process opens the same file to read the stored row.
    library.db->close();
    // The name of the row ends in the service in lower case, which keeps the layouts of the
    // services apart. The shell ends its output with a newline, so the expected text does too.
    EXPECT_EQ(Testing::sqliteShell(library.path,
                                   "SELECT value FROM preferences WHERE name = 'TrackListColumnsStreamingTrackListtidal';"),
              "0:200,2:120\n");
}

}  // namespace TestFile_presenters_lists_TidalMixTracksTest
