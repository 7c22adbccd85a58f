// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The credits of an album: each a role and the people credited for it, in order, each person
// with what a click on the name opens (an artist of the library, or of a service), if anything.
// Plain values; any thread.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

struct CreditLink {
    std::int64_t id = 0;
    // None: an artist of the library.
    std::optional<Service> service;
    bool operator==(const CreditLink&) const = default;
};

struct CreditContributor {
    std::string name;
    std::optional<CreditLink> link;
    bool operator==(const CreditContributor&) const = default;
};

struct Credit {
    std::string role;
    std::vector<CreditContributor> contributors;
    bool operator==(const Credit&) const = default;
};

}  // namespace Corvelane::Streaming
