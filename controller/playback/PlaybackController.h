// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one player object: turns transport commands into work for the output engine. It
// starts the device, sequences the queue's tracks through the engine's two play slots so
// that the next one follows without a gap, counts plays and skips, keeps the volume within
// the user's limit and saves the queue at quit. Every operation runs on the main thread;
// work other threads finish reaches it through main-queue jobs holding a weak reference.

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "controller/playback/OutputDeviceChoice.h"
#include "controller/playback/PlaybackProblems.h"
#include "controller/playback/PlayingFormat.h"
#include "controller/playback/PlayingTexts.h"
#include "controller/playback/PlayQueueSwitch.h"
#include "foundation/dispatch/DelayedCall.h"
#include "foundation/records/StreamingService.h"
#include "library/tracks/TrackSourceInfo.h"

#include <atomic>
#include <ctime>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Audio {
struct MfrAudioDevice;
class AudioOutput;
struct OutputTrackItem;
struct AudioDeviceDescription;
class OnlineDeviceService;
}

namespace Corvelane::Platform {
class SleepInhibitor;
}

namespace Corvelane::System {
class HostTunerClient;
}

namespace Corvelane::Controller {

class AppController;
class PlayQueue;
class TrackChangeReporter;
struct OnlineServiceConnection;
class LocalPlayQueue;
class TransportBarBridge;
class UndoStack;

// The number playbackState answers (also sent to remote clients).
enum class PlaybackState { stopped = 0, playing = 1, paused = 2, starting = 3, stopping = 4 };

// Allowed transport actions, a bit mask.
enum TransportAction : int { actionStop = 1, actionPlay = 2, actionPause = 4, actionPrevious = 8, actionNext = 16, actionSeek = 32 };

class PlaybackController final : public Audio::OutputClient, public std::enable_shared_from_this<PlaybackController> {
public:
    // Makes the local engine with the controller as its (weakly held) client.
    using OutputFactory = std::function<std::shared_ptr<Audio::AudioOutput>(std::weak_ptr<Audio::OutputClient>)>;

    static std::shared_ptr<PlaybackController> create(std::weak_ptr<AppController> appController,
                                                      std::shared_ptr<PlayQueue> queue, OutputFactory outputFactory);
    ~PlaybackController() override;

    // --- audio system ---
    // Creates the local engine and selects the preferred device; `done` always runs.
    void startAudioSystem(std::function<void(bool ok)> done = nullptr);
    // At quit: saves the local queue, stops and drops the engine. Safe to call twice. Throws
    // the reason when the queue could not be saved (the one saved before stays), after
    // everything else is done.
    void shutdown();
    // The library rows the stored queue will name once the quit has saved it: the local
    // queue's, and those of the text stored now (kept when the mirror is the queue or the
    // stored text did not read back). The quit's clean-up of tracks from outside the library
    // spares them, so the next start finds every saved track again.
    std::set<std::int64_t> libraryIdsOfTheSavedQueue() const;
    // Stores the output's software volume under "VolumeControlSWValue" when it differs from
    // what is stored. Main thread.
    void storeVolume();

    // --- transport commands ---
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    // The transport bar's way: a track played for more than two seconds starts again.
    void previous();
    // Without `restartFirst`, the previous track however long this one has played.
    void previous(bool restartFirst);
    // Plays the queue's track `index` (stored order); with `playIfPaused` a paused output
    // resumes once the track is switched to.
    void playQueueIndex(std::size_t index, bool playIfPaused, const std::string& message);
    // Seconds into the playing track; false when nothing can seek there (not finite, no
    // known duration, nothing playing). Asked while the track changes, it is carried out once
    // the change is over, unless a change asked meanwhile leaves the track.
    bool seek(double seconds);
    void setRepeatMode(int mode);
    void setShuffle(bool on);

    // --- volume, relative to the user's maximum level ---
    // Whether a volume change is heard: the device has a volume control of its own, or the
    // software volume is on (and the stream is PCM). False without an output.
    bool volumeControllable() const;
    // Whether the output's device has a volume control of its own. False without an output.
    bool deviceVolumeControllable() const;
    // Full level (1) while nothing can change the volume: the signal goes out unchanged.
    double relativeVolume() const;
    // Finite values only, limited to 0..1; a rise of more than 1.5 dB is reached by a ramp.
    // Nothing changes while the volume is not controllable.
    void setVolume(double relative);
    // After the volume's settings changed: the volume controls of the views follow the two
    // flags and the queue hears whether a volume applies. Nothing without an output. Main thread.
    void setVolumeControlEnabled(bool deviceVolume, bool softwareVolume, bool deviceVolumeInDb);

