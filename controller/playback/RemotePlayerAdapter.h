// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playback controller as the remote routes see it, and the play status (S) events it
// sends to remote clients. One adapter lives as long as the remote control: it finds the
// controller again at every call, so a controller made or dropped later is followed.

#include "remote/routes/RemotePlayer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Corvelane::Remote {
class NetworkRemoteControl;
}

namespace Corvelane::Audio {
class HdAnalyzer;
}

namespace Corvelane::Controller {

class PlaybackController;

class RemotePlayerAdapter final : public Remote::RemotePlayer {
public:
    // Gives the controller, or null without one. Main thread.
    using ControllerSource = std::function<std::shared_ptr<PlaybackController>()>;

    // `auditProgress` (computing, percent) sends the signal-audit event to remote clients;
    // may be empty.
    explicit RemotePlayerAdapter(ControllerSource source, std::function<void(bool, double)> auditProgress = {});

    int playbackState() const override;
    void pauseResume() override;
    void stop() override;
    void next() override;
    void previous(bool restartFirst) override;
    void seek(double seconds) override;
    bool hasVolumeControl() const override;
    void setVolume(double linear) override;
    void setMute(bool mute) override;
    void setShuffle(bool on) override;
    void setRepeatMode(int mode) override;
    std::optional<std::size_t> jumpableQueueLength() const override;
    std::string queueEntryTitle(std::size_t position) override;
    void playQueueEntry(std::size_t position, const std::string& infoLine) override;
    std::shared_ptr<const std::vector<double>> waveform() const override;
    bool trackLoaded() const override;
    bool startSignalAudit() override;
    std::shared_ptr<const Remote::SignalAudit> signalAudit() const override;
    // The one analyzer of the playing file, which the window's analysis view shows too.
    std::shared_ptr<Audio::HdAnalyzer> analyzer() const { return m_audit; }

private:
    std::shared_ptr<PlaybackController> m_controller() const;

    ControllerSource m_source;
    // The analysis of the playing file; shown to remote clients once one was started.
    std::shared_ptr<Audio::HdAnalyzer> m_audit;
    std::atomic<bool> m_auditStarted{false};
};

// The play status a remote client is shown: status, shuffle, repeat mode and allowed
// actions, as the S event carries them.
struct RemotePlayStatus {
    int status = 0;
    bool shuffle = false;
    int loopMode = 0;
    unsigned allowedActions = 0;
    bool operator==(const RemotePlayStatus&) const = default;
};
RemotePlayStatus remotePlayStatus(const PlaybackController& controller);

// Sends S to the remote clients whenever the controller's status, shuffle, repeat mode or
// allowed actions change, and Q (with the play-queue view reloads) after every change
// notice of its queue. Main thread.
void attachRemotePlayStatus(const std::shared_ptr<PlaybackController>& controller,
                            std::weak_ptr<Remote::NetworkRemoteControl> remote);
// Sends the controller's S now (a client connected). Main thread.
void sendRemotePlayStatus(const PlaybackController& controller, Remote::NetworkRemoteControl& remote);
// What a client that connects or subscribes is brought up to date with, in this order: what
// plays (T), the play status (S), the position (P), the volume (V) and the load status (L),
// then the info line. Main thread.
void sendRemoteConnectBurst(PlaybackController& controller, Remote::NetworkRemoteControl& remote);

}  // namespace Corvelane::Controller
