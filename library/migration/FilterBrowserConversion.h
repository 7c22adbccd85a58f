// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Filter-browser columns of the older editions, kept as keyed archives, turned into this
// edition's criteria. A column or an element that does not fit is dropped and the rest is
// converted: nothing here reports an error, and no archive, however damaged, is more than
// a playlist without filter columns.

#include "library/migration/PropertyList.h"
#include "library/predicates/FilterBrowserCriterion.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// One column of the object-store era: `predicate` (decoded) of the form key path IN array,
// `title` its title (nullptr or not a text: empty). Names of artists and titles of albums
// become ids through `database` (waits for the database thread). Nothing drops the column.
std::optional<FilterBrowserCriterion> convertLegacyFilterBrowserColumn(const PlistValue& predicate,
                                                                       const PlistValue* title,
                                                                       LibraryDatabase& database);

// The columns of an archived filter browser of the object-store era (the archive's bytes):
// a dictionary whose "TracksFilter" and "TracksFilterTitles" arrays pair predicates with
// titles by position. Any other content gives no columns.
std::vector<FilterBrowserCriterion> convertLegacyFilterBrowser(const std::string& archiveBytes,
                                                               LibraryDatabase& database);

// A V3 playlist's decoded filter-browser array (dictionaries of "Criteria", "Selection",
// "HasNullSelected" and "FilterTitle") as the compact JSON text of the criteria; "[]" when
// every element is dropped. Any thread.
std::string convertV3FilterBrowser(const PlistValue& array);

}  // namespace Corvelane::Data
