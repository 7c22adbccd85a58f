// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Cast receiver as an output of the engine: the gapless server serves the play slots as one
// endless WAVE file, and this output makes the receiver's Default Media Receiver play it,
// follows its player state and hands its play position back to the server.
//
// Threads: the engine's calls come on the main thread; replies and status reports on the Cast
// client's handler queue; the restart, the stop's wait, the start watchdog and the position
// poll on pool threads. Everything that reaches the controller is posted to the main queue.

#include "renderers/cast/CastClient.h"
#include "renderers/cast/DeviceScanner.h"
#include "renderers/gapless/GaplessStreamServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Renderers {

class ChromecastSender : public GaplessStreamServer {
public:
    ChromecastSender(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory,
                     std::shared_ptr<Chromecast::ReceiverPins> pins);
    ~ChromecastSender() override;

    static constexpr std::uint64_t kMaxSlotBufferBytes = 2055307219;
    static constexpr std::uint64_t kMaxServedBytes = 2147467263;
    // The Cast connection's port is the announced one; the receiver's HTTPS server is here.
    int receiverHttpsPort = 8443;

    // --- the engine's interface ------------------------------------------------------------
    std::uint64_t maxBufferBytes() const override;
    int outputKind() const override { return 3; }
    bool isLocalOutput() const override { return false; }
    void playSlot(int slot, const std::function<void(bool)>& done) override;
    bool supportsSlotSplice() const override { return false; }
    bool start() override { return startPlayback() == 0; }
    int startPlayback() override;
    bool stop() override;
    bool setPaused(bool paused) override;
    bool isPaused() const override;
    void openDevice(const std::string& uid, const std::string& modelUid,
                    const std::function<void(bool, const std::string&)>& done) override;
    void acquireDevice(const std::function<void(int)>& done) override;
    double volumeScalar(int kind) const override;
    void setVolumeScalar(int kind, double level) override;
    double minimumVolumeScalar(int) const override { return 0.01; }
    void setMute(bool mute, int scope) override;
    bool isMuted(int scope) const override;
    void shutdown(bool quick) override;
    // The engine started loading the following track into `slot`: chained behind the playing
    // track in the served file when its format allows. While the receiver is still being
    // given the playing track, the served format is not known yet: the chaining waits for the
    // load to be confirmed. Main thread.
    void prepareNextTrack(int slot, bool gapless) override;
    // Also while the connection to the receiver is being made again: nothing is known to play.
    bool deviceWaiting() const override;

    // --- what the gapless server asks of a renderer ----------------------------------------
    void onReadResult(bool starved, std::int64_t playedFrames) override;
    void setPlayingBuffer(AllocateTrack allocateTrack, Done done) override;
    void loadStream(std::int64_t trackId, Done done) override;
    void seekStream(Done done, double seconds) override;
    void pollPosition() override;
    std::uint64_t maxStreamBytes(bool) const override { return kMaxServedBytes; }
    // While the receiver plays (or buffers) a stream of this output that is not being
    // stopped: its play point may go unheard for a while (a status late, the connection
    // being made again) while it plays on from what it holds.
    bool playsOnUnheard() const override;

    // --- devices -----------------------------------------------------------------------------
    // The scanner's list became the device list (any thread).
    void onDevicesChanged();
    // Starts discovery (main thread); the scanner's reports rebuild the device list.
    void startDiscovery();
    // The start error of a receiver that did not open its media receiver (refused, or no
    // answer to the launch).
    static constexpr int kLaunchFailed = 8;
    // Launches the receiver application: 0 on success, 2 without a usable session,
    // kLaunchFailed when the receiver did not start it.
    void launch(bool reconnect, std::function<void(int)> done);
    void releaseDevice();

    // The diagnostics text: the preferred and selected device, the running format, and the
    // receivers found (only these when `brief`).
    std::string describeDevice(bool brief) const override;

