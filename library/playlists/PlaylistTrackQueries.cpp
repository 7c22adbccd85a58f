// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks and light entries of a playlist, narrowed by a filter and ordered by sort
// descriptors: plain by position, smart through its rule, a folder through the playlists
// below it.

#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistReading.h"

#include "library/albums/LibraryAlbumList.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/predicates/FilterBrowser.h"
#include "library/sorting/TrackSortValues.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Data {

using namespace TrackSql;

namespace PlaylistReading {

Plan planOf(const Playlist& playlist, bool expandFolder, LibraryDatabase& database)
{
    Plan plan;
    if (playlist.service)
        return plan;
    bool folder = false;
    if (expandFolder && playlist.playlistId) {
        auto s = prepare(database.connection(), "SELECT playlist_id FROM playlists WHERE parent_id = ? LIMIT 1");
        if (s) {
            s->bindInt64(1, *playlist.playlistId);
            folder = s->stepResult() == Code::Row;
        }
    }
    if (folder) {
        plan.kind = Kind::folder;
        auto [rules, plainIds] = descendantsOf(playlist, database);
        plan.hasSources = !rules.empty() || !plainIds.empty();
        if (!rules.empty())
            plan.rule = rules.size() == 1 ? std::move(rules.front())
                                          : Predicate(CompoundType::orPredicate, std::move(rules));
        plan.plainIds = std::move(plainIds);
        return plan;
    }
    if ((plan.rule = playlistRule(playlist)))
        plan.kind = Kind::smart;
    else if (playlist.playlistId)
        plan.kind = Kind::plain;
    return plan;
}

bool isConstantTrue(const Predicate& rule)
{
    return rule.type == static_cast<std::int32_t>(PredicateKind::constant) && rule.value;
}

TrackCondition conditionOf(const Predicate& predicate)
{
    const std::set<TrackJoin> joins = Predicate::usedKeys(predicate);
    SqlWhere where = Predicate::toSqlWhere(predicate, "tracks");
    if (joins.count(TrackJoin::AnyArtist) || joins.count(TrackJoin::AnyAlbumArtist)) {
        where.text = "tracks.track_id IN (SELECT tracks.track_id FROM tracks" + LibraryDatabase::joinClausesText(joins)
            + " WHERE " + where.text + ")";
        return {std::string(), std::move(where)};
    }
    return {LibraryDatabase::joinClausesText(joins), std::move(where)};
}

TrackCondition filterOf(const std::optional<Predicate>& filter)
{
    if (!filter)
        return {};
    TrackCondition condition = conditionOf(*filter);
    condition.where.text = " AND (" + condition.where.text + ")";
    return condition;
}

}  // namespace PlaylistReading

using namespace PlaylistReading;

namespace {

// The shared track column list, each column with the alias: the statements join albums and
// artists, whose columns share names with those of tracks.
struct TrackColumns {
    std::string text;
    int count = 0;
};

const TrackColumns& trackColumns()
{
    static const TrackColumns columns = [] {
        const std::string_view list = Track::rowColumnList();
        TrackColumns made;
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string_view::npos)
                end = list.size();
            std::string_view column = list.substr(start, end - start);
            while (!column.empty() && column.front() == ' ')
                column.remove_prefix(1);
            made.text += (made.text.empty() ? "tracks." : ", tracks.") + std::string(column);
            ++made.count;
            start = end + 1;
        }
        return made;
    }();
    return columns;
}

// What a read needs of the sort descriptors: the ORDER BY text (empty without descriptors)
// and the first key's readable-text column. Unset when a key lies outside the column table.
struct Ordering {
    bool given = false;
    bool sorted = false;
    std::string orderBy;
    // The same order with the file location's stored key alone, when it differs: the form
    // the library's order index gives without a sort, for a library whose rows all hold it.
    std::string keyedOrderBy;
    std::string textColumn = ", ''";
    int firstKey = -1;
};

std::optional<Ordering> orderingOf(const Playlist::SortDescriptors& sortDescriptors)
{
    Ordering ordering;
    ordering.given = sortDescriptors.has_value();
    ordering.sorted = sortDescriptors && !sortDescriptors->empty();
    if (!ordering.sorted)
        return ordering;
    auto clause = orderByClause(*sortDescriptors, "tracks");
    if (!clause)
        return std::nullopt;
    ordering.orderBy = std::move(*clause);
    if (auto keyed = orderByClause(*sortDescriptors, "tracks", true); keyed && *keyed != ordering.orderBy)
        ordering.keyedOrderBy = std::move(*keyed);
    ordering.firstKey = sortDescriptors->front().key;
    ordering.textColumn = sortTextColumn(ordering.firstKey);
    return ordering;
}

// The statements of one read: the rule part (smart playlist, or a folder's rules) over the
// library tracks, and the rows part (plain playlist, or a folder's plain playlists).
struct Statements {
    std::string ruleSql;
    std::vector<SqlValue> ruleValues;
    std::string rowsSql;
    std::vector<SqlValue> rowsValues;
    std::optional<std::int64_t> rowsPlaylist;
};

