// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Look-ups of the row a table's uniqueness rule stands for, with NULL matching NULL. SQLite's
// UNIQUE treats NULLs as distinct, so local rows (no service, no disc number) would never
// collide: the record code looks a row up with these before it inserts one. Database thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

// TRACKS: (service_id, location_dev_or_strmid, location_rel_path, source, start_frame).
std::optional<std::int64_t> findTrackRow(Platform::SqliteConnection& connection, std::optional<std::int64_t> serviceId,
                                         std::string_view deviceOrStreamingId, std::string_view relativePath,
                                         std::int64_t source, std::int64_t startFrame);

// The locations (path, start frame) of the TRACKS rows without a service on one volume and
// source whose path lies from `first` to `last` in the column's byte order: what findTrackRow
// would find for every path of that range, in one read of the rule's index. At most `limit`
// rows; a caller given `limit` rows may not have them all.
std::vector<std::pair<std::string, std::int64_t>> trackLocationsBetween(Platform::SqliteConnection& connection,
                                                                       std::string_view deviceId, std::string_view first,
                                                                       std::string_view last, std::int64_t source,
                                                                       std::int64_t limit);

// ARTISTS: (name, service_id, streaming_id, source).
std::optional<std::int64_t> findArtistRow(Platform::SqliteConnection& connection, std::string_view name,
                                          std::optional<std::int64_t> serviceId,
                                          std::optional<std::int64_t> streamingId, std::int64_t source);

// TRASHED_TRACKS: (location_dev_uuid, location_rel_path, disc_number, track_number).
std::optional<std::int64_t> findTrashedTrackRow(Platform::SqliteConnection& connection, std::string_view deviceUuid,
                                                std::string_view relativePath, std::optional<std::int64_t> discNumber,
                                                std::optional<std::int64_t> trackNumber);

}  // namespace Corvelane::Data
