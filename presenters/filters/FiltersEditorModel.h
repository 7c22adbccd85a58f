// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor of a page as remote clients receive it: the filter rows of the editor
// and one filter column with its values.

#include "foundation/records/JsonTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class StackPage;
}

namespace Corvelane::Data {

class LibraryDatabase;

class FiltersEditorModel {
public:
    // Writes the filters editor of a page as one object: "hasRules" and, for a smart
    // playlist with rules, "rulesCompound", "rulesRows" and "addRuleButtonTitle"; then the
    // filter members. Caller's thread (waits for the database thread).
    static void rulesJson(const Controller::StackPage& page, LibraryDatabase& database, JsonWriter& writer);
    // Writes the rule at `ruleIndex` in full; false (nothing written) when there is none or it
    // has no row form. `fileTypes` are the file type names the library knows.
    static bool ruleJson(const Controller::StackPage& page, LibraryDatabase& database, std::size_t ruleIndex,
                         const std::vector<std::string>& fileTypes, JsonWriter& writer);

    // Writes "hasFilters" and, when the page offers filter criteria, "singleFilter",
    // "filtersRows" and "addFilterButtonTitle" into the object the writer has open.
    // Caller's thread (calls the page directly).
    static void writeFilterMembers(const Controller::StackPage& page, JsonWriter& writer);
    // Writes the column at `columnIndex` as one object; false (nothing written) when there is
    // no such column or its criterion is not among the page's filter criteria.
    static bool filterValuesJson(const Controller::StackPage& page, std::size_t columnIndex, JsonWriter& writer);
};

}  // namespace Corvelane::Data
