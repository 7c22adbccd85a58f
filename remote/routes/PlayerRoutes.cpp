// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlayerRoutes.h"

#include "remote/routes/SignalAuditRoutes.h"
#include "remote/routes/TransportRoutes.h"
#include "remote/routes/UndoRoutes.h"

namespace Corvelane::Remote {

// Hands the same server to the transport, undo and signal audit registrations in turn, and keeps
// no state itself.
void addPlayerRoutes(RemoteServer& server)
{
    addTransportRoutes(server);
    addUndoRoutes(server);
    addSignalAuditRoutes(server);
}

}  // namespace Corvelane::Remote
