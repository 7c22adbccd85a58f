// How library change sets reach the filters editor: which tables and rows concern the shown
// playlist and its filter columns, and the questions asked of the database about them.

#include "presenters/filters/FiltersEditorPresenter.h"

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/predicates/Predicate.h"
#include "library/predicates/SqlWhere.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/pages/StackPage.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Controller {

namespace {

enum class ChangedTable { other, tracks, albums, artists, playlists, playlistTracks };

ChangedTable filtersEditorTableOf(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "tracks") return ChangedTable::tracks;
    if (lower == "albums") return ChangedTable::albums;
    if (lower == "artists") return ChangedTable::artists;
    if (lower == "playlists") return ChangedTable::playlists;
    if (lower == "playlists_tracks") return ChangedTable::playlistTracks;
    return ChangedTable::other;
}

// The filter-browser criteria whose values are names of artists, and of albums.
bool listsArtistNames(std::int64_t criterion)
{
    return criterion == 0 || criterion == 3 || criterion == 4 || criterion == 6 || criterion == 7 || criterion == 8;
}

bool listsAlbumNames(std::int64_t criterion)
{
    return criterion == 2 || criterion == 14;
}

bool someColumnLists(const std::vector<Data::FilterBrowserColumn>& columns, bool (*lists)(std::int64_t))
{
    return std::any_of(columns.begin(), columns.end(), [lists](const Data::FilterBrowserColumn& column) {
        return column.criteria && lists(*column.criteria);
    });
}

// Inserted tracks are matched in groups of this many ids per statement.
constexpr std::size_t kMatchedIdsPerQuery = 500;

}  // namespace

bool FiltersEditorPresenter::m_isWatchedPlaylistTrack(std::int64_t rowId) const
{
    return m_host.database->runSync([&] {
        auto statement = Platform::SqliteStatement::tryPrepare(
            m_host.database->connection(), "SELECT playlist_id FROM playlists_tracks WHERE rowID = ?");
        if (!statement) return false;
        statement->bindInt64(1, rowId);
        if (statement->stepResult() != Platform::SqliteCode::Row) return false;
        return m_watchedPlaylistIds.count(statement->columnInt64(0)) != 0;
    });
}

bool FiltersEditorPresenter::m_anyTrackMatches(const Data::Playlist& playlist,
                                               const std::vector<std::int64_t>& trackIds) const
{
    if (!playlist.predicateText || trackIds.empty()) return false;
    Data::Predicate rules;
    try {
        rules = Data::Predicate::fromJsonText(*playlist.predicateText);
    } catch (const std::exception&) {
        return false;
    }
    const auto where = Data::Predicate::toSqlWhere(rules, "tracks");
    const std::string head = "SELECT tracks.track_id FROM tracks" +
                             Data::LibraryDatabase::joinClausesText(Data::Predicate::usedKeys(rules)) +
                             " WHERE tracks.track_id IN (";
    return m_host.database->runSync([&] {
        for (std::size_t first = 0; first < trackIds.size(); first += kMatchedIdsPerQuery) {
            const std::size_t last = std::min(trackIds.size(), first + kMatchedIdsPerQuery);
            std::string sql = head;
            for (std::size_t n = first; n < last; ++n) sql += n == first ? "?" : ",?";
            sql += ") AND (" + where.text + ") LIMIT 1";
            auto statement = Platform::SqliteStatement::tryPrepare(m_host.database->connection(), sql);
            if (!statement) return false;
            int index = 1;
            for (std::size_t n = first; n < last; ++n) statement->bindInt64(index++, trackIds[n]);
            Data::bindSqlValues(*statement, where.values, index);
            if (statement->stepResult() == Platform::SqliteCode::Row) return true;
        }
        return false;
    });
}

