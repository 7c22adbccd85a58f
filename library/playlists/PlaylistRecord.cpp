// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist row as a whole: loading, saving, removing, and the folder tree around it.

#include "library/playlists/Playlist.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/playlists/PlaylistRows.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <stdexcept>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

constexpr std::array<std::pair<const char*, PlaylistType>, 20> kTypeNames{{
    {"normal", PlaylistType::normal},
    {"smart", PlaylistType::smart},
    {"folder", PlaylistType::folder},
    {"streamingNormal", PlaylistType::streamingNormal},
    {"streamingShared", PlaylistType::streamingShared},
    {"sourceGroup", PlaylistType::sourceGroup},
    {"iTunesRoot", PlaylistType::iTunesRoot},
    {"iTunesFolder", PlaylistType::iTunesFolder},
    {"iTunesNormal", PlaylistType::iTunesNormal},
    {"playingQueue", PlaylistType::playingQueue},
    {"localLibrary", PlaylistType::localLibrary},
    {"localFavorites", PlaylistType::localFavorites},
    {"localNavigation", PlaylistType::localNavigation},
    {"history", PlaylistType::history},
    {"radio", PlaylistType::radio},
    {"localHires", PlaylistType::localHires},
    {"localMqa", PlaylistType::localMqa},
    {"localDsd", PlaylistType::localDsd},
    {"localRecentlyAdded", PlaylistType::localRecentlyAdded},
    {"localCdQuality", PlaylistType::localCdQuality},
}};

// The columns every row reader takes, from `title` on, in this order.
constexpr const char* kRowColumns =
    "title, type, description, image_id, viewtype, view_scroll_position, predicate, filter_browser, "
    "is_browser_expanded";

PlaylistType typeOfColumn(std::int64_t value)
{
    if ((value >= 0 && value <= 4) || (value >= 10 && value <= 24)) return static_cast<PlaylistType>(value);
    return PlaylistType::normal;
}

std::int32_t viewTypeOfColumn(std::int64_t value) { return value >= 0 && value < 5 ? static_cast<std::int32_t>(value) : 1; }

// Keeps the rule when the text reads as one, in its compact form. Text that is no JSON
// object is logged and leaves the record's rule as it was; an object that is no rule
// leaves none.
void readPredicate(Playlist& playlist, std::string_view text, bool logUnreadable)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsObject()) {
        if (logUnreadable) logMessage("Error reading playlist " + playlist.title + " predicate", 3);
        else playlist.predicateText.reset();
        return;
    }
    try {
        playlist.predicateText = Predicate::toJsonText(Predicate::fromJson(document));
    } catch (const std::exception&) {
        playlist.predicateText.reset();
    }
}

}  // namespace

std::vector<FilterBrowserCriterion> filterBrowserOfText(std::string_view text)
{
    std::vector<FilterBrowserCriterion> criteria;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return criteria;
    criteria.reserve(document.Size());
    for (const auto& element : document.GetArray()) {
        try {
            criteria.push_back(FilterBrowserCriterion::fromJson(element));
        } catch (const std::exception&) {
            // One unreadable column costs only itself.
        }
    }
    return criteria;
}

std::string filterBrowserText(const std::vector<FilterBrowserCriterion>& criteria)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& criterion : criteria) criterion.toJson(writer);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

// Reads kRowColumns from column `first` on. `constantTrueForLibrary` gives the library
// views their rule when the row holds none.
void readRow(SqliteStatement& statement, int first, Playlist& playlist, bool constantTrueForLibrary,
             bool logUnreadable)
{
    playlist.title = statement.columnText(first);
    playlist.type = typeOfColumn(statement.columnInt64(first + 1));
    playlist.description = statement.columnIsNull(first + 2) ? std::string() : statement.columnText(first + 2);
    playlist.imageId = statement.columnOptionalInt64(first + 3);
    playlist.viewType = viewTypeOfColumn(statement.columnInt64(first + 4));
    playlist.viewScrollPosition = static_cast<std::int32_t>(statement.columnInt64(first + 5));
    if (!statement.columnIsNull(first + 6))
        readPredicate(playlist, statement.columnTextView(first + 6), logUnreadable);
    else if (constantTrueForLibrary && playlist.type == PlaylistType::localLibrary)
        playlist.predicateText = Predicate::toJsonText(Predicate(true));
    else
        playlist.predicateText.reset();
    playlist.filterBrowser.clear();
    if (!statement.columnIsNull(first + 7)) playlist.filterBrowser = filterBrowserOfText(statement.columnTextView(first + 7));
    playlist.isFilterBrowserExpanded = statement.columnInt64(first + 8) != 0;
}

