// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a streaming service refused a track, read from the HTTP status of its refusal, so that
// the queue, the remote app and the log give the same reason for the same answer.

#include <cstdint>
#include <string>

namespace Corvelane::Streaming {

enum class ServiceRefusal {
    // No refusal the user can act on: the request failed, or the service said something else.
    none,
    // 404: the service does not offer the track where the account is.
    notAvailable,
    // 401 or 403: the service took the session as ended; signing in again mends it.
    sessionExpired,
    // The request failed otherwise: no answer, a server error, or an answer that could not be
    // read. Said in the words of serviceFailureText.
    failed,
};

// The status a look-up passes on when the service was never asked (no session).
inline constexpr std::int32_t kNotSignedInStatus = -1;

// Any thread.
constexpr ServiceRefusal serviceRefusalOf(std::int32_t status)
{
    if (status == 404) return ServiceRefusal::notAvailable;
    if (status == 401 || status == 403) return ServiceRefusal::sessionExpired;
    return ServiceRefusal::none;
}

// What a listener reads for a failed request to `service` (its display name) that ended with
// `status`: 0 for no answer, a success status for an answer that could not be read, any
// other for a server error, kNotSignedInStatus when no session was there to ask with.
// Without an end stop. Any thread.
std::string serviceFailureText(const std::string& service, std::int32_t status);

}  // namespace Corvelane::Streaming