Statements statementsOf(const Plan& plan, const Playlist& playlist, const std::optional<Predicate>& filter,
                        const Ordering& ordering, const std::string& columns, const std::string& ruleColumns)
{
    Statements statements;
    if (plan.rule) {
        const TrackCondition condition = conditionOf(withFilter(filter, *plan.rule));
        statements.ruleSql = "SELECT " + ruleColumns + " FROM tracks" + condition.joins
            + " WHERE tracks.source = 0 AND (" + condition.where.text + ")" + ordering.orderBy;
        statements.ruleValues = condition.where.values;
    }
    const bool rows = plan.kind == Kind::plain || (plan.kind == Kind::folder && !plan.plainIds.empty());
    if (rows) {
        TrackCondition condition = filterOf(filter);
        const std::string order = ordering.sorted ? ordering.orderBy : std::string(" ORDER BY position ASC");
        const std::string which = plan.kind == Kind::plain ? std::string(" WHERE playlist_id = ?")
                                                           : " WHERE playlist_id IN (" + plan.plainIds + ")";
        statements.rowsSql = "SELECT " + columns + " FROM playlists_tracks NATURAL JOIN tracks" + condition.joins + which
            + condition.where.text + order;
        statements.rowsValues = std::move(condition.where.values);
        if (plan.kind == Kind::plain)
            statements.rowsPlaylist = playlist.playlistId;
    }
    return statements;
}

// Whether no track with a location lacks its stored key (a row written while the triggers
// were set aside, until the sort-key pass keys it): then the key alone orders as the
// fallback to collated_string does. A small partial index answers it.
bool everyLocationKeyed(LibraryDatabase& database)
{
    auto s = prepare(database.connection(),
                     "SELECT 1 FROM tracks WHERE sort_binary_location IS NULL AND location_rel_path IS NOT NULL LIMIT 1");
    return s && s->stepResult() == Code::Done;
}

// The largest track id, at most one more than the number of tracks ever added: a bound on
// how many rows a rule over the tracks can give.
std::int64_t maxTrackId(LibraryDatabase& database)
{
    auto s = prepare(database.connection(), "SELECT max(track_id) FROM tracks");
    return s && s->stepResult() == Code::Row && !s->columnIsNull(0) ? s->columnInt64(0) : 0;
}

bool resetPositions(std::optional<std::vector<std::int64_t>>* positions, bool result)
{
    if (positions)
        positions->reset();
    return result;
}

// The sort values of staged rows: only the descriptors' keys, side by side. A whole
// TrackSortValues per row is 1.6 kB, which the rows of a large folder cannot afford; two
// scratch records take a row's values for one comparison and give them back.
class StagedSortValues {
public:
    StagedSortValues(std::vector<TrackSortDescriptor> descriptors, const Platform::IcuCollator* collator)
        : m_descriptors(std::move(descriptors)), m_collator(collator)
    {
    }
    void addFromColumns(const SqliteStatement& s, int firstColumn)
    {
        for (std::size_t i = 0; i < m_descriptors.size(); ++i)
            m_first.setFromColumn(m_descriptors[i].key, s, firstColumn + static_cast<int>(i), m_collator);
        keep();
    }
    void addFromTrack(const Track& track)
    {
        for (const auto& d : m_descriptors)
            m_first.setFromTrack(d.key, track, m_collator);
        keep();
    }
    void dropLast() { m_flat.resize(m_flat.size() - m_descriptors.size()); }
    // Whether row `a` goes before row `b`.
    bool before(std::size_t a, std::size_t b)
    {
        lend(a, m_first, false);
        lend(b, m_second, false);
        const bool result = TrackSortDescriptor::sortsBefore(m_descriptors, m_first, m_second);
        lend(b, m_second, true);
        lend(a, m_first, true);
        return result;
    }
    // Whether rows `a` and `b` hold the same value of the first key.
    bool sameFirst(std::size_t a, std::size_t b)
    {
        lend(a, m_first, false);
        lend(b, m_second, false);
        const std::vector<TrackSortDescriptor> first{m_descriptors.front()};
        const bool same = !TrackSortDescriptor::sortsBefore(first, m_first, m_second)
            && !TrackSortDescriptor::sortsBefore(first, m_second, m_first);
        lend(b, m_second, true);
        lend(a, m_first, true);
        return same;
    }

private:
    void keep()
    {
        // Copied, not moved: a key given twice reads the same slot twice.
        for (const auto& d : m_descriptors)
            m_flat.push_back(m_first.values[static_cast<std::size_t>(d.key)]);
        for (const auto& d : m_descriptors)
            m_first.values[static_cast<std::size_t>(d.key)].reset();
    }
    // Swaps a row's values with the record's slots; with `back`, in reverse order, which
    // undoes it (also where a key is given twice).
    void lend(std::size_t row, TrackSortValues& record, bool back)
    {
        const std::size_t count = m_descriptors.size();
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t i = back ? count - 1 - n : n;
            std::swap(m_flat[row * count + i], record.values[static_cast<std::size_t>(m_descriptors[i].key)]);
        }
    }

    std::vector<TrackSortDescriptor> m_descriptors;
    const Platform::IcuCollator* m_collator;
    std::vector<std::optional<TrackSortValues::Value>> m_flat;
    TrackSortValues m_first, m_second;
};

