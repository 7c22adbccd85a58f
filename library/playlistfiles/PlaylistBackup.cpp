// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/playlistfiles/PlaylistBackup.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Paths.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <stdexcept>

namespace Corvelane::Data {

namespace {

// Service names of backup entries; they differ from the words of M3U files on purpose.
constexpr std::array<const char*, 3> kServiceNames{"qobuz", "hraStreaming", "tidal"};

// The one way out of playlistItemFromJson for an unusable entry. importJson catches
// std::runtime_error for each entry and goes on with the next, so an exception type outside that
// family would end the import instead.
[[noreturn]] void refuseEntry()
{
    throw std::runtime_error("Unable to construct from JSON object");
}

// A negative number and one with a fraction give nothing, the same as a missing member. Callers
// decide whether that refuses the entry or falls back to 0.
std::optional<std::uint64_t> unsignedOf(const JsonValue* value)
{
    if (!value || !value->IsUint64()) return std::nullopt;
    return value->GetUint64();
}

// Writes a key with its value, so the writer must be inside an open object.
void writeText(JsonWriter& writer, const char* key, std::string_view text)
{
    writer.Key(key);
    writeJsonText(writer, text);
}

}  // namespace

void writeBackupFrameRange(const Track& track, JsonWriter& writer)
{
    // A track that covers its whole file writes no range: with a length of 1000, frames 0 to 1000
    // are left out and 0 to 500 are written. The comparison is unsigned, so a last frame of -1
    // becomes the greatest value and counts as the end of the file.
    if (track.startFrame == 0 &&
        static_cast<std::uint64_t>(track.lastFrame) >= static_cast<std::uint64_t>(track.lengthFrames))
        return;
    writer.Key("startFrame");
    writer.Uint64(static_cast<std::uint64_t>(track.startFrame));
    writer.Key("lastFrame");
    writer.Uint64(static_cast<std::uint64_t>(track.lastFrame));
}

// Position, title, duration and a known source are required of each entry. What else is required
// depends on how the track is found again: a service and its id, a radio or podcast id, or a local
// path. Throws std::runtime_error if something required is missing.
PlaylistItem playlistItemFromJson(const JsonValue& value)
{
    PlaylistItem item;
    const auto position = unsignedOf(jsonMember(value, "position"));
    const auto title = jsonString(jsonMember(value, "title"));
    const JsonValue* duration = jsonMember(value, "duration");
    const auto sourceName = jsonString(jsonMember(value, "source"));
    const auto source = sourceName ? objectSourceFromName(*sourceName) : std::nullopt;
    if (!position || !title || !duration || !duration->IsNumber() || !source) refuseEntry();
    item.position = *position;
    item.title = std::string(*title);
    item.duration = duration->GetDouble();
    item.source = *source;
    const auto streamingId = jsonString(jsonMember(value, "streamingId"));
    // A service decides before the source does: an entry that names one needs a known name and an
    // id, and its local path is not read.
    if (const auto service = jsonString(jsonMember(value, "service"))) {
        std::optional<Streaming::Service> found;
        // The index in kServiceNames is used as the enum value here, and toJson does the reverse,
        // so the order of the names must follow Streaming::Service.
        for (std::size_t i = 0; i < kServiceNames.size(); ++i)
            if (*service == kServiceNames[i]) found = static_cast<Streaming::Service>(i);
        if (!found || !streamingId) refuseEntry();
        item.service = found;
        item.streamingId = std::string(*streamingId);
    } else if (item.source == ObjectSource::radio || item.source == ObjectSource::podcast) {
        if (!streamingId) refuseEntry();
        item.streamingId = std::string(*streamingId);
    } else {
        const auto localPath = jsonString(jsonMember(value, "localPath"));
        if (!localPath) refuseEntry();
        item.localPath = std::string(*localPath);
    }
    // The frames are optional because writeBackupFrameRange leaves them out for whole files; 0 and
    // 0 then stand for no range.
    item.startFrame = unsignedOf(jsonMember(value, "startFrame")).value_or(0);
    item.lastFrame = unsignedOf(jsonMember(value, "lastFrame")).value_or(0);
    return item;
}

// Writes one object for the playlist and, by recursion, its children inside it. A streaming
// playlist writes nothing at all, and its children are left out with it, so a caller must not have
// written a key for it beforehand.
void PlaylistBackup::toJson(BackupPlaylist& playlist, JsonWriter& writer)
{
    if (playlist.isStreaming) return;
    writer.StartObject();
    writeText(writer, "title", playlist.title);
    if (!playlist.description.empty()) writeText(writer, "description", playlist.description);
    if (playlist.imageId) {
        ImageRecord image(m_database);
        // The key is written after the image has loaded, since a key without a value would break
        // the JSON. A picture that cannot be loaded is simply left out.
        if (image.load(*playlist.imageId)) {
            writer.Key("image");
            image.toJson(writer);
        }
    }
    writeText(writer, "type", playlistTypeName(playlist.type));
    if (playlist.predicateText) {
        try {
            // The rules are parsed before their key is written, for the same reason. Rules that
            // cannot be parsed are left out, and the rest of the playlist is still saved.
            const Predicate rules = Predicate::fromJsonText(*playlist.predicateText);
            writer.Key("predicate");
            Predicate::toJson(rules, writer);
        } catch (const std::runtime_error&) {
        }
    }
    if (!playlist.filterBrowser.empty()) {
        writer.Key("filterBrowser");
        writer.StartArray();
        for (const auto& criterion : playlist.filterBrowser) criterion.toJson(writer);
        writer.EndArray();
    }
    writer.Key("isFilterBrowserExpanded");
    writer.Bool(playlist.filterBrowserExpanded);
    // A playlist without an entry list has no "tracks" member, while one with an empty list has an
    // empty array.
    if (playlist.entries) {
        writer.Key("tracks");
        writer.StartArray();
        for (auto& [position, track] : *playlist.entries) {
            writer.StartObject();
            writer.Key("position");
            writer.Uint64(position);
            writeText(writer, "title", track.title);
            writer.Key("duration");
            writer.Double(track.totalTime);
            writeText(writer, "source", objectSourceName(track.objectSource));
            // A track with a service is named by that service and gets no local path; for any
            // other the path is written if fileLocation finds one.
            if (track.service) {
                const auto index = static_cast<std::size_t>(*track.service);
                writeText(writer, "service", index < kServiceNames.size() ? kServiceNames[index] : "");
            } else if (const auto location = track.fileLocation()) {
                writeText(writer, "localPath", Util::fileUrlToPath(*location));
            }
            // This adds the identifiers to the service or path written above. playlistItemFromJson
            // needs the "streamingId" for services, radio and podcasts.
            switch (track.objectSource) {
            case ObjectSource::radio:
            case ObjectSource::podcast:
                writeText(writer, "streamingId", track.locationDevOrStreamingId);
                if (!track.locationRelPath.empty()) writeText(writer, "relativePath", track.locationRelPath.string());
                break;
            case ObjectSource::streamingTemp:
                writeText(writer, "streamingId", track.locationDevOrStreamingId);
                break;
            case ObjectSource::library:
                writeText(writer, "deviceUuid", track.locationDevOrStreamingId);
                writeText(writer, "relativePath", track.locationRelPath.string());
                writeText(writer, "mbid", track.mbid);
                break;
            default:
                break;
            }
            writeBackupFrameRange(track, writer);
            writer.EndObject();
        }
        writer.EndArray();
    }
    // Each child is a complete playlist object inside its parent, which is how countEntries and
    // importJson walk it again.
    if (!playlist.children.empty()) {
        writer.Key("children");
        writer.StartArray();
        for (auto& child : playlist.children) toJson(child, writer);
        writer.EndArray();
    }
    writer.EndObject();
}

// Gives the number of playlists and of track entries, the value itself included: a folder with two
// playlists of 10 and 5 tracks gives 3 and 15. The JSON is counted as it stands, so items that
// importJson passes over are included, and its running counts can end below these totals.
std::pair<std::uint64_t, std::uint64_t> PlaylistBackup::countEntries(const JsonValue& value)
{
    if (!value.IsObject()) return {0, 0};
    std::pair<std::uint64_t, std::uint64_t> counts{1, jsonArraySize(jsonMember(value, "tracks"))};
    if (const JsonValue* children = jsonMember(value, "children"); jsonIsArray(children)) {
        for (const auto& child : children->GetArray()) {
            const auto [playlists, entries] = countEntries(child);
            counts.first += playlists;
            counts.second += entries;
        }
    }
    return counts;
}

// Imports one playlist and then its children, depth first. The row is inserted before anything
// else because the tracks and the children refer to its id. The counters and the missing list are
// shared by the whole recursion, so each progress call reports the state of the entire import.
void PlaylistBackup::importJson(const JsonValue& value, std::optional<std::int64_t> parentId,
                                std::uint64_t totalPlaylists, std::uint64_t& playlistsDone, std::uint64_t totalTracks,
                                std::uint64_t& tracksDone, std::vector<PlaylistItem>& missing,
                                const std::shared_ptr<std::atomic<bool>>& cancel,
                                const PlaylistImportProgress& progress)
{
    progress(1, totalPlaylists, playlistsDone, totalTracks, tracksDone, missing.size());
    const auto title = jsonString(jsonMember(value, "title"));
    const auto typeName = jsonString(jsonMember(value, "type"));
    // Without a title or a type the value is passed over together with its children, and
    // playlistsDone does not move.
    if (!value.IsObject() || !title || !typeName) return;
    // An unknown type name is read as a normal playlist, so its tracks are still imported.
    PlaylistType type = playlistTypeFromName(*typeName).value_or(PlaylistType::normal);
    const auto description = jsonString(jsonMember(value, "description"));
    std::optional<std::string> rules;
    // Readable rules make the playlist smart whatever its "type" says. If they cannot be read, the
    // type from the backup stays and the column is set to NULL.
    if (const JsonValue* predicate = jsonMember(value, "predicate"); jsonIsObject(predicate)) {
        try {
            rules = Predicate::toJsonText(Predicate::fromJson(*predicate));
            type = PlaylistType::smart;
        } catch (const std::runtime_error&) {
        }
    }
    std::optional<std::string> criteriaText;
    if (const JsonValue* criteria = jsonMember(value, "filterBrowser"); jsonIsArray(criteria)) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartArray();
        // An element that cannot be read is left out and the others are kept. An array with no
        // readable element is stored as "[]", while a backup without the member stores NULL.
        for (const auto& element : criteria->GetArray()) {
            try {
                FilterBrowserCriterion::fromJson(element).toJson(writer);
            } catch (const std::runtime_error&) {
            }
        }
        writer.EndArray();
        criteriaText = std::string(buffer.GetString(), buffer.GetSize());
    }
    const JsonValue* expanded = jsonMember(value, "isFilterBrowserExpanded");
    // Only a JSON true counts; a missing member or a value of another type means collapsed.
    const bool isExpanded = expanded && expanded->IsTrue();

