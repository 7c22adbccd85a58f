// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "app/AdminConfiguration.h"
#include "app/CommandLine.h"
#include "app/Composition.h"
#include "app/InstanceLock.h"
#include "app/MainWindowAdapter.h"
#include "app/MetadataPanelWindow.h"
#include "app/ReadyState.h"
#include "app/Relaunch.h"
#include "app/WebSignIn.h"
#include "audio/output/AlsaStartListing.h"
#include "audio/stream/HttpFileReader.h"
#include "controller/app/AppController.h"
#include "controller/app/NetworkStatusMonitor.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/RemoteUndoHistory.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UsageReport.h"
#include "controller/playback/DeviceSettingsSync.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemoteAudioSystemAdapter.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/queue/RemotePlayQueueAdapter.h"
#include "controller/startup/LibraryStartup.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/log/LogToFile.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/ExitStatus.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/SortKeyPassStop.h"
#include "platform/alsa/AlsaMessages.h"
#include "platform/curl/CurlOpenedAtFirstUse.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/InstanceChannel.h"
#include "platform/session/UserActivity.h"
#include "platform/x11/DisplayConnection.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "presenters/theme/Palette.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "controller/playback/MprisBridge.h"
#include "ui/kit/Application.h"
#include "ui/kit/Look.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/DesktopUiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SidePanelHost.h"
#include "ui/main/WindowPopupDisplay.h"
#include "streaming/registry/StreamingServicesStatus.h"
#include "renderers/upnp/UpnpStackAhead.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::App {

