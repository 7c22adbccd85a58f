// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksLocalListModel.h"

#include "controller/app/AppController.h"
#include "foundation/strings/LocalizedString.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "library/albums/LibraryAlbumList.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/PageCacheBound.h"
#include "library/playlists/PlaylistReading.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/KeptTrackListing.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/NoMusicFolderPopup.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace Corvelane::Controller {

namespace {

// The recently-added list sorts by this key (added date), ties broken by the file location.
constexpr int kLocalTracksAddedDateKey = 17;
constexpr int kLocalTracksLocationKey = 31;
constexpr int kLocalTracksAddedDateColumn = 22;

// What one load read, handed from the pool to the main thread.
struct LocalTracksLoaded {
    Data::Playlist playlist;
    std::optional<std::vector<std::int64_t>> positions;
    bool sorted = false;
    std::shared_ptr<std::vector<TracksListModel::Row>> rows;
    std::size_t count = 0;
    double seconds = 0.0;
    // The kept read the rows came from (or were kept as), for a remote client's list.
    std::shared_ptr<const KeptTrackListing> kept;
    // Whether a folder is watched, read with rows that came empty.
    std::optional<bool> folderWatched;
};

// The lists that stand for the whole library, or a rule over it, for the no-folder invitation.
bool isLibraryWideList(Data::PlaylistType type)
{
    using T = Data::PlaylistType;
    return type == T::localLibrary || type == T::localHires || type == T::localMqa || type == T::localDsd ||
           type == T::localRecentlyAdded || type == T::localCdQuality;
}

}  // namespace

TracksLocalListModel::TracksLocalListModel(AppController* appController, ListModelMode mode, std::int64_t playlistId,
                                           std::shared_ptr<Data::LibraryDatabase> database,
                                           std::shared_ptr<Data::LibraryPreferences> preferences)
    : LocalTrackTableListModel(appController, mode, std::move(database), std::move(preferences))
{
    if (!m_database) throw std::runtime_error("Unable to load playlist");
    playlist = Data::Playlist(m_database.get(), playlistId);
    m_takeRecord();
}

TracksLocalListModel::TracksLocalListModel(AppController* appController, ListModelMode mode, Data::Playlist record,
                                           std::shared_ptr<Data::LibraryDatabase> database,
                                           std::shared_ptr<Data::LibraryPreferences> preferences)
    : LocalTrackTableListModel(appController, mode, std::move(database), std::move(preferences))
{
    if (!m_database || !record.playlistId) throw std::runtime_error("Unable to load playlist");
    playlist = std::move(record);
    playlist.database = m_database.get();
    m_takeRecord();
}

void TracksLocalListModel::m_takeRecord()
{
    if (playlist.type == Data::PlaylistType::localRecentlyAdded)
        sortDescriptors = {{kLocalTracksAddedDateKey,
                            m_preferences ? m_preferences->getLocalRecentlyAddedPlaylistSortAscending() : false}};
    sortManualPlaylists = m_preferences && m_preferences->getLibraryTrackListSortManualPlaylists();
    // Only a folder holds other playlists: the others' ids are theirs alone, known without a
    // read the page's build would wait for. A folder's are read on the database thread once
    // the list follows the library (and before any change it hears is traced there); until
    // then the folder itself counts.
    if (playlist.playlistId && !playlist.service) coveredPlaylistIds = {*playlist.playlistId};
    m_covered = std::make_shared<CoveredPlaylists>();
    m_covered->ids = coveredPlaylistIds;
    m_covered->read = !m_isFolder();
    playlistImageAspectRatio = 1.5f;
}

bool TracksLocalListModel::m_isFolder() const
{
    return playlist.type == Data::PlaylistType::folder && playlist.playlistId && !playlist.service;
}

bool TracksLocalListModel::m_isLibraryList() const
{
    return playlist.type == Data::PlaylistType::localLibrary;
}

