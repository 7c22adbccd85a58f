// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/net/HttpClient.h"

#include "foundation/log/Log.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>

namespace TestFile_streaming_net_HttpClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Net::HttpClient;

namespace {

// Answers every request with its own method and path, so the log and the reply agree.
LoopbackReply echo(const LoopbackRequest& request)
{
    // The connection is kept open after the reply, which the test of sequential requests needs to
    // see one connection serve them all.
    return LoopbackReply::keepAlive(200, request.method + " " + request.target, "text/plain");
}

std::shared_ptr<HttpClient> accountClient()
{
    HttpClient::Options options;
    options.httpsOnly = true;
    return std::make_shared<HttpClient>(options);
}

std::optional<std::string> header(const LoopbackRequest& request, const std::string& name)
{
    const auto found = request.headers.find(name);
    if (found == request.headers.end()) return std::nullopt;
    return found->second;
}

}  // namespace

TEST(HttpClientTest, EachOperationSendsItsMethodBodyAndTheBearerThatWins)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(echo, certificate.tls());
    const auto client = accountClient();
    // The length is given because the body ends in two raw bytes outside printable text: 7
    // characters for the name and equals sign, 9 for the array, 3 for the next field and 2 raw
    // bytes make 21. The body has to arrive byte for byte.
    const std::string body = std::string("events=[{\"a\":1}]&x=\x01\xff", 21);
    // The extra headers bring an Authorization field of their own, so that it can compete with the
    // bearer token.
    const HttpClient::Headers withAuthorization{{"Authorization", "Basic c2VjcmV0"}, {"X-Extra", "1"}};

    enum Op { Get, SendGet, Post, SendPost, Del, SendDelete };
    struct OpCase {
        Op op;
        const char* method;
        bool takesToken, takesHeaders, sendsBody;
    };
    // The flags say which arguments an operation has. The loops below skip what it cannot take,
    // which leaves 15 requests: 1, 2, 2, 4, 2 and 4 in the order of the table.
    const OpCase ops[] = {{Get, "GET", false, false, false},     {SendGet, "GET", true, false, false},
                          {Post, "POST", false, true, true},     {SendPost, "POST", true, true, true},
                          {Del, "DELETE", false, true, false},   {SendDelete, "DELETE", true, true, false}};
    int sent = 0;
    for (const auto& c : ops) {
        for (const std::string token : {"", "tok-123"}) {
            if (!c.takesToken && !token.empty()) continue;
            for (const bool extra : {false, true}) {
                if (!c.takesHeaders && extra) continue;
                SCOPED_TRACE(std::string(c.method) + " token=" + token + " extra=" + (extra ? "yes" : "no"));
                const std::optional<HttpClient::Headers> headers =
                    extra ? std::optional(withAuthorization) : std::nullopt;
                // The counter gives each request its own path, so the echoed body proves that the
                // reply belongs to this request and not to an earlier one.
                const std::string url = server.url("/op/" + std::to_string(sent++));
                auto [completion, future] = collectOutcome();
                switch (c.op) {
                case Get: client->get(url, completion); break;
                case SendGet: client->sendGet(url, token, completion); break;
                case Post: client->post(url, body, headers, completion); break;
                case SendPost: client->sendPost(url, body, headers, token, completion); break;
                case Del: client->del(url, headers, completion); break;
                case SendDelete: client->sendDelete(url, headers, token, completion); break;
                }
                const Outcome outcome = waitFor(future);
                EXPECT_TRUE(outcome.ok);
                EXPECT_EQ(outcome.status, 200);
                // Completions run off the main thread, so a caller that touches main-thread state
                // has to switch over by itself.
                EXPECT_FALSE(outcome.onMainThread);
                // The last request logged is this one, because the loop waits for each reply
                // before it sends the next.
                const LoopbackRequest request = server.requests().back();
                EXPECT_EQ(request.method, c.method);
                EXPECT_EQ(outcome.body, request.method + " " + request.target);
                EXPECT_EQ(request.body, c.sendsBody ? body : "");
                const auto authorization = header(request, "authorization");
                // A token wins over an Authorization field among the extra headers; that field
                // goes out when there is no token, and with neither the request carries none.
                if (!token.empty())
                    EXPECT_EQ(authorization, "Bearer " + token);
                else if (extra)
                    EXPECT_EQ(authorization, "Basic c2VjcmV0");
                else
                    EXPECT_EQ(authorization, std::nullopt);
                // The token replaces the Authorization field alone: the other extra header still
                // goes out beside it.
                EXPECT_EQ(header(request, "x-extra"), extra ? std::optional<std::string>("1") : std::nullopt);
            }
        }
    }
}

