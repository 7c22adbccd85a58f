// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web sign-in window does with each navigation its page asks for: only the agreed
// redirect ends the sign-in (same scheme, host and port, the same path or one below it as
// whole segments), handing back its query as written; other top-level pages load only over
// https (or the blank page); everything else is refused. Pure; any thread.

#include <functional>
#include <string>

namespace Corvelane::Streaming {

enum class WebSignInStep {
    load,          // let the page load
    succeed,       // the redirect arrived: cancel the load and end with `query`
    refuseInsecure, // a plain http page: end with "The server has redirected to a non-https url."
    refuse,        // any other scheme: the load is cancelled, the sign-in goes on
};

struct WebSignInDecision {
    WebSignInStep step = WebSignInStep::refuse;
    std::string query;  // with succeed: the address's query, without "?", as written
};

// `address` is where a top-level navigation goes; `redirect` the address the service ends on.
WebSignInDecision webSignInNavigation(const std::string& redirect, const std::string& address);

// The bearer header goes only on the first main-frame request, only to the account host the
// settings name, only over https, and only with a token.
bool sendsBearerToken(const std::string& accountHost, const std::string& address, bool firstMainFrameRequest,
                      const std::string& token);

// The web sign-in sheet every client holds and the window gives: shows the service's page at
// `address` and calls `done` once with (true, the query of the redirect) or (false, a text to
// show). `bearerToken`: the account service's token, for a page behind it, sent as the bearer
// header as `sendsBearerToken` allows; empty: none. Callable on any thread: the sheet takes
// itself to the thread it needs.
using WebLoginSheet = std::function<void(const std::string& title, const std::string& address,
                                         const std::string& redirectUrl, const std::string& bearerToken,
                                         std::function<void(bool ok, const std::string& text)> done)>;

}  // namespace Corvelane::Streaming
