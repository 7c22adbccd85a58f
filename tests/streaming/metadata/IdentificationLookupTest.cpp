// SPDX-License-Identifier: GPL-3.0-or-later
// The identification lookups against a loopback HTTPS server that records what it was sent
// and answers canned replies.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log/Log.h"
#include "streaming/metadata/IdentificationLookup.h"
#include "streaming/net/HttpClient.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace TestFile_streaming_metadata_IdentificationLookupTest {

using namespace Corvelane;
using namespace Corvelane::Online;
using namespace Corvelane::Testing;

namespace {

// The reply holds no recording id, so the id in the candidate has to come from the lookup's own
// argument.
const char* const RecordingReply =
    R"([{"title": "Song", "albumMbid": "rel-1", "albumTitle": "Album", "totalTime": 200, "trackNumber": 3}])";
// One recording with two releases gives two candidates, in the order of the releases.
const char* const FingerprintReply = R"({"results": [{"recordings": [{"id": "rec-9", "duration": 200, "title": "Song",
    "releases": [{"id": "rel-1", "title": "Album"}, {"id": "rel-2", "title": "Other"}]}]}]})";

std::optional<std::string> header(const LoopbackRequest& request, const std::string& name)
{
    const auto found = request.headers.find(name);
    // An absent field gives nullopt and a blank one an empty string, so the tests can tell the two
    // apart.
    if (found == request.headers.end())
        return std::nullopt;
    return found->second;
}

}  // namespace

TEST(IdentificationLookupTest, RequestsCarryTheEncodedKeysAndTheTokenOnlyWhenThereIsOne)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) {
            return LoopbackReply::keepAlive(200, request.method == "GET" ? RecordingReply : FingerprintReply,
                                            "application/json");
        },
        certificate.tls());
    const auto client = std::make_shared<Net::HttpClient>(true);
    // The round without a token comes first, so requests 0 and 1 must lack the authorization field
    // and requests 2 and 3 must carry it.
    for (const std::string token : {"", "t0ken"}) {
        const IdentificationLookup lookup(client, server.url(""), token);
        const LookupOutcome recording = lookup.lookupRecording("a b/c");
        EXPECT_TRUE(recording.answered);
        EXPECT_FALSE(recording.refused);
        ASSERT_EQ(recording.candidates.size(), 1u);
        EXPECT_EQ(recording.candidates[0].recordingMbid, "a b/c");
        EXPECT_EQ(recording.candidates[0].trackNumber, 3);
        // A length of 59999 milliseconds must go out as duration=59: whole seconds, cut off and
        // not rounded up to 60.
        const LookupOutcome fingerprint = lookup.lookupFingerprint("AQAB+x/y", 59999);
        EXPECT_TRUE(fingerprint.answered);
        ASSERT_EQ(fingerprint.candidates.size(), 2u);
        EXPECT_EQ(fingerprint.candidates[1].albumMbid, "rel-2");
    }
    const std::vector<LoopbackRequest> requests = server.requests();
    // The loop below tells the lookups apart by their index, so the count has to be right first:
    // two rounds of one GET and one POST.
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const LoopbackRequest& r = requests[i];
        if (i % 2 == 0) {
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(r.target, "/api/metadata/recording/a%20b%2Fc");
        } else {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.target, "/api/acoustid/lookup");
            // In a form body a bare plus sign reads as a space, so the one in the fingerprint has
            // to be sent as %2B; its slash becomes %2F.
            EXPECT_EQ(r.body, "duration=59&fingerprint=AQAB%2Bx%2Fy");
        }
        EXPECT_EQ(header(r, "authorization"), i < 2 ? std::nullopt : std::optional<std::string>("Bearer t0ken")) << i;
    }
}

