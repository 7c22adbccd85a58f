// SPDX-License-Identifier: GPL-3.0-or-later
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
using Controller::VignetteItem;

namespace AlbumTileReading {

// Whether every key orders by what the album's own row holds: its title or its artists, whose
// keys the album's sort-key triggers copy to each of its tracks (no descriptors: the title).
bool ordersByAlbumKeys(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors)
{
    if (!sortDescriptors)
        return true;
    return std::all_of(sortDescriptors->begin(), sortDescriptors->end(),
                       [](const TrackSortDescriptor& d) { return d.key == 2 || d.key == 3; });
}

// The album row's own copy of an album key, for a statement that reads the albums table.
std::string albumKeyColumn(int32_t key)
{
    return key == 3 ? "album.sort_binary_album_artists" : "album.sort_binary_title";
}

// The expression of each of the order's terms over the tracks, without its direction: what a
// grid ordered by a track's key sorts its tiles by. Empty for a key from outside the table.
std::vector<std::string> trackOrderExpressions(const std::vector<TrackSortDescriptor>& order)
{
    std::vector<std::string> expressions;
    for (const TrackSortDescriptor& d : order) {
        std::optional<std::string> clause = orderByClause({TrackSortDescriptor{d.key, true}}, "tracks");
        static const std::string kHead = " ORDER BY ", kTail = " ASC";
        if (!clause || clause->size() <= kHead.size() + kTail.size() || clause->compare(0, kHead.size(), kHead) != 0
            || clause->compare(clause->size() - kTail.size(), kTail.size(), kTail) != 0)
            return {};
        expressions.push_back(clause->substr(kHead.size(), clause->size() - kHead.size() - kTail.size()));
    }
    return expressions;
}

// `fromAlbums`: the parts of a statement that reads the albums table alone (its sort keys
// are album keys, see ordersByAlbumKeys), the album's own columns in place of its tracks';
// `foldNames`: its artists' names left to albumArtistNames (a read of every album's).
StatementParts statementParts(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                              int artistKind, bool fromAlbums, bool foldNames)
{
    StatementParts p;
    // The album's id as a function's argument: the row read is the album's or its track's.
    const std::string albumId = fromAlbums ? "album.album_id" : "tracks.album_id";
    const bool described = sortDescriptors && !sortDescriptors->empty();
    const int32_t firstKey = described ? sortDescriptors->front().key : -1;
    bool byComposer = false;
    if (grouped && described) {
        switch (firstKey) {
        case 3:
            p.groupColumn = fromAlbums ? albumKeyColumn(3) : "tracks.sort_binary_album_artists";
            p.groupSelect = (foldNames ? std::string("NULL") : "get_album_artists(" + albumId + ")") + ", "
                + p.groupColumn;
            p.foldedHeading = foldNames;
            p.byAlbumArtist = true;
            break;
        case 4:
        case 7:
        case 8:
        case 9:
        case 16: {
            static const char* const names[] = {"genre", "instrument", "period", "style", "year"};
            const int index = firstKey == 4 ? 0 : firstKey == 16 ? 4 : firstKey - 6;
            p.groupColumn = std::string("tracks.") + names[index];
            p.groupSelect = p.groupColumn + ", " + p.groupColumn;
            break;
        }
        case 5:
            p.groupColumn = "tracks.composer_id";
            p.groupSelect = "get_artist_name(tracks.composer_id), tracks.composer_id";
            byComposer = true;
            break;
        case 17:
            p.groupColumn = "date(tracks.added_date)";
            p.groupSelect = "date(tracks.added_date), date(tracks.added_date)";
            break;
        default:
            break;
        }
    }
    p.order = " ORDER BY tracks.sort_binary_album";
    p.mergeOrder = {TrackSortDescriptor{2, true}};
    if (fromAlbums) {
        // Albums of equal keys in the order the join gave them, its groups' order kept by its
        // sort: by album id, which SQLite sorted in the direction of the first order term when
        // it sorted the groups (two group terms, by album and album artists) under exactly as
        // many order terms.
        const bool idsDescending = !p.groupColumn.empty() && described && sortDescriptors->size() == 2
            && !sortDescriptors->front().ascending;
        p.order = " ORDER BY ";
        for (const TrackSortDescriptor& d : described ? *sortDescriptors : p.mergeOrder) {
            p.order += albumKeyColumn(d.key);
            p.order += d.ascending ? " ASC, " : " DESC, ";
        }
        p.order += idsDescending ? "album.album_id DESC" : "album.album_id ASC";
        if (described)
            p.mergeOrder = *sortDescriptors;
    } else if (described) {
        std::optional<std::string> clause = orderByClause(*sortDescriptors, "tracks");
        if (!clause)
            p.valid = false;  // a key from outside the column table
        else
            p.order = *clause;
        p.mergeOrder = *sortDescriptors;
    }
    for (const TrackSortDescriptor& d : p.mergeOrder)
        p.sortColumns += ", " + TrackSortDescriptor::sqlColumn(d, "tracks");
    if (artistKind == 1) {
        if (byComposer) {
            p.artistColumn = "composer.name";
            p.joinKinds.insert(TrackJoin::Composer);
        } else {
            p.artistColumn = "album_composer.name";
            p.composerJoin = " LEFT OUTER JOIN artists album_composer ON album.composer_id = album_composer.artist_id ";
        }
    } else {
        p.artistColumn = foldNames ? "NULL" : "get_album_artists(" + albumId + ")";
        p.foldedSubtitle = foldNames;
    }
    if (!described || firstKey == 2) {
        p.sortText = ", album.sort_title";
    } else if (firstKey == 3 && artistKind == 0) {
        p.sortText = foldNames ? ", NULL" : ", album_first_artist_sort_name(" + albumId + ")";
        p.foldedSortText = foldNames;
    } else if (firstKey == 5 && artistKind == 1) {
        // The composer shown is the track composer when grouped by it, else the album's.
        p.sortText = byComposer ? ", composer.sort_name" : ", album_composer.sort_name";
    } else {
        p.sortText = ", ''";
    }
    return p;
}

}  // namespace AlbumTileReading

