// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order in which track attributes are offered by the sort editor, the smart-playlist
// rules and the filter routes.

#include <cstdint>
#include <vector>

namespace Corvelane::Data {

// Every attribute number 0..36 exactly once. The sort editor's set-up sorts this list in
// place and later readers see that order, so it is a shared, mutable list. Main thread.
extern std::vector<std::uint32_t> trackAttributeOrder;

// The order the list starts with, for a reset in tests.
const std::vector<std::uint32_t>& initialTrackAttributeOrder();

}  // namespace Corvelane::Data
