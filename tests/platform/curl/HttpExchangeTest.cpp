// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace TestFile_platform_curl_HttpExchangeTest {

using namespace Corvelane::Platform;
using namespace Corvelane::Testing;
using namespace std::chrono_literals;

namespace {

HttpRequest get(const std::string& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

HttpRequest capped(const std::string& url, std::size_t maxReplyBytes)
{
    HttpRequest request = get(url);
    request.maxReplyBytes = maxReplyBytes;
    return request;
}

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(HttpExchangeTest, DeliversRepliesWhateverTheirStatus)
{
    struct Case {
        const char* path;
        long status;
        const char* body;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"/ok", 200, "picture bytes", "image/jpeg"},
        {"/missing", 404, "<html>Not found</html>", "text/html"},
        {"/broken", 500, "", "text/plain"},
    };
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        for (const auto& c : cases)
            if (request.target == c.path) return LoopbackReply::make(static_cast<int>(c.status), c.body, c.type);
        return LoopbackReply::make(404, "");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = performHttpRequest(get(server.url(c.path)));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(text(response.body), c.body);
        EXPECT_EQ(response.contentType, c.type);
    }
}

TEST(HttpExchangeTest, RefusesEverythingButWebAddressesBeforeSending)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/",
                            "/etc/passwd", "", "localdb://image/1", "http//missing-colon"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(isWebUrl(url));
        try {
            performHttpRequest(get(url));
            ADD_FAILURE() << "no error";
        } catch (const CurlError& error) {
            EXPECT_EQ(error.code(), 0);
        }
    }
    EXPECT_TRUE(isWebUrl("HTTPS://example.org/a?b=c"));
}

// Whether a text is a web address, against libcurl's own parse of it (a scheme of http or https
// and a host): the texts that are told apart without libcurl are the ones it refuses too.
TEST(HttpExchangeTest, TellsWebAddressesAsLibcurlParsesThem)
{
    const auto curlSaysWeb = [](const std::string& url) {
        CURLU* handle = curl_url();
        bool web = false;
        if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* scheme = nullptr;
            char* host = nullptr;
            if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && scheme && host) {
                const std::string s = scheme;
                web = s == "http" || s == "https";
            }
            curl_free(scheme);
            curl_free(host);
        }
        curl_url_cleanup(handle);
        return web;
    };
    for (const std::string url :
         {"", " ", "x", ":", "http", "https", "http:", "https:", "http:/", "http://", "https://", "http:example.org",
          "http:/example.org", "http:///example.org", "HTTP://example.org", "hTtPs://example.org:8443/a",
          " http://example.org", "http ://example.org", "\thttp://example.org", "http://example.org ", "//example.org",
          "example.org", "example.org:80", "localhost:8080/x", "ftp://example.org", "file:///etc/passwd",
          "httpx://example.org", "xhttp://example.org", "ws://example.org", "http+unix://x", "127.0.0.1:80",
          "[::1]:80", "http://[::1]:80/", "https://user:pass@example.org/", "mailto:user@example.org",
          "data:text/plain,http://example.org", "http:\\\\example.org", "localdb://image/1"}) {
        SCOPED_TRACE("\"" + url + "\"");
        EXPECT_EQ(isWebUrl(url), curlSaysWeb(url));
    }
}

TEST(HttpExchangeTest, FollowsRedirectsButKeepsSessionHeadersAtTheFirstOrigin)
{
    LoopbackHttpServer other([](const LoopbackRequest&) { return LoopbackReply::make(200, "other"); });
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        if (request.target == "/same") return LoopbackReply::redirect(302, "/final");
        if (request.target == "/away") return LoopbackReply::redirect(307, other.url("/final"));
        if (request.target == "/file") return LoopbackReply::redirect(302, "file:///etc/passwd");
        if (request.target == "/loop") return LoopbackReply::redirect(302, "/loop");
        if (request.target == "/post") return LoopbackReply::redirect(303, "/final");
        return LoopbackReply::make(200, "final:" + request.method);
    });
    HttpRequest request = get(server.url("/same"));
    request.headers = {"Accept: image/*"};
    request.sessionHeaders = {"X-App-Auth: secret-token"};

    HttpResponse response = performHttpRequest(request);
    EXPECT_EQ(text(response.body), "final:GET");
    EXPECT_EQ(response.url, server.url("/final"));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].headers["x-app-auth"], "secret-token");

    request.url = server.url("/away");
    response = performHttpRequest(request);
    EXPECT_EQ(text(response.body), "other");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].headers.count("x-app-auth"), 0u);
    EXPECT_EQ(other.requests()[0].headers["accept"], "image/*");

    request.url = server.url("/post");
    request.method = "POST";
    request.body = "a=1";
    request.contentType = "application/x-www-form-urlencoded";
    EXPECT_EQ(text(performHttpRequest(request).body), "final:GET");

    for (const char* path : {"/file", "/loop"}) {
        SCOPED_TRACE(path);
        request = get(server.url(path));
        EXPECT_THROW(performHttpRequest(request), CurlError);
    }
}

