// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/JsonAccess.h"

#include "foundation/util/Strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <stdexcept>

namespace Corvelane::Data {

namespace {

rapidjson::SizeType checkedLength(std::string_view text)
{
    if (text.size() > std::numeric_limits<rapidjson::SizeType>::max())
        throw std::length_error("Text too long for JSON");
    return static_cast<rapidjson::SizeType>(text.size());
}

// The writer's stream, reached through a member pointer taken where the member is
// accessible.
struct JsonWriterStream : JsonWriter {
    static rapidjson::StringBuffer& of(JsonWriter& writer) { return *(writer.*(&JsonWriterStream::os_)); }
};

}  // namespace

const JsonValue* jsonMember(const JsonValue& object, std::string_view key)
{
    if (!object.IsObject() || key.size() > std::numeric_limits<rapidjson::SizeType>::max())
        return nullptr;
    // A value made from the key's bytes, so keys with a zero byte match by length too.
    const JsonValue name(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool jsonIsObject(const JsonValue* value)
{
    return value && value->IsObject();
}
bool jsonIsArray(const JsonValue* value)
{
    return value && value->IsArray();
}
bool jsonIsString(const JsonValue* value)
{
    return value && value->IsString();
}
bool jsonIsBool(const JsonValue* value)
{
    return value && value->IsBool();
}
bool jsonIsInt64(const JsonValue* value)
{
    return value && value->IsInt64();
}

std::optional<std::string_view> jsonString(const JsonValue* value)
{
    if (!jsonIsString(value))
        return std::nullopt;
    return std::string_view(value->GetString(), value->GetStringLength());
}

std::optional<bool> jsonBool(const JsonValue* value)
{
    if (!jsonIsBool(value))
        return std::nullopt;
    return value->GetBool();
}

std::optional<int64_t> jsonInt64(const JsonValue* value)
{
    if (!jsonIsInt64(value))
        return std::nullopt;
    return value->GetInt64();
}

std::optional<uint32_t> jsonUint32(const JsonValue* value)
{
    if (!value || !value->IsUint())
        return std::nullopt;
    return value->GetUint();
}

std::optional<int32_t> jsonInt32(const JsonValue* value)
{
    if (!value || !value->IsInt())
        return std::nullopt;
    return value->GetInt();
}

std::optional<double> jsonNumber(const JsonValue* value)
{
    if (!value || !value->IsNumber())
        return std::nullopt;
    return value->GetDouble();
}

bool jsonIsTrue(const JsonValue* value)
{
    return value && value->IsTrue();
}

std::size_t jsonArraySize(const JsonValue* value)
{
    return jsonIsArray(value) ? value->Size() : 0;
}

const JsonValue& jsonArrayElement(const JsonValue& array, std::size_t index)
{
    return array[static_cast<rapidjson::SizeType>(index)];
}

void writeJsonKey(JsonWriter& writer, std::string_view key)
{
    writer.Key(key.data(), checkedLength(key));
}

void writeJsonText(JsonWriter& writer, std::string_view text)
{
    // File names and tags are not always UTF-8; raw bytes would make the whole document
    // unreadable to every peer, so such a text is read as ISO-8859-1 instead.
    if (!Util::isValidUtf8(text)) {
        const std::string repaired = Util::ensureUtf8(text);
        writer.String(repaired.data(), checkedLength(repaired));
        return;
    }
    writer.String(text.data(), checkedLength(text));
}

char* writeJsonPlainText(JsonWriter& writer, std::size_t size)
{
    if (size > std::numeric_limits<rapidjson::SizeType>::max()) throw std::length_error("Text too long for JSON");
    // The writer places the separator and takes the opening quote as a whole value; the text
    // and its closing quote follow in its stream, before it writes anything else.
    writer.RawValue("\"", 1, rapidjson::kStringType);
    char* text = JsonWriterStream::of(writer).Push(size + 1);
    text[size] = '"';
    return text;
}

}  // namespace Corvelane::Data
