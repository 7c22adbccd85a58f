// SPDX-License-Identifier: GPL-3.0-or-later
// M3U export and import of library playlists.

#include "library/playlistfiles/PlaylistFile.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/StreamingService.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Base64.h"
#include "foundation/util/Files.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/M3uFormat.h"
#include "library/predicates/ArchivedPredicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Corvelane::Data {

namespace {

// Export and import both ask this, so a file's extension and the setting steer its encoding in
// both directions. Any non-zero setting counts as on.
bool writesUtf8(const std::string& path)
{
    return Util::dottedExtension(path) == ".m3u8" || Util::UserDefaults::getInteger("UseUTF8forM3U") != 0;
}

}  // namespace

std::string playlistFileText(const std::string& path, std::string bytes)
{
    // An ".m3u" is read as UTF-8 under the setting only when it is valid UTF-8: other players
    // write ".m3u" files in ISO-8859-1, whose accented names would otherwise all be lost.
    if (Util::dottedExtension(path) == ".m3u8" || (writesUtf8(path) && Util::isValidUtf8(bytes)))
        return Util::utf8WithReplacement(bytes);
    // `find` gives `npos`, the largest size, when there is no NUL, so `min` then keeps the full
    // length; the five bytes "ab\0cd" are cut to 2.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return Util::convertCharset(bytes);
}

std::string playlistTitleFromPath(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // Needed for "..", whose last dot is at index 1: the cut below would turn it into ".".
    if (name == "." || name == "..") return name;
    const auto dot = name.rfind('.');
    // A dot at index 0 is part of the name, so ".m3u" stays whole, while "Road.Trip.m3u" loses
    // only its last part and gives "Road.Trip".
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string missedEntriesReport(const std::string& playlistName, const std::vector<PlaylistItem>& entries)
{
    // The limit of 511 applies to the name line alone; the entries are appended afterwards at full
    // length, so a long list is never cut.
    std::string text =
        Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString("PlaylistsImportEndMissedPlaylistName"), {playlistName}), 511);
    for (const auto& entry : entries) {
        text += "\n    " + entry.title + "\n        ";
        // A service takes precedence over a path. An entry without a service shows `localPath`,
        // which for a radio given by address is the stream address.
        text += entry.service ? std::string(Streaming::serviceDisplayName(*entry.service)) : entry.localPath;
    }
    return text;
}

