// SPDX-License-Identifier: GPL-3.0-or-later
// Last.fm reports of a track change through the online service, against a loopback HTTP
// server: every value of the now-playing address is encoded (the session key and the
// MusicBrainz id included), the key never reaches the log, and nothing is sent offline or
// without a session.

#include "controller/playback/TrackChangeReporter.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/lastfm/LastfmClient.h"
#include "streaming/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

namespace TestFile_controller_playback_TrackChangeReporterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

constexpr const char* kKey = "s3cr3t&sk=x y";

Data::Track taggedTrack()
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = "Hells Bells";
    track.totalTime = 251.9;
    track.mbid = "a&b=c d";
    track.artistsCache = std::vector<Data::Artist>{Data::Artist("AC/DC & Friends", "")};
    Data::Album album;
    album.title = "Back = Black";
    track.albumCache = album;
    return track;
}

// Counts the reporter's finished requests so a test can wait for them.
struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<long> statuses;
    void add(long status)
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return statuses.size() >= count; });
    }
};

}  // namespace

TEST(TrackChangeReporter, NowPlayingAddressEncodesEveryValueAndTheKeyStaysOutOfTheLog)
{
    Util::setUpStandardErrorLogging();
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::make(500, "no"); });
    Finished finished;
    auto reporter = TrackChangeReporter::create([] { return std::string(kKey); }, [&] { return server.url(""); });
    reporter->requestFinished = [&](long status) { finished.add(status); };

    ::testing::internal::CaptureStderr();
    auto track = taggedTrack();
    reporter->trackStarted(track);
    ASSERT_TRUE(finished.waitFor(1));
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target,
              "/api/lastfm/updateNowPlaying?sk=s3cr3t%26sk%3Dx%20y&artist=AC%2FDC%20%26%20Friends&track=Hells%20Bells"
              "&album=Back%20%3D%20Black&mbid=a%26b%3Dc%20d&duration=251");
    EXPECT_EQ(finished.statuses, std::vector<long>{500});
    EXPECT_NE(log.find("answered 500"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
}

TEST(TrackChangeReporter, WithoutAlbumOrIdentifierOnlyTheFixedKeysAreSent)
{
    Data::Track track = taggedTrack();
    track.albumCache.reset();
    track.mbid.clear();
    EXPECT_EQ(TrackChangeReporter::nowPlayingUrl("https://relay.example", "k", track),
              "https://relay.example/api/lastfm/updateNowPlaying?sk=k&artist=AC%2FDC%20%26%20Friends"
              "&track=Hells%20Bells&duration=251");
    track.artistsCache.reset();
    EXPECT_EQ(TrackChangeReporter::nowPlayingUrl("https://relay.example", "k", track), std::nullopt);
}

TEST(TrackChangeReporter, ScrobbleRuleAndBody)
{
    struct Case {
        const char* behaviour;
        double totalTime, played;
        bool counts;
    };
    const std::vector<Case> cases{
        {"half of the track", 300.0, 150.0, true},
        {"just under half", 300.0, 149.0, false},
        {"more than 239 seconds of a long track", 1200.0, 240.0, true},
        {"239 seconds exactly is not enough", 1200.0, 239.0, false},
        {"a track under 30 seconds never counts", 29.0, 29.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackChangeReporter::countsAsScrobble(c.totalTime, c.played), c.counts) << c.behaviour;

    auto track = taggedTrack();
    EXPECT_EQ(TrackChangeReporter::scrobbleBody("k y", track, 1700000000, 200.0),
              "method=track.scrobble&artist%5B0%5D=AC%2FDC%20%26%20Friends&track%5B0%5D=Hells%20Bells"
              "&timestamp%5B0%5D=1700000000&album%5B0%5D=Back%20%3D%20Black&mbid%5B0%5D=a%26b%3Dc%20d"
              "&duration%5B0%5D=251&sk=k%20y");
    EXPECT_EQ(TrackChangeReporter::scrobbleBody("k", track, 1700000000, 20.0), std::nullopt);
}

TEST(TrackChangeReporter, ScrobbleIsPostedWithTheKeyInTheBody)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::make(200, "{}"); });
    Finished finished;
    auto reporter = TrackChangeReporter::create([] { return std::string("key"); }, [&] { return server.url(""); });
    reporter->requestFinished = [&](long status) { finished.add(status); };
    auto track = taggedTrack();
    reporter->trackEnded(track, 1700000000, 251.0);
    ASSERT_TRUE(finished.waitFor(1));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/lastfm/scrobble");
    EXPECT_EQ(request.body, *TrackChangeReporter::scrobbleBody("key", track, 1700000000, 251.0));
    EXPECT_EQ(request.target.find("key"), std::string::npos);
}

