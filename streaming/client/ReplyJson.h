// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A service's reply read as JSON: exactly the body's bytes go to the iterative parser (deep
// nesting cannot exhaust the stack; a zero byte or trailing bytes make the reply unreadable),
// and members are reached only through the checked accessors of JsonAccess. Shared by the
// streaming clients; the date rule is the one their catalogues write.

#include "foundation/records/JsonAccess.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Streaming {

class ReplyDocument {
public:
    ReplyDocument(const std::uint8_t* data, std::size_t length);
    ~ReplyDocument();
    ReplyDocument(const ReplyDocument&) = delete;
    ReplyDocument& operator=(const ReplyDocument&) = delete;

    // The root when the body parsed as a JSON object; nullptr otherwise.
    const Data::JsonValue* object() const;
    // The root when the body parsed as a JSON array; nullptr otherwise.
    const Data::JsonValue* array() const;
    // The root of any kind when the body parsed; nullptr otherwise.
    const Data::JsonValue* root() const;

private:
    std::unique_ptr<rapidjson::Document> m_document;
};

// Seconds since 1970 of "year-month-day[ hour:minute:second]" read as UTC ("T" may stand
// for the blank); a missing month or day counts as 1, a missing time as 0; without
// `withTime` the time of day does not count. Nothing when not even the year reads.
std::optional<std::int64_t> utcFromDateText(const std::string& text, bool withTime);

// An outside text fit for one log line: valid UTF-8, no control bytes, at most `maxBytes`.
std::string loggableText(std::string_view text, std::size_t maxBytes = 200);

}  // namespace Corvelane::Streaming
