// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What can be played now: the storage locations (volumes, network shares) mounted at this
// moment and the streaming services signed in. Tiles and tracks outside them read as not
// playable. A plain value, copied out of its owners under their locks.

#include "foundation/records/StreamingService.h"
#include "foundation/records/VignetteItem.h"

#include <optional>
#include <set>
#include <string>

namespace Corvelane::Controller {

struct PlayableSources {
    std::set<std::string> locations;
    std::set<Streaming::Service> services;

    // Whether an item of `service` (none: a file) at `location` can be played now: a service's
    // item while the service is signed in, a file while its storage location is mounted.
    bool allows(const std::optional<Streaming::Service>& service, const std::string& location) const
    {
        return service ? services.count(*service) != 0 : idSetContains(locations, location);
    }
};

}  // namespace Corvelane::Controller
