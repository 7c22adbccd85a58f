// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's routes as one family: transport and waveform, undo and redo, signal audit.

namespace Corvelane::Remote {

class RemoteServer;

// Registers every route of the family. Before the server starts.
void addPlayerRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
