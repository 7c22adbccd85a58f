// SPDX-License-Identifier: GPL-3.0-or-later
// The ORDER BY terms of sort keys and the readable texts of binary sort keys.

#include "library/sorting/TrackSortDescriptor.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Data {

namespace {

constexpr std::array<const char*, 33> kSortColumns{
    "sort_binary_title", "sort_binary_artists", "sort_binary_album", "sort_binary_album_artists", "genre",
    "sort_binary_composer", "grouping", "instrument", "period", "style", "rating", "total_time_seconds",
    "track_number", "disc_number", "comment", "release_date", "year", "added_date", "modified_date", "bitrate",
    "loudness_dynamic_range", "dynamic_range_dr", "sample_rate", "bitdepth", "audio_channels", "mqa", "bpm",
    "play_count", "last_played_date", "skip_count", "last_skip_date", "location_rel_path", "file_type"};

std::string readableText(Track& track, int key)
{
    switch (key) {
    case 0:
        return track.sortTitle;
    case 1:
        if (auto list = track.artists(); list && !list->empty())
            return list->front().sortName;
        return {};
    case 2:
        if (auto album = track.album())
            return album->sortTitle;
        return {};
    case 3:
        if (auto album = track.album(); album && album->artistsCache && !album->artistsCache->empty())
            return album->artistsCache->front().sortName;
        return {};
    case 4:
        return track.genre.value_or("");
    case 5:
        if (auto composer = track.composer())
            return composer->sortName;
        return {};
    case 6:
        return track.grouping.value_or("");
    case 7:
        return track.instrument.value_or("");
    case 8:
        return track.period.value_or("");
    case 9:
        return track.style.value_or("");
    case 14:
        return track.comment.value_or("");
    case 32:
        return track.fileType;
    default:
        return {};
    }
}

// The statement that reads a key's readable text with one lookup, for the album key: a
// table of 100,000 tracks in album order has a text per album, and a whole track and album
// loaded for each (four statements and kilobytes of record) was most of its fetch.
const char* rowTextStatement(int key)
{
    switch (key) {
    case 2:
        return "SELECT albums.sort_title FROM tracks LEFT JOIN albums ON albums.album_id = tracks.album_id "
               "WHERE tracks.track_id = ?1";
    default:
        return nullptr;
    }
}

constexpr std::int32_t kLocationKey = 31;

// The file location's term over the tracks table: its stored key, the one collated_string
// gives (a row written while the triggers were set aside has none until the sort-key pass
// fills it, and is keyed on the spot). Making the key for every row was a tenth of a
// 100,000-track table's read.
std::string storedLocationOrderTerm(const TrackSortDescriptor& d, const std::string& alias, bool keyed)
{
    const std::string prefix = alias.empty() ? std::string() : alias + ".";
    if (keyed)
        return prefix + "sort_binary_location" + (d.ascending ? " ASC" : " DESC");
    return "coalesce(" + prefix + "sort_binary_location, collated_string(" + prefix + "location_rel_path))"
        + (d.ascending ? " ASC" : " DESC");
}

}  // namespace

std::string TrackSortDescriptor::sqlColumn(const TrackSortDescriptor& d, const std::string& alias)
{
    if (!isValidKey(d.key))
        return {};
    const char* name = kSortColumns[static_cast<size_t>(d.key)];
    return alias.empty() ? std::string(name) : alias + "." + name;
}

std::string TrackSortDescriptor::sqlOrderTerm(const TrackSortDescriptor& d, const std::string& alias)
{
    if (!isValidKey(d.key))
        return {};
    std::string column = sqlColumn(d, alias);
    // The same collator orders these keys in memory (TrackSortValues), so a list merged or
    // re-sorted after reading keeps the order its query gave.
    if (TrackSortValues::isCollatedKey(d.key))
        column = "collated_string(" + column + ")";
    return column + (d.ascending ? " ASC" : " DESC");
}

std::optional<std::string> orderByClause(const std::vector<TrackSortDescriptor>& descriptors, const std::string& alias,
                                         bool locationsKeyed)
{
    std::string clause = " ORDER BY ";
    for (size_t i = 0; i < descriptors.size(); ++i) {
        if (!TrackSortDescriptor::isValidKey(descriptors[i].key))
            return std::nullopt;
        if (i > 0)
            clause += ", ";
        clause += descriptors[i].key == kLocationKey ? storedLocationOrderTerm(descriptors[i], alias, locationsKeyed)
                                                     : TrackSortDescriptor::sqlOrderTerm(descriptors[i], alias);
    }
    return clause;
}

void TrackSortDescriptor::sortTextsOfTracks(const TrackSortDescriptor& d, std::vector<TrackListEntry>& entries,
                                            LibraryDatabase* database, const std::vector<std::int64_t>* albumIds)
{
    if (d.key == 2 && database && albumIds && albumIds->size() == entries.size()) {
        // The album's own row, a small table, where the track's row is one of a large one:
        // a 100,000-track library in album order reads 10,000 of them.
        database->runSync(
            [&] {
                auto statement = TrackSql::prepare(database->connection(), "SELECT sort_title FROM albums WHERE album_id = ?1");
                if (!statement)
                    return;
                std::string lastIncoming, lastResult;
                std::int64_t lastAlbum = -1;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    TrackListEntry& entry = entries[i];
                    const std::int64_t album = (*albumIds)[i];
                    // Entries in a row with the same incoming key share its text, as below.
                    if (entry.sortValue == lastIncoming) {
                        entry.sortValue = lastResult;
                        continue;
                    }
                    lastIncoming = entry.sortValue;
                    // A track without an album, or whose album is gone, reads as none.
                    std::string text;
                    if (album == lastAlbum) {
                        text = lastResult;
                    } else if (album > 0) {
                        statement->reset();
                        statement->bindInt64(1, album);
                        if (statement->stepResult() == Platform::SqliteCode::Row && !statement->columnIsNull(0))
                            text = statement->columnText(0);
                    }
                    entry.sortValue = text;
                    lastResult = std::move(text);
                    lastAlbum = album;
                }
            },
            0);
        return;
    }
    // Entries in a row with the same incoming key share its text, looked up once.
    const auto fillTexts = [&entries](const std::function<std::optional<std::string>(std::int64_t)>& textOf) {
        std::string lastIncoming;
        std::string lastResult;
        for (TrackListEntry& entry : entries) {
            if (entry.sortValue == lastIncoming) {
                entry.sortValue = lastResult;
                continue;
            }
            lastIncoming = entry.sortValue;
            // A track deleted meanwhile keeps the text it came with.
            if (auto text = textOf(entry.track_id))
                entry.sortValue = std::move(*text);
            lastResult = entry.sortValue;
        }
    };
    if (const char* sql = database ? rowTextStatement(d.key) : nullptr) {
        database->runSync(
            [&] {
                auto statement = TrackSql::prepare(database->connection(), sql);
                if (!statement)
                    return;
                // A missing album or text reads as none, as the loaded records give it.
                fillTexts([&](std::int64_t trackId) -> std::optional<std::string> {
                    statement->reset();
                    statement->bindInt64(1, trackId);
                    if (statement->stepResult() != Platform::SqliteCode::Row)
                        return std::nullopt;
                    return statement->columnIsNull(0) ? std::string() : statement->columnText(0);
                });
            },
            0);
        return;
    }
    Track track(database);
    fillTexts([&](std::int64_t trackId) -> std::optional<std::string> {
        if (!track.reload(trackId))
            return std::nullopt;
        return readableText(track, d.key);
    });
}

}  // namespace Corvelane::Data
