// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "foundation/log/Log.h"
#include "foundation/strings/Languages.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"
#include "remote/events/EventJson.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Corvelane::Settings {

namespace {

constexpr const char* kSyncAtStartupKey = "LibrarySyncFoldersAtStartup";
constexpr const char* kMetadataCompletionKey = "MetadataCompletionUponSync";
constexpr const char* kStoreMbidKey = "StoreFingerprintedMbid";

}  // namespace

LocalLibrarySettingsPresenter::LocalLibrarySettingsPresenter(Links links, bool editable)
    : foldersEditable(editable), m_links(std::move(links))
{
}

std::shared_ptr<LocalLibrarySettingsPresenter> LocalLibrarySettingsPresenter::create(Links links, bool foldersEditable)
{
    std::shared_ptr<LocalLibrarySettingsPresenter> presenter(
        new LocalLibrarySettingsPresenter(std::move(links), foldersEditable));
    presenter->m_install();
    if (const auto& preferences = presenter->m_links.preferences) {
        presenter->metadataCompletionUponSync = preferences->getValue(kMetadataCompletionKey) == "1";
        presenter->storeFingerprintedMbid = preferences->getValue(kStoreMbidKey) == "1";
    }
    const std::string uiLanguage = Util::preferredUiLanguage();
    presenter->m_collationDisplayLocale = uiLanguage.empty() ? Util::currentLocaleId() : uiLanguage;
    if (presenter->m_links.database) presenter->m_libraryLocale = presenter->m_links.database->locale();
    presenter->refresh();
    return presenter;
}

void LocalLibrarySettingsPresenter::m_install()
{
    const auto& sync = m_links.folderSync;
    if (!sync)
        return;
    std::weak_ptr<LocalLibrarySettingsPresenter> weak = weak_from_this();
    // Passes starting and ending, and folders added or removed, all come through here.
    sync->onSyncStateChanged = [weak] {
        if (const auto self = weak.lock())
            self->m_foldersChanged();
    };
    // The sync's background list is the one the page and the window show: the presenter
    // gives it its texts and carries what it shows to the window and remote clients.
    m_activity = sync->backgroundMonitor;
    if (!m_activity) {
        m_activity = std::make_shared<Data::BackgroundActivity>();
        sync->backgroundMonitor = m_activity;
    }
    m_activity->scanningPrefix = Util::localizedString("BgMonSyncScanningPrefix");
    m_activity->synchingPrefix = Util::localizedString("BgMonSyncSynchingPrefix");
    m_activity->batchAnalysisText = Util::localizedString("ProgressBatchAnalyze");
    m_activity->lineSink = [weak](const std::string& text, bool shown) {
        if (const auto self = weak.lock()) {
            self->onBackgroundStatusLine(text, shown);
            self->onBackgroundShown();
        }
    };
    m_activity->barSink = [weak](double fraction) {
        if (const auto self = weak.lock()) {
            self->onBackgroundProgress(fraction);
            self->onBackgroundShown();
        }
    };
    m_activity->progressSink = [weak](const std::string& text, std::optional<double> fraction) {
        if (const auto self = weak.lock(); self && self->remoteControl)
            self->remoteControl->sendBackgroundTaskProgress(text, fraction);
    };
}

LocalLibrarySettingsPresenter::~LocalLibrarySettingsPresenter()
{
    if (m_links.folderSync)
        m_links.folderSync->onSyncStateChanged = [] {};
    if (m_activity) {
        m_activity->lineSink = nullptr;
        m_activity->barSink = nullptr;
        m_activity->progressSink = nullptr;
    }
}