namespace {

// A folder's covered playlists as the file holds them now. Database thread.
std::set<std::int64_t> readFolderCoveredIds(Data::LibraryDatabase& database, std::int64_t folderId)
{
    try {
        return Data::Playlist(&database, folderId).subtreePlaylistIds();
    } catch (const std::exception&) {
        // Unreadable now: the playlist itself still counts.
        return {folderId};
    }
}

// Whether the rule of a covered playlist takes any of the tracks. Database thread.
bool rulesTakeAnyTrack(Data::LibraryDatabase& database, const std::set<std::int64_t>& covered,
                       const std::vector<std::int64_t>& trackIds)
{
    if (trackIds.empty()) return false;
    // One statement a rule for all the new tracks: an import of thousands costs a few reads.
    std::string list = "[";
    for (std::size_t i = 0; i < trackIds.size(); ++i) list += (i ? "," : "") + std::to_string(trackIds[i]);
    list += "]";
    for (const std::int64_t id : covered) {
        try {
            Data::Playlist rule(&database);
            if (!rule.reload(id) || !rule.predicateText) continue;
            const auto plan = Data::PlaylistReading::planOf(rule, false, database);
            if (plan.kind != Data::PlaylistReading::Kind::smart || !plan.rule) continue;
            const auto condition = Data::PlaylistReading::conditionOf(*plan.rule);
            auto s = Data::TrackSql::prepare(database.connection(),
                                             "SELECT tracks.track_id FROM tracks" + condition.joins +
                                                 " WHERE tracks.track_id IN (SELECT value FROM json_each(?)) AND (" +
                                                 condition.where.text + ") LIMIT 1");
            if (!s) continue;
            s->bindText(1, list);
            Data::bindSqlValues(*s, condition.where.values, 2);
            if (s->stepResult() == Platform::SqliteCode::Row) return true;
        } catch (const std::exception&) {
            // A rule that cannot be read or run takes nothing.
        }
    }
    return false;
}

}  // namespace

void TracksLocalListModel::m_readFolderCovered()
{
    if (!m_isFolder() || m_coveredAsked || !m_database) return;
    m_coveredAsked = true;
    m_trace({}, {}, {}, {});
}

int TracksLocalListModel::tableKind() const
{
    return m_isLibraryList() ? 10 : 0;
}

void TracksLocalListModel::prepare()
{
    LocalTrackTableListModel::prepare();
    if (m_preferences) showTrackImages = m_preferences->getTrackListShowAlbumCovers();
    m_readFolderCovered();
}

namespace {

// How a list's rows are read: the order its entries come in (none for a plain playlist in its
// own order, whose stored positions come with the rows) and whether folders are expanded.
struct LocalTracksReading {
    Data::Playlist::SortDescriptors order;
    bool plain = false;
};

LocalTracksReading readingOf(const Data::Playlist& fresh, const std::vector<Data::TrackSortDescriptor>& sort,
                             bool sortManual)
{
    LocalTracksReading reading;
    reading.plain = fresh.type == Data::PlaylistType::normal;
    reading.order = sort;
    if (fresh.type == Data::PlaylistType::localRecentlyAdded) {
        std::vector<Data::TrackSortDescriptor> withLocation = sort;
        withLocation.push_back({kLocalTracksLocationKey, sort.empty() || sort.front().ascending});
        reading.order = std::move(withLocation);
    } else if (reading.plain && !(sortManual && !sort.empty())) {
        reading.order = std::nullopt;
    }
    return reading;
}

// More than a window of rows: the top of the list as it opens, shown before the rest is read.
constexpr std::size_t kFirstShownRows = 200;

}  // namespace

void TracksLocalListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database || !playlist.playlistId) return done(false);
    // A folder's playlists are known before any change heard after the rows is traced.
    m_readFolderCovered();
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The task works on copies: the model may change or go while it runs. The playlist, its
    // entries, its count and the light rows in one database task, answered on the main
    // queue: two thread hand-offs per fetch rather than a pool task waiting on each read.
    const auto database = m_database;
    // A remote client's list starts from the last read of the same list while the library
    // file is unchanged: a client coming back to a list, or a second client, pays for the
    // slice it asks for, not for the whole list again.
    const bool remote = mode != ListModelMode::App;
    auto readAll = [weak, done, database, playlistId = *playlist.playlistId, sort = sortDescriptors,
                    sortManual = sortManualPlaylists, remote, covered = m_covered] {
        if (weak.expired()) return;
        auto loaded = std::make_shared<LocalTracksLoaded>();
        bool ok = false;
        const KeptTrackListingKey key{kContentKind, playlistId, {}, sort, sortManual};
        const auto stamp = remote ? libraryFileStamp(*database) : std::nullopt;
        // Kept from before the library's own last writes: those of a rule's list are taken in
        // (the written tracks read again and put in place), not the whole list read again.
        const auto change = [&](const KeptTrackListing& outdated, const std::vector<std::pair<int, Data::DbChange>>& written,
                                Data::Playlist& record) -> std::optional<Data::TrackEntriesChange> {
            const Data::Playlist& kept = outdated.playlist;
            const LocalTracksReading reading = readingOf(kept, sort, sortManual);
            const LightTrackRows& light = *outdated.light;
            const auto filter = Data::FilterBrowser::combinedCriteria(kept.filterBrowser);
            std::optional<Data::TrackEntriesChange> entries;
            if (reading.plain && !reading.order && !filter && !outdated.sorted)
                // A plain playlist in its own order: its entries stay where they are.
                entries = kept.plainTrackEntriesChange(
                    light.size(), [&](std::size_t i) { return light.trackId(i); },
                    [&](std::size_t i) { return light.totalTime(i); }, [&](std::size_t i) { return light.sortValue(i); },
                    outdated.positions ? &*outdated.positions : nullptr,
                    outdated.entryRows ? &*outdated.entryRows : nullptr, written);
            else if (reading.order && !reading.plain)
                entries = kept.trackEntriesChange(
                    true, filter, *reading.order, light.size(), [&](std::size_t i) { return light.trackId(i); },
                    [&](std::size_t i) { return light.sortValue(i); }, written, outdated.sources);
            // The page shows the record's title and place, which a write of it may have changed.
            const bool recordWritten = std::any_of(written.begin(), written.end(), [&](const auto& row) {
                return row.second.rowid == playlistId && Data::isChangedTable(row.second.table, "playlists");
            });
            if (entries && recordWritten && !record.reload(playlistId)) return std::nullopt;
            return entries;
        };
        std::shared_ptr<const KeptTrackListing> reused;
        if (stamp) reused = keptTrackListings().find(database, key, *stamp);
        if (stamp && !reused) reused = keptTrackListingBroughtUpToDate(database, key, *stamp, change);
        if (reused) {
            loaded->playlist = reused->playlist;
            loaded->positions = reused->positions;
            loaded->sorted = reused->sorted;
            loaded->count = reused->count;
            loaded->seconds = reused->seconds;
            loaded->rows = std::make_shared<std::vector<Row>>(TrackRow::lightRows(reused->light));
            loaded->kept = std::move(reused);
            ok = true;
        }
        if (!ok) try {
            // The whole library's list, or a rule over it, reads every page of the tracks table
            // once: kept in the library's cache they were 14 MB of a 100,000-track library's
            // window for good.
            const Data::PageCacheBound bound(database->connection());
            // A read of a list that moves with the clock serves later views only briefly, from
            // when it began.
            const auto readEnds = keptListingEnd(true);
            loaded->playlist = Data::Playlist(database.get());
            if (loaded->playlist.reload(playlistId)) {
                const Data::Playlist& fresh = loaded->playlist;
                const auto filter = Data::FilterBrowser::combinedCriteria(fresh.filterBrowser);
                const LocalTracksReading reading = readingOf(fresh, sort, sortManual);
                loaded->sorted = reading.order.has_value();
                std::vector<Data::TrackListEntry> entries;
                std::vector<std::int64_t> entryRows;
                fresh.trackEntries(!reading.plain, filter, reading.order, entries,
                                   loaded->sorted ? nullptr : &loaded->positions, 0, &entryRows);
                // The entries just read give the header's figures: a second pass over a
                // 100,000-track library for them was a fifth of the page's read.
                const auto [count, seconds] = fresh.entriesCountAndDuration(!reading.plain, filter, entries);
                loaded->count = static_cast<std::size_t>(std::max(count, 0));
                loaded->seconds = seconds;
                if (loaded->positions && loaded->positions->size() != entries.size()) loaded->positions.reset();
                // Handed over, not copied: a copy of a 100,000-track library's entries was
                // 5 MB more at the click's peak.
                const auto light = std::make_shared<const LightTrackRows>(database.get(), std::move(entries));
                loaded->rows = std::make_shared<std::vector<Row>>(TrackRow::lightRows(light));
                if (stamp) {
                    auto kept = std::make_shared<KeptTrackListing>();
                    kept->playlist = loaded->playlist;
                    kept->positions = loaded->positions;
                    if (kept->positions && entryRows.size() == kept->positions->size())
                        kept->entryRows = std::move(entryRows);
                    kept->sorted = loaded->sorted;
                    if (loaded->playlist.type == Data::PlaylistType::folder) kept->sources = loaded->playlist.sourcesText();
                    kept->sort = sort;
                    kept->light = light;
                    kept->count = loaded->count;
                    kept->seconds = loaded->seconds;
                    loaded->kept = kept;
                    if (const auto after = libraryFileStamp(*database))
                        keptTrackListings().keep(database, key, *stamp, *after, std::move(kept),
                                                 database->committedRowsMark(),
                                                 Data::playlistReadsClock(loaded->playlist, *database)
                                                     ? readEnds
                                                     : std::nullopt);
                }
                ok = true;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        // The sources a folder's rows were read from, which a later write of a playlist it
        // covers is compared with: only another rule or another playlist's entries change them.
        if (ok && loaded->playlist.type == Data::PlaylistType::folder) {
            try {
                covered->sources = loaded->kept ? loaded->kept->sources : loaded->playlist.sourcesText();
            } catch (const std::exception&) {
                covered->sources.reset();
            }
        }
        // An empty list of the whole library's kind invites the window's user to add a folder
        // when none is watched: known here, the window asks the database thread nothing once
        // the rows come.
        if (ok && loaded->rows && loaded->rows->empty() && isLibraryWideList(loaded->playlist.type)) {
            try {
                loaded->folderWatched = !Data::WatchedFolders::load(database.get()).empty();
            } catch (const std::exception&) {
                // Unknown: the offer is not made.
                loaded->folderWatched = true;
            }
        }
        Dispatch::runOnMain([weak, done, loaded, ok] {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(weak.lock());
            if (!self) return;
            if (!ok) return done(false);
            self->m_folderWatched = loaded->folderWatched;
            self->playlist = std::move(loaded->playlist);
            self->playlistPositions = std::move(loaded->positions);
            self->shownSorted = loaded->sorted;
            self->m_publish(loaded->rows, loaded->count, loaded->seconds, std::move(loaded->kept));
            // The info line counts every entry; the table holds the rows it shows.
            self->totalCount = self->requestedCount = self->rows.size();
            if (const auto pending = std::exchange(self->m_pendingSelection, std::nullopt)) {
                std::vector<std::size_t> chosen;
                for (std::size_t row = pending->first; row < pending->first + pending->second; ++row)
                    if (row < self->tableRowCount()) chosen.push_back(row);
                self->setSelectedIndexes(chosen);
            }
            done(true);
        });
    };
    // A list opening in the window at its top shows its first rows at once: the whole read of a
    // large library held the first frame (and every read the main thread made meanwhile, queued
    // behind it) for tens of milliseconds. The rest is read once they are in the table, and
    // replaces them with the same rows first; the reload ends with it, as before.
    const bool firstRowsFirst =
        mode == ListModelMode::App && rows.empty() && view && view->table && savedFirstVisibleTrack() == 0;
    // A remote client's list is read behind the window's reads: those asked meanwhile go first.
    if (!firstRowsFirst && mode != ListModelMode::App) return database->runBehind(std::move(readAll));
    if (!firstRowsFirst) return database->runAsync(std::move(readAll));
    std::optional<PlayableSources> sources;
    if (appController && appController->services) sources = appController->playableSources();
    database->runAsync([weak, database, playlistId = *playlist.playlistId, sort = sortDescriptors,
                        sortManual = sortManualPlaylists, sources = std::move(sources),
                        readAll = std::move(readAll)]() mutable {
        if (weak.expired()) return;
        std::shared_ptr<std::vector<Row>> first;
        try {
            Data::Playlist fresh(database.get());
            if (fresh.reload(playlistId)) {
                const LocalTracksReading reading = readingOf(fresh, sort, sortManual);
                std::vector<Data::TrackListEntry> entries;
                if (reading.order)
                    fresh.trackEntries(!reading.plain, Data::FilterBrowser::combinedCriteria(fresh.filterBrowser),
                                       reading.order, entries, nullptr, kFirstShownRows);
                if (!entries.empty()) {
                    first = lightRows(database.get(), std::move(entries));
                    // The rows the table shows first come with their records: its read of them
                    // waits on this thread, which the whole read holds next.
                    std::vector<std::size_t> wanted;
                    std::vector<Data::Track> records;
                    if (readRecordsOf(*first, 0, kFetchMarginAfter, database.get(), sources, wanted, records)) {
                        std::size_t next = 0;
                        // A track gone meanwhile stays light; the table's own read drops it.
                        for (const std::size_t index : wanted)
                            if (next < records.size() && records[next].track_id == (*first)[index].trackId())
                                (*first)[index] = std::make_shared<const Data::Track>(std::move(records[next++]));
                    }
                }
            }
        } catch (const std::exception&) {
            // The whole read that follows answers for the list.
        }
        Dispatch::runOnMain([weak, database, first, readAll = std::move(readAll)]() mutable {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(weak.lock());
            if (!self) return;
            if (first && self->rows.empty() && self->loading) {
                self->rows = std::move(*first);
                self->reloadView(0, false);
            }
            database->runAsync(std::move(readAll));
        });
    });
}

bool TracksLocalListModel::checkContentAvailable()
{
    if (mode != ListModelMode::App || m_noFolderPopupShown || !appController || !m_database ||
        !isLibraryWideList(playlist.type))
        return true;
    if (appController->onboarding) return true;
    try {
        if (m_folderWatched ? *m_folderWatched : !Data::WatchedFolders::load(m_database.get()).empty()) return true;
    } catch (const std::exception&) {
        return true;
    }
    m_noFolderPopupShown = true;
    showNoMusicFolderPopup(*appController);
    return false;
}

bool TracksLocalListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

bool TracksLocalListModel::m_storePosition(int index, PositionWrite write)
{
    if (!m_database || !playlist.playlistId || playlist.service) return false;
    const std::int64_t playlistId = *playlist.playlistId;
    if (write == PositionWrite::behind) {
        // Left for another page: the place is kept under the row's id, which the list knows,
        // without reading the row again while the page opened waits (the database thread may
        // be busy for a long while with the start's work). A list left where it last kept or
        // read its place has nothing to write.
        if (index < 0) return false;
        if (playlist.viewType == 1 && playlist.viewScrollPosition == index) return true;
        Data::Playlist kept = playlist;
        kept.database = m_database.get();
        if (!kept.keepPlace(1, index)) return false;
        playlist.viewType = 1;
        playlist.viewScrollPosition = index;
        return true;
    }
    const bool stored = storeListPosition(
        *m_database, [playlistId](Data::LibraryDatabase& database) { return Data::Playlist(&database, playlistId); }, 1,
        index, write);
    if (stored) {
        playlist.viewType = 1;
        playlist.viewScrollPosition = index;
    }
    return stored;
}

std::size_t TracksLocalListModel::savedFirstVisibleTrack() const
{
    if (playlist.viewType != 1 || playlist.viewScrollPosition < 0) return 0;
    return static_cast<std::size_t>(playlist.viewScrollPosition);
}

std::string TracksLocalListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kLocalTrackListColumnsPreference) : std::string();
}

void TracksLocalListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences) m_preferences->setValue(kLocalTrackListColumnsPreference, layout);
}

// ---- sort ----

void TracksLocalListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    if (playlist.type != Data::PlaylistType::localRecentlyAdded) return LocalTrackTableListModel::setSortCriteria(criteria);
    if (criteria.size() == 1) sortDescriptors = {{kLocalTracksAddedDateKey, criteria.front().ascending}};
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void TracksLocalListModel::setSortOption(bool sortManual)
{
    sortManualPlaylists = sortManual;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

bool TracksLocalListModel::setSortColumn(int column, bool ascending)
{
    if (!shownSorted) return false;
    if (playlist.type == Data::PlaylistType::localRecentlyAdded) {
        if (column != kLocalTracksAddedDateColumn || sortDescriptors.size() != 1) return false;
        sortDescriptors.front().ascending = ascending;
        m_applyHeaderSort({{0, ascending}});
    } else if (!LocalTrackTableListModel::setSortColumn(column, ascending)) {
        return false;
    }
    if (appController && appController->services && appController->services->sortEditor)
        appController->services->sortEditor->reloadFromPage();
    return true;
}

std::optional<int> TracksLocalListModel::sortColumn() const
{
    if (!shownSorted) return std::nullopt;
    return LocalTrackTableListModel::sortColumn();
}

// ---- library changes ----

void TracksLocalListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    // What the list knows of itself is decided here; what only the file can tell (a folder's
    // playlists now, whose playlist an entry is, whether a rule takes a track) is read on the
    // database thread, behind whatever keeps it busy (the start's check, a synchronisation's
    // batch), and the rows shown stay until it answers.
    std::set<std::int64_t> inserted;
    std::set<std::int64_t> touched;  // updated or deleted
    std::set<std::int64_t> deleted;
    for (const auto& change : changes.inserted)
        if (isChangedTable(change.table, "playlists")) inserted.insert(change.rowid);
    for (const auto* list : {&changes.updated, &changes.deleted})
        for (const auto& change : *list)
            if (isChangedTable(change.table, "playlists")) touched.insert(change.rowid);
    for (const auto& change : changes.deleted)
        if (isChangedTable(change.table, "playlists")) deleted.insert(change.rowid);
    const bool menu = !inserted.empty() || !touched.empty();
    bool reloadList = false;
    // Any other list covers its own playlist alone, which no playlist moves change: the list
    // reloads when its own row changed.
    if (menu && !m_isFolder())
        for (const std::int64_t id : touched)
            if (coveredPlaylistIds.count(id)) reloadList = true;

    std::unordered_set<std::int64_t> listed;
    bool listedBuilt = false;
    auto isListed = [&](std::int64_t trackId) {
        if (!listedBuilt) {
            for (const auto& row : rows)
                if (row && row->track_id) listed.insert(*row->track_id);
            listedBuilt = true;
        }
        return listed.count(trackId) > 0;
    };
    // New tracks, and tracks retagged that the list does not show: a rule may take them.
    std::vector<std::int64_t> offered;
    std::vector<std::int64_t> entryRows;
    for (const auto& change : changes.inserted) {
        if (isChangedTable(change.table, "tracks")) {
            if (m_isLibraryList()) reloadList = true;
            else offered.push_back(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            entryRows.push_back(change.rowid);
        }
    }
    for (const auto& change : changes.deleted) {
        if (reloadList) break;
        if (isChangedTable(change.table, "tracks")) {
            reloadList = m_isLibraryList() || isListed(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            // A deleted row can no longer be traced to its playlist.
            reloadList = true;
        }
    }
    // A track whose tags changed can newly meet a smart playlist's rules: it joins the list
    // now, as one that no longer meets them leaves it (a listed track reloads the list anyway).
    for (const auto& change : changes.updated) {
        if (reloadList) break;
        if (isChangedTable(change.table, "tracks")) {
            reloadList = m_isLibraryList() || isListed(change.rowid);
            if (!reloadList) offered.push_back(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            entryRows.push_back(change.rowid);
        }
    }
    // Only a folder or a list with a rule of its own can take a track it does not show.
    if (!m_isFolder() && !playlist.predicateText) offered.clear();
    if (coveredPlaylistIds.empty()) entryRows.clear();
    const bool folderMoved = menu && m_isFolder();
    // A read under way began before the change was heard and may not hold it: the list reads
    // itself once more behind it, as it would once told it is touched, rather than showing
    // that read until the file has answered.
    if (loading && (!entryRows.empty() || !offered.empty())) reloadList = true;
    if (reloadList) {
        reload(false);
        // The reload shows the rows; the folder's playlists are still to be known for the
        // next change.
        if (folderMoved) m_trace(inserted, touched, {}, {});
        return;
    }
    if (folderMoved || !entryRows.empty() || !offered.empty())
        return m_trace(std::move(inserted), std::move(touched), std::move(entryRows), std::move(offered), menu,
                       std::move(deleted));
    if (menu) buildMoreMenu();
}

void TracksLocalListModel::close(bool saveState)
{
    m_closed = true;
    LocalTrackTableListModel::close(saveState);
}

void TracksLocalListModel::m_trace(std::set<std::int64_t> inserted, std::set<std::int64_t> touched,
                                   std::vector<std::int64_t> entryRows, std::vector<std::int64_t> offered, bool menu,
                                   std::set<std::int64_t> deleted)
{
    if (!m_database) return;
    struct Traced {
        std::set<std::int64_t> covered;
        bool reload = false;
    };
    ++m_tracing;
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::optional<std::int64_t> folder = m_isFolder() ? playlist.playlistId : std::nullopt;
    // The covered set the database thread keeps is the one each trace after this finds: tasks
    // the main thread hands over run in the order handed.
    auto task = [weak, state = m_covered, folder, library = std::weak_ptr<Data::LibraryDatabase>(m_database),
                 inserted = std::move(inserted), touched = std::move(touched), deleted = std::move(deleted),
                 entryRows = std::move(entryRows),
                 offered = std::move(offered), menu] {
        Traced traced;
        if (const auto database = library.lock()) {
            const bool moved = !inserted.empty() || !touched.empty();
            if (folder && (moved || !state->read)) {
                std::set<std::int64_t> before = state->ids;
                state->ids = readFolderCoveredIds(*database, *folder);
                if (moved && state->read) {
                    // The folder's own record may hold another filter, and a playlist it covered
                    // deleted takes its tracks along; another playlist's record changes the rows
                    // only with another rule or another place in the tree (a list's place kept
                    // in it, a title, change nothing shown).
                    bool coveredWritten = false;
                    for (const std::int64_t id : touched)
                        if (before.count(id) || state->ids.count(id)) {
                            if (id == *folder || deleted.count(id)) traced.reload = true;
                            else coveredWritten = true;
                        }
                    if (coveredWritten && !traced.reload) {
                        try {
                            traced.reload = !state->sources ||
                                            Data::Playlist(database.get(), *folder).sourcesText() != *state->sources;
                        } catch (const std::exception&) {
                            traced.reload = true;
                        }
                    }
                    // A new playlist inside the list adds nothing yet; any other difference (a
                    // folder moved in or out with its playlists) changes the rows.
                    std::set<std::int64_t> now;
                    for (const std::int64_t id : state->ids)
                        if (!inserted.count(id)) now.insert(id);
                    // Nor does one the list already covered: its row was written before the
                    // list read it and only published since.
                    for (const std::int64_t id : inserted) before.erase(id);
                    if (now != before) traced.reload = true;
                }
                state->read = true;
            }
            for (const std::int64_t rowid : entryRows) {
                if (traced.reload) break;
                try {
                    const auto owner = playlistOfEntryRow(*database, rowid);
                    traced.reload = owner && state->ids.count(*owner) > 0;
                } catch (const std::exception&) {
                    // Not to be traced: the list reads itself again.
                    traced.reload = true;
                }
            }
            if (!traced.reload) traced.reload = rulesTakeAnyTrack(*database, state->ids, offered);
        }
        traced.covered = state->ids;
        Dispatch::runOnMain([weak, traced = std::move(traced), menu] {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(weak.lock());
            if (!self) return;
            --self->m_tracing;
            self->coveredPlaylistIds = traced.covered;
            if (self->m_closed) return;
            if (traced.reload) self->reload(false);
            else if (menu) self->buildMoreMenu();
        });
    };
    try {
        m_database->runAsync(std::move(task));
    } catch (const std::exception&) {
        --m_tracing;
    }
}

}  // namespace Corvelane::Controller