// Sorts `items` by the staged values (the same order as the statements' ORDER BY) and keeps
// the first of each run of neighbours `same` calls equal.
template <typename Item, typename Same>
void sortAndThin(std::vector<Item>& items, StagedSortValues& values, Same same)
{
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values.before(a, b); });
    std::vector<Item> result;
    result.reserve(items.size());
    for (std::size_t i : order) {
        if (!result.empty() && same(result.back(), items[i]))
            continue;
        result.push_back(std::move(items[i]));
    }
    items = std::move(result);
}

// Streaming playlists: an album filter (album_id equal to, or in, service album ids) keeps
// that album's tracks; no other filter applies to them.
std::optional<std::vector<std::string>> streamingAlbumFilter(const std::optional<Predicate>& filter)
{
    if (!filter || filter->type != static_cast<std::int32_t>(PredicateKind::comparison))
        return std::nullopt;
    if (filter->comparisonType != static_cast<std::int32_t>(ComparisonType::equalTo)
        && filter->comparisonType != static_cast<std::int32_t>(ComparisonType::in))
        return std::nullopt;
    const PredicateExpression& left = filter->left;
    const PredicateExpression& right = filter->right;
    if (left.type != 4 || left.key != static_cast<std::int32_t>(PredicateKey::album_id) || right.type != 0
        || right.strings.empty())
        return std::nullopt;
    if (filter->comparisonType == static_cast<std::int32_t>(ComparisonType::equalTo))
        return std::vector<std::string>{right.strings.front()};
    return right.strings;
}

bool streamingTracksOf(const Playlist& playlist, const std::optional<Predicate>& filter,
                       const Playlist::SortDescriptors& sortDescriptors, std::vector<Track>& out)
{
    std::vector<Track> result;
    if (playlist.streamingTracks) {
        if (auto albums = streamingAlbumFilter(filter)) {
            for (const Track& track : *playlist.streamingTracks) {
                if (track.albumCache
                    && std::find(albums->begin(), albums->end(), track.albumCache->parentDeviceOrStreamingId)
                        != albums->end())
                    result.push_back(track);
            }
        } else {
            result = *playlist.streamingTracks;
        }
    }
    if (sortDescriptors && !sortDescriptors->empty()) {
        StagedSortValues values(*sortDescriptors, playlist.database ? playlist.database->sortCollator() : nullptr);
        for (const Track& track : result)
            values.addFromTrack(track);
        sortAndThin(result, values, [](const Track&, const Track&) { return false; });
    }
    out = std::move(result);
    return true;
}

bool sameTrackId(const Track& a, const Track& b)
{
    return a.track_id == b.track_id;
}

}  // namespace

bool Playlist::tracks(bool expandFolder, const std::optional<Predicate>& filter, const SortDescriptors& sortDescriptors,
                      std::vector<Track>& out, std::optional<std::vector<std::int64_t>>* positions) const
{
    if (service)
        return streamingTracksOf(*this, filter, sortDescriptors, out);
    out.clear();
    if (!database)
        return resetPositions(positions, false);
    const std::optional<Ordering> ordering = orderingOf(sortDescriptors);
    if (!ordering)
        return resetPositions(positions, false);
    LibraryDatabase& db = *database;
    return db.runSync(
        [&] {
            const Plan plan = planOf(*this, expandFolder, db);
            if (plan.kind == Kind::none || (plan.kind == Kind::folder && !plan.hasSources))
                return resetPositions(positions, false);
            const TrackColumns& columns = trackColumns();
            const Statements statements = statementsOf(plan, *this, filter, *ordering,
                                                       columns.text + ", playlists_tracks.position", columns.text);
            bool read = true;
            if (plan.kind == Kind::plain) {
                std::vector<std::int64_t> found;
                read = eachRow(db, statements.rowsSql, statements.rowsPlaylist, statements.rowsValues,
                               [&](const SqliteStatement& s) {
                                   out.push_back(Track::fromRow(s, &db));
                                   found.push_back(s.columnInt64(columns.count));
                               });
                if (positions)
                    *positions = std::move(found);
                return read;
            }
            resetPositions(positions, true);
            if (!statements.ruleSql.empty())
                read = eachRow(db, statements.ruleSql, std::nullopt, statements.ruleValues,
                               [&](const SqliteStatement& s) {
                                   Track track = Track::fromRow(s, &db);
                                   // The sub-select keeps a track to one row; a repeat could
                                   // only come from a join of a future key.
                                   if (out.empty() || !sameTrackId(out.back(), track))
                                       out.push_back(std::move(track));
                               });
            if (statements.rowsSql.empty())
                return read;
            const std::size_t before = out.size();
            read = eachRow(db, statements.rowsSql, std::nullopt, statements.rowsValues,
                           [&](const SqliteStatement& s) { out.push_back(Track::fromRow(s, &db)); })
                && read;
            if (out.size() > before && ordering->given) {
                StagedSortValues values(*sortDescriptors, db.sortCollator());
                for (const Track& track : out)
                    values.addFromTrack(track);
                sortAndThin(out, values,
                            [](const Track& a, const Track& b) { return a.isSameItem(b); });
            }
            return read;
        },
        0);
}

