// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GETs of a receiver's own HTTPS server ("/setup/eureka_info" on port 8443). The receiver's
// certificate is its own: the first key it presents is pinned (under "<id>:https", beside the
// Cast connection's pin), a later request to a receiver presenting another key fails, and the
// pin is what the request itself must meet. Only these requests trust a key this way; no other
// request of the program shares the option.

#include "renderers/cast/CastTypes.h"
#include "renderers/cast/ReceiverPins.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Chromecast {

struct ReceiverReply {
    bool ok = false;   // a reply came (whatever its status)
    long status = 0;
    std::string body;
};

// "https://<address>:8443<pathAndQuery>", the address in brackets when it holds a colon.
std::string receiverHttpsUrl(const Networking::DiscoveredDevice& device, const std::string& pathAndQuery);

// Sends the GET on a background thread and calls `done` there once. `port` is 8443 but for
// tests.
void receiverHttpsGet(const Networking::DiscoveredDevice& device, const std::string& pathAndQuery,
                      std::shared_ptr<ReceiverPins> pins, std::function<void(ReceiverReply)> done, int port = 8443);

}  // namespace Corvelane::Chromecast
