// SPDX-License-Identifier: GPL-3.0-or-later
// The radio directory's failed sign-in in words: the host and what happened, never the
// request's query; the same host failing the same way gives the same key.

#include "controller/app/RadioDirectoryFault.h"

#include "streaming/net/HttpClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RawTcpHost.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_controller_app_RadioDirectoryFaultTest {

using namespace Corvelane::Controller;

// Feeds hand-written client messages to radioDirectoryFault, so the wording and the key are
// checked without a network. The test below gets its messages from a real client instead.
TEST(RadioDirectoryFault, EachFaultIsSaidInWordsWithItsHost)
{
    // Sits inside four of the five messages, so the search for "appversion" below would find it if
    // the text copied the message through.
    const std::string query = "?appversion=1.0.0%20%281%29&locale=en";
    struct Case {
        const char* behaviour;
        std::string message;
        std::string said;
    };
    // The message's shape picks the sentence: "login error 0" means no answer came, while "login
    // error 429" carries an HTTP status into the text. In a refusal, whatever follows " :\n" is
    // the directory's own wording; with nothing there, the sentence ends at "sign-in." instead of
    // running on after a colon.
    const std::vector<Case> cases = {
        {"no HTTP answer, and nothing said of why", "Radios link login error 0 for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 could not be reached."},
        {"a failed transfer with a status", "Radios link login error 429 for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 failed the sign-in with HTTP status 429."},
        {"a reply that is not the directory's", "Radios Link: Login error",
         "The radio directory at 127.0.0.1:9 answered with something that is not a directory's reply."},
        {"a refusal with the directory's words", "Radios Link: Login error for " + query + " :\nno such device\n",
         "The radio directory at 127.0.0.1:9 refused the sign-in: no such device"},
        {"a refusal without words", "Radios Link: Login error for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 refused the sign-in."},
    };
    for (const auto& c : cases) {
        const RadioDirectoryFault fault = radioDirectoryFault("127.0.0.1:9", c.message);
        // rfind with position 0 can match only at the start, so this is a prefix check: the text
        // may go on after the expected sentence.
        EXPECT_EQ(fault.text.rfind(c.said, 0), 0u) << c.behaviour << ": " << fault.text;
        EXPECT_EQ(fault.text.find("appversion"), std::string::npos) << c.behaviour << ": " << fault.text;
        EXPECT_EQ(fault.key, radioDirectoryFault("127.0.0.1:9", c.message).key) << c.behaviour;
        EXPECT_NE(fault.key, radioDirectoryFault("127.0.0.1:10", c.message).key)
            << c.behaviour << ": another host is something that changed";
    }
    // The host is the same and only the status differs, 0 against 429, so the key has to depend on
    // the fault as well as on the host.
    EXPECT_NE(radioDirectoryFault("h", cases[0].message).key, radioDirectoryFault("h", cases[1].message).key)
        << "another fault is something that changed";
}

namespace {

// A loopback port that was handed out and closed again: nothing listens there.
std::string refusingBase()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then reads
    // back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return "https://127.0.0.1:" + std::to_string(port);
}

// The real client's sign-in against `base`, and its failure text as the user reads it.
std::string signInWords(const std::string& base)
{
    using Corvelane::Streaming::RadioDirectoryClient;
    RadioDirectoryClient::Setup setup;
    // The path brings its own leading slash, so `base` must come without a trailing one.
    setup.baseAddress = base + "/api/airable/";
    setup.locale = [] { return "en"; };
    // Retries follow at once, so they add no waiting to the test.
    setup.retryDelay = [] { return std::chrono::milliseconds(0); };
    setup.log = [](const std::string&, int) {};
    auto client = std::make_shared<RadioDirectoryClient>(std::move(setup));
    Corvelane::Net::HttpClient::Options options;
    options.httpsOnly = true;
    // These limits keep the silent host's case short, well inside the 60 seconds allowed for the
    // answer below.
    options.connectTimeout = std::chrono::seconds(2);
    options.idleTimeout = std::chrono::seconds(1);
    client->httpClient = std::make_shared<Corvelane::Net::HttpClient>(options);
    // Shared because the callback must be copyable, which a promise is not, and because the
    // callback may outlive this call.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    // Only the first answer is kept: a second set_value on the same promise would throw.
    auto calls = std::make_shared<int>(0);
    client->request([answer, calls](bool ok, const std::string& message) {
        if ((*calls)++ == 0) answer->set_value(ok ? std::string("signed in") : message);
    }, 0);
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << base;
    const std::string host = base.substr(base.find("://") + 3);
    return radioDirectoryFault(host, future.get()).text;
}

}  // namespace

TEST(RadioDirectoryFault, EachNetworkFaultOfTheSignInIsSaidAsWhatHappened)
{
    using namespace Corvelane::Testing;
    // Declared before the two servers that use it, so it is destroyed after them.
    TrustedCertificate certificate;
    // The raw hosts take no certificate, yet are addressed as https below, so the client's TLS
    // handshake is what meets the reset or the plain-text answer.
    RawTcpHost resetting(RawAnswer::resetAtAccept);
    RawTcpHost plain(RawAnswer::plainBadRequest);
    LoopbackHttpServer silent([](const LoopbackRequest&) { return LoopbackReply::silence(); }, certificate.tls());
    LoopbackHttpServer failing(
        [](const LoopbackRequest&) { return LoopbackReply::make(503, "<html>Busy</html>", "text/html"); },
        certificate.tls());
    // Names under .invalid are reserved never to resolve, which makes the first case a lookup
    // failure on any network.
    const struct {
        const char* fault;
        std::string base;
        const char* words;
    } faults[] = {
        {"no such host", "https://directory.corvelane.invalid", "could not be found"},
        {"refused", refusingBase(), "refused the connection"},
        {"no reply in time", silent.url(""), "gave no reply in time"},
        {"reset", resetting.url("https", ""), "reset the connection"},
        {"no TLS there", plain.url("https", ""), "secure connection"},
        {"an error status", failing.url(""), "HTTP status 503"},
    };
    std::map<std::string, std::string> said;
    for (const auto& fault : faults) {
        const std::string words = signInWords(fault.base);
        EXPECT_NE(words.find(fault.words), std::string::npos) << fault.fault << ": " << words;
        EXPECT_EQ(words.find("HTTP error 0"), std::string::npos) << fault.fault << ": " << words;
        // This is the wording for a foreign reply in the test above; a transport fault or the
        // 503's HTML page must not fall into it.
        EXPECT_EQ(words.find("not a directory's reply"), std::string::npos) << fault.fault << ": " << words;
        // Compares with every earlier fault, so by the end each pair has been checked once. The
        // names must be unique, since they are the map's keys.
        for (const auto& [other, otherWords] : said)
            EXPECT_NE(words, otherWords) << fault.fault << " reads as " << other;
        said[fault.fault] = words;
    }
}

}  // namespace TestFile_controller_app_RadioDirectoryFaultTest
