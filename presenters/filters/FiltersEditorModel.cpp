#include "presenters/filters/FiltersEditorModel.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/StackPage.h"

#include <rapidjson/writer.h>

#include <algorithm>

namespace Corvelane::Data {

namespace {

const FilterCriteriaName* findCriteria(const std::vector<FilterCriteriaName>& names, std::int64_t criteria)
{
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.criteria == criteria; });
    return it == names.end() ? nullptr : &*it;
}

bool isSelected(const FilterBrowserColumn& column, const FilterValue& entry)
{
    for (const auto& chosen : column.selection)
        if (chosen == entry.value) return true;
    return column.selection.empty() && entry.isAll;
}

}  // namespace

void FiltersEditorModel::writeFilterMembers(const Controller::StackPage& page, JsonWriter& writer)
{
    const auto names = page.filterCriteriaNames();
    writer.Key("hasFilters");
    writer.Bool(!names.empty());
    if (names.empty()) return;
    if (names.size() == 1) {
        writer.Key("singleFilter");
        writer.Bool(true);
    }
    writer.Key("filtersRows");
    writer.StartArray();
    for (const auto& column : page.filterValues()) {
        const auto* name = findCriteria(names, column.criteria.value_or(0));
        if (!name) continue;
        writer.StartObject();
        writer.Key("name");
        writeJsonText(writer, name->name);
        writer.Key("value");
        writeJsonText(writer, column.valuesTitle);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("addFilterButtonTitle");
    writeJsonText(writer, Util::localizedString("FiltersAddFilter"));
}

bool FiltersEditorModel::filterValuesJson(const Controller::StackPage& page, std::size_t columnIndex,
                                          JsonWriter& writer)
{
    const auto columns = page.filterValues();
    if (columnIndex >= columns.size()) return false;
    const FilterBrowserColumn& column = columns[columnIndex];
    const std::int64_t criteria = column.criteria.value_or(0);
    const auto names = page.filterCriteriaNames();
    const auto* name = findCriteria(names, criteria);
    if (!name) return false;
    writer.StartObject();
    writer.Key("criteria");
    writer.Uint64(static_cast<std::uint64_t>(criteria));
    writer.Key("criteriaName");
    writeJsonText(writer, name->name);
    writer.Key("valuesTitle");
    writeJsonText(writer, column.valuesTitle);
    writer.Key("selectableValues");
    writer.StartArray();
    for (const auto& entry : column.values) {
        writer.StartObject();
        writer.Key("id");
        if (entry.value)
            writeJsonText(writer, *entry.value);
        else
            writer.Null();
        writer.Key("name");
        writeJsonText(writer, entry.name);
        writer.Key("sortName");
        writeJsonText(writer, entry.sortName);
        writer.Key("isAllSelected");
        writer.Bool(entry.isAll);
        writer.Key("isSelected");
        writer.Bool(isSelected(column, entry));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return true;
}

}  // namespace Corvelane::Data
