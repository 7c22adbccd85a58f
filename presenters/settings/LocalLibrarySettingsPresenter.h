// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind the local library settings page: the watched folders as the page shows
// them, the page's simple settings, the line of the running background jobs, and the folder
// and trash actions. One per application; the settings window, the onboarding and the
// remote settings routes share it. State belongs to the main thread; the trash actions and
// the page may be asked from other threads, as each member says.

#include "controller/app/PresenterPorts.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "remote/settings/SettingsRoutes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Data {
class BackgroundActivity;
class LibraryDatabase;
class LibraryPreferences;
class LocalLibraryMediaSync;
class PlaylistBackup;
}  // namespace Corvelane::Data

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Settings {

// One watched folder as the page shows it.
struct SyncFolderEntry {
    std::string path;
    bool automatic = false;  // followed live while its content changes
    bool offline = false;    // its volume is not reachable
    bool deleting = false;   // its removal with tracks still runs
    std::int64_t lastSyncTime = 0;
    bool hasLastSync = false;
    bool synching = false;   // a pass over it runs
    std::string relativePath;
    std::string volumeUuid;  // the stored device UUID, else the stored device path
    std::string mountPoint;

    bool operator==(const SyncFolderEntry&) const = default;
};

class ITunesSettingsSection;

// One choice of the library's sort order: an ICU locale name (or a BCP 47 tag such as
// "ja-u-co-unihan") and its name in the interface language.
struct CollationLocale {
    std::string id;
    std::string displayName;
};

// Every locale ICU can sort by, "ja-u-co-unihan" once, ordered by id byte for byte; the
// names in `displayLocale`. Any thread.
std::vector<CollationLocale> availableCollationLocales(const std::string& displayLocale);
// The position of the entry that names the same ICU locale as `databaseLocale`: both are
// compared in ICU's canonical form, since the library stores "ja@collation=unihan" for the
// tag "ja-u-co-unihan". Nothing when none does. Any thread.
std::optional<std::size_t> collationLocalePosition(const std::vector<CollationLocale>& locales,
                                                    const std::string& databaseLocale);

class LocalLibrarySettingsPresenter final : public Controller::LocalLibrarySettingsPresenter,
                                            public Remote::LocalLibrarySettings,
                                            public Remote::SettingsPresenter,
                                            public std::enable_shared_from_this<LocalLibrarySettingsPresenter> {
public:
    // What the presenter works on; all outlive it but the controller, which it never keeps.
    struct Links {
        Data::LibraryDatabase* database = nullptr;
        std::shared_ptr<Data::LibraryPreferences> preferences;
        std::shared_ptr<Data::LocalLibraryMediaSync> folderSync;
        // The popups (the trash deletion's confirmation); none: nothing is asked.
        std::weak_ptr<Controller::AppController> appController;
    };

    // What adding a folder came to.
    enum class AddOutcome : int {
        added = 0,           // taken, and its first full scan queued
        refused = 1,         // the root, a pseudo file system, an unreadable path (logged)
        holdsVolume = 2,     // a volume is mounted inside it (not logged)
        alreadyCovered = 3,  // a watched folder already holds it: nothing queued
    };

    // Installs the sync object's state callback and becomes the one behind its background
    // list; reads the page's preferences and the folders. `foldersEditable` is false when an
    // administrator fixed the watched folders. Main thread, once the library is open.
    static std::shared_ptr<LocalLibrarySettingsPresenter> create(Links links, bool foldersEditable);
    // Puts do-nothing callbacks back in the sync object. Main thread.
    ~LocalLibrarySettingsPresenter() override;

    // ---- Mirror of the library's state (main thread) ----
    // Reads the preference and the resolved watched folders again (sorted as the file
    // manager sorts names), then calls the two view hooks. Waits for the database thread; a
    // pass that starts or ends, or a folder added or removed, has them read off the main
    // thread instead, and shown (the hooks called) once read.
    void refresh();
    // The same read off the main thread, as a pass's start or end has it: the page keeps what
    // it shows until the folders come, then the two view hooks are called. What the settings
    // page reads as it opens or reloads, so a click while the database thread is busy waits
    // for nothing.
    void refreshBehind();
    // True from such a change until the folders read since are shown.
    bool followsAFolderChange() const { return m_foldersRead != FoldersReadState::none; }
    std::vector<SyncFolderEntry> syncFolders;
    const bool foldersEditable;
    bool syncFoldersAtStartup = false;
    bool metadataCompletionUponSync = false;
    bool storeFingerprintedMbid = false;
    // The sort-order choices and the library's current one. Naming every locale ICU sorts
    // by is a good part of a start's work and only the settings pages show the names: the
    // list is built by the first caller, once, and kept. Any thread.
    const std::vector<CollationLocale>& collationLocales() const;
    int collationLocaleIndex() const;
    // The settings window's reload, and the onboarding's; no-ops while neither is open.
    std::function<void()> onSettingsViewUpdate = [] {};
    std::function<void()> onOnboardingViewUpdate = [] {};
    // The settings page's fingerprinting lines (progress, tracks without MusicBrainz id);
    // a no-op while the page is closed.
    std::function<void(const std::string& progress, const std::string& noMbid)> onFingerprintingUpdate =
        [](const std::string&, const std::string&) {};
    // Remote clients hear of changes once the server exists; empty before.
    std::shared_ptr<Remote::RemoteControl> remoteControl;
    // The iTunes/Music section and its two actions, once the synchronisation exists.
    std::shared_ptr<ITunesSettingsSection> iTunes;

    // The page's three switches, stored as library preferences "1"/"0"; the side that did
    // not make the change is told.
    void setSyncFoldersAtStartup(bool value, bool fromRemote);
    void setMetadataCompletionUponSync(bool value, bool fromRemote);
    void setStoreFingerprintedMbid(bool value, bool fromRemote);
    // The library's sort order for the next start, then a restart; an index past the list
    // changes nothing. Main thread.
    void setCollationLocale(unsigned index);
    // From the window: remote clients reload the page. From a remote client: the window's
    // settings views reload on a later turn of the main queue.
    void notifyChanged(bool fromRemote);

    // ---- Background jobs (main thread) ----
    // A new entry of the background list (kind 0 scanning, 1 synching) named after its
    // folder; its id is one more than the largest listed, 0 when none is. It is shown at once
    // with an empty bar and sent to remote clients.
    std::int64_t backgroundStatusText(int kind, const std::string& name, std::shared_ptr<xplatform::Semaphore> cancel,
                                      double total);
    // The done count of an entry; its fraction goes to the bar and remote clients.
    void updateBackgroundStatus(std::int64_t id, double done);
    // Removes an entry (an unknown id changes nothing); the line shows the last one left, or
    // goes away and remote clients hear an empty name without a percentage.
    void clearBackgroundStatus(std::int64_t id);
    // The window's status line (text, shown) and its bar; no-ops without a window.
    std::function<void(const std::string& text, bool shown)> onBackgroundStatusLine = [](const std::string&, bool) {};
    // After the line or its fraction changed, for the settings page that shows them too (a
    // folder's import read file by file). Main thread.
    std::function<void()> onBackgroundShown = [] {};
    std::function<void(double fraction)> onBackgroundProgress = [](double) {};
    // The line of the page: the latest job's text and done / total (0 without a total), or
    // an empty text and 0. Any thread: copied from the main thread's list.
    struct BackgroundLine {
        std::string text;
        double fraction = 0;
    };
    BackgroundLine backgroundLine() const;

    // ---- Watched folders (main thread) ----
    AddOutcome addFolder(const std::string& path);
    // True when the folder is watched now or already was.
    bool addSyncFolder(const std::string& path) override;
    // Forgets a watched folder and its tracks. `volumeUuid` and `mountPoint` are what the page
    // stored for it (empty: found from the path), used when its volume is away. True when it
    // was removed, or left alone because a volume is mounted inside it.
    // A removal the library refused (its file could not be written) is put to the user in a
    // popup; the folder and its tracks stay.
    bool removeSyncFolder(const std::string& path, const std::string& volumeUuid,
                          const std::string& mountPoint) override;
    // The same removal, `done` told of it instead of the user: once the library took it in or
    // refused it, or at once for a folder that is not watched.
    void removeSyncFolderThen(const std::string& path, const std::string& volumeUuid,
                              const std::string& fileSystemType, RemovalAnswer done) override;
    // Scans a watched folder (or a folder inside one) again; anything else is ignored. A
    // `mountPoint` that is no absolute path is worked out from the folder.
    void resyncFolder(const std::string& path, const std::string& volumeUuid, const std::string& mountPoint) override;

    // ---- Trash (any thread; the database work waits for the database thread) ----
    // Takes the tracks out of the trash whose files are found, then lets each of their
    // folders read just those files again. True when at least one came out.
    bool restoreTrashedTracks(const std::vector<std::int64_t>& trackIds) override;
    // Asks, on a later turn of the main queue, whether to move the files to the desktop's
    // Trash and forget them. False for an empty list.
    bool deleteTrashedTracks(const std::vector<std::int64_t>& trackIds) override;

    // ---- The page and what the window reads ----
    // The page document. Any thread (the folders and the line are copied on the main thread).
    std::string pageJson() override;
    // The fingerprinting run's line ("Identifying 3 of 40: file"), empty while none runs.
    // Any thread.
    std::string fingerprintingProgressText() override;
    // The run's reports: the line is kept and the page's fingerprinting line told, on the
    // main queue. Any thread.
    Controller::FingerprintProgressListener fingerprintingListener() override;
    // The onboarding's hook.
    void setChangeCallback(std::function<void()> callback) override;

    // ---- Database maintenance (any thread: each posts its work to the main queue) ----
    // A wait popup, then the integrity check's answer ("ok" for a sound file) with OK.
    void checkDatabaseIntegrity();
    // The same after every index was rebuilt.
    void reindexDatabase();
    // After OK in their popup: the request stored for the next start, then a restart.
    void defragmentDatabase();
    void recomputeSortKeys();
    // Saves everything and starts the program again; a no-op until the composition root
    // sets it.
    std::function<void()> onRestart = [] {};

    // ---- Settings by identifier and the page's actions (main thread) ----
    Remote::SettingValue settingValue(Remote::SettingId id) override;
    void applySetting(const Remote::SettingChange& change) override;
    void runAction(Remote::SettingsActionId action) override;

    // The batch loudness analysis, handed the albums on the main thread; none: the route
    // answers that there is no analysis.
    std::function<void(std::vector<std::int64_t>)> albumAnalysis;
    bool startAlbumAnalysis(std::vector<std::int64_t> albumIds) override;

    // ---- Backup and restore of the library's user data (main thread) ----
    // Writes the backup file behind a wait popup, then says whether it was written. The file
    // is replaced only by a complete, flushed document; a failure leaves it as it was.
    void backupUserData(const std::string& file) override;
    // Asks, then reads the file back into the library behind a progress popup the user can
    // cancel, and ends with what was not found. Ignored while a restore runs.
    void restoreUserData(const std::string& file) override;
    // A restore asked now would not happen: no library or controller, one already running, or
    // a popup display that answers its question with Cancel on its own (no terminal, no
    // window). The reason in the user's words; empty when the restore is put to the user.
    std::string restoreRefusal() const override;
    // Set while a restore runs, on every way out cleared again.
    std::atomic<bool> restoreRunning{false};
    // The playlists' backup form, made on the first backup or restore.
    std::shared_ptr<Data::PlaylistBackup> playlistFile;
    // A restore that could not run to its end: its popup gives way to `errorText`, and a new
    // restore may start.
    void endRestoreWithError(const std::string& errorText);
    // The controller of the popups, while it exists.
    std::shared_ptr<Controller::AppController> appController() const { return m_links.appController.lock(); }

private:
    LocalLibrarySettingsPresenter(Links links, bool foldersEditable);
    // Both removals; false when no watched folder was found (`done` then not told).
    bool m_removeFolder(const std::string& path, const std::string& volumeUuid, const std::string& mountPoint,
                        const std::function<void(const std::string& failure)>& done);
    void m_install();
    // `tellRemote`: remote clients hear that the page changed once the folders are read.
    void m_foldersChanged(bool tellRemote = true);
    // A read under way asked for by a change: the clients hear of it.
    bool m_foldersReadTells = false;
    void m_storeSwitch(const char* key, bool value, bool& member, bool fromRemote);
    void m_sendReload() const;
    void m_runIntegrityPopup(const char* titleKey, const char* waitKey, bool reindexFirst);
    void m_askThenRestart(const char* titleKey, const char* textKey, const char* preference);
    void m_startRestore(const std::string& file);
    // The line of the latest background job. Main thread.
    BackgroundLine m_backgroundLineOnMain() const;

    Links m_links;
    enum class FoldersReadState { none, reading, readingAndAgain };
    FoldersReadState m_foldersRead = FoldersReadState::none;
    // Counts the reads of the folders: an answer shows only if no read was asked after it.
    std::uint64_t m_foldersAsked = 0;
    std::shared_ptr<Data::BackgroundActivity> m_activity;
    // The page's folder table as last written, with what it was written from: most pages
    // show the same folders, and their rows are most of the page.
    struct FolderTable;
    std::mutex m_folderTableMutex;
    std::shared_ptr<const FolderTable> m_folderTable;
    // Likewise the sort order item, kept under the same lock.
    struct SortOrderItem;
    std::shared_ptr<const SortOrderItem> m_sortOrderItem;
    mutable std::mutex m_fingerprintMutex;
    std::string m_fingerprintLine;
    // The length of the page last written: the next one reserves as much.
    std::atomic<std::size_t> m_pageBytes{4096};
    // The sort orders, named in the interface language of the start, and the position of
    // the library's own among them; built on first use.
    void m_loadCollationLocales() const;
    std::string m_collationDisplayLocale;
    std::string m_libraryLocale;
    mutable std::once_flag m_collationLoaded;
    mutable std::vector<CollationLocale> m_collationLocales;
    mutable std::atomic<int> m_collationLocaleIndex{0};
};

}  // namespace Corvelane::Settings