TEST(HttpClientTest, SessionHeadersGoWithEveryLaterRequestOfTheirClientOnly)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(echo, certificate.tls());
    const auto first = accountClient();
    const auto second = accountClient();
    first->setAdditionalHeaders("X-App-Id", "123456789");
    first->setAdditionalHeaders("X-User-Auth-Token", "old");
    first->setAdditionalHeaders("x-user-auth-token", "new");  // same field, any case

    auto [one, oneDone] = collectOutcome();
    first->get(server.url("/first"), one);
    // Each reply is awaited before the next request starts, so the server's list is in a known
    // order and can be checked by index.
    waitFor(oneDone);
    auto [two, twoDone] = collectOutcome();
    second->get(server.url("/second"), two);
    waitFor(twoDone);
    auto [three, threeDone] = collectOutcome();
    first->post(server.url("/own"), "", HttpClient::Headers{{"X-App-Id", "mine"}}, three);
    waitFor(threeDone);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(header(requests[0], "x-app-id"), "123456789");
    EXPECT_EQ(header(requests[0], "x-user-auth-token"), "new");
    EXPECT_EQ(header(requests[1], "x-app-id"), std::nullopt);
    EXPECT_EQ(header(requests[1], "x-user-auth-token"), std::nullopt);
    EXPECT_EQ(header(requests[2], "x-app-id"), "mine");  // the request's own field wins
    EXPECT_EQ(requests[2].body, "");
}

TEST(HttpClientTest, RepliesCarryLowerCaseHeadersAndTheRedirectAddressOnlyAfterARedirect)
{
    TrustedCertificate certificate;
    // A second server has its own port and is therefore another origin. It is declared before the
    // server whose handler refers to it, so it also outlives that one.
    LoopbackHttpServer other([](const LoopbackRequest&) { return LoopbackReply::keepAlive(200, "elsewhere"); },
                             certificate.tls());
    LoopbackHttpServer server(
        [&](const LoopbackRequest& request) {
            if (request.target == "/moved") return LoopbackReply::redirect(302, other.url("/final?x=1"));
            if (request.target == "/missing") return LoopbackReply::make(404, "<html>gone</html>", "text/html");
            // The same field comes twice in different case. Both fold into one lower-case key, and
            // the later value has to win.
            return LoopbackReply::keepAlive(200, "here", "text/plain", "X-Dup: first\r\nx-DUP: second\r\n");
        },
        certificate.tls());
    const auto client = accountClient();
    client->setAdditionalHeaders("X-User-Auth-Token", "secret-token");

    auto [direct, directDone] = collectOutcome();
    client->sendGet(server.url("/direct"), "tok", direct);
    const Outcome plain = waitFor(directDone);
    EXPECT_TRUE(plain.ok);
    // The reply's own fields have lower-case keys; this mixed-case key is there only once a
    // redirect was followed.
    EXPECT_EQ(plain.headers.count("X-Redirect-URL"), 0u);
    EXPECT_EQ(plain.headers.at("x-dup"), "second");
    EXPECT_EQ(plain.headers.at("content-type"), "text/plain");

    auto [moved, movedDone] = collectOutcome();
    client->sendGet(server.url("/moved"), "tok", moved);
    const Outcome redirected = waitFor(movedDone);
    EXPECT_TRUE(redirected.ok);
    EXPECT_EQ(redirected.body, "elsewhere");
    EXPECT_EQ(redirected.headers.at("X-Redirect-URL"), other.url("/final?x=1"));
    // Neither the token nor the session's field reached the other origin.
    const auto elsewhere = other.requests();
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(header(elsewhere[0], "authorization"), std::nullopt);
    EXPECT_EQ(header(elsewhere[0], "x-user-auth-token"), std::nullopt);

    auto [missing, missingDone] = collectOutcome();
    client->get(server.url("/missing"), missing);
    const Outcome notFound = waitFor(missingDone);
    // A 404 is still ok: the flag says that a whole reply arrived, and the status is left for the
    // caller to judge.
    EXPECT_TRUE(notFound.ok);
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "<html>gone</html>");
}

