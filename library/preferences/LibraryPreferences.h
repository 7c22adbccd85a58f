// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's own preferences: named texts in the `preferences` table of the library
// file, each key with an optional built-in default. A value equal to its default, or
// empty, is never stored, so the table holds only what the user changed. The store keeps a
// copy of the table, read whole on the database thread, and answers from it without waiting
// for that thread for as long as the library's count of the table's writes stands where it
// stood when the copy was read (LibraryDatabase::preferencesWritten): a write by any store
// over the same library, or by any other statement of its connection, makes the next read
// read the table again, so several stores over one database always agree. A write of this
// store's own comes into the copy in the write's own task; any other write of the table
// (another store's, a statement of the library's own) has the copy read again on the database
// thread at the end of the task that made it, so that a reader on the main thread finds it
// current afterwards. What the file's other connections write is read once the copy is read
// again.
//
// Streaming passwords never touch the table: they go to the secure store (the Secret
// Service, or an owner-only file where none answers).

#include "foundation/records/NavItem.h"
#include "foundation/records/SearchResultItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"
#include "library/playlists/PlaylistRef.h"
#include "library/preferences/PreferenceText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SecretStore;
}

namespace Corvelane::Data {

class LibraryDatabase;
struct TrackSortDescriptor;

// Stores a preference's text (parameters: the name, the text) and leaves a row that already
// holds that text as it is: a commit that changes nothing would still wait for the disk.
inline constexpr const char* kStorePreferenceSql =
    "INSERT INTO preferences (name, value) VALUES (?,?)"
    " ON CONFLICT (name) DO UPDATE SET value = excluded.value WHERE value IS NOT excluded.value";

class LibraryPreferences {
public:
    // Binds the store to an open database, which must outlive it. `secrets` keeps the
    // streaming passwords; without one, the machine's store is chosen at the first use.
    explicit LibraryPreferences(LibraryDatabase& database, std::shared_ptr<Platform::SecretStore> secrets = nullptr);
    ~LibraryPreferences();

    // The stored text; else the key's default; else empty. A failed read answers as a
    // missing row. Any thread (from the copy of the table while it is current; else waits
    // for the database thread, in line on it).
    std::string getValue(const std::string& name) const;
    // Stores the text, or removes the row when it is empty or the key's exact default.
    // Reports nothing. A row that already holds what it would store (as the current copy
    // says) is left as it is without a task. From the main thread the value is held and its
    // write queued, so that the window never waits for a busy database thread: getValue
    // answers with it meanwhile, any task the main thread queues afterwards runs after the
    // write, another store's read waits for it, and closing the library writes it first.
    // While the start's check of the library file has not answered, the write would wait for
    // it on the database thread, and every read behind it with it: from any thread it is held
    // so, queued behind the check (LibraryDatabase::writesWaitForStartCheck). Any other thread
    // (waits for the database thread; in line on it).
    void setValue(const std::string& name, const std::string& value) const;
    // Stores several texts as setValue does, all of them or none: one transaction. The
    // empty text on success, else SQLite's reason (a full disk leaves the old rows as they
    // were). Any thread (waits for the database thread; in line on it).
    std::string storeValues(const std::vector<std::pair<std::string, std::string>>& values) const;
    // Stores several texts together as storeValues does, without waiting for the database
    // thread: held and written behind as setValue holds the window's values (getValue answers
    // them meanwhile, and closing the library writes them first), all of them in one
    // transaction. A write the file refuses leaves the old rows and is logged. Any thread
    // (inline on the database thread).
    void storeValuesBehind(const std::vector<std::pair<std::string, std::string>>& values) const;

    const std::map<std::string, std::string>& defaults() const { return m_defaults; }

    // Text flags: true only for "1".
    bool getLibrarySyncFoldersAtStartup() const;
    bool getStoreFingerprintedMbid() const;
    bool getMetadataCompletionUponSync() const;
    bool getSourceListShowLocalExtended() const;
    bool getLibraryAlbumCollectionIsGrouping() const;
    bool getFolderShowDeepFetchedContents() const;
    void setLibraryAlbumCollectionIsGrouping(bool value) const;
    void setFolderShowDeepFetchedContents(bool value) const;

