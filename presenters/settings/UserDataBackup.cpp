// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/UserDataBackup.h"

#include "foundation/log/Log.h"
#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/BackupFavorites.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/playlistfiles/UserDataRestoreMark.h"
#include "library/playlists/Playlist.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

using Data::JsonValue;
using Data::JsonWriter;

// Every failed read of favourite rows ends here, so an unreadable table aborts the backup with an
// exception instead of producing a file that looks complete but has fewer favourites.
[[noreturn]] void failBackupRead()
{
    throw std::runtime_error("The library could not be read for the backup");
}

// The length is passed along with the pointer, so the text needs no terminating zero and may
// contain zero bytes; the key, a plain C string, does need one.
void writeBackupText(JsonWriter& writer, const char* key, std::string_view text)
{
    writer.Key(key);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// (date in seconds since 1970, id) of the favourites of one table that are not streaming
// items, oldest first.
std::vector<std::pair<double, std::int64_t>> backupFavoriteRows(Data::LibraryDatabase& database, const char* sql)
{
    // The caller's SQL has to put the Julian favourite date in column 0 and the row id in column
    // 1, and has to do the filtering and sorting itself, since rows are kept in the order they
    // come. The whole list is read in one database task, so callers loop over it later without
    // holding a statement open.
    return database.runSync([&] {
        std::vector<std::pair<double, std::int64_t>> rows;
        auto statement = Platform::SqliteStatement::tryPrepare(database.connection(), sql);
        if (!statement) failBackupRead();
        int code;
        while ((code = statement->stepResult()) == Platform::SqliteCode::Row)
            rows.emplace_back(Data::TrackSql::julianToSeconds(statement->columnDouble(0)), statement->columnInt64(1));
        // The loop stops at the first code that is not Row. Only Done means the end of the table;
        // any other code is an error met part-way, and returning the rows read so far would pass
        // off a shortened list as the full one.
        if (code != Platform::SqliteCode::Done) failBackupRead();
        return rows;
    });
}

void writeBackupPictures(Data::LibraryDatabase& database, JsonWriter& writer)
{
    // Names and image ids are collected first and each image is read later by id, so the list does
    // not hold the picture data of all artists at once.
    std::vector<std::pair<std::string, std::int64_t>> artists;
    database.runSync([&] { return Data::listArtistsWithPictures(database.connection(), artists); });
    writer.Key("artistsPictures");
    writer.StartArray();
    for (const auto& [name, imageId] : artists) {
        // Encoded straight from the stored bytes; a picture whose row went away meanwhile
        // leaves no entry.
        const bool written = Data::ImageRecord::writeStoredJson(database, imageId, writer, [&] {
            writer.StartObject();
            writeBackupText(writer, "name", name);
            writer.Key("picture");
        });
        // The object is opened inside the callback, so it may be closed only when the image was
        // really written; closing it regardless would unbalance the JSON writer.
        if (written) writer.EndObject();
    }
    writer.EndArray();
}

void writeBackupAlbums(Data::LibraryDatabase& database, JsonWriter& writer)
{
    const auto rows = backupFavoriteRows(
        database, "SELECT favorite_date, album_id FROM albums WHERE albums.favorite_date IS NOT NULL AND "
                  "albums.source != 1 ORDER BY albums.favorite_date");
    // Loaded once before the loop, as the same folder list serves all the albums.
    const auto folders = Data::WatchedFolders::load(&database);
    writer.Key("albums");
    writer.StartArray();
    for (const auto& row : rows) {
        Data::Album album(&database);
        // The ids were listed earlier, so the album is read again: one that was deleted or is no
        // longer a favourite by now is left out. For the same reason the date written below is the
        // reloaded one, not the one in the row.
        if (!album.reload(row.second) || !album.favoritedDate) continue;
        writer.StartObject();
        writeBackupText(writer, "title", album.title);
        writer.Key("favoritedAt");
        writer.Double(*album.favoritedDate);
        writeBackupText(writer, "artists", album.artistsText(false));
        writeBackupText(writer, "parentDeviceUuid", album.parentDeviceOrStreamingId);
        writeBackupText(writer, "parentFolder", album.parentFolder);
        // The first watched folder on the album's device supplies the absolute path, and the break
        // keeps "parentPath" from being written twice. With no folder on that device the member is
        // simply absent, while the device and relative folder above are written in either case.
        for (const auto& folder : folders) {
            if (folder.device_uuid != album.parentDeviceOrStreamingId) continue;
            writeBackupText(writer, "parentPath", Data::WatchedFolders::joinPath(folder.mount_point, album.parentFolder));
            break;
        }
        writer.EndObject();
    }
    writer.EndArray();
}

void writeBackupArtists(Data::LibraryDatabase& database, JsonWriter& writer)
{
    // Artists are backed up by name and date alone, so both come straight from the query and no
    // object is reloaded per row as is done for albums and tracks.
    struct FavoriteArtist {
        double date;
        std::string name;
    };
    const auto artists = database.runSync([&] {
        std::vector<FavoriteArtist> rows;
        auto statement = Platform::SqliteStatement::tryPrepare(
            database.connection(), "SELECT favorite_date, artist_id, name FROM artists WHERE favorite_date IS NOT NULL "
                                   "AND source != 1 ORDER BY favorite_date");
        if (!statement) failBackupRead();
        int code;
        while ((code = statement->stepResult()) == Platform::SqliteCode::Row)
            rows.push_back({Data::TrackSql::julianToSeconds(statement->columnDouble(0)), statement->columnText(2)});
        if (code != Platform::SqliteCode::Done) failBackupRead();
        return rows;
    });
    writer.Key("artists");
    writer.StartArray();
    for (const auto& artist : artists) {
        writer.StartObject();
        writeBackupText(writer, "name", artist.name);
        writer.Key("favoritedAt");
        writer.Double(artist.date);
        writer.EndObject();
    }
    writer.EndArray();
}

// The date is passed in because it comes from the favourites list, already converted to seconds.
// The track is taken by non-const reference since looking up its file can change it.
void writeBackupTrack(Data::Track& track, double date, JsonWriter& writer)
{
    // Asked first: a file found at another place updates the stored location read below.
    const auto location = track.fileLocation();
    writer.StartObject();
    writeBackupText(writer, "title", track.title);
    writer.Key("favoritedAt");
    writer.Double(date);
    writer.Key("duration");
    writer.Double(track.totalTime);
    // Adds its members to the object that is open at this point, so it has to stay between
    // StartObject and EndObject.
    Data::writeBackupFrameRange(track, writer);
    writeBackupText(writer, "deviceUuid", track.locationDevOrStreamingId);
    writeBackupText(writer, "relPath", track.locationRelPath.string());
    // Written only when the file was located; otherwise the entry still carries the device and
    // relative path.
    if (location) writeBackupText(writer, "localPath", Util::fileUrlToPath(*location));
    writer.EndObject();
}

void writeBackupTracks(Data::LibraryDatabase& database, JsonWriter& writer)
{
    const auto rows = backupFavoriteRows(
        database, "SELECT tracks.favorite_date, tracks.track_id FROM tracks WHERE tracks.favorite_date IS NOT NULL "
                  "AND tracks.source != 1 ORDER BY tracks.favorite_date");
    writer.Key("tracks");
    writer.StartArray();
    // Read in batches: one hand-over to the database thread per batch, not per track.
    constexpr std::size_t kBatch = 500;
    // With 1200 favourites the batches are rows 0 to 499, 500 to 999 and 1000 to 1199; the minimum
    // below cuts the last one short.
    for (std::size_t first = 0; first < rows.size(); first += kBatch) {
        const std::size_t last = std::min(rows.size(), first + kBatch);
        std::vector<Data::Track> batch;
        batch.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            // Each track starts out holding just its id, which is what the bulk reload goes by.
            batch.emplace_back(&database);
            batch.back().track_id = rows[i].second;
        }
        // Rows gone meanwhile are dropped from the batch, which keeps its order.
        if (!database.runSync([&] { return Data::Track::reloadTracks(batch, 0, batch.size(), &database); }))
            failBackupRead();
        // Walks the id list alongside the batch to find each track's date. If rows hold ids 7, 8,
        // 9 and 8 has been deleted, the batch is 7, 9: track 9 moves past the row of 8 and gets
        // its own date. Pairing by index would give it the date of 8. This works only while both
        // lists are in the same order.
        std::size_t row = first;
        for (auto& track : batch) {
            while (row < last && rows[row].second != track.track_id) ++row;
            // No row is left to match, so the remaining tracks have no date to write; the check
            // also keeps the index below from reaching beyond this batch.
            if (row == last) break;
            writeBackupTrack(track, rows[row].first, writer);
        }
    }
    writer.EndArray();
}

