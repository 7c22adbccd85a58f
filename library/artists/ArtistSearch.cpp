// SPDX-License-Identifier: GPL-3.0-or-later
// Searches and lists of library artists (source 0).

#include "library/artists/Artist.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/RankedSearch.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// Finds artists of the local library by full-text search, name prefix, exact name or MusicBrainz
// id, and lists them by kind, name and id. The two full-text searches share searchPage and yield
// ids, while the other lookups turn rows into Artist objects through readRow. User text reaches
// SQL as bound values; the pieces joined into the statements are fixed words chosen by the
// arguments. The lookups run their statement inside runSync, whereas listLibraryArtists uses the
// connection directly on the calling thread.
constexpr const char* kRowColumns = "name, sort_name, sort_binary_name, is_performer, is_composer, is_ensemble, "
                                    "source, artist_id, image_id, mbid, mb_name, favorite_date";

// One row of the twelve columns above, from column `o`.
Artist readRow(const SqliteStatement& s, LibraryDatabase* database)
{
    Artist artist(database);
    auto text = [&](int i) { return s.columnIsNull(i) ? std::string() : s.columnText(i); };
    // The indexes follow the order of kRowColumns. listLibraryArtists spells out the same twelve
    // columns itself, so adding or moving one means changing all three places.
    artist.name = text(0);
    artist.sortName = text(1);
    artist.sortBinaryName = s.columnIsNull(2) ? std::string() : s.columnBlob(2);
    artist.isPerformer = s.columnInt64(3) != 0;
    artist.isComposer = s.columnInt64(4) != 0;
    artist.isEnsemble = s.columnInt64(5) != 0;
    artist.objectSource = static_cast<ObjectSource>(s.columnInt64(6));
    artist.artist_id = s.columnInt64(7);
    artist.image_id = optInt64(s, 8);
    artist.mbid = text(9);
    artist.mb_name = text(10);
    // The column holds a Julian day and the member holds seconds; a null date leaves the member
    // empty, which means not a favorite.
    if (auto day = optDouble(s, 11))
        artist.favoritedDate = julianToSeconds(*day);
    return artist;
}

// Fills ids with one page of matches, replacing what was there. Empty text gives 0 and no ids
// without touching the database.
int searchPage(const std::string& text, LibraryDatabase& database, bool composers, bool favoritesOnly,
               int64_t offset, int64_t limit, std::vector<int64_t>& ids)
{
    ids.clear();
    if (text.empty())
        return 0;
    const std::string match = LibraryDatabase::ftsMatchQuery(text);
    // The parentheses keep the OR together when the favorites test is added: without them AND
    // would bind to is_ensemble alone, and performers who are not favorites would pass.
    std::string condition = composers ? " AND is_composer != 0" : " AND (is_performer != 0 OR is_ensemble != 0)";
    if (favoritesOnly)
        condition += " AND is_favorite != 0";
    return database.runSync(
        [&] { return static_cast<int>(rankedSearchPage(database, "artists_fts", condition, match, offset, limit, ids)); },
        0);
}

// Runs a statement that has one text parameter and selects kRowColumns. A statement that can't be
// prepared and a search without a match both come back as nothing.
std::optional<Artist> firstRow(LibraryDatabase& database, const std::string& sql, const std::string& value,
                               bool mbidLookup)
{
    return database.runSync(
        [&]() -> std::optional<Artist> {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return std::nullopt;
            s->bindText(1, value);
            if (s->stepResult() != Code::Row)
                return std::nullopt;
            Artist artist = readRow(*s, &database);
            if (mbidLookup)
                artist.mbid = value;  // the id asked for, not the stored spelling
            return artist;
        },
        0);
}

}  // namespace

int Artist::searchFts(const std::string& text, LibraryDatabase& database, bool composers, int64_t offset,
                      int64_t limit, std::vector<int64_t>& ids)
{
    return searchPage(text, database, composers, false, offset, limit, ids);
}

int Artist::searchFavoritesFts(const std::string& text, LibraryDatabase& database, bool composers, int64_t offset,
                               int64_t limit, std::vector<int64_t>& ids)
{
    return searchPage(text, database, composers, true, offset, limit, ids);
}

// The preferred role only sorts and does not filter: for a composer the order is "is_composer
// DESC, sort_binary_name", so composers come first and others fill what is left of the limit.
std::vector<Artist> Artist::findByNamePrefix(const std::string& text, std::optional<ArtistRole> preferredRole,
                                             LibraryDatabase& database, int64_t limit)
{
    std::string head;
    if (preferredRole == ArtistRole::performer)
        head = "is_performer DESC, ";
    else if (preferredRole == ArtistRole::composer)
        head = "is_composer DESC, ";
    else if (preferredRole == ArtistRole::ensemble)
        head = "is_ensemble DESC, ";
    const std::string sql = std::string("SELECT ") + kRowColumns
                            + " FROM artists WHERE source = 0 AND name LIKE ? ESCAPE '\\' ORDER BY "
                            + head + "sort_binary_name LIMIT ?";
    std::vector<Artist> result;
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return;
            // escapeLike keeps wildcards in the text literal, and the "%" added after it makes the
            // prefix match. Empty text therefore matches every artist that has a name.
            s->bindText(1, escapeLike(text) + "%").bindInt64(2, limit);
            while (s->stepResult() == Code::Row)
                result.push_back(readRow(*s, &database));
        },
        0);
    return result;
}

