// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the TIDAL client sends its requests. The TIDAL API host and the redirect scheme are
// settings of the installation without a built-in value; the sign-in, the token, the proxy,
// the stream address and the category pictures are on the account service's host. Read once, when the client is
// made; never written to the log.

#include <string>

namespace Corvelane::Streaming {

struct TidalEndpoints {
    std::string apiHost;         // "https://<host>", no trailing slash
    std::string accountBase;     // "https://<host>" of the account service
    std::string redirectScheme;  // the application's own URL scheme

    std::string tidalApiBaseUrl() const { return apiHost + "/v1"; }
    std::string tidalProxyBaseUrl() const { return accountBase + "/api/tidalhires"; }
    std::string tidalAccessTokenUrl() const { return accountBase + "/api/auth/tidalhires/accesstoken"; }
    std::string loginAddressUrl() const { return accountBase + "/api/auth/tidalhires/loginuri"; }
    std::string codeExchangeUrl() const { return accountBase + "/api/auth/tidalhires/auth"; }
    std::string redirectUrl() const { return redirectScheme + "://auth/tidal"; }
    // The category pictures, on the account service's host.
    std::string tidalAssetBaseUrl() const { return accountBase + "/assets/tidal/"; }

    // The name of the first setting that is missing or not an https address; empty when the
    // client can sign in.
    std::string missingSetting() const;
    // The text a sign-in fails with while a setting is missing; the missing setting goes to
    // the log as a warning, since someone asked for the service.
    std::string notSetUpMessage() const;

    // The settings "TidalApiHost" and "TidalRedirectScheme", with the account service's
    // host. Any thread.
    static TidalEndpoints fromSettings();
};

}  // namespace Corvelane::Streaming