bool isBackedUpPlaylistType(Data::PlaylistType type)
{
    return type == Data::PlaylistType::normal || type == Data::PlaylistType::smart ||
           type == Data::PlaylistType::folder;
}

// Copies one playlist into the plain form that PlaylistBackup turns into JSON. Folders recurse, so
// a whole tree is gathered in memory before any of it is written. The type decides what is filled
// in beyond the common fields: children for a folder, entries for a normal playlist, and neither
// for a smart one, which is carried by its predicate text.
Data::BackupPlaylist gatherBackupPlaylist(const Data::Playlist& playlist)
{
    Data::BackupPlaylist gathered;
    gathered.title = playlist.title;
    gathered.description = playlist.description;
    gathered.imageId = playlist.imageId;
    gathered.type = playlist.type;
    gathered.predicateText = playlist.predicateText;
    gathered.filterBrowser = playlist.filterBrowser;
    gathered.filterBrowserExpanded = playlist.isFilterBrowserExpanded;
    gathered.isStreaming = playlist.service.has_value();
    if (playlist.type == Data::PlaylistType::folder) {
        std::vector<Data::Playlist> children;
        playlist.children(children);
        for (const auto& child : children) gathered.children.push_back(gatherBackupPlaylist(child));
    } else if (playlist.type == Data::PlaylistType::normal) {
        std::vector<Data::Track> tracks;
        std::optional<std::vector<std::int64_t>> positions;
        std::vector<std::pair<std::uint64_t, Data::Track>> entries;
        if (playlist.tracks(false, std::nullopt, std::nullopt, tracks, &positions)) {
            entries.reserve(tracks.size());
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                // Uses the stored position when one was supplied for this track, else the index in
                // the list. Positions 0, 5, 6 are kept as they are, gaps included; without
                // positions three tracks get 0, 1, 2.
                const auto position = positions && i < positions->size() ? (*positions)[i] : std::int64_t(i);
                // The track is moved out, so the tracks vector must not be read after this loop.
                entries.emplace_back(static_cast<std::uint64_t>(position), std::move(tracks[i]));
            }
        }
        gathered.entries = std::move(entries);
    }
    return gathered;
}

