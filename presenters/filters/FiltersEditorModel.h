#pragma once
// The filters editor of a page as remote clients receive it: the filter rows of the editor
// and one filter column with its values.

#include "foundation/records/JsonTypes.h"

#include <cstddef>

namespace Corvelane::Controller {
class StackPage;
}

namespace Corvelane::Data {

class FiltersEditorModel {
public:
    // Writes "hasFilters" and, when the page offers filter criteria, "singleFilter",
    // "filtersRows" and "addFilterButtonTitle" into the object the writer has open.
    // Caller's thread (calls the page directly).
    static void writeFilterMembers(const Controller::StackPage& page, JsonWriter& writer);
    // Writes the column at `columnIndex` as one object; false (nothing written) when there is
    // no such column or its criterion is not among the page's filter criteria.
    static bool filterValuesJson(const Controller::StackPage& page, std::size_t columnIndex, JsonWriter& writer);
};

}  // namespace Corvelane::Data
