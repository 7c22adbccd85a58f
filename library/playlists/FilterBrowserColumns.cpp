// SPDX-License-Identifier: GPL-3.0-or-later
// The value lists of the filter browser's columns: one grouped statement per column over the
// tracks a playlist page shows, headed by the All row and, where tracks lack the property,
// the no-value row.

#include "library/predicates/FilterBrowser.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

// Chooses how rowName turns a row's second column into display text. Album artists never reach
// rowName, as their names come from a lookup per id.
enum class NameRule { text, artistName, stars, sampleRate, channels, mqa };

// The SQL fragments and text keys of one column. columnValues pastes the fragments into its
// statements as they stand, so they must be constants from this table and never outside input.
struct ColumnSql {
    const char* idColumn;
    const char* nameColumn;
    const char* sortColumn;
    const char* orderText;
    std::optional<TrackJoin> join;
    const char* allKey;
    const char* noValueKey;
    NameRule rule;
    // What "no value" means for the column's selection, and whether that test needs the
    // column's join. The artist columns test the track's own artist keys: their joins would
    // drop the very tracks without artists.
    const char* noValueColumn;
    bool noValueNeedsJoin;
};

// Shorthand for the table below. A criterion's number is the index of its row there, so rows must
// not be moved or inserted without changing the numbering of FilterBrowserCriteria to match.
constexpr auto kAlbum = TrackJoin::Album;

// clang-format off
const std::array<ColumnSql, 20> kColumns{{
    {"any_artist.artist_id", "any_artist.name", "any_artist.sort_name", " ORDER BY any_artist.sort_binary_name", TrackJoin::AnyArtist, "FilterCriteriaAllArtists", "FilterCriteriaNoArtist", NameRule::text, "tracks.sort_binary_artists", false},
    {"tracks.grouping", "tracks.grouping", "tracks.grouping", " ORDER BY tracks.grouping COLLATE NOCASE", std::nullopt, "FilterCriteriaAllGroupings", "FilterCriteriaNoGrouping", NameRule::text, "tracks.grouping", false},
    {"tracks.album_id", "album.title", "album.sort_title", " ORDER BY tracks.sort_binary_album", kAlbum, "FilterCriteriaAllAlbums", "FilterCriteriaNoAlbum", NameRule::text, "tracks.album_id", false},
    {"any_album_artist.artist_id", "", "", "", std::nullopt, "FilterCriteriaAllAlbumArtists", "FilterCriteriaNoAlbumArtist", NameRule::artistName, "tracks.sort_binary_album_artists", false},
    {"tracks.composer_id", "composer.name", "composer.sort_name", " ORDER BY tracks.sort_binary_composer", TrackJoin::Composer, "FilterCriteriaAllComposers", "FilterCriteriaNoComposer", NameRule::text, "tracks.composer_id", false},
    {"tracks.genre", "tracks.genre", "tracks.genre", " ORDER BY tracks.genre COLLATE NOCASE", std::nullopt, "FilterCriteriaAllGenres", "FilterCriteriaNoGenre", NameRule::text, "tracks.genre", false},
    {"tracks.conductor_id", "conductor.name", "conductor.sort_name", " ORDER BY conductor.sort_binary_name", TrackJoin::Conductor, "FilterCriteriaAllConductors", "FilterCriteriaNoConductor", NameRule::text, "tracks.conductor_id", false},
    {"tracks.ensemble_id", "ensemble.name", "ensemble.sort_name", " ORDER BY ensemble.sort_binary_name", TrackJoin::Ensemble, "FilterCriteriaAllEnsembles", "FilterCriteriaNoEnsemble", NameRule::text, "tracks.ensemble_id", false},
    {"tracks.soloist_id", "soloist.name", "soloist.sort_name", " ORDER BY soloist.sort_binary_name", TrackJoin::Soloist, "FilterCriteriaAllSoloists", "FilterCriteriaNoSoloist", NameRule::text, "tracks.soloist_id", false},
    {"tracks.year", "tracks.year", "tracks.year", " ORDER BY tracks.year", std::nullopt, "FilterCriteriaAllYears", "FilterCriteriaNoYear", NameRule::text, "tracks.year", false},
    {"tracks.period", "tracks.period", "tracks.period", " ORDER BY tracks.period COLLATE NOCASE", std::nullopt, "FilterCriteriaAllPeriods", "FilterCriteriaNoPeriod", NameRule::text, "tracks.period", false},
    {"tracks.style", "tracks.style", "tracks.style", " ORDER BY tracks.style COLLATE NOCASE", std::nullopt, "FilterCriteriaAllStyles", "FilterCriteriaNoStyle", NameRule::text, "tracks.style", false},
    {"tracks.instrument", "tracks.instrument", "tracks.instrument", " ORDER BY tracks.instrument COLLATE NOCASE", std::nullopt, "FilterCriteriaAllInstruments", "FilterCriteriaNoInstrument", NameRule::text, "tracks.instrument", false},
    {"tracks.rating", "tracks.rating", "tracks.rating", " ORDER BY tracks.rating", std::nullopt, "FilterCriteriaAllRatings", "FilterCriteriaNoRating", NameRule::stars, "tracks.rating", false},
    {"album.rating", "album.rating", "album.rating", " ORDER BY album.rating", kAlbum, "FilterCriteriaAllAlbumRatings", "FilterCriteriaNoAlbumRating", NameRule::stars, "album.rating", true},
    {"tracks.file_type", "tracks.file_type", "tracks.file_type", " ORDER BY tracks.file_type COLLATE NOCASE", std::nullopt, "FilterCriteriaAllTypes", nullptr, NameRule::text, "tracks.file_type", false},
    {"tracks.sample_rate", "tracks.sample_rate", "tracks.sample_rate", " ORDER BY tracks.sample_rate", std::nullopt, "FilterCriteriaAllSplRates", nullptr, NameRule::sampleRate, "tracks.sample_rate", false},
    {"tracks.bitdepth", "tracks.bitdepth", "tracks.bitdepth", " ORDER BY tracks.bitdepth", std::nullopt, "FilterCriteriaAllBitdepths", nullptr, NameRule::text, "tracks.bitdepth", false},
    {"tracks.audio_channels", "tracks.audio_channels", "tracks.audio_channels", " ORDER BY tracks.audio_channels", std::nullopt, "FilterCriteriaAllNbChannels", nullptr, NameRule::channels, "tracks.audio_channels", false},
    {"tracks.mqa", "tracks.mqa", "tracks.mqa", " ORDER BY tracks.mqa", std::nullopt, "FilterCriteriaAllTypes", nullptr, NameRule::mqa, "tracks.mqa", false},
}};
// clang-format on