TEST(HttpClientTest, SequentialRequestsShareOneConnection)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(echo, certificate.tls());
    const auto client = accountClient();
    for (int i = 0; i < 100; ++i) {
        auto [completion, future] = collectOutcome();
        client->get(server.url("/n/" + std::to_string(i)), completion);
        // Waiting inside the loop matters: requests under way at the same time could need several
        // connections, and the counts below would no longer hold.
        ASSERT_TRUE(waitFor(future).ok) << i;
    }
    // Both ends are counted, the connections the server took and those the client says it opened,
    // so the client's own figure is checked too.
    EXPECT_EQ(server.connectionsAccepted(), 1u);
    EXPECT_EQ(client->connectionsOpened(), 1u);
}

TEST(HttpClientTest, FailuresAnswerNotOkWithStatusZeroNoBodyAndNoHeaders)
{
    TrustedCertificate certificate;
    TempDir elsewhere;
    // The certificate is made without a TrustedCertificate, so the client has no reason to accept
    // it.
    const LoopbackTls untrusted = makeLoopbackCertificate(elsewhere.path().string(), "untrusted");
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) {
            if (request.target == "/to-http") return LoopbackReply::redirect(302, "http://127.0.0.1:9/plain");
            if (request.target == "/large") return LoopbackReply::keepAlive(200, std::string(4096, 'x'));
            // The body of 100 bytes would be within the cap of 1024, so the silence alone makes
            // this case fail.
            LoopbackReply silent = LoopbackReply::keepAlive(200, std::string(100, 'x'));
            silent.stallAfter = 0;
            return silent;
        },
        certificate.tls());
    LoopbackHttpServer stranger([](const LoopbackRequest&) { return LoopbackReply::keepAlive(200, "hi"); }, untrusted);
    LoopbackHttpServer plainServer([](const LoopbackRequest&) { return LoopbackReply::keepAlive(200, "hi"); });

    HttpClient::Options options;
    options.httpsOnly = true;
    // The silent case ends through this limit; the cap below is for the large reply, whose 4096
    // bytes are four times what is allowed.
    options.idleTimeout = std::chrono::milliseconds(1000);
    options.maxReplyBytes = 1024;
    const auto client = std::make_shared<HttpClient>(options);
    struct Case {
        const char* what;
        std::string url;
    };
    // Each case fails at a different point, from an address that cannot be parsed (its bracket is
    // never closed) to a reply cut off while its body arrives. The caller must see the same empty
    // outcome from all of them.
    const Case cases[] = {
        {"untrusted certificate", stranger.url("/")},
        {"plain http service address", plainServer.url("/")},
        {"redirect to plain http", server.url("/to-http")},
        {"silent server", server.url("/silent")},
        {"reply over its cap", server.url("/large")},
        {"not an address", "https://[::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [completion, future] = collectOutcome();
        client->get(c.url, completion);
        const Outcome outcome = waitFor(future);
        EXPECT_FALSE(outcome.ok);
        // The status stays 0 even where the server had sent a 200, as for the reply over its cap,
        // so no failure can look like a success.
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.length, 0u);
        // A failed request hands over no data at all, which is different from the empty body of a
        // successful reply.
        EXPECT_TRUE(outcome.nullData);
        EXPECT_TRUE(outcome.headers.empty());
    }
    // The plain http address is turned down before a connection is made, so not even the request
    // line goes out unencrypted.
    EXPECT_EQ(plainServer.connectionsAccepted(), 0u);
}

