// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playback controller as the output engine sees it. Every call comes on the main thread;
// the engine holds the client weakly and does nothing when it is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Audio {

class SlotLoader;
struct AudioDeviceDescription;

class OutputClient {
public:
    virtual ~OutputClient() = default;
    // 0 loading started, 1 loading failed.
    virtual void onSlotStateChanged(int /*state*/) {}
    virtual void preloadIntoSlot(int /*slot*/, std::function<void(bool)> done) { done(false); }
    virtual void handleTrackChange(const std::shared_ptr<SlotLoader>& /*loader*/) {}
    virtual void refreshPlayingInfo(std::int64_t /*frame*/) {}
    virtual void onSlotFinished(int /*slot*/) {}
    // The playing slot ran dry while its source still owes frames (true), or has frames again
    // or ended (false).
    virtual void onOutputStarved(bool /*starved*/) {}
    // The output's deviceWaiting() may have changed. Main thread.
    virtual void onDeviceWaitingChanged() {}
    virtual void refreshVolumeDisplay() {}
    // The device reported a change of its own volume. Main thread.
    virtual void deviceVolumeChanged() { refreshVolumeDisplay(); }
    virtual void setPlayingFormat(std::uint32_t /*outputRate*/, std::uint32_t /*reportedRate*/, std::uint32_t /*bits*/,
                                  bool /*isDsd*/, std::uint64_t /*channelBitmap*/, std::uint32_t /*channels*/) {}
    // Stops playback; `reason` as the controller keeps it (1 error, 3 exclusive access never
    // confirmed, 4 format never arrived).
    virtual void stop(int /*reason*/) {}
    // The device in use went away while open: playback ends (as stop(1)), and the client
    // may say why.
    virtual void deviceLost() { stop(1); }
    // The device in use stopped answering a call into it and was given up: playback ends as
    // on deviceLost, and the client may say the device does not answer.
    virtual void deviceNotAnswering() { deviceLost(); }
    // The network renderer in use stopped answering and has left the device list: playback
    // ends as on deviceLost, and the client may say so under the renderer's `name`.
    virtual void rendererLost(const std::string& /*name*/) { stop(1); }
    // Another sender or application took the network renderer `name` in use: playback here
    // ends as on rendererLost, and the client may say who has it now.
    virtual void rendererTaken(const std::string& name) { rendererLost(name); }
    // The network renderer `name` has not answered a request that starts or changes playback
    // for some seconds and is still waited for (true), or it answered or was given up on
    // (false): the client may say so meanwhile.
    virtual void rendererStillWaiting(const std::string& /*name*/, bool /*waiting*/) {}
    // The network renderer in use did something by itself that playback goes on from (it
    // stopped, and the next track was sent to it): the client may say `text` (already
    // localised) where a renderer's loss is said.
    virtual void rendererNotice(const std::string& /*text*/) {}
    virtual void reloadCurrentTrack() {}
    // A network renderer confirmed a started stream; `started` is the output's started flag.
    virtual void onPlaybackStarted(bool /*started*/) {}
    // The device's play state changed by itself (0 stopped, 1 playing, 2 paused): a network
    // renderer paused or started again by its own remote control, or a pause or resume it
    // refused. The output's paused state already says so.
    virtual void notifyVolumeChanged(int /*playState*/) {}
    // The transport controls allowed now (63 all, 0 none).
    virtual void setTransportEnabled(int /*mask*/) {}
    virtual void setEngineRunning(bool /*running*/) {}
    // A network renderer failed in a way playback cannot go on from: playback stops and the
    // user is told `reason` (already localised). Main thread.
    virtual void showFatalPlaybackError(const std::string& /*reason*/) { stop(1); }
    // A message for the user: an alert title and text (already localised).
    virtual void showAlert(const std::string& /*title*/, const std::string& /*text*/) {}
    virtual void showInfoLine(const std::string& /*text*/) {}
    // True while a start is pending (the watch over a slow device acts only then).
    virtual bool startPending() const { return false; }
    // The system's device list changed (after the engine read it again when `refreshed`).
    virtual void reselectDevice(bool /*refreshed*/) {}
    // Applies the user's stored settings of the device's model to `device`. Any thread but
    // the library's database thread: a renderer's selection task applies them before the
    // renderer is shown selected.
    virtual void onDeviceSettingsChanged(AudioDeviceDescription& /*device*/) {}
    // Stores the device's settings and sends the changed ones to the user's account; `done`
    // always runs. Main thread.
    virtual void syncOnlineDeviceSettings(const AudioDeviceDescription& /*device*/, std::function<void()> done)
    {
        if (done) done();
    }
};

}  // namespace Corvelane::Audio
