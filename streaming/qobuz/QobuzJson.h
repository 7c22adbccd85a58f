// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Qobuz readers share beyond the streaming clients' reply document
// (streaming/client/ReplyJson.h): the ids the service writes as integers or strings.

#include "foundation/records/JsonAccess.h"
#include "streaming/client/ReplyJson.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Streaming {

// An id the service writes as an integer (signed 64 bits) or a string, as text: the integer
// in decimal, the string as it stands; nothing for any other kind or a missing member.
std::optional<std::string> qobuzIdText(const Data::JsonValue* value);

// The error every reader throws for a reply it cannot use: "json error".
[[noreturn]] void qobuzJsonError();

// The most items a search or an artist's playlist search asks for at once.
constexpr std::int64_t kQobuzSearchLimit = 20;

}  // namespace Corvelane::Streaming