void writeBackupPlaylists(Data::LibraryDatabase& database, Data::PlaylistBackup& backup, JsonWriter& writer)
{
    std::vector<Data::Playlist> topLevel;
    // No parent id selects the top level; deeper playlists are reached through their folders in
    // gatherBackupPlaylist, so none is written twice.
    Data::Playlist::childrenOf(std::nullopt, database, topLevel);
    writer.Key("playlists");
    writer.StartArray();
    for (const auto& playlist : topLevel) {
        if (!isBackedUpPlaylistType(playlist.type)) continue;
        auto gathered = gatherBackupPlaylist(playlist);
        backup.toJson(gathered, writer);
    }
    writer.EndArray();
}

// ---- restore ----

struct LibraryArtistPicture {
    std::int64_t artistId = 0;
    // Empty when the artist has no picture yet. restoreBackupPicture uses this to decide whether
    // the artist row must be linked to the saved image.
    std::optional<std::int64_t> imageId;
};

// The first library artist of that name, ASCII case aside; the name is compared as it
// stands, so a "%" or "_" in a crafted file matches only itself. Throws on a database error.
std::optional<LibraryArtistPicture> findArtistForPicture(Data::LibraryDatabase& database, const std::string& name)
{
    return database.runSync([&]() -> std::optional<LibraryArtistPicture> {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT artist_id, image_id FROM artists WHERE source = 0 AND name = ? COLLATE NOCASE "
            "ORDER BY artist_id LIMIT 1");
        if (!statement) throw std::runtime_error("The artist could not be looked up");
        statement->bindText(1, name);
        const auto code = statement->stepResult();
        // Done without a row means there is no such artist, a normal result that the caller lists
        // as missed. Other codes besides Row are thrown, so a database error is not mistaken for a
        // missing artist.
        if (code == Platform::SqliteCode::Done) return std::nullopt;
        if (code != Platform::SqliteCode::Row) throw std::runtime_error("The artist could not be looked up");
        LibraryArtistPicture found;
        found.artistId = statement->columnInt64(0);
        // Null is tested first because SQLite reads a null column as the integer 0, which would
        // look like a real image id.
        if (!statement->columnIsNull(1)) found.imageId = statement->columnInt64(1);
        return found;
    });
}

