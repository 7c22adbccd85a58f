// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's one-time initialisation after the audio system has started, the start
// of the shutdown chain and the debug-log switch.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/NetworkStatusMonitor.h"
#include "controller/playback/CallbackChain.h"
#include "controller/app/Services.h"
#include "controller/app/ShutdownChain.h"
#include "controller/app/UsageReport.h"
#include "controller/playback/PlaybackController.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"
#include "streaming/metadata/AudioFingerprinter.h"

#include <chrono>
#include <utility>

namespace Corvelane::Controller {

namespace {

constexpr std::uint64_t kDebugLogNoticeSeconds = 20;
// How often a notice held back behind a question looks whether the question was answered.
constexpr auto kNoticeRetry = std::chrono::milliseconds(250);

// The debug-logs notice answers itself: a remote client switching logs on must not leave a
// question waiting on the desktop. It never pushes aside a question shown already (the one
// that asks before a loud start, say), which would then wait for an answer for ever: it shows
// once that question is answered. A question asked while it shows takes its place: the notice
// holds up nobody, the question its caller.
void showDebugLogNotice(const std::weak_ptr<AppController>& weak)
{
    const auto controller = weak.lock();
    if (!controller) return;
    if (controller->currentPopup && controller->currentPopup->hasView()) {
        Dispatch::runOnMainAfter(kNoticeRetry, [weak] { showDebugLogNotice(weak); });
        return;
    }
    using Util::localizedString;
    controller->showPopupAndWait(localizedString("SettingsMyAccountDebugLogStartMsgTitle"),
                                 localizedString("SettingsMyAccountDebugLogStartMsgText"), {localizedString("OkButton")},
                                 false, kDebugLogNoticeSeconds, [](int, bool) {});
    // Nothing showed before it, so the notice is the popup shown now.
    if (controller->currentPopup) controller->currentPopup->givesWay = true;
}

// The start put back the files of a save of tags the last session did not finish: the user is
// told so once the program stands, in its window when it has one. It waits for any popup
// shown already (the debug-logs notice too, which would give way to it and leave it to the
// user unasked), and then for an answer itself.
void showTagSavesCutShortNotice(const std::weak_ptr<AppController>& weak, std::string text)
{
    const auto controller = weak.lock();
    if (!controller) return;
    if (controller->currentPopup && controller->currentPopup->hasView()) {
        Dispatch::runOnMainAfter(kNoticeRetry, [weak, text = std::move(text)]() mutable {
            showTagSavesCutShortNotice(weak, std::move(text));
        });
        return;
    }
    using Util::localizedString;
    controller->showPopupWithValue(localizedString("MetadataSaveCutShortTitle"), text, {localizedString("OkButton")},
                                   false, [](int, bool) {});
}

// A settings file that could not be read is said once in the window, where and why, so that a
// hand edit gone wrong is not taken for settings that were never made. It waits for a question
// shown already, as the debug-logs notice does.
void showSettingsFileNotice(const std::weak_ptr<AppController>& weak, const std::string& problem)
{
    const auto controller = weak.lock();
    if (!controller) return;
    if (controller->currentPopup && controller->currentPopup->hasView()) {
        Dispatch::runOnMainAfter(kNoticeRetry, [weak, problem] { showSettingsFileNotice(weak, problem); });
        return;
    }
    using Util::localizedString;
    controller->showPopup(localizedString("SettingsFileUnreadTitle"), problem, {localizedString("OkButton")},
                          [](int) {});
}

}  // namespace

void AppController::initialise(bool started)
{
    if (m_initialised) return;
    // Set first: a completion arriving again while this one runs (its handler pumps the
    // queue, say) must find the work done.
    m_initialised = true;
    auto playback = services ? services->playbackController : nullptr;
    if (playback) {
        playback->setRepeatMode(static_cast<int>(Util::UserDefaults::getInteger("LoopModeActive")));
        playback->setShuffle(Util::UserDefaults::getInteger("ShuffleModeActive") != 0);
    }

    UsageReportContext report;
    report.host = Util::UserDefaults::getString(kUsageReportHostKey);
    report.database = libraryDatabase;
    report.preferences = preferences;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    startUsageReportIfDue(std::move(report), now);

    if (services && services->folderSync) {
        // A synchronisation pass starting or ending changed what the shown lists hold.
        chainCallback(services->folderSync->onSyncStateChanged, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->onLibraryChanged();
        });
        // The delegate's part: the watched folders start once the library services stand.
        services->folderSync->startObservers();
    }
    if (services && services->fingerprinter) {
        if (localLibrarySettings) services->fingerprinter->setProgressCallback(localLibrarySettings->fingerprintingListener());
        // A run that an earlier session (or the take-over of another library) left pending
        // goes on from the tracks still not looked up.
        if (preferences && libraryDatabase && !libraryDatabase->isClosed() &&
            preferences->getFingerprintingPostSyncNotCompleted() != 0)
            services->fingerprinter->start(true);
    }
    if (!started) logMessage("The audio system did not start", Util::LogWarning);
    if (const std::string problem = Util::UserDefaults::fileProblem(); !problem.empty())
        showSettingsFileNotice(weak_from_this(), problem);
    auto ready = std::exchange(m_startupFinished, [] {});
    if (ready) ready();
    if (services && !services->tagSavesCutShortNotice.empty())
        showTagSavesCutShortNotice(weak_from_this(), std::exchange(services->tagSavesCutShortNotice, std::string()));

    if (remoteControl) remoteControl->setStartupPhase(3);
}

void AppController::saveState(std::function<void(bool ok)> completion)
{
    if (m_shutdownChain) {
        m_shutdownChain->addCompletion(std::move(completion));
        return;
    }
    if (!libraryDatabase) {
        Util::shutdownLogging();
        if (completion) completion(true);
        return;
    }
    m_shutdownChain = ShutdownChain::start(shared_from_this(), std::move(completion));
}

void AppController::quitBySignal()
{
    m_quitBySignal = true;
    if (m_shutdownChain) m_shutdownChain->signalled();
}

void AppController::startDebugLog(bool enable)
{
    if (enable) showDebugLogNotice(weakSelf());
    if ((Util::UserDefaults::getInteger("EnableDebugLogs") != 0) == enable) return;
    Util::UserDefaults::setInteger("EnableDebugLogs", enable ? 1 : 0);
    Util::setDebugLogging(enable);
    // The header shows whether debug logs are written.
    if (navigation) navigation->host().updateHeaderButtons(navigation->currentItem().viewType);
}

}  // namespace Corvelane::Controller
