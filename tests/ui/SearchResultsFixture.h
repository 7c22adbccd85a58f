// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Search results for the results page's tests and benchmark: `count` results of one kind,
// titled "<stem> 1" onwards, subtitle "Band", library ids from 1.

#include "foundation/records/SearchResultItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Testing {

inline std::vector<Data::SearchResultItem> searchResults(Data::SearchResultType type, std::size_t count,
                                                         const std::string& stem)
{
    std::vector<Data::SearchResultItem> list;
    for (std::size_t i = 0; i < count; ++i) {
        Data::SearchResultItem result;
        result.type = type;
        result.title = stem + " " + std::to_string(i + 1);
        result.subtitle = "Band";
        result.localId = static_cast<std::int64_t>(i + 1);
        list.push_back(result);
    }
    return list;
}

}  // namespace Corvelane::Testing