namespace {

// The one application controller, owned here for the life of the run; everything else
// keeps a plain or weak pointer. Main thread.
std::shared_ptr<Controller::AppController> g_controller;
// The remote control the controller shares; kept here to stop its server at quit.
std::shared_ptr<Remote::NetworkRemoteControl> g_remote;

// The window's technical page shows and starts the same file analysis as remote clients.
void shareFileAnalysis(std::shared_ptr<Controller::RemotePlayerAdapter> player);

// The remote server's view of the application: each hook finds the controller through a
// weak pointer set once the controller exists.
std::shared_ptr<Remote::NetworkRemoteControl> makeRemoteControl(
    const std::shared_ptr<std::weak_ptr<Controller::AppController>>& cell)
{
    Remote::RemoteHost host;
    host.preferences = [cell]() -> std::shared_ptr<Data::LibraryPreferences> {
        const auto controller = cell->lock();
        return controller ? controller->preferences : nullptr;
    };
    host.answerPopup = [cell](int button, bool option) {
        if (const auto controller = cell->lock()) controller->answerPopupFromRemote(button, option);
    };
    // The code is shown on this computer only, never to the connected remote apps.
    host.showPairingAlert = [cell](const std::string& title, const std::string& text, const std::string& code,
                                   std::function<void()> cancel) {
        if (const auto controller = cell->lock())
            Data::showCodePopup(*controller, title, text, code, {Util::localizedString("CancelButton")},
                                [cancel = std::move(cancel)](int) { cancel(); });
    };
    host.closePairingAlert = [cell] {
        const auto controller = cell->lock();
        if (!controller) return;
        Data::closeProgressPopup(*controller);
        // A device may have been paired: the general settings count it.
        if (controller->generalSettings) controller->generalSettings->refresh();
    };
    // Words for the owner that must not take the pairing alert's place: the info line.
    host.tellOwner = [cell](const std::string& text) {
        if (const auto controller = cell->lock()) controller->showInfoLine(text, 30);
    };
    host.declareUserActivity = [] { Platform::declareUserActivity(); };
    host.libraryDatabase = [cell]() -> std::shared_ptr<Data::LibraryDatabase> {
        const auto controller = cell->lock();
        return controller ? controller->libraryDatabase : nullptr;
    };
    // The queue the player holds once the services run; none before (the jobs then fail).
    host.playQueue = [cell]() -> std::shared_ptr<Remote::RemotePlayQueue> {
        const auto controller = cell->lock();
        if (!controller || !controller->services || !controller->services->playbackController) return nullptr;
        return Controller::remotePlayQueue(controller->services->playbackController->playQueue);
    };
    host.trackRefused = [cell](const std::string& name, Streaming::ServiceRefusal reason, const std::string& detail) {
        const auto controller = cell->lock();
        if (!controller || !controller->services || !controller->services->playbackController) return;
        const auto problem = reason == Streaming::ServiceRefusal::sessionExpired ? Controller::PlaybackProblem::sessionExpired
                             : reason == Streaming::ServiceRefusal::failed       ? Controller::PlaybackProblem::lookupFailed
                                                                                 : Controller::PlaybackProblem::notAvailable;
        controller->services->playbackController->reportProblem(problem, name, detail);
    };
    // Remote navigation: the pages, list models and sidebar of the running controller.
    host.navigation = Controller::remoteNavigationHost([cell] { return cell->lock(); });
    // Transport, undo and signal audit: the player is found again at each call, so the
    // routes follow the controller the services make; the undo stack lives as long as the
    // application controller, which the history holds while a request runs.
    auto player = std::make_shared<Controller::RemotePlayerAdapter>(
        [cell]() -> std::shared_ptr<Controller::PlaybackController> {
            const auto controller = cell->lock();
            return controller && controller->services ? controller->services->playbackController : nullptr;
        },
        // The file-quality analysis tells remote clients how far it is.
        [cell](bool computing, double fraction) {
            const auto controller = cell->lock();
            const auto remote =
                controller ? std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(controller->remoteControl) : nullptr;
            if (const auto server = remote ? remote->currentServer() : nullptr)
                server->sendSignalAuditProgress(computing, fraction);
        });
    host.player = [player]() -> std::shared_ptr<Remote::RemotePlayer> { return player; };
    shareFileAnalysis(player);
    // Audio devices: the outputs of the same player, looked up at each call.
    auto audioSystem = std::make_shared<Controller::RemoteAudioSystemAdapter>(
        [cell]() -> std::shared_ptr<Controller::PlaybackController> {
            const auto controller = cell->lock();
            return controller && controller->services ? controller->services->playbackController : nullptr;
        });
    host.audioSystem = [audioSystem]() -> std::shared_ptr<Remote::RemoteAudioSystem> { return audioSystem; };
    host.undoHistory = [cell]() -> std::shared_ptr<Remote::RemoteUndoHistory> {
        const auto controller = cell->lock();
        if (!controller || !controller->undoStack) return nullptr;
        return Controller::remoteUndoHistory(std::shared_ptr<Controller::UndoStack>(controller, controller->undoStack.get()));
    };
    // The local library settings routes: the controller's presenter, once the services made it.
    host.localLibrarySettings = [cell]() -> std::shared_ptr<Remote::LocalLibrarySettings> {
        const auto controller = cell->lock();
        return controller ? std::dynamic_pointer_cast<Remote::LocalLibrarySettings>(controller->localLibrarySettings)
                          : nullptr;
    };
    // A client that connects learns the play status, what plays and the volume at once.
    host.clientsChanged = [cell](bool anyClient, bool) {
        const auto controller = cell->lock();
        const auto remote = controller ? std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(controller->remoteControl) : nullptr;
        if (anyClient && remote && controller->services && controller->services->playbackController) {
            Controller::sendRemoteConnectBurst(*controller->services->playbackController, *remote);
        }
    };
    // The streaming services' sign-in state, from the registry the services made.
    host.streamingServicesStatus = [cell]() -> std::string {
        const auto controller = cell->lock();
        if (!controller || !controller->services || !controller->services->streamingRegistry) return {};
        return Streaming::streamingServicesStatusJson(*controller->services->streamingRegistry);
    };
    composeRemoteHost(host, cell);
    Remote::RemoteServerOptions options;
    // Tests serve on loopback only, where an announcement would reach nobody.
    if (const char* address = std::getenv("CORVELANE_REMOTE_ADDRESS"); address && *address) {
        options.address = address;
        options.announce = false;
    }
    return Remote::NetworkRemoteControl::create(std::move(host), options);
}

// Files named on the command line, handed to the controller once it exists.
std::vector<std::string> g_openedFiles;
// What could not be opened of them, for the log once it exists.
std::vector<std::string> g_commandLineProblems;

// The status the program ends with after a quit through the save chain.
int g_exitStatus = Util::kExitDone;

// False when another copy runs on the same support folder: this one hands its files over (or
// says that it cannot) and ends.
bool g_firstCopy = true;

// The windows: the desktop's when a display is there, none in a headless run.
std::unique_ptr<Ui::UiFactory> g_factory = std::make_unique<Ui::NullUiFactory>();
// The metadata panel in the main window, while there are windows.
std::unique_ptr<MetadataPanelWindow> g_metadataWindow;
// The desktop application while the interface runs; null in a headless run.
Ui::Application* g_desktop = nullptr;
// Where a second copy's files arrive; the first copy only.
std::unique_ptr<Platform::InstanceChannel> g_instanceChannel;

// Ends the run loop: the toolkit's when the interface runs, else the main queue's.
void endRunLoop()
{
    if (g_desktop)
        g_desktop->terminate();
    else
        Dispatch::MainQueue::instance().quit();
}

// Files another copy was started with: into the queue as command-line files are, and the
// window to the front. Main thread.
void openForwardedFiles(std::vector<std::string> files)
{
    logMessage("Another copy handed over " + std::to_string(files.size()) + " file(s)", Util::LogInfo);
    g_factory->raiseMainWindow();
    if (files.empty() || !g_controller) return;
    if (g_controller->services && g_controller->services->playbackController)
        g_controller->services->playbackController->openFiles(files);
    else
        g_controller->openedFiles.insert(g_controller->openedFiles.end(), files.begin(), files.end());
}

// Whether the program was started with SIGHUP ignored (under nohup): read once, before the
// signals are blocked, since a blocked signal is queued even where it is ignored.
bool hangupIgnoredAtStart()
{
    static const bool ignored = [] {
        struct sigaction current {};
        return sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }();
    return ignored;
}

sigset_t quitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A closed terminal: the queue and the library are saved as for any other quit, unless
    // whoever started us asked for hangups to be ignored; that choice is kept.
    if (!hangupIgnoredAtStart()) sigaddset(&set, SIGHUP);
    return set;
}

