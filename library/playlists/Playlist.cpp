// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistReading.h"

#include "library/db/LibraryDatabase.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <stdexcept>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

// Collects column 0 of the remaining rows. A step that fails ends the loop just as the last row
// does, so the caller then gets the ids read so far.
std::vector<std::int64_t> ids(SqliteStatement& statement)
{
    std::vector<std::int64_t> result;
    while (statement.stepResult() == SqliteCode::Row) result.push_back(statement.columnInt64(0));
    return result;
}

// The range test leans on the stored numbers: 20 to 24 are all rule-based views, so a type
// numbered among them would count as one too.
bool isRuleBased(PlaylistType type)
{
    return type == PlaylistType::smart || (type >= PlaylistType::localHires && type <= PlaylistType::localCdQuality);
}

// The rule of a record; none for a record without one, and for one that does not read.
std::optional<Predicate> ruleOf(const Playlist& playlist)
{
    if (!playlist.predicateText) return std::nullopt;
    // A stored text that cannot be read becomes "no rule" here, so callers that must tell the two
    // apart look at predicateText as well.
    try {
        return Predicate::fromJsonText(*playlist.predicateText);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The joins a rule needs on a statement that already joins the albums as "album".
std::string joinsBesideAlbums(const Predicate& rule)
{
    std::set<TrackJoin> joins = Predicate::usedKeys(rule);
    // The caller's statement already has the albums under this alias; leaving the join in the set
    // would add it a second time.
    joins.erase(TrackJoin::Album);
    return LibraryDatabase::joinClausesText(joins);
}

// The covers of the local albums with tracks the rule selects (every local album without a
// rule), in album sort order.
std::vector<std::int64_t> ruleCovers(LibraryDatabase& db, const Playlist& playlist)
{
    const std::optional<Predicate> rule = ruleOf(playlist);
    // Without this check an unreadable rule would pass for a missing one, and the playlist would
    // show covers from the whole library.
    if (playlist.predicateText && !rule) return {};
    std::string sql = "SELECT album.frontcover_image_id FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id";
    SqlWhere where;
    // A rule that is always true is treated like no rule: no condition, no extra joins and nothing
    // to bind.
    if (rule && !PlaylistReading::isConstantTrue(*rule)) {
        where = Predicate::toSqlWhere(*rule, "tracks");
        sql += joinsBesideAlbums(*rule);
    }
    sql += " WHERE album.source = 0 AND album.frontcover_image_id IS NOT NULL";
    // The parentheses keep an OR inside the rule from escaping the source and cover conditions
    // before it.
    if (!where.text.empty()) sql += " AND (" + where.text + ")";
    sql += " GROUP BY album.album_id ORDER BY tracks.sort_binary_album LIMIT 6";
    auto statement = SqliteStatement::tryPrepare(db.connection(), sql);
    if (!statement) return {};
    bindSqlValues(*statement, where.values);
    return ids(*statement);
}

// A folder: the six covers first in album sort order among those of its rule-based and its
// manual playlists, wherever they lie below it.
std::vector<std::int64_t> folderCovers(LibraryDatabase& db, const Playlist& folder)
{
    std::vector<Playlist> below;
    // Playlists from nested folders arrive here in one flat list, so no recursion is needed.
    if (!folder.loadNonFolderDescendants(below)) return {};
    std::vector<Predicate> rules;
    std::string manual;
    for (const auto& playlist : below) {
        if (playlist.type == PlaylistType::smart) {
            // A smart playlist without a readable rule adds nothing, and the others still count.
            // Taken alone, one with no rule text selects every local album in ruleCovers.
            if (auto rule = ruleOf(playlist)) rules.push_back(std::move(*rule));
        } else if (playlist.type == PlaylistType::normal && playlist.playlistId) {
            // Row ids are integers, so they can stand in the SQL text itself, as in "7, 12".
            manual += (manual.empty() ? "" : ", ") + std::to_string(*playlist.playlistId);
        }
    }
    // Pairs of album sort key and image id; the key is kept so that the two queries' results can
    // be merged.
    std::vector<std::pair<std::string, std::int64_t>> covers;
    auto collect = [&](const std::string& sql, const SqlWhere& where) {
        auto statement = SqliteStatement::tryPrepare(db.connection(), sql);
        // A statement that cannot be prepared adds no covers, and those of the other query still
        // show.
        if (!statement) return;
        bindSqlValues(*statement, where.values);
        while (statement->stepResult() == SqliteCode::Row)
            covers.emplace_back(statement->columnBlob(1), statement->columnInt64(0));
    };
    // The rules' covers go in before the manual ones, and the stable sort below keeps that order
    // where sort keys are equal.
    if (!rules.empty()) {
        // Joining the rules with OR lets one statement serve them all, and its grouping gives an
        // album matched by several rules once.
        const Predicate rule = rules.size() == 1 ? rules.front() : Predicate(CompoundType::orPredicate, rules);
        const SqlWhere where = Predicate::toSqlWhere(rule, "tracks");
        collect("SELECT album.frontcover_image_id, tracks.sort_binary_album FROM albums album JOIN tracks ON "
                "tracks.album_id = album.album_id"
                    + joinsBesideAlbums(rule)
                    + " WHERE album.source = 0 AND album.frontcover_image_id IS NOT NULL AND (" + where.text
                    + ") GROUP BY album.album_id ORDER BY tracks.sort_binary_album LIMIT 6",
                where);
    }
    // Six rows from each query are enough: a cover behind six others in its own list cannot be
    // among the first six of the merged one. With 6 and 4 rows, the sort sees 10 and 6 remain.
    if (!manual.empty())
        collect("SELECT album.frontcover_image_id, tracks.sort_binary_album FROM tracks JOIN albums AS album ON "
                "tracks.album_id = album.album_id JOIN playlists_tracks plTr ON tracks.track_id = plTr.track_id "
                "WHERE plTr.playlist_id IN (" + manual + ") AND album.frontcover_image_id IS NOT NULL "
                "GROUP BY album.album_id ORDER BY tracks.sort_binary_album LIMIT 6",
                {});
    // Keys compare as unsigned bytes, a proper prefix first: what std::string's order does.
    std::stable_sort(covers.begin(), covers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> result;
    for (std::size_t i = 0; i < covers.size() && i < 6; ++i) result.push_back(covers[i].second);
    return result;
}

}  // namespace

// Picks one of three ways by type, all within a single database task: a fixed query for a plain
// playlist, its rule for a rule-based one, and a merge of both sorts for a folder. Other types,
// such as history or streaming playlists, have no covers here.
std::vector<std::int64_t> Playlist::coverImageIds() const
{
    if (!database || !playlistId) return {};
    LibraryDatabase& db = *database;
    // The lambda may capture by reference because runSync waits for it. Its return type is spelled
    // out since a bare {} gives nothing to deduce one from.
    return db.runSync([&]() -> std::vector<std::int64_t> {
        if (type == PlaylistType::normal) {
            // This text never varies, so the statement can be cached, while the rule and folder
            // queries are built anew for each call. It has no ORDER BY, so which six albums come
            // back, and in what order, is up to SQLite.
            auto statement = Platform::tryCachedStatement(
                db.connection(),
                "SELECT album.frontcover_image_id FROM albums AS album JOIN tracks ON tracks.album_id = "
                "album.album_id JOIN playlists_tracks plTr ON tracks.track_id = plTr.track_id WHERE plTr.playlist_id "
                "= ? AND album.frontcover_image_id IS NOT NULL GROUP BY album.album_id LIMIT 6");
            if (!statement) return {};
            statement->bindInt64(1, *playlistId);
            return ids(*statement);
        }
        if (isRuleBased(type)) return ruleCovers(db, *this);
        if (type == PlaylistType::folder) return folderCovers(db, *this);
        return {};
    });
}

}  // namespace Corvelane::Data