    // --- state ---
    int playbackState() const;
    // The next track already sits in the other slot and started loading there, so that the
    // output runs on into it without a gap: from then on it can no longer be swapped.
    // Before, it is still waiting for the playing track to be read to its end, or is none.
    bool nextTrackJoined() const;
    double playingPosition() const;
    std::uint64_t playedFrames() const;
    void setTransportEnabled(int mask);
    void finishStop(int code);
    void shutdownAudio();

    // --- the engine's calls ---
    void onSlotStateChanged(int state) override;
    void preloadIntoSlot(int slot, std::function<void(bool)> done) override;
    void handleTrackChange(const std::shared_ptr<Audio::SlotLoader>& loader) override;
    void refreshPlayingInfo(std::int64_t frame) override;
    void onSlotFinished(int slot) override;
    // The playing track waits for its source (true) or no longer does: the transport shows the
    // loading state, the info line and the log say the stream stalled, and MPRIS says Paused
    // until sound comes again. Only while playing; a stop ends the wait.
    void onOutputStarved(bool starved) override;
    void onDeviceWaitingChanged() override;
    // True while the playing track waits for its source. Main thread.
    bool outputStarved() const { return m_starved; }
    // The state the transport shows: playbackState, but starting (the loading state) while the
    // playing track waits for its source. What the media controls, the player notifications
    // and the remote clients are told, so that none says playing over silence. Main thread.
    int shownPlayState() const;
    // What the window's transport and the remote clients show: shownPlayState, and also the
    // loading state while a stream told slow has sounded nothing for over a second. The media
    // controls keep shownPlayState, which stops changing with such a stream's stalls. Main
    // thread.
    int transportPlayState() const;
    void refreshVolumeDisplay() override;
    // Shows the device's new level now and once more 1.5 s later, when a device that ramps
    // or settles has arrived at it; the later step does nothing once the controller is gone.
    void deviceVolumeChanged() override;
    void stop(int reason) override;
    void deviceLost() override;
    void deviceNotAnswering() override;
    void rendererLost(const std::string& name) override;
    void rendererTaken(const std::string& name) override;
    void rendererStillWaiting(const std::string& name, bool waiting) override;
    void rendererNotice(const std::string& text) override;
    void reloadCurrentTrack() override;
    void setEngineRunning(bool running) override;
    // The output changed its play state by itself (a renderer paused or started again by its
    // own remote, a pause it refused): shown and published as the player's own pause and
    // resume are. Nothing while a start is under way or nothing plays.
    void notifyVolumeChanged(int playState) override;
    // Stops playback, then shows `reason` under the fatal-error title in the window and to
    // the remote apps, with one button that closes it.
    void showFatalPlaybackError(const std::string& reason) override;
    void showAlert(const std::string& title, const std::string& text) override;
    void showInfoLine(const std::string& text) override;
    // The host of the playing stream closed it and it was joined again: told with the
    // track's title. Main thread.
    void streamReconnected();
    // The info line and one log line for a problem of the streams or services (the track's
    // title or the service's name as `subject`). Main thread.
    void reportProblem(PlaybackProblem problem, const std::string& subject, const std::string& detail = {})
    {
        m_reportProblem(problem, subject, detail);
    }
    // The same for a queued track the player skipped on its way to the next (its stream could
    // not be had): while another track plays it is told when that one ends and the skipped
    // track's turn came, not over the track still heard. Main thread.
    void reportTrackProblem(PlaybackProblem problem, const std::string& title, const std::string& detail = {});
    bool startPending() const override { return m_startPending; }

    // Loads the queue's next track into `slot`; a track the engine refuses is passed over,
    // each track of the queue at most once.
    void loadNextTrackIntoSlot(int slot, bool startOfPlayback, std::function<void(bool)> done);