// SIGINT, SIGTERM and SIGHUP are blocked before any thread exists, so every thread inherits the
// mask and only the watcher receives them. Main thread, first thing.
void blockQuitSignals()
{
    const sigset_t set = quitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The quit: the controller's saveState chain runs, and the main loop ends when it completes.
// A quit asked by a signal asks the user nothing: a logout or a shutdown does not wait for an
// answer, and nobody may be at the screen. Main thread.
void beginQuit(bool bySignal = false)
{
    static bool quitting = false;
    // Also when a quit from the window already waits on a question: the signal ends the wait.
    if (bySignal && g_controller) g_controller->quitBySignal();
    if (std::exchange(quitting, true)) return;
    logMessage("Application terminating", Util::LogInfo);
    Platform::interruptWaitingStreams();
    if (!g_controller) {
        endRunLoop();
        return;
    }
    // The window's own state first, while the library is still open.
    if (auto* window = Ui::mainWindowOf(*g_factory); window && g_controller->preferences) window->saveState();
    g_controller->saveState([](bool saved) {
        // What could not be saved was logged; the status tells scripts and service managers.
        if (!saved) g_exitStatus = Util::kExitFailed;
        endRunLoop();
    });
}

// One watcher thread turns a quit signal into a quit request on the main queue. Started
// after the launch is queued, so the launch always runs before the quit.
void watchQuitSignals()
{
    std::thread([] {
        const sigset_t set = quitSignals();
        int signal = 0;
        sigwait(&set, &signal);
        // A stream whose host never answers may hold the main thread in its open: let go from
        // here, so that the quit gets there.
        Platform::interruptWaitingStreams();
        // The sort keys' pass gives way now, not once the main thread reaches the quit.
        Data::stopEverySortKeyPass();
        // Logged on the main thread, behind the launch that sets the log up.
        Dispatch::runOnMain([signal] {
            logMessage(signal == SIGINT   ? "Quit on SIGINT"
                       : signal == SIGHUP ? "Quit on SIGHUP"
                                          : "Quit on SIGTERM",
                       Util::LogInfo);
            beginQuit(true);
        });
    }).detach();
}

// The host part of "host[:port]" or "[address]:port".
std::string hostWithoutPort(const std::string& host)
{
    if (!host.empty() && host.front() == '[') {
        const auto end = host.find(']');
        return end == std::string::npos ? std::string() : host.substr(1, end - 1);
    }
    const auto colon = host.find(':');
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) return host.substr(0, colon);
    return host;
}

