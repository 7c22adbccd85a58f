// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes through which a client opens pages and reads their header, sort options and
// view items. Each parses its request on the I/O thread and hands the rest to the main
// queue, where pages and list models live.

#include "remote/navigation/RemoteStackPage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform::Web {
class FormFields;
}

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteServer;

// Registers POST /view/stack, GET /view/header/<n>, GET /view/sort/<n>, GET /view/filters/<n>,
// POST /view/item and POST /view/item/scrollposition. Before the server starts.
void addNavigationRoutes(RemoteServer& server);

// A view as a request describes it; nothing when "viewType" is absent or not one of the
// content kinds' names. Unreadable numbers keep their defaults.
std::optional<RemoteViewSection> readSectionDescription(const Platform::Web::FormFields& form);

// The criteria a sort change sends: a JSON array of {"criteriaIndex", "ascending"}; nothing
// when the text is absent or not an array. Entries without an integer index are left out; a
// negative index sets `refused` (no criterion can stand before the first name).
std::optional<std::vector<RemoteSortCriterion>> readSortCriteria(const std::optional<std::string>& text,
                                                                 bool* refused = nullptr);

// A text that is a decimal number and nothing else (a "-" first for the signed form);
// nothing for an empty text, any other character, or a number too large for the type.
std::optional<std::int64_t> readWholeSigned(const std::optional<std::string>& text);
std::optional<std::uint64_t> readWholeUnsigned(const std::optional<std::string>& text);

// "X-App-Version" names 4.2 or later.
bool isRecentAppVersion(const std::optional<std::string>& header);

}  // namespace Corvelane::Remote
