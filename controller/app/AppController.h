// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application controller: owns the library database, the preferences store, the popup on
// screen and the long-lived services, and carries the start-up from the launch to the
// moment the services run.

#include "controller/app/OnlineServices.h"
#include "controller/app/PlayableSources.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/SourceListPort.h"
#include "controller/app/UndoStack.h"
#include "foundation/records/FavoriteItemKind.h"
#include "foundation/records/StreamingService.h"

#include <atomic>
#include "foundation/records/NavItem.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Audio {
class AudioOutput;
class OutputClient;
}  // namespace Corvelane::Audio

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
struct PopupState;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Remote {
class MyAccountSettings;
class RemoteControl;
}

namespace Corvelane::Util {
class DelayedCall;
}

namespace Corvelane::Controller {

class MetadataPanel;
class ModalPopupPresenter;
enum class ModalPopupType : std::uint32_t;
class NavigationHistory;
class NetworkStatusMonitor;
class OnboardingPresenter;
class Pasteboard;
class PopupDisplay;
struct Services;
class ShutdownChain;

class AppController : public std::enable_shared_from_this<AppController> {
public:
    // Ends the process with a status; the default flushes the log and exits at once, without
    // running destructors while the database thread may still be working.
    using QuitHandler = std::function<void(int status)>;

    static std::shared_ptr<AppController> create(std::unique_ptr<PopupDisplay> popupDisplay,
                                                 std::shared_ptr<Remote::RemoteControl> remoteControl);
    ~AppController();

    std::weak_ptr<AppController> weakSelf() { return weak_from_this(); }

    // A button of the popup on screen was clicked: call its handler, then close it. An index
    // that names no button of that popup is ignored. Main thread.
    void closePopup(int buttonIndex);
    // A remote client answered: the same as a click, for a button remote clients were offered
    // on the popup shown now; anything else is ignored. Main thread.
    void closePopupFromRemote(int buttonIndex);
    // The splash window's determinate progress and step text. Main thread.
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step);

    // End the program at once (the start-up's Quit buttons). Main thread.
    void quit(int status);
    void setQuitHandler(QuitHandler handler) { m_quit = std::move(handler); }

    // The delegate's on-ready step: called once by the initialisation, before remote clients
    // hear phase 3. Main thread.
    void setStartupFinishedHandler(std::function<void()> handler) { m_startupFinished = std::move(handler); }

    // saveState, waiting on the main queue until the chain has ended (tests, and a quit that
    // left the main loop first). Main thread.
    void shutDown();

    std::shared_ptr<Data::LibraryDatabase> libraryDatabase;
    // The albums the batch loudness analysis still has to measure (a copy); empty before it
    // exists. Any thread.
    std::function<std::vector<std::int64_t>()> pendingBatchAlbums;
    // Stops the batch loudness analysis after the block in work. Any thread.
    std::function<void()> stopBatchAnalysis;
    // Opens the file-quality window on the track's file; empty until a window can show it.
    // Main thread.
    std::function<void(const Data::Track&)> showFileQuality;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Remote::RemoteControl> remoteControl;
    std::shared_ptr<Data::PopupState> popup;
    std::unique_ptr<PopupDisplay> popupDisplay;
    // The one undo/redo history; users hold plain pointers to it, so it lives as long as the
    // controller.
    std::unique_ptr<UndoStack> undoStack = std::make_unique<UndoStack>();
    // The general pasteboard of copy, cut and paste, shared by every list; held in memory
    // until a window toolkit offers the desktop's own.
    std::shared_ptr<Pasteboard> pasteboard;
    // Seconds since 1970 of the first report of a sort-key recomputation; 0 before.
    std::int64_t recomputeStartTime = 0;
    // The start found a rebuild of the sort keys asked for: the pass runs whatever the stored
    // keys' version says, its mark of outdated keys being still on its way to the file.
    bool sortKeysRebuildAsked = false;
    bool tookOverOlderLibrary = false;
    // Files given on the command line: added to the play queue once it is restored.
    std::vector<std::string> openedFiles;
    // The long-lived services the start-up sets up.
    std::unique_ptr<Services> services;

