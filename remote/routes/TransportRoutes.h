// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes through which a client drives the player: play, pause, stop, next, previous,
// seek, volume, mute, shuffle, repeat, a jump to a queue entry, and the waveform of the
// playing track. The commands run as main-queue jobs; the client sees their effects in the
// player events, not in the replies.

#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

// Registers the twelve routes under "/transport". Before the server starts.
void addTransportRoutes(RemoteServer& server);

// {"totalwidth":10000,"data":[...]} with every number cut (not rounded) to four decimal
// places; "{}" without a waveform.
std::string waveformJson(const std::shared_ptr<const std::vector<double>>& waveform);

}  // namespace Corvelane::Remote
