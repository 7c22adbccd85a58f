// SPDX-License-Identifier: GPL-3.0-or-later
// The radio directory and the Last.fm client beside the plainest way to do the same work, in
// the same run, against the tests' TLS loopback server:
// - the favourites load (5,000 radios and 5,000 podcasts, 500 pages of 20, 20 ms per reply)
//   beside libcurl fetching the same 500 addresses one by one ("ratio": our time over curl's,
//   target 1.1 or less; "in_flight": the most requests the stub saw at once, target 1);
// - one 20-entry page through the list reader beside RapidJSON parsing its bytes ("ratio",
//   target 3 or less);
// - a scrobble of 50 entries (signing GET and delivery POST) beside libcurl sending the same
//   GET and POST ("ratio", target 1.2 or less).
// CVL_BENCH_FAVOURITES changes the number of favourites of each kind.

#include "foundation/records/OnlineService.h"
#include "streaming/lastfm/LastfmClient.h"
#include "streaming/net/HttpClient.h"
#include "streaming/radio/DirectoryReading.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Three benchmarks time client code against plain libcurl or RapidJSON and report the results as
// counters. The two that use the network share one TLS loopback server, built on first use, which
// makes up directory pages, sign-in replies and scrobble answers from the request target. Both
// sides of a comparison run within the same iteration, so a ratio sets work done moments apart on
// one machine. The clients answer through callbacks that fulfil a local promise, and the benchmark
// thread waits on it before reading the clock or the results. The scrobble benchmark changes the
// shared server's delay, so the order of registration matters.
std::string temporaryFolder()
{
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array. If no folder
    // can be made, /tmp itself is used.
    char pattern[] = "/tmp/cvl-directory-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

std::uint64_t favouritesPerKind()
{
    // An unset or empty variable gives 5,000; text that does not start with a number becomes 0.
    // The stub reads this again for each list reply, so the value must not change between building
    // the curl addresses and serving them.
    const char* text = std::getenv("CVL_BENCH_FAVOURITES");
    return text && *text ? std::strtoull(text, nullptr, 10) : 5000;
}

// Pages count from 1 and hold up to 20 entries. With a total of 57, page 3 covers entries 40 to
// 56, which is 17 of them, and page 4 has an empty entries array.
std::string listPage(std::uint64_t total, std::uint64_t page, const char* kind)
{
    std::string body = R"({"content":{"collection":{"size":)" + std::to_string(total) + R"(,"offset":)" +
                       std::to_string((page - 1) * 20) + R"(,"limit":20},"entries":[)";
    for (std::uint64_t i = (page - 1) * 20; i < std::min(total, page * 20); ++i) {
        // Each page starts at a multiple of 20, so a remainder of 0 marks its first entry, the one
        // that takes no comma before it.
        if (i % 20) body += ",";
        body += R"({"id":["airable",")" + std::string(kind) + "\"," + std::to_string(100000 + i) +
                R"(],"title":"Station number )" + std::to_string(i) +
                R"(","slogan":"The best of everything","images":[{"url":"https://img.example/)" + std::to_string(i) +
                R"(/300.jpg","width":300},{"url":"https://img.example/)" + std::to_string(i) +
                R"(/640.jpg","width":640}],"actions":[{"id":["airable","action","favorite.remove"]}]})";
    }
    return body + "]}}";
}

// Members are initialised in the order they are declared. The certificate has to exist before the
// server takes it, and the counters and delay stand before the server because its handler uses
// them through this.
struct Stub {
    LoopbackTls tls = makeLoopbackCertificate(temporaryFolder());
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::chrono::milliseconds delay{20};
    LoopbackHttpServer server{[this](const LoopbackRequest& request) { return answer(request); }, tls};

    Stub() { Net::setTrustedCertificateFile(tls.certificateFile); }

    LoopbackReply answer(const LoopbackRequest& request)
    {
        // The count covers the time spent making a reply, the sleep included, but not the sending
        // of it, which happens after this returns.
        const int now = ++inFlight;
        // Raises the maximum without a lock. A failed exchange reloads most with the current
        // value, so the loop ends either when this thread has stored its count or when another has
        // stored one at least as high.
        for (int most = mostInFlight.load(); now > most && !mostInFlight.compare_exchange_weak(most, now);) {
        }
        LoopbackReply reply = route(request);
        --inFlight;
        return reply;
    }

