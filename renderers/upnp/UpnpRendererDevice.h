// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio output for UPnP/DLNA media renderers on the local network. It plays nothing
// itself: the two play slots are served by the UPnP library's web server under
// "/corvelane", and the renderer is told by AVTransport actions what to fetch and when to
// play, pause, seek and stop. Each track is its own address, the next one announced ahead
// with SetNextAVTransportURI (or set after the renderer stops when it cannot take one); in
// universal gapless mode the renderer gets one endless stream from GaplessStreamServer.
//
// Threads: the engine calls in on the main thread; every exchange with the renderer runs on
// a worker of the global queue (the library's SOAP time-out is a fixed 30 s, which must never
// freeze the main thread), and results reach the engine's client on the main queue. The
// library's own threads deliver discovery, events and the web server's file requests.
// Tasks hold the device weakly and do nothing once it is gone.

#include "platform/upnp/UpnpStack.h"
#include "renderers/gapless/GaplessStreamServer.h"
#include "renderers/upnp/StopEvent.h"
#include "renderers/upnp/UpnpAvTransport.h"
#include "renderers/upnp/UpnpServices.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Renderers {

// One served address of a slot's track: `startByte` into the track's output data, and the
// data length when the track was cut into several addresses (0: to the end).
struct UpnpUriChunk {
    std::int64_t id = 0;
    std::int32_t slot = 0;
    std::int64_t startByte = 0;
    std::int64_t chunkBytes = 0;
};

inline constexpr std::int64_t kUpnpUriIdWrap = 4096;
// The largest data length of one address: 16384 below the signed 32-bit and 64-bit maxima.
inline constexpr std::int64_t kUpnpPcmLimit = 2147467263;
inline constexpr std::int64_t kUpnpDsdLimit = 9223372036854759423;

// The transport controls offered for a renderer's action bits: STOP, PLAY, PREVIOUS and NEXT
// always, SEEK also when it seeks by bytes. Play stays offered while the renderer plays (most
// list no PLAY then), as a local output's does: the desktop refuses a Stop while Play is not
// offered, and the player's own Play only resumes or starts what the renderer is given.
inline int upnpPublishedActions(std::uint32_t actions)
{
    return static_cast<int>(actions | ((actions >> 1) & 0x20) | 0x1B);
}

// The transport controls of a stopped player: STOP, PLAY, PAUSE, PREVIOUS and NEXT, as a local
// output leaves them; no SEEK, as nothing plays.
inline constexpr int kUpnpStoppedActions = 0x1F;

// The interface the stack starts on: the "UPnpNetworkInterface" setting when it names one of
// `interfaces`, otherwise empty (the library's default).
std::string upnpInterfaceToStartOn(const std::vector<Platform::NetworkInterfaceInfo>& interfaces);

class UpnpRendererDevice final : public GaplessStreamServer {
public:
    // Starts the library on the "UPnpNetworkInterface" interface (or its default). Throws
    // "Error initializing UPnP stack" without any usable interface. A start the library
    // refuses (a link just come up, whose addresses are not usable yet) is tried again from a
    // worker until it succeeds, and the control point started then. Main thread.
    UpnpRendererDevice(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory,
                       std::shared_ptr<Platform::UpnpStack> stack);
    ~UpnpRendererDevice() override;

    // Registers the control point, the web server and "/corvelane", and searches. The device
    // must be owned by a shared pointer. Main thread.
    void startControlPoint();
    // Lends the web server to the Chromecast output: its base address becomes ours.
    void serverBaseUrl(std::shared_ptr<GaplessStreamServer> sender);
    std::string baseAddress() const;
    // The stack shutdown of the destructor; also run before a reload. Main thread.
    void shutdownUpnp();

