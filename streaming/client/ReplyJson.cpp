// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/client/ReplyJson.h"

#include "foundation/strings/DateText.h"
#include "foundation/util/Strings.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Corvelane::Streaming {

ReplyDocument::ReplyDocument(const std::uint8_t* data, std::size_t length)
    : m_document(std::make_unique<rapidjson::Document>())
{
    if (!data) return;
    Platform::parseJsonText(*m_document, std::string_view(reinterpret_cast<const char*>(data), length));
}

ReplyDocument::~ReplyDocument() = default;

const Data::JsonValue* ReplyDocument::object() const
{
    if (m_document->HasParseError() || !m_document->IsObject()) return nullptr;
    return m_document.get();
}

const Data::JsonValue* ReplyDocument::array() const
{
    if (m_document->HasParseError() || !m_document->IsArray()) return nullptr;
    return m_document.get();
}

const Data::JsonValue* ReplyDocument::root() const
{
    if (m_document->HasParseError()) return nullptr;
    return m_document.get();
}

std::optional<std::int64_t> utcFromDateText(const std::string& text, bool withTime)
{
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::string normalised = text;
    if (normalised.size() > 10 && normalised[10] == 'T') normalised[10] = ' ';
    const int read = std::sscanf(normalised.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    if (read < 1) return std::nullopt;
    // A field that did not read keeps nothing of what sscanf may have left in it.
    if (read < 2) month = 1;
    if (read < 3) day = 1;
    if (read < 4) hour = 0;
    if (read < 5) minute = 0;
    if (read < 6) second = 0;
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    const std::int64_t midnight = Util::epochFromDate(date);
    if (!withTime) return midnight;
    return midnight + std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second;
}

std::string loggableText(std::string_view text, std::size_t maxBytes)
{
    std::string clean = Util::ensureUtf8(text);
    clean.erase(std::remove_if(clean.begin(), clean.end(),
                               [](char c) {
                                   const auto byte = static_cast<unsigned char>(c);
                                   return byte < 0x20 || byte == 0x7f;
                               }),
                clean.end());
    return Util::utf8Prefix(clean, maxBytes);
}

}  // namespace Corvelane::Streaming
