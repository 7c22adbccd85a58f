// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed table behind rule keys: each key's name, label, column and join (private to
// library/predicates).

#include "library/db/TrackJoin.h"

#include <cstdint>
#include <optional>

namespace Corvelane::Data::PredicateKeys {

struct KeyInfo {
    std::int32_t id;
    const char* name;   // null for keys without a name
    const char* label;  // null for keys without a label
    const char* column;
    bool isTracksColumn;  // a column of `tracks`, written with the alias
    std::optional<TrackJoin> join;
};

// The row of a key id, or null for an id without meaning.
const KeyInfo* find(std::int32_t key);

}  // namespace Corvelane::Data::PredicateKeys
