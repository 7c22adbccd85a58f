// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <map>
#include <optional>
#include <string>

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

// Inserted tracks are matched in groups of this many bound ids per statement.
constexpr std::size_t kMatchedIdsPerQuery = 500;
// At most this many playlists' rules are asked in one statement, which keeps its expression
// well inside the database's depth limit.
constexpr std::size_t kRulesPerQuery = 16;

// The ids a statement asks about: runs of consecutive ids as ranges, the ids alone as a list.
// A batch of tracks added together has consecutive ids, and a range is walked in the table's
// own order where a list of hundreds of values is first parsed and sorted.
struct MatchedIds {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::int64_t> single;

    std::string clause() const
    {
        std::string text = "(";
        if (!single.empty()) {
            text += "tracks.track_id IN (?";
            for (std::size_t n = 1; n < single.size(); ++n) text += ",?";
            text += ")";
        }
        for (std::size_t n = 0; n < ranges.size(); ++n)
            text += (n == 0 && single.empty() ? "" : " OR ") + std::string("tracks.track_id BETWEEN ? AND ?");
        return text + ")";
    }
    int bind(Platform::SqliteStatement& statement, int index) const
    {
        for (const auto id : single) statement.bindInt64(index++, id);
        for (const auto& [first, last] : ranges) {
            statement.bindInt64(index++, first);
            statement.bindInt64(index++, last);
        }
        return index;
    }
};

std::vector<MatchedIds> matchedIdBatches(std::vector<std::int64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<MatchedIds> batches(1);
    std::size_t bound = 0;
    for (std::size_t first = 0; first < ids.size();) {
        std::size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
        const bool range = last > first;
        if (bound + (range ? 2 : 1) > kMatchedIdsPerQuery) {
            batches.emplace_back();
            bound = 0;
        }
        if (range)
            batches.back().ranges.emplace_back(ids[first], ids[last]);
        else
            batches.back().single.push_back(ids[first]);
        bound += range ? 2 : 1;
        first = last + 1;
    }
    return batches;
}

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

bool FiltersEditorPresenter::m_anyTrackMatches(const std::vector<Data::Playlist>& playlists,
                                               const std::vector<std::int64_t>& trackIds) const
{
    if (trackIds.empty()) return false;
    // Rules that read the same joined tables are asked together, as one condition joined by
    // OR: the question is only whether some playlist takes some new track. Rules with other
    // joins are asked apart, since a join can leave out rows another rule would take.
    std::map<std::string, std::vector<Data::SqlWhere>> byJoins;
    for (const auto& playlist : playlists) {
        if (!playlist.predicateText) continue;
        Data::Predicate rules;
        try {
            rules = Data::Predicate::fromJsonText(*playlist.predicateText);
        } catch (const std::exception&) {
            continue;
        }
        auto where = Data::Predicate::toSqlWhere(rules, "tracks");
        auto& group = byJoins[Data::LibraryDatabase::joinClausesText(Data::Predicate::usedKeys(rules))];
        if (std::find(group.begin(), group.end(), where) == group.end()) group.push_back(std::move(where));
    }
    if (byJoins.empty()) return false;
    const auto batches = matchedIdBatches(trackIds);
    // Whether one of the rules takes one of the tracks; nothing when a statement cannot be made.
    const auto ask = [&](const std::string& joins, const Data::SqlWhere* wheres,
                         std::size_t count) -> std::optional<bool> {
        std::string condition;
        for (std::size_t n = 0; n < count; ++n) condition += (n ? ") OR (" : "(") + wheres[n].text;
        condition += ")";
        for (const auto& batch : batches) {
            const std::string sql = "SELECT tracks.track_id FROM tracks" + joins + " WHERE " + batch.clause() +
                                    " AND (" + condition + ") LIMIT 1";
            auto statement = Platform::SqliteStatement::tryPrepare(m_host.database->connection(), sql);
            if (!statement) return std::nullopt;
            int index = batch.bind(*statement, 1);
            for (std::size_t n = 0; n < count; ++n) index = Data::bindSqlValues(*statement, wheres[n].values, index);
            if (statement->stepResult() == Platform::SqliteCode::Row) return true;
        }
        return false;
    };
    return m_host.database->runSync([&] {
        for (const auto& [joins, wheres] : byJoins)
            for (std::size_t first = 0; first < wheres.size(); first += kRulesPerQuery) {
                const std::size_t count = std::min(kRulesPerQuery, wheres.size() - first);
                const auto found = ask(joins, wheres.data() + first, count);
                if (found.value_or(false)) return true;
                // A statement the database refuses asks its rules one by one, so that one
                // rule it cannot read hides no other.
                if (!found && count > 1)
                    for (std::size_t n = first; n < first + count; ++n)
                        if (ask(joins, wheres.data() + n, 1).value_or(false)) return true;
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
        // Every watched smart playlist is read once, and all of them are asked about all new
        // tracks at once; nothing is asked once the view is to be refreshed anyway.
        if (!reload && !insertedTracks.empty()) {
            std::vector<Data::Playlist> smart;
            for (const auto id : m_watchedPlaylistIds) {
                Data::Playlist watched(m_host.database.get());
                watched.title = "New Playlist";
                if (watched.reload(id) && watched.type == Data::PlaylistType::smart) smart.push_back(std::move(watched));
            }
            reload = m_anyTrackMatches(smart, insertedTracks);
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
    const auto typeBefore = shown ? std::optional(shown->type) : std::nullopt;
    if (!shown || !shown->playlistId || shown->service || !shown->reload(*shown->playlistId)) return;
    {
        std::lock_guard lock(m_stateMutex);
        m_shownPlaylist = shown;
    }
    const auto rowsBefore = ruleRows;
    const auto compoundBefore = rulesCompound;
    const bool readOnlyBefore = rulesReadOnly;
    if (shown->type == Data::PlaylistType::smart) loadRuleRows(*shown);
    const auto page = m_host.currentPage ? m_host.currentPage() : nullptr;
    auto columns = page ? page->filterValues() : std::vector<Data::FilterBrowserColumn>{};
    const bool unchanged = columns == filterColumns;
    if (!unchanged) filterColumns = std::move(columns);
    // The editor's own write read back (a comparison, a value, the compound chosen in it): the
    // view shows it already, and made again its controls would go from under a reader holding
    // the one just changed.
    if (unchanged && typeBefore == shown->type && ruleRows == rowsBefore && rulesCompound == compoundBefore &&
        rulesReadOnly == readOnlyBefore)
        return;
    onReloadView(false, unchanged, false);
}

}  // namespace Corvelane::Controller
