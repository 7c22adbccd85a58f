// SPDX-License-Identifier: GPL-3.0-or-later
// A companion app's playlist requests on a Qobuz playlist, through the remote server, the
// registry client's adapter and the real Qobuz client, to a loopback Qobuz API over TLS: each
// of the six reaches the service as the window's own edit would, and the answer follows the
// service's.

#include "controller/app/RegistryRemoteStreamingClient.h"
#include "streaming/qobuz/QobuzClient.h"
#include "tests/remote/routes/LibraryRemoteFixture.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <future>
#include <map>

namespace TestFile_controller_app_RemoteServicePlaylistsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::QobuzClient;

namespace {

// Prefix shared by the service's API calls. The stub matches on it and cuts it off, so the
// expected calls below are written without it.
const std::string kApi = "/api.json/0.2";

// The Qobuz API: one playlist "pl1" of three tracks (entries 501-503), the user's playlists
// listing it and, once made, "987".
class QobuzPlaylistsStub {
public:
    // The handler calls m_answer through this, so the stub must stay where it was built: a copy or
    // a move would leave the server answering from the old object.
    QobuzPlaylistsStub()
        : m_server([this](const LoopbackRequest& request) { return m_answer(request); }, m_certificate.tls())
    {
    }
    // Each address the client may use points at the loopback server, sign-in included, so the
    // client's calls stay on this machine.
    Streaming::QobuzEndpoints endpoints() const
    {
        Streaming::QobuzEndpoints e;
        e.apiBase = m_server.url(kApi);
        e.appId = "app123456";
        e.accountBase = m_server.url("");
        e.accessTokenUrl = m_server.url("/auth/token");
        e.loginAddressUrl = m_server.url("/auth/address");
        e.codeExchangeUrl = m_server.url("/auth/code?code=");
        e.revocationUrl = m_server.url("/auth/revoke");
        e.redirectScheme = "org.example.forge";
        return e;
    }
    // The playlist calls the API heard since the last look, path and query, in order.
    std::vector<std::string> takePlaylistCalls()
    {
        std::vector<std::string> calls;
        const auto all = m_server.requests();
        // Ten is the length of "/playlist/": "/api.json/0.2/playlist/delete?playlist_id=pl1" is
        // kept as "delete?playlist_id=pl1". The order of arrival is preserved.
        for (std::size_t at = m_seen; at < all.size(); ++at)
            if (all[at].target.rfind(kApi + "/playlist/", 0) == 0) calls.push_back(all[at].target.substr(kApi.size() + 10));
        // Moves past all requests, not just the playlist ones, so the next look begins after
        // everything heard so far.
        m_seen = all.size();
        return calls;
    }
    // While true, playlist calls are answered with 400, except the plain "get". Requests that read
    // the playlist before changing it therefore still reach the change itself, and that is what
    // gets refused.
    bool refuses = false;

private:
    // The first matching path decides, so the refusal has to stand before the ordinary answers. No
    // answer changes the stub's data: after a delete "pl1" is still there, and the cases do not
    // depend on each other.
    LoopbackReply m_answer(const LoopbackRequest& request)
    {
        const std::string path = request.target.substr(0, request.target.find('?'));
        // The sign-in answer, outside the API prefix. Its userId 77 is the user_id=77 expected in
        // the getUserPlaylists calls.
        if (path == "/api/auth/qobuz/userInfo")
            return LoopbackReply::make(200, R"({"accessToken":"T","tokenExpirationDate":"2031-05-17 13:45:00",)"
                                            R"("userId":77,"languageCode":"en","credentialId":"5","subscriptionName":"Studio"})");
        if (refuses && path.rfind(kApi + "/playlist/", 0) == 0 && path != kApi + "/playlist/get")
            return LoopbackReply::make(400, R"({"status":"error","code":400,"message":"Refused"})");
        // One id is a string and the other a number, as is the id that create returns; the app is
        // expected to get "987" as a string.
        if (path == kApi + "/playlist/getUserPlaylists")
            return LoopbackReply::make(200, R"({"playlists":{"total":2,"items":[{"id":"pl1","name":"Road"},)"
                                            R"({"id":987,"name":"Late"}]}})");
        if (path == kApi + "/playlist/get") {
            std::string items;
            // Position i holds track 1000 + i under entry 501 + i, so positions 0 and 2 are
            // entries 501 and 503.
            for (int i = 0; i < 3; ++i)
                items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"T)" +
                                                       std::to_string(i) + R"(","playlist_track_id":)" +
                                                       std::to_string(501 + i) + "}");
            // A request with limit=0 asks for the playlist without its tracks, as adding a track
            // does; "limit=100" does not contain that text and gets all three.
            const bool withTracks = request.target.find("limit=0") == std::string::npos;
            return LoopbackReply::make(200, R"({"id":"pl1","name":"Road","tracks_count":3,"tracks":{"items":[)" +
                                                (withTracks ? items : std::string()) + "]}}");
        }
        if (path == kApi + "/playlist/create") return LoopbackReply::make(200, R"({"id":987})");
        if (path == kApi + "/playlist/delete" || path == kApi + "/playlist/deleteTracks")
            return LoopbackReply::make(200, R"({"status":"success"})");
        if (path == kApi + "/playlist/update" || path == kApi + "/playlist/addTracks" ||
            path == kApi + "/playlist/updateTracksPosition")
            return LoopbackReply::make(200, R"({"id":"pl1"})");
        return LoopbackReply::make(404, "{}");
    }

    // Declared before the server because members are built in this order and the server's
    // initialiser takes its TLS settings from here.
    TrustedCertificate m_certificate;
    LoopbackHttpServer m_server;
    std::size_t m_seen = 0;
};