void restoreBackupPicture(Data::LibraryDatabase& database, const LibraryArtistPicture& artist,
                          const JsonValue& picture)
{
    Data::ImageRecord image = Data::ImageRecord::fromJson(database, picture);
    // The id in the file names a row of the library that wrote it.
    image.image_id = artist.imageId;
    if (!image.save() || !image.image_id) throw std::runtime_error("The picture could not be saved");
    // The artist row already points at this image id, so there is nothing to link.
    if (artist.imageId) return;
    const bool linked = database.runSync([&] {
        auto statement = Platform::tryCachedStatement(database.connection(),
                                                      "UPDATE artists SET image_id = ? WHERE artist_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, *image.image_id).bindInt64(2, artist.artistId);
        return statement->stepResult() == Platform::SqliteCode::Done;
    });
    // Thrown so that restoreOne logs the entry and does not count it as handled.
    if (!linked) throw std::runtime_error("The artist could not be saved");
}

void restoreBackupPictures(Data::LibraryDatabase& database, const JsonValue& pictures, RestoreState& state,
                           const std::atomic<bool>& cancel, const RestoreProgress& progress)
{
    const std::uint64_t total = pictures.Size();
    // Reported before any work, so the total is known from the start, even when it is zero.
    if (progress.artistsPictures) progress.artistsPictures(0, total);
    std::vector<std::string> missed;
    std::uint64_t handled = 0;
    // Handles one element; `report` says whether its progress is given at once (else the
    // caller gives it once the element is stored).
    const auto restoreOne = [&](const JsonValue& element, bool report) {
        const auto name = Data::jsonString(Data::jsonMember(element, "name"));
        const JsonValue* picture = Data::jsonMember(element, "picture");
        // An entry without a name or without a picture object is passed over: it is counted as
        // handled, but not listed as missed.
        if (name && Data::jsonIsObject(picture)) {
            try {
                const auto artist = findArtistForPicture(database, std::string(*name));
                if (!artist)
                    missed.emplace_back(*name);
                else
                    restoreBackupPicture(database, *artist, *picture);
            } catch (const std::exception& e) {
                // Neither restored nor missed; the next entry goes on.
                logMessage(std::string("UserDataBackup: an artist picture was not restored: ") + e.what(), Util::LogWarning);
                // Returns before the count goes up, so the final progress can stay below the
                // total: with one failure among ten entries it ends at 9 of 10.
                return;
            }
        }
        ++handled;
        if (report && progress.artistsPictures) progress.artistsPictures(handled, total);
    };
    const auto& list = pictures.GetArray();
    // Elements [first, end) in one transaction; false when it could not be committed (an
    // element's failure may have rolled the whole transaction back).
    const auto storeRange = [&](std::size_t first, std::size_t end, bool report) {
        // The whole range runs as one database task. restoreOne calls runSync again from inside
        // it, so this depends on runSync being usable on the database thread itself.
        return database.runSync([&] {
            Data::WriteScope scope(database, "backup_pictures");
            for (std::size_t i = first; i < end; ++i) {
                // Leaves the loop but still goes on to the commit, so pictures restored before the
                // cancel are kept.
                if (cancel.load()) break;
                restoreOne(list[static_cast<rapidjson::SizeType>(i)], report);
            }
            if (scope.commit()) return true;
            logMessage("UserDataBackup: artist pictures could not be stored: " + scope.error(), Util::LogWarning);
            return false;
        });
    };
    // A few pictures per transaction: one commit each would write the file hundreds of times.
    constexpr std::size_t kBatch = 25;
    for (std::size_t first = 0; first < list.Size() && !cancel.load(); first += kBatch) {
        const std::size_t end = std::min<std::size_t>(list.Size(), first + kBatch);
        // Both results are remembered because a rollback undoes rows, not these variables. If 25
        // entries were handled and 2 missed before a batch that then fails, they go back to 25 and
        // 2 before its entries are tried again; otherwise the second pass would count and list
        // them twice.
        const std::uint64_t handledBefore = handled;
        const std::size_t missedBefore = missed.size();
        if (storeRange(first, end, true)) continue;
        // The batch is undone: each of its elements again on its own, so that only the one
        // that fails is abandoned, not the rest of the batch nor the restore.
        handled = handledBefore;
        missed.resize(missedBefore);
        for (std::size_t i = first; i < end && !cancel.load(); ++i) {
            const std::uint64_t elementHandled = handled;
            const std::size_t elementMissed = missed.size();
            if (storeRange(i, i + 1, false)) {
                // An unchanged count means the entry failed inside restoreOne or the restore was
                // cancelled before it, so there is no progress to give.
                if (handled != elementHandled && progress.artistsPictures) progress.artistsPictures(handled, total);
            } else {
                handled = elementHandled;
                missed.resize(elementMissed);
            }
        }
    }
    // Set before the signal, so whoever is woken by it finds the list filled.
    state.missedArtistPictures = std::move(missed);
    state.stepDone.signal();
    state.stepDone.wait(-1);
}

// Takes the items by value so that their strings can be moved. The caption becomes the first and
// the detail the second of each pair, the order in which restoreReport prints them.
std::vector<std::pair<std::string, std::string>> backupPairs(std::vector<Data::MissedBackupItem> items)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(items.size());
    for (auto& item : items) pairs.emplace_back(std::move(item.caption), std::move(item.detail));
    return pairs;
}

