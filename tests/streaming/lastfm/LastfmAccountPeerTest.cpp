// SPDX-License-Identifier: GPL-3.0-or-later
// Last.fm sign-in and sign-out against a stand-in account service written with Python's own
// http.server over TLS on loopback: the login page address, the token of the returning query
// (which queries send an exchange and which never do), and the sign-out outcomes with their
// log lines.

#include "streaming/lastfm/LastfmClient.h"
#include "streaming/net/HttpClient.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace TestFile_streaming_lastfm_LastfmAccountPeerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::LastfmClient;

namespace {

// The Python service for a run of `count` requests; its request lines once it has ended.
class PythonAccountService {
public:
    // The route table reaches the script as one shell argument: inside single quotes a quote has
    // to be written as '\'' to end the string, add the character and start again. The constructor
    // blocks until the script prints its first line, the port it listens on. If the pipe, the line
    // or the number is missing, the port stays 0, which the test checks before it goes on.
    PythonAccountService(const TrustedCertificate& certificate, const std::string& routes, int count)
    {
        std::string quoted;
        for (const char c : routes) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        const std::string command = "/usr/bin/python3 '" + sourceDir() + "/tests/streaming/lastfm/account_service.py' '" +
                                    certificate.tls().certificateFile + "' '" + certificate.tls().keyFile + "' '" +
                                    quoted + "' " + std::to_string(count);
        m_pipe = popen(command.c_str(), "r");
        char line[64] = {};
        if (m_pipe && std::fgets(line, sizeof line, m_pipe)) m_port = std::atoi(line);
    }
    // pclose returns only once the script has exited, so the count given to it has to match the
    // requests the test sends.
    ~PythonAccountService()
    {
        if (m_pipe) pclose(m_pipe);
    }
    int port() const { return m_port; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // Waits for the service to end (every request answered).
    std::vector<std::string> requests()
    {
        std::vector<std::string> lines;
        // The constructor has already taken the port line, so only request lines are left. A line
        // longer than the buffer would come back as more than one entry.
        char line[512];
        while (m_pipe && std::fgets(line, sizeof line, m_pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back(text);
        }
        return lines;
    }

private:
    FILE* m_pipe = nullptr;
    int m_port = 0;
};

std::shared_ptr<Net::HttpClient> peerHttpClient()
{
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    return std::make_shared<Net::HttpClient>(options);
}

std::shared_ptr<LastfmClient> clientOf(const PythonAccountService& service, LogLines& log)
{
    LastfmClient::Setup setup;
    setup.endpoints.accountBase = service.base() + "/api";
    setup.endpoints.signingBase = service.base() + "/api/lastfm";
    setup.endpoints.restoreUrl = service.base() + "/api/auth/lastfm/session";
    setup.endpoints.signOutUrl = service.base() + "/api/auth/lastfm/signout";
    setup.endpoints.redirectUrl = "https://www.example.org/auth/lastfm";
    setup.log = log.sink();
    // For the HTTP clients made later on; replaceHttpClient below puts in the first one, with the
    // same options.
    setup.makeHttpClient = peerHttpClient;
    auto client = std::make_shared<LastfmClient>(std::move(setup));
    client->replaceHttpClient(peerHttpClient());
    return client;
}

std::pair<bool, std::string> signIn(LastfmClient& client, const std::string& query)
{
    std::promise<std::pair<bool, std::string>> done;
    auto answer = done.get_future();
    // The callback refers to a promise in this frame. get() does not return before the callback
    // has delivered its value, even when the 60 seconds have passed, so the frame is still there
    // for it.
    client.completeOAuthLogin(query, [&](bool ok, const std::string& message) { done.set_value({ok, message}); });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
}

bool signOut(LastfmClient& client)
{
    std::promise<bool> done;
    auto answer = done.get_future();
    client.logout(true, [&](bool ok, const std::string&) { done.set_value(ok); });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
}

const char* const kSession = R"({"success":true,"sessionKey":"k1","username":"listener"})";

}  // namespace

TEST(LastfmAccountPeer, SignInQueriesAndSignOutOutcomes)
{
    TrustedCertificate certificate;
    // Answers in the order the steps below ask for them.
    std::string session = kSession;
    std::string escaped;
    // The session document travels as a string inside the JSON table, so each of its quotes gets a
    // backslash: {"success" becomes {\"success\".
    for (const char c : session) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    const std::string table = std::string("{") +
                              R"("GET /api/auth/lastfm/loginUri":[[200,"https://www.last.fm/api/auth?cb=1"]],)" +
                              R"("GET /api/auth/lastfm/auth":[[200,")" + escaped + R"("],[200,")" + escaped + R"("],[200,")" +
                              escaped + R"("],[200,")" + escaped + R"("]],)" +
                              R"("POST /api/auth/lastfm/signout":[[200,""],[401,"{\"error\":\"Session expired\"}"],)" +
                              R"([204,""],[500,"<html>down</html>"]]})";
    // Nine is the sum of the answers above: one login address, four exchanges and four sign-outs.
    // The script ends after the ninth, which is what lets requests() return.
    PythonAccountService service(certificate, table, 9);
    ASSERT_GT(service.port(), 0);
    LogLines log;
    auto client = clientOf(service, log);

    {
        std::promise<std::tuple<bool, std::string, std::string>> done;
        auto answer = done.get_future();
        client->requestOAuthLoginUrl([&](bool ok, const std::string& page, const std::string& redirect) {
            done.set_value({ok, page, redirect});
        });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // The service's reply holds the page address alone; the redirect is the one configured in
        // clientOf.
        EXPECT_EQ(answer.get(), std::make_tuple(true, std::string("https://www.last.fm/api/auth?cb=1"),
                                                std::string("https://www.example.org/auth/lastfm")));
    }

    // Queries that carry no usable token send nothing and leave the client signed out.
    for (const std::string query : {"?x=1", "token=", "token=a%26b", "?token=a/../b&x=1", ""}) {
        // None of these five may take an answer from the table; a request sent here would also
        // show up in the list compared at the end.
        EXPECT_EQ(signIn(*client, query), std::make_pair(false, std::string("Error getting login credentials"))) << query;
        EXPECT_FALSE(client->isLoggedIn());
    }

    // Usable tokens: the exchange, the session, then a sign-out answered in turn by 200,
    // 401 with an error, 204 and a page that is no JSON.
    struct Step {
        std::string query;
        bool signedOut;
    };
    // The last token that is not empty counts: "token=a&token=b2" sends b2, and "token=abc&token="
    // sends abc. The flags follow the sign-out answers: 200 and 204 end the session, 401 and 500
    // leave it.
    const std::vector<Step> steps = {{"?token=abc&x=1", true}, {"token=a&token=b2", false}, {"token=abc&token=", true},
                                     {"token=T-9_z", false}};
    for (const auto& step : steps) {
        EXPECT_EQ(signIn(*client, step.query), std::make_pair(true, std::string())) << step.query;
        EXPECT_EQ(client->userName(), "listener");
        EXPECT_EQ(signOut(*client), step.signedOut) << step.query;
        EXPECT_EQ(client->isLoggedIn(), !step.signedOut) << step.query;
        if (!step.signedOut) {
            // Still signed in on the service's refusal; the next step signs in afresh.
            client->logout(false, [](bool, const std::string&) {});
            // Read without waiting for the callback: a sign-out with false has taken effect when
            // logout returns. It sends no request, so the expected list holds just four sign-outs.
            EXPECT_FALSE(client->isLoggedIn());
        }
    }

    const std::vector<std::string> expected = {"GET /api/auth/lastfm/loginUri",
                                               "GET /api/auth/lastfm/auth?token=abc",
                                               "POST /api/auth/lastfm/signout",
                                               "GET /api/auth/lastfm/auth?token=b2",
                                               "POST /api/auth/lastfm/signout",
                                               "GET /api/auth/lastfm/auth?token=abc",
                                               "POST /api/auth/lastfm/signout",
                                               "GET /api/auth/lastfm/auth?token=T-9_z",
                                               "POST /api/auth/lastfm/signout"};
    // Reads to the end of the script's output, so it belongs after the ninth request; before that
    // it would block.
    EXPECT_EQ(service.requests(), expected);
    const auto lines = log.copy();
    // An error in a JSON reply is logged with its text; the HTML page has none, so the other line
    // carries the status instead.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(std::string("Last.fm Logout error: Session expired"), 3)),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(std::string("Last.fm logout error: 500"), 3)), lines.end());
    for (const auto& [line, level] : lines) EXPECT_EQ(line.find("k1"), std::string::npos) << line;
}

}  // namespace TestFile_streaming_lastfm_LastfmAccountPeerTest