    // Tracks opened on the command line: kept until the queue is restored, then appended
    // and played from the first when nothing plays.
    void openFiles(const std::vector<std::string>& paths);
    // Refills the local queue from the saved form and activates it. A saved form that does
    // not read back is kept until the queue changes.
    void setActivePlayQueue(bool integrated);

    // Looks for network renderers, then runs `continuation` on the main queue. The UPnP
    // output comes from `upnpOutputFactory` (which starts its stack and control point);
    // without one, or when it throws, `upnpOutput` stays empty and `upnpStackError` says why.
    void startNetworkDiscovery(std::function<void()> continuation);
    OutputFactory upnpOutputFactory;
    // Set when the UPnP output's network stack was started ahead (the launch does): called
    // once, with what runs when that start has ended (on any thread), so that the first
    // discovery makes the outputs then and the start-up goes on meanwhile. Unset: at once.
    std::function<void(std::function<void()>)> whenUpnpStackReady;
    // The Chromecast output, made after the UPnP one, whose web server serves its files;
    // null from it (or no factory): `chromecastOutput` stays empty.
    using CastOutputFactory = std::function<std::shared_ptr<Audio::AudioOutput>(
        std::weak_ptr<Audio::OutputClient>, const std::shared_ptr<Audio::AudioOutput>& webServer)>;
    CastOutputFactory chromecastOutputFactory;

    std::shared_ptr<PlayQueue> playQueue;
    std::shared_ptr<Audio::AudioOutput> audioOutput;
    std::shared_ptr<Audio::AudioOutput> upnpOutput;
    std::shared_ptr<Audio::AudioOutput> chromecastOutput;
    std::string upnpStackError;
    bool networkDiscoveryStarted = false;
    std::shared_ptr<Audio::AudioOutput> localOutput;
    std::weak_ptr<AppController> appController;

    int allowedActions = 31;
    int startError = 0;
    int repeatMode = 0;
    bool shuffleActive = false;
    bool stopRequested = false;
    bool trackChangeBusy = false;
    // How long a preloaded track of the same format waits before it is joined to the playing
    // one: a repeat, shuffle or queue change made before then still replaces it.
    std::chrono::milliseconds gaplessJoinDelay{20};
    bool startingPlayback = false;
    bool noAutoAdvance = false;
    bool seekDisabled = false;
    bool stopCompletionPending = false;
    double playingDuration = 0.0;
    std::uint64_t playedFramesTotal = 0;
    std::uint64_t positionAtResume = 0;
    std::optional<Data::TrackSourceInfo> pendingTrack;
    std::function<void()> stopCompletion;
    std::string lastDeviceError;
    // Held while playing so the machine does not sleep; empty in tests without a system bus.
    std::shared_ptr<Platform::SleepInhibitor> sleepInhibitor;
    std::string infoLine;

    double volumeStepDb = 0.5;
    double userSetVolume = 1.0;
    double rampVolume = 0.0;
    // The pending ramp step; empty when no ramp runs.
    std::shared_ptr<bool> rampTimer;

    // Installed by the application layer; each starts as a handler that does nothing.
    std::function<void(int)> playStateCallback = [](int) {};
    std::function<void(bool)> outputRunningCallback = [](bool) {};
    std::function<void()> deviceListChangedCallback = [] {};
    std::function<void()> volumeChangedCallback = [] {};
    // Where the track changes, positions and status go (now-playing views, MPRIS, ...).
    std::function<void()> nowPlayingChangedCallback = [] {};
    std::function<void(double seconds)> seekedCallback = [](double) {};
    // The controls the output offers (`allowedActions`) changed: a renderer offers them once it
    // answers the start, after the play state said it plays.
    std::function<void()> transportActionsChangedCallback = [] {};
    // Hooks the start-up installs for the views.
    std::function<void(std::uint32_t notification, std::int64_t value)> listNotificationHandler =
        [](std::uint32_t, std::int64_t) {};
    // The playing track's favourite flag changed; its service is none for a library track.
    std::function<void(std::optional<Streaming::Service> service, bool favorite)> favoriteHandler =
        [](std::optional<Streaming::Service>, bool) {};
    bool hdAnalysisAvailable = false;