// A rule set on the record by hand is stored in its compact form; one that does not read
// as a rule is not stored at all.
std::optional<std::string> storedPredicate(const Playlist& playlist, bool& readable)
{
    readable = true;
    if (!playlist.predicateText) return std::nullopt;
    try {
        const Predicate rules = Predicate::fromJsonText(*playlist.predicateText);
        if (const auto refusal = Predicate::saveRefusal(rules)) {
            logMessage("Playlist " + playlist.title + " not saved: " + *refusal, Util::LogError);
            readable = false;
            return std::nullopt;
        }
        return Predicate::toJsonText(rules);
    } catch (const std::exception&) {
        readable = false;
        return std::nullopt;
    }
}

}  // namespace

bool savePlaylistRow(LibraryDatabase& database, Playlist& playlist)
{
    bool readable = true;
    const std::optional<std::string> predicate = storedPredicate(playlist, readable);
    if (!readable) return false;
    const std::optional<std::string> filter =
        playlist.filterBrowser.empty() ? std::nullopt : std::optional<std::string>(filterBrowserText(playlist.filterBrowser));
    auto& connection = database.connection();
    if (playlist.playlistId) {
        auto update = Platform::tryCachedStatement(
            connection,
            "UPDATE playlists SET title = ?, type = ?, description = ?, image_id = ?, viewtype = ?, "
            "view_scroll_position = ?, predicate = ?, filter_browser = ?, is_browser_expanded = ?, parent_id = ? "
            "WHERE playlist_id = ?");
        if (!update) return false;
        update->bindText(1, playlist.title);
        update->bindInt64(2, static_cast<std::int64_t>(playlist.type));
        if (playlist.description.empty()) update->bindNull(3);
        else update->bindText(3, playlist.description);
        update->bindOptionalInt64(4, playlist.imageId);
        update->bindInt64(5, playlist.viewType);
        update->bindInt64(6, playlist.viewScrollPosition);
        if (predicate) update->bindText(7, *predicate);
        else update->bindNull(7);
        if (filter) update->bindText(8, *filter);
        else update->bindNull(8);
        update->bindInt64(9, playlist.isFilterBrowserExpanded ? 1 : 0);
        update->bindOptionalInt64(10, playlist.parentId);
        update->bindInt64(11, *playlist.playlistId);
        if (update->stepResult() != SqliteCode::Done) return false;
        // A page's record held for the start's check and not yet written: the save makes its
        // row now, under its id, with all the record holds (the held write then finds it made).
        const auto held = database.heldPlaylistRow(*playlist.playlistId);
        if (connection.changes() != 0 || !held || held->stored) return true;
    }
    std::string columns = "title, type, viewtype, view_scroll_position, is_browser_expanded";
    std::string values = "?, ?, ?, ?, ?";
    auto optionalColumn = [&](bool present, const char* name) {
        if (!present) return;
        columns += std::string(", ") + name;
        values += ", ?";
    };
    optionalColumn(!playlist.description.empty(), "description");
    optionalColumn(playlist.imageId.has_value(), "image_id");
    optionalColumn(predicate.has_value(), "predicate");
    optionalColumn(filter.has_value(), "filter_browser");
    optionalColumn(playlist.parentId.has_value(), "parent_id");
    // Past the rows held for the start's check, which are written after this one.
    const std::optional<std::int64_t> pastHeld =
        playlist.playlistId ? playlist.playlistId : database.newPlaylistIdPastHeld();
    optionalColumn(pastHeld.has_value(), "playlist_id");
    auto insert = Platform::tryCachedStatement(connection, "INSERT INTO playlists (" + columns + ") VALUES (" + values + ")");
    if (!insert) return false;
    int index = 1;
    insert->bindText(index++, playlist.title);
    insert->bindInt64(index++, static_cast<std::int64_t>(playlist.type));
    insert->bindInt64(index++, playlist.viewType);
    insert->bindInt64(index++, playlist.viewScrollPosition);
    insert->bindInt64(index++, playlist.isFilterBrowserExpanded ? 1 : 0);
    if (!playlist.description.empty()) insert->bindText(index++, playlist.description);
    if (playlist.imageId) insert->bindInt64(index++, *playlist.imageId);
    if (predicate) insert->bindText(index++, *predicate);
    if (filter) insert->bindText(index++, *filter);
    if (playlist.parentId) insert->bindInt64(index++, *playlist.parentId);
    if (pastHeld) insert->bindInt64(index++, *pastHeld);
    if (insert->stepResult() != SqliteCode::Done) return false;
    playlist.playlistId = connection.lastInsertRowid();
    return true;
}

