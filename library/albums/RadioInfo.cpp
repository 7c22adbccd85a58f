// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/RadioInfo.h"

#include "library/albums/Album.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Data {

void RadioInfo::toJson(Album& album, const RadioInfo& info)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] :
         {std::pair{"language", &info.language}, {"location", &info.location}, {"slogan", &info.slogan}}) {
        writer.Key(key);
        writer.String(value->data(), static_cast<rapidjson::SizeType>(value->size()));
    }
    writer.EndObject();
    album.labelName.assign(buffer.GetString(), buffer.GetSize());
}

RadioInfo RadioInfo::fromJson(const Album& album)
{
    RadioInfo info;
    rapidjson::Document document;
    Platform::parseJsonText(document, album.labelName);
    if (document.HasParseError() || !document.IsObject())
        return info;
    for (const auto& [key, field] :
         {std::pair{"language", &info.language}, {"location", &info.location}, {"slogan", &info.slogan}}) {
        // FindMember gives the first of repeated names.
        auto member = document.FindMember(key);
        if (member != document.MemberEnd() && member->value.IsString())
            field->assign(member->value.GetString(), member->value.GetStringLength());
    }
    return info;
}

}  // namespace Corvelane::Data