constexpr auto kAlbumArtists = static_cast<std::int32_t>(FilterBrowserCriteria::albumArtists);

// Whole steps of 20 make a star: 80 and 95 both give four. Below 20 the name is empty, though the
// value is still listed; from 120 up, or from -20 down, the number itself is shown.
std::string starsName(std::int64_t rating)
{
    const std::int64_t stars = rating / 20;
    if (stars == 0) return {};
    if (stars < 1 || stars > 5) return std::to_string(rating);
    std::string name;
    for (std::int64_t i = 0; i < stars; ++i) name += "\u2605";
    return name;
}

std::string sampleRateName(std::int64_t rate)
{
    // Must come before the test for whole kilohertz. 2822400 / 44100 is 64, so that rate reads
    // "DSD64".
    if (rate >= 2822400) return "DSD" + std::to_string(static_cast<std::uint64_t>(rate) / 44100);
    if (rate % 1000 == 0) return std::to_string(rate / 1000) + " kHz ";
    char text[64];
    // Reached by rates that are not whole kilohertz: 44100 gives "44.1 kHz" and 88200 gives "88.2
    // kHz".
    std::snprintf(text, sizeof text, "%.1f kHz", static_cast<double>(static_cast<float>(rate)) * 0.001);
    return text;
}

// The display text of a row; empty when the row is not listed at all.
std::optional<std::string> rowName(NameRule rule, const SqliteStatement& row)
{
    switch (rule) {
    case NameRule::stars: return starsName(row.columnInt64(1));
    case NameRule::sampleRate: return sampleRateName(row.columnInt64(1));
    case NameRule::channels: {
        const std::int64_t channels = row.columnInt64(1);
        if (channels == 2) return Util::localizedString("TransportChannelsStereo");
        if (channels == 1) return Util::localizedString("TransportChannelsMono");
        // Other counts appear as the bare number, such as "6".
        return std::to_string(channels);
    }
    case NameRule::mqa:
        switch (row.columnInt64(1)) {
        case 2: return Util::localizedString("MQAMqaStudio");
        case 1: return Util::localizedString("MQAMqa");
        case 0: return Util::localizedString("MQANotMqa");
        // An unknown state returns no name at all, and readValues then leaves the row out.
        default: return std::nullopt;
        }
    case NameRule::text:
    case NameRule::artistName: break;
    }
    return row.columnText(1);
}