TEST(HttpClientTest, APinnedKeyStandsInForTheAuthoritiesAndNothingElseIsAccepted)
{
    TempDir folder;
    const LoopbackTls device = makeLoopbackCertificate(folder.path().string(), "device");
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::keepAlive(200, "info"); }, device);
    // The pipeline takes the public key out of the certificate, writes it as DER, hashes it with
    // SHA-256 and encodes the digest in base64. That is the form a pin takes after its sha256//
    // prefix.
    const PeerResult pin = runPeer(
        {"sh", "-c", "openssl x509 -in '" + device.certificateFile +
                         "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64"});
    ASSERT_EQ(pin.exitStatus, 0) << pin.errors;
    // The shell output ends in a line break, which would otherwise become part of the pin and keep
    // it from matching.
    std::string digest = pin.output;
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();

    struct Case {
        const char* what;
        std::string pin;
        bool ok;
    };
    const Case cases[] = {
        {"no pin: the certificate is not trusted", "", false},
        {"the device's key", "sha256//" + digest, true},
        {"another key", "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient::Options options;
        // An empty pin leaves the ordinary certificate check in force, and this self-made
        // certificate has to fail it.
        options.pinnedPublicKey = c.pin;
        // A new client for each case keeps a connection opened under one pin from serving the
        // next.
        const auto client = std::make_shared<HttpClient>(options);
        auto [completion, future] = collectOutcome();
        client->get(server.url("/info"), completion);
        EXPECT_EQ(waitFor(future).ok, c.ok);
    }
}

TEST(HttpClientTest, FetchCopiesTheBodyWhateverTheStatusAndDestructionCancelsNothing)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) {
            if (request.target == "/empty") return LoopbackReply::keepAlive(200, "");
            return LoopbackReply::keepAlive(500, "error page");
        },
        certificate.tls());
    struct Case {
        const char* path;
        std::size_t size;
    };
    // The size 10 is the length of the error page's text. The empty body has to come back as zero
    // bytes and not as a failure.
    for (const Case c : {Case{"/empty", 0}, Case{"/error", 10}}) {
        SCOPED_TRACE(c.path);
        // The completion refers to this promise and may run after the inner block has ended, so it
        // is declared outside.
        std::promise<std::pair<bool, std::size_t>> done;
        auto future = done.get_future();
        {
            auto client = std::make_shared<HttpClient>(true);
            HttpClient::fetch(client, server.url(c.path), [&done](bool ok, std::shared_ptr<std::vector<std::uint8_t>> bytes) {
                // A null pointer is reported as 99, which matches neither expected size, so a
                // missing body cannot pass for an empty one.
                done.set_value({ok, bytes ? bytes->size() : 99});
            });
        }  // the client is gone before its reply arrives
        ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        const auto [ok, size] = future.get();
        EXPECT_TRUE(ok);
        EXPECT_EQ(size, c.size);
    }
}