namespace {

// The preference and the watched folders as the page shows them, sorted as the file manager
// sorts names. Any thread (on the database thread the library's reads run in line).
struct FoldersRead {
    bool syncAtStartup = false;
    std::vector<SyncFolderEntry> folders;
};

FoldersRead readFolders(const std::shared_ptr<Data::LocalLibraryMediaSync>& sync,
                        const std::shared_ptr<Data::LibraryPreferences>& preferences)
{
    FoldersRead read;
    if (preferences)
        read.syncAtStartup = preferences->getValue(kSyncAtStartupKey) == "1";

    std::vector<std::string> running;
    {
        std::lock_guard lock(sync->requestsMutex);
        for (const auto& request : sync->runningRequests)
            if (!request->relocation)
                running.push_back(request->folderPath);
    }
    std::vector<std::pair<std::string, SyncFolderEntry>> keyed;
    for (const auto& status : Data::SynchronizedFolders::resolveBookmarks(sync)) {
        SyncFolderEntry entry;
        entry.path = status.path;
        entry.automatic = status.monitored;
        entry.offline = status.unavailable;
        entry.deleting = status.beingRemoved;
        entry.hasLastSync = status.lastSync.has_value();
        entry.lastSyncTime = status.lastSync.value_or(0);
        // The status's spare flag is this page's "a pass runs over it".
        entry.synching = status.auxiliaryFlag
            || std::find(running.begin(), running.end(), status.path) != running.end();
        entry.relativePath = status.relativePath;
        entry.volumeUuid = status.deviceUuid.empty() ? status.devicePath : status.deviceUuid;
        entry.mountPoint = status.mountPoint;
        keyed.emplace_back(Util::localizedStandardSortKey(entry.path), std::move(entry));
    }
    // The file manager's order (digit runs by value); equal keys fall back to the bytes so
    // the page does not reorder between two refreshes.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.path < b.second.path;
    });
    read.folders.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        read.folders.push_back(std::move(entry));
    return read;
}

}  // namespace

void LocalLibrarySettingsPresenter::refresh()
{
    const auto& sync = m_links.folderSync;
    if (!sync)
        return;
    // A read still out from before is older than this one: its answer is dropped.
    ++m_foldersAsked;
    FoldersRead read = readFolders(sync, m_links.preferences);
    syncFoldersAtStartup = read.syncAtStartup;
    syncFolders = std::move(read.folders);
    onSettingsViewUpdate();
    onOnboardingViewUpdate();
}

void LocalLibrarySettingsPresenter::refreshBehind()
{
    if (!m_links.folderSync) return;
    m_foldersChanged(false);
}

void LocalLibrarySettingsPresenter::m_foldersChanged(bool tellRemote)
{
    // A pass starts or ends while the database thread may be busy for long (the pass's own
    // writes, the start's check, a page's read): the folders are read off the main thread (their
    // rows behind what waits on the database thread, their volumes looked at outside it, where a
    // slow mount holds neither) and shown once read; the window never waits for them. Changes
    // heard meanwhile are followed by one more read.
    if (!m_links.database || m_links.database->isClosed()) {
        refresh();
        if (tellRemote) m_sendReload();
        return;
    }
    m_foldersReadTells = m_foldersReadTells || tellRemote;
    if (m_foldersRead != FoldersReadState::none) {
        m_foldersRead = FoldersReadState::readingAndAgain;
        return;
    }
    m_foldersRead = FoldersReadState::reading;
    const std::uint64_t asked = ++m_foldersAsked;
    std::weak_ptr<LocalLibrarySettingsPresenter> weak = weak_from_this();
    // Weakly: the worker never ends up holding the last owner of the sync or the preferences.
    Dispatch::runAsync([weak, asked, weakSync = std::weak_ptr<Data::LocalLibraryMediaSync>(m_links.folderSync),
                        weakPreferences = std::weak_ptr<Data::LibraryPreferences>(m_links.preferences)] {
        auto read = std::make_shared<FoldersRead>();
        bool done = false;
        try {
            const auto sync = weakSync.lock();
            if (sync) {
                *read = readFolders(sync, weakPreferences.lock());
                done = true;
            }
        } catch (const std::exception& error) {
            done = false;
            logMessage(std::string("The watched folders were not read again: ") + error.what(), Util::LogWarning);
        }
        Dispatch::runOnMain([weak, read, done, asked] {
            const auto self = weak.lock();
            if (!self)
                return;
            const bool again = self->m_foldersRead == FoldersReadState::readingAndAgain;
            self->m_foldersRead = FoldersReadState::none;
            if (again)
                return self->m_foldersChanged(false);
            // Read again in full since (refresh): this answer is older than what is shown.
            if (!done || asked != self->m_foldersAsked) {
                self->m_foldersReadTells = false;
                return;
            }
            self->syncFoldersAtStartup = read->syncAtStartup;
            self->syncFolders = std::move(read->folders);
            self->onSettingsViewUpdate();
            self->onOnboardingViewUpdate();
            if (std::exchange(self->m_foldersReadTells, false)) self->m_sendReload();
        });
    });
}

