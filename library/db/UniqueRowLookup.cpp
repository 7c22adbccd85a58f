// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/UniqueRowLookup.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace Corvelane::Data {

namespace {

// Shared ending of the three single-row look-ups: the first column of the first row, or nullopt
// when no row matches. The statement must already have its parameters bound.
std::optional<std::int64_t> firstId(Platform::SqliteStatement& statement)
{
    if (!statement.step()) return std::nullopt;
    return statement.columnInt64(0);
}

}  // namespace

// `service_id IS ?` makes a local track findable: with nullopt bound as NULL, `IS` is true for a
// NULL column, where `=` would give NULL and match nothing. The other four values have no optional
// form, so plain equality serves.
std::optional<std::int64_t> findTrackRow(Platform::SqliteConnection& connection, std::optional<std::int64_t> serviceId,
                                         std::string_view deviceOrStreamingId, std::string_view relativePath,
                                         std::int64_t source, std::int64_t startFrame)
{
    auto statementLoan = connection.cachedStatement("SELECT track_id FROM tracks WHERE service_id IS ? AND location_dev_or_strmid = ? AND location_rel_path = ? "
        "AND source = ? AND start_frame = ? LIMIT 1");
    // The loan stays in a named variable because this reference points into it and must not
    // outlive it.
    Platform::SqliteStatement& statement = *statementLoan;
    // Read in place: the statement's bindings are cleared before this returns.
    statement.bindOptionalInt64(1, serviceId).bindTextInPlace(2, deviceOrStreamingId).bindTextInPlace(3, relativePath);
    statement.bindInt64(4, source).bindInt64(5, startFrame);
    return firstId(statement);
}

// Both bounds are inclusive. From "Music/A" to "Music/B", the path "Music/Abba/1.flac" is found
// and so is "Music/B" itself, but "Music/Bach.flac" sorts after the upper bound and is left out.
std::vector<std::pair<std::string, std::int64_t>> trackLocationsBetween(Platform::SqliteConnection& connection,
                                                                       std::string_view deviceId, std::string_view first,
                                                                       std::string_view last, std::int64_t source,
                                                                       std::int64_t limit)
{
    // service_id IS NULL as written: the index's first column, as an equality the planner sees.
    auto statementLoan = connection.cachedStatement("SELECT location_rel_path, start_frame FROM tracks WHERE service_id IS "
                                                    "NULL AND location_dev_or_strmid = ? AND location_rel_path >= ? AND "
                                                    "location_rel_path <= ? AND source = ? LIMIT ?");
    Platform::SqliteStatement& statement = *statementLoan;
    // The three texts are read from the caller's memory while the rows are stepped, so the views
    // have to stay valid until the loop ends.
    statement.bindTextInPlace(1, deviceId).bindTextInPlace(2, first).bindTextInPlace(3, last);
    // SQLite takes a negative LIMIT as no limit.
    statement.bindInt64(4, source).bindInt64(5, limit);
    std::vector<std::pair<std::string, std::int64_t>> rows;
    // The query has no ORDER BY, so callers must not count on an order. A path can come back
    // several times, once for each start frame stored under it.
    while (statement.step())
        rows.emplace_back(statement.columnText(0), statement.columnInt64(1));
    return rows;
}

// Both ids may be absent, so both are compared with IS: an artist without service and streaming id
// is found by name and source, and does not match a service's artist of the same name.
std::optional<std::int64_t> findArtistRow(Platform::SqliteConnection& connection, std::string_view name,
                                          std::optional<std::int64_t> serviceId,
                                          std::optional<std::int64_t> streamingId, std::int64_t source)
{
    auto statementLoan = connection.cachedStatement("SELECT artist_id FROM artists WHERE name = ? AND service_id IS ? AND "
                                        "streaming_id IS ? AND source = ? LIMIT 1");
    Platform::SqliteStatement& statement = *statementLoan;
    statement.bindText(1, name).bindOptionalInt64(2, serviceId).bindOptionalInt64(3, streamingId);
    statement.bindInt64(4, source);
    return firstId(statement);
}

// A missing disc or track number is not a wildcard: nullopt finds rows whose column is NULL, while
// disc 1 finds disc 1 alone. Source and start frame play no part in this key.
std::optional<std::int64_t> findTrashedTrackRow(Platform::SqliteConnection& connection, std::string_view deviceUuid,
                                                std::string_view relativePath, std::optional<std::int64_t> discNumber,
                                                std::optional<std::int64_t> trackNumber)
{
    auto statementLoan = connection.cachedStatement("SELECT track_id FROM trashed_tracks WHERE location_dev_uuid = ? AND "
                                        "location_rel_path = ? AND disc_number IS ? AND track_number IS ? LIMIT 1");
    Platform::SqliteStatement& statement = *statementLoan;
    statement.bindText(1, deviceUuid).bindText(2, relativePath).bindOptionalInt64(3, discNumber);
    statement.bindOptionalInt64(4, trackNumber);
    return firstId(statement);
}

}  // namespace Corvelane::Data
