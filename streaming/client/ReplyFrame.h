// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a streaming client reads one reply: inside a guard that turns every failure (transfer,
// a body that is not a JSON object, an unusable member, a throwing reader) into one log line
// and the failure result, so the caller's callback runs once, outside the guard.

#include "foundation/records/JsonTypes.h"
#include "streaming/client/ReplyJson.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Streaming {

using ReplyLog = std::function<void(const std::string& line)>;

// The log texts of one call.
struct CallTexts {
    std::string error;      // followed by the status (and " exception: " and the text)
    std::string jsonError;  // the reply is no JSON object, or `read` found it unusable
};

// What the caller receives: `read`'s answer, or `failure` after one log line. `read` may log
// its own, more precise line and answer nothing with `logged` set. Any thread.
template <typename Result>
Result readReply(const ReplyLog& log, const CallTexts& texts, bool ok, std::int32_t status, std::size_t length,
                 const std::uint8_t* data,
                 const std::function<std::optional<Result>(const Data::JsonValue& root, bool& logged)>& read,
                 Result failure)
{
    const std::string statusText = std::to_string(status);
    if (!ok) {
        log(texts.error + statusText);
        return failure;
    }
    try {
        const ReplyDocument document(data, length);
        const Data::JsonValue* root = document.object();
        std::optional<Result> result;
        bool logged = false;
        if (root) result = read(*root, logged);
        if (!result) {
            if (!logged) log(texts.jsonError);
            return failure;
        }
        return std::move(*result);
    } catch (const std::exception& error) {
        log(texts.error + statusText + " exception: " + error.what());
    } catch (...) {
        log(texts.error + statusText);
    }
    return failure;
}

}  // namespace Corvelane::Streaming
