// SPDX-License-Identifier: GPL-3.0-or-later
// The Qobuz client's own cost, beside what it cannot avoid, in the same run:
// - a 5 MB page of playlist tracks with embedded albums read as a page completion reads it
//   (parse, walk, records), against RapidJSON's iterative parse of the same bytes alone;
// - getTrackStreamUrl from the call to its callback (the signer's GET, then the file GET,
//   both on a TLS loopback server) against two sequential GETs of the same addresses on one
//   reused libcurl handle.
// For the page, "ratio" is ours over the bare side's time (target: 4 or less). For the stream
// address, "added_us" is the microseconds an address costs over the two bare GETs: a request
// through the HTTP client pays its thread hand-offs, which a bare handle does not (target: 80
// or less, the HTTP client's 40 per request twice).
// CVL_BENCH_ADDRESSES changes the number of stream addresses asked for.

#include "foundation/records/OnlineService.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "streaming/net/HttpClient.h"
#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Each benchmark runs our side and a bare side in turns within one iteration, sums their wall time
// separately and reports the figures as counters. The page benchmark builds its JSON once and
// reads the same bytes on both sides. The address benchmark starts one TLS loopback stub on first
// use, signs a client in to it, then lets the client and a plain libcurl handle ask that stub for
// the same addresses. The stub has to exist before either side connects, since building it makes
// the certificate they rely on. Page building and sign-in stay outside the clocks.
double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------
// A page of playlist tracks.

std::string trackObject(int i)
{
    // The fields vary with the index so that the records are not all alike. Index 250 gives
    // duration 180 + 250 % 200 = 230, track number 250 % 20 + 1 = 11 and performer 5000 + 250 % 50
    // = 5000.
    const std::string n = std::to_string(i);
    return R"({"id":)" + std::to_string(100000 + i) + R"(,"title":"Track number )" + n +
           R"(","version":"Remastered","isrc":"FRZ0)" + n + R"(","duration":)" + std::to_string(180 + i % 200) +
           R"(,"track_number":)" + std::to_string(i % 20 + 1) + R"(,"media_number":1,"playlist_track_id":)" +
           std::to_string(900000 + i) +
           R"(,"maximum_sampling_rate":96,"maximum_bit_depth":24,"maximum_channel_count":2,"streamable":true,)"
           R"("hires_streamable":true,"performer":{"id":)" + std::to_string(5000 + i % 50) +
           R"(,"name":"Performer )" + std::to_string(i % 50) + R"("},"composer":{"id":77,"name":"Composer"},)"
           R"("album":{"id":"alb)" + n + R"(","title":"Album )" + n +
           R"(","tracks_count":12,"media_count":1,"duration":2400,"released_at":1577836800,"upc":"0123456789012",)"
           R"("release_type":"album","image":{"thumbnail":"https://img.example.org/t/)" + n +
           R"(.jpg","small":"https://img.example.org/s/)" + n + R"(.jpg","large":"https://img.example.org/l/)" + n +
           R"(.jpg"},"genre":{"id":112,"name":"Jazz"},"label":{"id":9,"name":"Label"},)"
           R"("artist":{"id":)" + std::to_string(5000 + i % 50) + R"(,"name":"Performer )" + std::to_string(i % 50) +
           R"("},"maximum_sampling_rate":96,"maximum_bit_depth":24,"streamable":true}})";
}

// The lambda runs on the first call only; later calls return the same string, so pointers into it
// stay good for the whole run.
const std::string& fiveMegabytePage()
{
    static const std::string page = [] {
        std::string body = R"({"id":4711,"name":"Long list","tracks_count":100000,"owner":{"id":42,"name":"Ann"},)"
                           R"("tracks":{"offset":0,"limit":100,"items":[)";
        // The size is tested before each append, so the list ends with the first whole track that
        // reaches 5,242,880 bytes. The track count follows from that, which is why the benchmark
        // reports it as a counter. The comma goes before each item but the first.
        for (int i = 0; body.size() < 5u * 1024 * 1024; ++i) body += (i ? "," : "") + trackObject(i);
        return body + "]}}";
    }();
    return page;
}

