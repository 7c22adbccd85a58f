// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlayerRouteSupport.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace Corvelane::Remote {

// Carries a player request from its route to the main queue and reads form values for it.
// postControlJob passes the remote control to a job there, and the job can ask playerOf for the
// player. A host without a player callback gives null, so callers have a single test to make.
std::shared_ptr<RemotePlayer> playerOf(NetworkRemoteControl& control)
{
    return control.host().player ? control.host().player() : nullptr;
}

void postControlJob(RemoteServer& server, std::function<void(NetworkRemoteControl&)> job)
{
    // Only a weak reference waits in the queue, so a pending job does not keep the remote control
    // alive; the lock holds it while the job runs.
    Dispatch::runOnMain([owner = server.owner().weakSelf(), job = std::move(job)] {
        if (const auto self = owner.lock()) job(*self);
    });
}

void answerMalformed(Platform::Web::Response& response, const std::string& path)
{
    logMessage("RemoteServer: received malformed " + path + " request", Util::LogError);
    response.write(400);
}

bool readFormBoolean(const std::optional<std::string>& text)
{
    if (!text) return false;
    std::string lower = *text;
    // tolower is undefined for negative values, which bytes above 127 become where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true";
}

std::optional<double> readFiniteReal(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // from_chars takes no plus sign, and reads without the C library's locale.
    if (begin != end && *begin == '+' && begin + 1 != end && *(begin + 1) != '-') ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // "12abc" gives 12, while "+-3" stops at the plus sign and gives nothing.
    if (error != std::errc() || stop == begin || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace Corvelane::Remote