    // --- AudioOutput ----------------------------------------------------------------------
    std::uint64_t maxBufferBytes() const override;
    int outputKind() const override { return 2; }
    bool isLocalOutput() const override { return false; }
    void refreshDeviceList() override { searchDevices(); }
    void playSlot(int slot, const std::function<void(bool)>& done) override;
    bool supportsSlotSplice() const override { return false; }
    std::uint32_t volumeControlType(int kind) const override;
    bool start() override { return startPlayback() == 0; }
    int startPlayback() override;
    bool stop() override;
    bool setPaused(bool paused) override;
    bool isPaused() const override { return pauseNotified.load(); }
    bool deviceWaiting() const override
    {
        return GaplessStreamServer::deviceWaiting() || m_unansweredShown.load() || m_unreachableShown.load();
    }
    bool deviceSilent() const override { return m_silenceShown.load(); }
    void seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done) override;
    void openDevice(const std::string& uid, const std::string& modelUid,
                    const std::function<void(bool, const std::string&)>& done) override;
    void acquireDevice(const std::function<void(int)>& done) override;
    // The renderer was found stopped during a start: the output format becomes plain stereo
    // PCM at the renderer's width, imposed on the loaders, and the controller loads the
    // current track again in it. Main thread.
    void restartPlayback();
    double volumeScalar(int kind) const override;
    void setVolumeScalar(int kind, double fraction) override;
    double volumeDb(int kind) const override;
    void setVolumeDb(int kind, double dB) override;
    void setMute(bool mute, int kind) override;
    bool isMuted(int kind) const override;
    void shutdown(bool quick) override;
    // The diagnostics text of the support report: the selected renderer as it answers now
    // (unless `brief`) and the renderers found. Main thread; the renderer's answers are
    // awaited for a bounded time only.
    std::string describeDevice(bool brief) const override;

    // The engine started loading `slot` as the next track: announce it (native mode) or
    // chain it into the stream (universal gapless mode). Main thread.
    void prepareNextTrack(int slot, bool gapless = true) override;
    // Empties the device list and searches again from a worker (nothing while playing). Main
    // thread; returns at once.
    void searchDevices();
    // Gives the selected renderer up. Any thread.
    void closeDevice();
    // Forgets the selected renderer after it proved unreachable. Any thread.
    void dropSelectedRenderer(bool keepPlaying);
    void removeRenderer(const std::string& udn);

    // --- play state, transport actions, buffer switch ------------------------------------
    // Asks the renderer for its state until it reports `target` (1 playing, 2 paused), for
    // renderers whose events do not say so; gives up after about 10 s. Any thread.
    static void startPlayStatePolling(std::weak_ptr<UpnpRendererDevice> device, int target);
    // The bits of a CurrentTransportActions list (STOP 0x01, PLAY 0x02, PAUSE 0x04, PREVIOUS
    // 0x08, NEXT 0x10, SEEK 0x20, SEEKBYTE 0x40); with `apply` they are stored and, outside
    // a start or a switch, published to the transport controls. Any thread.
    std::uint32_t applyTransportActions(const std::string& list, bool apply);
    // Makes `slot` the one the renderer plays, from `startByte` of its output data: the
    // renderer is stopped, given that address and started again on a worker; `completion`
    // (main queue) gets true once it plays there. Main thread.
    void setPlayingBuffer(int slot, std::int64_t startByte, std::function<void(bool)> completion);

    // --- GaplessStreamServer ----------------------------------------------------------------
    void onReadResult(bool, std::int64_t) override {}
    void setPlayingBuffer(AllocateTrack allocateTrack, Done done) override;
    void loadStream(std::int64_t trackId, Done done) override;
    void seekStream(Done done, double seconds) override;
    void pollPosition() override;
    std::uint64_t maxStreamBytes(bool dsd) const override;

    // --- served files (web-server threads) ----------------------------------------------------
    std::optional<Platform::UpnpServedFileInfo> webFileInfo(const std::string& path);
    std::uint64_t openWebFile(const std::string& path);
    int readWebFile(std::uint64_t handle, std::uint8_t* buffer, std::size_t size);
    int seekWebFile(std::uint64_t handle, std::int64_t offset, int whence);
    void closeWebFile(std::uint64_t handle);

    // --- library callbacks (library threads) ----------------------------------------------------
    void handleDiscovery(const Platform::UpnpDiscoveryInfo& info);
    // `eventKey`: the event's sequence number, -1 when unknown. An AVTransport event older than
    // one already read is stale and dropped.
    void handleEvent(const std::string& sid, const Platform::IxmlDocument& changed, std::int64_t eventKey = -1);
    void handleSubscriptionLost(const std::string& sid, const std::string& publisherUrl);

    // The address of a chunk file, its name carrying this server's token.
    std::string chunkUrl(std::int64_t id, Audio::SlotLoader& loader) const;
    std::string chunkFileName(std::int64_t id, Audio::SlotLoader& loader) const;
    // Builds the address and DIDL-Lite of a slot's track and sends it as current or next
    // address: the URI's data length when cut, 0 for the rest of the track, -1 failure, -2
    // SetNextAVTransportURI not implemented; a current address the renderer refused with a
    // fault has the fault described in `refusal`. Worker thread.
    std::int64_t sendTransportUri(std::int64_t id, int slot, std::int64_t startByte, bool asNext,
                                  std::string* refusal = nullptr);
    // The same, keeping the identifiers and the chunk map: 1 a follow-on chunk registered,
    // 0 the rest of the track, -1 failure, -2 not implemented. Worker thread.
    int setTransportUri(std::int64_t id, int slot, std::int64_t startByte, bool asNext, std::string* refusal = nullptr);
    // The DIDL-Lite text the renderer gets for a slot's track (for tests and the probe).
    std::string didlFor(std::int64_t id, int slot, std::int64_t startByte, std::string* url, std::int64_t* result);

    std::vector<UpnpUriChunk> chunksCopy() const;
    std::int64_t playbackGeneration() const { return m_generation.load(); }

    // --- state (names as the design gives them) --------------------------------------------
    std::atomic<bool> upnpStarted{false};
    std::string controlPointUuid;
    std::string serverAddress;
    std::uint16_t serverPort = 0;
    std::shared_ptr<GaplessStreamServer> castSender;
    bool gaplessMode = false;
    std::atomic<std::int64_t> currentUriId{0};
    std::atomic<std::int64_t> nextUriId{0};
    std::int64_t pendingChunkId = -1;
    std::shared_ptr<ConnectionManagerService> connectionManager;
    std::shared_ptr<RenderingControlService> renderingControl;
    std::shared_ptr<UpnpAvTransport> avTransport;
    bool dlnaProtocolInfo = false;
    std::uint16_t maxPcmBitDepth = 24;
    std::string formatMime;
    std::string rawPcmMime;
    std::string dsdMime;
    std::atomic<bool> nextUriSupported{true};
    bool mqaPassthrough = false;
    std::atomic<std::uint32_t> transportActions{0};
    std::atomic<bool> playingReported{false};
    std::atomic<bool> pausedReported{false};
    std::atomic<bool> pollTransportState{false};
    std::atomic<bool> endPolling{false};
    std::atomic<std::int32_t> transportState{0};
    std::atomic<bool> pauseNotified{false};
    std::atomic<bool> releasePending{false};
    std::atomic<bool> trackChanging{false};
    std::atomic<std::int32_t> transportPhase{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> slotAdvanced{false};
    std::atomic<bool> switching{false};
    std::atomic<bool> hasVolumeControl{false};
    std::atomic<bool> volumeDbSupported{false};
    bool sendsSenderId = false;
    std::atomic<double> volume{1.0};
    std::atomic<double> volumeDbValue{0.0};
    std::atomic<bool> muted{false};
    std::atomic<bool> volumeBusy{false};
    std::atomic<bool> volumeDbBusy{false};
    // Both queued values are the scaled ones the renderer gets, so the read-back compares
    // like with like.
    std::optional<double> queuedVolume;
    std::optional<double> queuedVolumeDb;

    // The completions of the volume, dB volume and mute requests, given the request's result
    // (ok, failed, unreachable, or for dB a renderer that takes no dB volumes): the renderer's
    // answers are read back, a renderer gone is dropped, and a value asked for meanwhile is
    // sent when the renderer does not already have it. Worker thread.
    void onVolumeSet(ActionResult result);
    void onVolumeDbSet(ActionResult result);
    void onMuteSet(ActionResult result);

private:
    class Bridge;
    struct OpenFile {
        int kind = 0;  // 0x4000 chunk, 0x5000 gapless, 0x6000 cast, 0x8000 artwork, 1 nothing
        std::int64_t id = 0;
        std::int64_t position = 0;
        std::int64_t serverHandle = 0;  // the gapless or cast server's own handle
        std::shared_ptr<const std::vector<std::uint8_t>> artwork;
    };

    std::weak_ptr<UpnpRendererDevice> m_weak();
    std::shared_ptr<Audio::OutputClient> m_clientOnMain() const { return m_client(); }
    void m_postToClient(std::function<void(Audio::OutputClient&)> call);
    std::optional<Audio::AudioDeviceDescription> m_selectedEntry() const;
    void m_prepareRenderer(const std::string& uid, const std::string& modelUid,
                           const std::function<void(bool, const std::string&)>& done);
    void m_readVolumeState();
    // The read-back after a volume, dB volume or mute request: the renderer's volume, its
    // dB volume when `readDb`, and its mute; the display refreshed when the volume or the mute
    // changed. False when the renderer proved unreachable and was dropped (with `volumeLine`
    // for the volume's own read). Worker thread.
    bool m_readBackVolume(bool readDb, const std::string& volumeLine);
    // Logs `line`, forgets the selected renderer and answers false.
    bool m_dropUnreachable(const std::string& line);
    void m_onRenderingControlEvent(const Platform::IxmlDocument& changed);
    // `stopAhead`: the exchanges of the stop before this start, awaited first.
    void m_startSequence(const std::function<void(int)>& done, std::uint64_t generation,
                         const std::shared_ptr<StopEvent>& stopAhead);
    int m_startServed(std::uint64_t generation);
    void m_onAvTransportChange(UpnpAvTransportChange kind, const std::string& value);
    void m_handleTransportState(const std::string& state, int slot, std::int64_t played);
    void m_onBufferPlayed(int oldSlot, int newSlot, std::int64_t id);
    // `ended`: the address whose end was taken for it (m_takeEnd), or -1 for none; `pauses`:
    // m_pauseRequests when that end was found.
    void m_advanceTrack(int slot, std::int64_t played, std::uint64_t generation, std::int64_t ended, std::uint64_t pauses);
    bool m_announceContinuation(std::int64_t id, int slot);
    void m_announceNext(int slot, std::int64_t id);
    // A next address `id` of `slot` answered after the renderer moved on without it (the
    // address given up, or the slot playing now) is withdrawn from the renderer. Worker thread.
    void m_withdrawStaleNext(std::int64_t id, int slot, std::uint64_t generation);
    // The next address `id` of `slot` is no longer one: given up, or the slot plays now.
    bool m_staleNext(std::int64_t id, int slot);
    void m_onRendererPlaying(int slot);
    void m_onRendererPaused();
    // The renderer names an address that is none of the output's: another control point took
    // it. Said once; the stop that follows leaves the renderer to the other one.
    void m_onTakenOver(const std::string& address);
    void m_playStatePoll(int target);
    void m_onPollReached(int target, std::uint64_t generation);
    void m_runBufferSwitch(int slot, std::int64_t startByte, const std::function<void(bool)>& completion,
                           const std::shared_ptr<StopEvent>& stopped, std::uint64_t generation, bool rendererStopped);
    // setPlayingBuffer; `stopped`: the renderer said it stopped, and is not sent Stop. Main thread.
    void m_switchBuffer(int slot, std::int64_t startByte, std::function<void(bool)> completion, bool stopped);
    // The frame of the playing slot the renderer is at, as it answers (the one last heard
    // when it cannot say); -1 without a playing slot. Worker thread.
    std::int64_t m_rendererFrame();
    // Plays on from m_pausedFrame a renderer that stopped while paused: its address again,
    // starting there. Worker thread; the switch starts on the main queue.
    void m_resumeStopped(std::uint64_t generation, std::uint64_t asked);
    // The player's own pause is in force; a renderer that stopped meanwhile (its answer to
    // Pause) is played from m_pausedFrame when it resumes. Any thread.
    std::atomic<bool> m_ownPause{false};
    // Each pause and resume asked, so that a resume's task ends only its own pause.
    std::atomic<std::uint64_t> m_pauseRequests{0};
    std::atomic<bool> m_stoppedInPause{false};
    std::atomic<std::int64_t> m_pausedFrame{-1};
    // Ends a buffer switch: its stop signal forgotten, then on the main queue `switching`
    // cleared and `completion(ok)`; `dropRenderer` forgets the renderer after that.
    void m_endBufferSwitch(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion, bool ok,
                           bool dropRenderer);
    std::shared_ptr<StopEvent> m_takeSwitchStop(const std::shared_ptr<StopEvent>& expected);
    // Ends a switch by Play's result: a failure or an unreachable renderer as
    // m_endBufferSwitch; success starts the play-state polling and publishes the actions.
    // A stop since `generation` ends it as a failure, the stopped player's controls left alone.
    void m_endSwitchAfterPlay(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion,
                              int playStatus, int slot, std::uint64_t generation);
    // Waits up to 8 s for the renderer to report (or answer) that it stopped: 0 stopped or
    // given up waiting, 1 unreachable, 2 the playback was stopped meanwhile. Worker thread.
    int m_waitForRendererStop(const std::shared_ptr<StopEvent>& stopped, std::uint64_t generation);
    // Stops the renderer and waits for it; false when the switch ended there (completion
    // posted, `failedLine` logged for a refused Stop).
    bool m_stopForSwitch(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion,
                         std::uint64_t generation, const char* failedLine);
    void m_runTrackSwitch(const AllocateTrack& allocateTrack, const Done& done, const std::shared_ptr<StopEvent>& stopped,
                          std::uint64_t generation);
    // Gives the renderer the served stream's address and sends Play: -1 when the address
    // could not be set, else Play's result. Worker thread.
    int m_playServedStream(std::int64_t trackId);
    void m_startPositionMonitor(std::shared_ptr<StopEvent> stop, std::uint64_t generation);
    // Asks the renderer its transport state and tells a change as its event would (for a
    // renderer whose position cannot be read); false when it proved unreachable and was
    // dropped. Worker thread.
    bool m_followTransportStateOf(std::uint64_t generation);
    // Whether `playedMs` of address `id` of the playing slot reach its end. Any thread.
    bool m_countedPastEnd(std::int64_t id, std::int64_t playedMs);
    void m_releaseDevice();
    // What a release tells the renderer and the player: its events unsubscribed, its next and
    // current addresses cleared, the engine told it no longer runs (unless a start or stop
    // came since `generation`). `inSequence`: on a stop's own worker, where each step is
    // awaited and a switch or an announcement under way ends first; otherwise the
    // unsubscription is left to a worker, as the caller may hold what those hold.
    void m_releaseRenderer(std::uint64_t generation, bool inSequence);
    // The end of a stop's exchanges with the renderer: once `before` (the stop ahead of it)
    // is over, the release, unless it ran already by another path; then `sequence` is set.
    // Worker thread.
    void m_endStopSequence(std::uint64_t generation, const std::shared_ptr<StopEvent>& sequence,
                           const std::shared_ptr<StopEvent>& before);
    // A start waits this long at most for the stop ahead of it to be over: each of that
    // stop's exchanges has a deadline of its own.
    static constexpr std::chrono::seconds kStopSequenceWait{30};
    // The latest stop's exchanges with the renderer (its Stop, the wait for it to stop, the
    // release of its addresses), set once they are over. Play is offered again at the stop
    // itself; the next start waits for this, so that nothing the stop still sends the
    // renderer lands after the new track's address and clears it. Under m_stopMutex.
    std::shared_ptr<StopEvent> m_stopSequence;
    // The quit stored the selected renderer's settings already.
    bool m_settingsStoredAtShutdown = false;
    // The renderer the requests go to. It outlives the selection: a bye-bye ends that, and an
    // advertisement sent before the bye-bye can list the renderer again, so a request that
    // then finds it gone removes it by this. Under the device list's lock.
    std::string m_addressedUid;
    // Removes `uid`'s entry and stamps the removal; true when it was listed. Under the device
    // list's lock.
    bool m_unlist(const std::string& uid);
    // Following a renderer to another address. The location the requests' addresses were
    // read from (under the device list's lock).
    std::string m_servicesLocation;
    // The moves followed so far, signalled through m_moved; under m_moveMutex, which is
    // never held for long, so a request waiting for a move stalls no reader of the list.
    // Taken after the device list's lock where both are held.
    std::mutex m_moveMutex;
    std::condition_variable m_moved;
    std::uint64_t m_moves = 0;
    // A listed renderer announced at another address is checked on a worker, never on the
    // library's discovery threads (the check asks two hosts, either of which may be slow), one
    // check at a time per renderer. The address checked last where the renderer stayed is
    // kept, so the announcements that repeat from there are not checked again until the
    // renderer's own address fails a request, its entry goes, or the answer grows old. Under
    // m_moveMutex.
    struct MoveCheck {
        bool running = false;
        // The latest announcement that came while the check ran, checked after it.
        std::optional<Platform::UpnpDiscoveryInfo> waiting;
        std::string checked;
        std::chrono::steady_clock::time_point checkedAt;
        // Raised when the kept answer no longer holds: a check that began before keeps nothing.
        std::uint64_t epoch = 0;
    };
    std::map<std::string, MoveCheck> m_moveChecks;
    // Starts the check of `info` (a listed renderer announced elsewhere), or leaves it to the
    // one running. Library thread; returns at once.
    void m_startMoveCheck(const Platform::UpnpDiscoveryInfo& info);
    // The checks of a renderer's announcements, the one given and those that came meanwhile.
    // Worker thread.
    void m_runMoveChecks(Platform::UpnpDiscoveryInfo info);
    // Whether an announcement from `location` needs checking. Under m_moveMutex.
    static bool m_needsMoveCheck(const MoveCheck& check, const std::string& location);
    // Forgets the address kept for `uid`: its answer no longer holds. Under m_moveMutex.
    void m_forgetMoveCheck(const std::string& uid);
    // The description an announcement gives, read from its address; none when it cannot be
    // read or its AVTransport is missing or not on the announcing host. Library or worker
    // thread.
    std::optional<Platform::IxmlDocument> m_announcedDescription(const Platform::UpnpDiscoveryInfo& info);
    // Reads the announced description and follows the move when the renderer is no longer
    // at its address: true when followed. Worker thread.
    bool m_checkMove(const Platform::UpnpDiscoveryInfo& info);
    // A listed renderer announced `location` as its new place, `description` read from there:
    // unless it still answers at its address, its entry takes both, and when it is the
    // renderer the requests go to, they go there from now on, its events subscribed to again.
    // True when followed. Worker thread.
    bool m_followMove(const std::string& uid, const std::string& location, const Platform::IxmlDocument& description);
    // Points the requests at the services `description` gives at `location`; false (nothing
    // changed) without an AVTransport there. Under the device list's lock.
    bool m_pointServicesAt(const std::string& uid, const std::string& location, const Platform::IxmlDocument& description);
    // Subscribes again, at the addresses the requests now go to, to the services subscribed
    // to before. Worker thread.
    void m_subscribeAtNewAddress();
    // Whether the listed renderer `uid` answers a request at the address it is listed at
    // within kOldAddressAnswer. Worker thread.
    bool m_stillAtOldAddress(const std::string& uid);
    // An AVTransport request found no connection at `failedAt`: true when the renderer is now
    // known at another address (learnt meanwhile, or from its answer to a search for it sent
    // now, waited for up to kMoveSearchWait). Worker thread.
    bool m_findMovedRenderer(const std::string& failedAt, int code);
    // Sends the renderer Stop where it was last known when it is given up while it plays, so
    // that it does not play on with nothing left to stop it. Any thread.
    void m_stopRendererGivenUp();
    // Each removal's number, per renderer: an advertisement whose description download began
    // before its renderer's latest removal does not list it again; one handled after does.
    // Under the device list's lock.
    std::uint64_t m_removals = 0;
    std::map<std::string, std::uint64_t> m_removedAt;
    // The searches sent so far, and per removed renderer how many had been sent at its latest
    // removal: a renderer answers each copy of a search, the answers seconds apart on a busy
    // network, and an answer to a search sent before the removal does not list it again (its
    // advertisement or an answer to a later search does). Under the device list's lock.
    std::uint64_t m_searchesSent = 0;
    std::map<std::string, std::uint64_t> m_searchesAtRemoval;
    // The renderers whose description is being read: an advertisement or answer that comes
    // meanwhile starts no second read of it. Under the device list's lock.
    std::set<std::string> m_describing;
    void m_onStopDone(std::uint64_t generation, const std::shared_ptr<StopEvent>& sequence,
                      const std::shared_ptr<StopEvent>& before);
    void m_armFirewallWatchdog(std::uint64_t generation);
    // The position request (or the start's Play, or a question at a track's end) about to be
    // sent, and whether it was answered: past kUnansweredShownAfter without an answer the
    // controller shows the renderer waiting, and is told again once it answers. Any thread.
    std::shared_ptr<std::atomic<bool>> m_watchRequest(std::uint64_t generation);
    void m_requestAnswered(const std::shared_ptr<std::atomic<bool>>& answered);
    // A watched request is unanswered past kUnansweredShownAfter (set and cleared on the main
    // thread).
    std::atomic<bool> m_unansweredShown{false};
    // A request met no connection, and the renderer is looked for at another address: it is
    // shown waiting, not playing, until a later question is answered (withdrawn with the
    // monitor's, m_requestAnswered) or it is given up, whose stop then reaches the player
    // first. Any thread.
    std::atomic<bool> m_unreachableShown{false};
    // The controller reads deviceWaiting() again. Any thread.
    void m_waitingChanged();
    // The renderer left PLAYING for another address (a track's end, a switch): past
    // kSilenceShownAfter without its report that it plays again the controller is told that it
    // is silent, and told again once it plays. Each watch and each end raise m_silenceWatch,
    // so that a watch armed before does nothing. Any thread.
    void m_watchSilence();
    void m_endSilence();
    std::atomic<std::uint64_t> m_silenceWatch{0};
    std::atomic<bool> m_silenceShown{false};
    std::atomic<bool> m_takenOver{false};
    // The end of one address is found twice when the renderer's STOPPED report and the
    // position monitor's question at the end cross, in either order: only the first to take
    // it moves on. A second advance would find the first one's change under way and take the
    // renderer for playing again, its silence over, while it is still taking the next address.
    // An advance that finds the renderer playing gives the end back. Any thread.
    bool m_takeEnd(std::int64_t address);
    void m_giveBackEnd(std::int64_t address);
    std::atomic<std::int64_t> m_endTaken{-1};
    std::int64_t m_nextId();
    std::shared_ptr<StopEvent> m_currentStop() const;
    std::shared_ptr<StopEvent> m_newStop();
    std::int64_t m_exactDataBytes(const Audio::TrackSlot& slot, std::int64_t startByte) const;
    // The same for a count of expected frames the caller has read.
    std::int64_t m_exactDataBytes(const Audio::TrackSlot& slot, std::int64_t startByte, std::int64_t expected) const;
    std::int64_t m_dataLength(const Audio::TrackSlot& slot, std::int64_t startByte) const;
    std::size_t m_chunkHeaderBytes(const Audio::TrackSlot& slot) const;
    int m_readChunk(OpenFile& file, std::uint8_t* buffer, std::size_t size);

    std::shared_ptr<Platform::UpnpStack> m_stack;
    std::shared_ptr<Bridge> m_bridge;
    // What follows the library's start: its limits, and the services' state.
    void m_afterStackStarted(const std::string& chosen);
    void m_startControlPointNow();
    // The start tried again while the library refuses it, from a worker of its own.
    struct StartRetry {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool trying = false;
        bool started = false;
        // startControlPoint came while the start was refused: run once it succeeds.
        bool controlPointAsked = false;
    };
    std::shared_ptr<StartRetry> m_startRetry;
    void m_retryStartInBackground();
    // One try; true once the library runs (the control point started if it was asked for).
    bool m_tryStartAgain();
    // Sends a search for renderers from a worker: the stack pauses between the copies it
    // sends (about 0.6 s in all), which the start and the user's refresh must not wait for.
    // Main thread.
    void m_searchInBackground();
    // The end of the latest search sent so; waited for before the stack is finished.
    std::shared_future<void> m_search;
    std::map<std::int64_t, UpnpUriChunk> m_chunks;  // under streamMutex
    // The serving of the playback's track files (their size, opening, seeks and reads). A stop
    // closes it and waits for the reads under way: the controller refills the slots once the
    // stop returns (a Play at once), and a request still in a slot then would use its loader
    // and buffer as they are replaced. Under streamMutex; opened again by the next start
    // (acquireDevice, startPlayback).
    bool m_chunkReadsClosed = false;
    int m_chunkReads = 0;
    std::condition_variable m_chunkReadsLeft;
    // Closes the served reads and waits for those under way (they wait for nothing once the
    // serving stopped). Main thread.
    void m_closeChunkReads();
    // The track each slot's next address was listed for by prepareNextTrack (its location):
    // prepared again while that address is listed, it is the renderer's already. Under
    // streamMutex.
    std::array<std::string, 2> m_nextLocations;
    std::array<std::shared_ptr<const std::vector<std::uint8_t>>, 2> m_artwork;  // under streamMutex
    std::mutex m_selectionMutex;
    // The renderers found not answering their control requests, by UID, with the name they
    // were said by. A selection of one of them is answered from this at once, whenever the
    // finding came (while it waited for the lock, or long before it began): asking again would
    // only wait out the same silence, and searching for it would list it again to be asked.
    // A finding holds until the renderer is listed again by a discovery that came after it;
    // a selection then asks it anew. Under deviceListMutex.
    std::map<std::string, std::string> m_silentRenderers;
    // Told each time a renderer is listed: a selection that searched for its renderer looks
    // at the list again then, rather than at fixed times, and holds m_listingMutex from its
    // look to its wait.
    std::mutex m_listingMutex;
    std::condition_variable m_listed;
    // The raw PCM probe's answer (accepted, or refused with a fault) and the renderer and sink
    // list it was given for, reused when the same renderer is selected again with the same
    // list. Under m_selectionMutex.
    struct ProbeAnswer {
        std::string uid;
        std::string sink;
        std::string rawMime;
        ActionResult result = kActionFailed;
    };
    std::optional<ProbeAnswer> m_probeAnswer;
    mutable std::mutex m_stopMutex;
    std::shared_ptr<StopEvent> m_stop;
    // Present while a buffer switch waits for the renderer to stop (under m_stopMutex).
    std::shared_ptr<StopEvent> m_switchStop;
    // Held by a buffer switch and by each announcement of a next address; an announcement
    // made before a switch began (an older epoch) is dropped.
    std::mutex m_transportUriMutex;
    // Set while an announcement holding m_transportUriMutex waits for the renderer's answer,
    // with the playback it was made for. A stop ends that playback: the stop's release and the
    // next start's address then go ahead beside it, as its answer (however late, or none) no
    // longer concerns the renderer's queue, and a renderer that never gives it would otherwise
    // hold both for the whole of the action's wait.
    std::atomic<bool> m_announcing{false};
    std::atomic<std::uint64_t> m_announcingGeneration{0};
    // The turn of a release or a switch at the renderer's addresses: m_transportUriMutex, or
    // no lock when the one holding it is an announcement of a playback stopped since.
    std::unique_lock<std::mutex> m_addressTurn();
    // Gives the renderer the next address under m_transportUriMutex, marked as above; -3 when
    // the renderer left it unanswered for a playback stopped meanwhile, which says nothing of
    // the renderer.
    int m_announceAddress(std::int64_t id, int slot, std::int64_t startByte);
    std::atomic<std::uint64_t> m_switchEpoch{0};
    std::atomic<std::uint64_t> m_generation{0};
    std::mutex m_filesMutex;
    std::map<std::uint64_t, OpenFile> m_files;
    std::uint64_t m_nextFileHandle = 2;
    std::atomic<std::int32_t> m_nextSlot{-1};
    // The AVTransport events are read one at a time, in the renderer's order: the library's
    // threads hand a flood of them over in any order. The subscription and the last sequence
    // number read, under m_eventMutex.
    std::mutex m_eventMutex;
    std::string m_eventSid;
    std::int64_t m_eventKey = -1;
    // Each transport state and action list reported, numbered: of those waiting for the main
    // queue only the latest is handled, so a flood of reports is folded into one.
    std::atomic<std::uint64_t> m_stateReports{0};
    std::atomic<std::uint64_t> m_actionReports{0};
    std::mutex m_volumeMutex;
};

}  // namespace Corvelane::Renderers