// Watches the report host's reachability; with no host set it stays idle.
void startNetworkStatusMonitor(Controller::AppController& controller)
{
    const std::string host = hostWithoutPort(Util::UserDefaults::getString(Controller::kUsageReportHostKey));
    controller.networkStatusMonitor = Controller::NetworkStatusMonitor::create(
        host,
        [](bool up) { logMessage(up ? "Internet access available" : "Internet access lost", Util::LogInfo); },
        Controller::makeSystemReachabilitySource(), Controller::NetworkStatusMonitor::systemProbe());
    controller.networkStatusMonitor->start();
}

// Runs once on the main thread when the launch is done: the start of the library
// database and everything that follows it.
void launchContinuation(const std::weak_ptr<Controller::AppController>& weakController)
{
    const auto controller = weakController.lock();
    if (!controller) return;
    if (!g_firstCopy) {
        Data::refuseSecondCopy(*controller);
        return;
    }
    logMessage("Launch finished", Util::LogInfo);
    // The renderer output's network stack starts beside the library database: its start
    // would otherwise keep the start-up waiting, in most starts for its 50 ms pause.
    Renderers::startUpnpRendererStackAhead();
    g_instanceChannel = Platform::InstanceChannel::start(openForwardedFiles);
    try {
        Data::startLibraryDatabase(*controller);
    } catch (const std::exception& error) {
        // Nothing the start-up throws may end the program without telling why.
        Data::showStartupFailure(*controller, error.what());
    } catch (...) {
        Data::showStartupFailure(*controller, std::string());
    }
}

// Through the window's host, defined below.
void placeSidePanel(Ui::SidePanel panel, int placement);

// The launch up to the splash: the log, the administrator's configuration, the splash. Once;
// a start with windows runs it before the toolkit's event loop starts (see DesktopDelegate).
void launchUpToSplash()
{
    static bool done = false;
    if (std::exchange(done, true)) return;
    // A second copy must not write into the first one's log file.
    if (g_firstCopy)
        Util::setUpLogging();
    else
        Util::setUpStandardErrorLogging();
    // ALSA's own complaints (a card or plugin that does not open) belong in the log, not as raw
    // lines on the user's terminal; what the player makes of them is said in its own words.
    Platform::setAlsaMessageSink([](const std::string& line) { logMessageToFile("ALSA: " + line, Util::LogInfo); });
    // The sound devices are listed on a worker while the splash and the library come up; the
    // audio system's start takes the list over.
    if (g_firstCopy) Audio::AlsaStartListing::begin();
    logMessage("Resources folder: " + Util::resourcesFolder(), Util::LogDebug);
    // The look chose the interface's font before there was a log: asked again, it is logged.
    if (g_desktop) Ui::interfaceFontFamily();
    // Each was said on the terminal when it was found: the log alone gets it now, or a run at a
    // terminal would read it twice.
    for (const auto& line : g_commandLineProblems) logMessageToFile(line, Util::LogWarning);
    try {
        const std::string configurationFolder = std::filesystem::path(Util::iniFilePath()).parent_path().string();
        logMessage("Support folder: " + configurationFolder, Util::LogDebug);
        readAdministratorConfiguration(configurationFolder + "/adminconfig.json");
    } catch (const std::exception& e) {
        // No support folder: the program still runs, without what it would keep there.
        logMessage(std::string("Cannot create the application support folder: ") + e.what(), Util::LogCritical);
    }
    // libcurl, opened at its first use, is opened meanwhile when the start will parse a web
    // address with it before the first frame: the online device settings' addresses, set by
    // the user or the administrator. Empty (as they are unless set), they are told apart
    // without it, and a start that asks nothing of the network never opens it.
    using Controller::OnlineServiceConnection;
    if (!Util::UserDefaults::getString(OnlineServiceConnection::kServiceUrlSetting).empty() ||
        !Util::UserDefaults::getString(OnlineServiceConnection::kRetrievalUrlSetting).empty())
        Platform::openCurlAhead();
    // Up before the controller and the remote server are composed, which is most of the launch
    // (a start without windows shows nothing).
    if (g_firstCopy) g_factory->showSplash();
}

