#pragma once
// What can be played now: the storage locations (volumes, network shares) mounted at this
// moment and the streaming services signed in. Tiles and tracks outside them read as not
// playable. A plain value, copied out of its owners under their locks.

#include "foundation/records/StreamingService.h"

#include <set>
#include <string>

namespace Corvelane::Controller {

struct PlayableSources {
    std::set<std::string> locations;
    std::set<Streaming::Service> services;
};

}  // namespace Corvelane::Controller