namespace {

// The statement of every subtree walk: the root and everything below it. UNION (not UNION
// ALL) keeps each id once, so a damaged tree with a loop still ends.
constexpr const char* kSubtree =
    "WITH RECURSIVE is_child_of(n) AS ( VALUES( ? ) UNION SELECT playlist_id FROM playlists, is_child_of WHERE "
    "playlists.parent_id = is_child_of.n ) ";

}  // namespace

const char* playlistTypeName(PlaylistType type)
{
    for (const auto& [name, value] : kTypeNames)
        if (value == type) return name;
    return "normal";
}

std::optional<PlaylistType> playlistTypeFromName(std::string_view name)
{
    for (const auto& [text, value] : kTypeNames)
        if (name == text) return value;
    return std::nullopt;
}

Playlist::Playlist(LibraryDatabase* database, Streaming::Service service, std::string streamingId)
    : Playlist(service, std::move(streamingId))
{
    this->database = database;
}

Playlist::Playlist(const Playlist& other) = default;
Playlist::Playlist(Playlist&& other) noexcept = default;
Playlist& Playlist::operator=(const Playlist& other) = default;
Playlist& Playlist::operator=(Playlist&& other) noexcept = default;
Playlist::~Playlist() = default;

bool Playlist::load(Playlist& playlist, std::int64_t id)
{
    if (!playlist.database || playlist.service) return false;
    LibraryDatabase& database = *playlist.database;
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            std::string("SELECT ") + kRowColumns + ", parent_id FROM playlists WHERE playlist_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, id);
        if (statement->stepResult() != SqliteCode::Row) {
            // A page's record made while the start's check had not answered, not yet written.
            const auto held = database.heldPlaylistRow(id);
            if (!held || held->stored) return false;
            playlist.playlistId = id;
            playlist.title = held->title;
            playlist.type = static_cast<PlaylistType>(held->type);
            playlist.description = held->description;
            playlist.imageId.reset();
            playlist.viewType = held->viewType;
            playlist.viewScrollPosition = 0;
            playlist.predicateText = held->predicate;
            playlist.filterBrowser.clear();
            playlist.isFilterBrowserExpanded = false;
            playlist.parentId.reset();
            takeWaitingPlace(database, playlist);
            return true;
        }
        playlist.playlistId = id;
        readRow(*statement, 0, playlist, true, true);
        playlist.parentId = statement->columnOptionalInt64(9);
        if (const auto held = database.heldPlaylistRow(id)) {
            // Its title and rule as they are to be written once the start's check answers.
            playlist.title = held->title;
            playlist.description = held->description;
            playlist.predicateText = held->predicate;
        }
        takeWaitingPlace(database, playlist);
        return true;
    });
}

bool Playlist::reload(std::int64_t id) { return load(*this, id); }

