// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page of a full-text search in rank order, and the number of matches, for the album and
// artist tables: every match is scored in one pass the first time a query text is asked,
// and the scores are kept while the library stays as it is, so paging through the results
// (or counting them again) reads the kept list instead of ranking every match again.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// `table` and `condition` are the program's own SQL (" AND is_favorite != 0"); `match` is a
// full-text expression, bound. Returns the number of matches; 0 when the expression is
// refused. Database thread.
std::int64_t rankedSearchPage(LibraryDatabase& database, const std::string& table, const std::string& condition,
                              const std::string& match, std::int64_t offset, std::int64_t limit,
                              std::vector<std::int64_t>& ids);

}  // namespace Corvelane::Data
