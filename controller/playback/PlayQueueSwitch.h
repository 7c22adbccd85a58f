// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which queue the player plays from, and how a request to change it ended.

namespace Corvelane::Controller {

// 0 the player's own queue, 1 the mirror of an external player's queue, 2 a network
// renderer's (a name only: it has no queue of its own).
enum class PlayQueueMode : int { local = 0, itunes = 1, upnpRenderer = 2 };

enum class QueueSwitch {
    done,             // switched (or, for the renderer mode, told) at once
    waitingForStop,   // switches when the output reports it stopped
    alreadyActive,    // that queue is the current one; the completion is not called
    ignored,          // another switch waits for a stop; the completion is not called
    unavailable,      // no mirror can be made here; the current queue stays
};

// "local", "itunes", "upnpRenderer"; "unknown" outside the three.
const char* playQueueModeName(PlayQueueMode mode);

}  // namespace Corvelane::Controller
