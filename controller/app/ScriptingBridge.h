// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player as scripts and other programs drive it over the session bus: transport
// commands, replacing the playing or the next track by a file or a streaming track, and the
// state of the player and its playing track. Main thread.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {
class ScriptingServer;
struct ScriptTrack;
struct ScriptingState;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

class LocalPlayQueue;
class PlaybackController;

// How a track command is answered: empty when done, otherwise why not.
using ScriptTrackAnswer = std::function<void(std::string error)>;

// A track a script chose put into the queue in place of the playing entry (its stored index,
// also with shuffle on); playing goes on there when the output is busy, otherwise the queue
// waits at its start. An empty queue gets the track without playing.
void applyScriptPlayingTrack(LocalPlayQueue& queue, const Data::Track& track, bool outputBusy);
// The queue becomes the playing track (when there is one) followed by the given track. False
// when it already was just that, the same file following the playing track: nothing changed,
// and a load of that track under way goes on.
bool applyScriptNextTrack(LocalPlayQueue& queue, const Data::Track& track);

class ScriptingBridge : public std::enable_shared_from_this<ScriptingBridge> {
public:
    // Takes the bus name; null without a session bus or when it is taken. `answerPopup`
    // presses a button of the popup shown on this computer.
    static std::shared_ptr<ScriptingBridge> attach(const std::shared_ptr<PlaybackController>& controller,
                                                   std::function<void(int button)> answerPopup = {});
    ~ScriptingBridge();

    // What the bus shows of the player now.
    Platform::ScriptingState state() const;
    // Where playback is now, in seconds; 0 without a started output.
    double position() const;
    void refresh();

    // The commands, also for tests without a bus.
    void command(const std::string& name);
    // Each answers once, from the main thread: empty when the track is in place, otherwise
    // why not (no such file, not audio, too late for the next track). Main thread.
    void setPlayingTrack(const Platform::ScriptTrack& track, ScriptTrackAnswer answer);
    void setNextTrack(const Platform::ScriptTrack& track, ScriptTrackAnswer answer);
    void setPosition(double seconds);

    // The two ways a found track is applied to the local queue; empty, or why it was not.
    std::string applyPlayingTrack(const Data::Track& track);
    std::string applyNextTrack(const Data::Track& track);

private:
    ScriptingBridge() = default;
    void m_lookUp(const Platform::ScriptTrack& track, bool playing, ScriptTrackAnswer answer);

    std::weak_ptr<PlaybackController> m_controller;
    std::unique_ptr<Platform::ScriptingServer> m_server;
    // The playing track's texts, read once per track: its album comes from the database.
    struct NowPlaying;
    mutable std::unique_ptr<NowPlaying> m_nowPlaying;
};

}  // namespace Corvelane::Controller
