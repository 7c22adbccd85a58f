// SPDX-License-Identifier: GPL-3.0-or-later
// A kept albums grid brought up to date with the library's own writes: the state it keeps
// beside its tiles (its tracks' albums and keys, a plain playlist's entries), and the tiles the
// rows written since change, read again and put in place.
#include "library/albums/LibraryAlbumList.h"

#include "library/albums/AlbumTileReading.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace Corvelane::Data {

using namespace TrackSql;
using namespace AlbumTileReading;
using Controller::VignetteItem;

namespace {

// The sort of a grid in its albums' own order: its descriptors, the album title without any.
std::vector<TrackSortDescriptor> albumOrder(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors)
{
    if (sortDescriptors && !sortDescriptors->empty())
        return *sortDescriptors;
    return {TrackSortDescriptor{2, true}};
}

// -1, 0 or 1 as SQLite's ORDER BY puts `a` before, beside or after `b` (the BINARY collation).
int compareSortValues(const AlbumSortValue& a, const AlbumSortValue& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1)
        return a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    const int bytes = a.bytes.compare(b.bytes);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

// Whether the tile of `album` with `values` comes before that of `other`, as the grid's
// statement orders them: by each key in its direction, then by album id.
bool tileSortsBefore(const std::vector<TrackSortDescriptor>& order, bool idsDescending,
                     const std::vector<AlbumSortValue>& values, std::int64_t album,
                     const std::vector<AlbumSortValue>& otherValues, std::int64_t other)
{
    for (std::size_t i = 0; i < order.size() && i < values.size() && i < otherValues.size(); ++i) {
        const int c = compareSortValues(values[i], otherValues[i]);
        if (c != 0)
            return order[i].ascending ? c < 0 : c > 0;
    }
    return idsDescending ? album > other : album < other;
}

// The sort values of each album of `albums` (all the library's without), by album id.
std::map<std::int64_t, std::vector<AlbumSortValue>> albumSortValues(LibraryDatabase& database,
                                                                    const std::vector<TrackSortDescriptor>& order,
                                                                    const std::vector<std::int64_t>* albums)
{
    std::string columns;
    for (const TrackSortDescriptor& d : order)
        columns += ", " + albumKeyColumn(d.key);
    std::map<std::int64_t, std::vector<AlbumSortValue>> read;
    auto s = prepare(database.connection(), "SELECT album.album_id" + columns + " FROM albums AS album WHERE "
                                                + (albums ? "album.album_id IN (SELECT value FROM json_each(?))"
                                                          : "album.source = 0"));
    if (!s)
        return read;
    if (albums)
        s->bindText(1, idsArray(*albums));
    while (s->stepResult() == Code::Row) {
        std::vector<AlbumSortValue>& values = read[s->columnInt64(0)];
        for (std::size_t i = 0; i < order.size(); ++i)
            values.push_back(sortValueOf(*s, static_cast<int>(i) + 1));
    }
    return read;
}

// The rule a grid's tracks meet: the playlist's, with the filter.
std::optional<Predicate> gridCondition(const Playlist& playlist, const std::optional<Predicate>& filter)
{
    const std::optional<Predicate> rule = playlistRule(playlist);
    if (!rule || isConstantTrue(*rule))
        return filter;
    return withFilter(filter, *rule);
}

// "FROM tracks ... WHERE ..." of the tracks of `condition` (of `ids` among them, when given),
// with the values it binds.
SqlWhere conditionTracksFrom(const std::optional<Predicate>& condition, const std::vector<std::int64_t>* ids)
{
    SqlWhere from;
    std::string where;
    if (condition) {
        SqlWhere sql = Predicate::toSqlWhere(*condition, "tracks");
        where = " AND (" + sql.text + ")";
        from.values = std::move(sql.values);
    }
    const std::set<TrackJoin> joins = condition ? Predicate::usedKeys(*condition) : std::set<TrackJoin>{};
    from.text = " FROM tracks" + LibraryDatabase::joinClausesText(joins) + " WHERE 1" + where;
    if (ids) {
        from.text += " AND tracks.track_id IN (SELECT value FROM json_each(?))";
        from.values.emplace_back(idsArray(*ids));
    }
    return from;
}

// The tracks of `condition` (of `ids` among them, when given), by id, one row each.
bool readConditionTracks(LibraryDatabase& database, const std::optional<Predicate>& condition,
                         const std::vector<std::int64_t>* ids, std::vector<AlbumTilesState::Track>& tracks)
{
    const SqlWhere from = conditionTracksFrom(condition, ids);
    const auto& values = from.values;
    auto s = prepare(database.connection(), "SELECT DISTINCT tracks.track_id, tracks.album_id, tracks.total_time_seconds, "
                                            "tracks.source" + from.text + " ORDER BY tracks.track_id");
    if (!s)
        return false;
    bindSqlValues(*s, values);
    while (s->stepResult() == Code::Row) {
        const std::int64_t id = s->columnInt64(0);
        // A join that gives a track twice (two of its artists) lists it once.
        if (!tracks.empty() && tracks.back().id == id)
            continue;
        tracks.push_back({id, s->columnIsNull(1) ? 0 : s->columnInt64(1), s->columnIsNull(2) ? 0.0 : s->columnDouble(2),
                          s->columnInt64(3) == 0});
    }
    return true;
}

// The entries of the plain playlists `playlists` (a JSON array of their ids), by row: (row,
// track).
bool readPlainEntries(LibraryDatabase& database, const std::string& playlists, std::vector<AlbumTilesState::Link>& entries)
{
    auto s = prepare(database.connection(), "SELECT rowid, track_id FROM playlists_tracks WHERE playlist_id IN "
                                            "(SELECT value FROM json_each(?)) ORDER BY rowid");
    if (!s)
        return false;
    s->bindText(1, playlists);
    while (s->stepResult() == Code::Row)
        entries.emplace_back(s->columnInt64(0), s->columnInt64(1));
    return true;
}

// The tracks of a plain playlist's `entries` (of `ids` among them, when given), by id, one
// row each.
bool readPlainTracks(LibraryDatabase& database, const std::vector<AlbumTilesState::Link>& entries,
                     const std::vector<std::int64_t>* ids, std::vector<AlbumTilesState::Track>& tracks)
{
    std::vector<std::int64_t> held;
    if (ids) {
        std::set<std::int64_t> wanted(ids->begin(), ids->end());
        for (const auto& [row, track] : entries)
            if (wanted.count(track))
                held.push_back(track);
    } else {
        for (const auto& [row, track] : entries)
            held.push_back(track);
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    if (held.empty())
        return true;
    auto s = prepare(database.connection(), "SELECT track_id, album_id, total_time_seconds, source FROM tracks WHERE "
                                            "track_id IN (SELECT value FROM json_each(?)) ORDER BY track_id");
    if (!s)
        return false;
    s->bindText(1, idsArray(held));
    while (s->stepResult() == Code::Row)
        tracks.push_back({s->columnInt64(0), s->columnIsNull(1) ? 0 : s->columnInt64(1),
                          s->columnIsNull(2) ? 0.0 : s->columnDouble(2), s->columnInt64(3) == 0});
    return true;
}

// The tracks of a folder (of `ids` among them, when given), by id, one row each: those its
// rules' `condition` selects (none without a rule) and those its plain playlists' `entries`
// hold; a plain playlist's are those of its entries alone. The figures count a track under
// the rules apart from its entries: one its entries alone hold is not counted.
bool readHeldTracks(LibraryDatabase& database, const std::optional<Predicate>& condition,
                    const std::vector<AlbumTilesState::Link>& entries, const std::vector<std::int64_t>* ids,
                    std::vector<AlbumTilesState::Track>& tracks)
{
    std::vector<AlbumTilesState::Track> ruled, listed;
    if (!condition)
        return readPlainTracks(database, entries, ids, tracks);
    if (!readConditionTracks(database, condition, ids, ruled) || !readPlainTracks(database, entries, ids, listed))
        return false;
    for (AlbumTilesState::Track& track : listed)
        track.counted = false;
    std::set_union(ruled.begin(), ruled.end(), listed.begin(), listed.end(), std::back_inserter(tracks),
                   [](const AlbumTilesState::Track& a, const AlbumTilesState::Track& b) { return a.id < b.id; });
    return true;
}

// What a folder's grid holds besides the library: the condition its rules' tracks meet (none
// without a rule), its plain playlists as the JSON array of their ids, and the text of both,
// which tells another set of them; whether its rules let a kept grid take writes in (none reads
// the clock or draws lots). Database thread.
struct FolderBelow {
    std::optional<Predicate> condition;
    std::string plainIds;
    std::string text;
    bool takesWritesIn = true;
};

FolderBelow folderBelow(const Playlist& folder, const std::optional<Predicate>& filter, LibraryDatabase& database)
{
    const PlaylistDescendants below = descendantsOf(folder, database);
    FolderBelow read;
    read.plainIds = "[" + below.plainIds + "]";
    read.text = read.plainIds;
    for (const Predicate& rule : below.smartRules) {
        const std::string ruleText = Predicate::toSqlWhere(rule, "tracks").text;
        if (ruleText.find("random()") != std::string::npos || readsClock(ruleText))
            read.takesWritesIn = false;
        read.text += "\n" + Predicate::toJsonText(rule);
    }
    // As the folder's tiles are read: its rules joined by one "or".
    if (!below.smartRules.empty())
        read.condition = withFilter(filter, Predicate(CompoundType::orPredicate, below.smartRules));
    return read;
}

// The track of `condition` (among `ids`, when given) added first, 0 for none; none when the
// read fails.
std::optional<std::int64_t> firstAddedOf(LibraryDatabase& database, const std::optional<Predicate>& condition,
                                         const std::vector<std::int64_t>* ids)
{
    const SqlWhere from = conditionTracksFrom(condition, ids);
    const auto& values = from.values;
    auto s = prepare(database.connection(),
                     "SELECT tracks.track_id" + from.text + " ORDER BY tracks.added_date ASC, tracks.track_id ASC LIMIT 1");
    if (!s)
        return std::nullopt;
    bindSqlValues(*s, values);
    const auto step = s->stepResult();
    if (step == Code::Row)
        return s->columnInt64(0);
    return step == Code::Done ? std::optional<std::int64_t>(0) : std::nullopt;
}

// Whether `condition` reads the tracks' own rows alone: no join, no sub-select.
bool readsTracksAlone(const std::optional<Predicate>& condition)
{
    if (!condition)
        return true;
    if (!Predicate::usedKeys(*condition).empty())
        return false;
    std::string upper = Predicate::toSqlWhere(*condition, "tracks").text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("SELECT") == std::string::npos;
}

// The most tracks, and albums, a kept grid takes in one by one.
constexpr std::size_t kMostWrittenRows = 512;

}  // namespace

bool albumTilesTakeWritesIn(const Playlist& playlist, const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                            bool grouped)
{
    // A plain playlist's tile is read from one of its album's entries, which its entries' order
    // chooses: only an album's own keys (its title, its artists) are the same whichever. So is a
    // folder's, whose plain playlists' tiles are merged with its rules'.
    if (playlist.type == PlaylistType::normal)
        return !playlist.service && playlist.playlistId && !playlist.predicateText && !grouped
            && ordersByAlbumKeys(sortDescriptors);
    if (playlist.type == PlaylistType::folder)
        return !playlist.service && playlist.playlistId && !grouped && ordersByAlbumKeys(sortDescriptors);
    if (playlist.service)
        return false;
    const std::optional<Predicate> rule = playlistRule(playlist);
    if (!rule)
        return false;
    const std::string ruleText = Predicate::toSqlWhere(*rule, "tracks").text;
    if (ruleText.find("random()") != std::string::npos
        || (readsClock(ruleText) && playlist.type != PlaylistType::localRecentlyAdded))
        return false;
    if (!ordersByAlbumKeys(sortDescriptors))
        return !trackOrderExpressions(*sortDescriptors).empty();
    // Grouped by album artists, each album's group is its own row's.
    return !grouped || (sortDescriptors && !sortDescriptors->empty() && sortDescriptors->front().key == 3);
}

std::optional<std::int64_t> firstAddedUnderRule(const Playlist& playlist, const std::optional<Predicate>& filter,
                                                LibraryDatabase& database, const std::vector<std::int64_t>* among)
{
    return firstAddedOf(database, gridCondition(playlist, filter), among);
}

std::optional<AlbumTilesState> albumTilesState(const Playlist& playlist, const std::optional<Predicate>& filter,
                                               const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                                               bool grouped, int artistKind,
                                               const std::set<std::string>& availableLocations,
                                               const std::set<Streaming::Service>& availableServices,
                                               const std::vector<VignetteItem>& tiles, LibraryDatabase& database,
                                               std::vector<std::vector<AlbumSortValue>> tileKeys)
{
    const bool plain = playlist.type == PlaylistType::normal;
    const bool folder = playlist.type == PlaylistType::folder;
    if (!albumTilesTakeWritesIn(playlist, sortDescriptors, grouped) || ((plain || folder) && filter))
        return std::nullopt;
    return database.runSync(
        [&]() -> std::optional<AlbumTilesState> {
            std::optional<FolderBelow> below;
            if (folder) {
                below = folderBelow(playlist, filter, database);
                if (!below->takesWritesIn)
                    return std::nullopt;
            }
            auto keys = std::make_shared<std::vector<std::vector<AlbumSortValue>>>();
            const bool trackKeyed = plain || folder || !ordersByAlbumKeys(sortDescriptors);
            if (trackKeyed && tileKeys.size() == tiles.size() && !tiles.empty()) {
                *keys = std::move(tileKeys);
            } else if (trackKeyed) {
                // The values the grid's own statement sorted by: the same read again, of the
                // file the tiles were read from.
                std::vector<VignetteItem> read;
                queryLibraryItems(playlist, filter, sortDescriptors, grouped, artistKind, database, availableLocations,
                                  availableServices, read, 0, nullptr, keys.get());
                if (read.size() != tiles.size() || keys->size() != tiles.size())
                    return std::nullopt;
                for (std::size_t i = 0; i < tiles.size(); ++i)
                    if (read[i].albumId != tiles[i].albumId || read[i].groupingKeyValue != tiles[i].groupingKeyValue)
                        return std::nullopt;
            } else {
                const auto values = albumSortValues(database, albumOrder(sortDescriptors), nullptr);
                keys->reserve(tiles.size());
                for (const VignetteItem& tile : tiles) {
                    const auto found = values.find(tile.albumId);
                    if (found == values.end())
                        return std::nullopt;
                    keys->push_back(found->second);
                }
            }
            auto tracks = std::make_shared<std::vector<AlbumTilesState::Track>>();
            std::shared_ptr<std::vector<AlbumTilesState::Link>> entries;
            const std::string entryPlaylists = below ? below->plainIds : plain ? idsArray({*playlist.playlistId}) : "";
            if (plain || folder) {
                entries = std::make_shared<std::vector<AlbumTilesState::Link>>();
                if (!readPlainEntries(database, entryPlaylists, *entries)
                    || !readHeldTracks(database, below ? below->condition : std::nullopt, *entries, nullptr, *tracks))
                    return std::nullopt;
            } else if (!readConditionTracks(database, gridCondition(playlist, filter), nullptr, *tracks)) {
                return std::nullopt;
            }
            auto statement = prepare(database.connection(), "SELECT rowid, album_id FROM albums_artists ORDER BY rowid");
            if (!statement)
                return std::nullopt;
            auto links = std::make_shared<std::vector<AlbumTilesState::Link>>();
            while (statement->stepResult() == Code::Row)
                links->emplace_back(statement->columnInt64(0), statement->columnInt64(1));
            AlbumTilesState read{std::move(keys), std::move(tracks), std::move(links), 0, std::move(entries), entryPlaylists,
                                 below ? below->text : std::string(), below ? below->condition : std::nullopt};
            if (const auto rule = playlistRule(playlist); rule && readsClock(Predicate::toSqlWhere(*rule, "tracks").text)) {
                const auto firstAdded = firstAddedOf(database, gridCondition(playlist, filter), nullptr);
                if (!firstAdded)
                    return std::nullopt;
                read.firstAdded = *firstAdded;
            }
            return read;
        },
        0);
}

namespace {

// Whether the tiles `read` again of the `albums` written are, in order, the grid's own tiles of
// those albums with the same sort values (`readKeys` by a track's key, else `values` by album).
bool tilesReadAsKept(const std::vector<VignetteItem>& tiles, const std::vector<std::vector<AlbumSortValue>>& keys,
                     const std::set<std::int64_t>& albums, const std::vector<VignetteItem>& read,
                     const std::vector<std::vector<AlbumSortValue>>* readKeys,
                     const std::map<std::int64_t, std::vector<AlbumSortValue>>& values)
{
    std::size_t r = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!albums.count(tiles[i].albumId)) continue;
        if (r == read.size() || !(tiles[i] == read[r])) return false;
        if (readKeys) {
            if (keys[i] != (*readKeys)[r]) return false;
        } else {
            const auto found = values.find(read[r].albumId);
            if (found == values.end() || keys[i] != found->second) return false;
        }
        ++r;
    }
    return r == read.size();
}

}  // namespace