// Builds one listed value. An id of nullopt marks the no-value row, and everyRowHasId looks for
// exactly that to decide whether such a row still has to be added.
FilterValue valueRow(std::optional<std::string> id, std::string name, std::string sortName)
{
    FilterValue value;
    value.value = std::move(id);
    value.name = std::move(name);
    value.sortName = std::move(sortName);
    return value;
}

// The values of every column but album artists. Rows are grouped by the value's key, so two
// albums (or composers) that share a title stay two values, each selecting its own tracks;
// values that sort alike come in the order of their keys.
int readValues(SqliteStatement& statement, NameRule rule, std::vector<FilterValue>& values)
{
    int code;
    while ((code = statement.stepResult()) == SqliteCode::Row) {
        // A group without a name is skipped here; tracks that lack the property are found by the
        // separate probe in columnValues.
        if (statement.columnIsNull(1)) continue;
        auto name = rowName(rule, statement);
        if (!name) continue;
        std::optional<std::string> id;
        // A row with a name but a null key goes in without an id, and then stands as the column's
        // no-value row.
        if (!statement.columnIsNull(0)) id = statement.columnText(0);
        values.push_back(valueRow(std::move(id), std::move(*name), statement.columnText(2)));
    }
    // Done means the list is complete; any other code tells the caller that reading broke off,
    // with the rows so far already in `values`.
    return code;
}