    // --- what plays, as remote clients and the outside world are told ---
    // The engine's device format: stored, and the now-playing document refreshed when the
    // device rate or MQA state changed.
    void setPlayingFormat(std::uint32_t outputRate, std::uint32_t reportedRate, std::uint32_t bits, bool isDsd,
                          std::uint64_t channelBitmap, std::uint32_t channels) override;
    PlayingFormat playingFormat;
    // The picture of the playing track; empty when none is known.
    std::shared_ptr<const std::vector<std::uint8_t>> playingArtwork;
    // The picture of the queue entry named while nothing plays (the last track after the
    // queue played out, or the one Next or Previous chose): read once per entry. Main thread.
    std::shared_ptr<const std::vector<std::uint8_t>> idleArtwork(Data::Track& track);
    // The waveform of the playing track, taken from its loader at each track change and
    // dropped when playback ends; null when none. Read from any thread, set on the main one.
    std::shared_ptr<const Audio::WaveformTable> playingWaveform() const;
    void setPlayingWaveform(std::shared_ptr<const Audio::WaveformTable> waveform);
    // Wall-clock start of the playing track (the scrobble's time stamp).
    std::time_t trackStartTime = 0;
    // Last.fm now playing and scrobbles; empty: nothing is reported.
    std::shared_ptr<TrackChangeReporter> trackChangeReporter;
    // The engine's position notices, in output frames.
    std::function<void(std::int64_t frame)> positionCallback = [](std::int64_t) {};
    // What the now-playing document says may have changed: a new track, a stop, the repeat
    // or shuffle mode, the device format. Never for a position alone.
    std::function<void()> trackInfoChangedCallback = [] {};
    // The audio settings' status callbacks: replaced, then told the state at once. Main thread.
    void setAudioStatusCallbacks(AudioStatusCallbacks callbacks);
    // Another listener beside the audio settings' (the mini player's technical page), told
    // the state at once; the number it returns removes it. Main thread.
    int addAudioStatusListener(AudioStatusCallbacks callbacks);
    void removeAudioStatusListener(int id);
    // Tells the installed callbacks the signal path of what plays and the device input as
    // they stand; from another thread the report runs on the main queue.
    void reportAudioStatus();
    // Tells the installed callbacks the volumes and the volume step as they stand. Main thread.
    void reportVolumeStatus();
    // The stages of the playing loader; a default path without a playing track.
    SignalPath currentSignalPath() const;
    // Each text the info line shows; empty clears it.
    std::function<void(const std::string& text)> infoLineCallback = [](const std::string&) {};
    // --- per-device settings and the certified-device proposal (DeviceSettingsSync.cpp,
    // CertifiedDeviceFlow.cpp) ---
    // The user's online account; null or offline: settings stay local.
    std::shared_ptr<const OnlineServiceConnection> onlineConnection;
    // Applies the stored settings of the device's model to `device`. Any thread but the
    // database thread (a renderer's selection task calls it).
    void onDeviceSettingsChanged(Audio::AudioDeviceDescription& device) override;
    // At start-up: fetches the rows changed online, applies them to the selected device once
    // stored, then runs `continuation` on the main thread. Main thread.
    void fetchOnlineDeviceSettings(std::function<void()> continuation);
    // Stores the device's settings and uploads the changed rows; `done` always runs (on the
    // main thread once the upload answered, at once otherwise). Main thread.
    void syncOnlineDeviceSettings(const Audio::AudioDeviceDescription& device, std::function<void()> done) override;
    // Offers the manufacturer's record the audio settings' certified-model lookup found for
    // the selected device: once per model and run, and never again once the user chose a
    // model for it ("ask me later" offers it again at the next run). Main thread.
    void offerCertifiedModels(const Audio::MfrAudioDevice& record);
    std::vector<std::string> proposedModelIds;
    // Where model pictures come from; null: the settings' service.
    std::shared_ptr<const Audio::OnlineDeviceService> deviceService;
    // A pending stop completion (quit, queue switch) runs once the selected device's settings
    // are stored and uploaded. Main thread.
    void runStopCompletion(std::function<void()> completion);

private:
    // The UPnP and Chromecast outputs, made once (a discovery's own part), then `continuation`.
    void m_makeNetworkOutputs(std::function<void()> continuation);
    AudioStatusCallbacks m_audioStatus;
    std::vector<std::pair<int, AudioStatusCallbacks>> m_audioStatusListeners;
    int m_nextAudioStatusListener = 1;
    // The settings' callbacks, then every other listener's.
    void m_eachAudioStatus(const std::function<void(AudioStatusCallbacks&)>& tell);
    void m_tellAudioStatus(AudioStatusCallbacks& callbacks);
    PlaybackController() = default;
    void m_startPlayback();
    void m_beginSound();
    void m_playSlotZero();
    // The current track was refused at the start: the next one the queue gives plays instead.
    void m_loadInsteadOfRefused();
    // Hands `source`'s output item to `load`. A network stream's loader is opened first on a
    // worker, for its host may take long to answer; its result is dropped when a stop or
    // another start came meanwhile. Main thread.
    void m_withOpenedItem(const Data::TrackSourceInfo& source,
                          std::function<void(PlaybackController&, Audio::OutputTrackItem&)> load);
    // Makes the queue entry at `index` the current one without starting the output.
    void m_showQueueIndex(std::size_t index);
    // Nothing plays and the queue's place moved to `index`: the transport names that entry.
    void m_moveIdleIndex(std::size_t index);
    void m_switchToIndex(std::size_t index, bool playIfPaused = false);
    void m_afterSwitch(int finished);
    void m_followRepeatMode(int previous);
    // Clears `trackChangeBusy`; a slot end that came meanwhile is then acted on, and then the
    // entry asked to play meanwhile.
    void m_endTrackChange();
    // Plays the entry asked for while a start or a track change was under way, once the output
    // runs and neither is.
    void m_playIndexAskedMeanwhile();
    // The playing slot while the engine runs, no change is under way and the other slot
    // does not share its loader; -1 otherwise.
    int m_slotsDifferWhileRunning() const;
    void m_rewindLoadPosition();
    // Rewinds the load position and loads the track that follows into `slot` afresh.
    void m_preloadAgain(int slot, std::function<void(bool)> done);
    // The level changed while the loud-start question shows: no longer loud, the question is
    // withdrawn and the start goes on. Main thread.
    void m_recheckLoudQuestion();
    // What follows the playing track changed in the queue: the track waiting in the other slot
    // for the gapless change is replaced by the queue's next one, or, while a change is under
    // way, once that change is over. Main thread.
    void m_replaceWaitingTrack();
    // The playing track moved in the queue but its successor did not change: the load
    // position follows that successor to `following`, its new index.
    void m_followWaitingTrack(std::size_t following);
    // A preload into `emptySlot` found no track: the playing one ends the output's run.
    void m_nothingFollows(int emptySlot);
    // Counts the ended track's play or skip; with `wait` the rows are written on return, unless
    // the start's check holds every write: then they are held behind it, as without.
    void m_accountPlayedTrack(std::uint32_t rate, bool wait);
    // The quit: the counts held behind the start's check are in the file on return.
    void m_waitForHeldCounts();
    void m_loadNext(int slot, bool startOfPlayback, std::function<void(bool)> done, std::size_t tries);
    void m_armGaplessTrigger();
    void m_gaplessTrigger();
    // Stores the queue and its playing index without waiting for the library's thread; Now
    // waits for the write and throws its failure (the quit). Main thread.
    void m_saveQueue();
    void m_saveQueueNow();
    void m_saveQueueTo(bool wait);
    // The queue and its playing index, or the software volume, are stored a moment after they
    // change, so that a run that is killed or crashes loses no more than that moment; changes
    // that come meanwhile are stored by the same write. Main thread.
    void m_saveQueueSoon();
    void m_storeVolumeSoon();
    // Runs `store` once `timer` is due, unless it is already pending.
    void m_storeSoon(Util::DelayedCall PlaybackController::*timer, void (PlaybackController::*store)());
    void m_installQueueHooks();
    void m_showStartError();
    // Tells the user, once per event, which file or device failed and why: the info line
    // (and the remote clients through it) and one log line.
    void m_reportRefused(const Data::TrackSourceInfo& source);
    void m_reportProblem(PlaybackProblem problem, const std::string& location, const std::string& detail = {});
    // Playback on the network renderer `name` ended where it is (gone, or taken by another):
    // stopped, then said in the words of `problem`. Main thread.
    void m_endOnRenderer(PlaybackProblem problem, const std::string& name);
    // The local device in use went away or stopped answering: playback stops, then it is said
    // in the window.
    void m_endOnDevice(PlaybackProblem problem);
    // A slot whose reading failed part-way ended: reported once per loader.
    void m_noteCutShort(int slot);
    void m_setInfoLine(const std::string& text);
    // After a device opened (or failed to) while nothing plays: the format it idles in, as
    // the views and remote clients show it; a failure resets it.
    // After a device opened: the audio settings' preferred-device refresh and lookup.
    void m_refreshPreferredDevice();
    // The output of the preferred kind is the one in use, with the preferred device selected.
    bool m_preferredDeviceInUse() const;
    void m_recordIdleFormat(bool opened);
    void m_publishState();
    std::weak_ptr<PlaybackController> m_weak() { return weak_from_this(); }

