// SPDX-License-Identifier: GPL-3.0-or-later
// The backup and restore of the library's user data as the settings page and remote clients
// start them: the popups, the job on a background queue, the progress the restore shows and
// the report that ends it. Every step holds the presenter weakly and does nothing once it is
// gone; every way out of a restore ends its popup and clears restoreRunning.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Files.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/UserDataBackup.h"
#include "remote/core/RemoteControl.h"

#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace Corvelane::Settings {

namespace {

using Util::localizedString;
using WeakLocalPresenter = std::weak_ptr<LocalLibrarySettingsPresenter>;

// A backup holds pictures as Base64; anything beyond this is no backup of ours, and reading
// it whole could exhaust the memory.
constexpr off_t kRestoreMaxFileBytes = off_t(1) << 30;

std::string formattedBackupText(const char* key, const std::string& value, std::size_t limit)
{
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString(key), {value}), limit);
}

// The whole file when it is a regular file of a sane size; opened without following a final
// link and without blocking, so a pipe or a device name neither hangs nor streams for ever.
std::optional<std::string> readRestoreFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kRestoreMaxFileBytes) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        if (!failed) text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

std::shared_ptr<Controller::AppController> restoreController(const WeakLocalPresenter& weak,
                                                             std::shared_ptr<LocalLibrarySettingsPresenter>& self)
{
    self = weak.lock();
    return self ? self->appController() : nullptr;
}

// The progress fields of the popup shown, in the window and on remote clients; nothing once
// that popup is gone.
void setRestoreProgress(Controller::AppController& app, std::uint64_t total, std::uint64_t current,
                        const std::string& text)
{
    app.setPopupProgress(total, current, text);
}

// Closes the popup shown in the window and on remote clients.
void dismissRestorePopup(Controller::AppController& app)
{
    app.dismissCurrentPopup();
}

void postRestoreStep(const WeakLocalPresenter& weak, std::function<void(Controller::AppController&)> step)
{
    Dispatch::runOnMain([weak, step = std::move(step)] {
        std::shared_ptr<LocalLibrarySettingsPresenter> self;
        if (const auto app = restoreController(weak, self)) step(*app);
    });
}

RestoreProgress restoreProgressReports(const WeakLocalPresenter& weak, const std::shared_ptr<RestoreState>& state)
{
    RestoreProgress progress;
    progress.artistsPictures = [weak](std::uint64_t done, std::uint64_t total) {
        postRestoreStep(weak, [done, total](Controller::AppController& app) {
            setRestoreProgress(app, total, done, localizedString("SettingsLocalRestoreArtistsPicturesText"));
        });
    };
    progress.favorites = [weak](std::int64_t step) {
        postRestoreStep(weak, [step](Controller::AppController& app) {
            setRestoreProgress(app, 3, static_cast<std::uint64_t>(std::max<std::int64_t>(step, 0)),
                               localizedString("SettingsLocalRestoreFavoritesText"));
        });
    };
    progress.playlistImport = [weak, state](std::uint64_t playlistsTotal, std::uint64_t entriesTotal) {
        return [weak, state, playlistsTotal, entriesTotal](int phase, std::uint64_t playlistsDone,
                                                           std::uint64_t restored, std::uint64_t missed) {
            // The totals of the playlists before this one, read now on the restore's thread: a
            // job running after this playlist was added in must not count it twice.
            const std::uint64_t shownDone = playlistsDone + state->playlistsDone.load(std::memory_order_relaxed);
            const std::uint64_t allRestored = restored + state->entriesRestored.load(std::memory_order_relaxed);
            const std::uint64_t allMissed = missed + state->entriesMissed.load(std::memory_order_relaxed);
            const std::uint64_t handled = restored + missed + state->entriesDone.load(std::memory_order_relaxed);
            postRestoreStep(weak, [=](Controller::AppController& app) {
                app.updateProgressText(Util::utf8Prefix(
                    Util::fillPlaceholders(localizedString("SettingsLocalRestorePlaylistImportingText"),
                                           {std::to_string(shownDone), std::to_string(playlistsTotal)}),
                    511));
                if (phase == 0) {
                    setRestoreProgress(app, 0, 0, localizedString("SettingsLocalRestorePlaylistAnalyzingText"));
                } else if (phase == 1) {
                    const std::string legend = Util::utf8Prefix(
                        Util::fillPlaceholders(localizedString("SettingsLocalRestorePlaylistImportingLegend"),
                                               {std::to_string(entriesTotal), std::to_string(allRestored),
                                                std::to_string(allMissed)}),
                        511);
                    setRestoreProgress(app, entriesTotal, handled, legend);
                }
            });
        };
    };
    return progress;
}

// Ends a restore whose job could not finish: the file could not be opened, or the library
// failed under it. The progress popup gives way to the error, and a new restore may start.
void showRestoreFailure(const WeakLocalPresenter& weak, const std::string& text)
{
    Dispatch::runOnMain([weak, text] {
        if (const auto self = weak.lock()) self->endRestoreWithError(text);
    });
}

}  // namespace

