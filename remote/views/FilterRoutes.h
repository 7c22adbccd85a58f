// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor routes of a client's page: the compound of a smart playlist's rules, the
// page's filter-browser columns and the rules themselves. Each route reads and checks its
// request on the I/O thread and carries the edit out on the main queue, where the page lives.

#include "remote/views/FilterEdits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

// Registers POST /view/filters/<n>/rulesCompound, the six filter-column routes and the six
// rule routes. Before the server starts.
void addFilterRoutes(RemoteServer& server);

// The positions a JSON array in one form field names. Non-negative integers are taken as
// they stand, strings by their leading digits; other elements are skipped. A string without
// a leading number ends the list ("selectedValuesIndexes") or, with `wholeFieldOnBadText`,
// makes the whole field absent ("enumChoices"). Nothing when the text is absent, not JSON or
// not an array.
std::optional<std::vector<std::uint64_t>> readPositions(const std::optional<std::string>& text,
                                                        bool wholeFieldOnBadText);

}  // namespace Corvelane::Remote
