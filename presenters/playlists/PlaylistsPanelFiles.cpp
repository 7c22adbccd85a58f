// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's playlist files: a library playlist written as M3U, and M3U files read
// back as new playlists in the background behind a progress popup with Cancel and a report of
// the entries that were not found.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/RegistryItemClients.h"
#include "controller/app/Services.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <exception>
#include <mutex>
#include <utility>

namespace Corvelane::Playlists {

namespace {

using Util::localizedString;

// The reader reports progress every few entries; the popup shows only the latest report, so
// at most one step waits on the main queue at a time, however fast the reports come.
struct ImportProgressRelay {
    // Guards the fields below, which the reader's reports write and the queued main-thread step
    // copies out. The popup is updated after the lock is released, so a slow redraw does not hold
    // up the reader.
    std::mutex mutex;
    // True while a step waits on the main queue. The step clears it in the same locked block in
    // which it copies the numbers, so a report either lands in that copy or posts a new step, and
    // the latest numbers are not lost.
    bool posted = false;
    int phase = 0;
    std::uint64_t entries = 0;
    std::uint64_t resolved = 0;
    std::uint64_t missing = 0;
};

}  // namespace

// Creates the helper on first use and keeps it. The helper gets a bare pointer to m_itemClients,
// which therefore has to live as long as it does, and the database is dereferenced here, so
// callers check libraryDatabase first.
Data::PlaylistFile& PlaylistsPanelPresenter::m_playlistFile()
{
    if (!playlistFileHelper) {
        std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
        if (m_app.services) registry = m_app.services->streamingRegistry;
        m_itemClients = std::make_shared<Controller::RegistryItemClients>(registry);
        playlistFileHelper = std::make_shared<Data::PlaylistFile>(*m_app.libraryDatabase, m_itemClients.get());
    }
    return *playlistFileHelper;
}

// Only library playlists can be written, normal or smart; a streaming playlist, any other type or
// a failed load returns false before writeM3u is reached.
bool PlaylistsPanelPresenter::exportPlaylist(std::int64_t playlistId, const std::string& path, bool relativePaths,
                                             bool includeImage)
{
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::PlaylistFile& files = m_playlistFile();
    Data::Playlist playlist(database.get());
    if (!playlist.reload(playlistId) || playlist.service) return false;
    const bool smart = playlist.type == Data::PlaylistType::smart;
    if (!smart && playlist.type != Data::PlaylistType::normal) return false;
    std::vector<Data::TrackSortDescriptor> descriptors;
    bool sortManual = false;
    if (m_app.preferences) {
        descriptors = m_app.preferences->getLibraryTrackListSortDescriptors();
        sortManual = m_app.preferences->getLibraryTrackListSortManualPlaylists();
    }
    Data::ExportedPlaylist exported;
    exported.description = playlist.description;
    exported.imageId = playlist.imageId;
    if (smart) exported.predicateText = playlist.predicateText;
    // A smart playlist takes the library's sort, a normal one only when the manual-playlist
    // preference is on; otherwise no sort is passed. Without preferences a smart playlist passes
    // an empty list, which is not the same as none.
    const Data::Playlist::SortDescriptors sort =
        smart || sortManual ? Data::Playlist::SortDescriptors(descriptors) : std::nullopt;
    if (!playlist.tracks(false, std::nullopt, sort, exported.tracks)) return false;
    return files.writeM3u(exported, path, relativePaths, includeImage);
}

bool PlaylistsPanelPresenter::importPlaylists(std::vector<std::string> paths)
{
    if (paths.empty() || !m_app.libraryDatabase) return false;
    // The exchange tests and claims the flag in one step, so two calls cannot both start. It comes
    // after the other refusals, which would otherwise leave the flag set with no m_finishImport to
    // clear it.
    if (importRunning.exchange(true)) return false;
    // The helper has to exist before the task starts: the task copies playlistFileHelper and does
    // not create it.
    m_playlistFile();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_app.beginProgressOperation(std::string(), std::string(), cancel);
    // Remembered at once, while the current popup is the one just opened, so that later updates
    // can tell it from a popup that replaced it.
    m_importPopup = m_app.currentPopup;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    Dispatch::runAsync([paths = std::move(paths), weak, cancel]() mutable {
        importPlaylistFiles(std::move(paths), weak, cancel);
    });
    return true;
}

// Runs in the background, reads the files one at a time and goes back to the main thread for
// whatever concerns the presenter. The presenter may vanish between two steps, hence the weak
// pointer is locked anew in each of them.
void PlaylistsPanelPresenter::importPlaylistFiles(std::vector<std::string> paths,
                                                  std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                  std::shared_ptr<std::atomic<bool>> cancel)
{
    std::shared_ptr<Data::PlaylistFile> files;
    std::shared_ptr<Data::PlaylistItemClients> clients;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LocalLibraryMediaSync> folderSync;
    bool present = false;
    // Read on the main thread, so that the presenter's last owner is never let go here.
    Dispatch::runOnMainAndWait([&] {
        const auto self = weak.lock();
        if (!self) return;
        present = true;
        files = self->playlistFileHelper;
        clients = self->m_itemClients;
        database = self->m_app.libraryDatabase;
        if (self->m_app.services) folderSync = self->m_app.services->folderSync;
    });
    if (!present) return;
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    const std::size_t count = paths.size();
    auto missed = std::make_shared<std::vector<MissedImportEntries>>();
    // Even without a helper or database the task falls through to m_finishImport, which frees
    // importRunning for the next import.
    if (files && database) {
        auto fileDone = std::make_shared<xplatform::Semaphore>();
        auto relay = std::make_shared<ImportProgressRelay>();
        for (std::size_t index = 0; index < count; ++index) {
            // Files after a Cancel are not read at all: nothing of them reaches the library.
            if (cancel->load()) break;
            const std::string name = Data::playlistTitleFromPath(paths[index]);
            Dispatch::runOnMainAndWait([&] {
                if (const auto self = weak.lock()) self->m_showImportSubtitle(index + 1, count, name);
            });
            Data::M3uImportJob job;
            job.path = paths[index];
            job.cancel = cancel;
            job.progress = [weak, relay](int phase, std::uint64_t entries, std::uint64_t resolved, std::uint64_t missing) {
                if (phase < 0 || phase > 2) return;
                {
                    std::lock_guard lock(relay->mutex);
                    relay->phase = phase;
                    relay->entries = entries;
                    relay->resolved = resolved;
                    relay->missing = missing;
                    // If a step is already queued, it will pick up the numbers just stored: three
                    // reports before the main thread gets round to it cost one step, which shows
                    // the third.
                    if (std::exchange(relay->posted, true)) return;
                }
                Dispatch::runOnMain([weak, relay] {
                    int shownPhase = 0;
                    std::uint64_t shown[3] = {};
                    {
                        std::lock_guard lock(relay->mutex);
                        relay->posted = false;
                        shownPhase = relay->phase;
                        shown[0] = relay->entries;
                        shown[1] = relay->resolved;
                        shown[2] = relay->missing;
                    }
                    if (const auto self = weak.lock()) self->m_showImportProgress(shownPhase, shown[0], shown[1], shown[2]);
                });
            };
            // Each file ends exactly once, also when its reading throws: the task never waits
            // for a file that cannot end.
            auto ended = std::make_shared<std::atomic<bool>>(false);
            job.completion = [missed, name, fileDone, ended](bool, std::uint64_t, std::uint64_t,
                                                             std::vector<Data::PlaylistItem> lost) {
                if (ended->exchange(true)) return;
                // Stored before the signal, so the task sees the list once its wait returns.
                if (!lost.empty()) missed->push_back({name, std::move(lost)});
                fileDone->signal();
            };
            if (folderSync)
                job.resolveOptions.importPaths = [folderSync](const std::vector<std::string>& found) {
                    std::vector<Data::Track> imported;
                    folderSync->importPaths(found, imported, true);
                    return imported;
                };
            // `clients` and `database` are captured although the body does not name them: the
            // helper was given a bare pointer to the clients, and the captures keep both objects
            // alive while it reads.
            Dispatch::runAsync([files, clients, database, job = std::move(job), fileDone, ended]() mutable {
                try {
                    files->readM3u(std::move(job));
                } catch (const std::exception&) {
                }
                // Ends a file whose completion has not run by the time readM3u returns or throws.
                // Whichever side sets `ended` first is the only one to signal; as the files share
                // one semaphore, a second signal would end the wait for the next file too early.
                if (!ended->exchange(true)) fileDone->signal();
            });
            fileDone->wait(-1);
        }
    }
    Dispatch::runOnMain([weak, count, missed, cancel] {
        if (const auto self = weak.lock()) self->m_finishImport(count, *missed, cancel->load());
    });
}

// Null when the import's popup is gone or another one has taken its place, so that progress is not
// written into a popup that belongs to something else.
std::shared_ptr<Controller::ModalPopupPresenter> PlaylistsPanelPresenter::m_shownImportPopup() const
{
    const auto popup = m_importPopup.lock();
    return popup && popup == m_app.currentPopup ? popup : nullptr;
}

void PlaylistsPanelPresenter::m_showImportSubtitle(std::size_t number, std::size_t count, const std::string& name)
{
    const std::string text =
        count == 1 ? Util::fillPlaceholders(localizedString("PlaylistsImportSubtitleSingle"), {name})
                   : Util::fillPlaceholders(localizedString("PlaylistsImportSubTitleMultiple"),
                                            {std::to_string(number), std::to_string(count), name});
    if (!m_shownImportPopup()) return;
    m_app.updateProgressText(Util::utf8Prefix(text, kImportSubtitleBytes));
    m_app.setPopupProgress(0, 0, std::string());
}

void PlaylistsPanelPresenter::m_showImportProgress(int phase, std::uint64_t entries, std::uint64_t resolved,
                                                   std::uint64_t missing)
{
    if (!m_shownImportPopup()) return;
    switch (phase) {
    case 0: return m_app.setPopupProgress(0, 0, localizedString("PlaylistsImportProgressAnalyzing"));
    case 1: {
        // With 200 entries, 150 found and 10 given up, the bar stands at 160 of 200.
        const std::string text =
            Util::fillPlaceholders(localizedString("PlaylistsImportProgress"),
                                   {std::to_string(entries), std::to_string(resolved), std::to_string(missing)});
        // The bar runs over the entries: each one found or given up moves it on.
        return m_app.setPopupProgress(entries, resolved + missing, Util::utf8Prefix(text, kImportTextBytes));
    }
    case 2: return m_app.setPopupProgress(0, 0, localizedString("PlaylistsImportProgressSaving"));
    default: return;
    }
}

PlaylistsPanelPresenter::ImportReport PlaylistsPanelPresenter::importReport(
    const std::vector<MissedImportEntries>& missed)
{
    ImportReport report;
    std::size_t entries = 0;
    // A blank line separates the reports of the files, while the count runs over all of them: 2
    // entries missed in one file and 1 in another give 3.
    for (const auto& file : missed) {
        if (!report.result.empty()) report.result += "\n\n";
        report.result += Data::missedEntriesReport(file.playlistName, file.entries);
        entries += file.entries.size();
    }
    if (entries == 0) {
        report.above = localizedString("PlaylistsImportSuccess");
        report.result.clear();
        return report;
    }
    report.above = entries == 1 ? localizedString("PlaylistsImportEndMissedOne")
                                : Util::utf8Prefix(Util::fillPlaceholders(localizedString("PlaylistsImportEndMissed"),
                                                                          {std::to_string(entries)}),
                                                   kImportTextBytes);
    report.bottom = localizedString("PlaylistsImportEndBottom");
    return report;
}

void PlaylistsPanelPresenter::m_finishImport(std::size_t count, const std::vector<MissedImportEntries>& missed,
                                             bool cancelled)
{
    // Asked before the reset below, after which m_shownImportPopup would answer null.
    const bool shown = m_shownImportPopup() != nullptr;
    m_importPopup.reset();
    // Cleared ahead of the returns below, so a new import can start even when the popup was
    // replaced or the import cancelled.
    importRunning.store(false);
    std::size_t lost = 0;
    for (const auto& file : missed) lost += file.entries.size();
    logMessage("Playlist import " + std::string(cancelled ? "cancelled" : "ended") + ": " + std::to_string(count) +
                   " file(s), " + std::to_string(lost) + " entries not found",
               Util::LogInfo);
    if (!shown) return;
    // A cancelled import closes its popup without a report; the entries missed so far are only
    // counted in the log.
    if (cancelled) return m_app.dismissCurrentPopup();
    // Replaces the last file's subtitle by the number of files; a single file keeps its own name
    // there.
    if (count > 1)
        m_app.updateProgressText(Util::utf8Prefix(
            Util::fillPlaceholders(localizedString("PlaylistsImportSubtitleEndMultiple"), {std::to_string(count)}),
            kImportTextBytes));
    const ImportReport report = importReport(missed);
    m_app.endProgressOperation(report.above, report.result, report.bottom);
    m_app.setPopupButtons({localizedString("OkButton")});
}

}  // namespace Corvelane::Playlists
