// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two identification lookups of the online metadata service, each a blocking exchange:
// the worker that identifies library tracks sends one request and waits for its reply (at
// most the time-out) before it goes on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/metadata/MusicBrainzMatch.h"

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Online {

// The user settings (UserDefaults) that name the online metadata service: its base address
// (scheme and host), which the track identification and the artist biographies both use, and
// the account token the identification sends. Neither has a built-in value.
inline constexpr const char* kOnlineMetadataServiceSetting = "OnlineMetadataServiceUrl";
inline constexpr const char* kOnlineMetadataServiceTokenSetting = "OnlineMetadataServiceToken";

struct LookupOutcome {
    std::vector<MusicBrainzMatch> candidates;
    // The service gave a readable reply: no candidate then means it knows no match.
    bool answered = false;
    // The service refused the request (an HTTP status of 400 and above); worth a retry.
    bool refused = false;
};

class IdentificationLookup {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{20000};

    // `baseAddress` (scheme and host) is the metadata service's setting; while it is empty no
    // request is sent. `token`, when not empty, goes out as a bearer authorisation.
    IdentificationLookup(std::shared_ptr<Net::HttpClient> client, std::string baseAddress, std::string token,
                         std::chrono::milliseconds timeout = DefaultTimeout);

    bool configured() const { return !m_baseAddress.empty(); }
    // The releases that contain a known recording.
    LookupOutcome lookupRecording(const std::string& recordingMbid) const;
    // The recordings and releases that match a fingerprint; empty fingerprints are not sent.
    LookupOutcome lookupFingerprint(const std::string& fingerprint, std::int32_t durationMs) const;

private:
    std::shared_ptr<Net::HttpClient> m_client;
    std::string m_baseAddress;
    std::string m_token;
    std::chrono::milliseconds m_timeout;
};

}  // namespace Corvelane::Online