void BM_PlaylistPageBesideParse(benchmark::State& state)
{
    const std::string& page = fiveMegabytePage();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
    const Streaming::QobuzCallTexts texts{"Qobuz bench error: ", "Qobuz bench json error"};
    const Streaming::QobuzClient::LogLine log = [](const std::string&) {};
    double parse = 0, ours = 0;
    std::size_t tracks = 0;
    // Parse and full read alternate five times, so a slow spell of the machine touches both sums.
    constexpr int kTurns = 5;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            auto start = std::chrono::steady_clock::now();
            {
                // The document lives in its own block, so freeing it is timed too. Our side has
                // the same shape: its records are freed before its clock is read.
                rapidjson::Document document;
                document.Parse<rapidjson::kParseIterativeFlag>(page.data(), page.size());
                // Using the result keeps the compiler from dropping a parse nobody reads.
                benchmark::DoNotOptimize(document.IsObject());
            }
            parse += seconds(start);
            start = std::chrono::steady_clock::now();
            {
                auto read = Streaming::qobuzReadReply<std::vector<Data::Track>>(
                    log, texts, true, 200, page.size(), bytes,
                    [](const Data::JsonValue& root) -> std::optional<std::vector<Data::Track>> {
                        std::vector<Data::Track> items;
                        // Only the track list is kept; the call's own return value is dropped. The
                        // "42" is the owner id written in the page's header.
                        Streaming::qobuzPlaylistFromJson(root, "42", &items);
                        return items;
                    },
                    {});
                tracks = read.size();
            }
            ours += seconds(start);
        }
    }
    state.counters["bytes"] = static_cast<double>(page.size());
    state.counters["tracks"] = static_cast<double>(tracks);
    // The sums cover five turns of a single iteration, hence the division by kTurns alone. That
    // holds because the registration fixes one iteration; the ratio would hold with more.
    state.counters["parse_ms"] = 1000 * parse / kTurns;
    state.counters["page_ms"] = 1000 * ours / kTurns;
    state.counters["ratio"] = ours / parse;
}
BENCHMARK(BM_PlaylistPageBesideParse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------
// The stream address.

std::string temporaryFolder()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal. The returned string copies the name before the array goes. If no folder can be
    // made, /tmp itself is used.
    char pattern[] = "/tmp/cvl-qobuz-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

constexpr const char* kFileReply = R"({"url":"https://streaming.example.org/file.flac","mime_type":"audio/flac"})";

// Member order matters: the certificate is made first, then the address string, then the server
// that takes the certificate and whose handler reads the string through this.
struct Stub {
    LoopbackTls tls = makeLoopbackCertificate(temporaryFolder());
    std::string fileAddress;
    LoopbackHttpServer server{[this](const LoopbackRequest& request) {
                                  // Routing looks at the path alone. With no '?' in the target,
                                  // find gives npos and substr keeps the whole of it.
                                  const std::string path = request.target.substr(0, request.target.find('?'));
                                  // The signer answers with the file address as plain text, and
                                  // the GET of that address then falls through to the file reply
                                  // below.
                                  if (path == "/api/qobuztrackrequest") return LoopbackReply::keepAlive(200, fileAddress);
                                  if (path == "/api.json/0.2/user/login")
                                      return LoopbackReply::keepAlive(200, R"({"user_auth_token":"U"})");
                                  return LoopbackReply::keepAlive(200, kFileReply);
                              },
                              tls};
    Stub()
    {
        Net::setTrustedCertificateFile(tls.certificateFile);
        // The address can be formed only now, because it needs the running server's own address.
        // No request can need it earlier, as nobody has been given the server's address yet.
        fileAddress = server.url("/api.json/0.2/file/url?format_id=27&track_id=42&sig=abc");
    }
};

// Made at the first call and never deleted, so the server outlasts the clients and handles that
// use it, whatever the order of destruction at exit.
Stub& stub()
{
    static Stub* instance = new Stub;
    return *instance;
}

// An unset or empty variable gives 2000. The benchmark halves the number with integer division, so
// 2001 asks for 2000 addresses a side.
int addressCount()
{
    const char* text = std::getenv("CVL_BENCH_ADDRESSES");
    return text && *text ? std::atoi(text) : 2000;
}

// libcurl takes any return value other than the bytes offered as a write error and ends the
// transfer. Without a callback it would write the bodies to standard output.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The handle is new for each call, so connecting and the TLS handshake fall inside the clock once
// per call; the following GETs can reuse the connection.
double rawAddresses(int count)
{
    const std::string signer = stub().server.url("/api/qobuztrackrequest?format_id=27&track_id=42&request_ts=1");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_CAINFO, stub().tls.certificateFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        curl_easy_setopt(easy, CURLOPT_URL, signer.c_str());
        curl_easy_perform(easy);
        // The second address comes straight from the stub and not from the signer's reply, so the
        // bare side spends nothing on reading that body.
        curl_easy_setopt(easy, CURLOPT_URL, stub().fileAddress.c_str());
        curl_easy_perform(easy);
    }
    const double elapsed = seconds(start);
    curl_easy_cleanup(easy);
    return elapsed;
}

