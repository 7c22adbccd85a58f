// SPDX-License-Identifier: GPL-3.0-or-later
// How a plain playlist's kept entries, in its own order, take in the library's later writes:
// its entries added, let go, renumbered or written again, and its tracks' lengths.

#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistReading.h"

#include "library/db/LibraryDatabase.h"
#include "library/predicates/FilterBrowser.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Data {

using namespace TrackSql;
using namespace PlaylistReading;

namespace {

// The indices of `places` that stay where they are when the others are moved: the longest
// run of them whose places rise in the list's order (one of several such runs when they tie).
std::vector<bool> longestRisingRun(const std::vector<std::int64_t>& places)
{
    std::vector<bool> in(places.size(), false);
    // tails[k]: the index ending the best run of k + 1 found so far (the lowest last place).
    std::vector<std::size_t> tails;
    std::vector<std::size_t> before(places.size(), SIZE_MAX);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), places[i],
                                         [&](std::size_t t, std::int64_t place) { return places[t] < place; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i])
        in[i] = true;
    return in;
}

}  // namespace

std::optional<TrackEntriesChange> Playlist::plainTrackEntriesChange(
    std::size_t kept, const std::function<std::int64_t(std::size_t)>& keptId,
    const std::function<double(std::size_t)>& keptTime, const std::function<std::string_view(std::size_t)>& keptText,
    const std::vector<std::int64_t>* keptPositions, const std::vector<std::int64_t>* keptRows,
    const std::vector<std::pair<int, DbChange>>& written) const
{
    if (service || !database || !playlistId || type != PlaylistType::normal)
        return std::nullopt;
    LibraryDatabase& db = *database;
    return db.runSync(
        [&]() -> std::optional<TrackEntriesChange> {
            if (planOf(*this, true, db).kind != Kind::plain)
                return std::nullopt;
            WrittenTracks taken;
            // The entries' rows written, each once: whose they are, and where, is read again.
            std::vector<std::int64_t> entries;
            std::unordered_set<std::int64_t> seenEntries;
            for (const auto& [operation, change] : written) {
                if (isChangedTable(change.table, "tracks")) {
                    if (!taken.take(change.rowid))
                        return std::nullopt;
                } else if (isChangedTable(change.table, "playlists_tracks")) {
                    if (seenEntries.insert(change.rowid).second)
                        entries.push_back(change.rowid);
                } else if (isChangedTable(change.table, "playlists") && change.rowid == *playlistId) {
                    // Its record still a plain playlist's, without a filter.
                    Playlist fresh(&db);
                    if (!fresh.reload(*playlistId) || fresh.type != type || fresh.predicateText
                        || FilterBrowser::combinedCriteria(fresh.filterBrowser))
                        return std::nullopt;
                }
            }
            TrackEntriesChange change;
            // Where each kept entry stands now, and by which row: an edit renumbers entries
            // (an insert moves every one after it on, a removal those after it back) and a
            // drag writes them all again, while their tracks stay the same.
            std::vector<std::int64_t> placeNow(kept), rowNow(kept, 0);
            for (std::size_t i = 0; i < kept; ++i) {
                placeNow[i] = keptPositions ? (*keptPositions)[i] : std::int64_t(i);
                rowNow[i] = keptRows ? (*keptRows)[i] : 0;
            }
            std::vector<bool> goes(kept, false);
            // Each kept entry that goes, and those that come (in place of a kept one, or new),
            // with their positions and rows.
            struct Coming {
                std::int64_t position = 0;
                std::int64_t row = 0;
                TrackListEntry entry;
            };
            std::vector<Coming> coming;
            // Rows of the playlist that no kept entry stands for: their tracks are read.
            struct Row {
                std::int64_t row = 0;
                std::int64_t track = 0;
                std::int64_t position = 0;
            };
            std::vector<Row> added;
            if (!entries.empty()) {
                if (!keptPositions || !keptRows || keptPositions->size() != kept || keptRows->size() != kept)
                    return std::nullopt;
                std::unordered_map<std::int64_t, std::size_t> keptAt;
                keptAt.reserve(entries.size());
                for (std::size_t i = 0; i < kept; ++i)
                    if (seenEntries.count((*keptRows)[i]))
                        keptAt.emplace((*keptRows)[i], i);
                // The written rows that are this playlist's now: whose track and where, from
                // the rows alone. A renumbering rewrites every row after the edit, and reading
                // each one's track again cost about a whole read of the playlist.
                std::unordered_map<std::int64_t, Row> now;
                if (!eachRowOf(db,
                               "SELECT rowid, track_id, position FROM playlists_tracks WHERE playlist_id = ? AND rowid "
                               "IN (SELECT value FROM json_each(?))",
                               {*playlistId}, entries, [&](const SqliteStatement& s) {
                                   const Row row{s.columnInt64(0), s.columnInt64(1), s.columnInt64(2)};
                                   now.emplace(row.row, row);
                               }))
                    return std::nullopt;
                // Kept entries whose row went, or now holds another track, by track in the
                // list's order; rows no kept entry stands at, by position.
                std::unordered_map<std::int64_t, std::vector<std::size_t>> wentOf;
                std::vector<Row> fresh;
                for (const std::int64_t row : entries) {
                    const auto was = keptAt.find(row);
                    const auto is = now.find(row);
                    if (was != keptAt.end() && is != now.end() && is->second.track == keptId(was->second)) {
                        placeNow[was->second] = is->second.position;
                        continue;
                    }
                    if (was != keptAt.end()) {
                        goes[was->second] = true;
                        wentOf[keptId(was->second)].push_back(was->second);
                    }
                    if (is != now.end())
                        fresh.push_back(is->second);
                }
                // A row written again for a track whose kept entry's row went (a drag writes
                // every entry anew) is that entry at its new place: copies of one track are
                // matched in the order they stand.
                for (auto& [track, indices] : wentOf)
                    std::sort(indices.begin(), indices.end());
                std::sort(fresh.begin(), fresh.end(), [](const Row& a, const Row& b) { return a.position < b.position; });
                std::unordered_map<std::int64_t, std::size_t> matched;
                for (const Row& row : fresh) {
                    const auto went = wentOf.find(row.track);
                    std::size_t& next = matched[row.track];
                    if (went == wentOf.end() || next >= went->second.size()) {
                        added.push_back(row);
                        continue;
                    }
                    const std::size_t i = went->second[next++];
                    goes[i] = false;
                    placeNow[i] = row.position;
                    rowNow[i] = row.row;
                }
                // The entries that stay in their order where their new places still rise; the
                // others are moved, from what was kept of them.
                std::vector<std::size_t> staying;
                std::vector<std::int64_t> places;
                for (std::size_t i = 0; i < kept; ++i)
                    if (!goes[i]) {
                        staying.push_back(i);
                        places.push_back(placeNow[i]);
                    }
                if (std::adjacent_find(places.begin(), places.end(), std::greater_equal<>()) != places.end()) {
                    const std::vector<bool> in = longestRisingRun(places);
                    for (std::size_t s = 0; s < staying.size(); ++s) {
                        if (in[s])
                            continue;
                        const std::size_t i = staying[s];
                        goes[i] = true;
                        TrackListEntry entry;
                        entry.track_id = keptId(i);
                        entry.totalTime = keptTime(i);
                        entry.sortValue = std::string(keptText(i));
                        coming.push_back({placeNow[i], rowNow[i], std::move(entry)});
                    }
                }
            }
            // The lengths of the tracks written, and whether the entries added have a track.
            std::vector<std::int64_t> lengthsOf = taken.ids;
            for (const Row& row : added)
                if (!taken.seen.count(row.track))
                    lengthsOf.push_back(row.track);
            std::unordered_map<std::int64_t, double> lengths;
            if (!lengthsOf.empty()
                && !eachRowOf(db,
                              "SELECT track_id, total_time_seconds FROM tracks WHERE track_id IN (SELECT value FROM "
                              "json_each(?))",
                              {}, lengthsOf, [&](const SqliteStatement& s) { lengths[s.columnInt64(0)] = s.columnDouble(1); }))
                return std::nullopt;
            // An entry whose track is not in the library is no row a whole read joins.
            for (const Row& row : added)
                if (const auto length = lengths.find(row.track); length != lengths.end()) {
                    TrackListEntry entry;
                    entry.track_id = row.track;
                    entry.totalTime = length->second;
                    coming.push_back({row.position, row.row, std::move(entry)});
                }
            if (!taken.ids.empty()) {
                for (std::size_t i = 0; i < kept; ++i) {
                    const std::int64_t id = keptId(i);
                    if (goes[i] || !taken.seen.count(id))
                        continue;
                    const auto length = lengths.find(id);
                    // A track gone takes its entries with it, which the rows written say.
                    if (length == lengths.end())
                        return std::nullopt;
                    if (length->second == keptTime(i))
                        continue;
                    TrackListEntry entry;
                    entry.track_id = id;
                    entry.totalTime = length->second;
                    entry.sortValue = std::string(keptText(i));
                    goes[i] = true;
                    coming.push_back({placeNow[i], rowNow[i], std::move(entry)});
                }
                // A length written again for an entry that also moved comes from its track.
                for (Coming& row : coming)
                    if (const auto length = lengths.find(row.entry.track_id); length != lengths.end())
                        row.entry.totalTime = length->second;
                    else if (taken.seen.count(row.entry.track_id))
                        return std::nullopt;
            }
            // Without stored positions (no entry written), an entry that comes takes the place
            // of the one it replaces: its index stands for its position.
            std::vector<std::size_t> left;
            left.reserve(kept);
            for (std::size_t i = 0; i < kept; ++i)
                (goes[i] ? change.removed : left).push_back(i);
            std::sort(coming.begin(), coming.end(),
                      [](const Coming& a, const Coming& b) { return a.position < b.position; });
            for (std::size_t c = 0; c < coming.size(); ++c) {
                // Positions are a playlist's own: two entries at one are no list a read gives.
                if (c > 0 && coming[c - 1].position == coming[c].position)
                    return std::nullopt;
                const auto at = std::lower_bound(left.begin(), left.end(), coming[c].position,
                                                 [&](std::size_t i, std::int64_t position) { return placeNow[i] < position; });
                if (at != left.end() && placeNow[*at] == coming[c].position)
                    return std::nullopt;
                change.inserted.emplace_back(std::size_t(at - left.begin()), std::move(coming[c].entry));
            }
            for (std::size_t l = 1; l < left.size(); ++l)
                if (placeNow[left[l - 1]] >= placeNow[left[l]])
                    return std::nullopt;
            if (!entries.empty()) {
                std::vector<std::int64_t> positions, rows;
                positions.reserve(left.size() + coming.size());
                rows.reserve(left.size() + coming.size());
                std::size_t c = 0;
                for (std::size_t l = 0; l <= left.size(); ++l) {
                    for (; c < coming.size() && change.inserted[c].first <= l; ++c) {
                        positions.push_back(coming[c].position);
                        rows.push_back(coming[c].row);
                    }
                    if (l < left.size()) {
                        positions.push_back(placeNow[left[l]]);
                        rows.push_back(rowNow[left[l]]);
                    }
                }
                change.positions = std::move(positions);
                change.entryRows = std::move(rows);
            }
            return change;
        },
        0);
}

}  // namespace Corvelane::Data
