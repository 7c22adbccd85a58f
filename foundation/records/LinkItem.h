// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One name of a links field (an album, a composer, an artist, or a step of a breadcrumb): what
// it shows and what a click on it opens. A plain value; any thread.

#include "foundation/records/NavItem.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Data {

struct LinkItem {
    bool linkEnabled = true;
    bool isAlbum = false;
    bool isComposer = false;
    ObjectSource objectSource = ObjectSource::library;
    std::string name;
    std::optional<Streaming::Service> streamingService;
    // The library's or the service's id, 0 for none; a breadcrumb step holds its steps back.
    std::int64_t id = 0;
    // A streaming album's id; empty for every other link.
    std::string stringId;

    bool operator==(const LinkItem&) const = default;
};

// The page a click on an album, composer or artist link opens: the album's details for an
// album, else the artist's, named as the link; the link's service, its id as the integer id,
// an album's service id as the string id, its object source by name as the other string id
// (empty for a source without one) and the composer flag as the option.
NavItem linkNavItem(const LinkItem& link);

}  // namespace Corvelane::Data