void Playlist::trackEntries(bool expandFolder, const std::optional<Predicate>& filter,
                            const SortDescriptors& sortDescriptors, std::vector<TrackListEntry>& out,
                            std::optional<std::vector<std::int64_t>>* positions, std::size_t firstRows,
                            std::vector<std::int64_t>* entryRows) const
{
    if (entryRows)
        entryRows->clear();
    if (service)
        return;
    out.clear();
    const std::optional<Ordering> ordering = orderingOf(sortDescriptors);
    if (!database || !ordering) {
        resetPositions(positions, false);
        return;
    }
    LibraryDatabase& db = *database;
    db.runSync(
        [&] {
            const Plan plan = planOf(*this, expandFolder, db);
            if (plan.kind == Kind::none || (plan.kind == Kind::folder && !plan.hasSources))
                return resetPositions(positions, false);
            if (firstRows && plan.kind != Kind::smart)
                return resetPositions(positions, true);
            // The library in its default order walks its order index to the end instead of
            // sorting every track on the file location's fallback (at 100,000 tracks the
            // statement took 9 ms that way, 60 with the sort).
            Ordering keyed;
            if (!ordering->keyedOrderBy.empty() && everyLocationKeyed(db)) {
                keyed = *ordering;
                keyed.orderBy = keyed.keyedOrderBy;
            }
            const Ordering& order = keyed.orderBy.empty() ? *ordering : keyed;
            // A folder's rows are merged in memory: they carry every sort column after the text.
            std::string sortColumns;
            if (plan.kind == Kind::folder && ordering->sorted)
                for (const auto& d : *sortDescriptors)
                    sortColumns += ", " + TrackSortDescriptor::sqlColumn(d, "tracks");
            const std::string light = "tracks.track_id, tracks.total_time_seconds" + ordering->textColumn;
            // A rule's rows in album order come with their album, whose title the texts then
            // read directly (the rows of a plain playlist or a folder go their own way).
            const bool withAlbums = plan.kind == Kind::smart && ordering->sorted && ordering->firstKey == 2;
            std::vector<std::int64_t> albumIds;
            Statements statements =
                statementsOf(plan, *this, filter, order,
                             light + (plan.kind == Kind::plain ? ", playlists_tracks.position, playlists_tracks.rowid"
                                                               : sortColumns),
                             light + sortColumns + (withAlbums ? ", tracks.album_id" : ""));
            // The same statement cut short: its first rows are those of the whole read.
            if (firstRows && !statements.ruleSql.empty())
                statements.ruleSql += " LIMIT " + std::to_string(firstRows);
            StagedSortValues values(sortDescriptors.value_or(std::vector<TrackSortDescriptor>{}), db.sortCollator());
            auto entryOf = [&](const SqliteStatement& s) {
                TrackListEntry entry;
                entry.track_id = s.columnInt64(0);
                entry.totalTime = s.columnDouble(1);
                if (!s.columnIsNull(2))
                    entry.sortValue = s.columnBlob(2);
                if (plan.kind == Kind::folder)
                    values.addFromColumns(s, 3);
                return entry;
            };
            bool read = true;
            if (plan.kind == Kind::plain) {
                std::vector<std::int64_t> found;
                read = eachRow(db, statements.rowsSql, statements.rowsPlaylist, statements.rowsValues,
                               [&](const SqliteStatement& s) {
                                   out.push_back(entryOf(s));
                                   found.push_back(s.columnInt64(3));
                                   if (entryRows)
                                       entryRows->push_back(s.columnInt64(4));
                               });
                if (positions)
                    *positions = std::move(found);
            } else {
                resetPositions(positions, true);
                if (plan.kind == Kind::smart) {
                    // Room for every track at once: grown by doubling, a 100,000-track library's
                    // entries were copied and their fresh pages faulted in twice over. Pages a
                    // narrower rule never fills are never touched.
                    const std::int64_t room = firstRows ? std::int64_t(firstRows)
                                                        : std::clamp<std::int64_t>(maxTrackId(db), 0,
                                                                                   std::int64_t(4) << 20);
                    out.reserve(std::size_t(room));
                    if (withAlbums)
                        albumIds.reserve(std::size_t(room));
                }
                if (!statements.ruleSql.empty())
                    read = eachRow(db, statements.ruleSql, std::nullopt, statements.ruleValues,
                                   [&](const SqliteStatement& s) {
                                       TrackListEntry entry = entryOf(s);
                                       if (!out.empty() && out.back().track_id == entry.track_id) {
                                           if (plan.kind == Kind::folder)
                                               values.dropLast();
                                           return;
                                       }
                                       if (withAlbums)
                                           albumIds.push_back(s.columnIsNull(3) ? 0 : s.columnInt64(3));
                                       out.push_back(std::move(entry));
                                   });
                if (!statements.rowsSql.empty()) {
                    const std::size_t before = out.size();
                    read = eachRow(db, statements.rowsSql, std::nullopt, statements.rowsValues,
                                   [&](const SqliteStatement& s) { out.push_back(entryOf(s)); })
                        && read;
                    if (out.size() > before && ordering->given)
                        sortAndThin(out, values, [](const TrackListEntry& a, const TrackListEntry& b) {
                            return a.track_id == b.track_id;
                        });
                }
            }
            if (ordering->sorted && sortTextIsBinaryKey(ordering->firstKey))
                TrackSortDescriptor::sortTextsOfTracks(sortDescriptors->front(), out, &db,
                                                       withAlbums ? &albumIds : nullptr);
            return read;
        },
        0);
}