    LoopbackReply route(const LoopbackRequest& request)
    {
        // The query is cut off so that the fixed paths can be compared exactly. Without a question
        // mark, find gives npos and the whole target is kept.
        const std::string path = request.target.substr(0, request.target.find('?'));
        // The reply body is itself an address: this server's /2.0/ followed by the query the
        // signing request came with, question mark included.
        if (path == "/api/lastfm/signedQuery")
            return LoopbackReply::keepAlive(200, server.url("/2.0/") + request.target.substr(request.target.find('?')));
        if (path == "/2.0/") return LoopbackReply::keepAlive(200, "<lfm status=\"ok\"/>");
        if (path == "/api/session") return LoopbackReply::keepAlive(200, R"({"sessionKey":"k","username":"u"})");
        // A target without a page number is the first page. strtoull stops at the first character
        // that is not a digit, so "p=3&x=1" gives 3.
        const auto at = request.target.find("p=");
        const std::uint64_t page = at == std::string::npos ? 1 : std::strtoull(request.target.c_str() + at + 2, nullptr, 10);
        // Only list requests get this far; the signing, delivery and sign-in replies have already
        // returned without a delay.
        std::this_thread::sleep_for(delay);
        const bool feeds = path.find("/feeds/") != std::string::npos;
        return LoopbackReply::keepAlive(200, listPage(favouritesPerKind(), page, feeds ? "feed" : "radio"),
                                        "application/json");
    }
};

// The instance is deliberately left alive until the process ends, so no server is torn down while
// static objects are being destroyed. The first call pays for the certificate and the server
// start.
Stub& stub()
{
    static Stub* instance = new Stub;
    return *instance;
}

// libcurl takes the returned number as the bytes consumed, and one smaller than it passed in would
// make it fail the transfer.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One handle serves all the addresses, which lets libcurl keep its connection open between them.
// Creating and configuring the handle stays outside the measured time, but the first connection's
// handshake is inside it.
double curlPages(const std::vector<std::string>& urls)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_CAINFO, stub().tls.certificateFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& url : urls) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_perform(easy);
    }
    const double elapsed = seconds(start);
    curl_easy_cleanup(easy);
    return elapsed;
}

