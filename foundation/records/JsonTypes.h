// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON reader and writer types that records exchange, declared without the parser's
// headers: only the .cpp files that read or write include RapidJSON itself.

#include <rapidjson/fwd.h>

namespace Corvelane::Data {

// A parsed value (read functions take an object of this type).
using JsonValue = rapidjson::Value;
// The compact writer every record writer writes into, possibly mid-document.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>,
                                     rapidjson::CrtAllocator, 0>;

}  // namespace Corvelane::Data
