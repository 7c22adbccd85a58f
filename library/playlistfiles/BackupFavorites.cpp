// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/playlistfiles/BackupFavorites.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Corvelane::Data {

namespace {

using Platform::SqliteStatement;

// A missing member and a value of another type both give nothing, so a caller tests one optional.
// A JSON integer is a number too: 180 is read as 180.0.
std::optional<double> number(const JsonValue* value)
{
    if (!value || !value->IsNumber()) return std::nullopt;
    return value->GetDouble();
}

// The result owns its characters and does not point into the document. A missing key reads as
// nothing here, which callers treat as either a broken entry or an optional field.
std::optional<std::string> text(const JsonValue& item, std::string_view key)
{
    auto value = jsonString(jsonMember(item, key));
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

// Runs `body` for each object of the array member `key`, a batch of objects per task on the
// database thread inside one transaction: a backup of thousands of favourites must not pay a
// commit, and a hand-over, per entry. A batch whose commit fails throws, so that no lost
// favourite is taken for a restored one.
template <class Body>
void forEachItem(LibraryDatabase& database, const JsonValue& favorites, std::string_view key, Body body)
{
    const JsonValue* list = jsonMember(favorites, key);
    // A backup without this list, or with another type under the key, restores nothing for it and
    // reports nothing as missed.
    if (!jsonIsArray(list)) return;
    // These point into the parsed document, so `favorites` has to stay alive and unchanged until
    // the last batch has run.
    std::vector<const JsonValue*> items;
    for (const auto& item : list->GetArray())
        if (item.IsObject()) items.push_back(&item);
    constexpr std::size_t kBatch = 250;
    // With 600 objects the tasks cover the indexes 0 to 249, 250 to 499 and 500 to 599; the
    // std::min below keeps the last one inside the list.
    for (std::size_t first = 0; first < items.size(); first += kBatch) {
        database.runSync([&] {
            WriteScope scope(database, "backup_favorites");
            // The body calls runSync itself, through findAlbum and setFavoriteDate for example, so
            // this loop depends on runSync being callable from within a running database task.
            for (std::size_t i = first; i < std::min(items.size(), first + kBatch); ++i) body(*items[i]);
            // Earlier batches were committed in scopes of their own, so a failure here leaves
            // their dates stored.
            if (!scope.commit()) throw std::runtime_error("The favourites could not be stored: " + scope.error());
        });
    }
}

// `date` is in seconds since 1970, as the file gives it; the library keeps Julian days.
bool setFavoriteDate(LibraryDatabase& database, const char* sql, std::int64_t id, double date)
{
    // True means that the statement ran to its end, not that a row changed: an UPDATE whose id
    // matches no row also ends with Done. The callers therefore pass ids they have just looked up.
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(database.connection(), sql);
        if (!statement) return false;
        // Every statement handed in must have the date as its first placeholder and the id as its
        // second. In Julian days second 0 is 2440587.5, and second 86400 is 2440588.5.
        statement->bindDouble(1, TrackSql::toJulian(date)).bindInt64(2, id);
        return statement->stepResult() == Platform::SqliteCode::Done;
    });
}

// The query narrows the albums to those with a track in the given volume and folder; title and
// artists are then compared here, byte for byte. GROUP BY gives one row per album however many of
// its tracks lie there. get_album_artists is no SQLite built-in, so the connection must have it
// registered.
std::optional<std::int64_t> findAlbum(LibraryDatabase& database, const std::string& volume, const std::string& folder,
                                      const std::string& title, const std::string& artists)
{
    return database.runSync([&]() -> std::optional<std::int64_t> {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT album.album_id, album.title, get_album_artists(album.album_id) FROM albums album JOIN tracks ON "
            "tracks.album_id = album.album_id WHERE album.source = 0 AND tracks.location_dev_or_strmid = ? AND "
            "tracks.parent_folder = ? GROUP BY album.album_id ORDER BY tracks.sort_binary_album");
        // A statement that cannot be prepared looks like an album that was not found, so the
        // caller lists the item as missed.
        if (!statement) return std::nullopt;
        // The folder is compared with "=" and not with LIKE, so a "%" or "_" in its name has no
        // special meaning.
        statement->bindText(1, volume).bindText(2, FolderPrefix::exact(folder));
        // If several albums agree in title and artists, the first in the query's order is taken.
        while (statement->stepResult() == Platform::SqliteCode::Row)
            if (statement->columnText(1) == title && statement->columnText(2) == artists) return statement->columnInt64(0);
        return std::nullopt;
    });
}