// What a streamed request's sink is handed: the head of the reply it reads and the body.
struct CollectingSink final : HttpStreamSink {
    std::vector<HttpStreamHead> heads;
    std::string body;
    bool head(const HttpStreamHead& given) override
    {
        heads.push_back(given);
        return true;
    }
    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        body.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
};

// A stream (a track's file, a station, a playlist) behind a redirect is read from where the
// redirect leads: its head and body are the final reply's, the redirect's own page is never
// handed on, and a ranged request keeps its range on the way.
TEST(HttpExchangeTest, AStreamedRequestFollowsEveryRedirectToTheReplyItReads)
{
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        for (const int status : {301, 302, 303, 307, 308})
            if (request.target == "/moved/" + std::to_string(status)) return LoopbackReply::redirect(status, "/file");
        if (request.target == "/twice") return LoopbackReply::redirect(302, "/moved/307");
        if (request.target == "/loop") return LoopbackReply::redirect(302, "/loop");
        if (request.target == "/round/a") return LoopbackReply::redirect(302, "/round/b");
        if (request.target == "/round/b") return LoopbackReply::redirect(307, "/round/a");
        // A chain of distinct hops: /chain/N leads to /chain/N-1, and /chain/0 to the file.
        if (request.target.rfind("/chain/", 0) == 0) {
            const int left = std::stoi(request.target.substr(7));
            return LoopbackReply::redirect(302, left == 0 ? "/file" : "/chain/" + std::to_string(left - 1));
        }
        if (request.target == "/nowhere") return LoopbackReply::make(302, "no place given", "text/plain");
        const auto range = request.headers.find("range");
        return LoopbackReply::make(200, "sound" + (range == request.headers.end() ? std::string() : " " + range->second),
                                   "audio/flac");
    });
    const struct {
        const char* path;
        long status;       // of the head the sink is handed
        const char* body;
        const char* from;  // where that reply came from
    } cases[] = {
        {"/moved/301", 200, "sound bytes=7-", "/file"},
        {"/moved/302", 200, "sound bytes=7-", "/file"},
        {"/moved/303", 200, "sound bytes=7-", "/file"},
        {"/moved/307", 200, "sound bytes=7-", "/file"},
        {"/moved/308", 200, "sound bytes=7-", "/file"},
        {"/twice", 200, "sound bytes=7-", "/file"},
        // Long chains that never come back are followed, as browsers follow them.
        {"/chain/5", 200, "sound bytes=7-", "/file"},
        {"/chain/19", 200, "sound bytes=7-", "/file"},
        // A redirect that says nowhere to go is the answer.
        {"/nowhere", 302, "no place given", "/nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request = get(server.url(c.path));
        request.headers = {"Range: bytes=7-"};
        CollectingSink sink;
        EXPECT_EQ(streamHttpRequest(request, sink), HttpStreamEnd::complete);
        ASSERT_EQ(sink.heads.size(), 1u);
        EXPECT_EQ(sink.heads[0].status, c.status);
        EXPECT_EQ(sink.heads[0].url, server.url(c.from));
        EXPECT_EQ(sink.body, c.body);
    }
    // A hop back to an address already asked ends the walk there, said as a loop; a chain
    // past the limit that never comes back is said as too many redirects.
    const struct {
        const char* path;
        bool loop;
        std::size_t asked;  // requests the walk made
    } refused[] = {
        {"/loop", true, 1},
        {"/round/a", true, 2},
        {"/chain/24", false, 21},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        const std::size_t before = server.requests().size();
        CollectingSink sink;
        try {
            streamHttpRequest(get(server.url(c.path)), sink);
            ADD_FAILURE() << "no error";
        } catch (const CurlError& error) {
            EXPECT_EQ(error.code(), CURLE_TOO_MANY_REDIRECTS);
            EXPECT_EQ(error.redirectLoop(), c.loop);
            EXPECT_EQ(error.tooManyRedirects(), !c.loop);
        }
        EXPECT_TRUE(sink.heads.empty());
        EXPECT_EQ(server.requests().size() - before, c.asked);
    }
}