void restoreBackupPlaylists(Data::PlaylistBackup& backup, const JsonValue& playlists, RestoreState& state,
                            const std::shared_ptr<std::atomic<bool>>& cancel, const RestoreProgress& progress)
{
    // A first pass over the list, so that the totals of the whole import are known before the
    // first playlist is restored.
    std::uint64_t playlistsTotal = 0;
    std::uint64_t entriesTotal = 0;
    for (const auto& element : playlists.GetArray()) {
        const auto [count, entries] = Data::PlaylistBackup::countEntries(element);
        playlistsTotal += count;
        entriesTotal += entries;
    }
    for (const auto& element : playlists.GetArray()) {
        if (!element.IsObject()) continue;
        const auto titleText = Data::jsonString(Data::jsonMember(element, "title"));
        // Serves only as the heading in the report of missed entries; the import reads the element
        // itself.
        const std::string title = titleText ? std::string(*titleText) : std::string("playlist");
        RestoreProgress::PlaylistReport report;
        // Asked once per top-level element, each time with the totals of the whole list. The
        // callback may be absent or may return an empty report, hence the separate checks.
        if (progress.playlistImport) report = progress.playlistImport(playlistsTotal, entriesTotal);
        if (report) report(0, 0, 0, 0);
        // The import is given the size of this tree alone, and the shared counters are raised by
        // the same numbers afterwards, which is why these are not the totals from above.
        const auto [treePlaylists, treeEntries] = Data::PlaylistBackup::countEntries(element);
        std::uint64_t playlistsDone = 0;
        std::uint64_t restored = 0;
        std::vector<Data::PlaylistItem> missing;
        backup.importJson(element, std::nullopt, treePlaylists, playlistsDone, treeEntries, restored, missing,
                          cancel,
                          [&](int phase, std::uint64_t, std::uint64_t done, std::uint64_t, std::uint64_t entriesRestored,
                              std::uint64_t entriesMissed) {
                              if (report) report(phase, done, entriesRestored, entriesMissed);
                          });
        // Relaxed order makes each addition atomic but orders nothing else: seeing a new count
        // does not mean that missedPlaylists or other plain fields can be read yet.
        state.playlistsDone.fetch_add(treePlaylists, std::memory_order_relaxed);
        state.entriesDone.fetch_add(treeEntries, std::memory_order_relaxed);
        // The minimum keeps the unsigned subtraction from wrapping: 10 entries with 3 missing give
        // 7, and 3 entries with 5 reported missing give 0 instead of a huge number.
        state.entriesRestored.fetch_add(treeEntries - std::min<std::uint64_t>(missing.size(), treeEntries),
                                        std::memory_order_relaxed);
        state.entriesMissed.fetch_add(missing.size(), std::memory_order_relaxed);
        // A list is added only when something is missing, so restoreReport can take an empty
        // missedPlaylists as full success.
        if (!missing.empty()) state.missedPlaylists.push_back({title, std::move(missing)});
        state.stepDone.signal();
        state.stepDone.wait(-1);
        if (cancel->load()) break;
    }
}

}  // namespace

