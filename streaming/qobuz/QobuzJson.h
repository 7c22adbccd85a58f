#pragma once
// A Qobuz reply read as JSON: exactly the body's bytes go to the iterative parser (deep
// nesting cannot exhaust the stack; a zero byte or trailing bytes make the reply unreadable),
// and members are reached only through the checked accessors of JsonAccess.

#include "foundation/records/JsonAccess.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Streaming {

class QobuzDocument {
public:
    QobuzDocument(const std::uint8_t* data, std::size_t length);
    ~QobuzDocument();
    QobuzDocument(const QobuzDocument&) = delete;
    QobuzDocument& operator=(const QobuzDocument&) = delete;

    // The root when the body parsed as a JSON object; nullptr otherwise.
    const Data::JsonValue* object() const;
    // The root when the body parsed as a JSON array; nullptr otherwise.
    const Data::JsonValue* array() const;

private:
    std::unique_ptr<rapidjson::Document> m_document;
};

// An id the service writes as an integer (signed 64 bits) or a string, as text: the integer
// in decimal, the string as it stands; nothing for any other kind or a missing member.
std::optional<std::string> qobuzIdText(const Data::JsonValue* value);

// Seconds since 1970 of "year-month-day[ hour:minute:second]" read as UTC ("T" may stand
// for the blank); a missing month or day counts as 1, a missing time as 0; without
// `withTime` the time of day does not count. Nothing when not even the year reads.
std::optional<std::int64_t> qobuzUtcFromDateText(const std::string& text, bool withTime);

}  // namespace Corvelane::Streaming
