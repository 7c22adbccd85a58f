// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the identification and artist services' reply readers share: members reached by name
// with the kind the readers want, and the artist steps' reply handlers. Included only by the
// readers' own files (rapidjson stays out of the library's public headers).

#include "library/metadata/ArtistMetadata.h"
#include "library/metadata/MetadataReplies.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <string>
#include <string_view>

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

inline const Value* arrayMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

// A string value's bytes, zero bytes included.
inline std::string text(const Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

}  // namespace Corvelane::Online::ReplyMembers

namespace Corvelane::Online::ArtistReply {

using namespace ReplyMembers;

// The body as one JSON object (a leading byte-order mark skipped), or false.
inline bool parseObject(std::size_t length, const std::uint8_t* data, rapidjson::Document& document)
{
    if (!data || length > MaxMetadataReplyBytes)
        return false;
    std::string_view body(reinterpret_cast<const char*>(data), length);
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    Platform::parseJsonText(document, body, Platform::JsonParseMode::validateEncoding);
    return !document.HasParseError() && document.IsObject();
}

// A handler whose step may go on with another request: a record still held, a transfer that
// went through and a JSON object reach `read`, which then calls the completion itself or
// hands it on; anything else reports false.
template <typename Read>
ArtistReplyHandler chainedHandler(std::weak_ptr<ArtistMetadata> weak, ArtistCompletion completion, Read read)
{
    return [weak, completion, read](bool ok, std::int32_t, std::size_t length, const std::uint8_t* data,
                                    const std::map<std::string, std::string>&) {
        auto record = weak.lock();
        rapidjson::Document document;
        if (!record || !ok || !parseObject(length, data, document)) {
            completion(false);
            return;
        }
        read(record, document);
    };
}

// A handler that ends its step: `read` tells whether it found what it needed.
template <typename Read>
ArtistReplyHandler replyHandler(std::weak_ptr<ArtistMetadata> weak, ArtistCompletion completion, Read read)
{
    return chainedHandler(std::move(weak), completion,
                          [completion, read](const std::shared_ptr<ArtistMetadata>& record, const Value& document) {
                              completion(read(*record, document));
                          });
}

}  // namespace Corvelane::Online::ArtistReply