    // Numeric flags: a decimal integer, non-zero true; unreadable texts give the fallback.
    bool getLocalArtistsSortAscending() const;
    bool getLocalFavoriteAlbumsSortAscending() const;
    bool getFavoriteRadiosSortAscending() const;
    bool getLibraryTrackListSortManualPlaylists() const;
    bool getLocalFavoriteTracksSortAscending() const;
    bool getLocalRecentlyAddedPlaylistSortAscending() const;
    bool getLocalFavoriteArtistsSortAscending() const;
    bool getTrackListShowAlbumCovers() const;
    bool getMetadataIsPanelOpen() const;
    bool getStreamingTrackListSort() const;
    bool getWarningIgnoreAudioLockedAtPlaybackStart() const;
    bool getWarningIgnoreDeleteLocalPlaylist() const;
    bool getWarningIgnoreDeletePlaylistTrack() const;
    bool getStreamingAutoplay(Streaming::Service service) const;
    // Without a service, the key of the local playlists.
    bool getPlaylistsSourceExpanded(std::optional<Streaming::Service> service = std::nullopt) const;
    bool getSourceListItemExpanded(int item) const;
    // Writes the key the favourite streaming albums page reads ("…tidal"), which callers rely on.
    void setLocalFavoriteAlbumsSortAscending(bool value) const;

    // Numbers.
    std::int32_t getLibraryAlbumCollectionSubtitleType() const;
    std::int32_t getLocalFavoriteAlbumsSortCriteria() const;
    std::int32_t getFavoriteRadiosSortCriteria() const;
    std::int32_t getLocalFavoriteTracksSortCriteria() const;
    std::int32_t getLocalFavoriteArtistsSortCriteria() const;
    std::int32_t getFoldersBrowseViewType() const;
    std::int32_t getGenresBrowseViewType() const;
    std::int32_t getPlaylistsPanelDockedState() const;
    std::int32_t getFiltersEditorPanelDockedState() const;
    std::int32_t getStreamingQuality(Streaming::Service service) const;
    std::uint64_t getFingerprintingPostSyncNotCompleted() const;
    std::uint64_t getSavedPlayingPosition() const;
    std::optional<std::int64_t> getLibraryLastiTunesSynchronization() const;

    void setAlbumBookletDisplayMode(std::int32_t value) const;
    void setSavedPlayingPosition(std::uint64_t value) const;
    void setStreamingQuality(Streaming::Service service, std::int32_t value) const;
    // The empty text when stored, else why not, as storeValues answers.
    std::string setStreamingPlaylistViewType(Streaming::Service service, std::int32_t value) const;
    void setStreamingFeaturedViewTypeFor(Streaming::Service service, std::int32_t value) const;
    // These four write one fixed service's key whatever the page; the pages that read them
    // use the same key.
    void setStreamingFavoritesViewType(std::uint32_t value) const;
    void setStreamingFavoritesViewTypeAlt(std::uint32_t value) const;
    void setStreamingFavoriteAlbumsSortCriteria(std::int32_t value) const;
    void setStreamingFeaturedCategoryFor(const std::string& value) const;
    void setAlbumCollectionViewCellSize(double value) const;
    void setSourcesPanelWidth(double value) const;
    void setTrackListColumnsStreamingTrackList(Streaming::Service service, const std::string& value) const;
    void setTrackListColumnsStreamingAlbumsTracks(Streaming::Service service, const std::string& value) const;

    // Texts, rectangles and named values.
    std::string getSavedPlayQueue() const;
    std::string getTrackListColumnsStreamingTrackList(Streaming::Service service) const;
    // 0 myMusicAlbums, 1 localAlbums, 2 localArtists, 3 localTracks, 4 myPlaylists, 5 lastView.
    int getSourceListStartupView() const;
    Streaming::Service getStreamingReferenceService() const;
    PreferenceRect getMiniPlayerWindowFrame() const;
    PreferenceRect getPlaylistsPanelPopupFrame() const;
    PreferenceRect getFiltersEditorPanelPopupFrame() const;
    PreferenceRect getSortEditorPanelPopupFrame() const;
    PreferenceRect getMetadataPopupFrame() const;
    void setMiniPlayerWindowFrame(const PreferenceRect& value) const;
    void setPlaylistsPanelPopupFrame(const PreferenceRect& value) const;
    void setFiltersEditorPanelPopupFrame(const PreferenceRect& value) const;
    void setSortEditorPanelPopupFrame(const PreferenceRect& value) const;
    void setMetadataPopupFrame(const PreferenceRect& value) const;

    // JSON documents. Getters never fail: a malformed document answers as each says.
    std::vector<TrackSortDescriptor> getLibraryTrackListSortDescriptors() const;
    std::vector<TrackSortDescriptor> getLibraryAlbumCollectionSortDescriptors() const;
    std::vector<TrackSortDescriptor> getStreamingTrackListSortDescriptors() const;
    void setLibraryTrackListSortDescriptors(const std::vector<TrackSortDescriptor>& value) const;
    void setLibraryAlbumCollectionSortDescriptors(const std::vector<TrackSortDescriptor>& value) const;
    void setStreamingTrackListSortDescriptors(const std::vector<TrackSortDescriptor>& value) const;
    std::vector<SourceListKind> getSourceListSorted() const;
    std::vector<std::int32_t> getLocalArtistsKindToShow() const;
    void setLibraryAlbumCollectionCollapsedGroups(const std::vector<std::string>& value) const;
    std::vector<std::string> getLibraryAlbumCollectionCollapsedGroups() const;
    void setStreamingQobuzSelectedGenres(const std::vector<std::string>& value) const;
    std::vector<std::string> getStreamingQobuzSelectedGenres() const;
    std::vector<std::string> getSearchQueriesHistory() const;
    std::vector<SearchResultItem> getSearchResultsHistory() const;
    void setLibrarySavedSourceListExpandedRows(const std::vector<Controller::PlaylistRef>& value) const;
    void setLibrarySavedRemoteLastNavItem(const std::map<std::string, NavItem>& value) const;