using namespace AlbumTileReading;

std::optional<Predicate> playlistRule(const Playlist& playlist)
{
    if (!playlist.predicateText)
        return std::nullopt;
    try {
        return Predicate::fromJsonText(*playlist.predicateText);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace AlbumTileReading {

bool isConstantTrue(const Predicate& predicate)
{
    return predicate.type == static_cast<int32_t>(PredicateKind::constant) && predicate.value;
}

}  // namespace AlbumTileReading

PlaylistDescendants descendantsOf(const Playlist& playlist, LibraryDatabase& database)
{
    PlaylistDescendants result;
    Playlist root = playlist;
    root.database = &database;
    std::vector<Playlist> playlistsBelow;
    root.loadNonFolderDescendants(playlistsBelow);
    for (const Playlist& below : playlistsBelow) {
        if (below.type == PlaylistType::smart) {
            if (std::optional<Predicate> rule = playlistRule(below))
                result.smartRules.push_back(std::move(*rule));
        } else if (below.type == PlaylistType::normal && below.playlistId) {
            // Ids of our own rows, written as numbers: the one thing spliced into statements.
            result.plainIds += (result.plainIds.empty() ? "" : ", ") + std::to_string(*below.playlistId);
        }
    }
    return result;
}

bool playlistReadsClock(const Playlist& playlist, LibraryDatabase& database)
{
    const auto reads = [](const Predicate& rule) { return readsClock(Predicate::toSqlWhere(rule, "tracks").text); };
    if (playlist.type == PlaylistType::folder) {
        const PlaylistDescendants below = descendantsOf(playlist, database);
        return std::any_of(below.smartRules.begin(), below.smartRules.end(), reads);
    }
    const std::optional<Predicate> rule = playlistRule(playlist);
    return rule && reads(*rule);
}

Predicate withFilter(const std::optional<Predicate>& filter, Predicate condition)
{
    if (!filter)
        return condition;
    return Predicate(CompoundType::andPredicate, {*filter, std::move(condition)});
}

namespace AlbumTileReading {

bool readsClock(const std::string& ruleText)
{
    return ruleText.find("julianday('now')") != std::string::npos;
}

// `ids` as the JSON array a statement's json_each reads.
std::string idsArray(const std::vector<std::int64_t>& ids)
{
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? "," : "") + std::to_string(ids[i]);
    return text + "]";
}

AlbumSortValue sortValueOf(const SqliteStatement& s, int column)
{
    AlbumSortValue value;
    // SQLite's type codes: 1 integer, 2 float, 3 text, 4 blob, 5 null.
    switch (s.columnType(column)) {
    case 1:
    case 2:
        value.rank = 1;
        value.number = s.columnDouble(column);
        break;
    case 3:
        value.rank = 2;
        value.bytes = s.columnText(column);
        break;
    case 4:
        value.rank = 3;
        value.bytes = s.columnBlob(column);
        break;
    default:
        break;
    }
    return value;
}

}  // namespace AlbumTileReading

namespace {

std::string textOf(const SqliteStatement& s, int column)
{
    return s.columnIsNull(column) ? std::string() : s.columnText(column);
}

void readGroup(const SqliteStatement& s, int column, bool byAlbumArtist, VignetteItem& tile)
{
    tile.groupingKeyValue = textOf(s, column);
    tile.groupPredValue = s.columnIsNull(column + 1) ? std::string()
        : byAlbumArtist                               ? s.columnBlob(column + 1)
                                                      : s.columnText(column + 1);
}

// Favourite date, subtitle, sort text and (grouped) the group values, from `column` on.
void readTail(const SqliteStatement& s, int column, bool grouped, bool byAlbumArtist, VignetteItem& tile)
{
    tile.favorite = !s.columnIsNull(column);
    tile.subtitle = textOf(s, column + 1);
    tile.sortText = textOf(s, column + 2);
    if (grouped)
        readGroup(s, column + 3, byAlbumArtist, tile);
}

void readCommon(const SqliteStatement& s, VignetteItem& tile)
{
    tile.albumId = s.columnInt64(0);
    tile.title = textOf(s, 1);
    tile.imageId = optInt64(s, 2);
    const int64_t mqa = s.columnInt64(3);
    tile.mqa = mqa >= 0 && mqa <= 2 ? static_cast<int32_t>(mqa) : 0;
    tile.hiRes = s.columnInt64(4) > 48000 || s.columnInt64(5) > 16;
}

// Runs `sql` with the rule values bound and appends one tile per row: the common columns,
// then what `rest` reads; a row `rest` refuses is dropped.
void appendTiles(LibraryDatabase& database, const std::string& sql, const std::vector<SqlValue>& values,
                 std::vector<VignetteItem>& items,
                 const std::function<bool(const SqliteStatement&, VignetteItem&)>& rest)
{
    auto s = prepare(database.connection(), sql);
    if (!s)
        return;
    bindSqlValues(*s, values);
    while (s->stepResult() == Code::Row) {
        VignetteItem tile;
        readCommon(*s, tile);
        if (rest(*s, tile))
            items.push_back(std::move(tile));
    }
}

// Where a tile's playability and service come from in a plain playlist's row (from `column`:
// location, object source, service).
void readPlainSource(const SqliteStatement& s, int column, const std::set<std::string>& availableLocations,
                     const std::set<Streaming::Service>& availableServices, VignetteItem& tile)
{
    const std::string location = textOf(s, column);
    tile.objectSource = static_cast<ObjectSource>(s.columnInt64(column + 1));
    if (!s.columnIsNull(column + 2)) {
        tile.service = Streaming::serviceFromNumber(s.columnInt64(column + 2));
        tile.streamingId = location;
        tile.playable = tile.service && availableServices.count(*tile.service) != 0;
    } else if (tile.objectSource == ObjectSource::radio || tile.objectSource == ObjectSource::podcast) {
        tile.streamingId = location;
        tile.playable = true;
    } else {
        tile.playable = Controller::idSetContains(availableLocations, location);
    }
}

// Each album's artists as get_album_artists and album_first_artist_sort_name give them: the
// names in the order of their keys joined by ", ", and the first one's sort name. One ordered
// read of every album's artists, where the functions ran a look-up and a sort per album
// (two thirds of a 10,000-album grid's read). Sorted by album id. Database thread.
struct AlbumArtistNames {
    int64_t albumId = 0;
    std::string names;
    std::string firstSortName;
};

std::vector<AlbumArtistNames> albumArtistNames(LibraryDatabase& database)
{
    std::vector<AlbumArtistNames> read;
    // Artists of equal keys come in the order the functions' statements read them in: by id.
    auto s = prepare(database.connection(),
                     "SELECT albart.album_id, artist.name, artist.sort_name FROM albums_artists albart JOIN artists "
                     "artist ON artist.artist_id = albart.artist_id ORDER BY albart.album_id, artist.sort_binary_name, "
                     "albart.artist_id");
    if (!s)
        return read;
    while (s->stepResult() == Code::Row) {
        const int64_t albumId = s->columnInt64(0);
        if (read.empty() || read.back().albumId != albumId) {
            read.push_back({albumId, textOf(*s, 1), textOf(*s, 2)});
            continue;
        }
        read.back().names += ", ";
        read.back().names += textOf(*s, 1);
    }
    return read;
}

// The tile's folded texts (see StatementParts) from `names`.
void fillFoldedTexts(const StatementParts& p, const std::vector<AlbumArtistNames>& names, VignetteItem& tile)
{
    const auto found = std::lower_bound(names.begin(), names.end(), tile.albumId,
                                        [](const AlbumArtistNames& n, int64_t id) { return n.albumId < id; });
    const bool has = found != names.end() && found->albumId == tile.albumId;
    const std::string none;
    if (p.foldedSubtitle)
        tile.subtitle = has ? found->names : none;
    if (p.foldedHeading)
        tile.groupingKeyValue = has ? found->names : none;
    if (p.foldedSortText)
        tile.sortText = has ? found->firstSortName : none;
}

const char* const kTileColumns = "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, "
                                 "album.sample_rate, album.bitdepth, album.parent_dev_or_strmid, ";

// The folder's (or plain playlist's) tiles: its smart playlists through their rules in one
// statement, its plain ones through their entries in another, the two merged by the sort
// values each row carries, albums of equal values by id. Database thread.
// With `onlyAlbums` and `tileKeys` as queryLibraryItems takes them.
void playlistTiles(const Playlist& playlist, const std::optional<Predicate>& filter, const StatementParts& p,
                   LibraryDatabase& database, const std::set<std::string>& availableLocations,
                   const std::set<Streaming::Service>& availableServices, std::vector<VignetteItem>& items,
                   const std::vector<std::int64_t>* onlyAlbums = nullptr,
                   std::vector<std::vector<AlbumSortValue>>* tileKeys = nullptr)
{
    if (playlist.service || !playlist.playlistId)
        return;
    auto [smartRules, plainIds] = descendantsOf(playlist, database);
    const bool isGrouped = !p.groupColumn.empty();
    const std::string groupSelect = isGrouped ? ", " + p.groupSelect : std::string();
    const std::string groupBy = " GROUP BY album.album_id" + (isGrouped ? ", " + p.groupColumn : std::string());
    const Platform::IcuCollator* collator = database.sortCollator();
    std::vector<TrackSortValues> sortValues;
    auto readSortValues = [&](const SqliteStatement& s, int column) {
        TrackSortValues& values = sortValues.emplace_back();
        for (const TrackSortDescriptor& d : p.mergeOrder)
            values.setFromColumn(d.key, s, column++, collator);
    };
    // Each tile's values of the order's terms, after the sort columns; albums of equal values
    // by id, so that a tile read again alone finds its place among them.
    const std::vector<std::string> keyTerms = tileKeys ? trackOrderExpressions(p.mergeOrder) : std::vector<std::string>{};
    std::string keyColumns;
    for (const std::string& term : keyTerms)
        keyColumns += ", " + term;
    std::vector<std::vector<AlbumSortValue>> keys;
    auto readKeys = [&](const SqliteStatement& s, int column) {
        if (keyTerms.empty())
            return;
        std::vector<AlbumSortValue>& values = keys.emplace_back();
        for (std::size_t i = 0; i < keyTerms.size(); ++i)
            values.push_back(sortValueOf(s, column + static_cast<int>(i)));
    };
    const std::string onlyTheseAlbums = onlyAlbums ? " AND album.album_id IN (SELECT value FROM json_each(?))" : "";
    const int sortColumn = isGrouped ? 12 : 10;

    if (!smartRules.empty()) {
        const Predicate condition = withFilter(filter, Predicate(CompoundType::orPredicate, smartRules));
        SqlWhere where = Predicate::toSqlWhere(condition, "tracks");
        // A few albums read again are looked up by their ids, then their tracks: the rules'
        // own index (a genre's) would walk every track they select.
        if (onlyAlbums)
            where.values.insert(where.values.begin(), SqlValue(idsArray(*onlyAlbums)));
        const std::string from = onlyAlbums ? " FROM json_each(?) AS only_album CROSS JOIN albums album ON album.album_id = "
                                              "only_album.value CROSS JOIN tracks ON tracks.album_id = album.album_id"
                                            : " FROM albums album JOIN tracks ON tracks.album_id = album.album_id";
        const std::string sql = kTileColumns + std::string("album.favorite_date, ") + p.artistColumn + p.sortText
            + groupSelect + p.sortColumns + keyColumns + from + p.joins(Predicate::usedKeys(condition))
            + " WHERE album.source = 0 AND (" + where.text + ")" + groupBy + p.order + ", album.album_id ASC";
        appendTiles(database, sql, where.values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
            tile.playable = Controller::idSetContains(availableLocations, textOf(s, 6));
            readTail(s, 7, isGrouped, p.byAlbumArtist, tile);
            readSortValues(s, sortColumn);
            readKeys(s, sortColumn + static_cast<int>(p.mergeOrder.size()));
            return true;
        });
    }
    if (plainIds.empty()) {
        // The smart part alone keeps its statement's order.
        if (!keyTerms.empty() && keys.size() == items.size())
            *tileKeys = std::move(keys);
        return;
    }

    SqlWhere filterWhere;
    if (filter)
        filterWhere = Predicate::toSqlWhere(*filter, "tracks");
    if (onlyAlbums)
        filterWhere.values.emplace_back(idsArray(*onlyAlbums));
    const std::string sql = kTileColumns
        + std::string("album.source, album.service_id, album.favorite_date, ") + p.artistColumn + p.sortText
        + groupSelect + p.sortColumns + keyColumns
        + " FROM tracks JOIN albums album ON tracks.album_id = album.album_id JOIN playlists_tracks plTr ON "
          "tracks.track_id = plTr.track_id "
        + p.joins(filter ? Predicate::usedKeys(*filter) : std::set<TrackJoin>{}) + " WHERE plTr.playlist_id IN ("
        + plainIds + ")" + (filter ? " AND (" + filterWhere.text + ")" : std::string())
        + onlyTheseAlbums + groupBy + p.order + ", album.album_id ASC";
    const int plainSortColumn = sortColumn + 2;
    // A tile the smart part already gave (same album and group) is not repeated.
    std::set<std::pair<int64_t, std::string>> seen;
    for (const VignetteItem& tile : items)
        seen.emplace(tile.albumId, tile.groupingKeyValue);
    appendTiles(database, sql, filterWhere.values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
        readTail(s, 9, isGrouped, p.byAlbumArtist, tile);
        if (!seen.emplace(tile.albumId, tile.groupingKeyValue).second)
            return false;
        readPlainSource(s, 6, availableLocations, availableServices, tile);
        readSortValues(s, plainSortColumn);
        readKeys(s, plainSortColumn + static_cast<int>(p.mergeOrder.size()));
        return true;
    });

    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Albums of equal values by id whichever part gave them, as each part's statement orders
    // them: a tile read again alone finds the same place.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (TrackSortDescriptor::sortsBefore(p.mergeOrder, sortValues[a], sortValues[b]))
            return true;
        if (TrackSortDescriptor::sortsBefore(p.mergeOrder, sortValues[b], sortValues[a]))
            return false;
        return items[a].albumId < items[b].albumId;
    });
    std::vector<VignetteItem> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
    if (!keyTerms.empty() && keys.size() == items.size()) {
        tileKeys->reserve(keys.size());
        for (size_t i : order)
            tileKeys->push_back(std::move(keys[i]));
    }
}

}  // namespace