// Everything is gathered into an M3uDocument first and the target path is written only by the last
// statement, so the early return for a streaming playlist leaves the disk untouched. A picture
// that does not load, rules that cannot be read and tracks without a location are left out without
// failing the export.
bool PlaylistFile::writeM3u(ExportedPlaylist& playlist, const std::string& path, bool relativePaths,
                            bool includePicture)
{
    if (playlist.isStreaming) return false;
    M3uDocument document;
    document.description = playlist.description;
    if (includePicture && playlist.imageId) {
        ImageRecord image(m_database);
        if (image.load(*playlist.imageId)) {
            const std::string bytes(image.data.begin(), image.data.end());
            // The stored bytes are either the text of a data URL, which goes out as an address, or
            // the raw picture; the flag on the record tells which, and only one of the two fields
            // is filled.
            if (image.isDataUrl)
                document.pictureAddress = bytes;
            else
                document.pictureBytes = bytes;
        }
    }
    if (playlist.predicateText) {
        // Written as the compact form whatever the stored spelling; unreadable rules are
        // left out rather than copied into the file.
        try {
            document.rulesJson = Predicate::toJsonText(Predicate::fromJsonText(*playlist.predicateText));
        } catch (const std::runtime_error&) {
        }
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (Track& track : playlist.tracks) {
        auto location = m3uLocation(track, folder, relativePaths);
        // A track with no location is skipped, so the file can hold fewer tracks than the playlist
        // and the export still returns true.
        if (!location) continue;
        // Whole seconds, cut toward zero rather than rounded: 215.9 is written as 215.
        document.tracks.push_back(
            {static_cast<std::int64_t>(std::trunc(track.totalTime)), track.title, std::move(*location)});
    }
    const std::string text = m3uText(document);
    // The document is composed as UTF-8 throughout and converted only here, so the encoding choice
    // affects nothing before this step.
    return Util::writeFileReplacing(path, writesUtf8(path) ? text : latin1FromUtf8(text));
}

// Builds the track query from the rules, with the joins their keys need, and takes a single step.
// That is enough to show that the SQL prepares and starts running, without reading the whole
// result.
bool PlaylistFile::checkPredicateQuery(LibraryDatabase& database, const Predicate& predicate)
{
    const SqlWhere where = Predicate::toSqlWhere(predicate, "");
    const std::string sql = "SELECT tracks.track_id FROM tracks" +
                            LibraryDatabase::joinClausesText(Predicate::usedKeys(predicate)) + " WHERE " + where.text;
    auto statement = Platform::SqliteStatement::tryPrepare(database.connection(), sql);
    if (!statement) return false;
    bindSqlValues(*statement, where.values);
    const int code = statement->stepResult();
    // `Done` on the first step means the rules match no track at present, which is as valid as
    // finding a row.
    return code == Platform::SqliteCode::Row || code == Platform::SqliteCode::Done;
}

// Stores both kinds of playlist: a smart one with its rules and an empty track list, a plain one
// with its tracks and NULL rules. Every failure returns nullopt before the commit succeeds, and
// the caller gets the new playlist's id only after it.
std::optional<std::int64_t> PlaylistFile::m_storePlaylist(const std::string& title, bool smart,
                                                          const std::string& rules, const std::string& description,
                                                          const std::string& pictureAddress,
                                                          const std::string& pictureData,
                                                          std::optional<std::int64_t> parentId,
                                                          const std::vector<std::int64_t>& trackIds)
{
    return m_database.runSync([&]() -> std::optional<std::int64_t> {
        auto& connection = m_database.connection();
        // The row, its picture and its tracks are one unit: a failure leaves no playlist.
        WriteScope scope(m_database, "playlist_importFromM3u");
        if (!scope.opened()) return std::nullopt;
        std::optional<std::int64_t> imageId;
        ImageRecord image(m_database);
        // An address wins when both forms are given; the other form arrives as Base64 text and is
        // decoded first.
        if (!pictureAddress.empty()) {
            image.setData(pictureAddress);
        } else if (!pictureData.empty()) {
            const std::string bytes = Audio::base64Decode(pictureData);
            image.data.assign(bytes.begin(), bytes.end());
        }
        // Picture data that decodes to nothing just leaves the playlist without an image, whereas
        // a picture that cannot be saved abandons the whole playlist. The save comes before the
        // insert below because that row carries the image's id.
        if (!image.data.empty()) {
            if (!image.save()) return std::nullopt;
            imageId = image.image_id;
        }
        auto insert = Platform::SqliteStatement::tryPrepare(
            connection,
            "INSERT INTO playlists (title, type, description, image_id, predicate, parent_id, playlist_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        if (!insert) return std::nullopt;
        // Past the library's own rows held for the start's check, SQLite's choice otherwise.
        insert->bindOptionalInt64(7, m_database.newPlaylistIdPastHeld());
        insert->bindText(1, title).bindInt64(2, smart ? 1 : 0);
        if (description.empty())
            insert->bindNull(3);
        else
            insert->bindText(3, description);
        insert->bindOptionalInt64(4, imageId);
        if (smart)
            insert->bindText(5, rules);
        else
            insert->bindNull(5);
        insert->bindOptionalInt64(6, parentId);
        if (insert->stepResult() != Platform::SqliteCode::Done) return std::nullopt;
        // Read before the track inserts, since a later insert on the same connection can replace
        // this value.
        const std::int64_t playlistId = connection.lastInsertRowid();
        auto add = Platform::SqliteStatement::tryPrepare(
            connection, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (?, ?, ?)");
        if (!add) return std::nullopt;
        for (std::size_t position = 0; position < trackIds.size(); ++position) {
            // Positions start at 0 and follow the order of `trackIds`, so three tracks get 0, 1
            // and 2.
            add->bindInt64(1, playlistId).bindInt64(2, static_cast<std::int64_t>(position)).bindInt64(3, trackIds[position]);
            if (add->stepResult() != Platform::SqliteCode::Done) {
                logMessage("importFromM3u for playlist rollback " + title + " result: " + connection.errorMessage(), 3);
                return std::nullopt;
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next track depends on this.
            add->reset();
        }
        if (!scope.commit()) {
            logMessage("importFromM3u for playlist " + title + " failed with error " + scope.error(), 3);
            return std::nullopt;
        }
        return playlistId;
    });
}

// Reads the file, lets the rules callback store a smart playlist during the parse, and otherwise
// resolves the entries and stores a plain one. Each return path calls `completion` first.
// `progress` and `completion` are called unchecked and must be set; `cancel` may be null.
void PlaylistFile::readM3u(M3uImportJob job)
{
    job.progress(0, 0, 0, 0);
    std::ifstream in(job.path, std::ios::binary);
    if (!in) {
        job.completion(false, 0, 0, {});
        return;
    }
    // The stream is binary, so the decoder sees the bytes exactly as stored, including any NUL.
    const std::string text =
        playlistFileText(job.path, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    const std::string folder = std::filesystem::path(job.path).parent_path().string();
    const std::string title = playlistTitleFromPath(job.path);

    std::optional<std::int64_t> smartPlaylist;
    bool refused = false;
    // The callback returns true when the rules settle the import, either stored or refused, and
    // false to have the file read on as a plain playlist. `smartPlaylist` and `refused` carry the
    // outcome to the checks after the parse.
    M3uReadResult read = readM3uText(text, folder, [&](const std::string& json, const M3uReadResult& before) {
        // Rules of the older edition are a Base64 keyed archive, never JSON. One that cannot
        // be read refuses the file rather than letting it pass for a plain playlist.
        const std::size_t first = json.find_first_not_of(" \t");
        // Leading blanks and tabs are ignored: "  {" is taken as JSON, while blank text or any
        // other first character goes to the archive reading.
        if (first == std::string::npos || (json[first] != '{' && json[first] != '[')) {
            logMessage("Invalid smart criteria in the playlist file: " + job.path, 3);
            std::optional<Predicate> archived;
            try {
                archived = decodeArchivedPredicate(json);
            } catch (const std::runtime_error&) {
                logMessage("Invalid smart criteria in the playlist file: " + job.path, 3);
                refused = true;
                return true;
            }
            // The check must run on the database thread, hence `runSync`. Rules that decode but do
            // not run as a query are not stored, and the file falls back to a plain playlist.
            if (!m_database.runSync([&] { return checkPredicateQuery(m_database, *archived); })) return false;
            // The archived rules are converted to JSON text here, so both editions end up stored
            // in the same form.
            smartPlaylist = m_storePlaylist(title, true, Predicate::toJsonText(*archived), before.description,
                                            before.pictureAddress, before.pictureData, job.parentId, {});
            return smartPlaylist.has_value();
        }
        try {
            const Predicate rules = Predicate::fromJsonText(json);
            if (!m_database.runSync([&] { return checkPredicateQuery(m_database, rules); })) return false;
            // The description and picture lines come before the rules in the file.
            smartPlaylist = m_storePlaylist(title, true, Predicate::toJsonText(rules), before.description,
                                            before.pictureAddress, before.pictureData, job.parentId, {});
            return smartPlaylist.has_value();
        } catch (const std::runtime_error&) {
            // JSON that gives no rule tree: logged for the JSON reading and for the older
            // edition's, which cannot read it either; the file is read on as a plain playlist.
            logMessage("Invalid smart criteria in the playlist file: " + job.path, 3);
            logMessage("Invalid smart criteria in the playlist file: " + job.path, 3);
            return false;
        }
    });
    // Tested before the entries are looked at, so a stored smart playlist ends the import whatever
    // else was read. Its counts are 0 because it is stored without tracks.
    if (smartPlaylist) {
        job.completion(true, 0, 0, {});
        return;
    }
    if (refused) {
        job.completion(false, 0, 0, {});
        return;
    }
    // A file without entries and a cancelled import are reported alike, with zero counts, and
    // nothing has been stored by then.
    if (read.items.empty() || (job.cancel && job.cancel->load())) {
        job.completion(false, 0, 0, {});
        return;
    }
    const std::uint64_t entries = read.items.size();
    job.progress(1, entries, 0, 0);
    std::vector<std::int64_t> trackIds;
    std::vector<PlaylistItem> missing;
    resolvePlaylistItems(
        trackIds, read.items, missing, m_database, m_clients, job.cancel,
        [&](std::uint64_t count, std::uint64_t resolved, std::uint64_t given) { job.progress(1, count, resolved, given); },
        job.resolveOptions);
    // When no entry was found, no empty playlist is created; the missing entries still go back for
    // the report.
    if (trackIds.empty()) {
        job.completion(false, entries, 0, std::move(missing));
        return;
    }
    // `missing` is counted here while it is still filled, as the completion below moves it away.
    // With 10 entries, 8 found and 2 missing, this reports (2, 10, 8, 2).
    job.progress(2, entries, trackIds.size(), missing.size());
    const auto stored = m_storePlaylist(title, false, {}, read.description, read.pictureAddress, read.pictureData,
                                        job.parentId, trackIds);
    // The first argument is false for plain imports and for failures alike, so the track count
    // tells them apart: 8 stored tracks in that example, or 0 if storing failed.
    job.completion(false, entries, stored ? trackIds.size() : 0, std::move(missing));
}

}  // namespace Corvelane::Data