void takeWaitingPlace(LibraryDatabase& database, Playlist& playlist)
{
    if (!playlist.playlistId) return;
    if (const auto place = database.waitingListPlace(*playlist.playlistId)) {
        playlist.viewType = place->viewType;
        playlist.viewScrollPosition = place->position;
    }
}

bool Playlist::keepPlace(std::int32_t placeViewType, std::int32_t firstRow)
{
    if (!database || service || !playlistId) return false;
    LibraryDatabase& db = *database;
    // The two columns alone: a save of the whole row from another record meanwhile keeps the
    // rest of what it wrote.
    const auto write = [&db](std::int64_t id, LibraryDatabase::ListPlace place) {
        WriteScope scope(db, "playlist_place");
        auto update = Platform::tryCachedStatement(
            db.connection(), "UPDATE playlists SET viewtype = ?, view_scroll_position = ? WHERE playlist_id = ?");
        bool written = scope.opened() && update;
        if (written) {
            update->bindInt64(1, place.viewType);
            update->bindInt64(2, place.position);
            update->bindInt64(3, id);
            written = update->stepResult() == SqliteCode::Done;
            update.release();
        }
        // The row keeps the place it had: nothing else of the file is touched.
        if (!written || !scope.commit()) logMessage("A list's place was not written", Util::LogError);
    };
    const bool kept = db.keepListPlace(*playlistId, {placeViewType, firstRow}, write);
    if (kept) {
        viewType = placeViewType;
        viewScrollPosition = firstRow;
    }
    return kept;
}

bool Playlist::save()
{
    if (!database || service) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_save");
        const std::optional<std::int64_t> before = playlistId;
        if (scope.opened() && savePlaylistRow(db, *this) && scope.commit()) {
            // The whole row is this record's now, its place too (read with the one kept, or
            // set since): the kept one is not written over it.
            if (before) db.forgetListPlace(*before);
            return true;
        }
        playlistId = before;
        return false;
    });
}

bool Playlist::remove()
{
    if (!database || service || !playlistId) return false;
    LibraryDatabase& db = *database;
    const bool removed = db.runSync([&] {
        // One statement for the whole subtree: the walk cannot loop, and the savepoint makes
        // a failure leave every row in place.
        WriteScope scope(db, "playlist_remove");
        auto remove = Platform::tryCachedStatement(
            db.connection(), std::string(kSubtree) + "DELETE FROM playlists WHERE playlist_id IN is_child_of");
        if (!scope.opened() || !remove) return false;
        remove->bindInt64(1, *playlistId);
        if (remove->stepResult() != SqliteCode::Done) return false;
        remove.release();
        return scope.commit();
    });
    if (removed) playlistId.reset();
    return removed;
}

bool Playlist::loadChildren(std::vector<Playlist>& out) const
{
    out.clear();
    if (!database) return false;
    auto statement = Platform::tryCachedStatement(
        database->connection(), std::string("SELECT playlist_id, ") + kRowColumns
                                    + " FROM playlists WHERE parent_id IS ? ORDER BY title COLLATE NOCASE");
    if (!statement) return false;
    statement->bindOptionalInt64(1, playlistId);
    int code;
    while ((code = statement->stepResult()) == SqliteCode::Row) {
        Playlist child(database);
        child.playlistId = statement->columnInt64(0);
        readRow(*statement, 1, child, false, true);
        takeWaitingPlace(*database, child);
        child.parentId = playlistId;
        out.push_back(std::move(child));
    }
    return code == SqliteCode::Done;
}

bool Playlist::loadOutline(LibraryDatabase& database, std::vector<PlaylistOutlineRow>& out)
{
    out.clear();
    // One pass over the table and one sort: through the folder index every row would cost a
    // lookup of its own.
    auto statement = Platform::tryCachedStatement(
        database.connection(), "SELECT playlist_id, parent_id, title, type FROM playlists NOT INDEXED "
                               "ORDER BY parent_id, title COLLATE NOCASE, playlist_id");
    if (!statement) return false;
    int code;
    while ((code = statement->stepResult()) == SqliteCode::Row) {
        PlaylistOutlineRow& row = out.emplace_back();
        row.playlistId = statement->columnInt64(0);
        row.parentId = statement->columnOptionalInt64(1);
        row.title = statement->columnText(2);
        row.type = typeOfColumn(statement->columnInt64(3));
    }
    return code == SqliteCode::Done;
}

