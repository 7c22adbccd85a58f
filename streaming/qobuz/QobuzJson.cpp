// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/qobuz/QobuzJson.h"


#include <rapidjson/document.h>

#include <stdexcept>


namespace Corvelane::Streaming {

std::optional<std::string> qobuzIdText(const Data::JsonValue* value)
{
    if (const auto number = Data::jsonInt64(value)) return std::to_string(*number);
    if (const auto text = Data::jsonString(value)) return std::string(*text);
    return std::nullopt;
}

void qobuzJsonError()
{
    throw std::runtime_error("json error");
}

}  // namespace Corvelane::Streaming