    // The picture and the playlist row are stored in one task on the database thread, with the
    // picture first because the row needs its id.
    const auto playlistId = m_database.runSync([&]() -> std::optional<std::int64_t> {
        std::optional<std::int64_t> imageId;
        if (const JsonValue* image = jsonMember(value, "image"); jsonIsObject(image)) {
            try {
                ImageRecord record = ImageRecord::fromJson(m_database, *image);
                record.image_id.reset();  // an id of the library that wrote the backup
                // save fills in the id the image has in this library. If the picture cannot be
                // read or saved, the playlist is inserted without one.
                if (record.save()) imageId = record.image_id;
            } catch (const std::exception&) {
            }
        }
        auto insert = Platform::SqliteStatement::tryPrepare(
            m_database.connection(),
            "INSERT INTO playlists (title, type, description, image_id, predicate, filter_browser, "
            "is_browser_expanded, parent_id, playlist_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!insert) return std::nullopt;
        // Past the library's own rows held for the start's check, SQLite's choice otherwise.
        insert->bindOptionalInt64(9, m_database.newPlaylistIdPastHeld());
        insert->bindText(1, *title).bindInt64(2, static_cast<std::int64_t>(type));
        // A description missing from the backup is stored as NULL, which keeps it apart from an
        // empty one.
        if (description) insert->bindText(3, *description); else insert->bindNull(3);
        insert->bindOptionalInt64(4, imageId);
        if (rules) insert->bindText(5, *rules); else insert->bindNull(5);
        if (criteriaText) insert->bindText(6, *criteriaText); else insert->bindNull(6);
        insert->bindInt64(7, isExpanded ? 1 : 0).bindOptionalInt64(8, parentId);
        if (insert->stepResult() != Platform::SqliteCode::Done) return std::nullopt;
        // This has to be read right after the insert and in the same task, since a later insert on
        // the connection would change it.
        return m_database.connection().lastInsertRowid();
    });
    // Without its row the playlist's entries and children have nowhere to go.
    if (!playlistId) return;

    // `type` may have become smart above, so a playlist with readable rules does not take over the
    // tracks listed in its backup.
    if (const JsonValue* tracks = jsonMember(value, "tracks"); type == PlaylistType::normal && jsonIsArray(tracks)) {
        std::vector<PlaylistItem> items;
        items.reserve(tracks->Size());
        for (const auto& element : tracks->GetArray()) {
            // A refused entry is dropped here, before the resolution, and is not added to
            // `missing`.
            try {
                items.push_back(playlistItemFromJson(element));
            } catch (const std::runtime_error&) {
            }
        }
        // The playlist's row is already stored at this point, so a cancelled import leaves it in
        // the library without tracks.
        if (cancel && cancel->load()) return;
        std::vector<std::int64_t> ids;
        // `missing` already holds the entries of earlier playlists. With 4 from before and 2 given
        // for this one, the callback reports 6.
        const std::uint64_t missingBefore = missing.size();
        resolvePlaylistItems(
            ids, items, missing, m_database, m_clients, cancel,
            [&](std::uint64_t, std::uint64_t resolved, std::uint64_t given) {
                progress(1, totalPlaylists, playlistsDone, totalTracks, tracksDone + resolved, missingBefore + given);
            },
            m_options);
        m_database.runSync([&] {
            WriteScope scope(m_database, "playlist_saveTracks");
            auto add = Platform::SqliteStatement::tryPrepare(
                m_database.connection(), "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (?, ?, ?)");
            if (!scope.opened() || !add) return;
            // The position stored is the index in `ids`, so the rows run 0, 1, 2 without gaps; the
            // "position" member of the backup is not used here.
            for (std::size_t i = 0; i < ids.size(); ++i) {
                add->bindInt64(1, *playlistId).bindInt64(2, static_cast<std::int64_t>(i)).bindInt64(3, ids[i]);
                // Leaving here skips the commit at the end, which is the only one for these rows.
                if (add->stepResult() != Platform::SqliteCode::Done) return;
                // SQLite refuses new values for a statement that has been stepped and not reset.
                add->reset();
            }
            scope.commit();
        });
        // Entries that could not be found are not part of this count; progress gets them
        // separately, as the size of `missing`.
        tracksDone += ids.size();
    }
    ++playlistsDone;
    progress(1, totalPlaylists, playlistsDone, totalTracks, tracksDone, missing.size());
    // Children are imported for every type of playlist, with the new row as their parent. The flag
    // is tested before each child, and playlists stored up to then remain.
    if (const JsonValue* children = jsonMember(value, "children"); jsonIsArray(children)) {
        for (const auto& child : children->GetArray()) {
            if (cancel && cancel->load()) return;
            importJson(child, playlistId, totalPlaylists, playlistsDone, totalTracks, tracksDone, missing, cancel,
                       progress);
        }
    }
}

}  // namespace Corvelane::Data
