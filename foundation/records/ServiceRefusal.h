#pragma once
// Why a streaming service refused a track, read from the HTTP status of its refusal, so that
// the queue, the remote app and the log give the same reason for the same answer.

#include <cstdint>

namespace Corvelane::Streaming {

enum class ServiceRefusal {
    // No refusal the user can act on: the request failed, or the service said something else.
    none,
    // 404: the service does not offer the track where the account is.
    notAvailable,
    // 401 or 403: the service took the session as ended; signing in again mends it.
    sessionExpired,
};

// Any thread.
constexpr ServiceRefusal serviceRefusalOf(std::int32_t status)
{
    if (status == 404) return ServiceRefusal::notAvailable;
    if (status == 401 || status == 403) return ServiceRefusal::sessionExpired;
    return ServiceRefusal::none;
}

}  // namespace Corvelane::Streaming
