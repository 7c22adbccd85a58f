// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One hit of the global search, shown in the results, sent to remote clients and kept in
// the search history.

#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// Powers of two so that a set of kinds fits one number.
enum class SearchResultType : int { track = 1, album = 2, artist = 4, playlist = 8 };

std::string_view searchResultTypeName(SearchResultType type);
std::optional<SearchResultType> searchResultTypeFromName(std::string_view name);

// The search presenters extend this record; these are the fields that travel as JSON.
struct SearchResultItem {
    SearchResultType type = SearchResultType::track;
    ObjectSource objectSource = ObjectSource::library;
    bool artistIsComposer = false;
    double hitScore = 0;
    std::string title;
    std::string subtitle;
    std::optional<int64_t> imageId;
    std::string imageUrl;
    int64_t localId = 0;
    std::string streamingId;
    std::optional<Streaming::Service> streamingService;
    bool isMqa = false;
    bool isHires = false;

    bool operator==(const SearchResultItem&) const = default;
};

}  // namespace Corvelane::Data