    // The served file's address for a track id, and the track id a receiver's contentId names.
    std::string contentUrl(std::int64_t trackId) const;
    static std::int64_t trackIdOfContent(const std::string& contentId);
    // The wait before the next poll after a status at `seconds`: realigned to whole seconds.
    static std::int64_t pollDelayMs(double seconds);

    // --- state (read by tests and the controller's views) ----------------------------------
    std::shared_ptr<Chromecast::Networking::DeviceScanner> scanner;
    std::shared_ptr<Chromecast::Client> client() const;
    std::optional<Chromecast::ReceiverApplication> application() const;
    std::atomic<std::int64_t> mediaSessionId{0};
    std::atomic<int> playerState{3};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> starvedReads{0};
    std::atomic<std::int64_t> starvedPosition{0};
    std::atomic<bool> stoppedOnStarvation{false};
    std::atomic<bool> restarting{false};
    // Another sender loaded its media on the receiver, or another application took it: what
    // runs there now is not this output's, and is never stopped by it. Cleared by a launch.
    std::atomic<bool> takenOver{false};
    // A LOAD sent and not answered yet (neither taken nor refused).
    std::atomic<bool> loadUnanswered{false};
    // The wait for the receiver's first request ended while the LOAD was unanswered: its
    // answer decides what is said (a refusal or time-out its own words, a taken one that the
    // receiver never asked for the music).
    std::atomic<bool> noRequestDue{false};
    // The LOAD was refused or timed out: its own words are said, never a firewall's. Set
    // before the answer clears `loadUnanswered`, so the wait's end never reads neither.
    std::atomic<bool> loadRefused{false};
    // The slot announced while a restart was under way, chained once the restart is done.
    // Main thread.
    std::optional<int> pendingNextSlot;
    bool discoveryActive = false;
    // Steps the position poll has begun (diagnostics).
    std::atomic<std::uint64_t> pollSteps{0};

