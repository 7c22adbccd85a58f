// SPDX-License-Identifier: GPL-3.0-or-later
// The queue's way to the streaming clients: only an http or https address with a host goes
// on to the loader, and every failure is told with the track's title.

#include "controller/playback/RegistryStreamLocations.h"

#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <gtest/gtest.h>

#include <optional>

namespace TestFile_controller_playback_RegistryStreamLocationsTest {

using namespace Corvelane;
using Controller::RegistryStreamLocations;
using Problem = RegistryStreamLocations::Problem;
using Streaming::Service;

namespace {

// Answers every stream request at once with the scripted outcome.
class ScriptedStreamClient : public Streaming::UnavailableServiceClient {
public:
    // The login state is set apart from the outcome, so a client can be signed out and still hold
    // a good address; the sign-out row needs just that pair.
    ScriptedStreamClient(Service service, bool ok, std::string address, bool sample, bool signedIn = true)
        : UnavailableServiceClient(service), m_ok(ok), m_address(std::move(address)), m_sample(sample),
          m_signedIn(signedIn)
    {
    }
    bool isLoggedIn() const override { return m_signedIn; }
    // Calls back before it returns and ignores the track, so the tests can count answers straight
    // after the request without running a queue.
    void getTrackStreamUrl(const Data::Track&, StreamAddressCallback callback) override
    {
        // Lives on the stack: the pointer handed over is valid only during the callback, and the
        // receiver has to copy what it keeps.
        Data::TrackSourceInfo source;
        source.location = m_address;
        source.sample = m_sample;
        // A failure passes null, so ok must be looked at before the source is read.
        callback(m_ok, m_ok ? &source : nullptr);
    }

private:
    bool m_ok;
    std::string m_address;
    bool m_sample;
    bool m_signedIn;
};

// One recorded callback; its fourth argument, a string, is dropped by the lambda that fills this.
struct Answer {
    bool ok = false;
    bool flag = false;
    std::string location;
};

}  // namespace

// Each row runs one request through a fresh registry and checks both outlets: the answer to the
// caller and the problem told to the reporter.
TEST(RegistryStreamLocations, OnlyWebStreamAddressesReachTheQueue)
{
    struct Case {
        const char* what;
        bool clientOk;
        const char* address;
        bool passes;
        // Empty when the row expects no report at all.
        std::optional<Problem> problem;
        const char* detail = "";  // the words the problem is told with
        bool signedIn = true;
    };
    const std::vector<Case> cases = {
        {"an https stream", true, "https://streams.example/t/1.flac?sig=x", true, std::nullopt},
        {"an http stream", true, "http://streams.example:8000/live", true, std::nullopt},
        {"a local file", true, "file:///etc/passwd", false, Problem::refusedAddress},
        {"another scheme", true, "ftp://streams.example/1.flac", false, Problem::refusedAddress},
        {"a scheme without host", true, "https:///1.flac", false, Problem::refusedAddress},
        {"a relative path", true, "/tmp/1.flac", false, Problem::refusedAddress},
        {"a failed request", false, "", false, Problem::noStream},
        {"success without an address", true, "", false, Problem::noStream},
        // Asked after a sign-out: the service was never asked, and that is what is said.
        {"after a sign-out", true, "https://streams.example/t/1.flac", false, Problem::failed,
         "you are not signed in to Qobuz", false},
    };
    for (const auto& c : cases) {
        Streaming::StreamingServiceRegistry::Setup setup;
        // The client marks its source a sample in every row, so a false flag in a failing row
        // shows that the flag was dropped with the address. Capturing c by reference holds because
        // registry is local to the iteration.
        setup.makeClient = [&c](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            return std::make_shared<ScriptedStreamClient>(service, c.clientOk, c.address, true, c.signedIn);
        };
        // Must stay in scope during the request: RegistryStreamLocations does not keep the
        // registry alive, as the next test shows.
        const auto registry = Streaming::StreamingServiceRegistry::create(std::move(setup));
        std::vector<std::pair<Problem, std::string>> problems;
        std::string detail;
        // The problems and detail variables are declared first because this reporter writes to
        // them by reference.
        RegistryStreamLocations locations(registry, [&](Problem problem, const std::string& title, const std::string& words) {
            problems.emplace_back(problem, title);
            detail = words;
        });
        Data::Track track;
        track.title = "Night Train";
        track.locationDevOrStreamingId = "1234";
        std::vector<Answer> answers;
        // True means only that the request was taken. Failing rows return it too, and their
        // outcome arrives through the callback.
        ASSERT_TRUE(locations.getTrackStreamUrl(Service::Qobuz, track, [&](bool ok, bool flag, std::string location, std::string) {
            answers.push_back({ok, flag, std::move(location)});
        })) << c.what;
        // Stops here on a wrong count, since the checks below index the first answer.
        ASSERT_EQ(answers.size(), 1u) << c.what << ": one answer";
        EXPECT_EQ(answers[0].ok, c.passes) << c.what;
        EXPECT_EQ(answers[0].location, c.passes ? c.address : "") << c.what << ": nothing else reaches the loader";
        EXPECT_EQ(answers[0].flag, c.passes) << c.what << ": the client's flag travels with the address only";
        // A failure is reported once, beside the answer and not in place of it.
        if (c.problem) {
            ASSERT_EQ(problems.size(), 1u) << c.what;
            EXPECT_EQ(problems[0].first, *c.problem) << c.what;
            EXPECT_EQ(problems[0].second, "Night Train") << c.what;
            EXPECT_EQ(detail, c.detail) << c.what;
        } else {
            EXPECT_TRUE(problems.empty()) << c.what;
        }
    }
}

TEST(RegistryStreamLocations, DeclinesUntilARegistryIsAttachedAndAfterItIsGone)
{
    // Starts with no registry, so the three calls below decline: false for the requests, no value
    // for the quality level.
    RegistryStreamLocations locations;
    Data::Track track;
    int answers = 0;
    const auto count = [&](bool, bool, std::string, std::string) { ++answers; };
    EXPECT_FALSE(locations.getTrackStreamUrl(Service::TIDAL, track, count));
    EXPECT_FALSE(locations.resolveRadioStream(track, count));
    EXPECT_FALSE(locations.tidalQualityLevel().has_value());
    {
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.makeClient = [](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            return std::make_shared<ScriptedStreamClient>(service, true, "https://s.example/x", false);
        };
        // Held by this block, so the registry is released at the closing brace while locations
        // lives on.
        const auto registry = Streaming::StreamingServiceRegistry::create(std::move(setup));
        locations.attach(registry, nullptr);
        EXPECT_TRUE(locations.getTrackStreamUrl(Service::TIDAL, track, count));
        // Exactly 1 also shows that the two declined requests never called back.
        EXPECT_EQ(answers, 1);
    }
    EXPECT_FALSE(locations.getTrackStreamUrl(Service::TIDAL, track, count)) << "the registry is gone";
    EXPECT_EQ(answers, 1) << "a declined request is not answered";
}

}  // namespace TestFile_controller_playback_RegistryStreamLocationsTest
