// SPDX-License-Identifier: GPL-3.0-or-later
// The special playlists of the library (its views, favourites, history and the rule-based
// views of the sidebar) and the maintenance of the play history.

#include "library/playlists/Playlist.h"

#include "foundation/log/Log.h"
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

// Each special playlist is asked for with one of these rows: the public methods below fill it in
// and hand it to specialPlaylist, which looks for a held row first, then for a stored one, and
// makes one only if both are missing. Every write goes through a WriteScope, either at once or,
// while the start's check is running, later through a callback given to holdPlaylistRow. The
// caller learns whether there is a row from playlistId, which stays empty when the lookup or the
// creation failed. The history's entries are pruned separately, by the date their tracks were last
// played.
struct SpecialRow {
    PlaylistType type = PlaylistType::normal;
    std::string title;
    // False finds the row by type alone, so a changed title still leads to the same row. True is
    // for a type that has several rows told apart by title, as localLibrary has.
    bool matchTitle = false;
    // Stands in for a stored view type outside 0 to 4; a new row takes viewTypeWhenCreated
    // instead.
    std::int32_t viewTypeWhenUnset = 1;
    std::int32_t viewTypeWhenCreated = 1;
    std::string description;
    // The rule as JSON text; without a value the column is written as NULL.
    std::optional<std::string> predicate;
    // Rule-based views: title, description and rule are written again on every request.
    bool rewrite = false;
    // A missing row is not made: the record then has no id.
    bool lookUpOnly = false;
};

using Key = PredicateExpression;

Predicate compare(PredicateKey key, ComparisonType comparison, PredicateExpression value)
{
    return Predicate(Key::forKey(key), std::move(value), comparison);
}

// A kind without a case of its own gets the hires rule, the same fallback localSpecialPlaylists
// uses for its title.
Predicate rule(LocalSpecialPlaylistKind kind)
{
    switch (kind) {
    case LocalSpecialPlaylistKind::mqa:
        return compare(PredicateKey::mqa, ComparisonType::greaterThan, Key(std::int64_t{0}));
    case LocalSpecialPlaylistKind::dsd:
        // The bound itself is included: a track at 2822400 meets the rule, one at 192000 does not.
        return compare(PredicateKey::sampleRate, ComparisonType::greaterThanOrEqualTo, Key(std::int64_t{2822400}));
    case LocalSpecialPlaylistKind::recentlyAdded:
        // The bound is the expression "now minus 15", not a date worked out here.
        return compare(PredicateKey::addedDate, ComparisonType::greaterThanOrEqualTo,
                       Key::forFunction(PredicateFunction::subtract,
                                        {Key::forFunction(PredicateFunction::now, {}), Key(std::int64_t{15})}));
    case LocalSpecialPlaylistKind::cdQuality:
        // All three parts must hold: a FLAC track at 44100 and 16 bits is in, while the same file
        // at 24 bits, or a file type not listed, is out.
        return Predicate(CompoundType::andPredicate,
                         {compare(PredicateKey::sampleRate, ComparisonType::equalTo, Key(std::int64_t{44100})),
                          compare(PredicateKey::bitdepth, ComparisonType::equalTo, Key(std::int64_t{16})),
                          compare(PredicateKey::fileType, ComparisonType::in,
                                  Key::stringList({"FLAC", "Ogg FLAC", "AIFF", "WAVE", "Apple Lossless", "APE",
                                                   "WavPack"}))});
    case LocalSpecialPlaylistKind::hires:
    default:
        // Either part is enough: 44100 at 24 bits passes by its depth and 96000 at 16 bits by its
        // rate, but 48000 at 16 bits passes neither, as both bounds are exclusive.
        return Predicate(CompoundType::orPredicate,
                         {compare(PredicateKey::sampleRate, ComparisonType::greaterThan, Key(std::int64_t{48000})),
                          compare(PredicateKey::bitdepth, ComparisonType::greaterThan, Key(std::int64_t{16}))});
    }
}