namespace {

// The written tracks of `written`, unless something else the list reads was written too.
// `ruleReadsTracksAlone`: the rule and filter read the tracks' own rows (no join, no
// sub-select); `textsFromNames`: the first key's texts are read from albums' or artists' rows.
// `ownRecord` tells whether the list's own record was written (its place kept, or its rule).
std::optional<std::vector<std::int64_t>> writtenTracks(const std::vector<std::pair<int, DbChange>>& written,
                                                       std::optional<std::int64_t> playlistId,
                                                       bool ruleReadsTracksAlone, bool textsFromNames, bool& ownRecord)
{
    WrittenTracks tracks;
    for (const auto& [operation, change] : written) {
        if (isChangedTable(change.table, "tracks")) {
            if (!tracks.take(change.rowid))
                return std::nullopt;
            continue;
        }
        if (!ruleReadsTracksAlone)
            return std::nullopt;
        // Another playlist's record is read only to see whether it is a child of this one,
        // which the plan answers again.
        if (isChangedTable(change.table, "playlists")) {
            ownRecord = ownRecord || (playlistId && change.rowid == *playlistId);
            continue;
        }
        // A name changed without its sort key (whose change reaches the tracks' rows).
        if (textsFromNames && operation == Platform::SqliteOperation::Update
            && (isChangedTable(change.table, "albums") || isChangedTable(change.table, "artists")))
            return std::nullopt;
    }
    return tracks.ids;
}

// How kept entries of a list over `condition` (the tracks' own rows) in `ordering` change once
// `tracks` were written: their entries go, and those that still belong are read again and put
// in place. `withAlbums`: the album key's texts come from the albums, as the whole read gives
// them. Database thread.
std::optional<TrackEntriesChange> entriesChangeOf(LibraryDatabase& db, const TrackCondition& condition,
                                                  const std::vector<TrackSortDescriptor>& sortDescriptors,
                                                  const Ordering& ordering, bool withAlbums,
                                                  const std::vector<std::int64_t>& tracks, std::size_t kept,
                                                  const std::function<std::int64_t(std::size_t)>& keptId,
                                                  const std::function<std::string_view(std::size_t)>& keptText)
{
    const bool binaryText = sortTextIsBinaryKey(ordering.firstKey);
    TrackEntriesChange change;
    if (tracks.empty())
        return change;
    // The entries that go: every written track's (it is read again if it still belongs).
    const std::unordered_set<std::int64_t> goes(tracks.begin(), tracks.end());
    std::vector<std::size_t> left;
    left.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        (goes.count(keptId(i)) ? change.removed : left).push_back(i);

    std::string sortColumns;
    for (const auto& d : sortDescriptors)
        sortColumns += ", " + TrackSortDescriptor::sqlColumn(d, "tracks");
    const int firstSortColumn = 3;
    const int albumColumn = firstSortColumn + static_cast<int>(sortDescriptors.size());
    StagedSortValues values(sortDescriptors, db.sortCollator());
    std::vector<TrackListEntry> entries;
    std::vector<std::int64_t> albumIds;
    // The written tracks that still belong, in the list's order, as the whole read
    // reads them.
    const std::string sql = "SELECT tracks.track_id, tracks.total_time_seconds" + ordering.textColumn
        + sortColumns + (withAlbums ? ", tracks.album_id" : "") + " FROM tracks" + condition.joins
        + " WHERE tracks.source = 0 AND (" + condition.where.text
        + ") AND tracks.track_id IN (SELECT value FROM json_each(?))" + ordering.orderBy;
    if (!eachRowOf(db, sql, condition.where.values, tracks, [&](const SqliteStatement& s) {
            if (!entries.empty() && entries.back().track_id == s.columnInt64(0))
                return;
            TrackListEntry entry;
            entry.track_id = s.columnInt64(0);
            entry.totalTime = s.columnDouble(1);
            if (!s.columnIsNull(2))
                entry.sortValue = s.columnBlob(2);
            values.addFromColumns(s, firstSortColumn);
            if (withAlbums)
                albumIds.push_back(s.columnIsNull(albumColumn) ? 0 : s.columnInt64(albumColumn));
            entries.push_back(std::move(entry));
        }))
        return std::nullopt;
    if (binaryText)
        TrackSortDescriptor::sortTextsOfTracks(sortDescriptors.front(), entries, &db,
                                               withAlbums ? &albumIds : nullptr);

    // Each entry's place among those left: a binary search, each step of every
    // search reading the sort values of the entries it meets, one statement a step.
    std::unordered_map<std::int64_t, std::size_t> staged;
    const std::string probeSql = "SELECT tracks.track_id" + sortColumns
        + " FROM tracks WHERE tracks.track_id IN (SELECT value FROM json_each(?))";
    const auto stage = [&](std::vector<std::int64_t> ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return eachRowOf(db, probeSql, {}, ids, [&](const SqliteStatement& s) {
            if (staged.count(s.columnInt64(0)))
                return;
            values.addFromColumns(s, 1);
            staged.emplace(s.columnInt64(0), entries.size() + staged.size());
        });
    };
    const auto stagedOf = [&](std::size_t leftIndex) -> std::optional<std::size_t> {
        const auto found = staged.find(keptId(left[leftIndex]));
        if (found == staged.end())
            return std::nullopt;
        return found->second;
    };
    std::vector<std::pair<std::size_t, std::size_t>> ranges(entries.size(), {0, left.size()});
    for (;;) {
        std::vector<std::int64_t> wanted;
        for (const auto& [low, high] : ranges)
            if (low < high && !staged.count(keptId(left[(low + high) / 2])))
                wanted.push_back(keptId(left[(low + high) / 2]));
        if (!wanted.empty() && !stage(std::move(wanted)))
            return std::nullopt;
        bool searching = false;
        for (std::size_t j = 0; j < ranges.size(); ++j) {
            auto& [low, high] = ranges[j];
            if (low >= high)
                continue;
            const std::size_t middle = (low + high) / 2;
            const auto probe = stagedOf(middle);
            // A track gone meanwhile, or a tie the list's order leaves to the reading.
            if (!probe)
                return std::nullopt;
            if (values.before(j, *probe))
                high = middle;
            else if (values.before(*probe, j))
                low = middle + 1;
            else
                return std::nullopt;
            searching = searching || low < high;
        }
        if (!searching)
            break;
    }
    for (std::size_t j = 1; j < entries.size(); ++j)
        if (ranges[j].first < ranges[j - 1].first
            || (!values.before(j - 1, j) && !values.before(j, j - 1)))
            return std::nullopt;

    // The texts of binary keys go by runs of one key: an entry within a run takes the
    // run's text, as the whole read gives it.
    if (binaryText) {
        for (std::size_t j = 0; j < entries.size(); ++j) {
            const std::size_t at = ranges[j].first;
            if (j > 0 && ranges[j - 1].first == at) {
                if (values.sameFirst(j - 1, j))
                    entries[j].sortValue = entries[j - 1].sortValue;
            } else if (at > 0) {
                const auto before = stagedOf(at - 1);
                if (!before)
                    return std::nullopt;
                if (values.sameFirst(*before, j))
                    entries[j].sortValue = std::string(keptText(left[at - 1]));
            }
            const bool lastHere = j + 1 == entries.size() || ranges[j + 1].first != at;
            if (lastHere && at < left.size()) {
                const auto after = stagedOf(at);
                if (!after)
                    return std::nullopt;
                if (values.sameFirst(*after, j) && keptText(left[at]) != entries[j].sortValue)
                    return std::nullopt;
            }
        }
        // An entry that starts a run and goes leaves the run to the next one, whose
        // own text the whole read would give; it must be the one the run held.
        std::vector<std::int64_t> heirs;
        for (const std::size_t gone : change.removed)
            if (gone + 1 < kept && !goes.count(keptId(gone + 1)) && keptText(gone + 1) == keptText(gone))
                heirs.push_back(keptId(gone + 1));
        if (!heirs.empty()) {
            std::vector<TrackListEntry> own;
            std::vector<std::int64_t> ownAlbums;
            const std::string ownSql = "SELECT tracks.track_id, tracks.total_time_seconds"
                + ordering.textColumn + (withAlbums ? ", tracks.album_id" : "")
                + " FROM tracks WHERE tracks.track_id IN (SELECT value FROM json_each(?))";
            if (!eachRowOf(db, ownSql, {}, heirs, [&](const SqliteStatement& s) {
                    TrackListEntry entry;
                    entry.track_id = s.columnInt64(0);
                    if (!s.columnIsNull(2))
                        entry.sortValue = s.columnBlob(2);
                    if (withAlbums)
                        ownAlbums.push_back(s.columnIsNull(3) ? 0 : s.columnInt64(3));
                    own.push_back(std::move(entry));
                }))
                return std::nullopt;
            // One at a time: equal keys of neighbours would share one text.
            for (std::size_t i = 0; i < own.size(); ++i) {
                std::vector<TrackListEntry> alone{own[i]};
                std::vector<std::int64_t> album;
                if (withAlbums)
                    album.push_back(ownAlbums[i]);
                TrackSortDescriptor::sortTextsOfTracks(sortDescriptors.front(), alone, &db,
                                                       withAlbums ? &album : nullptr);
                std::optional<std::size_t> index;
                for (const std::size_t gone : change.removed)
                    if (gone + 1 < kept && keptId(gone + 1) == own[i].track_id)
                        index = gone + 1;
                if (!index || alone.front().sortValue != keptText(*index))
                    return std::nullopt;
            }
        }
    }
    for (std::size_t j = 0; j < entries.size(); ++j)
        change.inserted.emplace_back(ranges[j].first, std::move(entries[j]));
    return change;
}

// The text sourcesText gives for `plan`.
std::string sourcesTextOf(const Plan& plan)
{
    return (plan.rule ? Predicate::toJsonText(*plan.rule) : std::string()) + "\n" + plan.plainIds;
}

// Playlist::trackEntriesChange for a folder's list: the tracks it holds through the rules below
// it or through its plain playlists' entries, each once, merged in the list's order.
std::optional<TrackEntriesChange> folderEntriesChange(LibraryDatabase& db, const Playlist& folder, const Plan& plan,
                                                      const std::optional<Predicate>& filter,
                                                      const std::vector<TrackSortDescriptor>& sortDescriptors,
                                                      const Ordering& ordering, std::size_t kept,
                                                      const std::function<std::int64_t(std::size_t)>& keptId,
                                                      const std::function<std::string_view(std::size_t)>& keptText,
                                                      const std::vector<std::pair<int, DbChange>>& written,
                                                      std::string_view keptSources)
{
    // Another rule below it, a playlist moved in or out: another list.
    if (!plan.hasSources || keptSources.empty() || sourcesTextOf(plan) != keptSources)
        return std::nullopt;
    TrackCondition condition;
    if (plan.rule)
        condition = conditionOf(*plan.rule);
    const TrackCondition narrowed = filterOf(filter);
    // A rule or filter joining other tables gives no row per track to test alone.
    if (!condition.joins.empty() || !narrowed.joins.empty())
        return std::nullopt;
    std::string upper = condition.where.text + narrowed.where.text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool alone = upper.find("SELECT") == std::string::npos;
    const bool binaryText = sortTextIsBinaryKey(ordering.firstKey);
    WrittenTracks tracks;
    std::vector<std::int64_t> entriesAdded;
    for (const auto& [operation, change] : written) {
        if (isChangedTable(change.table, "tracks")) {
            if (!tracks.take(change.rowid))
                return std::nullopt;
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            // An entry let go or moved leaves no word of the track it held.
            if (operation != Platform::SqliteOperation::Insert)
                return std::nullopt;
            entriesAdded.push_back(change.rowid);
        } else if (isChangedTable(change.table, "playlists")) {
            // The records' rules and places in the tree are in the sources compared above; its
            // own record keeps its place and view too, and only another filter is another list.
            if (change.rowid == folder.playlistId) {
                Playlist fresh(&db);
                const auto text = [](const std::optional<Predicate>& predicate) {
                    return predicate ? Predicate::toJsonText(*predicate) : std::string();
                };
                if (!fresh.reload(*folder.playlistId) || fresh.type != folder.type
                    || text(FilterBrowser::combinedCriteria(fresh.filterBrowser)) != text(filter))
                    return std::nullopt;
            }
        } else if (!alone) {
            return std::nullopt;
        } else if (binaryText && operation == Platform::SqliteOperation::Update
                   && (isChangedTable(change.table, "albums") || isChangedTable(change.table, "artists"))) {
            return std::nullopt;
        }
    }
    if (!entriesAdded.empty() && !plan.plainIds.empty()) {
        // The tracks of the entries added to its plain playlists are written tracks of its list.
        if (!eachRowOf(db,
                       "SELECT track_id FROM playlists_tracks WHERE playlist_id IN (" + plan.plainIds
                           + ") AND rowid IN (SELECT value FROM json_each(?))",
                       {}, entriesAdded, [&](const SqliteStatement& s) { tracks.take(s.columnInt64(0)); })
            || tracks.ids.size() > kMostWrittenTracks)
            return std::nullopt;
    }
    if (tracks.ids.empty())
        return TrackEntriesChange{};
    // A playlist's entry may hold a track of a service, which the rules' part never lists.
    bool service = false;
    if (!eachRowOf(db, "SELECT 1 FROM tracks WHERE source != 0 AND track_id IN (SELECT value FROM json_each(?)) LIMIT 1",
                   {}, tracks.ids, [&](const SqliteStatement&) { service = true; })
        || service)
        return std::nullopt;
    // A track belongs through a rule or an entry, the filter narrowing both, as the whole read's
    // two statements give them.
    TrackCondition belongs;
    std::string held = plan.plainIds.empty()
        ? std::string()
        : "tracks.track_id IN (SELECT track_id FROM playlists_tracks WHERE playlist_id IN (" + plan.plainIds + "))";
    belongs.where.text = plan.rule ? "(" + condition.where.text + ")" + (held.empty() ? "" : " OR " + held) : held;
    belongs.where.values = condition.where.values;
    if (filter) {
        belongs.where.text = "(" + belongs.where.text + ")" + narrowed.where.text;
        belongs.where.values.insert(belongs.where.values.end(), narrowed.where.values.begin(), narrowed.where.values.end());
    }
    return entriesChangeOf(db, belongs, sortDescriptors, ordering, false, tracks.ids, kept, keptId, keptText);
}

}  // namespace