void BM_FavouritesLoad(benchmark::State& state)
{
    const std::uint64_t total = favouritesPerKind();
    std::vector<std::string> urls;
    // Rounds up to whole pages: 45 favourites give the offsets 0, 20 and 40. The default of 5,000
    // gives 250 addresses for radios and then 250 for feeds. At 20 ms a reply, fetching those 500
    // one by one takes at least 10 seconds.
    for (const char* kind : {"radios", "feeds"})
        for (std::uint64_t offset = 0; offset < total; offset += 20)
            urls.push_back(Streaming::directoryPageUrl(stub().server.url(std::string("/api/airable/airable/") + kind +
                                                                          "/favorites"),
                                                       offset));
    double ours = 0, curl = 0;
    std::size_t tiles = 0;
    for (auto _ : state) {
        curl = curlPages(urls);
        Streaming::RadioDirectoryClient::Setup setup;
        setup.baseAddress = stub().server.url("/api/airable");
        // An empty log function keeps the cost of writing log lines out of the comparison.
        setup.log = [](const std::string&, int) {};
        auto client = std::make_shared<Streaming::RadioDirectoryClient>(std::move(setup));
        client->httpClient = std::make_shared<Net::HttpClient>(true);
        // The curl pass has just gone through the same counter, so it is cleared here to leave
        // only the client's own requests in "in_flight".
        stub().mostInFlight = 0;
        std::promise<bool> done;
        const auto start = std::chrono::steady_clock::now();
        // The callback holds a reference to the local promise. Waiting for the result below keeps
        // that promise alive until it is set, and also ensures the favourites are counted only
        // after the load has reported its end.
        client->loadFavorites([&done](bool ok) { done.set_value(ok); });
        if (!done.get_future().get()) state.SkipWithError("the load failed");
        ours = seconds(start);
        tiles = client->radioFavorites().size() + client->podcastFavorites().size();
    }
    state.counters["client_s"] = ours;
    state.counters["curl_s"] = curl;
    state.counters["ratio"] = ours / curl;
    state.counters["pages"] = static_cast<double>(urls.size());
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["in_flight"] = stub().mostInFlight.load();
}
// Real time is needed because the benchmark thread mostly waits while others work, which its own
// CPU time would not show. One iteration already loads the complete set twice.
BENCHMARK(BM_FavouritesLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A total of 57 makes page 1 a full page of 20 entries that still announces more to come. The
// reader is given raw bytes, so its time covers everything from text to tiles, while the other
// loop stops at the parsed document.
void BM_PageReader(benchmark::State& state)
{
    const std::string body = listPage(57, 1, "radio");
    const int rounds = 20000;
    double ours = 0, parse = 0;
    std::size_t tiles = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            rapidjson::Document document;
            document.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
            // Using a result of the parse keeps the compiler from dropping work whose outcome
            // nobody reads.
            benchmark::DoNotOptimize(document.IsObject());
        }
        parse = seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            auto page = Streaming::readDirectoryPage(body.data(), body.size(), false);
            // A page that could not be read counts as 0 tiles, which makes a failing reader
            // visible in the "tiles" counter rather than just looking fast.
            tiles = page ? page->tiles.size() : 0;
            benchmark::DoNotOptimize(tiles);
        }
        ours = seconds(start);
    }
    // Seconds for all rounds become microseconds for one: 0.4 s over 20,000 rounds is 20 us.
    state.counters["reader_us"] = ours / rounds * 1e6;
    state.counters["parse_us"] = parse / rounds * 1e6;
    state.counters["ratio"] = ours / parse;
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_PageReader)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Scrobble50(benchmark::State& state)
{
    // The stub is shared and its delay is not put back, so the favourites load, which relies on 20
    // ms, has to run earlier. Registration order sees to that.
    stub().delay = std::chrono::milliseconds(0);
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = "A title & more";
    track.totalTime = 300;
    track.artistsCache = std::vector<Data::Artist>{Data::Artist("An artist", "")};
    // 49 entries wait from earlier attempts; the 50th scrobble sends them all in one request.
    std::vector<Streaming::LastfmClient::PendingScrobble> waiting(49);
    for (std::size_t i = 0; i < waiting.size(); ++i)
        waiting[i] = {"An artist", "Title " + std::to_string(i), std::string("Album"), "", 300,
                      1700000000 + static_cast<std::int64_t>(i)};
    const std::string queueText = Streaming::LastfmClient::queueText(waiting);
    const std::string queueFile = temporaryFolder() + "/queue.json";

    const int rounds = 100;
    double ours = 0, curl = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // A delivered scrobble leaves the queue empty, so the file is written anew before each
            // client is built; otherwise later rounds would not start with 49 waiting entries.
            FILE* file = std::fopen(queueFile.c_str(), "wb");
            std::fwrite(queueText.data(), 1, queueText.size(), file);
            std::fclose(file);
            Streaming::LastfmClient::Setup setup;
            setup.endpoints.signingBase = stub().server.url("/api/lastfm");
            setup.endpoints.restoreUrl = stub().server.url("/api/session");
            // The signing reply points back at the stub, so the stub's own host and port are what
            // is listed for delivery.
            setup.endpoints.deliveryHosts = {stub().server.hostAndPort()};
            setup.log = [](const std::string&, int) {};
            setup.queueFile = queueFile;
            auto client = std::make_shared<Streaming::LastfmClient>(std::move(setup));
            client->replaceHttpClient(std::make_shared<Net::HttpClient>(true));
            std::promise<bool> signedIn;
            // Signing in is finished before the clock starts, so the measured time holds only the
            // scrobble itself.
            client->login("1", "", [&](bool ok, const std::string&) { signedIn.set_value(ok); });
            if (!signedIn.get_future().get()) state.SkipWithError("no sign-in");
            std::promise<void> done;
            const auto start = std::chrono::steady_clock::now();
            client->scrobble(track, 1700009999, 300, [&done] { done.set_value(); });
            done.get_future().wait();
            ours += seconds(start);
            // Completion alone does not prove delivery. An entry left in the queue means the round
            // measured something other than 50 scrobbles being sent.
            if (!client->pendingScrobbles().empty()) state.SkipWithError("the scrobble was not delivered");
        }
        std::string signing, body;
        const auto requests = stub().server.requests();
        // Walking backwards through a copy of the request log finds the newest signing target and
        // the newest non-empty delivery body. curl then replays what the client really sent in its
        // last round.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (body.empty() && it->target == "/2.0/") body = it->body;
            if (signing.empty() && it->target.rfind("/api/lastfm/signedQuery", 0) == 0) signing = it->target;
        }
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_CAINFO, stub().tls.certificateFile.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        const std::string getUrl = stub().server.url(signing);
        const std::string postUrl = stub().server.url("/2.0/");
        for (int round = 0; round < rounds; ++round) {
            // A fresh connection each round, as each scrobble above had.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            const auto start = std::chrono::steady_clock::now();
            // The previous round left the handle set up for a POST, so it has to be switched back
            // to GET each time.
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_URL, getUrl.c_str());
            curl_easy_perform(easy);
            // Lifting the demand for a new connection lets the POST reuse the one the GET has just
            // opened, so each round pays for one handshake.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L);
            curl_easy_setopt(easy, CURLOPT_URL, postUrl.c_str());
            // libcurl keeps this pointer without copying the text, so body has to stay unchanged
            // and alive until the transfer is over.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_perform(easy);
            curl += seconds(start);
        }
        curl_easy_cleanup(easy);
    }
    state.counters["client_ms"] = ours / rounds * 1e3;
    state.counters["curl_ms"] = curl / rounds * 1e3;
    state.counters["ratio"] = ours / curl;
}
// The sums grow over all iterations but are divided by the rounds of one, so the per-scrobble
// figures hold only with a single iteration.
BENCHMARK(BM_Scrobble50)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