void LocalLibrarySettingsPresenter::m_sendReload() const
{
    if (remoteControl)
        remoteControl->sendSettingsReload("local");
}

void LocalLibrarySettingsPresenter::m_storeSwitch(const char* key, bool value, bool& member, bool fromRemote)
{
    if (m_links.preferences)
        m_links.preferences->setValue(key, value ? "1" : "0");
    member = value;
    notifyChanged(fromRemote);
}

void LocalLibrarySettingsPresenter::setSyncFoldersAtStartup(bool value, bool fromRemote)
{
    m_storeSwitch(kSyncAtStartupKey, value, syncFoldersAtStartup, fromRemote);
}

void LocalLibrarySettingsPresenter::setMetadataCompletionUponSync(bool value, bool fromRemote)
{
    m_storeSwitch(kMetadataCompletionKey, value, metadataCompletionUponSync, fromRemote);
}

void LocalLibrarySettingsPresenter::setStoreFingerprintedMbid(bool value, bool fromRemote)
{
    m_storeSwitch(kStoreMbidKey, value, storeFingerprintedMbid, fromRemote);
}

void LocalLibrarySettingsPresenter::notifyChanged(bool fromRemote)
{
    if (!fromRemote) {
        m_sendReload();
        return;
    }
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->onSettingsViewUpdate();
    });
}

std::int64_t LocalLibrarySettingsPresenter::backgroundStatusText(int kind, const std::string& name,
                                                                 std::shared_ptr<xplatform::Semaphore> cancel,
                                                                 double total)
{
    return m_activity ? m_activity->add(kind, name, std::move(cancel), total) : -1;
}

void LocalLibrarySettingsPresenter::updateBackgroundStatus(std::int64_t id, double done)
{
    if (m_activity)
        m_activity->setDone(id, done);
}

void LocalLibrarySettingsPresenter::clearBackgroundStatus(std::int64_t id)
{
    if (m_activity)
        m_activity->clear(id);
}

LocalLibrarySettingsPresenter::BackgroundLine LocalLibrarySettingsPresenter::backgroundLine() const
{
    // The main thread changes the list; a page job elsewhere reads a copy taken there.
    BackgroundLine line;
    Dispatch::runOnMainAndWait([&] { line = m_backgroundLineOnMain(); });
    return line;
}

LocalLibrarySettingsPresenter::BackgroundLine LocalLibrarySettingsPresenter::m_backgroundLineOnMain() const
{
    if (!m_activity || m_activity->entries().empty())
        return {};
    const auto& last = m_activity->entries().back();
    return {last.text, last.total > 0 ? last.done / last.total : 0};
}

namespace {

std::string fingerprintingLine(std::uint64_t done, std::uint64_t total, const std::string& file)
{
    // A run that ended (or none) leaves no line.
    if (total == 0 || done >= total) return {};
    std::string line = Util::fillPlaceholders(Util::localizedString("SettingsLocalFingerprintingProgress"),
                                              {std::to_string(done + 1), std::to_string(total)});
    if (!file.empty()) line += ": " + file;
    return Remote::cutUtf8(line, 511);
}

}  // namespace

std::string LocalLibrarySettingsPresenter::fingerprintingProgressText()
{
    std::lock_guard lock(m_fingerprintMutex);
    return m_fingerprintLine;
}

Controller::FingerprintProgressListener LocalLibrarySettingsPresenter::fingerprintingListener()
{
    return [weak = weak_from_this()](std::uint64_t done, std::uint64_t total, const std::string& file) {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_fingerprintMutex);
            self->m_fingerprintLine = fingerprintingLine(done, total, file);
        }
        Dispatch::runOnMain([weak] {
            if (const auto presenter = weak.lock())
                presenter->onFingerprintingUpdate(presenter->fingerprintingProgressText(), std::string());
        });
    };
}

void LocalLibrarySettingsPresenter::setChangeCallback(std::function<void()> callback)
{
    onOnboardingViewUpdate = callback ? std::move(callback) : [] {};
}

bool LocalLibrarySettingsPresenter::startAlbumAnalysis(std::vector<std::int64_t> albumIds)
{
    if (!albumAnalysis || albumIds.empty())
        return false;
    Dispatch::runOnMain([hook = albumAnalysis, ids = std::move(albumIds)]() mutable { hook(std::move(ids)); });
    return true;
}

}  // namespace Corvelane::Settings
