// SPDX-License-Identifier: GPL-3.0-or-later
// The artist details page's first two steps against a loopback HTTPS server standing in for
// the metadata service and Wikidata.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "streaming/metadata/ArtistLookup.h"
#include "streaming/net/HttpClient.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace TestFile_streaming_metadata_ArtistLookupTest {

using namespace Corvelane;
using namespace Corvelane::Online;
using namespace Corvelane::Testing;

namespace {

// Every completion call of one step; the future is set by the first.
struct Calls {
    std::mutex mutex;
    std::vector<bool> values;
    // A promise gives out its future only once, and wait() takes it, so each step needs a Calls of
    // its own and a single wait().
    std::promise<void> first;
    ArtistCompletion completion()
    {
        return [this](bool found) {
            std::lock_guard<std::mutex> lock(mutex);
            values.push_back(found);
            // A second set_value() would throw, so a repeated call only adds to the values, where
            // a test can still see it.
            if (values.size() == 1)
                first.set_value();
        };
    }
    std::vector<bool> wait()
    {
        // The wait stays outside the lock: the completion needs the mutex to record its call, so
        // holding it here would keep the future from ever becoming ready.
        EXPECT_EQ(first.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }
};

}  // namespace

TEST(ArtistLookupTest, TheChainAsksTheConfiguredHostsOnly)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) {
            // With position 0, rfind() tests for a prefix. Any other target gets the entity reply,
            // which holds a Swedish article and no other.
            if (request.target.rfind("/api/metadata/artist/", 0) == 0)
                return LoopbackReply::make(
                    200, R"({"name": "Ann & Bo", "type": "Group", "wikiDataUrl": "https://elsewhere.test/wiki/Q42"})",
                    "application/json");
            return LoopbackReply::make(200, R"({"entities": {"Q42": {"sitelinks": {"svwiki": {"url": "sv-article"}}}}})",
                                       "application/json");
        },
        certificate.tls());
    auto client = std::make_shared<Net::HttpClient>(true);
    auto record = std::make_shared<ArtistMetadata>();
    record->queryName = "Ann & Bo/x";
    Calls artist;
    requestArtistRecord(*client, server.url(""), "t0ken", record, artist.completion());
    EXPECT_EQ(artist.wait(), std::vector<bool>{true});
    EXPECT_EQ(record->name, "Ann & Bo");
    Calls wiki;
    // The base address ends in a slash here and has none in the first step; neither may lead to a
    // doubled slash in the target. The step depends on the wikiDataUrl that the first reply left
    // in the record, and sv-SE has to find the svwiki entry.
    requestWikipediaArticle(*client, server.url("/"), record, wiki.completion(), "sv-SE");
    EXPECT_EQ(wiki.wait(), std::vector<bool>{true});
    EXPECT_EQ(record->wikipediaUrl, "sv-article");
    const std::vector<LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Space, ampersand and slash become %20, %26 and %2F; a bare slash would split the name into
    // two path segments.
    EXPECT_EQ(requests[0].target, "/api/metadata/artist/Ann%20%26%20Bo%2Fx");
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer t0ken");
    // The entity's own host is not followed: only its id goes to the configured address.
    EXPECT_EQ(requests[1].target, "/wiki/Special:EntityData/Q42.json");
    EXPECT_EQ(requests[1].headers.count("authorization"), 0u);
    // The completion ran once; nothing more arrives later.
    std::lock_guard<std::mutex> lock(wiki.mutex);
    EXPECT_EQ(wiki.values.size(), 1u);
}

TEST(ArtistLookupTest, StepsWithoutAnAddressOrAUsableEntityReportFalseAtOnce)
{
    auto client = std::make_shared<Net::HttpClient>(true);
    auto record = std::make_shared<ArtistMetadata>();
    record->queryName = "Ann";
    std::vector<bool> calls;
    // The lambda takes no lock and nothing waits below, so all three completions must run before
    // their calls return.
    requestArtistRecord(*client, "", "", record, [&](bool found) { calls.push_back(found); });
    record->wikiDataUrl = "https://wd.test/wiki/Q42";
    requestWikipediaArticle(*client, "", record, [&](bool found) { calls.push_back(found); }, "en");
    // The last path segment names a property and not a Q item, so the step has to give up although
    // an address is set.
    record->wikiDataUrl = "https://wd.test/wiki/Property:P31";
    requestWikipediaArticle(*client, "https://127.0.0.1:9", record, [&](bool found) { calls.push_back(found); }, "en");
    EXPECT_EQ(calls, (std::vector<bool>{false, false, false}));
}

}  // namespace TestFile_streaming_metadata_ArtistLookupTest