// An empty predicate column counts as no rule, so it compares equal to a row without a predicate
// and causes no rewrite.
std::optional<std::string> optionalText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The row made on a first visit the check held, written once it has answered; a save of the
// page's record may have made it already, with more.
bool writeHeldRow(LibraryDatabase& database, const LibraryDatabase::HeldPlaylistRow& held)
{
    WriteScope scope(database, "special_playlist");
    // OR IGNORE leaves a row already stored under this id as it is, and the step still ends with
    // Done, so that case counts as written.
    auto insert = Platform::tryCachedStatement(
        database.connection(),
        "INSERT OR IGNORE INTO playlists (playlist_id, title, type, description, viewtype, predicate) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    if (!scope.opened() || !insert) return false;
    insert->bindInt64(1, held.playlistId);
    insert->bindText(2, held.title);
    insert->bindInt64(3, held.type);
    // An empty description is stored as NULL, and specialPlaylist reads NULL back as empty text,
    // so the two compare equal on the next visit.
    if (held.description.empty()) insert->bindNull(4);
    else insert->bindText(4, held.description);
    insert->bindInt64(5, held.viewType);
    if (held.predicate) insert->bindText(6, *held.predicate);
    else insert->bindNull(6);
    if (insert->stepResult() != SqliteCode::Done) return false;
    // The statement is let go before the commit, an order every writer here keeps.
    insert.release();
    return scope.commit();
}

// A rule-based view's title, description and rule, written again when they changed (another
// language, a rule of this version).
bool rewriteRow(LibraryDatabase& database, std::int64_t playlistId, const SpecialRow& row, const std::string& title)
{
    WriteScope scope(database, "special_playlist");
    // Only these three columns are set: view type, scroll position, picture and folder stay as the
    // user left them. An id that matches no row changes nothing and still gives true.
    auto retitle = Platform::tryCachedStatement(
        database.connection(), "UPDATE playlists SET title = ?, description = ?, predicate = ? WHERE playlist_id = ?");
    if (!scope.opened() || !retitle) return false;
    retitle->bindText(1, title);
    if (row.description.empty()) retitle->bindNull(2);
    else retitle->bindText(2, row.description);
    if (row.predicate) retitle->bindText(3, *row.predicate);
    else retitle->bindNull(3);
    retitle->bindInt64(4, playlistId);
    if (retitle->stepResult() != SqliteCode::Done) return false;
    retitle.release();
    return scope.commit();
}

// Lookup and creation in one task, so two callers asking at once never make two rows. A
// failed statement is not taken for a missing row: the record then comes back unsaved. A
// visit reads; it writes only what is missing or changed, and while the start's check has not
// answered the write is held with the start's own (a page opened then does not wait for the
// check), the record given as it is to be written.
Playlist specialPlaylist(LibraryDatabase& database, const SpecialRow& row)
{
    Playlist playlist(&database);
    database.runSync([&] {
        // Set before anything can fail, so that even a record without an id carries its type,
        // title and rule.
        playlist.type = row.type;
        playlist.title = row.title;
        playlist.predicateText = row.predicate;
        const auto type = static_cast<std::int32_t>(row.type);
        // Made by an earlier visit and not yet written.
        if (const auto held = database.heldPlaylistRowOfType(type, row.matchTitle ? &row.title : nullptr);
            held && !held->stored) {
            // This row is not in the table yet, so the query below would miss it and a second one
            // would be made. A held row marked stored is in the table and goes on to the query.
            playlist.playlistId = held->playlistId;
            playlist.description = held->description;
            playlist.viewType = held->viewType;
            takeWaitingPlace(database, playlist);
            return true;
        }
        // Should several rows match, the lowest id wins, so every visit gets the same one.
        auto find = Platform::tryCachedStatement(
            database.connection(),
            std::string("SELECT playlist_id, viewtype, view_scroll_position, filter_browser, image_id, parent_id, "
                        "is_browser_expanded, title, description, predicate FROM playlists WHERE type = ?")
                + (row.matchTitle ? " AND title = ?" : "") + " ORDER BY playlist_id LIMIT 1");
        if (!find) return false;
        find->bindInt64(1, type);
        if (row.matchTitle) find->bindText(2, row.title);
        const int code = find->stepResult();
        const bool held = database.writesWaitForStartCheck();
        if (code == SqliteCode::Row) {
            playlist.playlistId = find->columnInt64(0);
            const std::int64_t view = find->columnInt64(1);
            // For example, a stored 3 is kept, while a stored 7 gives viewTypeWhenUnset.
            playlist.viewType = view >= 0 && view <= 4 ? static_cast<std::int32_t>(view) : row.viewTypeWhenUnset;
            playlist.viewScrollPosition = static_cast<std::int32_t>(find->columnInt64(2));
            if (!find->columnIsNull(3)) playlist.filterBrowser = filterBrowserOfText(find->columnTextView(3));
            // The user's picture, folder and flag belong to the row: the record carries them
            // so that a later save of it keeps them.
            playlist.imageId = find->columnOptionalInt64(4);
            playlist.parentId = find->columnOptionalInt64(5);
            playlist.isFilterBrowserExpanded = find->columnInt64(6) != 0;
            // Compared while the statement still stands on the row, since the columns cannot be
            // read after the release below. A title in another language is enough to make this
            // false.
            const bool same = find->columnText(7) == row.title
                              && (find->columnIsNull(8) ? std::string() : find->columnText(8)) == row.description
                              && (find->columnIsNull(9) ? std::nullopt : optionalText(find->columnText(9)))
                                     == row.predicate;
            takeWaitingPlace(database, playlist);
            // The lookup ends here, before rewriteRow opens its write scope.
            find.release();
            if (!row.rewrite) return true;
            playlist.description = row.description;
            if (same) return true;
            const std::int64_t id = *playlist.playlistId;
            if (held) {
                // Every read of the row gives it as it is to be written.
                if (const auto kept = database.heldPlaylistRow(id); kept && kept->title == row.title
                                                                    && kept->description == row.description
                                                                    && kept->predicate == row.predicate)
                    return true;
                // Reached only if no identical rewrite is already held, so repeated visits during
                // the check do not hold the same text again.
                LibraryDatabase::HeldPlaylistRow kept;
                kept.playlistId = id;
                // Marks a change to an existing row: later visits pass the early return above and
                // still read the user's columns from the table.
                kept.stored = true;
                kept.type = type;
                kept.title = row.title;
                kept.description = row.description;
                kept.predicate = row.predicate;
                kept.viewType = playlist.viewType;
                // The callback runs after this call has returned, so it takes its own copy of the
                // row; the database is captured by reference and must outlive it.
                database.holdPlaylistRow(std::move(kept), [&database, row](const LibraryDatabase::HeldPlaylistRow& written) {
                    return rewriteRow(database, written.playlistId, row, row.title);
                });
                return true;
            }
            return rewriteRow(database, id, row, row.title);
        }
        // Only Done means that no row exists. Any other code is a failure, and creating a row
        // after it could make a duplicate.
        if (code != SqliteCode::Done) return false;
        find.release();
        if (row.lookUpOnly) return false;
        playlist.description = row.description;
        playlist.viewType = row.viewTypeWhenCreated;
        if (held) {
            LibraryDatabase::HeldPlaylistRow kept;
            kept.type = type;
            kept.title = row.title;
            kept.description = row.description;
            kept.predicate = row.predicate;
            kept.viewType = row.viewTypeWhenCreated;
            // The id is given out when the row is held, so the record can be used before its row
            // exists; writeHeldRow later inserts under that same id.
            playlist.playlistId = database.holdPlaylistRow(
                std::move(kept), [&database](const LibraryDatabase::HeldPlaylistRow& written) {
                    return writeHeldRow(database, written);
                });
            return true;
        }
        WriteScope scope(database, "special_playlist");
        if (scope.opened() && savePlaylistRow(database, playlist) && scope.commit()) return true;
        // The save may have set an id before the commit failed. Without the reset the record would
        // name a row that does not exist, and the check in history would let it through.
        playlist.playlistId.reset();
        return false;
    });
    return playlist;
}

}  // namespace