std::optional<AlbumTilesChange> albumTilesChange(const Playlist& playlist, const std::optional<Predicate>& filter,
                                                 const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                                                 bool grouped, int artistKind,
                                                 const std::set<std::string>& availableLocations,
                                                 const std::set<Streaming::Service>& availableServices,
                                                 const std::vector<VignetteItem>& tiles, const AlbumTilesState& state,
                                                 const std::vector<std::pair<int, DbChange>>& written,
                                                 LibraryDatabase& database, bool& ownRecord)
{
    const bool plain = playlist.type == PlaylistType::normal;
    const bool folder = playlist.type == PlaylistType::folder;
    // A plain playlist's grid, and a folder's, keep their entries.
    const bool entriesKept = plain || folder;
    if (!albumTilesTakeWritesIn(playlist, sortDescriptors, grouped) || !state.keys || !state.tracks || !state.links
        || state.keys->size() != tiles.size() || (entriesKept && (filter || !state.entries || state.entryPlaylists.empty())))
        return std::nullopt;
    return database.runSync(
        [&]() -> std::optional<AlbumTilesChange> {
            // A folder's rules and plain playlists as they are now, when a playlist was written: a
            // rule below it edited, or a playlist moved in or out, makes it another grid.
            const bool playlistsWritten = std::any_of(written.begin(), written.end(), [](const auto& row) {
                return isChangedTable(row.second.table, "playlists");
            });
            if (folder && playlistsWritten) {
                const FolderBelow below = folderBelow(playlist, filter, database);
                if (!below.takesWritesIn || below.text != state.below || below.plainIds != state.entryPlaylists)
                    return std::nullopt;
            }
            const std::optional<Predicate> condition = folder ? state.belowCondition : gridCondition(playlist, filter);
            const bool alone = readsTracksAlone(condition);
            // Ordered by a track's key, any write of one of its tracks may move an album; a plain
            // playlist's tiles, and a folder's, are sorted by their tracks' keys whatever the order.
            const bool trackKeyed = entriesKept || !ordersByAlbumKeys(sortDescriptors);
            std::vector<std::int64_t> entriesWritten;
            AlbumTilesChange change;
            change.state = state;
            // The links as written so far: the kept ones until the first write, a copy after.
            std::shared_ptr<std::vector<AlbumTilesState::Link>> linksWritten;
            const auto links = [&]() -> const std::vector<AlbumTilesState::Link>& {
                return linksWritten ? *linksWritten : *state.links;
            };
            const auto ownLinks = [&]() -> std::vector<AlbumTilesState::Link>& {
                if (!linksWritten)
                    linksWritten = std::make_shared<std::vector<AlbumTilesState::Link>>(*state.links);
                return *linksWritten;
            };
            const auto linkAt = [&](std::int64_t rowid) {
                const auto& all = links();
                return static_cast<std::size_t>(
                    std::lower_bound(all.begin(), all.end(), rowid,
                                     [](const AlbumTilesState::Link& link, std::int64_t id) { return link.first < id; })
                    - all.begin());
            };
            std::set<std::int64_t> albums;
            std::set<std::int64_t> artists;
            std::vector<std::int64_t> tracks;
            std::set<std::int64_t> seenTracks;
            for (const auto& [operation, row] : written) {
                if (isChangedTable(row.table, "tracks")) {
                    if (seenTracks.insert(row.rowid).second)
                        tracks.push_back(row.rowid);
                    if (tracks.size() > kMostWrittenRows)
                        return std::nullopt;
                    continue;
                }
                if (isChangedTable(row.table, "playlists")) {
                    ownRecord = ownRecord || (playlist.playlistId && row.rowid == *playlist.playlistId);
                    continue;
                }
                if (entriesKept && isChangedTable(row.table, "playlists_tracks")) {
                    // A folder's rule over other tables than the tracks' may take the entry's
                    // track in or out.
                    if (!alone)
                        return std::nullopt;
                    entriesWritten.push_back(row.rowid);
                    continue;
                }
                const bool albumsTable = isChangedTable(row.table, "albums");
                const bool linksTable = isChangedTable(row.table, "albums_artists");
                const bool artistsTable = isChangedTable(row.table, "artists");
                // A rule over other tables than the tracks' may take other tracks in or out.
                if (!alone && (albumsTable || linksTable || artistsTable || isChangedTable(row.table, "tracks_artists")
                               || isChangedTable(row.table, "playlists_tracks")))
                    return std::nullopt;
                if (albumsTable) {
                    albums.insert(row.rowid);
                } else if (linksTable) {
                    const std::size_t at = linkAt(row.rowid);
                    const bool known = at < links().size() && links()[at].first == row.rowid;
                    const auto place = [&] { return ownLinks().begin() + static_cast<std::ptrdiff_t>(at); };
                    // The link's album before the write, and after it.
                    if (known)
                        albums.insert(links()[at].second);
                    else if (operation != Platform::SqliteOperation::Insert)
                        return std::nullopt;
                    if (operation == Platform::SqliteOperation::Delete) {
                        ownLinks().erase(place());
                        continue;
                    }
                    auto link = prepare(database.connection(), "SELECT album_id FROM albums_artists WHERE rowid = ?");
                    if (!link)
                        return std::nullopt;
                    link->bindInt64(1, row.rowid);
                    if (link->stepResult() != Code::Row) {
                        // Written and let go since: its album is already among those read again.
                        if (known)
                            ownLinks().erase(place());
                        continue;
                    }
                    const std::int64_t album = link->columnInt64(0);
                    albums.insert(album);
                    if (!known)
                        ownLinks().insert(place(), {row.rowid, album});
                    else if (links()[at].second != album)
                        place()->second = album;
                } else if (artistsTable && operation != Platform::SqliteOperation::Insert) {
                    // Its name reaches the tiles of its albums and of those it composed.
                    artists.insert(row.rowid);
                }
                if (albums.size() > kMostWrittenRows || artists.size() > kMostWrittenRows)
                    return std::nullopt;
            }
            if (!artists.empty()) {
                const std::vector<std::int64_t> ids(artists.begin(), artists.end());
                auto s = prepare(database.connection(),
                                 artistKind == 1 ? "SELECT album_id FROM albums WHERE composer_id IN (SELECT value FROM json_each(?1)) "
                                                   "UNION SELECT album_id FROM albums_artists WHERE artist_id IN "
                                                   "(SELECT value FROM json_each(?1))"
                                                 : "SELECT album_id FROM albums_artists WHERE artist_id IN "
                                                   "(SELECT value FROM json_each(?1))");
                if (!s)
                    return std::nullopt;
                s->bindText(1, idsArray(ids));
                while (s->stepResult() == Code::Row) {
                    albums.insert(s->columnInt64(0));
                    if (albums.size() > kMostWrittenRows)
                        return std::nullopt;
                }
            }
            // A plain playlist's entries written (or a folder's plain playlists'): those that were
            // its own and those that are now (read again by their rows) change which tracks it
            // holds, and their albums.
            std::shared_ptr<std::vector<AlbumTilesState::Link>> entriesNow;
            if (entriesKept && !entriesWritten.empty()) {
                std::sort(entriesWritten.begin(), entriesWritten.end());
                entriesWritten.erase(std::unique(entriesWritten.begin(), entriesWritten.end()), entriesWritten.end());
                std::map<std::int64_t, std::int64_t> rowsNow;
                auto s = prepare(database.connection(), "SELECT rowid, track_id FROM playlists_tracks WHERE playlist_id IN "
                                                        "(SELECT value FROM json_each(?)) AND rowid IN (SELECT value FROM "
                                                        "json_each(?))");
                if (!s)
                    return std::nullopt;
                s->bindText(1, state.entryPlaylists);
                s->bindText(2, idsArray(entriesWritten));
                while (s->stepResult() == Code::Row)
                    rowsNow.emplace(s->columnInt64(0), s->columnInt64(1));
                entriesNow = std::make_shared<std::vector<AlbumTilesState::Link>>(*state.entries);
                const auto byRow = [](const AlbumTilesState::Link& entry, std::int64_t row) { return entry.first < row; };
                std::set<std::int64_t> touched;
                for (const std::int64_t row : entriesWritten) {
                    const auto at = std::lower_bound(entriesNow->begin(), entriesNow->end(), row, byRow);
                    const bool was = at != entriesNow->end() && at->first == row;
                    const auto now = rowsNow.find(row);
                    if (was && now != rowsNow.end() && at->second == now->second)
                        continue;
                    if (was) {
                        touched.insert(at->second);
                        if (now == rowsNow.end())
                            entriesNow->erase(at);
                        else
                            at->second = now->second;
                    } else if (now != rowsNow.end()) {
                        entriesNow->insert(at, {row, now->second});
                    }
                    if (now != rowsNow.end())
                        touched.insert(now->second);
                    // A track standing once more or less counts once more or less.
                    change.totalsChanged = true;
                }
                if (folder) {
                    // A track its plain playlists now list or no longer list may still be under
                    // its rules: each is asked again with the tracks written. Entries moved or
                    // written again list the same tracks.
                    std::set<std::int64_t> listedBefore, listedNow;
                    for (const auto& [row, track] : *state.entries)
                        if (touched.count(track))
                            listedBefore.insert(track);
                    for (const auto& [row, track] : *entriesNow)
                        if (touched.count(track))
                            listedNow.insert(track);
                    for (const std::int64_t track : touched)
                        if (listedBefore.count(track) != listedNow.count(track) && seenTracks.insert(track).second)
                            tracks.push_back(track);
                } else {
                    // Only a track it now holds or no longer holds changes its tiles: entries
                    // moved or written again hold the same tracks.
                    std::set<std::int64_t> heldNow;
                    for (const auto& [row, track] : *entriesNow)
                        if (touched.count(track))
                            heldNow.insert(track);
                    const auto byId = [](const AlbumTilesState::Track& track, std::int64_t id) { return track.id < id; };
                    for (const std::int64_t track : touched) {
                        const auto held = std::lower_bound(state.tracks->begin(), state.tracks->end(), track, byId);
                        const bool heldBefore = held != state.tracks->end() && held->id == track;
                        if (heldBefore != (heldNow.count(track) != 0) && seenTracks.insert(track).second)
                            tracks.push_back(track);
                    }
                }
                if (tracks.size() > kMostWrittenRows)
                    return std::nullopt;
                change.state.entries = entriesNow;
            }
            // The recently added rule lets tracks go as time passes, unwritten, the first added
            // first: while that one is still under it, so is every other kept track. Once it
            // left (or was written out), the grid is read again.
            const std::optional<Predicate> rule = playlistRule(playlist);
            if (rule && readsClock(Predicate::toSqlWhere(*rule, "tracks").text)) {
                if (state.firstAdded) {
                    const std::vector<std::int64_t> first{state.firstAdded};
                    if (firstAddedOf(database, condition, &first) != state.firstAdded)
                        return std::nullopt;
                }
                std::vector<std::int64_t> among = tracks;
                if (state.firstAdded)
                    among.push_back(state.firstAdded);
                const auto firstAdded = among.empty() ? std::optional<std::int64_t>(0)
                                                      : firstAddedOf(database, condition, &among);
                if (!firstAdded)
                    return std::nullopt;
                change.state.firstAdded = *firstAdded;
            }
            if (!tracks.empty()) {
                std::sort(tracks.begin(), tracks.end());
                std::vector<AlbumTilesState::Track> now;
                if (entriesKept ? !readHeldTracks(database, condition, *change.state.entries, &tracks, now)
                                : !readConditionTracks(database, condition, &tracks, now))
                    return std::nullopt;
                // The kept tracks until the first that changed, a copy after.
                std::shared_ptr<std::vector<AlbumTilesState::Track>> changed;
                const auto byId = [](const AlbumTilesState::Track& track, std::int64_t id) { return track.id < id; };
                for (const std::int64_t id : tracks) {
                    const auto& kept = changed ? *changed : *state.tracks;
                    const auto old = std::lower_bound(kept.begin(), kept.end(), id, byId);
                    const bool had = old != kept.end() && old->id == id;
                    const auto fresh = std::lower_bound(now.begin(), now.end(), id, byId);
                    const bool has = fresh != now.end() && fresh->id == id;
                    if (trackKeyed && had)
                        albums.insert(old->album);
                    if (trackKeyed && has)
                        albums.insert(fresh->album);
                    if ((had && has && *old == *fresh) || (!had && !has))
                        continue;
                    // The figures are a sum in the order of the statement's index, by album:
                    // a track moved adds up otherwise, to other last digits.
                    change.totalsChanged = true;
                    if (had)
                        albums.insert(old->album);
                    if (has)
                        albums.insert(fresh->album);
                    const auto at = old - kept.begin();
                    if (!changed)
                        changed = std::make_shared<std::vector<AlbumTilesState::Track>>(*state.tracks);
                    const auto place = changed->begin() + at;
                    if (had && has)
                        *place = *fresh;
                    else if (had)
                        changed->erase(place);
                    else
                        changed->insert(place, *fresh);
                }
                if (changed)
                    change.state.tracks = std::move(changed);
                if (albums.size() > kMostWrittenRows)
                    return std::nullopt;
            }
            if (linksWritten)
                change.state.links = std::move(linksWritten);
            change.stateChanged = change.state.tracks != state.tracks || change.state.links != state.links
                || change.state.firstAdded != state.firstAdded || change.state.entries != state.entries;
            albums.erase(0);
            if (albums.empty())
                return change;
            change.tilesChanged = true;
            const std::vector<std::int64_t> ids(albums.begin(), albums.end());
            std::vector<VignetteItem> read;
            std::vector<std::vector<AlbumSortValue>> readKeys;
            queryLibraryItems(playlist, filter, sortDescriptors, grouped, artistKind, database, availableLocations,
                              availableServices, read, 0, &ids, trackKeyed ? &readKeys : nullptr);
            if (trackKeyed && readKeys.size() != read.size())
                return std::nullopt;
            const auto order = albumOrder(sortDescriptors);
            // As the statement orders albums of equal keys (statementParts; by a track's key, by id).
            const bool idsDescending = !trackKeyed && grouped && sortDescriptors && sortDescriptors->size() == 2
                && !sortDescriptors->front().ascending;
            auto values = trackKeyed ? std::map<std::int64_t, std::vector<AlbumSortValue>>{}
                                     : albumSortValues(database, order, &ids);
            // Most writes leave the tiles of the albums they reach as they were (a play, a
            // length, a track retitled): those read again are then the kept ones, of the same
            // values and so in the same places, and the grid is kept whole rather than made again
            // from a copy of every tile.
            if (tilesReadAsKept(tiles, *state.keys, albums, read, trackKeyed ? &readKeys : nullptr, values)) {
                change.tilesChanged = false;
                return change;
            }
            // The tiles kept, and the place among them of each tile read again (every tile of the
            // albums written went): the grid is then made in one pass, where putting each tile in
            // place moved every tile after it, a grid's worth of moves for each album written.
            std::vector<std::size_t> keptTiles;
            keptTiles.reserve(tiles.size());
            for (std::size_t i = 0; i < tiles.size(); ++i)
                if (!albums.count(tiles[i].albumId))
                    keptTiles.push_back(i);
            struct Placed {
                std::size_t at = 0;
                std::size_t read = 0;
            };
            std::vector<Placed> placed;
            placed.reserve(read.size());
            std::vector<const std::vector<AlbumSortValue>*> readValues(read.size(), nullptr);
            for (std::size_t r = 0; r < read.size(); ++r) {
                const auto found = values.find(read[r].albumId);
                if (!trackKeyed && found == values.end())
                    return std::nullopt;
                readValues[r] = trackKeyed ? &readKeys[r] : &found->second;
                const auto at = std::partition_point(keptTiles.begin(), keptTiles.end(), [&](std::size_t i) {
                    return tileSortsBefore(order, idsDescending, (*state.keys)[i], tiles[i].albumId, *readValues[r],
                                           read[r].albumId);
                });
                placed.push_back({std::size_t(at - keptTiles.begin()), r});
            }
            const auto before = [&](const Placed& a, const Placed& b) {
                if (a.at != b.at)
                    return a.at < b.at;
                return tileSortsBefore(order, idsDescending, *readValues[a.read], read[a.read].albumId, *readValues[b.read],
                                       read[b.read].albumId);
            };
            std::sort(placed.begin(), placed.end(), before);
            // Two tiles of one album (two of its groups) of equal values: the statement's order
            // between them is its own.
            for (std::size_t p = 1; p < placed.size(); ++p)
                if (!before(placed[p - 1], placed[p]))
                    return std::nullopt;
            auto keys = std::make_shared<std::vector<std::vector<AlbumSortValue>>>();
            change.tiles.reserve(keptTiles.size() + read.size());
            keys->reserve(keptTiles.size() + read.size());
            std::size_t next = 0;
            for (std::size_t k = 0; k <= keptTiles.size(); ++k) {
                for (; next < placed.size() && placed[next].at == k; ++next) {
                    const std::size_t r = placed[next].read;
                    keys->push_back(*readValues[r]);
                    change.tiles.push_back(std::move(read[r]));
                }
                if (k < keptTiles.size()) {
                    change.tiles.push_back(tiles[keptTiles[k]]);
                    keys->push_back((*state.keys)[keptTiles[k]]);
                }
            }
            change.state.keys = std::move(keys);
            return change;
        },
        0);
}


}  // namespace Corvelane::Data
