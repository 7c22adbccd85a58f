#include "presenters/lists/TrashAndItunesQueries.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Controller {

namespace {

namespace Code = Platform::SqliteCode;

const char* trashColumn(std::int32_t key)
{
    switch (key) {
    case 0: return "title COLLATE NOCASE";
    case 1: return "artists_names COLLATE NOCASE";
    case 2: return "album_title COLLATE NOCASE";
    case 4: return "genre COLLATE NOCASE";
    case 5: return "composer_name COLLATE NOCASE";
    case 6: return "grouping COLLATE NOCASE";
    case 11: return "total_time_seconds";
    case 12: return "track_number";
    case 13: return "disc_number";
    case 22: return "sample_rate";
    case 23: return "bitdepth";
    case 31: return "location_rel_path COLLATE NOCASE";
    case 32: return "file_type COLLATE NOCASE";
    default: return nullptr;
    }
}

void appendRow(Data::LibraryDatabase& database, const Platform::SqliteStatement& statement, PositionedTracks& out)
{
    out.positions.push_back(static_cast<std::int64_t>(out.tracks.size()));
    out.tracks.push_back(Data::Track::fromRow(statement, &database));
}

}  // namespace

std::string trashOrderClause(const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors)
{
    std::string order;
    if (!descriptors) return order;
    for (const auto& descriptor : *descriptors) {
        const char* column = trashColumn(descriptor.key);
        if (!column) continue;
        order += order.empty() ? " ORDER BY " : ", ";
        order += column;
        order += descriptor.ascending ? " ASC" : " DESC";
    }
    return order;
}

bool queryTrashedTrackIds(Data::LibraryDatabase& database,
                          const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors,
                          std::vector<std::int64_t>& out)
{
    auto statement =
        Data::TrackSql::prepare(database.connection(), "SELECT track_id FROM trashed_tracks" + trashOrderClause(descriptors));
    if (!statement) return false;
    while (statement->stepResult() == Code::Row) out.push_back(statement->columnInt64(0));
    return true;
}

bool matchItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                              PositionedTracks& out)
{
    const std::string sql =
        "SELECT " + std::string(Data::Track::rowColumnList()) + " FROM tracks WHERE itunes_persistent_id = ?";
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    for (const auto id : persistentIds) {
        statement->bindInt64(1, id);
        if (statement->stepResult() == Code::Row) appendRow(database, *statement, out);
        statement->reset();
        statement->clearBindings();
    }
    return true;
}

bool sortItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                             const std::string& orderClause, PositionedTracks& out)
{
    const std::string sql = "SELECT " + std::string(Data::Track::rowColumnList()) +
                            " FROM tracks WHERE itunes_persistent_id IN (SELECT value FROM json_each(?1))" + orderClause;
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    statement->bindText(1, "[" + itunesIdList(persistentIds) + "]");
    int code;
    while ((code = statement->stepResult()) == Code::Row) appendRow(database, *statement, out);
    return code == Code::Done;
}

bool runTrackQuery(Data::LibraryDatabase& database, const std::string& sql, PositionedTracks& out)
{
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    while (statement->stepResult() == Code::Row) appendRow(database, *statement, out);
    return true;
}

std::string itunesIdList(const std::vector<std::int64_t>& persistentIds)
{
    std::string list;
    for (const auto id : persistentIds) {
        if (!list.empty()) list += ",";
        list += std::to_string(id);
    }
    return list;
}

}  // namespace Corvelane::Controller
