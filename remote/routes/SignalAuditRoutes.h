// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes of the signal audit: a client starts the quality analysis of the playing
// track, polls for its result (progress goes out as M events while it runs) and reads the
// help text.

#include "remote/routes/RemotePlayer.h"

#include <string>

namespace Corvelane::Remote {

class RemoteServer;

// Registers POST /audioanalysis/signalaudit, GET .../results and GET .../help. Before the
// server starts.
void addSignalAuditRoutes(RemoteServer& server);

// The result object, its titles localized now.
std::string signalAuditResultJson(const SignalAuditResult& result);

}  // namespace Corvelane::Remote
