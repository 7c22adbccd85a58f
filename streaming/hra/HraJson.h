// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small rules every HRA reader shares, beyond the streaming clients' reply document
// (streaming/client/ReplyJson.h): the two verdict tests, id texts, image addresses and
// calendar dates.

#include "foundation/records/JsonAccess.h"
#include "streaming/client/ReplyJson.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Streaming {

// "response_status" is a string whose first two characters are "OK" (so "OKAY" passes).
bool hraStatusBeginsWithOk(const Data::JsonValue& root);
// "response_status" is exactly "OK".
bool hraStatusIsOk(const Data::JsonValue& root);
// The member's text when it is a string; empty otherwise.
std::string hraText(const Data::JsonValue& object, std::string_view key);
std::optional<std::string> hraOptionalText(const Data::JsonValue& object, std::string_view key);
// A session id member: a non-negative integer as decimal text, or a string.
std::optional<std::string> hraIdText(const Data::JsonValue* value);
// True for a non-empty text of letters, digits and "-._~" only: such an id can go into the
// hand-built user data JSON and a form body without escaping.
bool hraIsUnreservedId(std::string_view text);
// An image address: used as it is when it starts with "https://" or "http://", else
// "https://" goes in front.
std::string hraImageUrl(const std::string& text);
// Midnight UTC of "year-month-day" (at least 7 bytes). A missing or zero month or day counts
// as 1; no date when no number reads or the year is below 1.
std::optional<std::int64_t> hraDateFromText(const std::string& text);
// True for an absolute "http://" or "https://" address with a host.
bool hraIsWebAddress(const std::string& text);

}  // namespace Corvelane::Streaming