// The album artists: their ids through the album-artist join (taken once, also when the
// restriction already uses it), then one lookup per id. Reports Done once every id was
// looked up, whether or not the last one still had its row.
int readAlbumArtists(LibraryDatabase& database, const std::set<TrackJoin>& joins, const SqlWhere& restriction,
                     bool libraryOnly, std::vector<FilterValue>& values)
{
    // A set, so adding the join again changes nothing when the filter already brought it in.
    std::set<TrackJoin> withAlbumArtists = joins;
    withAlbumArtists.insert(TrackJoin::AnyAlbumArtist);
    auto ids = SqliteStatement::tryPrepare(database.connection(),
                                           "SELECT DISTINCT albart.artist_id FROM tracks"
                                               + LibraryDatabase::joinClausesText(withAlbumArtists) + restriction.text);
    if (!ids) return SqliteCode::Error;
    bindSqlValues(*ids, restriction.values);
    // The ids are read to the end before the first lookup, so a failed read is noticed before
    // anything is added to `values`.
    std::vector<std::int64_t> artistIds;
    int code;
    while ((code = ids->stepResult()) == SqliteCode::Row) artistIds.push_back(ids->columnInt64(0));
    if (code != SqliteCode::Done) return code;
    auto lookup = Platform::tryCachedStatement(database.connection(),
                                               libraryOnly
                                                   ? "SELECT name, sort_name FROM artists WHERE artist_id = ? AND source = 0"
                                                   : "SELECT name, sort_name FROM artists WHERE artist_id = ?");
    if (!lookup) return SqliteCode::Error;
    // `values` may already hold the All row. Sorting from here on keeps it at the front.
    const std::size_t first = values.size();
    for (std::int64_t artistId : artistIds) {
        lookup->bindInt64(1, artistId);
        code = lookup->stepResult();
        // Row adds the artist. Done means the id has no matching artist, for instance one that is
        // not from the library when `libraryOnly` is set, and it is passed over. Any other code
        // ends the reading.
        if (code == SqliteCode::Row)
            values.push_back(valueRow(std::to_string(artistId), lookup->columnText(0), lookup->columnText(1)));
        else if (code != SqliteCode::Done)
            return code;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // has to happen before the next id is bound.
        lookup->reset();
        lookup->clearBindings();
    }
    // Compares byte by byte as unsigned values. With a signed char, the bytes of "É" (0xC3 0x89)
    // would be negative and sort before "A".
    std::sort(values.begin() + static_cast<std::ptrdiff_t>(first), values.end(),
              [](const FilterValue& a, const FilterValue& b) {
                  return std::lexicographical_compare(
                      a.sortName.begin(), a.sortName.end(), b.sortName.begin(), b.sortName.end(),
                      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
              });
    return SqliteCode::Done;
}

// The ids of the tracks of a playlist read through its rows or the playlists below a folder:
// a rule-based source through its rule, a manual one through its rows in position order, in
// both cases only those `filter` lets through. Empty when the library could not be read.
std::optional<std::vector<std::int64_t>> memberTrackIds(const Playlist& playlist, const std::optional<Predicate>& filter)
{
    // Reading the sources and collecting their ids happen in one runSync call. The result may hold
    // an id more than once, which does no harm, as columnValues uses it as a membership list.
    LibraryDatabase& db = *playlist.database;
    return db.runSync([&]() -> std::optional<std::vector<std::int64_t>> {
        std::vector<Playlist> sources;
        if (playlist.type == PlaylistType::folder) {
            if (!playlist.loadNonFolderDescendants(sources)) return std::nullopt;
        } else if (playlist.playlistId) {
            // A playlist without an id that is no folder has no source, and the result is an empty
            // list, not a failure.
            sources.push_back(playlist);
        }
        std::vector<Predicate> rules;
        std::vector<std::int64_t> manual;
        for (const auto& source : sources) {
            // The presence of a rule decides how a source is read, not its type: with a rule it
            // joins `rules`, without one its rows are read by playlist id.
            if (!source.predicateText) {
                if (source.playlistId) manual.push_back(*source.playlistId);
                continue;
            }
            try {
                rules.push_back(Predicate::fromJsonText(*source.predicateText));
            } catch (const std::exception&) {
                // A rule that does not read selects nothing.
            }
        }
        std::vector<std::int64_t> ids;
        // Runs one statement and appends its first column to `ids`. A playlist id, when given,
        // takes parameter 1 and the values of `where` follow from 2; without it they start at 1.
        // False means the statement could not be prepared or did not run to its end.
        auto collect = [&](const std::string& sql, const SqlWhere& where, std::optional<std::int64_t> firstValue) {
            auto statement = SqliteStatement::tryPrepare(db.connection(), sql);
            if (!statement) return false;
            int index = 1;
            if (firstValue) statement->bindInt64(index++, *firstValue);
            bindSqlValues(*statement, where.values, index);
            int code;
            while ((code = statement->stepResult()) == SqliteCode::Row) ids.push_back(statement->columnInt64(0));
            return code == SqliteCode::Done;
        };
        if (!rules.empty()) {
            // Several rules become one OR, so a track that two of them select is read once. The
            // filter is then put around the whole as an AND, not into a single rule.
            Predicate rule = rules.size() == 1 ? rules.front() : Predicate(CompoundType::orPredicate, rules);
            if (filter) rule = Predicate(CompoundType::andPredicate, {rule, *filter});
            const SqlWhere where = Predicate::toSqlWhere(rule, "tracks");
            // The joins a rule needs can multiply a track's rows, for instance one per artist.
            // Keeping them in the subquery gives each track once.
            if (!collect("SELECT track_id FROM tracks WHERE track_id IN (SELECT tracks.track_id FROM tracks"
                             + LibraryDatabase::joinClausesText(Predicate::usedKeys(rule))
                             + " WHERE tracks.source = 0 AND (" + where.text + "))",
                         where, std::nullopt))
                return std::nullopt;
        }
        // A track matched through several artists still comes once per row of the playlist.
        const SqlWhere where = filter ? Predicate::toSqlWhere(*filter, "tracks") : SqlWhere{};
        // The filter's placeholders come after "plTr.playlist_id = ?" in the text, which is the
        // order `collect` binds in. Without a filter both the text and the values are empty.
        const std::string filterText =
            filter ? " AND plTr.track_id IN (SELECT tracks.track_id FROM tracks"
                         + LibraryDatabase::joinClausesText(Predicate::usedKeys(*filter)) + " WHERE " + where.text + ")"
                   : std::string();
        // One statement per playlist. A track that stands twice in a playlist gives its id twice.
        for (std::int64_t playlistId : manual) {
            if (!collect("SELECT plTr.track_id FROM playlists_tracks plTr WHERE plTr.playlist_id = ?" + filterText
                             + " ORDER BY plTr.position",
                         where, playlistId))
                return std::nullopt;
        }
        return ids;
    });
}

bool everyRowHasId(const std::vector<FilterValue>& values)
{
    // The All row carries the value "All" and so counts as having an id. An empty list gives true,
    // and the probe for tracks without the property still runs.
    return std::all_of(values.begin(), values.end(), [](const FilterValue& value) { return value.value.has_value(); });
}

}  // namespace

