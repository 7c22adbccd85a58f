// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The actions every transport view offers (play/pause, stop, previous, next, shuffle, repeat,
// favourite, mute, volume, seeking with the position slider, the right-hand time's mode, the
// waveform), each one call of the player or of its transport bridge. The views call these and
// never change their own controls: the player's answer comes back through the bridge. The
// gestures that leave the player (the mini player, the queue and history pages, the device
// and volume settings) go to the window that installs them. Main thread.

#include "controller/lists/MenuItem.h"
#include "foundation/records/LinkItem.h"

#include <functional>
#include <memory>
#include <vector>

namespace Corvelane::Controller {
class PlaybackController;
class TransportBarBridge;
}

namespace Corvelane::Audio {
class HdAnalyzer;
}

namespace Corvelane::Ui {

class TransportActions {
public:
    explicit TransportActions(std::weak_ptr<Controller::PlaybackController> player = {});

    void playPause();
    void stop();
    // Starts the playing track again when more than two seconds of it have played.
    void seekPrevious();
    void seekNext();
    void switchShuffle();
    // off → all → one → off.
    void switchLoopPlayback();
    void toggleFavorite();
    // The add-to-playlist menu for the playing track, built again at each call; empty
    // without a player.
    std::vector<Controller::MenuItem> addToPlaylistMenu();
    void mute();
    // The slider's value, relative to the user's maximum level.
    void changeVolume(double value);
    // One control of the technical page: 1 the device's, 2 the software volume.
    void changeScopedVolume(int scope, double value);
    void decreaseVolume();
    void increaseVolume();
    // The position slider under the user's hand, in frames; the seek happens once, at release.
    void playPositionSliderMoved(double frames);
    void playingSongSeekPosition(double frames);
    void totalElapsedTimeSwitch();
    void toggleWaveformDisplay();

    std::function<void()> switchToMiniPlayer = [] {};
    std::function<void()> openPlayQueue = [] {};
    std::function<void()> openHistory = [] {};
    std::function<void()> openDeviceSelection = [] {};
    std::function<void()> openVolumeSettings = [] {};
    // The file-quality analysis of the playing track: started (false when nothing could be),
    // and the analyzer whose runs the technical page shows (null without one).
    std::function<bool()> startFileAnalysis = [] { return false; };
    std::function<std::shared_ptr<Audio::HdAnalyzer>()> fileAnalyzer = [] { return std::shared_ptr<Audio::HdAnalyzer>(); };
    // A click on the album, composer or artist line's link.
    std::function<void(const Data::LinkItem&)> openLink = [](const Data::LinkItem&) {};

    // The player the actions go to; null when there is none (any more).
    std::shared_ptr<Controller::PlaybackController> player() const { return m_player(); }

    // The mute button's accessibility text.
    static const char* muteButtonAccessibleText(bool muted);

private:
    std::shared_ptr<Controller::PlaybackController> m_player() const;
    Controller::TransportBarBridge* m_bridge() const;
    std::weak_ptr<Controller::PlaybackController> m_playerRef;
};

}  // namespace Corvelane::Ui
