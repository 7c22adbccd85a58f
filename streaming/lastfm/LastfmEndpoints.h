// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the Last.fm client sends its requests. The account service signs the user in and
// signs every report; Last.fm itself only receives the signed deliveries. None of these is
// built in: the host is the account service's setting, the other addresses are settings of
// their own, and every address must be https.

#include <string>
#include <vector>

namespace Corvelane::Streaming {

struct LastfmEndpoints {
    std::string accountBase;  // "https://<host>/api"
    std::string signingBase;  // "https://<host>/api/lastfm"
    std::string restoreUrl;   // setting "LastfmRestoreUrl"
    std::string signOutUrl;   // setting "LastfmSignOutUrl"
    // The web sign-in ends when its page reaches an address starting with this one (setting
    // "LastfmRedirectUrl").
    std::string redirectUrl;
    // Hosts ("host" or "host:port") a signed delivery may go to (setting
    // "LastfmDeliveryHosts", comma-separated; Last.fm's web service host unless set).
    std::vector<std::string> deliveryHosts;

    std::string loginPageUrl() const { return accountBase + "/auth/lastfm/loginUri"; }
    std::string tokenExchangeUrl() const { return accountBase + "/auth/lastfm/auth?token="; }

    // While the account service's host is not set (nothing can sign in): the words that say
    // so; else empty.
    std::string notSetUpMessage() const;

    // The account service's host with the settings above. Any thread.
    static LastfmEndpoints fromSettings();
};

}  // namespace Corvelane::Streaming