void queryLibraryItems(const std::optional<Playlist>& playlist, const std::optional<Predicate>& filter,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices, std::vector<VignetteItem>& items,
                       std::size_t firstTiles, const std::vector<std::int64_t>* onlyAlbums,
                       std::vector<std::vector<AlbumSortValue>>* tileKeys)
{
    items.clear();
    if (tileKeys)
        tileKeys->clear();
    const bool plainOrFolder =
        playlist && (playlist->type == PlaylistType::normal || playlist->type == PlaylistType::folder);
    const std::optional<Predicate> rule = playlist && !plainOrFolder ? playlistRule(*playlist) : std::nullopt;
    const bool fromAlbums = !(playlist && !rule) && ordersByAlbumKeys(sortDescriptors);
    // A few tiles name their artists by the functions: the read of every album's would cost
    // more than the tiles.
    const StatementParts p =
        statementParts(sortDescriptors, grouped, artistKind, fromAlbums, fromAlbums && !firstTiles && !onlyAlbums);
    if (!p.valid || (firstTiles && (!fromAlbums || !p.groupColumn.empty()))
        || (onlyAlbums && playlist && !rule && !plainOrFolder))
        return;
    if (playlist && !rule) {
        database.runSync(
            [&] {
                playlistTiles(*playlist, filter, p, database, availableLocations, availableServices, items, onlyAlbums,
                              plainOrFolder ? tileKeys : nullptr);
                return true;
            },
            0);
        return;
    }

    // The whole library, or the tracks a rule selects (a rule that is the constant true
    // selects the whole library).
    std::optional<Predicate> condition = filter;
    if (rule && !isConstantTrue(*rule))
        condition = withFilter(filter, *rule);
    const SqlWhere where = condition ? Predicate::toSqlWhere(*condition, "tracks") : SqlWhere{};
    const bool isGrouped = !p.groupColumn.empty();
    const std::string columns = kTileColumns + std::string("album.favorite_date, ") + p.artistColumn + p.sortText
        + (isGrouped ? ", " + p.groupSelect : std::string());
    const std::set<TrackJoin> used = condition ? Predicate::usedKeys(*condition) : std::set<TrackJoin>{};
    std::string sql;
    std::vector<std::string> keyTerms;
    if (fromAlbums) {
        // The album rows in the order of their own keys (an index walk for the default order),
        // each looked up in its tracks until one takes part: a grid of the whole library reads
        // each album once rather than joining and grouping every track. A filter's joins stay
        // with the tracks; the album joined for it is the outer row, the same one.
        std::set<TrackJoin> trackJoins = used;
        trackJoins.erase(TrackJoin::Album);
        sql = columns + " FROM albums AS album" + p.composerJoin
            + " WHERE album.source = 0 AND EXISTS (SELECT 1 FROM tracks" + LibraryDatabase::joinClausesText(trackJoins)
            + " WHERE tracks.album_id = album.album_id" + (where.text.empty() ? "" : " AND (" + where.text + ")")
            + ")" + (onlyAlbums ? " AND album.album_id IN (SELECT value FROM json_each(?))" : "") + p.order
            + (firstTiles ? " LIMIT " + std::to_string(firstTiles) : std::string());
    } else {
        // Each tile's values of the order's terms, read from the row it is sorted by; albums of
        // equal values by id, so that a tile read again alone finds its place among them.
        keyTerms = tileKeys ? trackOrderExpressions(p.mergeOrder) : std::vector<std::string>{};
        std::string keyColumns;
        for (const std::string& term : keyTerms)
            keyColumns += ", " + term;
        sql = columns + keyColumns + " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id"
            + p.joins(used)
            + (where.text.empty() ? " WHERE album.source = 0" : " WHERE album.source = 0 AND (" + where.text + ")")
            + (onlyAlbums ? " AND album.album_id IN (SELECT value FROM json_each(?))" : "") + " GROUP BY album.album_id"
            + (isGrouped ? ", " + p.groupColumn : std::string()) + " " + p.order + ", album.album_id ASC";
    }
    const int keyColumn = isGrouped ? 12 : 10;
    database.runSync(
        [&] {
            const std::vector<AlbumArtistNames> names =
                p.foldedSubtitle || p.foldedHeading || p.foldedSortText ? albumArtistNames(database)
                                                                         : std::vector<AlbumArtistNames>{};
            std::vector<SqlValue> values = where.values;
            if (onlyAlbums)
                values.emplace_back(idsArray(*onlyAlbums));
            appendTiles(database, sql, values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
                tile.playable = Controller::idSetContains(availableLocations, textOf(s, 6));
                readTail(s, 7, isGrouped, p.byAlbumArtist, tile);
                fillFoldedTexts(p, names, tile);
                if (!keyTerms.empty()) {
                    std::vector<AlbumSortValue>& values = tileKeys->emplace_back();
                    for (std::size_t i = 0; i < keyTerms.size(); ++i)
                        values.push_back(sortValueOf(s, keyColumn + static_cast<int>(i)));
                }
                return true;
            });
            return true;
        },
        0);
}

}  // namespace Corvelane::Data