    // ---- Modal popups of the main window, progress operations and the info line ----
    // At most one popup is open. A question (an alert, an HTML alert, a certified-device
    // proposal, each with buttons) asked while another question waits for its answer waits
    // behind it and shows once the ones asked before it are answered; any other popup
    // replaces the open one. Every
    // answer callback runs exactly once: a question that leaves unanswered (replaced or
    // dismissed) is answered with no button (-1), a countdown with its time-out's answer.
    // Mirrored to remote clients for alerts, progress operations and HTML alerts. All main
    // thread.
    std::shared_ptr<ModalPopupPresenter> currentPopup;
    void showPopup(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(int)> onAnswer);
    // The answer carries whether "do not show again" was ticked.
    void showPopupWithValue(const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttons, bool canBeDisabled,
                            std::function<void(int, bool)> onAnswer);
    // The first button counts down `seconds` in its label and answers itself at zero. Shows
    // nothing without buttons. What it gives back withdraws the popup while it shows
    // unanswered, answering it with the button given, as a reason to ask went away.
    std::function<void(int button)> showPopupAndWait(const std::string& title, const std::string& message,
                                                     const std::vector<std::string>& buttons, bool canBeDisabled,
                                                     std::uint64_t seconds, std::function<void(int, bool)> onAnswer);
    // Replaces the open popup's buttons; nothing without one.
    void setPopupButtons(const std::vector<std::string>& buttons);
    // An audio plug-in's editor of the given size; `onView` gets the popup once its view
    // exists. Not mirrored.
    void showAudioUnitPopup(const std::string& title, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::string>& buttons,
                            std::function<void(ModalPopupPresenter&)> onView, std::function<void(int)> onAnswer);
    // An answer from a remote client: to the open popup ("1" when its option was ticked), or
    // to the start-up window popup when none is open.
    void answerPopupFromRemote(int buttonIndex, bool option);
    // A progress popup; with `cancel`, its Cancel button raises the flag and the popup stays
    // until endProgressOperation.
    void beginProgressOperation(const std::string& title, const std::string& message,
                                std::shared_ptr<std::atomic<bool>> cancel);
    void updateProgressText(const std::string& text);
    // The open popup's progress line, value and total, in the window and on remote clients
    // (each count at most the largest 32-bit value); nothing without a popup.
    void setPopupProgress(std::uint64_t total, std::uint64_t current, const std::string& text);
    // Closes the open popup, in the window and on remote clients; a question's caller hears
    // that no button was chosen. The next question waiting shows.
    void dismissCurrentPopup();
    // Empties the slot when it still holds `popup` (its view left alone) and shows the next
    // question waiting.
    void releasePopup(const std::shared_ptr<ModalPopupPresenter>& popup);
    void endProgressOperation(const std::string& aboveText, const std::string& resultText,
                              const std::string& bottomText);
    // Shows `text` over the window and on remote clients and clears it after `seconds`.
    // `logged`: the caller has just logged the same text, so a display that shows the log's
    // lines (the terminal) leaves it out.
    void showInfoLine(const std::string& text, double seconds, bool logged = false);
    const std::string& infoLine() const { return m_infoLine; }
    // A popup its opener fills (the certified-device proposal): `fill` sets its fields, then
    // it is shown, at once or, for a question, once the questions before it are answered.
    // `onAnswer` (index, value) runs once; remote clients are told it closed. `announce`, run
    // as it shows, sends remote clients the opener's own event.
    std::shared_ptr<ModalPopupPresenter> showFilledPopup(ModalPopupType type,
                                                         const std::function<void(ModalPopupPresenter&)>& fill,
                                                         std::function<void(int, const std::string&)> onAnswer,
                                                         std::function<void()> announce = {});

private:
    // Puts `popup` in the slot; a replaced popup that was shown is hidden, and remote clients
    // are told before the new one is shown.
    void m_installPopup(const std::shared_ptr<ModalPopupPresenter>& popup);
    // Shows the question `popup` with `show` now, or queues it behind the question waiting
    // for its answer and those already queued.
    void m_openQuestion(const std::shared_ptr<ModalPopupPresenter>& popup,
                        std::function<void(ModalPopupPresenter&)> show);
    // With the slot empty, the first question waiting takes it and shows.
    void m_showNextWaiting();
    // An alert; its caller hears `unansweredIndex` when it leaves unanswered, and `whenShown`
    // runs once it shows.
    void m_openAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                     bool canBeDisabled, std::function<void(int, bool)> onAnswer, int unansweredIndex,
                     std::function<void(const std::shared_ptr<ModalPopupPresenter>&)> whenShown);
    struct WaitingPopup {
        std::shared_ptr<ModalPopupPresenter> popup;
        std::function<void(ModalPopupPresenter&)> show;
    };
    // Questions asked while another waited for its answer, in the order asked.
    std::vector<WaitingPopup> m_waitingPopups;
    // One step of a countdown that only ever acts on its own popup.
    static void m_countdownStep(std::weak_ptr<AppController> weakController, std::weak_ptr<ModalPopupPresenter> waiting,
                                std::vector<std::string> buttons, std::shared_ptr<bool> answered,
                                std::uint64_t seconds, std::uint64_t count);
    std::string m_infoLine;
    std::shared_ptr<Util::DelayedCall> m_infoLineClearing;
    // ---- end of the popups block ----