std::optional<TrackEntriesChange> Playlist::trackEntriesChange(
    bool expandFolder, const std::optional<Predicate>& filter, const std::vector<TrackSortDescriptor>& sortDescriptors,
    std::size_t kept, const std::function<std::int64_t(std::size_t)>& keptId,
    const std::function<std::string_view(std::size_t)>& keptText,
    const std::vector<std::pair<int, DbChange>>& written, std::string_view keptSources) const
{
    // Without an order the rows come as the table holds them, which nothing here can place.
    if (service || !database || sortDescriptors.empty())
        return std::nullopt;
    const std::optional<Ordering> ordering = orderingOf(sortDescriptors);
    if (!ordering)
        return std::nullopt;
    LibraryDatabase& db = *database;
    return db.runSync(
        [&]() -> std::optional<TrackEntriesChange> {
            const Plan plan = planOf(*this, expandFolder, db);
            if (plan.kind == Kind::folder) {
                auto entries = folderEntriesChange(db, *this, plan, filter, sortDescriptors, *ordering, kept, keptId, keptText,
                                                   written, keptSources);
                // Its figures count a track in each playlist holding it, which its entries do not say.
                if (entries)
                    entries->figures = tracksCountAndDuration(true, filter);
                return entries;
            }
            if (plan.kind != Kind::smart || !plan.rule)
                return std::nullopt;
            const TrackCondition condition = conditionOf(withFilter(filter, *plan.rule));
            std::string upper = condition.where.text;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const bool alone = condition.joins.empty() && upper.find("SELECT") == std::string::npos;
            const bool binaryText = sortTextIsBinaryKey(ordering->firstKey);
            bool ownRecord = false;
            const auto tracks = writtenTracks(written, playlistId, alone, binaryText, ownRecord);
            if (!tracks)
                return std::nullopt;
            // The record also keeps the list's place and view: only a new rule or filter is
            // another list.
            if (ownRecord) {
                Playlist fresh(&db);
                const auto text = [](const std::optional<Predicate>& predicate) {
                    return predicate ? Predicate::toJsonText(*predicate) : std::string();
                };
                if (!fresh.reload(*playlistId) || fresh.type != type || fresh.predicateText != predicateText
                    || text(FilterBrowser::combinedCriteria(fresh.filterBrowser)) != text(filter))
                    return std::nullopt;
            }
            return entriesChangeOf(db, condition, sortDescriptors, *ordering, ordering->firstKey == 2, *tracks, kept,
                                   keptId, keptText);
        },
        0);
}

