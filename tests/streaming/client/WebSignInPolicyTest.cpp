// SPDX-License-Identifier: GPL-3.0-or-later
// The web sign-in window's navigation rule and its bearer header, as tables of addresses a
// page may ask for: only the agreed redirect ends the sign-in, with its query as written.

#include "streaming/client/WebSignInPolicy.h"

#include <gtest/gtest.h>

namespace TestFile_streaming_client_WebSignInPolicyTest {

using namespace Corvelane::Streaming;

// Tests the two decisions behind a web sign-in as plain function calls, with no window or network
// involved. The first table gives webSignInNavigation a redirect and a requested address, and
// checks the step it picks and the query it hands back. The second gives sendsBearerToken a host,
// an address, a first-request flag and a token, and checks whether the token may go out. Rows
// share no state, and a failing one does not stop those after it.
TEST(WebSignInPolicy, OnlyTheRedirectEndsTheSignInAndOnlyHttpsPagesLoad)
{
    struct Case {
        const char* redirect;
        const char* address;
        WebSignInStep step;
        // Empty for every step but succeed, and also for a redirect that arrives without a query.
        const char* query;
    };
    const Case cases[] = {
        {"https://cb.example/", "https://cb.example/?code=x", WebSignInStep::succeed, "code=x"},
        {"https://cb.example/", "https://cb.example.attacker.net/?code=x", WebSignInStep::load, ""},
        {"https://cb.example/", "HTTPS://CB.EXAMPLE/cb?Code=X", WebSignInStep::succeed, "Code=X"},
        {"https://cb.example/", "http://cb.example", WebSignInStep::refuseInsecure, ""},
        {"https://cb.example/", "file:///etc/passwd", WebSignInStep::refuse, ""},
        {"https://cb.example/", "data:,x", WebSignInStep::refuse, ""},
        {"https://cb.example/", "about:blank", WebSignInStep::load, ""},
        {"https://cb.example/", "javascript:alert(1)", WebSignInStep::refuse, ""},
        {"corvelane://auth/qobuz", "corvelane://auth/qobuz?code=1&state=s", WebSignInStep::succeed, "code=1&state=s"},
        {"corvelane://auth/qobuz", "corvelane://auth/qobuzzer?code=1", WebSignInStep::refuse, ""},
        {"corvelane://auth/qobuz", "other://auth/qobuz?code=1", WebSignInStep::refuse, ""},
        {"https://cb.example/cb", "https://cb.example/cbx?code=1", WebSignInStep::load, ""},
        {"https://cb.example/cb", "https://cb.example/cb/done?code=1", WebSignInStep::succeed, "code=1"},
        {"https://cb.example/cb", "https://cb.example:443/cb?code=1", WebSignInStep::succeed, "code=1"},
        {"https://cb.example/cb", "https://cb.example:8443/cb?code=1", WebSignInStep::load, ""},
        {"https://cb.example/cb", "https://cb.example@evil.example/cb?code=1", WebSignInStep::load, ""},
        {"https://cb.example/cb", "https://cb.example/cb", WebSignInStep::succeed, ""},
        {"https://cb.example/cb", "https://login.example/form#cb", WebSignInStep::load, ""},
        {"https://cb.example/", "https://", WebSignInStep::refuse, ""},
        {"https://cb.example/", "", WebSignInStep::refuse, ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, as the two checks below print only the values they compare.
        SCOPED_TRACE(std::string(c.redirect) + " <- " + c.address);
        const auto decision = webSignInNavigation(c.redirect, c.address);
        EXPECT_EQ(decision.step, c.step);
        EXPECT_EQ(decision.query, c.query);
    }
}

TEST(WebSignInPolicy, TheBearerGoesOnlyOnTheFirstRequestToTheAccountHostOverHttps)
{
    struct Case {
        const char* host;
        const char* address;
        bool first;
        const char* token;
        bool sends;
    };
    const Case cases[] = {
        {"accounts.example", "https://accounts.example/login", true, "t", true},
        {"accounts.example", "https://accounts.example/login", false, "t", false},
        {"accounts.example", "https://accounts.example/login", true, "", false},
        {"accounts.example", "http://accounts.example/login", true, "t", false},
        {"accounts.example", "https://accounts.example:8443/login", true, "t", false},
        {"accounts.example", "https://accounts.example.evil.net/login", true, "t", false},
        {"127.0.0.1:8443", "https://127.0.0.1:8443/api/auth/tidal", true, "t", true},
        {"127.0.0.1:8443", "https://127.0.0.1/api/auth/tidal", true, "t", false},
        {"", "https://accounts.example/login", true, "t", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sendsBearerToken(c.host, c.address, c.first, c.token), c.sends) << c.host << " " << c.address;
}

}  // namespace TestFile_streaming_client_WebSignInPolicyTest
