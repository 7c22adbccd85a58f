// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the transport and signal-audit routes need of the player: the transport commands,
// the queue entry to jump to, the waveform of the playing track and its quality analysis.
// The application's playback controller implements it; the routes call the commands only
// from main-queue jobs, and read on their own threads only what is marked "any thread".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Remote {

// The finished analysis of a track's technical quality.
struct SignalAuditResult {
    std::string expectedQuality;
    std::string detectedQuality;
    bool qualityConfirmed = false;
    std::string computedBitDepth;
    bool bandwidthAsExpected = false;
    std::int32_t computedBandwidth = 0;  // hertz
    std::uint32_t fileSampleRate = 0;
    std::uint32_t plotSampleRate = 0;
    // The spectrum plot: frequency and amplitude per point.
    std::vector<std::pair<float, float>> spectrum;
    std::string bandwidthInfo;
    std::int32_t dcIssues = 0;
    std::string channelIssues;
    std::string comment;
};

// One analysis run. Any thread: the analysis updates it from its own thread.
class SignalAudit {
public:
    virtual ~SignalAudit() = default;
    // Null until the analysis has finished.
    virtual std::shared_ptr<const SignalAuditResult> result() const = 0;
    virtual bool running() const = 0;
    // Fraction done, 0 to 1 (the event's "percent" member carries it as it is).
    virtual double progress() const = 0;
};

class RemotePlayer {
public:
    virtual ~RemotePlayer() = default;

    // 0 stopped (or no audio system), 1 playing, 2 paused, 3 start pending, 4 stopping.
    // Main thread.
    virtual int playbackState() const = 0;
    // Pauses a playing track, resumes a paused one, starts the queue when nothing is loaded.
    // Main thread.
    virtual void pauseResume() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    // With `restartFirst`, a track played for more than two seconds starts again instead.
    // Main thread.
    virtual void previous(bool restartFirst) = 0;
    // Seconds into the playing track, finite and not negative; at or past its last second
    // the next track plays. Main thread.
    virtual void seek(double seconds) = 0;

    // Whether there is an audio output whose device offers a volume control. Main thread.
    virtual bool hasVolumeControl() const = 0;
    // 0 silent to 1 full, within the user's maximum level and the safe-volume ramp.
    // Main thread.
    virtual void setVolume(double linear) = 0;
    virtual void setMute(bool mute) = 0;
    // Sets (not toggles) shuffle; repeat 0 none, 1 all, 2 one. Main thread.
    virtual void setShuffle(bool on) = 0;
    virtual void setRepeatMode(int mode) = 0;

    // The number of entries a client may jump to: nothing without a queue, or with a queue
    // that mirrors another player's. Main thread.
    virtual std::optional<std::size_t> jumpableQueueLength() const = 0;
    // The title of the entry at that position as the client lists the queue. Main thread.
    virtual std::string queueEntryTitle(std::size_t position) = 0;
    // Plays the entry at that position, showing `infoLine` while it loads. Main thread.
    virtual void playQueueEntry(std::size_t position, const std::string& infoLine) = 0;

    // The waveform of the playing track: two numbers for each of 10000 columns, or null.
    // Any thread.
    virtual std::shared_ptr<const std::vector<double>> waveform() const = 0;

    // A track is loaded in the audio output. Main thread.
    virtual bool trackLoaded() const = 0;
    // Starts the analysis of the playing track; false when none was started. Main thread.
    virtual bool startSignalAudit() = 0;
    // The current analysis, null before the first. Any thread.
    virtual std::shared_ptr<const SignalAudit> signalAudit() const = 0;
};

// Play and pause as remote clients and the desktop's media controls send them: play resumes a
// paused track or starts the queue unless a track plays now or is starting (the toggle would
// have the start end paused); pause pauses only a track that plays now (not one that is
// starting or stopping). Main thread.
inline void playCommand(RemotePlayer& player)
{
    const int state = player.playbackState();
    if (state != 1 && state != 3) player.pauseResume();
}
inline void pauseCommand(RemotePlayer& player)
{
    if (player.playbackState() == 1) player.pauseResume();
}

}  // namespace Corvelane::Remote
