// The ORDER BY terms of sort keys and the readable texts of binary sort keys.

#include "library/sorting/TrackSortDescriptor.h"

#include "library/tracks/Track.h"

#include <array>

namespace Corvelane::Data {

namespace {

constexpr std::array<const char*, 33> kColumns{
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

}  // namespace

std::string TrackSortDescriptor::sqlColumn(const TrackSortDescriptor& d, const std::string& alias)
{
    if (!isValidKey(d.key))
        return {};
    const char* name = kColumns[static_cast<size_t>(d.key)];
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

std::optional<std::string> orderByClause(const std::vector<TrackSortDescriptor>& descriptors, const std::string& alias)
{
    std::string clause = " ORDER BY ";
    for (size_t i = 0; i < descriptors.size(); ++i) {
        if (!TrackSortDescriptor::isValidKey(descriptors[i].key))
            return std::nullopt;
        if (i > 0)
            clause += ", ";
        clause += TrackSortDescriptor::sqlOrderTerm(descriptors[i], alias);
    }
    return clause;
}

void TrackSortDescriptor::sortTextsOfTracks(const TrackSortDescriptor& d, std::vector<TrackListEntry>& entries,
                                            LibraryDatabase* database)
{
    Track track(database);
    std::string lastIncoming;
    std::string lastResult;
    for (TrackListEntry& entry : entries) {
        if (entry.sortValue == lastIncoming) {
            entry.sortValue = lastResult;
            continue;
        }
        lastIncoming = entry.sortValue;
        // A track deleted meanwhile keeps the text it came with.
        if (track.reload(entry.track_id))
            entry.sortValue = readableText(track, d.key);
        lastResult = entry.sortValue;
    }
}

}  // namespace Corvelane::Data
