// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sorting/TrackSortDescriptor.h"

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace Corvelane::Data {

// Writes a sort criterion as a JSON object and reads it back, with both directions relying on the
// same two member names.
void TrackSortDescriptor::toJson(JsonWriter& writer) const
{
    writer.StartObject();
    writer.Key("key");
    writer.Int(key);
    writer.Key("asc");
    writer.Bool(ascending);
    writer.EndObject();
}

TrackSortDescriptor TrackSortDescriptor::fromJson(const JsonValue& object)
{
    if (!object.IsObject()) throw std::runtime_error("Unable to construct from JSON object");
    auto key = object.FindMember("key");
    auto ascending = object.FindMember("asc");
    // The end checks come before each value is touched. IsInt also refuses fractions and numbers
    // beyond 32 bits. The 0 to 32 range is not checked: key 40 is accepted here, and
    // compareSortValues then treats it as a tie.
    if (key == object.MemberEnd() || !key->value.IsInt() || ascending == object.MemberEnd() ||
        !ascending->value.IsBool())
        throw std::runtime_error("Unable to construct from JSON object");
    return TrackSortDescriptor{key->value.GetInt(), ascending->value.IsTrue()};
}

}  // namespace Corvelane::Data
