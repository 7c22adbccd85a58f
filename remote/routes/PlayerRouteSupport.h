// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the player routes share: reaching the host's player from a main-queue job, the
// malformed-request answer and the reading of boolean and real form values.

#include "remote/routes/RemotePlayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Platform::Web {
class Response;
}

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteServer;

// The host's player, or null without one. Main thread.
std::shared_ptr<RemotePlayer> playerOf(NetworkRemoteControl& control);

// Runs `job` on the main queue with the remote control; a control gone by then runs
// nothing, and what the job captured (a reply writer among it) is let go. Any thread.
void postControlJob(RemoteServer& server, std::function<void(NetworkRemoteControl&)> job);

// Logs "RemoteServer: received malformed <path> request" at error level and answers 400.
void answerMalformed(Platform::Web::Response& response, const std::string& path);

// True for "1" and "true" in any letter case; false for every other text and for none.
bool readFormBoolean(const std::optional<std::string>& text);

// A real number the way the standard conversion reads it (blanks first, the longest
// number prefix, the rest ignored); nothing when there is no prefix, it is out of range, or
// it is not finite ("inf", "nan"), which no player value can be.
std::optional<double> readFiniteReal(const std::optional<std::string>& text);

}  // namespace Corvelane::Remote
