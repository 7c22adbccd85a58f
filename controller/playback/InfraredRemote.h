// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The infrared remote control's buttons on the player, while the user has it switched on: a
// press of play pauses or resumes, left and right change the track and, held, seek in steps,
// up and down change the volume, held, in steps at a pace of their own. Main thread.

#include "platform/evdev/RemoteControlInput.h"

#include <chrono>
#include <memory>

namespace Corvelane::Controller {

class PlaybackController;

class InfraredRemote : public std::enable_shared_from_this<InfraredRemote> {
public:
    static std::shared_ptr<InfraredRemote> create(const std::shared_ptr<PlaybackController>& controller);
    ~InfraredRemote();
    // Starts or stops reading the receivers. Main thread.
    void setActive(bool on);
    bool active() const { return m_input != nullptr; }
    // One button's change. Main thread.
    void handle(const Platform::RemoteKeyEvent& event);

private:
    InfraredRemote() = default;
    void m_seekStep(PlaybackController& player, double seconds);

    std::weak_ptr<PlaybackController> m_controller;
    std::unique_ptr<Platform::RemoteControlInput> m_input;
    // A held left or right seeks instead of changing the track when it is let go.
    bool m_held = false;
    // On the dispatcher's clock: the last seek step, and the last volume step.
    std::chrono::steady_clock::time_point m_lastStep;
    std::chrono::steady_clock::time_point m_lastVolumeStep;
};

}  // namespace Corvelane::Controller
