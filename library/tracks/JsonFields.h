// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small typed readers and writers over RapidJSON values, shared by the track, album and
// artist JSON code. Included by .cpp files only.

#include "foundation/records/StreamingService.h"
#include "foundation/util/Base64.h"
#include "foundation/util/Strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data::JsonFields {

using Value = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

inline const Value* member(const Value& object, const char* key)
{
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

inline bool hasInt(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsInt();
}
inline bool hasInt64(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsInt64();
}
inline bool hasUint(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsUint();
}
inline bool hasNumber(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsNumber();
}
inline bool hasString(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsString();
}
inline bool hasBool(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsBool();
}

inline std::optional<int32_t> optInt(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsInt())
        return v->GetInt();
    return std::nullopt;
}
inline std::optional<int64_t> optInt64(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsInt64())
        return v->GetInt64();
    return std::nullopt;
}
inline std::optional<uint32_t> optUint(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsUint())
        return v->GetUint();
    return std::nullopt;
}
inline std::optional<double> optNumber(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsNumber())
        return v->GetDouble();
    return std::nullopt;
}
// Texts are taken up to their first NUL, as the peers that write them expect.
inline std::optional<std::string> optString(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsString())
        return std::string(v->GetString());
    return std::nullopt;
}
inline std::optional<std::string> optBase64(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    if (v && v->IsString())
        return Audio::base64Decode(std::string(v->GetString(), v->GetStringLength()));
    return std::nullopt;
}
// True only for the JSON literal true.
inline bool isTrue(const Value& o, const char* key)
{
    const Value* v = member(o, key);
    return v && v->IsTrue();
}

inline void key(Writer& w, std::string_view k) { w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }
// A text that is not UTF-8 (a path holds a name's bytes) goes out with U+FFFD in its place,
// so every reader takes the document; a local file is found again through its bookmark.
inline void text(Writer& w, std::string_view k, std::string_view value)
{
    key(w, k);
    if (Util::isValidUtf8(value)) {
        w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return;
    }
    const std::string shown = Util::utf8WithReplacement(value);
    w.String(shown.data(), static_cast<rapidjson::SizeType>(shown.size()));
}
inline void base64(Writer& w, std::string_view k, std::string_view bytes) { text(w, k, Audio::base64Encode(bytes)); }
inline void integer(Writer& w, std::string_view k, int32_t value)
{
    key(w, k);
    w.Int(value);
}
inline void uinteger(Writer& w, std::string_view k, uint32_t value)
{
    key(w, k);
    w.Uint(value);
}
inline void int64(Writer& w, std::string_view k, int64_t value)
{
    key(w, k);
    w.Int64(value);
}
inline void boolean(Writer& w, std::string_view k, bool value)
{
    key(w, k);
    w.Bool(value);
}
// A double the JSON number output cannot carry (NaN, infinity) is written as 0.
inline void number(Writer& w, std::string_view k, double value)
{
    key(w, k);
    w.Double(std::isfinite(value) ? value : 0.0);
}

inline void optInteger(Writer& w, std::string_view k, const std::optional<int32_t>& v)
{
    if (v)
        integer(w, k, *v);
}
inline void optInt64(Writer& w, std::string_view k, const std::optional<int64_t>& v)
{
    if (v)
        int64(w, k, *v);
}
inline void optText(Writer& w, std::string_view k, const std::optional<std::string>& v)
{
    if (v)
        text(w, k, *v);
}
inline void nonEmpty(Writer& w, std::string_view k, const std::string& v)
{
    if (!v.empty())
        text(w, k, v);
}
inline void optBase64(Writer& w, std::string_view k, const std::optional<std::string>& v)
{
    if (v)
        base64(w, k, *v);
}
// Engaged finite doubles are written, zero included, so a 0 dB gain or a favourite date of
// 0 survives a round trip.
inline void optDouble(Writer& w, std::string_view k, const std::optional<double>& v)
{
    if (v && std::isfinite(*v))
        number(w, k, *v);
}

// The "service" member: an integer naming a known service (an unknown number would later
// pick a client that does not exist), or a word: the writers' own lower-case ones, and the
// capitalised HRA word older peers write. Anything else is no service.
inline std::optional<Streaming::Service> service(const Value& o)
{
    const Value* v = member(o, "service");
    if (!v)
        return std::nullopt;
    if (v->IsInt())
        return Streaming::serviceFromNumber(v->GetInt());
    if (v->IsString()) {
        const std::string word(v->GetString());
        if (word == "hraStreaming")
            return Streaming::Service::HRA;
        return Streaming::serviceFromWord(word);
    }
    return std::nullopt;
}

// Writes "service" as its number, or as its word for displays; nothing without a service.
inline void service(Writer& w, const std::optional<Streaming::Service>& value, bool asWord)
{
    if (!value)
        return;
    if (asWord)
        text(w, "service", Streaming::serviceWord(*value));
    else
        integer(w, "service", static_cast<int32_t>(*value));
}

}  // namespace Corvelane::Data::JsonFields