// A stream asked over https stays on https whatever a redirect says: a plain http hop would
// hand what it carries to anyone on the way.
TEST(HttpExchangeTest, ARedirectFromHttpsToPlainHttpIsRefused)
{
    TempDir dir;
    const LoopbackTls tls = makeLoopbackCertificate(dir.path().string());
    LoopbackHttpServer plain([](const LoopbackRequest&) { return LoopbackReply::make(200, "sound", "audio/flac"); });
    LoopbackHttpServer secure(
        [&](const LoopbackRequest&) { return LoopbackReply::redirect(302, plain.url("/file")); }, tls);
    HttpRequest request = get(secure.url("/moved"));
    request.caFile = tls.certificateFile;
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        try {
            CollectingSink sink;
            if (streamed)
                streamHttpRequest(request, sink);
            else
                performHttpRequest(request);
            ADD_FAILURE() << "no error";
        } catch (const CurlError& error) {
            EXPECT_EQ(error.code(), CURLE_UNSUPPORTED_PROTOCOL);
            EXPECT_TRUE(error.plainHttpRedirect());
        }
    }
    EXPECT_TRUE(plain.requests().empty());
}

// A session keeps its handles between requests and sets again only what changes from one
// request to the next: nothing of one request (method, body, headers, cap) may reach another.
TEST(HttpExchangeTest, ASessionsKeptHandlesCarryNothingFromOneRequestToTheNext)
{
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.target == "/see-other") return LoopbackReply::redirect(303, "/echo");
        std::string seen = request.method + " " + request.body;
        for (const char* name : {"content-type", "x-tag", "x-app-auth"})
            if (request.headers.count(name)) seen += std::string(" ") + name + "=" + request.headers.at(name);
        return LoopbackReply::make(200, seen + std::string(100, '.'));
    });
    struct Case {
        const char* method;
        const char* body;
        std::vector<std::string> headers;
        std::size_t cap;
        const char* path;
        const char* expected;  // the reply's text before its dots; empty: too large
    };
    const std::vector<Case> cases = {
        {"GET", "", {"X-Tag: a"}, 1000, "/echo", "GET  x-tag=a"},
        {"POST", "a=1", {}, 1000, "/echo", "POST a=1 content-type=text/plain"},
        {"PUT", "put", {"X-App-Auth: t"}, 1000, "/echo", "PUT put content-type=text/plain x-app-auth=t"},
        {"DELETE", "", {}, 1000, "/echo", "DELETE "},
        {"GET", "", {}, 10, "/echo", ""},
        {"GET", "", {}, 1000, "/echo", "GET "},
        {"POST", "b=2", {"X-Tag: b"}, 1000, "/see-other", "GET  x-tag=b"},
        {"POST", "", {}, 1000, "/echo", "POST  content-type=application/x-www-form-urlencoded"},
    };
    auto session = HttpSession::create();
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(round) + " " + c.method + " " + c.path + " " + c.body);
            HttpRequest request = capped(server.url(c.path), c.cap);
            request.method = c.method;
            request.body = c.body;
            if (*c.body) request.contentType = "text/plain";
            request.headers = c.headers;
            std::promise<HttpOutcome> answered;
            session->start(request, [&answered](HttpOutcome&& outcome) { answered.set_value(std::move(outcome)); });
            const HttpOutcome outcome = answered.get_future().get();
            if (!*c.expected) {
                EXPECT_FALSE(outcome.ok);
                EXPECT_EQ(outcome.errorCode, CURLE_FILESIZE_EXCEEDED);
                continue;
            }
            ASSERT_TRUE(outcome.ok) << outcome.errorText;
            EXPECT_EQ(outcome.response.status, 200);
            EXPECT_EQ(text(outcome.response.body), c.expected + std::string(100, '.'));
        }
    }
}

