// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/LibraryAlbumList.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <functional>

namespace Corvelane::Data {

using namespace TrackSql;
using Controller::VignetteItem;

namespace {

// The parts of the statement that every plan shares.
struct StatementParts {
    std::string groupColumn;  // empty: not grouped
    std::string groupSelect;
    bool byAlbumArtist = false;
    std::string order;
    std::string sortText;
    std::string artistColumn;
    std::string composerJoin;
    std::set<TrackJoin> joinKinds;
    // The sort values the in-memory merge reads (one column per key of `mergeOrder`).
    std::string sortColumns;
    std::vector<TrackSortDescriptor> mergeOrder;
    bool valid = true;

    // The join text with the kinds a filter or rule needs as well. Every statement joins the
    // albums itself, so that kind is never added twice.
    std::string joins(const std::set<TrackJoin>& more = {}) const
    {
        std::set<TrackJoin> kinds = joinKinds;
        kinds.insert(more.begin(), more.end());
        kinds.erase(TrackJoin::Album);
        return composerJoin + LibraryDatabase::joinClausesText(kinds);
    }
};

StatementParts statementParts(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                              int artistKind)
{
    StatementParts p;
    const bool described = sortDescriptors && !sortDescriptors->empty();
    const int32_t firstKey = described ? sortDescriptors->front().key : -1;
    bool byComposer = false;
    if (grouped && described) {
        switch (firstKey) {
        case 3:
            p.groupColumn = "tracks.sort_binary_album_artists";
            p.groupSelect = "get_album_artists(tracks.album_id), tracks.sort_binary_album_artists";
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
    if (described) {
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
        p.artistColumn = "get_album_artists(tracks.album_id)";
    }
    if (!described || firstKey == 2)
        p.sortText = ", album.sort_title";
    else if (firstKey == 3 && artistKind == 0)
        p.sortText = ", album_first_artist_sort_name(tracks.album_id)";
    else if (firstKey == 5 && artistKind == 1)
        // The composer shown is the track composer when grouped by it, else the album's.
        p.sortText = byComposer ? ", composer.sort_name" : ", album_composer.sort_name";
    else
        p.sortText = ", ''";
    return p;
}

}  // namespace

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

namespace {

bool isConstantTrue(const Predicate& predicate)
{
    return predicate.type == static_cast<int32_t>(PredicateKind::constant) && predicate.value;
}

}  // namespace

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

Predicate withFilter(const std::optional<Predicate>& filter, Predicate condition)
{
    if (!filter)
        return condition;
    return Predicate(CompoundType::andPredicate, {*filter, std::move(condition)});
}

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

const char* const kTileColumns = "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, "
                                 "album.sample_rate, album.bitdepth, album.parent_dev_or_strmid, ";

// The folder's (or plain playlist's) tiles: its smart playlists through their rules in one
// statement, its plain ones through their entries in another, the two merged by the sort
// values each row carries. Database thread.
void playlistTiles(const Playlist& playlist, const std::optional<Predicate>& filter, const StatementParts& p,
                   LibraryDatabase& database, const std::set<std::string>& availableLocations,
                   const std::set<Streaming::Service>& availableServices, std::vector<VignetteItem>& items)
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

    if (!smartRules.empty()) {
        const Predicate condition = withFilter(filter, Predicate(CompoundType::orPredicate, smartRules));
        const SqlWhere where = Predicate::toSqlWhere(condition, "tracks");
        const std::string sql = kTileColumns + std::string("album.favorite_date, ") + p.artistColumn + p.sortText
            + groupSelect + p.sortColumns + " FROM albums album JOIN tracks ON tracks.album_id = album.album_id"
            + p.joins(Predicate::usedKeys(condition)) + " WHERE album.source = 0 AND (" + where.text + ")" + groupBy
            + p.order;
        appendTiles(database, sql, where.values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
            tile.playable = Controller::idSetContains(availableLocations, textOf(s, 6));
            readTail(s, 7, isGrouped, p.byAlbumArtist, tile);
            readSortValues(s, isGrouped ? 12 : 10);
            return true;
        });
    }
    if (plainIds.empty())
        return;  // the smart part alone keeps its statement's order

    SqlWhere filterWhere;
    if (filter)
        filterWhere = Predicate::toSqlWhere(*filter, "tracks");
    const std::string sql = kTileColumns
        + std::string("album.source, album.service_id, album.favorite_date, ") + p.artistColumn + p.sortText
        + groupSelect + p.sortColumns
        + " FROM tracks JOIN albums album ON tracks.album_id = album.album_id JOIN playlists_tracks plTr ON "
          "tracks.track_id = plTr.track_id "
        + p.joins(filter ? Predicate::usedKeys(*filter) : std::set<TrackJoin>{}) + " WHERE plTr.playlist_id IN ("
        + plainIds + ")" + (filter ? " AND (" + filterWhere.text + ")" : std::string()) + groupBy + p.order;
    // A tile the smart part already gave (same album and group) is not repeated.
    std::set<std::pair<int64_t, std::string>> seen;
    for (const VignetteItem& tile : items)
        seen.emplace(tile.albumId, tile.groupingKeyValue);
    appendTiles(database, sql, filterWhere.values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
        readTail(s, 9, isGrouped, p.byAlbumArtist, tile);
        if (!seen.emplace(tile.albumId, tile.groupingKeyValue).second)
            return false;
        readPlainSource(s, 6, availableLocations, availableServices, tile);
        readSortValues(s, isGrouped ? 14 : 12);
        return true;
    });

    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return TrackSortDescriptor::sortsBefore(p.mergeOrder, sortValues[a], sortValues[b]);
    });
    std::vector<VignetteItem> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace

void queryLibraryItems(const std::optional<Playlist>& playlist, const std::optional<Predicate>& filter,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices, std::vector<VignetteItem>& items)
{
    items.clear();
    const StatementParts p = statementParts(sortDescriptors, grouped, artistKind);
    if (!p.valid)
        return;
    const bool plainOrFolder =
        playlist && (playlist->type == PlaylistType::normal || playlist->type == PlaylistType::folder);
    const std::optional<Predicate> rule = playlist && !plainOrFolder ? playlistRule(*playlist) : std::nullopt;
    if (playlist && !rule) {
        database.runSync(
            [&] {
                playlistTiles(*playlist, filter, p, database, availableLocations, availableServices, items);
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
    const std::string sql = kTileColumns + std::string("album.favorite_date, ") + p.artistColumn + p.sortText
        + (isGrouped ? ", " + p.groupSelect : std::string())
        + " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id"
        + p.joins(condition ? Predicate::usedKeys(*condition) : std::set<TrackJoin>{})
        + (where.text.empty() ? " WHERE album.source = 0" : " WHERE album.source = 0 AND (" + where.text + ")")
        + " GROUP BY album.album_id" + (isGrouped ? ", " + p.groupColumn : std::string()) + " " + p.order;
    database.runSync(
        [&] {
            appendTiles(database, sql, where.values, items, [&](const SqliteStatement& s, VignetteItem& tile) {
                tile.playable = Controller::idSetContains(availableLocations, textOf(s, 6));
                readTail(s, 7, isGrouped, p.byAlbumArtist, tile);
                return true;
            });
            return true;
        },
        0);
}

}  // namespace Corvelane::Data
