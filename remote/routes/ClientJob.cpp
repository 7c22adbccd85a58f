// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/ClientJob.h"

#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"

namespace Corvelane::Remote {

// Holds the control weakly and the token by value, so the queued task checks both when it runs;
// exactly one of `job` and `gone` is called.
void runClientJob(RemoteServer& server, std::string token, std::function<void(NetworkRemoteControl&)> job,
                  std::function<void()> gone)
{
    Dispatch::runOnMain([owner = server.owner().weakSelf(), token = std::move(token), job = std::move(job),
                         gone = std::move(gone)] {
        // Asked for anew through the control: the `server` argument is not captured, as it may no
        // longer exist by then.
        const auto self = owner.lock();
        const auto server = self ? self->currentServer() : nullptr;
        if (!server || !server->findClientByToken(token)) {
            gone();
            return;
        }
        job(*self);
    });
}

}  // namespace Corvelane::Remote
