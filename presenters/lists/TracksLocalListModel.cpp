#include "presenters/lists/TracksLocalListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/PlaylistReading.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/NoMusicFolderPopup.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace Corvelane::Controller {

namespace {

const char* const kLocalTrackListColumnsPreference = "TrackListColumnsLocalTrackList";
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
    if (playlist.type == Data::PlaylistType::localRecentlyAdded)
        sortDescriptors = {{kLocalTracksAddedDateKey,
                            m_preferences ? m_preferences->getLocalRecentlyAddedPlaylistSortAscending() : false}};
    sortManualPlaylists = m_preferences && m_preferences->getLibraryTrackListSortManualPlaylists();
    coveredPlaylistIds = m_readCoveredIds();
    playlistImageAspectRatio = 1.5f;
}

bool TracksLocalListModel::m_isLibraryList() const
{
    return playlist.type == Data::PlaylistType::localLibrary;
}

std::set<std::int64_t> TracksLocalListModel::m_readCoveredIds() const
{
    if (!playlist.playlistId || playlist.service) return {};
    if (m_isLibraryList()) return {*playlist.playlistId};
    try {
        return playlist.subtreePlaylistIds();
    } catch (const std::exception&) {
        // Unreadable now: the playlist itself still counts.
        return {*playlist.playlistId};
    }
}

int TracksLocalListModel::tableKind() const
{
    return m_isLibraryList() ? 10 : 0;
}

void TracksLocalListModel::prepare()
{
    LocalTrackTableListModel::prepare();
    if (m_preferences) showTrackImages = m_preferences->getTrackListShowAlbumCovers();
}

void TracksLocalListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database || !playlist.playlistId) return done(false);
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The task works on copies: the model may change or go while it runs.
    Dispatch::runAsync([weak, done, database = m_database, playlistId = *playlist.playlistId, sort = sortDescriptors,
                        sortManual = sortManualPlaylists] {
        if (weak.expired()) return;
        auto loaded = std::make_shared<LocalTracksLoaded>();
        bool ok = false;
        try {
            loaded->playlist = Data::Playlist(database.get());
            if (loaded->playlist.reload(playlistId)) {
                const Data::Playlist& fresh = loaded->playlist;
                const auto filter = Data::FilterBrowser::combinedCriteria(fresh.filterBrowser);
                const bool plain = fresh.type == Data::PlaylistType::normal;
                Data::Playlist::SortDescriptors order = sort;
                if (fresh.type == Data::PlaylistType::localRecentlyAdded) {
                    std::vector<Data::TrackSortDescriptor> withLocation = sort;
                    withLocation.push_back({kLocalTracksLocationKey, sort.empty() || sort.front().ascending});
                    order = std::move(withLocation);
                } else if (plain && !(sortManual && !sort.empty())) {
                    // A plain playlist in its own order: its stored positions come with the rows.
                    order = std::nullopt;
                }
                loaded->sorted = order.has_value();
                std::vector<Data::TrackListEntry> entries;
                fresh.trackEntries(!plain, filter, order, entries, loaded->sorted ? nullptr : &loaded->positions);
                const auto [count, seconds] = fresh.tracksCountAndDuration(!plain, filter);
                loaded->count = static_cast<std::size_t>(std::max(count, 0));
                loaded->seconds = seconds;
                loaded->rows = lightRows(database.get(), entries);
                if (loaded->positions && loaded->positions->size() != entries.size()) loaded->positions.reset();
                ok = true;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        Dispatch::runOnMain([weak, done, loaded, ok] {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(weak.lock());
            if (!self) return;
            if (!ok) return done(false);
            self->playlist = std::move(loaded->playlist);
            self->playlistPositions = std::move(loaded->positions);
            self->shownSorted = loaded->sorted;
            self->m_publish(loaded->rows, loaded->count, loaded->seconds);
            // The info line counts every entry; the table holds the rows it shows.
            self->totalCount = self->requestedCount = self->rows.size();
            if (self->rows.empty()) self->checkContentAvailable();
            done(true);
        });
    });
}

bool TracksLocalListModel::checkContentAvailable()
{
    if (mode != ListModelMode::App || m_noFolderPopupShown || !appController || !m_database ||
        !isLibraryWideList(playlist.type))
        return true;
    try {
        if (!Data::WatchedFolders::load(m_database.get()).empty() || appController->onboarding) return true;
    } catch (const std::exception&) {
        return true;
    }
    m_noFolderPopupShown = true;
    showNoMusicFolderPopup(*appController);
    return false;
}

bool TracksLocalListModel::saveFirstVisibleItem(int index)
{
    if (!m_database || !playlist.playlistId || playlist.service) return false;
    const std::int64_t playlistId = *playlist.playlistId;
    const bool stored = storeListPosition(
        *m_database, [playlistId](Data::LibraryDatabase& database) { return Data::Playlist(&database, playlistId); }, 1,
        index);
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

bool TracksLocalListModel::m_coveredEntryRow(std::int64_t rowid) const
{
    if (!m_database || coveredPlaylistIds.empty()) return false;
    try {
        const auto owner = m_database->runSync([&]() -> std::optional<std::int64_t> {
            auto s = Data::TrackSql::prepare(m_database->connection(),
                                             "SELECT playlist_id FROM playlists_tracks WHERE rowID = ?");
            if (!s) return std::nullopt;
            s->bindInt64(1, rowid);
            if (s->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
            return s->columnInt64(0);
        });
        return owner && coveredPlaylistIds.count(*owner) > 0;
    } catch (const std::exception&) {
        // A statement that fails counts as no match.
        return false;
    }
}

bool TracksLocalListModel::m_ruleTakesTrack(std::int64_t trackId) const
{
    if (!m_database) return false;
    for (const std::int64_t id : coveredPlaylistIds) {
        try {
            Data::Playlist covered(m_database.get());
            if (!covered.reload(id) || !covered.predicateText) continue;
            const bool taken = m_database->runSync([&] {
                const auto plan = Data::PlaylistReading::planOf(covered, false, *m_database);
                if (plan.kind != Data::PlaylistReading::Kind::smart || !plan.rule) return false;
                const auto condition = Data::PlaylistReading::conditionOf(*plan.rule);
                auto s = Data::TrackSql::prepare(m_database->connection(),
                                                 "SELECT tracks.track_id FROM tracks" + condition.joins +
                                                     " WHERE tracks.track_id = ? AND (" + condition.where.text + ")");
                if (!s) return false;
                s->bindInt64(1, trackId);
                Data::bindSqlValues(*s, condition.where.values, 2);
                return s->stepResult() == Platform::SqliteCode::Row;
            });
            if (taken) return true;
        } catch (const std::exception&) {
            // A rule that cannot be read or run takes nothing.
        }
    }
    return false;
}

void TracksLocalListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    bool reloadList = false;
    bool menu = false;

    // Playlists moved, added or removed change which playlists make up a folder's list: the
    // covered set is read again once for the whole change set, before the rows are traced.
    std::set<std::int64_t> inserted;
    std::set<std::int64_t> touched;  // updated or deleted
    for (const auto& change : changes.inserted)
        if (isChangedTable(change.table, "playlists")) inserted.insert(change.rowid);
    for (const auto* list : {&changes.updated, &changes.deleted})
        for (const auto& change : *list)
            if (isChangedTable(change.table, "playlists")) touched.insert(change.rowid);
    if (!inserted.empty() || !touched.empty()) {
        menu = true;
        std::set<std::int64_t> before = coveredPlaylistIds;
        coveredPlaylistIds = m_readCoveredIds();
        for (const std::int64_t id : touched)
            if (before.count(id) || coveredPlaylistIds.count(id)) reloadList = true;
        // A new playlist inside the list adds nothing yet; any other difference (a folder
        // moved in or out with its playlists) changes the rows.
        std::set<std::int64_t> now;
        for (const std::int64_t id : coveredPlaylistIds)
            if (!inserted.count(id)) now.insert(id);
        for (const std::int64_t id : touched) before.erase(id);
        if (now != before) reloadList = true;
    }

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

    for (const auto& change : changes.inserted) {
        if (reloadList) break;
        if (isChangedTable(change.table, "tracks")) {
            reloadList = m_isLibraryList() || m_ruleTakesTrack(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            reloadList = m_coveredEntryRow(change.rowid);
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
    for (const auto& change : changes.updated) {
        if (reloadList) break;
        if (isChangedTable(change.table, "tracks")) {
            reloadList = m_isLibraryList() || isListed(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            reloadList = m_coveredEntryRow(change.rowid);
        }
    }
    if (reloadList) reload(false);
    else if (menu) buildMoreMenu();
}

}  // namespace Corvelane::Controller
