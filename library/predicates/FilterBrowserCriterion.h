// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored state of one filter-browser column: which column, the selected values (a null
// element is the column's no-value entry) and the display text of the selection.

#include "foundation/records/JsonTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

// The filter-browser columns. Stored in playlist rows: never renumber.
enum class FilterBrowserCriteria : std::int32_t {
    artists = 0,
    groupings = 1,
    albums = 2,
    albumArtists = 3,
    composers = 4,
    genres = 5,
    conductors = 6,
    ensembles = 7,
    soloists = 8,
    years = 9,
    periods = 10,
    styles = 11,
    instruments = 12,
    ratings = 13,
    albumRatings = 14,
    fileTypes = 15,
    sampleRates = 16,
    bitdepths = 17,
    channels = 18,
    mqa = 19,
};

struct FilterBrowserCriterion {
    std::optional<std::int32_t> criteria;
    std::vector<std::optional<std::string>> selection;
    std::string title;

    FilterBrowserCriterion() = default;
    FilterBrowserCriterion(std::optional<std::int32_t> criteria, std::vector<std::optional<std::string>> selection,
                           std::string title)
        : criteria(criteria), selection(std::move(selection)), title(std::move(title))
    {
    }

    bool operator==(const FilterBrowserCriterion&) const = default;

    bool hasNullSelected() const;

    // Appends one criterion object where the writer stands. Any thread.
    void toJson(JsonWriter& writer) const;
    // Reads a criterion object; throws std::runtime_error("Unable to construct from JSON
    // object") without a string "title". A null selection comes back first. Any thread.
    static FilterBrowserCriterion fromJson(const JsonValue& value);
};

}  // namespace Corvelane::Data
