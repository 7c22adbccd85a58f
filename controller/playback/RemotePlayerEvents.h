// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's events for remote clients beside the play status: what plays ("T"), the
// position ("P"), the volume ("V"), the info line and the load status of the play slots
// ("L"), sent through the remote control as the controller changes, and all of them at once
// to a client that has just connected. Main thread.

#include <memory>

namespace Corvelane::Remote {
class RemoteControl;
struct BufferLoadStatus;
}

namespace Corvelane::Audio {
struct TrackSlot;
}

namespace Corvelane::Controller {

class PlaybackController;

// The picture size a remote client gets in the now-playing document.
inline constexpr unsigned kRemoteArtworkSize = 600;

// Chains onto the controller's and its queue's notifications. Main thread.
void attachRemotePlayerEvents(const std::shared_ptr<PlaybackController>& controller,
                              std::weak_ptr<Remote::RemoteControl> remote);

// One event each, built from the controller's state now. Main thread.
void sendRemoteNowPlaying(PlaybackController& controller, Remote::RemoteControl& remote);
void sendRemotePosition(PlaybackController& controller, Remote::RemoteControl& remote);
void sendRemoteVolume(PlaybackController& controller, Remote::RemoteControl& remote);
void sendRemoteLoadStatus(PlaybackController& controller, Remote::RemoteControl& remote);
// What a play slot holds of its track: its first frame, the end of what it loaded, and whether
// it loaded all; the load status and the window's position slider show it. Main thread.
Remote::BufferLoadStatus slotLoadStatus(const Audio::TrackSlot& slot);

}  // namespace Corvelane::Controller