// Gives a client that has finished its login, or null when the login fails.
std::shared_ptr<Streaming::QobuzClient> signedInClient()
{
    Streaming::QobuzClient::Setup setup;
    auto& e = setup.endpoints;
    e.apiBase = stub().server.url("/api.json/0.2");
    e.appId = "app123456";
    e.accountBase = stub().server.url("");
    e.accessTokenUrl = stub().server.url("/auth/token");
    e.loginAddressUrl = stub().server.url("/auth/address");
    e.codeExchangeUrl = stub().server.url("/auth/code?code=");
    e.revocationUrl = stub().server.url("/auth/revoke");
    e.redirectScheme = "org.example.forge";
    setup.log = [](const std::string&) {};
    auto client = std::make_shared<Streaming::QobuzClient>(std::move(setup));
    // Filled from outside, since the shared pointer exists only after construction, and before
    // login sends the first request.
    client->weakSelf = client;
    std::promise<bool> signedIn;
    client->login("listener", "pw", [&](bool ok, const std::string&) { signedIn.set_value(ok); });
    // Blocks until the callback has run, which also keeps the promise, captured by reference,
    // alive for it.
    if (!signedIn.get_future().get()) return nullptr;
    return client;
}

double clientAddresses(Streaming::QobuzClient& client, int count)
{
    const auto track = Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, 42);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // A promise can be set only once, so each address gets its own. Waiting before the next
        // call keeps the requests one after another, like the bare side's.
        std::promise<bool> done;
        client.getTrackStreamUrl(track, [&](bool ok, const Data::TrackSourceInfo*) { done.set_value(ok); });
        done.get_future().wait();
    }
    return seconds(start);
}

void BM_StreamAddressBesideTwoGets(benchmark::State& state)
{
    const auto client = signedInClient();
    if (!client) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    const int count = addressCount();
    double ours = 0, raw = 0;
    for (auto _ : state) {
        // In turns, so that a busy machine's drift falls on both sides.
        raw += rawAddresses(count / 2);
        ours += clientAddresses(*client, count / 2);
        raw += rawAddresses(count / 2);
        ours += clientAddresses(*client, count / 2);
    }
    // Counts what was really asked after the halving: 2001 gives 2 * 1000 = 2000.
    const double asked = 2.0 * (count / 2);
    state.counters["client_us"] = 1e6 * ours / asked;
    state.counters["curl_us"] = 1e6 * raw / asked;
    // The difference per address in microseconds: 0.60 s against 0.50 s over 2000 addresses is 300
    // less 250, so 50.
    state.counters["added_us"] = 1e6 * (ours - raw) / asked;
}
BENCHMARK(BM_StreamAddressBesideTwoGets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