void FiltersEditorPresenter::onLibraryChanged(const Data::DbChangeSet& changes)
{
    if (!m_host.database) return;
    bool reload = false;
    bool refresh = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_shownPlaylist) return;
        const auto& shown = *m_shownPlaylist;
        const bool wholeLibrary = shown.type == Data::PlaylistType::localLibrary;

        std::optional<std::vector<Data::Playlist>> below;
        const auto descendants = [&]() -> const std::vector<Data::Playlist>& {
            if (!below) {
                below.emplace();
                if (shown.playlistId && !shown.service)
                    m_host.database->runSync([&] { return shown.loadNonFolderDescendants(*below); });
            }
            return *below;
        };
        const auto namesChanged = [&](ChangedTable table) {
            if (table == ChangedTable::albums) return someColumnLists(filterColumns, listsAlbumNames);
            return someColumnLists(filterColumns, listsArtistNames);
        };

        std::vector<std::int64_t> insertedTracks;
        for (const auto& change : changes.inserted) {
            switch (filtersEditorTableOf(change.table)) {
            case ChangedTable::tracks:
                if (wholeLibrary)
                    reload = true;
                else
                    insertedTracks.push_back(change.rowid);
                break;
            case ChangedTable::albums:
            case ChangedTable::artists:
                if (!reload) reload = namesChanged(filtersEditorTableOf(change.table));
                break;
            case ChangedTable::playlists:
                if (!wholeLibrary && !m_watchedPlaylistIds.count(change.rowid)) {
                    const auto& list = descendants();
                    if (std::any_of(list.begin(), list.end(), [&](const Data::Playlist& playlist) {
                            return playlist.playlistId == change.rowid;
                        }))
                        m_watchedPlaylistIds.insert(change.rowid);
                }
                break;
            case ChangedTable::playlistTracks:
                if (!reload) reload = m_isWatchedPlaylistTrack(change.rowid);
                break;
            case ChangedTable::other: break;
            }
        }
        // Every watched smart playlist is read once and asked about all new tracks at once;
        // nothing is asked once the view is to be refreshed anyway.
        if (!reload && !insertedTracks.empty()) {
            for (const auto id : m_watchedPlaylistIds) {
                Data::Playlist watched(m_host.database.get());
                watched.title = "New Playlist";
                if (!watched.reload(id) || watched.type != Data::PlaylistType::smart) continue;
                if (m_anyTrackMatches(watched, insertedTracks)) {
                    reload = true;
                    break;
                }
            }
        }
        for (const auto& change : changes.deleted) {
            switch (filtersEditorTableOf(change.table)) {
            case ChangedTable::tracks:
            case ChangedTable::playlistTracks: reload = true; break;
            case ChangedTable::albums:
            case ChangedTable::artists:
                if (!reload) reload = namesChanged(filtersEditorTableOf(change.table));
                break;
            case ChangedTable::playlists:
                if (m_watchedPlaylistIds.erase(change.rowid)) reload = true;
                break;
            case ChangedTable::other: break;
            }
        }
        for (const auto& change : changes.updated) {
            switch (filtersEditorTableOf(change.table)) {
            case ChangedTable::tracks: reload = true; break;
            case ChangedTable::albums:
            case ChangedTable::artists:
                if (!reload) reload = namesChanged(filtersEditorTableOf(change.table));
                break;
            case ChangedTable::playlists:
                if (!refresh) refresh = shown.playlistId && *shown.playlistId == change.rowid;
                if (!reload) reload = m_watchedPlaylistIds.count(change.rowid) != 0;
                break;
            case ChangedTable::playlistTracks:
                if (!reload) reload = m_isWatchedPlaylistTrack(change.rowid);
                break;
            case ChangedTable::other: break;
            }
        }
    }
    if (refresh) {
        const std::weak_ptr<FiltersEditorPresenter> weak = weak_from_this();
        Dispatch::runOnMain([weak] {
            if (const auto self = weak.lock()) self->refreshShownPlaylist();
        });
        return;
    }
    if (reload) onReloadView(false, false, false);
}

void FiltersEditorPresenter::refreshShownPlaylist()
{
    auto shown = shownPlaylist();
    if (!shown || !shown->playlistId || shown->service || !shown->reload(*shown->playlistId)) return;
    {
        std::lock_guard lock(m_stateMutex);
        m_shownPlaylist = shown;
    }
    if (shown->type == Data::PlaylistType::smart) loadRuleRows(*shown);
    const auto page = m_host.currentPage ? m_host.currentPage() : nullptr;
    auto columns = page ? page->filterValues() : std::vector<Data::FilterBrowserColumn>{};
    const bool unchanged = columns == filterColumns;
    if (!unchanged) filterColumns = std::move(columns);
    onReloadView(false, unchanged, false);
}

}  // namespace Corvelane::Controller
