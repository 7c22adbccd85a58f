// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of the remote streaming-services event: for Qobuz, TIDAL and HRA in this order,
// the display name, whether the service is signed in, its playlist image ratio and its logos.

#include <string>

namespace Corvelane::Streaming {

class StreamingServiceRegistry;

// A compact JSON object keyed by the services' words. A service without stored credentials
// counts as signed out without asking its client. Main thread (the registry's reads are).
std::string streamingServicesStatusJson(StreamingServiceRegistry& registry);

}  // namespace Corvelane::Streaming