    bool m_startPending = false;
    // While the audio system starts, the device is chosen and the last run's software level put
    // back; a start asked for meanwhile (files from the command line) waits for that, so that
    // it plays, and asks about a loud level, at the level the user left.
    bool m_audioSystemStarting = false;
    bool m_startAfterAudioSystem = false;
    // The audio system stood before the system listed a device: its start ends when the first
    // list comes (see reselectDevice).
    bool m_awaitingDeviceList = false;
    void m_audioSystemStarted();
    void m_restoreSoftwareVolume();
    // A pause asked while the start is pending (the desktop already shows it playing): taken
    // as soon as the sound begins.
    bool m_pauseWhenStarted = false;
    // A slot ended while a track change was under way.
    bool m_slotFinishDeferred = false;
    // A next command that came while a track change was under way: carried out once it is
    // over, so that the command the user gave (and was told was taken) is not lost.
    bool m_nextDeferred = false;
    // The queue's next track changed while a track change was under way: the waiting track
    // is replaced once it is over, or the old successor would still play.
    bool m_waitingTrackStale = false;
    // The last track of the queue ended and nothing was chosen since: the next Play starts
    // the queue from its first track.
    bool m_playedOut = false;
    // The entry whose picture idleArtwork read last, and that picture.
    std::optional<std::int64_t> m_idleArtworkTrack;
    std::shared_ptr<const std::vector<std::uint8_t>> m_idleArtwork;
    // Withdraws the loud-start question while it shows unanswered.
    std::function<void(int)> m_withdrawLoudQuestion;
    // The queue entry asked to play (and whether a pause gives way to it) while the start or a
    // track change was under way: the start plays the entry that was current when it began, and
    // a change cannot take a second one at once, so it is played after them.
    std::optional<std::pair<std::size_t, bool>> m_indexAskedMeanwhile;
    // The queue entry playing and the seconds into it of a seek asked while a track change was
    // under way: carried out once the change is over, if that entry still plays.
    std::optional<std::pair<std::size_t, double>> m_seekAskedMeanwhile;
    // Counts the ends of playback (and of starts): a stream opened before the last one is
    // not loaded. Main thread.
    std::uint64_t m_openGeneration = 0;
    // The start waits for a stream's host: another choice need not wait for it too.
    bool m_startWaitsForHost = false;
    bool m_gaplessTriggerArmed = false;
    bool m_shutDown = false;
    // The saved queue did not read back: it stays stored until the queue changes.
    bool m_keepSavedQueue = false;
    Util::DelayedCall m_queueSave;
    // The playing index the stored queue names: the position's frequent reports store
    // nothing until another track plays.
    std::optional<std::size_t> m_storedPlayingIndex;
    Util::DelayedCall m_volumeStore;
    // The track whose play or skip is counted when it ends, and the slot it plays in.
    std::optional<Data::Track> m_countedTrack;
    // A count was held behind the start's check since the quit last waited for such counts.
    bool m_countsBehindCheck = false;
    int m_countedSlot = -1;
    // The playing track waits for its source; the line that said so.
    bool m_starved = false;
    // A start ended without playing, or a fault ended playback: the stop that follows leaves
    // Play usable (main thread).
    bool m_playStaysUsable = false;
    std::string m_starvedLine;
    // The playing track's stalls so far, and whether it was said to come slower than it plays
    // (main thread).
    int m_stallsThisTrack = 0;
    bool m_slowStreamTold = false;
    // A stream told slow has sounded nothing for over a second while it refills: the transport
    // shows it loading; the line it showed then; raised at each start and end of such a
    // silence, so that a watch armed for an earlier one does nothing (main thread).
    bool m_refillShown = false;
    std::string m_refillLine;
    // What the window's line says of such a silence, withdrawn with it.
    std::string m_refillWindowLine;
    static constexpr double kRefillWindowLineSeconds = 15;
    std::uint64_t m_refillWatch = 0;
    static constexpr std::chrono::milliseconds kRefillShownAfter{500};
    // A stall of a stream (true) or its end: past kRefillShownAfter from the engine's notice
    // (itself half a second into the silence) the window's line says the stream loads and, for
    // a stream told slow, the transport shows loading, and playing again with the sound.
    void m_watchRefill(bool starved, bool toldNow);
    // A new track or a stop: no silence is watched or shown any more.
    void m_endRefillWatch();
    // The line that says the device is silent between two tracks (onDeviceWaitingChanged),
    // and its withdrawal once it sounds again or stops (main thread).
    std::string m_silenceLine;
    // As long as the renderer's slowest answer may take: the line is withdrawn before then
    // once it sounds again.
    static constexpr double kSilenceLineSeconds = 15;
    void m_withdrawSilenceLine();
    void m_withdrawRefillWindowLine();
    // The playing track's title, or where its stream comes from without one.
    std::string m_stalledSubject() const;
    // "Loading <what stalls>...": the line of a silence the user waits through.
    std::string m_loadingLine() const;
    // Raised at each start from a host, at its first sound, at a stop and at any problem
    // told: the slow-load watch of an earlier one then says nothing (main thread).
    std::uint64_t m_slowLoadWatch = 0;
    static constexpr std::chrono::seconds kSlowLoadAfter{3};
    // The device runs but has played no frame of the first track yet (a stream whose host is
    // slow to send): shown loading, not playing, until its first sound.
    bool m_awaitingFirstSound = false;
    // Skipped tracks' problems held until the track playing when they came has ended.
    struct HeldProblem {
        PlaybackProblem problem;
        std::string title, detail;
    };
    std::vector<HeldProblem> m_heldProblems;
    void m_tellHeldProblems();
    void m_watchFirstSound();
    // Says the track `title` is slow to load when its host has sent no sound a few seconds on.
    void m_watchSlowLoad(const std::string& title, const std::string& location);
    // Tells that the stream of the track titled `title` could not be had, with its reader's
    // reason when it kept one for `location`.
    void m_reportStreamFailed(const std::string& location, const std::string& title);
    // The playing slot's frames played so far, or decoded so far.
    std::int64_t m_playingSlotFrames(bool played) const;
    // What the queue's editing thread may read: whether nothing plays or starts.
    std::weak_ptr<std::atomic<bool>> m_idle;
    std::vector<std::string> m_openedFiles;
    OutputFactory m_outputFactory;
    // Seconds the last accounted track played (its scrobble's length).
    double m_lastPlayedSeconds = 0.0;
    // The loader last reported as cut short, so a slot end acted on twice says it once.
    std::weak_ptr<Audio::SlotLoader> m_cutShortReported;
    // Remote requests read the waveform on their own threads while a track change replaces it.
    mutable std::mutex m_waveformMutex;
    std::shared_ptr<const Audio::WaveformTable> m_playingWaveform;

public:
    // --- output device selection (DeviceSelection.cpp) ---
    // Opens the preferred device; with `checkEngine` the local engine is first made the kind
    // the settings and the hardware allow. `done` runs on the main thread once the attempt
    // is over, after a failure too.
    void selectAudioDevice(bool checkEngine, std::function<void()> done);
    // Opens the preferred device on the output of the preferred type (local as fall-back).
    void selectPreferredDevice(std::function<void()> done);
    // The user's pick of an output device, from the window's chooser or a remote client:
    // stored as the preferred device and opened on its output, with or without a local
    // device. False, and nothing changed, while playback holds the device in use; else
    // `done` runs on the main thread once the switch is over.
    bool chooseOutputDevice(const OutputDeviceChoice& choice, std::function<void()> done);
    void openLocalDevice(std::function<void()> done);
    void onLocalDeviceOpened(bool success, const std::string& message, std::function<void()> done);
    void onRendererDeviceOpened(const std::shared_ptr<Audio::AudioOutput>& renderer, bool success,
                                const std::string& message, std::function<void()> done);
    // The engine's device list changed: the preferred device is selected again, at once
    // when nothing plays, else once playback has stopped.
    void reselectDevice(bool refreshLocalDevices) override;
    // Reads the local devices again (the output chooser opens): the configured PCMs have no
    // hot-plug report of their own. A list that changed is chosen from again as above. Main
    // thread.
    void rereadLocalDevices();
    // Makes the Direct Mode engine; without one the usual engine is always used.
    OutputFactory directModeFactory;
    // Whether Direct Mode can drive a device; empty asks the device's kernel PCM itself.
    std::function<bool(const Audio::AudioDeviceDescription&)> directModeProbe;
    // Run after every device change the controller makes (remote clients' device lists).
    std::function<void()> audioSystemChangedHandler = [] {};
    // The device list changed while playing: the preferred device is chosen once stopped.
    bool deviceReselectPending = false;
    // The device in use opens again once stopped (the settings stored for it changed).
    bool deviceReopenPending = false;

