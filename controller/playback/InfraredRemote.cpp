// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/InfraredRemote.h"

#include "controller/playback/PlaybackController.h"
#include "platform/dispatch/Dispatch.h"

#include <utility>

namespace Corvelane::Controller {

namespace {

constexpr double kSeekStepSeconds = 10.0;
// The kernel repeats a held button every few tens of milliseconds: one seek step per half
// second of holding.
constexpr std::chrono::milliseconds kSeekStepEvery{500};
// A held volume button steps at the remote-control core's own repeat period, however fast
// the receiver repeats: a keyboard-like one repeats thirty times a second.
constexpr std::chrono::milliseconds kVolumeStepEvery{125};

// The dispatcher's clock, which tests may replace.
Dispatch::TimePoint now()
{
    return Dispatch::MainQueue::instance().now();
}

}  // namespace

std::shared_ptr<InfraredRemote> InfraredRemote::create(const std::shared_ptr<PlaybackController>& controller)
{
    std::shared_ptr<InfraredRemote> remote(new InfraredRemote());
    remote->m_controller = controller;
    return remote;
}

InfraredRemote::~InfraredRemote() = default;

void InfraredRemote::setActive(bool on)
{
    if (!on) {
        m_input.reset();
        return;
    }
    if (m_input)
        return;
    std::weak_ptr<InfraredRemote> weak = weak_from_this();
    m_input = std::make_unique<Platform::RemoteControlInput>([weak](const Platform::RemoteKeyEvent& event) {
        Dispatch::runOnMain([weak, event] {
            // A button read just before the switch went off does nothing.
            if (const auto remote = weak.lock(); remote && remote->active())
                remote->handle(event);
        });
    });
}

void InfraredRemote::handle(const Platform::RemoteKeyEvent& event)
{
    const auto player = m_controller.lock();
    if (!player)
        return;
    using Key = Platform::RemoteKey;
    using Change = Platform::RemoteKeyEvent::Change;
    switch (event.key) {
    case Key::volumeUp:
    case Key::up:
    case Key::volumeDown:
    case Key::down: {
        if (event.change == Change::released)
            return;
        const auto at = now();
        if (event.change == Change::held && at - m_lastVolumeStep < kVolumeStepEvery)
            return;
        m_lastVolumeStep = at;
        if (event.key == Key::volumeUp || event.key == Key::up)
            player->volumeUp();
        else
            player->volumeDown();
        return;
    }
    case Key::next:
    case Key::right:
    case Key::previous:
    case Key::left: {
        const bool forward = event.key == Key::next || event.key == Key::right;
        if (event.change == Change::pressed) {
            m_held = false;
            m_lastStep = now();
        } else if (event.change == Change::held) {
            const auto at = now();
            if (at - m_lastStep >= kSeekStepEvery) {
                m_held = true;
                m_lastStep = at;
                m_seekStep(*player, forward ? kSeekStepSeconds : -kSeekStepSeconds);
            }
        } else if (!std::exchange(m_held, false)) {
            if (forward)
                player->next();
            else
                player->previous();
        }
        return;
    }
    case Key::playPause:
    case Key::play:
    case Key::pause:
    case Key::select:
        if (event.change == Change::released) player->playPause();
        return;
    case Key::stop:
        if (event.change == Change::released) player->stop();
        return;
    case Key::other: return;
    }
}

void InfraredRemote::m_seekStep(PlaybackController& player, double seconds)
{
    // Before the start the step is not taken; past the end the player moves to the next track.
    const double target = player.playingPosition() + seconds;
    if (target >= 0)
        player.seek(target);
}

}  // namespace Corvelane::Controller
