// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a playlist: tracks and seconds, distinct albums, most frequent genres.

#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistReading.h"

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <charconv>
#include <variant>

namespace Corvelane::Data {

using namespace TrackSql;
using namespace PlaylistReading;

namespace {

using Counts = std::pair<std::int32_t, double>;

// What a statement's answer is kept under while the library stays as it is: its text and
// every value bound to it, each written so that no two lists of values read alike.
void appendKey(std::string& key, const std::string& sql, std::optional<std::int64_t> leading,
               const std::vector<SqlValue>& values)
{
    key += '\n';
    key += sql;
    if (leading)
        key += "\ni" + std::to_string(*leading);
    for (const SqlValue& value : values) {
        key += '\n';
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            key += 'i' + std::to_string(*number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, *real);
            key += 'r';
            key.append(text, written.ptr);
        } else if (const auto* string = std::get_if<std::string>(&value)) {
            key += 's' + std::to_string(string->size()) + ':' + *string;
        } else {
            key += 'n';
        }
    }
}

// The count and seconds `sql` selects; the same statement with the same values answers from
// what the last run found while nothing was written since (the pages' headers add up the
// same tracks on every visit).
// The key under which the count and seconds of `sql` with its values are kept.
std::string countsKey(const std::string& sql, std::optional<std::int64_t> leading, const std::vector<SqlValue>& values)
{
    std::string key = "tracks and seconds";
    appendKey(key, sql, leading, values);
    return key;
}

Counts readCounts(LibraryDatabase& database, const std::string& sql, std::optional<std::int64_t> leading,
                  const std::vector<SqlValue>& values)
{
    const std::string key = countsKey(sql, leading, values);
    if (const auto kept = database.keptTotal(key))
        return {static_cast<std::int32_t>(kept->first), kept->second};
    Counts counts{0, 0.0};
    const bool read = eachRow(database, sql, leading, values, [&](const SqliteStatement& s) {
        counts = {static_cast<std::int32_t>(s.columnInt64(0)), s.columnIsNull(1) ? 0.0 : s.columnDouble(1)};
    });
    if (read)
        database.keepTotal(key, counts);
    return counts;
}

// The rows of a plain playlist (`playlist`) or of the plain playlists `ids`, as the FROM and
// WHERE of a statement whose filter values follow the playlist id.
struct RowsPart {
    std::string text;
    std::vector<SqlValue> values;
};

RowsPart rowsPart(const Plan& plan, const std::optional<Predicate>& filter)
{
    TrackCondition condition = filterOf(filter);
    const std::string which =
        plan.kind == Kind::plain ? std::string(" WHERE playlist_id = ?") : " WHERE playlist_id IN (" + plan.plainIds + ")";
    return {" FROM playlists_tracks NATURAL JOIN tracks" + condition.joins + which + condition.where.text,
            std::move(condition.where.values)};
}

std::optional<std::int64_t> leadingId(const Plan& plan, const Playlist& playlist)
{
    return plan.kind == Kind::plain ? playlist.playlistId : std::nullopt;
}

bool hasRows(const Plan& plan)
{
    return plan.kind == Kind::plain || (plan.kind == Kind::folder && !plan.plainIds.empty());
}

// The statement counting the library's tracks meeting `condition`, with its values. A track
// id is never null: count(*) counts the same rows without reading each id.
struct CountStatement {
    std::string sql;
    std::vector<SqlValue> values;
};

CountStatement libraryCountStatement(const std::optional<Predicate>& condition)
{
    if (!condition)
        return {"SELECT count(*), sum(tracks.total_time_seconds) FROM tracks WHERE tracks.source = 0", {}};
    TrackCondition c = conditionOf(*condition);
    return {"SELECT count(*), sum(tracks.total_time_seconds) FROM tracks" + c.joins + " WHERE tracks.source = 0 AND ("
                + c.where.text + ")",
            std::move(c.where.values)};
}

// A tenth of a millisecond or two of the library's totals index: the longest any other task
// waits for the whole library's figures (the page's first rows, read meanwhile, ask for their
// records one task at a time).
constexpr std::int64_t kTracksASlice = 1000;

// The whole library's count and seconds, added up over ranges of album ids on the totals
// index (the tracks without an album first), one range a task. The library as it was when
// the pass began: a change between two slices begins it again, and after a few the rest is
// read in one go.
struct LibraryTotalsPass : std::enable_shared_from_this<LibraryTotalsPass> {
    LibraryDatabase* database = nullptr;
    Predicate rule;
    std::string key;
    std::function<void(std::optional<Counts>)> answer;
    std::int64_t changes = 0;
    std::uint32_t version = 0;
    int restarts = 0;
    bool started = false;
    std::int64_t next = 0;
    std::int64_t last = -1;
    std::int64_t width = 1;
    Counts counts{0, 0.0};

