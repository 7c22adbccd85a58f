// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player as desktop media controls see it: the MPRIS2 interfaces on the session bus
// under "org.mpris.MediaPlayer2.<name>". The bus runs on a thread of its own; what it asks is
// answered from the last published state (the position from the main queue, see
// MprisHandlers::position), and every command it receives is handed to the main queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Platform {

struct MprisState {
    std::string playbackStatus = "Stopped";  // Playing, Paused, Stopped
    std::string loopStatus = "None";         // None, Track, Playlist
    bool shuffle = false;
    double volume = 1.0;
    std::int64_t positionUs = 0;
    // An object path naming the queued item, stable while it stays queued.
    std::string trackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    std::int64_t lengthUs = 0;
    std::string title;
    std::string album;
    std::vector<std::string> artists;
    std::string url;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    // False while the user keeps the desktop's controls away from the player.
    bool canControl = true;
    // False while a volume set would not be heard: such a set is refused with an error.
    bool canSetVolume = true;

    bool operator==(const MprisState&) const = default;
};

// What the bus may ask of the player. Each runs on the main queue.
struct MprisHandlers {
    std::function<void()> play = [] {};
    std::function<void()> pause = [] {};
    std::function<void()> playPause = [] {};
    std::function<void()> stop = [] {};
    std::function<void()> next = [] {};
    std::function<void()> previous = [] {};
    std::function<void(std::int64_t offsetUs)> seek = [](std::int64_t) {};
    std::function<void(const std::string& trackId, std::int64_t positionUs)> setPosition = [](const std::string&,
                                                                                            std::int64_t) {};
    std::function<void(const std::string& loopStatus)> setLoopStatus = [](const std::string&) {};
    std::function<void(bool)> setShuffle = [](bool) {};
    std::function<void(double)> setVolume = [](double) {};
    // Where playback is now, in microseconds. The protocol never signals the position: a
    // client reads it whenever it wants it, and during play it must move between two
    // published states. Asked at each read of "Position"; empty: the published position.
    std::function<std::int64_t()> position;
};

class MprisServer {
public:
    // Connects to the session bus and takes the name; null (logged) when there is no session
    // bus or the name is taken.
    static std::unique_ptr<MprisServer> start(const std::string& name, const std::string& identity,
                                              MprisHandlers handlers);
    ~MprisServer();
    MprisServer(const MprisServer&) = delete;
    MprisServer& operator=(const MprisServer&) = delete;

    // Publishes the state; properties that changed are signalled (the position never is, as
    // the protocol asks). Any thread.
    void publish(const MprisState& state);
    // The position jumped. Any thread.
    void seeked(std::int64_t positionUs);
    // The application's own commands of the root object: "Raise" brings the window to the
    // front, "Quit" takes the program's ordinary quit (which saves first). Until they are
    // given, "CanRaise" and "CanQuit" are false and the calls do nothing. Each runs on the
    // main queue. Any thread.
    void setApplicationCommands(std::function<void()> raise, std::function<void()> quit);

    struct Impl;

private:
    explicit MprisServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