TEST(TrackChangeReporter, OfflineOrSignedOutSendsNothing)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::make(200, "{}"); });
    struct Case {
        const char* behaviour;
        std::string address;
        std::string key;
    };
    const std::vector<Case> cases{
        {"no online-service address", "", "key"},
        {"no Last.fm session", server.url(""), ""},
    };
    for (const auto& c : cases) {
        auto reporter = TrackChangeReporter::create([&] { return c.key; }, [&] { return c.address; });
        auto track = taggedTrack();
        reporter->trackStarted(track);
        reporter->trackEnded(track, 1700000000, 251.0);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(TrackChangeReporter, ThroughTheLastfmClientAStartIsSignedAndAnEndQueued)
{
    TempDir folder;
    const LoopbackTls tls = makeLoopbackCertificate(folder.path().string());
    Net::setTrustedCertificateFile(tls.certificateFile);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> signing;
    std::vector<std::string> failures;
    LoopbackHttpServer server(
        [&](const LoopbackRequest& request) {
            if (request.target.rfind("/api/session", 0) == 0)
                return LoopbackReply::make(200, R"({"sessionKey":"sk-1","username":"u"})");
            std::lock_guard lock(mutex);
            signing.push_back(request.target.substr(0, request.target.find('?')));
            return LoopbackReply::make(500, "");
        },
        tls);
    Streaming::LastfmClient::Setup setup;
    setup.endpoints.signingBase = server.url("/api/lastfm");
    setup.endpoints.restoreUrl = server.url("/api/session");
    // The client logs each refused signing once it has the answer: the test waits for those,
    // not for the server to see the requests, so no answer is still on its way (and no
    // completion still runs) when the server and the client go away.
    setup.log = [&](const std::string& line, int) {
        std::lock_guard lock(mutex);
        failures.push_back(line);
        changed.notify_all();
    };
    auto lastfm = std::make_shared<Streaming::LastfmClient>(std::move(setup));
    lastfm->replaceHttpClient(std::make_shared<Net::HttpClient>(true));
    std::promise<bool> signedIn;
    lastfm->login("1", "", [&](bool ok, const std::string&) { signedIn.set_value(ok); });
    ASSERT_TRUE(signedIn.get_future().get());

    auto reporter = TrackChangeReporter::forLastfm(lastfm);
    auto track = taggedTrack();
    reporter->trackStarted(track);
    reporter->trackEnded(track, 1700000000, 251.9);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return failures.size() >= 2; }));
    }
    std::sort(signing.begin(), signing.end());
    EXPECT_EQ(signing, (std::vector<std::string>{"/api/lastfm/signedQuery", "/api/lastfm/updateNowPlaying"}));
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{"Last.fm Link: sendNowPlaying error getting signed URL: 500",
                                                  "Last.fm Link: sendTrackScrobble could not get a signed URL, HTTP 500"}));
    // The signing failed: the played track waits in the client's queue.
    ASSERT_EQ(lastfm->pendingScrobbles().size(), 1u);
    EXPECT_EQ(lastfm->pendingScrobbles()[0].timestamp, 1700000000);
    Net::setTrustedCertificateFile(std::string());
}

namespace {

// Takes playback reports like the Qobuz client, and records each one it is given.
class ReportingClient : public Streaming::UnavailableServiceClient {
public:
    ReportingClient(bool reports, bool signedIn)
        : UnavailableServiceClient(Streaming::Service::Qobuz), m_reports(reports), m_signedIn(signedIn)
    {
    }
    bool reportsStreamingEvents() const override { return m_reports; }
    bool isLoggedIn() const override { return m_signedIn; }
    void reportStreamingStart(const std::string& trackId, std::uint32_t sampleRate, std::uint32_t bitsPerSample,
                              bool lossy, bool sample, std::int64_t playedSeconds, RawReply) override
    {
        reports.push_back(trackId + " " + std::to_string(sampleRate) + "/" + std::to_string(bitsPerSample) +
                          (lossy ? " lossy" : "") + (sample ? " sample" : "") + " " + std::to_string(playedSeconds) + "s");
    }
    std::vector<std::string> reports;

private:
    bool m_reports;
    bool m_signedIn;
};

}  // namespace

TEST(TrackChangeReporter, AStreamedTrackThatEndedIsReportedToItsServiceOnce)
{
    struct Case {
        const char* what;
        Data::TrackType type;
        Data::ObjectSource source;
        bool reports;
        bool signedIn;
        const char* fileType;
        std::vector<std::string> expected;
    };
    using Data::ObjectSource;
    using Data::TrackType;
    const std::vector<Case> cases = {
        {"a streamed track", TrackType::streamingTrack, ObjectSource::library, true, true, "flac",
         {"5810 96000/24 61s"}},
        {"a lossy stream", TrackType::streamingTrack, ObjectSource::library, true, true, "MP3", {"5810 96000/24 lossy 61s"}},
        {"a stream held as a library record", TrackType::libraryTrack, ObjectSource::streamingTemp, true, true, "flac",
         {"5810 96000/24 61s"}},
        {"a local file", TrackType::fileTrack, ObjectSource::library, true, true, "flac", {}},
        {"a service that takes no reports", TrackType::streamingTrack, ObjectSource::library, false, true, "flac", {}},
        {"a signed-out service", TrackType::streamingTrack, ObjectSource::library, true, false, "flac", {}},
    };
    for (const auto& c : cases) {
        const auto client = std::make_shared<ReportingClient>(c.reports, c.signedIn);
        auto reporter = TrackChangeReporter::create([] { return std::string(); }, [] { return std::string(); });
        std::vector<Streaming::Service> asked;
        reporter->streamingClient = [&](Streaming::Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            asked.push_back(service);
            return client;
        };
        Data::Track track = taggedTrack();
        track.type = c.type;
        track.objectSource = c.source;
        track.service = Streaming::Service::Qobuz;
        track.locationDevOrStreamingId = "5810";
        track.sampleRate = 96000;
        track.bitdepth = 24;
        track.fileType = c.fileType;
        reporter->trackStarted(track);
        EXPECT_TRUE(client->reports.empty()) << c.what << ": the report waits for the end";
        reporter->trackEnded(track, 1700000000, 61.7);
        EXPECT_EQ(client->reports, c.expected) << c.what;
    }
}

}  // namespace TestFile_controller_playback_TrackChangeReporterTest
