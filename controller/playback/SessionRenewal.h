// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a request of a streaming session does once the service refused it with 401: the
// session is renewed once where the service has a way to, and the request asked again; a
// session that cannot be renewed, or is refused again once renewed, is over.

#include "foundation/records/StreamingService.h"

#include <functional>
#include <memory>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// Hears that the service ended a session that could not be renewed. Any thread.
using SessionEndedHandler = std::function<void(Streaming::Service service)>;

// After `client`'s service refused a request with 401: with `mayRenew` the session is renewed
// and `again` runs with the client; otherwise, or when the renewal fails, `ended` hears that
// the session is over and then `refused` runs. Exactly one of `again` and `refused` runs, on
// the client's thread. Any thread.
void renewOnceOrEnd(const std::shared_ptr<Streaming::StreamingServiceClient>& client, Streaming::Service service,
                    bool mayRenew, const SessionEndedHandler& ended,
                    std::function<void(const std::shared_ptr<Streaming::StreamingServiceClient>&)> again,
                    std::function<void()> refused);

}  // namespace Corvelane::Controller
