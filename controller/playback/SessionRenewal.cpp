// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/SessionRenewal.h"

#include "streaming/client/StreamingServiceClient.h"

namespace Corvelane::Controller {

// Decides between one renewal attempt and giving up; `ended` may be empty, but `again` and
// `refused` are called untested and must be set.
void renewOnceOrEnd(const std::shared_ptr<Streaming::StreamingServiceClient>& client, Streaming::Service service,
                    bool mayRenew, const SessionEndedHandler& ended,
                    std::function<void(const std::shared_ptr<Streaming::StreamingServiceClient>&)> again,
                    std::function<void()> refused)
{
    if (!mayRenew || !client) {
        if (ended) ended(service);
        refused();
        return;
    }
    std::weak_ptr<Streaming::StreamingServiceClient> weak = client;
    client->renewSession([weak, service, ended, again = std::move(again), refused = std::move(refused)](bool renewed) {
        // A client destroyed before the answer counts as a failed renewal, even if `renewed` is
        // true. The lock keeps it alive while `again` runs.
        if (const auto same = weak.lock(); renewed && same) return again(same);
        if (ended) ended(service);
        refused();
    });
}

}  // namespace Corvelane::Controller