class RemoteServicePlaylistsTest : public LibraryRemoteFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the database and the secrets used on the next line come from it.
        LibraryRemoteFixture::SetUp();
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
        QobuzClient::Setup setup;
        setup.endpoints = stub.endpoints();
        setup.preferences = preferences;
        setup.log = [](const std::string&) {};
        qobuz = std::make_shared<QobuzClient>(std::move(setup));
        // The client is built directly with make_shared, so its reference to itself can only be
        // filled in once the shared pointer exists.
        qobuz->weakSelf = qobuz;
        Net::HttpClient::Options options;
        options.httpsOnly = true;
        qobuz->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
    }
    void TearDown() override
    {
        // The base is taken down while the client that the host's closure reads still exists; only
        // then is the client let go.
        LibraryRemoteFixture::TearDown();
        qobuz.reset();
    }
    void configureHost(Remote::RemoteHost& host) override
    {
        LibraryRemoteFixture::configureHost(host);
        // The closure reads the qobuz member at each call and does not capture the client, so a
        // host configured before SetUp has made the client still finds it later. Until then, and
        // for other services, the answer is null.
        host.streamingClient = [this](Streaming::Service service) -> std::shared_ptr<Remote::RemoteStreamingClient> {
            if (service != Streaming::Service::Qobuz || !qobuz) return nullptr;
            return std::make_shared<Controller::RegistryRemoteStreamingClient>(qobuz);
        };
    }
    bool signIn()
    {
        // Shared because a std::function needs a copyable callable and a promise can only be
        // moved. The callback's copy also keeps the promise alive if the answer comes after the
        // wait has ended.
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        qobuz->login("listener", "", [promise](bool ok, const std::string&) { promise->set_value(ok); });
        // False for a failed sign-in and for a timeout alike; get() is reached only when the
        // result is ready, so it cannot block.
        return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready && future.get();
    }

    // Declared before the client, so the server outlives it.
    QobuzPlaylistsStub stub;
    std::shared_ptr<QobuzClient> qobuz;
};

}  // namespace

