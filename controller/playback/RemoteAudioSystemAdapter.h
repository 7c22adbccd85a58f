// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playback controller's outputs as the remote audio routes see them: the devices each
// output knows, the device in use, and a switch to the preferred device.

#include "remote/settings/RemoteAudioSystem.h"

#include <functional>
#include <memory>

namespace Corvelane::Remote {
class NetworkRemoteControl;
}

namespace Corvelane::Controller {

class PlaybackController;

class RemoteAudioSystemAdapter final : public Remote::RemoteAudioSystem {
public:
    // The controller is looked up at each call: it comes and goes with the services.
    using PlaybackLookup = std::function<std::shared_ptr<PlaybackController>()>;
    explicit RemoteAudioSystemAdapter(PlaybackLookup playback);

    // Main thread, all of them.
    Remote::RemoteAudioDevices devices() const override;
    bool settingsLocked() const override;
    void selectAudioDevice(std::function<void()> done) override;
    bool chooseDevice(int kind, const std::string& uid, const std::string& modelUid, const std::string& name,
                      std::function<void()> done) override;
    void startUpnp() override;
    void rescanRenderers() override;
    void updateSelectedDevice(const std::function<void(Remote::RemoteDeviceSettings&)>& change) override;
    void audioSystemChanged() override;

private:
    PlaybackLookup m_playback;
};

// Every device change the player makes reaches the remote clients as the audio routes' own
// changes do (the desktop's refresh, then event D). Main thread.
void attachRemoteAudioSystem(PlaybackController& playback, std::weak_ptr<Remote::NetworkRemoteControl> remote);

}  // namespace Corvelane::Controller