// When launching has finished: the log first, then the administrator's configuration,
// then the application controller; the windows come here once they exist.
void launch()
{
    launchUpToSplash();
    auto controllerCell = std::make_shared<std::weak_ptr<Controller::AppController>>();
    g_remote = makeRemoteControl(controllerCell);
    // With windows, popups show in them; without, on the terminal.
    std::unique_ptr<Controller::PopupDisplay> popups;
    if (g_desktop)
        popups = std::make_unique<Ui::WindowPopupDisplay>([] { return Ui::mainWindowOf(*g_factory); }, *g_factory);
    else
        popups = std::make_unique<Controller::TerminalPopupDisplay>(Controller::TerminalPopupDisplay::standardInputIsTerminal());
    g_controller = Controller::AppController::create(std::move(popups), g_remote);
    // The Edit menu names the next undo and redo after every change of the history, made on
    // any thread.
    if (g_desktop)
        g_controller->undoStack->setChangeListener([] { Dispatch::runOnMain([] { g_factory->stateChanged(); }); });
    // Copy, cut and paste go through the desktop's clipboard when there is one.
    if (g_desktop) g_controller->pasteboard = Ui::MimePasteboard::clipboard();
    *controllerCell = g_controller;
    // A station's stream its host closed and the reader joined again is told on the info line.
    File::setLiveStreamRejoinListener([weak = g_controller->weakSelf()] {
        Dispatch::runOnMain([weak] {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->playbackController)
                controller->services->playbackController->streamReconnected();
        });
    });
    if (g_desktop) Ui::setOnboardingController(*g_factory, [] { return g_controller.get(); });
    BackgroundOperationSinks background;
    if (g_desktop) {
        background.line = [](const std::string& text, bool shown) {
            if (Ui::MainWindow* window = Ui::mainWindowOf(*g_factory)) window->setBackgroundOperation(shown ? text : "");
        };
        background.progress = [](double fraction) {
            if (Ui::MainWindow* window = Ui::mainWindowOf(*g_factory)) window->setBackgroundProgress(fraction);
        };
    }
    SidePanelMoves panels;
    if (g_desktop) {
        g_metadataWindow = std::make_unique<MetadataPanelWindow>([] { return g_controller; },
                                                                 [] { return Ui::mainWindowOf(*g_factory); });
        panels.playlists = [](int placement) { placeSidePanel(Ui::SidePanel::playlists, placement); };
        panels.filters = [](int placement) { placeSidePanel(Ui::SidePanel::filters, placement); };
        panels.metadata = [](bool open) {
            if (open && g_metadataWindow) g_metadataWindow->install();
            placeSidePanel(Ui::SidePanel::metadata, open ? Ui::kPanelFloating : Ui::kPanelHidden);
        };
        panels.metadataContent = [] {
            if (g_metadataWindow) g_metadataWindow->showEditor();
        };
    }
    composeController(*g_controller, g_factory->pageWindow(), std::move(background), std::move(panels));
    g_controller->openedFiles = g_openedFiles;
    // A second copy only says that it is one; the first copy already serves the remote apps.
    if (g_firstCopy) {
        g_remote->startServer();
        startNetworkStatusMonitor(*g_controller);
    }
    if (g_firstCopy) showLaunchWindows(*g_factory);
    g_controller->setStartupFinishedHandler([weak = g_controller->weakSelf()] {
        logMessage("Start-up finished", Util::LogInfo);
        const auto controller = weak.lock();
        if (!controller) return;
        enterReadyState(*controller, *g_factory);
        // The streaming services sign in through the window, not the terminal.
        if (g_desktop)
            installWebSignIn(*controller, []() -> QWidget* {
                Ui::MainWindow* window = g_factory ? Ui::mainWindowOf(*g_factory) : nullptr;
                return window ? window->widget() : nullptr;
            });
        // The desktop's media controls quit the program the ordinary way, and raise a window
        // when there is one.
        if (controller->services && controller->services->mediaControls) {
            std::function<void()> raise;
            if (g_desktop) raise = [] { g_factory->raiseMainWindow(); };
            controller->services->mediaControls->setApplicationCommands(std::move(raise), [] { beginQuit(); });
        }
    });
    Dispatch::runOnMain([weak = g_controller->weakSelf()] { launchContinuation(weak); });
}

