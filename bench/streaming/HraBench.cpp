// SPDX-License-Identifier: GPL-3.0-or-later
// The HRA client beside its peers, in the same run:
// - a favourites refresh of 10,000 albums and 10,000 tracks (800 pages of 25) from the TLS
//   loopback service answering each page after 20 ms, beside the curl program posting the
//   same 800 bodies one after the other on one connection; "ratio" is our time over curl's
//   (target: 1.1 or less), "lock_ms" how long the refresh held favoritesMutex to store them;
// - one page of 25 albums of 20 tracks read by hraAlbumFromJson beside RapidJSON parsing the
//   same bytes; "ratio" is ours over the parse alone (target: 4 or less), "us_per_album" ours.
// CVL_BENCH_HRA_ITEMS changes the 10,000.

#include "foundation/records/OnlineService.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"
#include "streaming/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Two benchmarks measure the HRA client: a full favourites refresh over a TLS loopback service
// beside the curl program, and the conversion of one album page beside the bare JSON parse. The
// same generators make the album and track objects for both, so the served pages and the in-memory
// page have the same shape. For the refresh, a curl config file is written first, then a new
// client signs in outside the measured time, refreshes, and curl runs afterwards. Callbacks fulfil
// promises that the benchmark thread waits on, which turns the asynchronous calls into plain
// steps.
std::string temporaryFolder()
{
    char pattern[] = "/tmp/cvl-hra-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

// An unset or empty variable means 10,000. The service reads this once when it is built, and both
// the pages and the curl config use that stored total.
int itemCount()
{
    const char* text = std::getenv("CVL_BENCH_HRA_ITEMS");
    return text && *text ? std::atoi(text) : 10000;
}

// Finds a form value by its name with the ampersand before it, so "offset" cannot match the end of
// a longer name, but a field at the very start of the body is not found either. In
// "a=1&offset=50&limit=25", offset gives "50", and limit, having no ampersand after it, runs to
// the end. A missing field gives "0", which std::stoi can still read. Values are returned as they
// stand, without decoding.
std::string field(const std::string& body, const std::string& name)
{
    const std::string key = "&" + name + "=";
    const auto at = body.find(key);
    if (at == std::string::npos) return "0";
    const auto end = body.find('&', at + key.size());
    return body.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

std::string trackObject(int i)
{
    return R"({"playlistAdd":"t)" + std::to_string(i) + R"(","title":"Song number )" + std::to_string(i) +
           R"(","playtime":245,"format":"96","album":"Record","albumId":"a1","cover":"img.example/c.jpg",)"
           R"("artistId":"9","artist":"The Players","releaseDate":"2015-07-14","trackNumber":3,"volumeNumber":1})";
}

// Only the tracks array follows the second argument; the trackCount text stays at 20. The refresh
// pages pass 0 and get an empty array.
std::string albumObject(int i, int tracks)
{
    std::string list;
    // Track numbers stay distinct between albums as long as an album has at most 100 tracks: track
    // 7 of album 3 becomes 307.
    for (int t = 0; t < tracks; ++t) list += std::string(list.empty() ? "" : ",") + trackObject(i * 100 + t);
    return R"({"id":"a)" + std::to_string(i) + R"(","title":"Record )" + std::to_string(i) +
           R"(","releaseDate":"2015-07-14","cover":{"master":{"file_url":"img/m"},"preview":{"file_url":"img/p"}},)"
           R"("artistId":"9","artist":"The Players","label":"L","labelId":"1","trackCount":20,"playtime":3600,)"
           R"("tracks":[)" + list + "]}";
}

// The sign-in, and pages generated from the body's offset and limit, each answered after 20 ms.
LoopbackReply page(const LoopbackRequest& request, int total)
{
    // Signing in is answered before the sleep, so only list pages carry the delay.
    if (request.target.find("/user/login") != std::string::npos)
        return LoopbackReply::keepAlive(
            200, R"({"response_status":"OK","user_id":42,"session_id":"S","country":"DE","has_subscription":true})");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int offset = std::stoi(field(request.body, "offset"));
    const int limit = std::stoi(field(request.body, "limit"));
    const bool tracks = request.target.find("MyTracks") != std::string::npos;
    std::string results;
    // The last page may be short: with a total of 60, offset 50 and limit 25 give the ten items 50
    // to 59. An offset at or past the total gives an empty list.
    for (int i = offset; i < std::min(offset + limit, total); ++i)
        results += std::string(results.empty() ? "" : ",") + (tracks ? trackObject(i) : albumObject(i, 0));
    const std::string list = R"("results":[)" + results + "]";
    // The two lists are nested differently: albums sit in data.results, tracks one level deeper in
    // data.data.results.
    return LoopbackReply::keepAlive(200, R"({"response_status":"OK","data":{"totalCount":)" + std::to_string(total) +
                                             "," + (tracks ? R"("data":{)" + list + "}" : list) + "}}");
}

// The order of the members matters, since each is initialised from those above it: the certificate
// needs the folder, and the server needs the certificate and a total its handler can read.
struct Service {
    std::string folder = temporaryFolder();
    LoopbackTls tls = makeLoopbackCertificate(folder);
    int total = itemCount();
    LoopbackHttpServer server{[this](const LoopbackRequest& request) { return page(request, total); }, tls};
    Service() { Net::setTrustedCertificateFile(tls.certificateFile); }
};