// Builds the complete text in memory. An exception from any part leaves without returning a text,
// so the caller gets no half-written backup. The keys used at this level are the ones
// restoreDocumentSteps looks up.
std::string writeUserDataBackup(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writeBackupPictures(database, writer);
    writer.Key("favorites");
    writer.StartObject();
    writeBackupAlbums(database, writer);
    writeBackupArtists(database, writer);
    writeBackupTracks(database, writer);
    writer.EndObject();
    writeBackupPlaylists(database, playlists, writer);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void parseUserDataBackup(const std::string& text, rapidjson::Document& document)
{
    Platform::parseJsonText(document, text, Platform::JsonParseMode::fullPrecision);
    // A failed parse leaves a null document, which restoreUserDataDocument turns away at its first
    // check, so callers need no error path of their own.
    if (document.HasParseError()) document.SetNull();
}

namespace {

// The whole restore as one transaction of the library, its steps' own scopes nested inside:
// a restore cut short (a kill, a power cut) leaves none of its rows, so running it again
// makes no second copy of what the first run had made. The scope lives across the steps'
// tasks and is opened, kept and dropped on the database thread.
class WholeRestore {
public:
    explicit WholeRestore(Data::LibraryDatabase& database) : m_database(database)
    {
        m_database.runSync([&] {
            // The note of a restore begun, kept in a transaction of its own: the next start
            // finds it when this one is cut short.
            Data::WriteScope note(m_database, "user_data_restore_begun");
            // A failure here is only logged: the restore still goes ahead, but the next start
            // would then find no note if it were cut short.
            if (!note.opened() || !writeNote(true) || !note.commit())
                logMessage("UserDataBackup: the restore could not note its beginning", Util::LogWarning);
            // Opened only after the note is committed. Inside this transaction the note would
            // vanish together with the rows when the restore is cut short, and nothing would tell
            // the next start about it.
            m_scope.emplace(m_database, "user_data_restore");
        });
    }
    ~WholeRestore()
    {
        // Left without keep() (an exception): nothing of the restore stays, and the failure
        // was told in this session, not at the next start.
        try {
            // Empty after keep(), which makes the destructor do nothing on the normal path.
            if (m_scope)
                m_database.runSync([&] {
                    // The restore is dropped before the note is removed. The other way round, the
                    // removal would be part of the transaction being undone and the note would
                    // come back.
                    m_scope.reset();
                    Data::WriteScope note(m_database, "user_data_restore_failed");
                    if (note.opened() && writeNote(false)) note.commit();
                });
        } catch (...) {
        }
    }
    // A copy would be a second owner of the one open transaction.
    WholeRestore(const WholeRestore&) = delete;
    WholeRestore& operator=(const WholeRestore&) = delete;

    void keep()
    {
        m_database.runSync([&] {
            // The note goes with the restore's own commit.
            if (m_scope->opened() && (!writeNote(false) || !m_scope->commit()))
                logMessage("UserDataBackup: the restore could not be stored: " + m_scope->error(), Util::LogWarning);
            m_scope.reset();
        });
    }

private:
    // Opens no scope of its own, so the caller must have one open and be on the database thread.
    // Both statements take the name as their single parameter. Replacing copes with a note left by
    // an earlier restore, and deleting a note that is not there still counts as success.
    bool writeNote(bool begun)
    {
        auto statement = Platform::SqliteStatement::tryPrepare(
            m_database.connection(), begun ? "INSERT OR REPLACE INTO preferences (name, value) VALUES (?, '1')"
                                           : "DELETE FROM preferences WHERE name = ?");
        if (!statement) return false;
        statement->bindText(1, Data::kUserDataRestoreBegunPreference);
        return statement->stepResult() == Platform::SqliteCode::Done;
    }

    // Held by reference, so the database has to outlive this object, whose destructor may still
    // use it.
    Data::LibraryDatabase& m_database;
    std::optional<Data::WriteScope> m_scope;
};

void restoreDocumentSteps(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists, const JsonValue& root,
                          RestoreState& state, const std::shared_ptr<std::atomic<bool>>& cancel,
                          const RestoreProgress& progress);

}  // namespace

void restoreUserDataDocument(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists, const JsonValue& root,
                             RestoreState& state, const std::shared_ptr<std::atomic<bool>>& cancel,
                             const RestoreProgress& progress)
{
    // Checked before WholeRestore exists, so a document that could not be parsed leaves neither a
    // note nor a transaction behind.
    if (!root.IsObject()) return;
    // If a step throws, keep() is not reached and the destructor undoes all the steps, including
    // those that had finished.
    WholeRestore whole(database);
    restoreDocumentSteps(database, playlists, root, state, cancel, progress);
    // A cancelled restore keeps what it did, as the user saw it happen.
    whole.keep();
}

namespace {

void restoreDocumentSteps(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists, const JsonValue& root,
                          RestoreState& state, const std::shared_ptr<std::atomic<bool>>& cancel,
                          const RestoreProgress& progress)
{
    // Each section is optional: one that is missing or of the wrong type is skipped and the next
    // one still runs. Cancelling is checked between sections here, and within the picture and
    // playlist steps as well.
    if (const JsonValue* pictures = Data::jsonMember(root, "artistsPictures"); Data::jsonIsArray(pictures))
        restoreBackupPictures(database, *pictures, state, *cancel, progress);
    if (cancel->load()) return;
    if (const JsonValue* favorites = Data::jsonMember(root, "favorites"); Data::jsonIsObject(favorites)) {
        Data::restoreBackupFavorites(
            database, *favorites,
            [&](std::int64_t step) {
                if (progress.favorites) progress.favorites(step);
            },
            [&](std::vector<Data::MissedBackupItem> albums, std::vector<Data::MissedBackupItem> artists,
                std::vector<Data::MissedBackupItem> tracks) {
                // The three lists are filled before the signal, so they are complete once the wait
                // below has been released by it.
                state.missedAlbums = backupPairs(std::move(albums));
                state.missedArtists = backupPairs(std::move(artists));
                state.missedTracks = backupPairs(std::move(tracks));
                state.stepDone.signal();
            });
        state.stepDone.wait(-1);
    }
    if (cancel->load()) return;
    if (const JsonValue* list = Data::jsonMember(root, "playlists"); Data::jsonIsArray(list) && !list->Empty())
        restoreBackupPlaylists(playlists, *list, state, cancel, progress);
}

}  // namespace

RestoreReport restoreReport(const RestoreState& state)
{
    using Util::localizedString;
    RestoreReport report;
    if (state.missedArtistPictures.empty() && state.missedAlbums.empty() && state.missedArtists.empty() &&
        state.missedTracks.empty() && state.missedPlaylists.empty()) {
        // Full success has just this one line; the other report fields stay empty.
        report.above = localizedString("SettingsLocalRestoreSuccess");
        return report;
    }
    // An alias, so all the text added below lands directly in the report.
    std::string& text = report.result;
    std::uint64_t count = 0;
    const std::string myMusic = localizedString("SourceListRootMyMusic");
    if (!state.missedArtistPictures.empty()) {
        text += localizedString("LibraryImportArtistsPicturesMissedTitle");
        for (const auto& name : state.missedArtistPictures) text += "\n" + name;
        text += "\n\n";
        count += state.missedArtistPictures.size();
    }
    if (!state.missedAlbums.empty()) {
        text += myMusic + " - " + localizedString("SourceListAlbums");
        for (const auto& [title, artists] : state.missedAlbums) text += "\n" + title + "(" + artists + ")";
        count += state.missedAlbums.size();
    }
    if (!state.missedArtists.empty()) {
        text += "\n\n" + myMusic + " - " + localizedString("SourceListArtists");
        for (const auto& artist : state.missedArtists) text += "\n" + artist.first;
        count += state.missedArtists.size();
    }
    if (!state.missedTracks.empty()) {
        text += "\n\n" + myMusic + " - " + localizedString("SourceListTracks");
        for (const auto& [title, path] : state.missedTracks) text += "\n" + title + "(" + path + ")";
        count += state.missedTracks.size();
    }
    // Each playlist listed here has at least one missed entry, and it is the entries that are
    // counted, not the playlists.
    for (const auto& playlist : state.missedPlaylists) {
        if (!text.empty()) text += "\n\n";
        text += Data::missedEntriesReport(playlist.title, playlist.missedEntries);
        count += playlist.missedEntries.size();
    }
    // At least one item was missed by now, so the count cannot be zero. Two pictures, one album
    // and a playlist with four missed entries make 7, which goes into the plural text; exactly one
    // has its own wording without a number. The length limit applies to the filled-in text, after
    // the number is in place.
    report.above = count == 1 ? localizedString("SettingsLocalRestoreMissedOneItem")
                              : Util::utf8Prefix(Util::fillPlaceholders(localizedString("SettingsLocalRestoreMissedItems"),
                                                                        {std::to_string(count)}),
                                                 511);
    report.bottom = localizedString("PlaylistsImportEndBottom");
    return report;
}

}  // namespace Corvelane::Settings