// While the window's main loop runs. A library may end the process from inside it with exit()
// (the web engine does when it cannot start its sandbox): the static destructors would then
// tear the windows down without the toolkit that made them, and run the controller's quit
// after the log is gone, and crash the exit.
bool g_inWindowLoop = false;

// What that exit keeps: a plain record no destructor reads, so the leak checker still sees it.
struct KeptAtExit {
    Ui::UiFactory* factory = nullptr;
    MetadataPanelWindow* metadata = nullptr;
    Platform::InstanceChannel* channel = nullptr;
    std::shared_ptr<Controller::AppController>* controller = nullptr;
    std::shared_ptr<Remote::NetworkRemoteControl>* remote = nullptr;
};
KeptAtExit g_keptAtExit;

void keepEverythingAtAnExitFromTheLoop()
{
    if (!g_inWindowLoop) return;
    // The process ends here: the windows, and the controller whose quit would write to a log
    // already gone, end with it, not through their destructors.
    auto& kept = g_keptAtExit;
    kept.factory = g_factory.release();
    kept.metadata = g_metadataWindow.release();
    kept.channel = g_instanceChannel.release();
    kept.controller = new std::shared_ptr<Controller::AppController>(std::move(g_controller));
    kept.remote = new std::shared_ptr<Remote::NetworkRemoteControl>(std::move(g_remote));
}

// After the main loop: the saveState chain has normally run already; a loop that ended
// another way runs it here. The server stops inside the chain, while the library is open.
void shutDown()
{
    g_instanceChannel.reset();
    removeWebSignIn();
    // A stream reader still running tells nobody once the controller goes.
    File::setLiveStreamRejoinListener({});
    if (g_controller) g_controller->shutDown();
    Renderers::finishUpnpRendererStackAhead();
    if (g_remote) g_remote->stopServer();
    g_remote.reset();
    g_controller.reset();
    g_metadataWindow.reset();
    g_factory = std::make_unique<Ui::NullUiFactory>();
    Util::shutdownLogging();
}

// Takes the per-user lock (before the log: a second copy must not write into the first one's
// log file); a second copy then hands its files to the first. True when the first took them.
bool secondCopyHandedOver()
{
    std::string supportFolder;
    try {
        supportFolder = Util::applicationSupportFolder();
    } catch (const std::exception&) {
        // Reported by the log's set-up, which meets the same folder.
    }
    g_firstCopy = lockSupportFolder(supportFolder) != InstanceLock::HeldByAnotherCopy;
    if (g_firstCopy || !Platform::forwardToRunningCopy(g_openedFiles)) return false;
    std::fprintf(stderr, "Handed over to the running copy\n");
    return true;
}

// What the main window asks of the program.
std::unique_ptr<MainWindowAdapter> g_windowHost = std::make_unique<MainWindowAdapter>(
    [] { return g_controller; }, [] { beginQuit(); });

void placeSidePanel(Ui::SidePanel panel, int placement)
{
    g_windowHost->placePanel(panel, placement);
}

void shareFileAnalysis(std::shared_ptr<Controller::RemotePlayerAdapter> player)
{
    g_windowHost->setFileAnalysis(std::move(player));
}

// The desktop interface's delegate: the same launch and quit as a headless run, with windows.
class DesktopDelegate final : public Ui::ApplicationDelegate {
public:
    // The splash goes up before the event loop starts: its start connects the accessibility
    // bridge to the session bus, and on a display without a bus it first has one started.
    void willFinishLaunching() override { launchUpToSplash(); }
    // The signal watcher starts after the launch, so a quit signal always finds it done
    // (signals stay pending until then).
    void didFinishLaunching() override
    {
        launch();
        watchQuitSignals();
    }
    void shouldTerminate() override { beginQuit(); }
};

// A display answers (or a Qt platform other than X was named, as the offscreen one of the
// tests) and the run was not asked to stay headless. The display's connection stays in `hold`
// until the toolkit has made its own.
bool wantsWindows(bool headless, std::optional<Platform::XDisplayHold>& hold)
{
    if (headless) return false;
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform && std::strcmp(platform, "xcb") != 0)
        return true;
    // Wayland sessions run X programs through XWayland, which sets DISPLAY; Debian's Qt base
    // package brings no Wayland platform of its own.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // Qt would end the program on a display that does not answer: the run goes on without
    // windows, and says why on the terminal and in the log.
    if (hold.emplace().answers()) return true;
    hold.reset();
    const std::string line = std::string("No X display answers at ") + display + ": running without windows";
    std::fprintf(stderr, "%s\n", line.c_str());
    g_commandLineProblems.push_back(line);
    return false;
}

}  // namespace

