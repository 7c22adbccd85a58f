// SPDX-License-Identifier: GPL-3.0-or-later
// 10,000 favourite TIDAL tracks (400 pages of 25) from a TLS loopback stub that takes 20 ms
// per reply, through the TIDAL client's paged call, beside bare libcurl fetching the same
// 400 addresses one by one on one reused handle, in the same run. "ratio" is the client's
// time over libcurl's (target: 1.1 or less).

#include "foundation/records/OnlineService.h"
#include "streaming/net/HttpClient.h"
#include "streaming/tidal/TidalClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// A stub answers the sign-in requests at once and the favourites pages after a delay, building
// each page from the offset and limit in the query. Bare libcurl walks all pages first, then the
// signed-in client fetches the same list, and the two times are summed separately. The stub must
// be up and its certificate registered before the client is made, and the client must be signed in
// before its clock starts.
constexpr int kTracks = 10000;
constexpr int kPageSize = 25;
// The 123 in the path is the user id that the stub's session reply hands out; a request for
// another user would get the 404.
const std::string kFavorites = "/v1/users/123/favorites/tracks";

std::string temporaryFolder()
{
    char pattern[] = "/tmp/cvl-tidal-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

// Finds a key only after '&', so one directly behind '?' reads as 0, as does a missing one. In
// "&offset=50&limit=25" the text after the key and its two signs is "50&limit=25", and stoll stops
// at the '&'. A key without digits makes stoll throw.
std::int64_t queryNumber(const std::string& target, const std::string& key)
{
    const auto at = target.find("&" + key + "=");
    return at == std::string::npos ? 0 : std::stoll(target.substr(at + key.size() + 2));
}

LoopbackReply answer(const LoopbackRequest& request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/api/tidalhires/sessions")
        return LoopbackReply::keepAlive(200, R"({"sessionId":"s","userId":123,"countryCode":"DE"})");
    if (path == "/api/tidalhires/users/123/subscription")
        return LoopbackReply::keepAlive(200, R"({"highestSoundQuality":"LOSSLESS"})");
    if (path == "/api/auth/tidalhires/accesstoken")
        return LoopbackReply::keepAlive(200, R"({"accessToken":"t","expirationDate":"2099-01-01 00:00:00"})");
    if (path != kFavorites) return LoopbackReply::keepAlive(404, "{}");
    // Only favourites pages get this far, so sign-in is not slowed. Over 400 pages fetched one by
    // one the delay alone comes to 8 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t offset = queryNumber(request.target, "offset");
    // Cuts the last page to what is left: offset 9990 with limit 25 gives 10. An offset at or past
    // the end gives zero or less, so the loop does not run and the list is empty.
    const std::int64_t limit = std::min<std::int64_t>(queryNumber(request.target, "limit"), kTracks - offset);
    std::string items;
    for (std::int64_t i = offset; i < offset + limit; ++i) {
        if (i > offset) items += ",";
        // The id follows the position in the whole list, so ids run from 1 to 10000 without
        // repeats across pages.
        items += R"({"created":"2020-05-17T08:30:12.250+0000","item":{"id":)" + std::to_string(1 + i) +
                 R"(,"title":"Track","duration":200,"streamReady":true,"artists":[{"id":7,"name":"A"}],)"
                 R"("album":{"id":9,"title":"B","cover":"a-b-c"}}})";
    }
    return LoopbackReply::keepAlive(200, R"({"totalNumberOfItems":)" + std::to_string(kTracks) + R"(,"items":[)" +
                                             items + "]}");
}

struct Stub {
    // Declared before the server, which takes it when it is built.
    LoopbackTls tls = makeLoopbackCertificate(temporaryFolder());
    LoopbackHttpServer server{answer, tls};
    Stub() { Net::setTrustedCertificateFile(tls.certificateFile); }
};

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The handle is made anew for each call, so one connect and TLS handshake fall inside the clock,
// and the following pages can reuse the connection.
double curlSeconds(Stub& stub)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_CAINFO, stub.tls.certificateFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto start = std::chrono::steady_clock::now();
    for (int offset = 0; offset < kTracks; offset += kPageSize) {
        // The order parameter stands first so that offset and limit both follow an '&', which is
        // what the stub's query lookup needs. The offsets run from 0 to 9975.
        const std::string url = stub.server.url(kFavorites) + "?order=DATE&orderDirection=DESC&countryCode=DE&offset=" +
                                std::to_string(offset) + "&limit=" + std::to_string(kPageSize);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_perform(easy);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(easy);
    return elapsed;
}

void TidalFavoriteTracks(benchmark::State& state)
{
    // Declared before the client, so it is destroyed after it and the server is still there while
    // the client shuts down.
    Stub stub;
    Streaming::TidalClient::Setup setup;
    setup.endpoints.apiHost = stub.server.url("");
    setup.endpoints.accountBase = stub.server.url("");
    setup.endpoints.redirectScheme = "org.example.bench";
    setup.log = [](const std::string&) {};
    auto client = std::make_shared<Streaming::TidalClient>(std::move(setup));
    client->weakSelf = client;
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    // Put in place before login, so the sign-in requests already go through this HTTP client.
    client->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
    std::promise<bool> signedIn;
    client->login("listener", "", [&](bool ok, const std::string&) { signedIn.set_value(ok); });
    // Waits for the login callback, which keeps the captured promise alive until it has been set.
    if (!signedIn.get_future().get()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    double ours = 0, reference = 0;
    std::size_t tracks = 0;
    for (auto _ : state) {
        reference += curlSeconds(stub);
        std::promise<std::size_t> done;
        const auto start = std::chrono::steady_clock::now();
        // The callback hands over only the list's length; the get below blocks until then, so the
        // time covers the call up to its completed list.
        client->getFavoriteTracks(0, 0, 0, kTracks, [&](bool, std::int64_t, std::vector<Data::Track> list) {
            done.set_value(list.size());
        });
        tracks = done.get_future().get();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Both sums cover the same iterations, so the ratio does not depend on how many are run.
    state.counters["ratio"] = ours / reference;
    // Shows 10000 when the whole list arrived; a smaller number means the ratio compares unequal
    // work.
    state.counters["tracks"] = static_cast<double>(tracks);
}
BENCHMARK(TidalFavoriteTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