// The network thread sleeps, looks briefly for a next request after an answer, or is busy with
// a transfer when a request arrives: whichever, every request is taken and answered with its
// own reply, whether sent from several threads at once, from a completion on the network
// thread itself, or while another session is let go.
TEST(HttpExchangeTest, RequestsFromManyThreadsAndFromCompletionsAreEachAnsweredWithTheirOwnReply)
{
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) { return LoopbackReply::keepAlive(200, request.target); });
    constexpr int kThreads = 4;
    constexpr int kRequests = 40;

    // A chain: each request is sent from the previous one's completion, on the network thread.
    auto chainSession = HttpSession::create();
    std::promise<std::vector<std::string>> chainEnded;
    std::vector<std::string> chainWrong;
    std::function<void(int)> sendNext = [&](int i) {
        if (i == kRequests) {
            chainEnded.set_value(chainWrong);
            return;
        }
        const std::string path = "/chain/" + std::to_string(i);
        chainSession->start(get(server.url(path)), [&, path, i](HttpOutcome&& outcome) {
            if (!outcome.ok || text(outcome.response.body) != path)
                chainWrong.push_back(path + " " + outcome.errorText);
            sendNext(i + 1);
        });
    };

    std::vector<std::future<std::vector<std::string>>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::async(std::launch::async, [&server, t] {
            // Each thread's own session, let go when it is done while the others still run.
            auto session = HttpSession::create();
            std::vector<std::string> wrong;
            for (int i = 0; i < kRequests; ++i) {
                const std::string path = "/thread" + std::to_string(t) + "/" + std::to_string(i);
                std::promise<HttpOutcome> answered;
                session->start(get(server.url(path)),
                               [&answered](HttpOutcome&& outcome) { answered.set_value(std::move(outcome)); });
                auto future = answered.get_future();
                if (future.wait_for(120s) != std::future_status::ready) {
                    wrong.push_back(path + " never answered");
                    break;
                }
                const HttpOutcome outcome = future.get();
                if (!outcome.ok || text(outcome.response.body) != path) wrong.push_back(path + " " + outcome.errorText);
            }
            return wrong;
        }));
    }
    sendNext(0);

    for (auto& thread : threads) {
        ASSERT_EQ(thread.wait_for(120s), std::future_status::ready);
        EXPECT_EQ(thread.get(), std::vector<std::string>{});
    }
    auto chain = chainEnded.get_future();
    ASSERT_EQ(chain.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(chain.get(), std::vector<std::string>{});
}

TEST(HttpExchangeTest, StopsRepliesOverTheirCap)
{
    const std::string big(200000, 'x');
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        LoopbackReply reply = LoopbackReply::make(200, big);
        if (request.target == "/unannounced") {
            // No length announced: the cap must hold while the bytes stream in.
            reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        }
        return reply;
    });
    for (const char* path : {"/announced", "/unannounced"}) {
        SCOPED_TRACE(path);
        try {
            performHttpRequest(capped(server.url(path), 100000));
            ADD_FAILURE() << "no error";
        } catch (const CurlError& error) {
            EXPECT_EQ(error.code(), CURLE_FILESIZE_EXCEEDED);
        }
        EXPECT_EQ(performHttpRequest(capped(server.url(path), big.size())).body.size(), big.size());
    }
}

TEST(HttpExchangeTest, GivesUpOnAServerThatFallsSilent)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, std::string(1000, 'x'));
        reply.stallAfter = 10;
        return reply;
    });
    try {
        HttpRequest request = get(server.url("/stall"));
        request.idleTimeout = 1ms;
        performHttpRequest(request);
        ADD_FAILURE() << "no error";
    } catch (const CurlError& error) {
        EXPECT_EQ(error.code(), CURLE_OPERATION_TIMEDOUT);
    }
}

TEST(HttpExchangeTest, RefusesAServerWhoseCertificateNoAuthorityVouchesFor)
{
    TempDir dir;
    ASSERT_EQ(runCommand("cd '" + dir.path().string() +
                         "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                         " -keyout key.pem -out cert.pem -days 1 -subj /CN=127.0.0.1"
                         " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1"),
              0);
    // A port that was free a moment ago; s_server takes it over.
    std::uint16_t port;
    {
        LoopbackHttpServer probe([](const LoopbackRequest&) { return LoopbackReply::make(200, ""); });
        port = probe.port();
    }
    std::string pidText;
    ASSERT_EQ(runCommand("cd '" + dir.path().string() + "' && (openssl s_server -accept 127.0.0.1:" +
                             std::to_string(port) + " -cert cert.pem -key key.pem -www -quiet"
                             " </dev/null >/dev/null 2>&1 & echo $!)",
                         &pidText),
              0);
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop{pid};

    int code = -1;
    for (int attempt = 0; attempt < 200; ++attempt) {
        try {
            performHttpRequest(get("https://127.0.0.1:" + std::to_string(port) + "/"));
            code = CURLE_OK;
            break;
        } catch (const CurlError& error) {
            code = error.code();
            if (code != CURLE_COULDNT_CONNECT) break;  // the server is not listening yet
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace TestFile_platform_curl_HttpExchangeTest
