// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes that edit the play queue: reorder, delete, prune and add a view's items.

namespace Corvelane::Remote {

class RemoteServer;

// Before the server starts.
void addQueueRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
