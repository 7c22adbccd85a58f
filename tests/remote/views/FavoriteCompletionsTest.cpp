// SPDX-License-Identifier: GPL-3.0-or-later
// Favourites of streaming and directory items: the service is asked, its answer (on a thread
// of its own) finishes the request, and on success the desktop, the transport bar's button,
// the playlists panel and the remote clients hear of it.

#include "tests/remote/routes/LibraryRemoteFixture.h"

namespace TestFile_remote_views_FavoriteCompletionsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

using Outcome = ScriptedService::Outcome;
using Streaming::Service;

class FavoriteCompletionsTest : public LibraryRemoteFixture {
protected:
    void SetUp() override
    {
        LibraryRemoteFixture::SetUp();
        addClient(Service::Qobuz);
        addClient(Service::TIDAL);
        directory = std::make_shared<FakeRadioDirectory>([this](const std::string& call) { record(call); });
        playing = std::make_pair(std::optional<Service>(Service::Qobuz), std::string("t1"));
    }
    void script(Outcome outcome)
    {
        for (auto& [service, client] : clients) client->outcome = outcome;
        directory->outcome = outcome;
    }
};

TEST_F(FavoriteCompletionsTest, ServiceAnswersFinishTheRequest)
{
    using Calls = std::vector<std::string>;
    const struct {
        const char* behaviour;
        const char* method;
        const char* path;
        const char* body;
        Outcome outcome;
        int status;
        Calls calls;
    } cases[] = {
        {"the playing track marked: button on", "POST", "/favorites/track", "service=qobuz&streamingId=t1",
         Outcome::succeed, 200, {"qobuz createFavoriteTrack t1", "desktop 1 qobuz", "button 1"}},
        {"the playing track unmarked: button off", "DELETE", "/favorites/track", "service=qobuz&streamingId=t1",
         Outcome::succeed, 200, {"qobuz deleteFavoriteTrack t1", "desktop 1 qobuz", "button 0"}},
        {"the same id at another service leaves the button", "POST", "/favorites/track",
         "service=tidal&streamingId=t1", Outcome::succeed, 200, {"tidal createFavoriteTrack t1", "desktop 1 tidal"}},
        {"a refused track changes nothing", "POST", "/favorites/track", "service=qobuz&streamingId=t1",
         Outcome::fail, 400, {"qobuz createFavoriteTrack t1"}},
        {"no streaming id: the service is not asked", "POST", "/favorites/track", "service=qobuz", Outcome::succeed,
         400, {}},
        {"an album", "POST", "/favorites/album", "service=tidal&streamingId=a9&objectSource=library",
         Outcome::succeed, 200, {"tidal createFavoriteAlbum a9", "desktop 0 tidal"}},
        {"an artist id read up to its first letter", "DELETE", "/favorites/artist", "service=tidal&streamingId=12ab",
         Outcome::succeed, 200, {"tidal deleteFavoriteArtist 12", "desktop 2 tidal"}},
        {"an artist id that is no number", "POST", "/favorites/artist", "service=tidal&streamingId=abc",
         Outcome::succeed, 400, {}},
        {"a service without a client", "POST", "/favorites/album", "service=hrastreaming&streamingId=a1",
         Outcome::succeed, 400, {}},
        {"a radio station", "POST", "/favorites/album", "objectSource=radio&streamingId=123", Outcome::succeed, 200,
         {"addRadioFavorite 123", "desktop 3 -"}},
        {"a refused podcast still answers", "DELETE", "/favorites/album", "objectSource=podcast&streamingId=7",
         Outcome::fail, 400, {"removeFeedFavorite 7"}},
        {"a radio id that is no number", "POST", "/favorites/album", "objectSource=radio&streamingId=x1",
         Outcome::succeed, 400, {}},
        {"a playlist followed: cache, panel, then the answer", "POST", "/favorites/playlist",
         "service=qobuz&streamingId=p1", Outcome::succeed, 200,
         {"qobuz subscribePlaylist p1", "qobuz retrieveInCacheUserPlaylists", "playlists qobuz"}},
        {"a refused subscription leaves the cache", "DELETE", "/favorites/playlist", "service=qobuz&streamingId=p1",
         Outcome::fail, 400, {"qobuz unsubscribePlaylist p1"}},
        {"a playlist needs an exact service word", "POST", "/favorites/playlist", "service=Qobuz&streamingId=p1",
         Outcome::succeed, 400, {}},
        {"a service that never answers: the dropped request answers 503", "POST", "/favorites/album",
         "service=qobuz&streamingId=a1", Outcome::drop, 503, {"qobuz createFavoriteAlbum a1"}},
        {"a directory that never answers", "POST", "/favorites/album", "objectSource=podcast&streamingId=5",
         Outcome::drop, 503, {"addFeedFavorite 5"}},
    };
    for (const auto& c : cases) {
        script(c.outcome);
        takeRecorded();
        const auto reply = send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        EXPECT_EQ(reply.body, "") << c.behaviour;
        // Steps queued after the answer run before the next request is looked at.
        for (auto& [service, client] : clients) client->settle();
        directory->settle();
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(takeRecorded(), c.calls) << c.behaviour;
    }
}

TEST_F(FavoriteCompletionsTest, ClientsHearOfServiceChanges)
{
    const struct {
        const char* path;
        const char* body;
        const char* event;
    } cases[] = {
        {"/favorites/track", "service=tidal&streamingId=t7", R"(F{"type":"track","stackViewType":"tracksFavorites"})"},
        {"/favorites/artist", "service=qobuz&streamingId=4", R"(F{"type":"artist","stackViewType":"artistsFavorites"})"},
        {"/favorites/album", "objectSource=podcast&streamingId=9",
         R"(F{"type":"podcast","stackViewType":"radiosFavorites"})"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string output = watchEvents(c.event, [&] { status = send("POST", c.path, c.body).status; });
        EXPECT_EQ(status, 200) << c.path;
        EXPECT_NE(output.find("DONE"), std::string::npos) << c.path << "\n" << output;
        pumpUntil([&] { return control->currentServer()->connectionCount() == 0; });
    }
}

}  // namespace

}  // namespace TestFile_remote_views_FavoriteCompletionsTest