bool Playlist::loadNonFolderDescendants(std::vector<Playlist>& out) const
{
    if (!database || !playlistId || service) return false;
    auto statement = Platform::tryCachedStatement(
        database->connection(), std::string(kSubtree) + "SELECT playlist_id, " + kRowColumns
                                    + " FROM playlists WHERE (playlist_id IN is_child_of) AND (type != 2)");
    if (!statement) return false;
    statement->bindInt64(1, *playlistId);
    int code;
    while ((code = statement->stepResult()) == SqliteCode::Row) {
        Playlist record(database);
        record.playlistId = statement->columnInt64(0);
        readRow(*statement, 1, record, false, false);
        record.filterBrowser.clear();
        out.push_back(std::move(record));
    }
    return code == SqliteCode::Done;
}

void Playlist::descendants(std::vector<Playlist>& out) const
{
    if (service) return;
    out.clear();
    if (!database) return;
    // Folders in post-order. The visited set ends the walk in a tree a damaged file turned
    // into a loop.
    std::set<std::int64_t> visited;
    auto walk = [&](auto& self, const Playlist& folder) -> void {
        if (folder.playlistId && !visited.insert(*folder.playlistId).second) return;
        std::vector<Playlist> children;
        database->runSync([&] { return folder.loadChildren(children); });
        for (const auto& child : children)
            if (child.type == PlaylistType::folder) self(self, child);
        if (folder.type == PlaylistType::folder) out.push_back(folder);
    };
    walk(walk, *this);
}

bool Playlist::isInSubtreeOf(const Playlist& root) const
{
    if (!database || !playlistId || !root.playlistId || service || root.service) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            db.connection(), std::string(kSubtree) + "SELECT playlist_id FROM playlists WHERE ? IN is_child_of");
        if (!statement) return false;
        statement->bindInt64(1, *root.playlistId);
        statement->bindInt64(2, *playlistId);
        return statement->stepResult() == SqliteCode::Row;
    });
}

bool Playlist::moveIntoFolder(const std::set<std::int64_t>& ids) const
{
    if (!database || service || !playlistId || type != PlaylistType::folder || ids.empty()) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_move");
        if (!scope.opened()) return false;
        // Refused when a moved playlist is this folder or holds it: the tree would get a loop.
        // The folders above this one, itself included, walking parent links upwards.
        auto above = Platform::tryCachedStatement(
            db.connection(),
            "WITH RECURSIVE ancestor(n) AS ( VALUES( ? ) UNION SELECT parent_id FROM playlists, ancestor WHERE "
            "playlists.playlist_id = ancestor.n AND parent_id IS NOT NULL ) SELECT n FROM ancestor");
        if (!above) return false;
        above->bindInt64(1, *playlistId);
        int code;
        while ((code = above->stepResult()) == SqliteCode::Row)
            if (ids.count(above->columnInt64(0))) return false;
        if (code != SqliteCode::Done) return false;
        above.release();
        // The ids are our own integers, written out in ascending order.
        std::string sql = "UPDATE playlists SET parent_id = ? WHERE playlist_id IN (";
        bool first = true;
        for (std::int64_t id : ids) {
            sql += (first ? "" : ", ") + std::to_string(id);
            first = false;
        }
        sql += ")";
        auto update = SqliteStatement::tryPrepare(db.connection(), sql);
        if (!update) return false;
        update->bindInt64(1, *playlistId);
        if (update->stepResult() != SqliteCode::Done) return false;
        update.reset();
        return scope.commit();
    });
}

// Shared with the lookups, which read the same columns.
const char* playlistRowColumns() { return kRowColumns; }

void readPlaylistColumns(SqliteStatement& statement, int first, Playlist& playlist)
{
    readRow(statement, first, playlist, false, true);
}

}  // namespace Corvelane::Data
