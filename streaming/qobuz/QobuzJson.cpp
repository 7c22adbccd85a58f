#include "streaming/qobuz/QobuzJson.h"

#include "foundation/strings/DateText.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <ctime>

namespace Corvelane::Streaming {

QobuzDocument::QobuzDocument(const std::uint8_t* data, std::size_t length)
    : m_document(std::make_unique<rapidjson::Document>())
{
    if (!data) return;
    m_document->Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), length);
}

QobuzDocument::~QobuzDocument() = default;

const Data::JsonValue* QobuzDocument::object() const
{
    if (m_document->HasParseError() || !m_document->IsObject()) return nullptr;
    return m_document.get();
}

const Data::JsonValue* QobuzDocument::array() const
{
    if (m_document->HasParseError() || !m_document->IsArray()) return nullptr;
    return m_document.get();
}

std::optional<std::string> qobuzIdText(const Data::JsonValue* value)
{
    if (const auto number = Data::jsonInt64(value)) return std::to_string(*number);
    if (const auto text = Data::jsonString(value)) return std::string(*text);
    return std::nullopt;
}

std::optional<std::int64_t> qobuzUtcFromDateText(const std::string& text, bool withTime)
{
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // A "T" between the date and the time reads like the blank.
    std::string normalised = text;
    if (normalised.size() > 10 && normalised[10] == 'T') normalised[10] = ' ';
    const int read = std::sscanf(normalised.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    if (read < 1) return std::nullopt;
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

}  // namespace Corvelane::Streaming
