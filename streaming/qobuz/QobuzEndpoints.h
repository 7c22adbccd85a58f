// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the Qobuz client sends its requests and who it says it is. Every value is a setting
// of the installation without a built-in value: the client never carries a service address
// or identifier of its own. Read once, when the client is made; never written to the log.

#include <string>

namespace Corvelane::Streaming {

struct QobuzEndpoints {
    std::string apiBase;  // "https://<host>/api.json/0.2", no trailing slash
    std::string appId;    // sent as "X-App-Id"
    // The account service: its base carries the user information and the track signer; the
    // four other addresses are configured whole.
    std::string accountBase;  // "https://<host>"
    std::string accessTokenUrl;
    std::string loginAddressUrl;
    std::string codeExchangeUrl;  // the code is appended
    std::string revocationUrl;
    std::string redirectScheme;
    // Where artist portraits are fetched from; optional (empty: artists show no portrait).
    std::string portraitLargePrefix;
    std::string portraitSmallPrefix;
    std::string portraitThumbnailPrefix;

    std::string userInfoUrl() const { return accountBase + "/api/auth/qobuz/userInfo"; }
    std::string trackRequestUrl() const { return accountBase + "/api/qobuztrackrequest"; }
    std::string redirectUrl() const { return redirectScheme + "://auth/qobuz"; }

    // The name of the first setting that is missing or not an https address; empty when the
    // client can sign in.
    std::string missingSetting() const;
    // The text a sign-in fails with while a setting is missing; the missing setting goes to
    // the log as a warning, since someone asked for the service.
    std::string notSetUpMessage() const;

    // The settings "QobuzApiBase", "QobuzAppId", "QobuzAccessTokenUrl", "QobuzLoginAddressUrl",
    // "QobuzCodeExchangeUrl", "QobuzRevocationUrl", "QobuzRedirectScheme",
    // "QobuzPortraitLargePrefix", "QobuzPortraitSmallPrefix", "QobuzPortraitThumbnailPrefix", with the account
    // service's host. Any thread.
    static QobuzEndpoints fromSettings();
};

}  // namespace Corvelane::Streaming