// NOCASE folds ASCII letters only: "ABBA" finds "Abba", but "BJÖRK" does not find "Björk". When
// several artists match, there is no order that says which one is returned.
std::optional<Artist> Artist::findByName(LibraryDatabase& database, const std::string& artistName)
{
    // An exact lookup: "%" or "_" in a name from an import must not match other artists.
    return firstRow(database,
                    std::string("SELECT ") + kRowColumns + " FROM artists WHERE source = 0 AND name = ? COLLATE NOCASE LIMIT 1",
                    artistName, false);
}

std::optional<Artist> Artist::findByMbid(LibraryDatabase& database, const std::string& artistMbid)
{
    return firstRow(database,
                    std::string("SELECT ") + kRowColumns + " FROM artists WHERE source = 0 AND mbid = ? COLLATE NOCASE LIMIT 1",
                    artistMbid, true);
}

// Appends to result without clearing it. Empty kinds, an empty nameFilter and an absent onlyIds
// each leave out their condition, and without ascending the order is unspecified.
int Artist::listLibraryArtists(LibraryDatabase& database, const std::string& nameFilter,
                               const std::vector<LocalArtistsKind>& kinds, std::optional<bool> ascending,
                               std::vector<Artist>& result, const std::optional<std::vector<int64_t>>& onlyIds)
{
    std::string distinct;
    std::string filter = " WHERE source = 0";
    if (!kinds.empty()) {
        bool albumArtists = false;
        std::string conditions;
        for (LocalArtistsKind kind : kinds) {
            if (!conditions.empty())
                conditions += " OR ";
            switch (kind) {
            case LocalArtistsKind::albumArtists:
                albumArtists = true;
                // After the outer join this column is null exactly for artists linked to no album.
                conditions += "ALBUMS_ARTISTS.album_id IS NOT NULL";
                break;
            case LocalArtistsKind::performers:
                conditions += "is_performer != 0";
                break;
            case LocalArtistsKind::ensembles:
                conditions += "is_ensemble != 0";
                break;
            case LocalArtistsKind::composers:
                conditions += "is_composer != 0";
                break;
            default:
                // A false term keeps the OR chain valid for any other kind; if it is the only
                // term, no artist matches.
                conditions += "0";
                break;
            }
        }
        if (albumArtists) {
            distinct = " DISTINCT";
            // The outer join keeps artists without albums, whom another kind may still ask for; an
            // inner join would lose a composer linked to none. An artist linked to three albums
            // comes out three times, which DISTINCT reduces to one, and as artist_id is among the
            // columns, namesakes stay apart.
            filter = " LEFT OUTER JOIN ALBUMS_ARTISTS ON artists.artist_id = albums_artists.artist_id WHERE source = 0";
        }
        // For album artists and composers this adds " AND (ALBUMS_ARTISTS.album_id IS NOT NULL OR
        // is_composer != 0)". Without the parentheses the last term would also let in artists of
        // other sources.
        filter += " AND (" + conditions + ")";
    }
    std::string sql = "SELECT" + distinct
                      + " name, sort_name, sort_binary_name, is_performer, is_composer, is_ensemble, artists.source, "
                        "artists.artist_id, artists.image_id, artists.mbid, artists.mb_name, artists.favorite_date "
                        "FROM artists"
                      + filter;
    if (!nameFilter.empty())
        sql += " AND name LIKE ? ESCAPE '\\'";
    // The ids travel as one JSON array in a single parameter, so the statement's text is the same
    // for any number of them.
    if (onlyIds)
        sql += " AND artists.artist_id IN (SELECT value FROM json_each(?))";
    if (ascending) sql += *ascending ? " ORDER BY sort_binary_name ASC" : " ORDER BY sort_binary_name DESC";
    auto s = prepare(database.connection(), sql);
    if (!s)
        return 1;
    // Values are bound in the order their placeholders were added: the ids are parameter 2 after a
    // name filter, and parameter 1 without one.
    int bound = 0;
    if (!nameFilter.empty())
        s->bindText(++bound, escapeLike(nameFilter) + "%");
    if (onlyIds) {
        // Ids 4 and 9 become "[4,9]". A list that is present but empty becomes "[]" and matches no
        // artist, unlike an absent list, which restricts nothing.
        std::string ids = "[";
        for (std::size_t i = 0; i < onlyIds->size(); ++i)
            ids += (i ? "," : "") + std::to_string((*onlyIds)[i]);
        s->bindText(++bound, ids + "]");
    }
    while (s->stepResult() == Code::Row)
        result.push_back(readRow(*s, &database));
    return 1;
}

}  // namespace Corvelane::Data