// Fills `values` with one column's list and also changes `filter`: it comes back as what restricts
// the page, either the playlist's rule joined with the caller's filter or a list of track ids. The
// steps build the restriction, read the values, probe for tracks without one, and name the All row
// last.
void FilterBrowser::columnValues(const Playlist& playlist, std::int32_t criteria, std::optional<Predicate>& filter,
                                 std::vector<FilterValue>& values)
{
    values.clear();
    // Streaming playlists and playlists without a database give an empty list and leave `filter`
    // alone.
    if (playlist.service || !playlist.database) return;
    LibraryDatabase& db = *playlist.database;

    SqlWhere restriction;
    // These two kinds can be restricted by conditions on the tracks themselves. The others depend
    // on playlist rows or on the playlists below a folder, so their track ids are read first.
    if (playlist.type == PlaylistType::smart || playlist.type == PlaylistType::localLibrary) {
        if (playlist.type == PlaylistType::smart && playlist.predicateText) {
            try {
                Predicate rule = Predicate::fromJsonText(*playlist.predicateText);
                // The playlist's rule narrows the caller's filter and does not replace it. Without
                // a caller's filter the rule becomes the filter.
                filter = filter ? Predicate(CompoundType::andPredicate, {std::move(rule), *filter}) : std::move(rule);
            } catch (const std::exception&) {
                // Loading keeps only rules that read; one set by hand that does not is no rule.
            }
        }
        // Both branches leave a text that starts with WHERE, because the probe further down
        // appends its own condition with AND.
        restriction.text = " WHERE tracks.source = 0";
        if (filter) {
            const SqlWhere where = Predicate::toSqlWhere(*filter, "tracks");
            // The parentheses keep an OR inside the filter together: without them "a OR b" would
            // let b escape the source condition.
            restriction.text += " AND (" + where.text + ")";
            restriction.values = where.values;
        }
    } else {
        auto ids = memberTrackIds(playlist, filter);
        if (!ids) {
            logMessage("Error fetching values for property criteria " + std::to_string(criteria) + " in playlist "
                           + playlist.title,
                       3);
            return;
        }
        // The ids already passed the caller's filter, so the list can replace it without losing a
        // condition.
        filter = Predicate(PredicateExpression::forKey(PredicateKey::track_id),
                           PredicateExpression::integerList(std::move(*ids)), ComparisonType::in);
        restriction = Predicate::toSqlWhere(*filter, "tracks");
        restriction.text = " WHERE (" + restriction.text + ")";
    }

    // Guards the index into kColumns. `filter` has already been rewritten by the time an unknown
    // criterion is turned away.
    const bool known = criteria >= 0 && criteria < static_cast<std::int32_t>(kColumns.size());
    if (!known) {
        logMessage("Error fetching values for property criteria " + std::to_string(criteria) + " in playlist "
                       + playlist.title,
                   3);
        return;
    }
    const ColumnSql& column = kColumns[static_cast<std::size_t>(criteria)];
    // Kept apart from `joins` because the probe needs the filter's joins without the column's own.
    const std::set<TrackJoin> filterJoins = filter ? Predicate::usedKeys(*filter) : std::set<TrackJoin>{};
    std::set<TrackJoin> joins = filterJoins;
    if (column.join) joins.insert(*column.join);

    const std::string allTitle = Util::localizedString(column.allKey);
    // The All row goes in first but gets its name at the end, once the number of values is known.
    // An empty title means there is no All row, and later steps test for that again.
    if (!allTitle.empty()) {
        FilterValue all;
        all.value = "All";
        values.push_back(std::move(all));
    }

    const bool libraryOnly = playlist.type == PlaylistType::smart || playlist.type == PlaylistType::localLibrary;
    const int code = db.runSync([&] {
        // Album artists have empty name, sort and order fragments in the table, so the general
        // statement below cannot be built for them.
        if (criteria == kAlbumArtists) return readAlbumArtists(db, joins, restriction, libraryOnly, values);
        // For genres without a filter this reads: SELECT tracks.genre, tracks.genre, tracks.genre
        // FROM tracks WHERE tracks.source = 0 GROUP BY tracks.genre ORDER BY tracks.genre COLLATE
        // NOCASE, tracks.genre. The last key settles ties, so "Rock" and "rock" keep a fixed
        // order.
        auto statement = SqliteStatement::tryPrepare(
            db.connection(), std::string("SELECT ") + column.idColumn + ", " + column.nameColumn + ", "
                                 + column.sortColumn + " FROM tracks" + LibraryDatabase::joinClausesText(joins)
                                 + restriction.text + " GROUP BY " + column.idColumn + column.orderText + ", "
                                 + column.idColumn);
        if (!statement) return SqliteCode::Error;
        bindSqlValues(*statement, restriction.values);
        return readValues(*statement, column.rule, values);
    });
    if (code != SqliteCode::Done) {
        logMessage("Error fetching values for property criteria " + std::to_string(criteria) + " in playlist "
                       + playlist.title,
                   3);
        return;
    }

    // If a listed value already has no id, a second no-value row would be a duplicate, so the
    // probe is skipped.
    if (everyRowHasId(values)) {
        std::set<TrackJoin> probeJoins = filterJoins;
        // The album rating needs its join, since the tested column belongs to the album. For the
        // artist column the join is left out, because it would remove the tracks being looked for.
        if (column.noValueNeedsJoin && column.join) probeJoins.insert(*column.join);
        const bool missing = db.runSync([&] {
            // One row is enough to know that such tracks exist, hence the limit. The parameters
            // are those of the restriction, as the added condition has none.
            auto probe = SqliteStatement::tryPrepare(
                db.connection(), "SELECT tracks.track_id FROM tracks" + LibraryDatabase::joinClausesText(probeJoins)
                                     + restriction.text + " AND " + column.noValueColumn + " IS NULL LIMIT 1");
            // A probe that cannot be prepared counts as no such tracks, and the list stays as it
            // was read.
            if (!probe) return false;
            bindSqlValues(*probe, restriction.values);
            return probe->stepResult() == SqliteCode::Row;
        });
        if (missing) {
            // Behind the All row when there is one, otherwise at the very front. Columns without a
            // key for this text, such as the sample rate, get a row with an empty name.
            const auto position = values.begin() + (allTitle.empty() ? 0 : 1);
            values.insert(position, valueRow(std::nullopt,
                                             column.noValueKey ? Util::localizedString(column.noValueKey) : std::string(),
                                             std::string()));
        }
    }

    if (!allTitle.empty()) {
        // The title is a translation, never a format handed to printf: its placeholder gets
        // the count and nothing else.
        const std::size_t count = values.size() - 1;
        // One value is said in the singular ("All (1 Grouping)"), by the title's own text
        // for one where the table has it.
        const std::string oneKey = std::string(column.allKey) + "One";
        // A lookup that gives back the key itself is taken as having no singular text, and the
        // general title is then filled with "1". With no values the count is 0 and the general
        // title is used too.
        const std::string one = count == 1 ? Util::localizedString(oneKey) : std::string();
        values.front().name = count == 1 && one != oneKey ? one : Util::fillPlaceholders(allTitle, {std::to_string(count)});
        values.front().isAll = true;
    }
}

}  // namespace Corvelane::Data
