// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/SourceOrderDrop.h"

#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

namespace Corvelane::Settings {

// Turns a drag's row numbers into a compact JSON array and reads them back strictly, so rows 2 and
// 5 travel as [2,5], while an empty list is written as [], which the reader refuses.
std::string sourceOrderDragData(const std::vector<int>& rows)
{
    std::string data = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) data += (i ? "," : "") + std::to_string(rows[i]);
    return data + "]";
}

std::optional<std::vector<int>> sourceOrderDraggedRows(const std::string& data)
{
    rapidjson::Document document;
    if (!Platform::parseJsonText(document, data) || !document.IsArray() || document.Empty()) return std::nullopt;
    std::vector<int> rows;
    for (const auto& value : document.GetArray()) {
        // One bad element refuses the whole drag: [1,-2] and [1,2.5] both give nothing, not row 1
        // alone.
        if (!value.IsInt() || value.GetInt() < 0) return std::nullopt;
        rows.push_back(value.GetInt());
    }
    return rows;
}

}  // namespace Corvelane::Settings