    // The bounds of the ranges; false when they cannot be read.
    bool begin()
    {
        SqliteConnection& connection = database->connection();
        changes = connection.totalChanges();
        version = connection.dataVersion();
        counts = {0, 0.0};
        started = true;
        if (!add("SELECT count(*), total(total_time_seconds) FROM tracks WHERE source = 0 AND album_id IS NULL",
                 std::nullopt))
            return false;
        auto first = prepare(connection,
                             "SELECT album_id FROM tracks WHERE source = 0 AND album_id IS NOT NULL ORDER BY album_id "
                             "LIMIT 1");
        auto end = prepare(connection,
                           "SELECT album_id FROM tracks WHERE source = 0 AND album_id IS NOT NULL ORDER BY album_id "
                           "DESC LIMIT 1");
        auto rows = prepare(connection, "SELECT max(track_id) FROM tracks");
        if (!first || !end || !rows)
            return false;
        if (first->stepResult() != Code::Row || end->stepResult() != Code::Row) {
            // No track on an album: the first part was all of them.
            next = 0;
            last = -1;
            return true;
        }
        next = first->columnInt64(0);
        last = end->columnInt64(0);
        const std::int64_t tracks = rows->stepResult() == Code::Row ? std::max<std::int64_t>(rows->columnInt64(0), 1) : 1;
        // Album ids spread like track ids: a range as wide as the ids' span over the slices.
        const double slices = std::max(1.0, static_cast<double>(tracks) / static_cast<double>(kTracksASlice));
        width = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(last - next + 1) / slices));
        return true;
    }

    bool add(const char* sql, std::optional<std::pair<std::int64_t, std::int64_t>> range)
    {
        auto s = prepare(database->connection(), sql);
        if (!s)
            return false;
        if (range) {
            s->bindInt64(1, range->first);
            s->bindInt64(2, range->second);
        }
        if (s->stepResult() != Code::Row)
            return false;
        counts.first += static_cast<std::int32_t>(s->columnInt64(0));
        counts.second += s->columnDouble(1);
        return true;
    }

    bool unchanged() const
    {
        const SqliteConnection& connection = database->connection();
        return connection.totalChanges() == changes && connection.dataVersion() == version
               && !connection.inTransaction();
    }

    void finish(std::optional<Counts> figures)
    {
        if (figures)
            database->keepTotal(key, *figures);
        answer(figures);
    }

    // One slice; queues the next, or answers. Database thread.
    void step()
    {
        try {
            if (started && !unchanged() && ++restarts > 3)
                return finish(libraryTracksMeeting(*database, rule));
            if (!started || !unchanged()) {
                if (database->connection().inTransaction())
                    return finish(libraryTracksMeeting(*database, rule));
                if (const auto kept = database->keptTotal(key))
                    return finish(Counts{static_cast<std::int32_t>(kept->first), kept->second});
                if (!begin())
                    return finish(std::nullopt);
            } else {
                const std::int64_t to = next + std::min(width, last - next + 1);
                if (!add("SELECT count(*), total(total_time_seconds) FROM tracks WHERE source = 0 AND album_id >= ? "
                         "AND album_id < ?",
                         std::pair{next, to}))
                    return finish(std::nullopt);
                next = to;
            }
            if (next > last)
                return finish(counts);
        } catch (const std::exception&) {
            return finish(std::nullopt);
        }
        // A library closing meanwhile (the program quitting) ends the pass quietly.
        if (!database->isClosed())
            database->runBehind([self = shared_from_this()] { self->step(); });
    }
};

}  // namespace

