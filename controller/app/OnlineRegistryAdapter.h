// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controller's view of the online services over the streaming registry: the registry's
// clients answer through the controller's narrower interfaces, and its sign-in failures
// forget the account service's authorization on the main queue before they are passed on.

#include "controller/app/OnlineServices.h"

#include <memory>

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

// Null for a null registry. Each client's view is made once. Main thread.
std::shared_ptr<StreamingServiceRegistry> onlineRegistryOver(std::shared_ptr<Streaming::StreamingServiceRegistry> registry);

}  // namespace Corvelane::Controller