    // Streaming credentials. The user name is a preference; the password lives in the
    // secure store, and one left in the table by an earlier version moves there on its
    // first read. Any thread (the secure store is called on the caller's thread).
    std::string getStreamingUsername(Streaming::Service service) const;
    void setStreamingUsername(Streaming::Service service, const std::string& value) const;
    std::string getStreamingPassword(Streaming::Service service) const;
    void setStreamingPassword(Streaming::Service service, const std::string& value) const;
    // Whether the secure store answers for the service's account now; a store that does not
    // (no keyring, a locked session) says nothing about stored credentials.
    bool credentialStoreAnswers(Streaming::Service service) const;

private:
    // Whether storing `value` removes the row instead: an empty text or the key's default.
    bool m_isRemoval(const std::string& name, const std::string& value) const;
    std::string m_text(const std::string& name) const;
    bool m_numericFlag(const std::string& name, bool fallback) const;
    std::int32_t m_int32(const std::string& name, std::int32_t fallback) const;
    std::uint64_t m_uint64(const std::string& name) const;
    PreferenceRect m_rect(const std::string& name, const PreferenceRect& replacement) const;
    std::vector<TrackSortDescriptor> m_sortDescriptors(const std::string& name, bool streaming) const;
    void m_setSortDescriptors(const std::string& name, const std::vector<TrackSortDescriptor>& value) const;
    std::vector<std::string> m_texts(const std::string& name) const;
    void m_setTexts(const std::string& name, const std::vector<std::string>& value) const;
    Platform::SecretStore& m_secrets() const;
    void m_eraseLegacyPassword(const std::string& key) const;

    LibraryDatabase& m_database;
    const std::map<std::string, std::string>& m_defaults;
    // The values stored and not yet written (from the main thread, or while the start's check
    // ran): name to (value, whether its row is removed), each with one write on its way.
    // Shared with their held writes, which may outlive this.
    struct HeldValues {
        std::mutex mutex;
        std::map<std::string, std::pair<std::string, bool>> values;
    };
    std::shared_ptr<HeldValues> m_held = std::make_shared<HeldValues>();
    // The copy of the table: its rows, and the library's count of the table's writes when they
    // were read (none: not read, or no longer known to be the table). Shared with the held
    // writes, which keep it up to date too.
    struct KeptTable {
        std::mutex mutex;
        std::optional<std::uint64_t> stamp;
        std::map<std::string, std::string> rows;
        // The copy, if current now: with the stored row of `name` (or none) in `found`.
        bool current(const LibraryDatabase& database, const std::string& name, std::optional<std::string>& found);
        bool isCurrent(const LibraryDatabase& database);
        // Database thread: reads the whole table again, unless inside a transaction or while
        // nothing counts its writes (the copy is then left unknown). False when not read.
        bool read(LibraryDatabase& database);
        // Database thread: a write of `name` (its new text, or its removal) the caller made right
        // after `before` was the count; the copy follows it when it was current then and the
        // write went through, else it is read again at the next use.
        void wrote(LibraryDatabase& database, std::optional<std::uint64_t> before, const std::string& name,
                   const std::optional<std::string>& value, bool written);
        // Database thread: writes the row of `name` (its text, or none: its removal) and follows
        // the write as `wrote` does; whether it went through.
        bool store(LibraryDatabase& database, const std::string& name, const std::optional<std::string>& value);
        // Database thread: writes the rows (a text, or none: a removal) in one transaction, all or
        // none; the copy is read again at the next use. The empty text, else why not.
        std::string storeTogether(LibraryDatabase& database,
                                  const std::vector<std::pair<std::string, std::optional<std::string>>>& rows);
    };
    std::shared_ptr<KeptTable> m_kept = std::make_shared<KeptTable>();
    // Forgets a held value of `name`: a value stored later is written after it. Any thread.
    void m_forgetHeld(const std::string& name) const;
    mutable std::mutex m_secretMutex;
    mutable std::shared_ptr<Platform::SecretStore> m_secretStore;
};

}  // namespace Corvelane::Data
