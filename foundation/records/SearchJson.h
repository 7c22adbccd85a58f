// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON form of the global search's query and results, and of the certified device
// models listed to remote clients.

#include "foundation/records/DeviceModelEntry.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/SearchQuery.h"
#include "foundation/records/SearchResultItem.h"

#include <optional>
#include <string>

namespace Corvelane::Data {

// Writes {"query":…,"activeSources":[…]} where the writer stands. Any thread.
void searchQueryToJson(const SearchQuery& query, JsonWriter& writer);

// Reads a search query; throws std::runtime_error("JSON error") when "query" is missing or
// not a string. Sources that are not non-negative 32-bit integers are skipped. Any thread.
SearchQuery searchQueryFromJson(const JsonValue& object);

// The compact text of searchQueryToJson, and the query such a text holds: none for a text
// that is no JSON object or whose query cannot be read. Any thread.
std::string searchQueryText(const SearchQuery& query);
std::optional<SearchQuery> searchQueryFromText(const std::string& text);

// Writes one search result object; unset and empty optional members are left out.
// Any thread.
void searchResultToJson(const SearchResultItem& result, JsonWriter& writer);

// Writes one device model entry object. Any thread.
void deviceModelEntryToJson(const DeviceModelEntry& entry, JsonWriter& writer);

}  // namespace Corvelane::Data