TEST(HttpClientTest, AFailedRequestLogsNoQueryOrSecret)
{
    Util::setUpStandardErrorLogging();
    testing::internal::CaptureStderr();
    {
        // The block ends the client and the server before the captured text is read, so what they
        // log while shutting down is searched as well.
        TrustedCertificate certificate;
        LoopbackHttpServer plainServer([](const LoopbackRequest&) { return LoopbackReply::keepAlive(200, "hi"); });
        const auto client = accountClient();
        auto [completion, future] = collectOutcome();
        // An https-only client refuses the plain http address, which makes the request fail
        // without a network fault. The password sits in the query.
        client->get(plainServer.url("/user/login?username=me&password=s3cret"), completion);
        EXPECT_FALSE(waitFor(future).ok);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The path has to be there: without this check, a client that logs nothing would pass the
    // search for the password.
    EXPECT_NE(log.find("/user/login"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

namespace {

struct Streamed {
    // The starting values stand for a head that never came. A length of -1 is taken, as it means
    // that the server announced none, so the length starts at -2.
    std::int32_t status = -1;
    std::int64_t length = -2;
    std::string body;
    HttpClient::StreamEnd end = HttpClient::StreamEnd::failed;
};

// Runs one streamed GET to its end; `onData` may cancel through the handle it is given.
Streamed streamed(const std::shared_ptr<HttpClient>& client, const std::string& url, std::uint64_t cap,
                  std::function<void(HttpClient::StreamRequest&, const Streamed&)> onData = {})
{
    auto result = std::make_shared<Streamed>();
    // The data handler is built before streamGet() has returned the handle, so it holds a shared
    // slot that is filled in afterwards.
    auto handle = std::make_shared<std::shared_ptr<HttpClient::StreamRequest>>();
    std::promise<void> handed;
    // Handlers are copied and a plain future is not copyable, hence the shared one. The data
    // handler waits on it until the slot is filled.
    auto handedFuture = handed.get_future().share();
    std::promise<void> ended;
    HttpClient::StreamHandlers handlers;
    handlers.head = [result](std::int32_t status, std::int64_t length) {
        result->status = status;
        result->length = length;
        return true;
    };
    handlers.data = [result, handle, handedFuture, onData](const std::uint8_t* bytes, std::size_t count) {
        result->body.append(reinterpret_cast<const char*>(bytes), count);
        // The first bytes may arrive on another thread before the handle is stored; going on at
        // once could read an empty slot.
        handedFuture.wait();
        if (onData) onData(**handle, *result);
        return true;
    };
    // The end is stored before the promise is set, so the waiting thread reads a finished result.
    // Nothing here touches the handle, so a stream may fail before streamGet() returns.
    handlers.done = [result, &ended](HttpClient::StreamEnd end) {
        result->end = end;
        ended.set_value();
    };
    *handle = client->streamGet(url, cap, handlers);
    // Set only after the handle is stored, since it releases a data handler that may be waiting to
    // use it.
    handed.set_value();
    auto future = ended.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    return *result;
}

}  // namespace

// A streamed GET hands the body on as it comes, stops at its cap whether the length was
// announced or not, keeps the https rule, and ends as stopped once cancelled mid-body.
TEST(HttpClientTest, StreamedGetsAreCappedCancellableAndKeepTheSchemeRule)
{
    TrustedCertificate certificate;
    const std::string big(300000, 'b');
    LoopbackHttpServer server(
        [&](const LoopbackRequest& request) {
            if (request.target == "/whole") return LoopbackReply::make(200, big);
            if (request.target == "/announced-large") {
                LoopbackReply reply = LoopbackReply::make(200, "x");
                // The head announces 300 MiB while the body is one byte. Against the cap of 200
                // MiB, the length alone has to be enough to refuse the reply.
                reply.head = "HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\nConnection: close\r\n";
                return reply;
            }
            if (request.target == "/unannounced") {
                LoopbackReply reply;
                // Without a Content-Length the body runs until the connection closes, so the cap
                // can act only on the bytes counted as they come.
                reply.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
                reply.body = big;
                return reply;
            }
            LoopbackReply reply = LoopbackReply::make(200, big);
            // Half the body, 150000 bytes, is sent and then nothing more, so the stream is still
            // open when the cancel comes.
            reply.stallAfter = big.size() / 2;
            return reply;
        },
        certificate.tls());
    const auto client = accountClient();
    using End = HttpClient::StreamEnd;

    // The cap of 1048576 bytes is well above the 300000 of the body, so the stream runs to its
    // natural end.
    const auto whole = streamed(client, server.url("/whole"), 1u << 20);
    EXPECT_EQ(whole.end, End::complete);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.length, std::int64_t(big.size()));
    EXPECT_EQ(whole.body, big);

    const auto announced = streamed(client, server.url("/announced-large"), 200u << 20);
    EXPECT_EQ(announced.end, End::tooLarge);
    EXPECT_TRUE(announced.body.empty()) << "refused before any byte of the body";

    const auto unannounced = streamed(client, server.url("/unannounced"), 100000);
    EXPECT_EQ(unannounced.end, End::tooLarge);
    EXPECT_EQ(unannounced.length, -1);
    // The body is cut off at the cap or before it: the handler never receives the bytes that would
    // go over.
    EXPECT_LE(unannounced.body.size(), 100000u);

    // The cancel comes from inside the data handler, at the first piece of the body, so it must
    // not block on the very callback it is called from.
    const auto cancelled = streamed(client, server.url("/stalls"), 1u << 20,
                                    [](HttpClient::StreamRequest& handle, const Streamed&) { handle.cancel(); });
    EXPECT_EQ(cancelled.end, End::stopped);
    EXPECT_LE(cancelled.body.size(), big.size() / 2);
    // The stalled reply's connection ends only when the client closes it: the cancel did.
    EXPECT_TRUE(server.waitForConnectionsEnded(server.connectionsAccepted(), std::chrono::seconds(120)));

    // The server has already logged the earlier streams, so the check compares the count before
    // and after.
    const auto asked = server.requests().size();
    std::string plain = server.url("/whole");
    // Replacing the five letters of https keeps the host and port, so only the scheme can be the
    // reason for the failure.
    plain.replace(0, 5, "http");
    EXPECT_EQ(streamed(client, plain, 1u << 20).end, End::failed);
    EXPECT_EQ(server.requests().size(), asked) << "plain http never leaves an https-only client";
}

}  // namespace TestFile_streaming_net_HttpClientTest
