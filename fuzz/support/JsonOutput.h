// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A writer whose text the entry points throw away: what a reader accepted is written back,
// as the program would store or send it.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/records/JsonTypes.h"

namespace Corvelane::Fuzz {

struct JsonOutput {
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer{buffer};
};

}  // namespace Corvelane::Fuzz