// Never deleted, so the server keeps running until the process ends and is not stopped during
// static destruction.
Service& service()
{
    static Service* instance = new Service;
    return *instance;
}

std::shared_ptr<Streaming::HraClient> signedInClient(Service& s)
{
    Streaming::HraClient::Setup setup;
    setup.apiBase = s.server.url("/api/hra");
    setup.log = [](const std::string&) {};
    // The callback is dropped and a dummy handle is returned, so nothing the client schedules
    // through this timer ever fires during a measurement.
    setup.timer = [](std::uint64_t, std::function<void()>) { return std::make_shared<int>(0); };
    auto client = std::make_shared<Streaming::HraClient>(std::move(setup));
    // A constructor has no shared_ptr to its own object yet, so the weak reference is filled in
    // from outside, before the first request goes out.
    client->weakSelf = client;
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    client->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
    // Each client gets its own new index, so a refresh starts with nothing carried over from an
    // earlier one.
    client->favoritesIndex = std::make_shared<Data::FavoritesIndex>();
    std::promise<bool> done;
    auto future = done.get_future();
    client->login("listener", "pw", [&done](bool ok, const std::string&) { done.set_value(ok); });
    // The callback refers to the local promise, so this function must not return before it has
    // been called. Only completion is awaited here; the refresh that follows reports its own
    // success.
    future.wait();
    return client;
}

void BM_HraRefresh(benchmark::State& state)
{
    Service& s = service();
    // The inner block closes the stream at its end, which flushes the config to disk before curl
    // opens it.
    const std::string curlConfig = s.folder + "/curl.config";
    {
        // The same 800 bodies the refresh posts, one after the other on one connection.
        std::ofstream config(curlConfig);
        const std::string user = R"(userData={"user_id":"42","session_id":"S"}&lang=de&sort=-added)";
        bool first = true;
        for (const char* path : {"/user/list/MyAlbum/", "/user/list/MyTracks/"})
            for (int offset = 0; offset < s.total; offset += 25) {
                // In a curl config, "next" starts a separate operation with its own options, which
                // is why the certificate and output lines are repeated for each request. It goes
                // between entries, so the first one has none before it.
                if (!first) config << "next\n";
                first = false;
                config << "url = \"" << s.server.url(std::string("/api/hra") + path) << "\"\n";
                config << "data = \"" << user << "&offset=" << offset << "&limit=25\"\n";
                config << "cacert = \"" << s.tls.certificateFile << "\"\noutput = \"/dev/null\"\n";
            }
    }
    for (auto _ : state) {
        auto client = signedInClient(s);
        const auto start = std::chrono::steady_clock::now();
        std::promise<bool> refreshed;
        auto future = refreshed.get_future();
        client->refreshFavoriteAlbumsIndex([&refreshed](bool ok) { refreshed.set_value(ok); });
        // Blocks until the refresh has reported its result, so the time covers everything from the
        // call to its completion.
        const bool ok = future.get();
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto curlStart = std::chrono::steady_clock::now();
        // std::system returns only when the command has ended, so this side also includes starting
        // a shell and the curl process.
        const int curl = std::system(("curl -s -K " + curlConfig).c_str());
        const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - curlStart).count();
        if (!ok || curl != 0) state.SkipWithError("a refresh or curl failed");
        state.counters["ours_s"] = ours;
        state.counters["curl_s"] = theirs;
        state.counters["ratio"] = ours / theirs;
        // Nanoseconds become milliseconds: 2,500,000 is shown as 2.5.
        state.counters["lock_ms"] = static_cast<double>(client->lastRefreshLockNanoseconds()) / 1e6;
    }
}
BENCHMARK(BM_HraRefresh)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HraAlbumPage(benchmark::State& state)
{
    std::string results;
    for (int i = 0; i < 25; ++i) results += std::string(results.empty() ? "" : ",") + albumObject(i, 20);
    const std::string body = R"({"response_status":"OK","data":{"totalCount":25,"results":[)" + results + "]}}";
    // Both modes parse the text; with read set, each album is converted as well. The second figure
    // therefore contains the first: if parsing takes 2 ms and converting 4 ms, the ratio is 6 / 2
    // = 3.
    const auto timeOf = [&](bool read, int rounds) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            rapidjson::Document document;
            document.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
            benchmark::DoNotOptimize(document.IsObject());
            // The parse-only mode stops here, before any album is looked up in the document.
            if (!read) continue;
            const auto& list = document["data"]["results"];
            for (const auto& album : list.GetArray()) benchmark::DoNotOptimize(Streaming::hraAlbumFromJson(album));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    };
    for (auto _ : state) {
        const double parse = timeOf(false, 50);
        const double ours = timeOf(true, 50);
        state.counters["ratio"] = ours / parse;
        // timeOf gives the seconds for one page, so dividing by its 25 albums gives the share of
        // each: 0.005 s a page is 200 us per album.
        state.counters["us_per_album"] = ours / 25 * 1e6;
        state.counters["parse_us_per_album"] = parse / 25 * 1e6;
    }
}
// A single iteration is enough because timeOf already averages over 50 rounds.
BENCHMARK(BM_HraAlbumPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