void LocalLibrarySettingsPresenter::backupUserData(const std::string& file)
{
    const auto app = m_links.appController.lock();
    if (!app || !m_links.database) return;
    app->showPopup(localizedString("SettingsLocalBackupTitle"), localizedString("SettingsLocalBackupWaitText"), {},
                   [](int) {});
    if (!playlistFile) playlistFile = std::make_shared<Data::PlaylistBackup>(*m_links.database, nullptr);
    Dispatch::runAsync([weak = weak_from_this(), database = m_links.database, playlists = playlistFile, file] {
        if (weak.expired()) return;
        bool written = false;
        try {
            written = Util::writeFileReplacing(file, writeUserDataBackup(*database, *playlists));
        } catch (const std::exception&) {
            // The library could not be read whole: no file, and the user is told.
        }
        Dispatch::runOnMain([weak, file, written] {
            const auto self = weak.lock();
            if (!self) return;
            const auto app = self->appController();
            if (!app) return;
            dismissRestorePopup(*app);
            app->showPopup(localizedString("SettingsLocalBackupTitle"),
                           formattedBackupText(written ? "SettingsLocalBackupCompleteText" : "SettingsLocalBackupErrorText",
                                               file, 510),
                           {localizedString(written ? "OkButton" : "CancelButton")}, [](int) {});
        });
    });
}

void LocalLibrarySettingsPresenter::restoreUserData(const std::string& file)
{
    const auto app = m_links.appController.lock();
    if (!app || !m_links.database) return;
    app->showPopup(localizedString("SettingsLocalRestoreTitle"), localizedString("SettingsLocalRestoreConfirmText"),
                   {localizedString("CancelButton"), localizedString("OkButton")},
                   [weak = weak_from_this(), file](int button) {
                       if (button != 1 || weak.expired()) return;
                       Dispatch::runOnMain([weak, file] {
                           if (const auto self = weak.lock()) self->m_startRestore(file);
                       });
                   });
}

std::string LocalLibrarySettingsPresenter::restoreRefusal() const
{
    const auto app = m_links.appController.lock();
    if (!m_links.database) return localizedString("SettingsLocalRestoreNoLibraryText");
    if (restoreRunning) return localizedString("SettingsLocalRestoreBusyText");
    // Its confirmation would never be shown, or be answered Cancel at once.
    if (!app || (app->popupDisplay && !app->popupDisplay->canAskTheUser()))
        return localizedString("SettingsLocalRestoreUnconfirmedText");
    return {};
}

void LocalLibrarySettingsPresenter::m_startRestore(const std::string& file)
{
    const auto app = m_links.appController.lock();
    if (!app || !m_links.database || restoreRunning.exchange(true)) return;
    if (!playlistFile) playlistFile = std::make_shared<Data::PlaylistBackup>(*m_links.database, nullptr);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    app->beginProgressOperation({}, {}, cancel);
    Dispatch::runAsync([weak = weak_from_this(), database = m_links.database, playlists = playlistFile, file, cancel] {
        if (weak.expired()) return;
        // Whatever ends the job early, the popup and the flag are put right.
        bool reported = false;
        try {
            Dispatch::runOnMainAndWait([&] {
                std::shared_ptr<LocalLibrarySettingsPresenter> self;
                const auto app = restoreController(weak, self);
                if (!app) return;
                app->updateProgressText(localizedString("SettingsLocalRestoreProgressAnalyzing"));
                setRestoreProgress(*app, 0, 0, std::string());
            });
            const auto text = readRestoreFile(file);
            if (!text) {
                reported = true;
                showRestoreFailure(weak, formattedBackupText("SettingsLocalRestoreErrorText", file, 510));
                return;
            }
            rapidjson::Document document;
            parseUserDataBackup(*text, document);
            auto state = std::make_shared<RestoreState>();
            restoreUserDataDocument(*database, *playlists, document, *state, cancel, restoreProgressReports(weak, state));
            reported = true;
            Dispatch::runOnMain([weak, state, cancel] {
                const auto self = weak.lock();
                if (!self) return;
                const auto app = self->appController();
                // What a cancelled restore changed stays: it is shown all the same.
                if (app) app->notifyFavoritesRestored();
                if (app && cancel->load()) {
                    dismissRestorePopup(*app);
                } else if (app) {
                    const RestoreReport report = restoreReport(*state);
                    app->updateProgressText(localizedString("SettingsLocalRestoreTitle"));
                    app->endProgressOperation(report.above, report.result, report.bottom);
                    app->setPopupButtons({localizedString("OkButton")});
                }
                self->restoreRunning = false;
            });
        } catch (const std::exception&) {
            if (!reported) showRestoreFailure(weak, formattedBackupText("SettingsLocalRestoreErrorText", file, 510));
        }
    });
}

void LocalLibrarySettingsPresenter::endRestoreWithError(const std::string& errorText)
{
    if (const auto app = m_links.appController.lock()) {
        dismissRestorePopup(*app);
        app->showPopup(localizedString("SettingsLocalRestoreTitle"), errorText, {localizedString("CancelButton")},
                       [](int) {});
    }
    restoreRunning = false;
}

}  // namespace Corvelane::Settings