    // Time limits (milliseconds); tests shorten them.
    std::int32_t firstRequestWaitMs = 4000;
    std::int32_t stopWaitMs = 5000;
    std::int32_t restartStopWaitMs = 8000;
    std::int32_t statusWaitMs = 1500;
    // A receiver that reports buffering this long without playing is said to be waited for;
    // one that still has not played this long after it began buffering is given up on.
    std::int32_t bufferingNoticeMs = 5000;
    std::int32_t bufferingLimitMs = 15000;
    static constexpr int kStarvedReadsTolerated = 10;

private:
    // A start asked for while a stop was still closing the receiver's application: launched
    // once that is over, or the close would take the new application down with the old one.
    // Main thread.
    std::function<void(int)> m_acquireAfterRelease;
    std::shared_ptr<ChromecastSender> m_self();
    void m_installClientHandlers(const std::shared_ptr<Chromecast::Client>& client,
                                 const std::function<void(bool, const std::string&)>& done);
    void m_onCapabilities(bool answered);
    // Ends playback in the words of a receiver that never asked for the music. Main thread.
    void m_tellNoRequest();
    void m_onMediaStatus(const Chromecast::MediaStatus& status);
    // A status of media that plays and is not this output's: other content, or another media
    // session once this output's own load was answered. Handler queue.
    bool m_foreignMedia(const Chromecast::MediaStatus& status) const;
    // A status of another media session than the one this output's answered load started.
    bool m_otherSession(const Chromecast::MediaStatus& status) const;
    // A status that speaks of this output's media session: sent by the transport of the
    // application it launched, and of its session (or, while a load is unanswered, of one
    // that plays and may be the load's). Handler queue.
    bool m_fromOurTransport(const Chromecast::MediaStatus& status) const;
    bool m_ofOurSession(const Chromecast::MediaStatus& status) const;
    // Playback here ends, said by the receiver's name, leaving what now runs there alone.
    // Any thread.
    void m_onTakenOver(const std::string& why);
    // The receiver went idle with neither a stop nor a restart asked of it: said by its name,
    // and the next track sent to it in a new file, or playback ends. Main thread.
    void m_onStoppedByItself();
    // The receiver's player state became `state`: a spell of buffering is watched, any other
    // state ends the watch. Any thread.
    void m_watchBuffering(int state);
    // The spell of buffering numbered `spell` lasted its notice's time (`giveUp` false) or
    // its limit. Main thread.
    void m_onBufferingTooLong(std::uint64_t spell, bool giveUp);
    // The session is up again on a new connection: the media session goes on where the
    // receiver kept it, or is loaded again at the play position (the application launched
    // again first when the receiver lost it too). Any thread.
    void m_resumeMediaSession();
    // Loads the playing slot's file anew and seeks it to `frame`. Main thread.
    bool m_reloadPlayingSlot(std::int64_t frame);
    // A LOAD sent and not answered yet, with what waits on its answer.
    struct PendingLoad {
        std::uint64_t number = 0;
        std::int64_t trackId = -1;
        Done done;
    };
    // Ends the wait of the pending load `number` with the receiver's answer (taken, with its
    // media session, or refused); nothing when it ended already. Any thread.
    void m_settleLoad(std::uint64_t number, bool taken, std::int64_t sessionId);
    // Runs what waited on a load once it is answered. Any thread.
    void m_loadAnswered(Done done, bool taken);
    // The pending loads sent before the connection last dropped, oldest first, taken out of
    // the wait: their answers went with that connection.
    std::vector<PendingLoad> m_takeLoadsLostAtDrop();
    // The session found on the new connection decides the loads the drop took: the receiver
    // plays the newest one's file (they are taken), or they are sent again. Main thread.
    void m_settleLoadsLostAtDrop(std::vector<PendingLoad> lost, const std::optional<Chromecast::MediaStatus>& ours);
    void m_completeDeviceStop();
    void m_closeClient();
    bool m_usable() const;
    // Kind 1 (bit 0) and kind 2 (bit 1) reach the receiver's volume when the device allows.
    bool m_receiverVolumeKind(int kind) const;
    static void m_pollLoop(const std::weak_ptr<ChromecastSender>& weak, std::uint64_t generation);
    // One wait and one status request of the poll; false once the poll is to end.
    bool m_pollStep(std::uint64_t generation, std::int64_t& c);
    // The receiver listed no media session in answer to a status request sent with the load
    // numbered `loads` answered and `drops` drops so far: when nothing was loaded, lost or
    // stopped since, this output's session is gone (another application ended it). Handler
    // queue.
    void m_onNoMediaSession(std::uint64_t loads, std::uint64_t drops);
    void m_tellController(std::function<void(Audio::OutputClient&)> call);

    // The watch over a spell of buffering, and the number of the spell it watches.
    Util::DelayedCall m_bufferingNotice;
    Util::DelayedCall m_bufferingGiveUp;
    std::atomic<std::uint64_t> m_bufferingSpell{0};

    std::mutex m_loadMutex;
    std::map<std::uint64_t, PendingLoad> m_pendingLoads;
    std::uint64_t m_loadNumber = 0;
    // The number of the last load sent when the connection last dropped.
    std::atomic<std::uint64_t> m_loadsBeforeDrop{0};
    // Drops of the connection so far, and whether the media session is being taken up again
    // after the last one: until it is, what the receiver lists says nothing of this output's.
    std::atomic<std::uint64_t> m_drops{0};
    std::atomic<bool> m_resuming{false};

    std::shared_ptr<Chromecast::ReceiverPins> m_pins;
    mutable std::mutex m_stateMutex;
    std::shared_ptr<Chromecast::Client> m_client_;
    std::optional<Chromecast::ReceiverApplication> m_application;

    // The position poll: runs while m_pollGeneration equals its own; stop() moves it on and
    // wakes the poll wherever it waits (a condition variable, never a mutex used as a signal).
    std::mutex m_pollMutex;
    std::condition_variable m_pollWake;
    std::uint64_t m_pollGeneration = 0;
    bool m_pollRunning = false;
};

}  // namespace Corvelane::Renderers
