// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work a route hands to the main queue for one client: it runs there only while the
// remote control lives and the client's token is still valid; otherwise `gone` runs, so a
// request overtaken by a logout or a stop is still answered.

#include <functional>
#include <string>

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteServer;

void runClientJob(RemoteServer& server, std::string token, std::function<void(NetworkRemoteControl&)> job,
                  std::function<void()> gone);

}  // namespace Corvelane::Remote
