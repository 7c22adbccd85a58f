// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/TransportActions.h"

#include "controller/actions/TrackActions.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"

#include <cmath>
#include <utility>

namespace Corvelane::Ui {

// Passes what the transport views ask for on to the player or to its transport bridge. Each action
// looks the player up through a weak reference at the moment it is called, so one that comes after
// the player has gone does nothing or gives an empty menu. Slider numbers are checked before they
// reach the player itself.
TransportActions::TransportActions(std::weak_ptr<Controller::PlaybackController> player)
    : m_playerRef(std::move(player))
{
}

std::shared_ptr<Controller::PlaybackController> TransportActions::m_player() const
{
    // The shared pointer keeps the player alive while the caller holds it, so callers keep it in a
    // local for the length of their call.
    return m_playerRef.lock();
}

// The raw pointer keeps nothing alive: it is valid only while the player holds its bridge, so look
// it up at each call and don't store it.
Controller::TransportBarBridge* TransportActions::m_bridge() const
{
    auto p = m_player();
    return p ? p->transportBar.get() : nullptr;
}

void TransportActions::playPause()
{
    if (auto p = m_player()) p->playPause();
}

void TransportActions::stop()
{
    if (auto p = m_player()) p->stop();
}

void TransportActions::seekPrevious()
{
    if (auto p = m_player()) p->previous(true);
}

void TransportActions::seekNext()
{
    if (auto p = m_player()) p->next();
}

void TransportActions::switchShuffle()
{
    if (auto p = m_player()) p->setShuffle(!p->shuffleActive);
}

void TransportActions::switchLoopPlayback()
{
    // The modes run 0, 1, 2 and wrap: (2 + 1) % 3 is 0 again.
    if (auto p = m_player()) p->setRepeatMode((p->repeatMode + 1) % 3);
}

void TransportActions::toggleFavorite()
{
    if (auto* bridge = m_bridge()) Controller::toggleFavorite(bridge->trackActions);
}

std::vector<Controller::MenuItem> TransportActions::addToPlaylistMenu()
{
    auto* bridge = m_bridge();
    return bridge ? Controller::showAddToPlaylistMenu(bridge->trackActions) : std::vector<Controller::MenuItem>{};
}

void TransportActions::mute()
{
    if (auto* bridge = m_bridge()) bridge->toggleMute();
}

void TransportActions::changeVolume(double value)
{
    // NaN and infinite values are dropped. Scope 0 is reached only from here: changeScopedVolume()
    // refuses it.
    if (auto p = m_player(); p && std::isfinite(value)) p->setVolume(0, value);
}

void TransportActions::changeScopedVolume(int scope, double value)
{
    if (auto p = m_player(); p && std::isfinite(value) && (scope == 1 || scope == 2)) p->setVolume(scope, value);
}

void TransportActions::decreaseVolume()
{
    if (auto p = m_player()) p->volumeDown();
}

void TransportActions::increaseVolume()
{
    if (auto p = m_player()) p->volumeUp();
}

void TransportActions::playPositionSliderMoved(double frames)
{
    if (auto* bridge = m_bridge()) bridge->sliderDragged(frames);
}

void TransportActions::playingSongSeekPosition(double frames)
{
    auto p = m_player();
    auto* bridge = m_bridge();
    if (!p || !bridge) return;
    // Ended before the checks below, so a release with no known rate or a bad position still
    // finishes the drag, only without a seek.
    bridge->finishSliderDrag(frames);
    const std::uint32_t rate = bridge->viewState.frameRate;
    if (rate == 0 || !std::isfinite(frames) || frames < 0) return;
    logMessage("Position slider seek to " + std::to_string(std::lround(frames / rate)) + " s", Util::LogDebug);
    // The player takes seconds: 441000 frames at a rate of 44100 give 10.
    p->seek(frames / rate);
}

void TransportActions::totalElapsedTimeSwitch()
{
    if (auto* bridge = m_bridge()) bridge->switchTimeDisplay();
}

void TransportActions::toggleWaveformDisplay()
{
    auto* bridge = m_bridge();
    if (!bridge) return;
    // Any stored value but 0 counts as on, so the switch then writes 0.
    const bool on = Util::UserDefaults::getInteger("WaveformDisplay") == 0;
    Util::UserDefaults::setInteger("WaveformDisplay", on ? 1 : 0);
    bridge->setWaveformDisplay(on);
}

const char* TransportActions::muteButtonAccessibleText(bool muted)
{
    return muted ? "Volume Mute Button: now muted" : "Volume Mute button: now not muted";
}

}  // namespace Corvelane::Ui