public:
    // ---- Navigation of the main content area ----
    // Made once the window's pages can be built; every navigation goes through it. Main thread.
    std::shared_ptr<NavigationHistory> navigation;
    // The metadata panel beside the content; made with the window. Main thread.
    std::shared_ptr<MetadataPanel> metadataPanel;
    // The search page for `query`, or the query handed to the search page shown.
    void showSearchResults(const std::string& query);
    // The shown page as vignettes (0) or as a list (1).
    void setDisplayMode(int mode);
    // ---- end of the navigation block ----

    // ---- Undo command and favourites notices (main thread) ----
    // Undoes the newest edit and names it in the info line; nothing when there is none.
    void performUndo();
    void performRedo();
    // Remote clients and the shown favourites page reload after a favourite of `kind`
    // changed; `service` is none for a library item (whose pages reload themselves).
    void notifyFavoritesChanged(Data::FavoriteItemKind kind, std::optional<Streaming::Service> service);
    // A restore of the user's data changed the library's favourite albums, artists and tracks
    // at once: remote clients as for each kind, and a shown favourites page of the library
    // reloads, since the rows now favourites are not yet among those it follows.
    void notifyFavoritesRestored();
    // The playlists panel shown in its saved docked state, then a new item in it: a smart
    // playlist with the panel's default name when `asNew` and no name is given, else a
    // plain playlist named `name`.
    void addLibrarySmartPlaylist(const std::string& name, bool asNew);
    // Opens the output-device popover; from the settings page it builds the menu for that
    // page and leaves anchoring to the page. Callers open it only while no popover exists.
    void showAudioSettings(bool fromSettingsPage);
    // ---- end of the actions block ----

    // ---- Service callbacks, settings presenters and the onboarding (main thread) ----
    // Made by the window layer; each is empty without a window and its part is skipped.
    std::shared_ptr<AudioSettingsPresenter> audioSettings;
    std::shared_ptr<LocalLibrarySettingsPresenter> localLibrarySettings;
    std::shared_ptr<StreamingSettingsPresenter> streamingSettings;
    std::shared_ptr<GeneralSettingsPresenter> generalSettings;
    std::shared_ptr<AudioVolumeSettingsPresenter> volumeSettings;
    // Set by the composition root before the start; empty: the services make no local
    // library settings.
    LocalLibrarySettingsFactory makeLocalLibrarySettings;
    // Set by the composition root before the start; empty: no general settings.
    GeneralSettingsFactory makeGeneralSettings;
    // The account page's presenter (help, support report, updates); made after the other
    // settings by `makeMyAccountSettings` when the composition root sets it.
    std::shared_ptr<Remote::MyAccountSettings> myAccountSettings;
    std::function<std::shared_ptr<Remote::MyAccountSettings>(AppController& controller)> makeMyAccountSettings;
    // Set by the composition root before the start; empty: no streaming settings.
    StreamingSettingsFactory makeStreamingSettings;
    // Set by the composition root before the start; empty: the services make no filters
    // editor.
    FiltersEditorFactory makeFiltersEditor;
    // Set by the composition root before the start: the output that drives the network's
    // UPnP renderers. Empty: no renderers are looked for.
    std::function<std::shared_ptr<Audio::AudioOutput>(std::weak_ptr<Audio::OutputClient>)> makeUpnpOutput;
    // Given to the playback controller as its whenUpnpStackReady; unset: none.
    std::function<void(std::function<void()>)> whenUpnpStackReady;
    // Set by the composition root: the Chromecast output, given the UPnP output whose web
    // server serves its files. Empty: no Cast receivers are looked for.
    std::function<std::shared_ptr<Audio::AudioOutput>(std::weak_ptr<Audio::OutputClient>,
                                                      const std::shared_ptr<Audio::AudioOutput>& webServer)>
        makeChromecastOutput;
    // Set by the composition root before the start; empty: the services make no sort editor.
    SortEditorFactory makeSortEditor;
    // Set by the composition root before the start; empty: a sidebar without a presenter.
    SourceListFactory makeSourceList;
    // Set by the composition root before the start; empty: no playlists panel.
    PlaylistsPanelFactory makePlaylistsPanel;
    // The output-device popover while it is open; the popover lets it go when it closes.
    std::shared_ptr<AudioDeviceSelectionModel> audioDeviceSelection;
    AudioDeviceSelectionFactory makeAudioDeviceSelection;
    // The onboarding while it is shown.
    std::shared_ptr<OnboardingPresenter> onboarding;

    // The library changed: the complete lists of the shown page fetch their rows again.
    void onLibraryChanged();
    // The output device started or stopped: audio settings lock while it is in use.
    void onPlayingStateChanged(bool playing);
    // The device list or the device in use changed (remote clients are told separately).
    void onAudioSystemChanged();
    // The playing track became a favourite or stopped being one.
    void onPlayingTrackFavoriteChanged(std::optional<Streaming::Service> service, bool favorite);
    // Playback state (0 stopped, 1 playing, 2 paused) for the lists of the shown page.
    void onPlaybackStateChanged(int state);
    // Another track plays, or none: the lists of the shown page find their playing row again.
    void onPlayingTrackChanged();
    // The play queue's content changed: a shown play-queue page fetches its rows again.
    void onPlayQueueChanged();
    // When the shown page is of one of `kinds`, each of its lists fetches its rows again (a
    // settings page shows what its presenters hold after a change). Main thread.
    void reloadShownPageLists(std::initializer_list<Data::NavViewType> kinds);
    // The iTunes and Music library was synchronised: the playlists tree is built again.
    void onITunesLibraryChanged();
    // Opens the onboarding with `view` when "RemainingOnboardings" says some remain; its
    // completion counts one off (or all, when the user asked not to see it again). True
    // when it opened.
    bool openOnboardingIfRemaining(std::shared_ptr<OnboardingView> view);
    // The product tour of the settings: the start page, and the onboarding unless one is
    // open; finishing it changes no count.
    void startProductTour(std::shared_ptr<OnboardingView> view);
    // How long a streaming sign-in may wait for its service before it counts as failed.
    std::chrono::milliseconds signInTimeLimit{60000};

    // The locations mounted now (the folder synchroniser's) and the services signed in (the
    // streaming registry's); both empty before the services exist. Main thread.
    PlayableSources playableSources() const;
    // --- Start-up initialisation, the shutdown chain and online sign-in ----------------------
    // The completion of the audio-system start: runs once (a repeated completion changes
    // nothing), calls the startup-finished handler with nothing further and tells remote
    // clients phase 3. Main thread.
    void initialise(bool started);
    bool isInitialised() const { return m_initialised; }
    // Stores what must survive the run, stops the services one after another (each waiting
    // for the previous one), closes the library database and shuts logging down; then
    // `completion` runs once, with true, on the main thread. With no library open it runs
    // before saveState returns. Main thread.
    void saveState(std::function<void(bool ok)> completion);
    // A signal (a logout, a shutdown, a service stop) asked for the quit: nobody may be there
    // to answer, so the quit asks no question, and one it is already waiting on no longer
    // holds it. Before or during saveState. Main thread.
    void quitBySignal();
    bool quittingBySignal() const { return m_quitBySignal; }
    // Shows the debug-log notice when enabling, and switches every logger's level when the
    // stored setting changes. Main thread.
    void startDebugLog(bool enable);

    // Sign-in and sign-out of a streaming service by its number (0 Qobuz, 1 HRA, 2 TIDAL);
    // an unknown number gets (false, ""). Any thread: the work runs on the main queue.
    void signInStreamingService(int service, OnlineCompletion completion);
    // True from the start of a service's sign-in until its outcome (or its time limit) is
    // handled. Main thread.
    bool isSigningIn(Streaming::Service service) const;
    // Local credentials are cleared whatever the service answers; a failed revoke is logged.
    // Main thread.
    void signOutStreamingService(int service, bool revoke, OnlineCompletion completion);
    // The service ended the session and it could not be renewed: the account is signed out,
    // so that nothing shows it signed in any more. Main thread.
    void signOutEndedSession(Streaming::Service service);
    // What a stream reader or a look-up calls, from any thread, when a session ended for good:
    // `signOutEndedSession` on the main thread while this controller lives.
    std::function<void(Streaming::Service)> endedSessionSignOut();
    void onStreamingServiceConnected(Streaming::Service service);
    void onStreamingLibraryRefreshed(Streaming::Service service);
    void onStreamingPlaylistsRefreshed(Streaming::Service service);
    // The sidebar sections of the online services; each exists at most once. Main thread.
    void addStreamingServiceSection(Streaming::Service service);
    void addRadioAndPodcastSections();
    // At start-up: the radio directory signs in, and the services with stored credentials
    // once the account status arrived. Main thread.
    void startOnlineServices();
    void signInStoredServices();
    // The online service's settings ("OnlineServiceBaseUrl", "TrustedCertificateFile",
    // "TidalImageHost") were changed while running: when they read differently now, every
    // client is signed out (what is stored to sign in again stays), made again over the new
    // values, and the stored services sign in again there. False when nothing changed.
    bool applyOnlineServiceSettingsChange();
    void onRadioDirectorySignInResult(bool ok, const std::string& message);
    void signInLastfm(OnlineCompletion completion);
    void signOutLastfm(bool revoke, OnlineCompletion completion);

    // Watches whether the Internet can be reached; stopped first at quit.
    std::shared_ptr<NetworkStatusMonitor> networkStatusMonitor;
    // The online clients; empty while this build has none (online requests then fail).
    std::shared_ptr<StreamingServiceRegistry> onlineRegistry;
    // The history entries before the current item, then the current item: what the quit
    // saves under "LibrarySavedNavigationHistory". Navigation installs it.
    std::function<std::vector<Data::NavItem>()> navigationToSave;
    // Closes the metadata panel at quit, asking about unsaved edits first; `closed` runs
    // once the answer (and a Save) is done. Nothing open: call `closed` at once.
    std::function<void(std::function<void()> closed)> closeMetadataPanelAtQuit;
    // How long the quit waits for the analysis queue to drain before it goes on.
    std::chrono::milliseconds analysisDrainLimit{10000};
    // How long the quit waits for the folder passes it stopped to end before it goes on.
    std::chrono::milliseconds synchronisationStopLimit{10000};

private:
    AppController() = default;
    void m_answer(int buttonIndex);

    QuitHandler m_quit;
    std::function<void()> m_startupFinished;

    // Start-up, shutdown chain and online sign-in.
    void m_onStreamingSignInResult(Streaming::Service service, bool ok, const std::string& message,
                                   const OnlineCompletion& completion);
    void m_onStreamingSignOutResult(Streaming::Service service, const OnlineCompletion& completion);
    // A track of the service that plays stops, with the signed-out line.
    void m_stopStreamingPlayback(Streaming::Service service);
    void m_onLastfmSignInResult(bool ok, const std::string& message, const OnlineCompletion& completion);
    void m_onLastfmSignOutResult(const OnlineCompletion& completion);
    void m_sendStreamingStatus();
    // The services whose sign-in runs. Main thread.
    std::set<Streaming::Service> m_signingIn;
    bool m_initialised = false;
    std::shared_ptr<ShutdownChain> m_shutdownChain;
    bool m_quitBySignal = false;
    friend class ShutdownChain;
    // The last reference went while the library is open: the controller lives on in the
    // shutdown chain, which it then ends; otherwise it is deleted.
    static void m_release(AppController* controller);
};

}  // namespace Corvelane::Controller