std::pair<std::int32_t, double> libraryTracksMeeting(LibraryDatabase& database,
                                                     const std::optional<Predicate>& condition)
{
    const CountStatement statement = libraryCountStatement(condition);
    return readCounts(database, statement.sql, std::nullopt, statement.values);
}

void Playlist::readTracksCountAndDurationBehind(
    bool expandFolder, std::optional<Predicate> filter,
    std::function<void(std::optional<std::pair<std::int32_t, double>>)> answer) const
{
    if (!database || service)
        return answer(service ? std::optional<Counts>(Counts{trackCount, totalDuration}) : std::nullopt);
    LibraryDatabase& db = *database;
    db.runBehind([playlist = *this, expandFolder, filter = std::move(filter), answer = std::move(answer)]() mutable {
        LibraryDatabase& db = *playlist.database;
        std::optional<Plan> plan;
        try {
            plan = planOf(playlist, expandFolder, db);
        } catch (const std::exception&) {
            return answer(std::nullopt);
        }
        if (plan->kind == Kind::smart && !filter && isConstantTrue(*plan->rule)) {
            auto pass = std::make_shared<LibraryTotalsPass>();
            pass->database = &db;
            pass->rule = *plan->rule;
            const CountStatement statement = libraryCountStatement(pass->rule);
            // The key readCounts keeps the same statement's figures under: each serves the other.
            pass->key = countsKey(statement.sql, std::nullopt, statement.values);
            pass->answer = std::move(answer);
            return pass->step();
        }
        std::optional<Counts> figures;
        try {
            figures = playlist.tracksCountAndDuration(expandFolder, filter);
        } catch (const std::exception&) {
            figures.reset();
        }
        answer(figures);
    });
}

std::pair<std::int32_t, double> Playlist::tracksCountAndDuration(bool expandFolder,
                                                                 const std::optional<Predicate>& filter) const
{
    if (service)
        return {trackCount, totalDuration};
    if (!database)
        return {0, 0.0};
    LibraryDatabase& db = *database;
    return db.runSync(
        [&]() -> Counts {
            const Plan plan = planOf(*this, expandFolder, db);
            Counts total{0, 0.0};
            // A track in two playlists of a folder counts in each, as it plays in each.
            if (plan.rule) {
                const Counts smart = libraryTracksMeeting(db, withFilter(filter, *plan.rule));
                total = {total.first + smart.first, total.second + smart.second};
            }
            if (hasRows(plan)) {
                const RowsPart rows = rowsPart(plan, filter);
                const Counts plain =
                    readCounts(db, "SELECT count(*), sum(tracks.total_time_seconds)" + rows.text,
                               leadingId(plan, *this), rows.values);
                total = {total.first + plain.first, total.second + plain.second};
            }
            return total;
        },
        0);
}

std::pair<std::int32_t, double> Playlist::entriesCountAndDuration(bool expandFolder,
                                                                  const std::optional<Predicate>& filter,
                                                                  const std::vector<TrackListEntry>& entries) const
{
    if (service || !database)
        return tracksCountAndDuration(expandFolder, filter);
    LibraryDatabase& db = *database;
    return db.runSync(
        [&]() -> Counts {
            if (planOf(*this, expandFolder, db).kind == Kind::folder)
                return tracksCountAndDuration(expandFolder, filter);
            Counts counts{static_cast<std::int32_t>(entries.size()), 0.0};
            for (const TrackListEntry& entry : entries)
                counts.second += entry.totalTime;
            return counts;
        },
        0);
}

