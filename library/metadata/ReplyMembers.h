#pragma once
// Members of the identification and artist services' JSON replies, reached by name with the
// kind the readers want. Included only by the readers' own files (rapidjson stays out of the
// library's public headers).

#include <rapidjson/document.h>

#include <string>

namespace Corvelane::Online::ReplyMembers {

using Value = rapidjson::Value;

// The member of that name, when `object` is an object and has one.
inline const Value* member(const Value& object, const char* name)
{
    if (!object.IsObject()) return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

inline const Value* stringMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsString() ? value : nullptr;
}

inline const Value* objectMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsObject() ? value : nullptr;
}

// A string value's bytes, zero bytes included.
inline std::string text(const Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

}  // namespace Corvelane::Online::ReplyMembers
