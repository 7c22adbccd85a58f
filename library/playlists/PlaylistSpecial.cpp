// SPDX-License-Identifier: GPL-3.0-or-later
// The special playlists of the library (its views, favourites, history and the rule-based
// views of the sidebar) and the maintenance of the play history.

#include "library/playlists/Playlist.h"

#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/playlists/PlaylistRows.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <stdexcept>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;

namespace {

struct SpecialRow {
    PlaylistType type = PlaylistType::normal;
    std::string title;
    bool matchTitle = false;
    std::int32_t viewTypeWhenUnset = 1;
    std::int32_t viewTypeWhenCreated = 1;
    std::string description;
    std::optional<std::string> predicate;
    // Rule-based views: title, description and rule are written again on every request.
    bool rewrite = false;
};

using Key = PredicateExpression;

Predicate compare(PredicateKey key, ComparisonType comparison, PredicateExpression value)
{
    return Predicate(Key::forKey(key), std::move(value), comparison);
}

Predicate rule(LocalSpecialPlaylistKind kind)
{
    switch (kind) {
    case LocalSpecialPlaylistKind::mqa:
        return compare(PredicateKey::mqa, ComparisonType::greaterThan, Key(std::int64_t{0}));
    case LocalSpecialPlaylistKind::dsd:
        return compare(PredicateKey::sampleRate, ComparisonType::greaterThanOrEqualTo, Key(std::int64_t{2822400}));
    case LocalSpecialPlaylistKind::recentlyAdded:
        return compare(PredicateKey::addedDate, ComparisonType::greaterThanOrEqualTo,
                       Key::forFunction(PredicateFunction::subtract,
                                        {Key::forFunction(PredicateFunction::now, {}), Key(std::int64_t{15})}));
    case LocalSpecialPlaylistKind::cdQuality:
        return Predicate(CompoundType::andPredicate,
                         {compare(PredicateKey::sampleRate, ComparisonType::equalTo, Key(std::int64_t{44100})),
                          compare(PredicateKey::bitdepth, ComparisonType::equalTo, Key(std::int64_t{16})),
                          compare(PredicateKey::fileType, ComparisonType::in,
                                  Key::stringList({"FLAC", "Ogg FLAC", "AIFF", "WAVE", "Apple Lossless", "APE",
                                                   "WavPack"}))});
    case LocalSpecialPlaylistKind::hires:
    default:
        return Predicate(CompoundType::orPredicate,
                         {compare(PredicateKey::sampleRate, ComparisonType::greaterThan, Key(std::int64_t{48000})),
                          compare(PredicateKey::bitdepth, ComparisonType::greaterThan, Key(std::int64_t{16}))});
    }
}

// Lookup and creation in one task, so two callers asking at once never make two rows. A
// failed statement is not taken for a missing row: the record then comes back unsaved.
Playlist specialPlaylist(LibraryDatabase& database, const SpecialRow& row)
{
    Playlist playlist(&database);
    database.runSync([&] {
        WriteScope scope(database, "special_playlist");
        auto find = Platform::tryCachedStatement(
            database.connection(),
            std::string("SELECT playlist_id, viewtype, view_scroll_position, filter_browser, image_id, parent_id, "
                        "is_browser_expanded FROM playlists WHERE type = ?")
                + (row.matchTitle ? " AND title = ?" : "") + " ORDER BY playlist_id LIMIT 1");
        if (!scope.opened() || !find) return false;
        find->bindInt64(1, static_cast<std::int64_t>(row.type));
        if (row.matchTitle) find->bindText(2, row.title);
        const int code = find->stepResult();
        playlist.type = row.type;
        playlist.title = row.title;
        playlist.predicateText = row.predicate;
        if (code == SqliteCode::Row) {
            playlist.playlistId = find->columnInt64(0);
            const std::int64_t view = find->columnInt64(1);
            playlist.viewType = view >= 0 && view <= 4 ? static_cast<std::int32_t>(view) : row.viewTypeWhenUnset;
            playlist.viewScrollPosition = static_cast<std::int32_t>(find->columnInt64(2));
            if (!find->columnIsNull(3)) playlist.filterBrowser = filterBrowserOfText(find->columnTextView(3));
            // The user's picture, folder and flag belong to the row: the record carries them
            // so that a later save of it keeps them.
            playlist.imageId = find->columnOptionalInt64(4);
            playlist.parentId = find->columnOptionalInt64(5);
            playlist.isFilterBrowserExpanded = find->columnInt64(6) != 0;
            takeWaitingPlace(database, playlist);
            find.release();
            if (!row.rewrite) return scope.commit();
            playlist.description = row.description;
            auto retitle = Platform::tryCachedStatement(
                database.connection(), "UPDATE playlists SET title = ?, description = ?, predicate = ? WHERE playlist_id = ?");
            if (!retitle) return false;
            retitle->bindText(1, playlist.title);
            if (row.description.empty()) retitle->bindNull(2);
            else retitle->bindText(2, row.description);
            if (row.predicate) retitle->bindText(3, *row.predicate);
            else retitle->bindNull(3);
            retitle->bindInt64(4, *playlist.playlistId);
            return retitle->stepResult() == SqliteCode::Done && scope.commit();
        }
        if (code != SqliteCode::Done) return false;
        find.release();
        playlist.description = row.description;
        playlist.viewType = row.viewTypeWhenCreated;
        if (savePlaylistRow(database, playlist) && scope.commit()) return true;
        playlist.playlistId.reset();
        return false;
    });
    return playlist;
}

}  // namespace

