// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/JsonFuzz.h"
#include "platform/rapidjson/JsonParse.h"

#include <exception>

#include <rapidjson/document.h>

namespace Corvelane::Fuzz {

// Parses the input once, then calls read for each element of a top-level array or once for any
// other document; unparsable input gives no call.
void forEachJsonRecord(const std::uint8_t* data, std::size_t size,
                       const std::function<void(const Data::JsonValue&)>& read)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, std::string_view(reinterpret_cast<const char*>(data), size));
    if (document.HasParseError())
        return;
    // Catching per value lets the elements after a refused one still be read.
    auto one = [&](const Data::JsonValue& value) {
        try {
            read(value);
        } catch (const std::exception&) {
        }
    };
    if (!document.IsArray()) {
        one(document);
        return;
    }
    // Elements are not filtered by type: [1,{}] gives two calls, [] none.
    for (const auto& element : document.GetArray())
        one(element);
}

}  // namespace Corvelane::Fuzz