// The same text localSpecialPlaylists stores for the kind.
std::string Playlist::specialPredicateText(LocalSpecialPlaylistKind kind) { return Predicate::toJsonText(rule(kind)); }

// Each kind of item has its own row and so its own view state: 1 gives the title ending in
// ".track", 2 the bare title, and any other value, such as 0, the one ending in ".artist".
Playlist Playlist::localLibrary(LibraryDatabase& database, int itemKind, bool made)
{
    SpecialRow row;
    row.type = PlaylistType::localLibrary;
    row.title = "com.corvelane.localLibrary";
    if (itemKind == 1) row.title += ".track";
    else if (itemKind != 2) row.title += ".artist";
    row.matchTitle = true;
    row.viewTypeWhenUnset = row.viewTypeWhenCreated = itemKind;
    // A constant true rule, which leaves out no track.
    row.predicate = Predicate::toJsonText(Predicate(true));
    row.lookUpOnly = !made;
    return specialPlaylist(database, row);
}

// The record may come back without an id if its row could not be read or made; unlike history,
// this does not throw.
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
    // Callers can therefore rely on playlistId having a value.
    if (!playlist.playlistId) throw std::runtime_error("Unable to load playlist");
    return playlist;
}

Playlist Playlist::localSpecialPlaylists(LocalSpecialPlaylistKind kind, LibraryDatabase& database)
{
    // Indexed by the value of the kind, so the order must follow the enumeration. A new kind needs
    // an entry here, a higher bound in the check below and a case in rule.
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
    // Corrected before both the table and the rule are read, so an out-of-range value gets the
    // title and the rule of hires together.
    if (index < 0 || index > 4) kind = LocalSpecialPlaylistKind::hires;
    const auto& entry = kRows[static_cast<std::size_t>(kind)];
    SpecialRow row;
    row.type = entry.type;
    // The title depends on the language, so the row is found by type and its text brought up to
    // date through rewrite.
    row.title = Util::localizedString(entry.title);
    if (entry.description) row.description = Util::localizedString(entry.description);
    row.predicate = specialPredicateText(kind);
    // Applies to a new row only; an out-of-range stored view type still falls back to 1.
    row.viewTypeWhenCreated = 2;
    row.rewrite = true;
    return specialPlaylist(database, row);
}

// Gives the number of tracks and their total seconds, and fills entries with the latest played
// first. Tracks of 180 and 240.5 seconds get positions 0 and 1 and the totals {2, 420.5}. If the
// statement cannot be prepared, entries is left empty and both totals are zero.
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
        // The count before this track is its position, so positions start at 0 without gaps.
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
    // The track's last play decides, not the entry: a track played again within the year keeps all
    // its entries here. A track whose last_played_date is NULL is never selected, because the
    // comparison then gives NULL.
    auto prune = Platform::tryCachedStatement(
        database.connection(),
        "DELETE FROM playlists_tracks WHERE playlist_id = ? AND track_id IN (SELECT track_id FROM tracks WHERE "
        "tracks.last_played_date < julianday('now','-1 year'))");
    if (!scope.opened() || !prune) return false;
    prune->bindInt64(1, historyId);
    if (prune->stepResult() != SqliteCode::Done) return false;
    prune.release();
    // True also when no entry was old enough to delete.
    return scope.commit();
}

}  // namespace Corvelane::Data