std::optional<TrackEntriesChange> folderTrackEntriesChange(
    LibraryDatabase& database, const std::string& deviceUuid, const std::string& folder,
    const std::vector<TrackSortDescriptor>& sortDescriptors, bool includeSubfolders, std::size_t kept,
    const std::function<std::int64_t(std::size_t)>& keptId, const std::function<std::string_view(std::size_t)>& keptText,
    const std::vector<std::pair<int, DbChange>>& written)
{
    if (sortDescriptors.empty())
        return std::nullopt;
    const std::optional<Ordering> ordering = orderingOf(sortDescriptors);
    if (!ordering)
        return std::nullopt;
    // The condition of Track::folderTrackEntries, its values bound in the same places.
    TrackCondition condition;
    condition.where.text = "tracks.location_dev_or_strmid = ?1 AND "
        + (includeSubfolders ? FolderPrefix::condition("tracks.parent_folder", 2, 3)
                             : std::string("tracks.parent_folder = ?2"));
    condition.where.values = {deviceUuid, FolderPrefix::exact(folder)};
    if (includeSubfolders)
        condition.where.values.emplace_back(FolderPrefix::below(folder));
    return database.runSync(
        [&]() -> std::optional<TrackEntriesChange> {
            bool ownRecord = false;
            const auto tracks = writtenTracks(written, std::nullopt, true, sortTextIsBinaryKey(ordering->firstKey),
                                              ownRecord);
            if (!tracks)
                return std::nullopt;
            return entriesChangeOf(database, condition, sortDescriptors, *ordering, false, *tracks, kept, keptId,
                                   keptText);
        },
        0);
}

std::string Playlist::sourcesText() const
{
    if (service || !database || !playlistId)
        return {};
    LibraryDatabase& db = *database;
    return db.runSync(
        [&] {
            const Plan plan = planOf(*this, true, db);
            return plan.kind == Kind::folder ? sourcesTextOf(plan) : std::string();
        },
        0);
}

}  // namespace Corvelane::Data