// A track row at the wanted path with the wanted duration. Title and frames are kept because
// several tracks can share one file, and these tell them apart.
struct Candidate {
    std::int64_t id;
    std::string title;
    std::int64_t startFrame;
    std::int64_t lastFrame;
};

std::vector<Candidate> trackCandidates(LibraryDatabase& database, const std::string& volume, const std::string& path,
                                       double duration)
{
    return database.runSync([&] {
        std::vector<Candidate> found;
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT track_id, total_time_seconds, title, start_frame, last_frame FROM tracks WHERE source = 0 AND "
            "location_dev_or_strmid = ? AND parent_folder = ? AND location_rel_path = ?");
        if (!statement) return found;
        // The folder lets the volume-and-folder index find the rows.
        statement->bindText(1, volume).bindText(2, albumFolderOfPath(path)).bindText(3, path);
        // The duration is compared as an exact double, without tolerance: 180.5 in the backup does
        // not match 180.25 in the row.
        while (statement->stepResult() == Platform::SqliteCode::Row)
            if (statement->columnDouble(1) == duration)
                found.push_back({statement->columnInt64(0), statement->columnText(2), statement->columnInt64(3),
                                 statement->columnInt64(4)});
        return found;
    });
}

}  // namespace

// Three passes in a fixed order, each through forEachItem: look the item up, store its date, or
// add it to the missed list of its kind. The lambdas fill those lists by reference, in the order
// of the backup. Favourites of the library that the backup does not mention are left as they are.
void restoreBackupFavorites(LibraryDatabase& database, const JsonValue& favorites,
                            const std::function<void(std::int64_t phase)>& progress,
                            const std::function<void(std::vector<MissedBackupItem>, std::vector<MissedBackupItem>,
                                                     std::vector<MissedBackupItem>)>& completion)
{
    std::vector<MissedBackupItem> missedAlbums, missedArtists, missedTracks;

    progress(0);
    forEachItem(database, favorites, "albums", [&](const JsonValue& item) {
        const auto title = text(item, "title");
        const auto date = number(jsonMember(item, "favoritedAt"));
        const auto volume = text(item, "parentDeviceUuid");
        const auto folder = text(item, "parentFolder");
        const auto artists = text(item, "artists");
        // An entry that lacks one of these fields cannot be looked up and is passed over; it does
        // not appear among the missed albums either. The path read below is optional.
        if (!title || !date || !volume || !folder || !artists) return;
        auto album = findAlbum(database, *volume, *folder, *title, *artists);
        // The recorded volume comes first. If it has no match, the volume that holds the parent
        // path now is tried with the same folder, title and artists, so an album on a volume with
        // a new identifier can still be found.
        if (const auto path = text(item, "parentPath"); !album && path) {
            const std::string current = Util::volumeUuidForPath(*path, false);
            if (!current.empty()) album = findAlbum(database, current, *folder, *title, *artists);
        }
        // A date that could not be written counts as missed, just like an album that was not
        // found.
        if (!album || !setFavoriteDate(database, "UPDATE albums SET favorite_date = ? WHERE album_id = ?", *album, *date))
            missedAlbums.push_back({*title, *artists});
    });

    progress(1);
    forEachItem(database, favorites, "artists", [&](const JsonValue& item) {
        const auto name = text(item, "name");
        const auto date = number(jsonMember(item, "favoritedAt"));
        if (!name || !date) return;
        // NOCASE folds the ASCII letters alone: "ARIA" finds "aria", but "É" does not find "é".
        // Among several matches the lowest id wins, which makes the choice repeatable.
        const auto artist = database.runSync([&]() -> std::optional<std::int64_t> {
            auto statement = Platform::tryCachedStatement(
                database.connection(),
                "SELECT artist_id FROM artists WHERE source = 0 AND name = ? COLLATE NOCASE ORDER BY artist_id LIMIT 1");
            if (!statement) return std::nullopt;
            statement->bindText(1, *name);
            if (statement->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
            return statement->columnInt64(0);
        });
        // An artist has nothing but a name to show, so the detail of a missed one stays empty.
        if (!artist || !setFavoriteDate(database, "UPDATE artists SET favorite_date = ? WHERE artist_id = ?", *artist,
                                        *date))
            missedArtists.push_back({*name, {}});
    });

    progress(2);
    forEachItem(database, favorites, "tracks", [&](const JsonValue& item) {
        const auto title = text(item, "title");
        const auto date = number(jsonMember(item, "favoritedAt"));
        const auto duration = number(jsonMember(item, "duration"));
        const auto volume = text(item, "deviceUuid");
        const auto path = text(item, "relPath");
        if (!title || !date || !duration || !volume || !path) return;
        // The path has two uses: it finds the current volume for the second lookup, and it is the
        // detail shown for a missed track. An entry without it is still looked up once.
        const std::string localPath = text(item, "localPath").value_or("");
        const JsonValue* start = jsonMember(item, "startFrame");
        const JsonValue* last = jsonMember(item, "lastFrame");
        // Frames decide only if both are present as unsigned integers; a negative or fractional
        // value sends the choice below to the title.
        const bool haveFrames = start && last && start->IsUint64() && last->IsUint64();

        auto candidates = trackCandidates(database, *volume, *path, *duration);
        if (candidates.empty() && !localPath.empty()) {
            const std::string current = Util::volumeUuidForPath(localPath, false);
            if (!current.empty()) candidates = trackCandidates(database, current, *path, *duration);
        }
        std::optional<std::int64_t> taken;
        // A single candidate is taken without a look at title or frames, so a track retitled since
        // the backup still gets its date back.
        if (candidates.size() == 1) {
            taken = candidates.front().id;
        } else {
            // With candidates at frames 0 to 1000 and 1000 to 2000, a backup entry with 1000 and
            // 2000 takes the second. The first match ends the search; if none matches, `taken`
            // stays empty and the track is listed as missed.
            for (const auto& c : candidates) {
                const bool match = haveFrames ? static_cast<std::uint64_t>(c.startFrame) == start->GetUint64() &&
                                                    static_cast<std::uint64_t>(c.lastFrame) == last->GetUint64()
                                              : c.title == *title;
                if (match) {
                    taken = c.id;
                    break;
                }
            }
        }
        if (!taken || !setFavoriteDate(database, "UPDATE tracks SET favorite_date = ? WHERE track_id = ?", *taken, *date))
            missedTracks.push_back({*title, localPath});
    });

    // Runs once after the third pass, also when all three lists are empty.
    completion(missedAlbums, missedArtists, missedTracks);
}

// Rows are appended, so pairs already in `artists` stay in front of the new ones.
bool listArtistsWithPictures(Platform::SqliteConnection& connection,
                             std::vector<std::pair<std::string, std::int64_t>>& artists)
{
    auto statement =
        SqliteStatement::tryPrepare(connection, "SELECT name, image_id FROM artists WHERE image_id IS NOT NULL AND source = 0");
    if (!statement) return true;
    while (statement->stepResult() == Platform::SqliteCode::Row)
        artists.emplace_back(statement->columnText(0), statement->columnInt64(1));
    return true;
}

}  // namespace Corvelane::Data
