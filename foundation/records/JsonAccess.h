// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small, type-checked steps for the record readers and writers, so that no reader touches
// a member before checking its type (RapidJSON's accessors assume the caller did).

#include "foundation/records/JsonTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// The member of an object, or nullptr when `object` is not an object or has no such key.
// Keys match by exact length and bytes.
const JsonValue* jsonMember(const JsonValue& object, std::string_view key);

bool jsonIsObject(const JsonValue* value);
bool jsonIsArray(const JsonValue* value);
bool jsonIsString(const JsonValue* value);
bool jsonIsBool(const JsonValue* value);
// An integer within the signed 64-bit range (never a number with a fraction part).
bool jsonIsInt64(const JsonValue* value);

// Typed reads: nothing when the value is absent or of another type.
std::optional<std::string_view> jsonString(const JsonValue* value);
std::optional<bool> jsonBool(const JsonValue* value);
std::optional<int64_t> jsonInt64(const JsonValue* value);
// A non-negative integer within the unsigned 32-bit range.
std::optional<uint32_t> jsonUint32(const JsonValue* value);
// An integer within the signed 32-bit range.
std::optional<int32_t> jsonInt32(const JsonValue* value);
// Any number, integers converted to double.
std::optional<double> jsonNumber(const JsonValue* value);
// True only for the literal true; false, absent and every other kind read as not true.
bool jsonIsTrue(const JsonValue* value);

// Array access; 0 elements and no element for anything but an array.
std::size_t jsonArraySize(const JsonValue* value);
const JsonValue& jsonArrayElement(const JsonValue& array, std::size_t index);

// Writes a key or a text value. A text that is not valid UTF-8 is written as its
// ISO-8859-1 reading, so documents stay valid JSON; texts longer than a JSON string can
// hold throw std::length_error rather than be cut.
void writeJsonKey(JsonWriter& writer, std::string_view key);
void writeJsonText(JsonWriter& writer, std::string_view text);
// Writes a text value of `size` bytes that need no escaping (Base64, say) and returns where
// its bytes go, for the caller to fill before anything else is written: a large text is
// then made in the document itself, neither copied nor looked at byte by byte.
char* writeJsonPlainText(JsonWriter& writer, std::size_t size);

}  // namespace Corvelane::Data