// Only a reply the service really gave counts as an answer; a refusal of either lookup is
// worth a retry and is logged once, with its body on one line.
TEST(IdentificationLookupTest, RefusalsFailuresAndUnreadableRepliesAreToldApart)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool answered, refused;
        // Null means that nothing at all may be logged; otherwise it is a part of the one line
        // expected.
        const char* logged;
    };
    // The error statuses 503 and 404 count as refused, while a 200 whose body is not readable JSON
    // is neither refused nor answered. An empty array is a full answer: the service replied and
    // had no match.
    const std::vector<Case> cases = {
        {"busy", 503, "try\nlater", false, true, "Audio file fingerprinter : error 503 : try later"},
        {"not_found_page", 404, "<html>nothing</html>", false, true, "error 404 : <html>nothing</html>"},
        {"html_instead_of_json", 200, "<html>portal</html>", false, false, "unreadable reply"},
        {"truncated_json", 200, R"([{"title": "So)", false, false, "unreadable reply"},
        {"no_match", 200, "[]", true, false, nullptr},
    };
    TrustedCertificate certificate;
    Util::setUpStandardErrorLogging();
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest&) { return LoopbackReply::make(c.status, c.body, "text/html"); },
                                  certificate.tls());
        const IdentificationLookup lookup(std::make_shared<Net::HttpClient>(true), server.url(""), "");
        // The capture starts once the server and the client are set up and ends right after the
        // lookup, so the line count below is about the lookup.
        testing::internal::CaptureStderr();
        const LookupOutcome outcome = lookup.lookupRecording("rec");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.answered, c.answered) << c.name;
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_TRUE(outcome.candidates.empty()) << c.name;
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
            // The busy body has a line break of its own; logged as it came, it would bring the
            // count to two.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
    }
}

TEST(IdentificationLookupTest, NoReplyIsNeitherAnAnswerNorARefusal)
{
    TrustedCertificate certificate;
    std::string closedAddress;
    {
        // The server lives just long enough to lend its address. After the block nothing listens
        // there, so a lookup finds no one to connect to.
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply::make(200, "[]"); }, certificate.tls());
        closedAddress = gone.url("");
    }
    LoopbackHttpServer stalled(
        [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::make(200, RecordingReply, "application/json");
            // The status is 200 but the reply stops part-way, so a good start alone must not pass
            // for an answer.
            reply.stallAfter = 3;
            return reply;
        },
        certificate.tls());
    const auto client = std::make_shared<Net::HttpClient>(true);
    for (const std::string& address : {closedAddress, stalled.url("")}) {
        // The short timeout is what ends a lookup on the stalled server; the default would apply
        // without it.
        const IdentificationLookup lookup(client, address, "", std::chrono::milliseconds(300));
        // Building the list runs both lookups before the first check, so each address is tried
        // with a GET and a POST.
        for (const LookupOutcome& outcome : {lookup.lookupRecording("rec"), lookup.lookupFingerprint("AQAB", 30000)}) {
            EXPECT_FALSE(outcome.answered) << address;
            EXPECT_FALSE(outcome.refused) << address;
            EXPECT_TRUE(outcome.candidates.empty()) << address;
        }
    }
}

TEST(IdentificationLookupTest, WithoutAnAddressOrAFingerprintNothingIsSent)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::make(200, "[]"); }, certificate.tls());
    const auto client = std::make_shared<Net::HttpClient>(true);
    const IdentificationLookup unset(client, "", "");
    EXPECT_FALSE(unset.configured());
    EXPECT_FALSE(unset.lookupRecording("rec").answered);
    EXPECT_FALSE(unset.lookupFingerprint("AQAB", 30000).answered);
    const IdentificationLookup set(client, server.url(""), "");
    // Here the address is set, so the empty argument alone has to hold each lookup back.
    EXPECT_FALSE(set.lookupFingerprint("", 30000).answered);
    EXPECT_FALSE(set.lookupRecording("").answered);
    // A request that failed would also leave answered false; the empty request list is what shows
    // that nothing was sent.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace TestFile_streaming_metadata_IdentificationLookupTest