void requestQuit()
{
    Dispatch::runOnMain([] { beginQuit(); });
}

int runApplication(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
        // A full disk or a closed output loses the answer: that is said where it can be read.
        errno = 0;
        const bool written = std::fputs(commandLine.output.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        if (written) return Util::kExitDone;
        const int error = errno;
        std::fprintf(stderr, "corvelane-forge: %s could not be written to standard output: %s\n",
                     commandLine.action == CommandLine::Action::Help ? "the help" : "the version",
                     error ? std::strerror(error) : "the write failed");
        return Util::kExitFailed;
    }
    case CommandLine::Action::Refuse:
        std::fputs(commandLine.output.c_str(), stderr);
        return Util::kExitUsage;
    case CommandLine::Action::Run:
        break;
    }
    rememberCommandLine(argc, argv);
    blockQuitSignals();
    const bool headless = commandLine.headless;
    for (const std::string& argument : commandLine.files) {
        std::error_code error;
        const auto path = std::filesystem::absolute(argument, error);
        const std::string file = error ? argument : path.string();
        // Said at once on the terminal; the log, set up later, gets the same line.
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            const std::string line = "Cannot open " + file + ": " + std::strerror(errno);
            std::fprintf(stderr, "%s\n", line.c_str());
            g_commandLineProblems.push_back(line);
            continue;
        }
        g_openedFiles.push_back(file);
    }
    // Before anything reads a setting.
    Util::registerUserDefaults();
    // The interface's theme and font size switches, before the first window is drawn.
    Theme::loadThemeSwitches();
    // A second copy gives its files to the first over the session bus and ends; without a
    // first copy that answers, it goes on to say that the library is in use.
    if (secondCopyHandedOver()) return Util::kExitDone;
    auto& mainQueue = Dispatch::MainQueue::instance();
    mainQueue.bindToCurrentThread();
    std::optional<Platform::XDisplayHold> display;
    if (g_firstCopy && wantsWindows(headless, display)) {
        {
            DesktopDelegate delegate;
            // The toolkit sees the program's name only: its own options ("-style", ...) would
            // otherwise take file names given after "--".
            int toolkitArgc = 1;
            char* toolkitArgv[] = {argv[0], nullptr};
            // No Qt::AA_ShareOpenGLContexts here: the GL context it makes at once would load the
            // GL driver before the splash; the web sign-in makes it before its engine starts.
            Ui::Application desktop(toolkitArgc, toolkitArgv, delegate);
            display.reset();
            // The look follows the "DarkMode" and "UseLargeFont" switches the drawings read.
            Ui::applyAppearanceOverride();
            Ui::applyLook();
            g_desktop = &desktop;
            g_factory = Ui::makeDesktopUiFactory(*g_windowHost);
            g_windowHost->window = []() -> QWidget* {
                auto* window = g_factory ? Ui::mainWindowOf(*g_factory) : nullptr;
                return window ? window->widget() : nullptr;
            };
            g_windowHost->windowChanged = [] {
                if (g_factory) g_factory->stateChanged();
            };
            g_windowHost->sidePanels = []() -> Ui::SidePanelHost* {
                auto* window = g_factory ? Ui::mainWindowOf(*g_factory) : nullptr;
                return window ? window->sidePanels() : nullptr;
            };
            // Registered after the globals it guards were made, so it runs before they go.
            static const bool guarded = std::atexit(keepEverythingAtAnExitFromTheLoop) == 0;
            (void)guarded;
            g_inWindowLoop = true;
            desktop.run();
            g_inWindowLoop = false;
            shutDown();
            g_desktop = nullptr;
        }
        // Only once the library, the lock and the windows are gone may a new run begin.
        return relaunchIfRequested(g_exitStatus);
    }
    Dispatch::runOnMain(launch);
    watchQuitSignals();
    mainQueue.run();
    shutDown();
    return relaunchIfRequested(g_exitStatus);
}

}  // namespace Corvelane::App