TEST_F(RemoteServicePlaylistsTest, EachPlaylistRequestReachesTheServiceAndAnswersAsItDid)
{
    // Create, rename and delete are each followed by a fresh read of the user's playlists.
    // Removing and moving first read the tracks, because the app names positions and the service
    // wants entry ids: indexes 0,2 become 501,503. The move from 0 to 3 takes entry 501 and puts
    // it before place 4, one past the last of three.
    const struct {
        const char* behaviour;
        const char* method;
        const char* path;
        std::string form;
        std::string tracks;  // empty: no "tracks" field
        int status;
        std::string body;
        std::vector<std::string> calls;  // what the API heard, path and query
    } cases[] = {
        {"created", "POST", "/playlist/create", "service=qobuz&title=Late+night", "", 200,
         R"({"service":"qobuz","streamingId":"987"})",
         {"create?name=Late%20night&is_public=0&is_collaborative=0", "getUserPlaylists?user_id=77&offset=0&limit=200"}},
        {"renamed", "POST", "/playlist/rename", "service=qobuz&streamingId=pl1&title=Night", "", 200, "",
         {"update?playlist_id=pl1&name=Night", "getUserPlaylists?user_id=77&offset=0&limit=200"}},
        {"deleted", "DELETE", "/playlist", "service=qobuz&streamingId=pl1", "", 200, "",
         {"delete?playlist_id=pl1", "getUserPlaylists?user_id=77&offset=0&limit=200"}},
        {"a track added", "POST", "/playlist/tracks/add", "service=qobuz&streamingId=pl1",
         R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"2001"}])", 200, "",
         {"get?playlist_id=pl1&extra=tracks&offset=0&limit=0", "addTracks?playlist_id=pl1&track_ids=2001"}},
        {"tracks removed", "DELETE", "/playlist/tracks", "service=qobuz&streamingId=pl1&indexes=0,2", "", 200, "",
         {"get?playlist_id=pl1&extra=tracks&offset=0&limit=100",
          "deleteTracks?playlist_id=pl1&playlist_track_ids=501,503"}},
        {"a track moved to the end (the service counts from 1)", "POST", "/playlist/tracks/reorder", "service=qobuz&streamingId=pl1&from=0&to=3",
         "", 200, "",
         {"get?playlist_id=pl1&extra=tracks&offset=0&limit=100",
          "updateTracksPosition?playlist_id=pl1&playlist_track_ids=501&insert_before=4"}},
    };
    // The track list is JSON and must be URL-encoded, which curl does here; the token header is
    // then given by hand. With --data curl sends a POST, which is the method of the one case that
    // has tracks.
    const auto run = [&](const auto& c) {
        return c.tracks.empty() ? send(c.method, c.path, c.form)
                                : curl({"-H", "X-App-Auth: " + token, "--data", c.form, "--data-urlencode",
                                        "tracks=" + c.tracks, url(c.path)});
    };

    // Signed out: refused in words, the service never asked.
    for (const auto& c : cases) {
        const auto reply = run(c);
        EXPECT_EQ(reply.status, 400) << c.behaviour;
        EXPECT_NE(reply.body.find("Not signed in to Qobuz"), std::string::npos) << c.behaviour << ": " << reply.body;
    }
    EXPECT_EQ(stub.takePlaylistCalls(), std::vector<std::string>{});

    // Stops the test here if sign-in fails, since each later case would otherwise fail for that
    // reason alone.
    ASSERT_TRUE(signIn());
    for (const auto& c : cases) {
        const auto reply = run(c);
        EXPECT_EQ(reply.status, c.status) << c.behaviour << ": " << reply.body;
        EXPECT_EQ(reply.body, c.body) << c.behaviour;
        // The whole list is compared, so an extra, missing or reordered call fails too, and taking
        // it leaves nothing for the next case.
        EXPECT_EQ(stub.takePlaylistCalls(), c.calls) << c.behaviour;
    }

    // What the service refuses is refused to the app.
    stub.refuses = true;
    for (const auto& c : cases) {
        const auto reply = run(c);
        EXPECT_EQ(reply.status, 400) << c.behaviour;
        stub.takePlaylistCalls();
    }
}

}  // namespace TestFile_controller_app_RemoteServicePlaylistsTest