    // --- volume scopes, steps and mute, and the start's warnings (VolumeControl.cpp) ---
    // `scope`: 0 the control in use, 1 the device's, 2 the software one.
    void setVolume(int scope, double relative);
    void continueVolumeRamp(int countdown, int scope);
    void volumeUp();
    void volumeDown();
    void setMute(bool mute, int scope);
    // The start from the stopped state: the loud-volume warning, then prepareStart.
    void startPlayback();
    // The exclusive-playback warning, the system optimisation, then openDeviceForStart.
    void prepareStart();
    void openDeviceForStart();
    void loadFirstTrack();
    bool exclusiveWarningShown = false;
    // The system tuning while music plays (SystemOptimisation.cpp); without a client (tests
    // that do not set one) a start answers "not applied" and goes on.
    std::unique_ptr<System::HostTunerClient> hostTunerClient;
    bool optimisationApplied = false;
    int optimisationState = 0;
    std::function<void(int)> optimisationStateChanged = [](int) {};
    // Main thread. Asks the client and calls `done` on the main queue with whether it applied.
    void applyOptimisation(std::function<void(bool applied)> done);
    // Main thread. A start while the tuning is in force: a pending delayed restore is void.
    void keepOptimisation();
    // Main thread. After a stop: `now` undoes the tuning at once (a quit, a queue switch),
    // otherwise 60 seconds later unless playback starts again meanwhile; the restore itself
    // runs on the client's worker.
    void releaseOptimisation(bool now);
    // Main thread. The settings page's restore-all: every chosen service, whatever was recorded.
    void restoreAllOptimisation();
    static constexpr std::chrono::seconds optimisationReleaseDelay{60};
    // How long a quit waits for the restore of the tuning to be answered.
    static constexpr std::chrono::milliseconds quitRestoreBound{2000};
    // 0 idle, 1 in force, 2 stopping: told to the callback and the audio status.
    void setOptimisationState(int state);

    // --- play-queue switch (PlayQueueSwitch.cpp) and the transport bar ---
public:
    // Changes the queue played from: a playing output is stopped first and the switch runs
    // when it reports the stop. The mirror mode answers unavailable where no mirror can be
    // made, and the renderer mode only tells playQueueModeListener.
    QueueSwitch setActivePlayQueue(PlayQueueMode mode, std::function<void()> completion);
    void switchPlayQueue(PlayQueueMode mode, const std::function<void()>& completion);
    std::shared_ptr<LocalPlayQueue> makeLocalPlayQueue(Data::LibraryDatabase* database, UndoStack* undoStack);
    // Makes the mirror of the external player's queue; empty where there is none to mirror.
    std::function<std::shared_ptr<PlayQueue>(PlaybackController&)> makeITunesPlayQueue;
    // Told the mode after every switch.
    std::function<void(int mode)> playQueueModeListener = [](int) {};
    // The single writer to the transport view; owned here alone.
    std::shared_ptr<TransportBarBridge> transportBar;
};

}  // namespace Corvelane::Controller
