// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's scripting object on the session bus: name "org.corvelane.Forge", object
// "/org/corvelane/Forge", interface "org.corvelane.Forge.Scripting". Other programs and
// scripts send transport commands, replace the playing or the next track, answer the popup
// shown, and read the player's state. Reads answer from the last published state (the position
// from the main queue, see ScriptingHandlers::position); commands go to the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Platform {

// Four-character codes, as integers whose bytes (most significant first) are the characters.
inline constexpr std::uint32_t kScriptStateStopped = 0x6B505353;  // kPSS
inline constexpr std::uint32_t kScriptStatePlaying = 0x6B505350;  // kPSP
inline constexpr std::uint32_t kScriptStatePaused = 0x6B505370;   // kPSp
inline constexpr std::uint32_t kScriptEventsNone = 0x6B45764E;     // kEvN
inline constexpr std::uint32_t kScriptEventsTrack = 0x6B457654;    // kEvT
inline constexpr std::uint32_t kScriptEventsPosition = 0x6B457650; // kEvP
inline constexpr std::uint32_t kScriptTrackFile = 0x6B54466C;      // kTFl
inline constexpr std::uint32_t kScriptTrackQobuz = 0x6B545142;     // kTQB
inline constexpr std::uint32_t kScriptTrackHra = 0x6B544852;       // kTHR
inline constexpr std::uint32_t kScriptTrackTidal = 0x6B545444;     // kTTD

struct ScriptingState {
    std::uint32_t playerState = kScriptStatePaused;
    double position = 0.0;
    std::string version;
    std::string url;
    std::string title;
    std::string artist;
    std::string album;
    double duration = 0.0;
    std::string cover;  // picture bytes; empty when none

    bool operator==(const ScriptingState&) const = default;
};

// The arguments of the two track commands, each absent when the caller left it out.
struct ScriptTrack {
    std::optional<std::uint32_t> type;
    std::optional<std::string> url;
    std::optional<std::int64_t> trackId;
};

// Each runs on the main queue.
struct ScriptingHandlers {
    // Where playback is now, in seconds, asked at each read of "PlayerPosition": between two
    // published states the position moves with the sound. Empty: the published position.
    std::function<double()> position;
    // "playpause", "stop", "pause", "resume", "nextTrack", "previousTrack", "backTrack".
    std::function<void(const std::string& command)> command = [](const std::string&) {};
    // The two track commands answer through `answer`, once, from any thread: empty when the
    // track is in place, otherwise why not, which the caller gets as a D-Bus error. The call
    // is answered only then, so a script's next command finds the track where it asked.
    using TrackAnswer = std::function<void(std::string error)>;
    std::function<void(const ScriptTrack&, TrackAnswer)> setPlayingTrack = [](const ScriptTrack&, TrackAnswer answer) {
        answer({});
    };
    std::function<void(const ScriptTrack&, TrackAnswer)> setNextTrack = [](const ScriptTrack&, TrackAnswer answer) {
        answer({});
    };
    // A finite, non-negative number of seconds (others are refused on the bus).
    std::function<void(double seconds)> setPosition = [](double) {};
    // A button of the popup shown on this computer, counted from 0 ("AnswerPopup"), for a
    // player nobody sits at: a pairing code shown there is cancelled from a script (the call
    // is answered once this has run).
    std::function<void(int button)> answerPopup = [](int) {};
};

class SessionBusConnection;

class ScriptingServer {
public:
    // Null (nothing logged here) without a session bus or when the name is taken.
    static std::unique_ptr<ScriptingServer> start(ScriptingHandlers handlers);
    ~ScriptingServer();
    ScriptingServer(const ScriptingServer&) = delete;
    ScriptingServer& operator=(const ScriptingServer&) = delete;

    // Publishes the state. With track events chosen, "PlayerStatusChanged" is signalled when
    // the state or the playing track changed; with position events also "PlayerPositionChanged"
    // when the position moved. Any thread.
    void publish(const ScriptingState& state);
    // The events chosen through "EventTypesReported" (kEvN, kEvT or kEvP). Any thread.
    std::uint32_t eventTypes() const;

    struct Impl;

private:
    explicit ScriptingServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