std::string Playlist::specialPredicateText(LocalSpecialPlaylistKind kind) { return Predicate::toJsonText(rule(kind)); }

Playlist Playlist::localLibrary(LibraryDatabase& database, int itemKind)
{
    SpecialRow row;
    row.type = PlaylistType::localLibrary;
    row.title = "com.corvelane.localLibrary";
    if (itemKind == 1) row.title += ".track";
    else if (itemKind != 2) row.title += ".artist";
    row.matchTitle = true;
    row.viewTypeWhenUnset = row.viewTypeWhenCreated = itemKind;
    row.predicate = Predicate::toJsonText(Predicate(true));
    return specialPlaylist(database, row);
}

Playlist Playlist::localFavorites(LibraryDatabase& database)
{
    SpecialRow row;
    row.type = PlaylistType::localFavorites;
    row.title = "com.corvelane.localFavorites";
    return specialPlaylist(database, row);
}

Playlist Playlist::history(LibraryDatabase& database)
{
    SpecialRow row;
    row.type = PlaylistType::history;
    row.title = "com.corvelane.history";
    Playlist playlist = specialPlaylist(database, row);
    if (!playlist.playlistId) throw std::runtime_error("Unable to load playlist");
    return playlist;
}

Playlist Playlist::localSpecialPlaylists(LocalSpecialPlaylistKind kind, LibraryDatabase& database)
{
    static constexpr struct {
        PlaylistType type;
        const char* title;
        const char* description;
    } kRows[] = {
        {PlaylistType::localHires, "PlaylistLocalSpecialHires", nullptr},
        {PlaylistType::localMqa, "PlaylistLocalSpecialMqa", nullptr},
        {PlaylistType::localDsd, "PlaylistLocalSpecialDsd", nullptr},
        {PlaylistType::localRecentlyAdded, "SmartPlaylistTitleRecentlyAdded",
         "PlaylistLocalSpecialRecentlyAddedDescription"},
        {PlaylistType::localCdQuality, "PlaylistLocalSpecialCdQuality", "PlaylistLocalSpecialCdQualityDescription"},
    };
    const auto index = static_cast<std::int32_t>(kind);
    if (index < 0 || index > 4) kind = LocalSpecialPlaylistKind::hires;
    const auto& entry = kRows[static_cast<std::size_t>(kind)];
    SpecialRow row;
    row.type = entry.type;
    row.title = Util::localizedString(entry.title);
    if (entry.description) row.description = Util::localizedString(entry.description);
    row.predicate = specialPredicateText(kind);
    row.viewTypeWhenCreated = 2;
    row.rewrite = true;
    return specialPlaylist(database, row);
}

std::pair<std::int64_t, double> Playlist::recentlyPlayed(LibraryDatabase& database, std::vector<PlaylistEntry>& entries)
{
    entries.clear();
    std::pair<std::int64_t, double> totals{0, 0.0};
    auto statement = Platform::tryCachedStatement(
        database.connection(),
        "SELECT track_id, total_time_seconds FROM tracks WHERE play_count > 0 ORDER BY last_played_date DESC");
    if (!statement) return totals;
    while (statement->stepResult() == SqliteCode::Row) {
        PlaylistEntry entry;
        entry.trackId = statement->columnInt64(0);
        entry.totalTime = statement->columnDouble(1);
        entry.position = totals.first++;
        totals.second += entry.totalTime;
        entries.push_back(entry);
    }
    return totals;
}

bool Playlist::pruneHistory(LibraryDatabase& database, std::int64_t historyId)
{
    // One statement inside a savepoint: an open transaction of the caller stays open and is
    // neither committed early nor rolled back; a failure leaves every entry.
    WriteScope scope(database, "history_prune");
    auto prune = Platform::tryCachedStatement(
        database.connection(),
        "DELETE FROM playlists_tracks WHERE playlist_id = ? AND track_id IN (SELECT track_id FROM tracks WHERE "
        "tracks.last_played_date < julianday('now','-1 year'))");
    if (!scope.opened() || !prune) return false;
    prune->bindInt64(1, historyId);
    if (prune->stepResult() != SqliteCode::Done) return false;
    prune.release();
    return scope.commit();
}

}  // namespace Corvelane::Data