std::int32_t Playlist::albumsCount(const std::optional<Predicate>& filter) const
{
    if (service) {
        if (!streamingTracks)
            return 0;
        std::set<std::string> albums;
        for (const Track& track : *streamingTracks)
            albums.insert(track.albumCache ? track.albumCache->parentDeviceOrStreamingId : std::string());
        return static_cast<std::int32_t>(albums.size());
    }
    if (!database)
        return 0;
    LibraryDatabase& db = *database;
    return db.runSync(
        [&]() -> std::int32_t {
            const Plan plan = planOf(*this, true, db);
            struct Part {
                std::string sql;
                std::optional<std::int64_t> leading;
                std::vector<SqlValue> values;
            };
            std::vector<Part> parts;
            if (plan.rule) {
                TrackCondition c = conditionOf(withFilter(filter, *plan.rule));
                parts.push_back({"SELECT DISTINCT tracks.album_id FROM tracks" + c.joins + " WHERE tracks.source = 0 AND ("
                                     + c.where.text + ")",
                                 std::nullopt, std::move(c.where.values)});
            }
            if (hasRows(plan)) {
                RowsPart rows = rowsPart(plan, filter);
                parts.push_back({"SELECT DISTINCT tracks.album_id" + rows.text, leadingId(plan, *this), std::move(rows.values)});
            }
            // Kept like the header's count and seconds, for the same visits.
            std::string key = "albums";
            for (const Part& part : parts)
                appendKey(key, part.sql, part.leading, part.values);
            if (const auto kept = db.keptCount(key))
                return static_cast<std::int32_t>(*kept);
            // One set over both parts: an album reached through several playlists counts once.
            std::set<std::int64_t> albums;
            auto collect = [&](const SqliteStatement& s) {
                if (!s.columnIsNull(0))
                    albums.insert(s.columnInt64(0));
            };
            bool read = true;
            for (const Part& part : parts)
                read = eachRow(db, part.sql, part.leading, part.values, collect) && read;
            if (read)
                db.keepCount(key, static_cast<std::int64_t>(albums.size()));
            return static_cast<std::int32_t>(albums.size());
        },
        0);
}

std::vector<std::string> Playlist::genres(bool expandFolder, std::optional<std::uint64_t> limit) const
{
    if (service) {
        std::vector<std::string> names = streamingGenres;
        if (limit && names.size() > *limit)
            names.resize(static_cast<std::size_t>(*limit));
        return names;
    }
    if (!database)
        return {};
    LibraryDatabase& db = *database;
    return db.runSync(
        [&] {
            const Plan plan = planOf(*this, expandFolder, db);
            // (name, count); names that differ only in case are different genres.
            std::vector<std::pair<std::string, std::int64_t>> counts;
            auto add = [&](const SqliteStatement& s) {
                if (s.columnIsNull(0))
                    return;
                std::string name = s.columnText(0);
                if (name.empty())
                    return;
                auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
                if (found != counts.end())
                    found->second += s.columnInt64(1);
                else
                    counts.emplace_back(std::move(name), s.columnInt64(1));
            };
            // A folder merges the counts of its two parts and cuts the list only then: a limit
            // per statement would drop a genre that is frequent across both.
            const std::string limitText =
                limit && plan.kind != Kind::folder ? " LIMIT " + std::to_string(*limit) : std::string();
            if (plan.rule) {
                const TrackCondition c = conditionOf(*plan.rule);
                eachRow(db,
                        "SELECT tracks.genre, COUNT(tracks.track_id) AS nb FROM tracks" + c.joins
                            + " WHERE tracks.source = 0 AND (" + c.where.text + ") GROUP BY tracks.genre ORDER BY nb DESC"
                            + limitText,
                        std::nullopt, c.where.values, add);
            }
            if (hasRows(plan)) {
                const RowsPart rows = rowsPart(plan, std::nullopt);
                eachRow(db, "SELECT tracks.genre, COUNT(*) AS nb" + rows.text + " GROUP BY tracks.genre ORDER BY nb DESC" + limitText,
                        leadingId(plan, *this), rows.values, add);
            }
            std::stable_sort(counts.begin(), counts.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            std::vector<std::string> names;
            for (auto& [name, count] : counts) {
                if (limit && names.size() >= *limit)
                    break;
                names.push_back(std::move(name));
            }
            return names;
        },
        0);
}

}  // namespace Corvelane::Data
