// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The global search: its text and the sidebar sources it runs on.

#include "foundation/records/SourceListItem.h"

#include <string>
#include <vector>

namespace Corvelane::Data {

struct SearchQuery {
    std::string query;
    // Sidebar entry keys, in order: 6000 the local library, 5002 TIDAL.
    std::vector<SourceListItemKey> activeSources;

    bool operator==(const SearchQuery&) const = default;
};

}  // namespace Corvelane::Data
