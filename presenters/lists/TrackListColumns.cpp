#include "presenters/lists/TrackListColumns.h"

#include "presenters/sorting/SortCriteriaEdits.h"

#include <algorithm>
#include <array>

namespace Corvelane::Controller {

namespace {

struct TrackListColumnRow {
    TrackListColumn column;
    const char* name;  // the tail of both text keys
    bool hasHeader;
    std::int32_t sortKey;  // -1: none
};

using TrackColumnId = TrackListColumn;
constexpr std::array<TrackListColumnRow, 37> kTrackListColumnRows{{
    {TrackColumnId::Title, "Title", true, 0},
    {TrackColumnId::Grouping, "Grouping", true, 6},
    {TrackColumnId::Album, "Album", true, 2},
    {TrackColumnId::Composer, "Composer", true, 5},
    {TrackColumnId::Genre, "Genre", true, 4},
    {TrackColumnId::Artist, "Artist", true, 1},
    {TrackColumnId::AlbumArtist, "AlbumArtist", true, 3},
    {TrackColumnId::Soloist, "Soloist", true, -1},
    {TrackColumnId::Conductor, "Conductor", true, -1},
    {TrackColumnId::Ensemble, "Ensemble", true, -1},
    {TrackColumnId::Instrument, "Instrument", true, 7},
    {TrackColumnId::Period, "Period", true, 8},
    {TrackColumnId::Style, "Style", true, 9},
    {TrackColumnId::Rating, "Rating", true, 10},
    {TrackColumnId::Duration, "Duration", true, 11},
    {TrackColumnId::TrackNumber, "TrackNumber", true, 12},
    {TrackColumnId::DiscNumber, "DiscNumber", true, 13},
    {TrackColumnId::Comments, "Comments", true, 14},
    {TrackColumnId::ReleaseDate, "ReleaseDate", true, 15},
    {TrackColumnId::Year, "Year", true, 16},
    {TrackColumnId::AddedDate, "AddedDate", true, 17},
    {TrackColumnId::LastModifiedDate, "LastModifiedDate", true, 18},
    {TrackColumnId::BitRate, "BitRate", true, 19},
    {TrackColumnId::SampleRate, "SampleRate", true, 22},
    {TrackColumnId::BitDepth, "BitDepth", true, 23},
    {TrackColumnId::AudioChannels, "AudioChannels", true, 24},
    {TrackColumnId::HiRes, "HiRes", false, 25},
    {TrackColumnId::BPM, "BPM", true, 26},
    {TrackColumnId::PlayCount, "PlayCount", true, 27},
    {TrackColumnId::LastPlayedDate, "LastPlayedDate", true, 28},
    {TrackColumnId::SkipCount, "SkipCount", true, 29},
    {TrackColumnId::LastSkippedDate, "LastSkippedDate", true, 30},
    {TrackColumnId::LoudnessDynRange, "LoudnessDynRange", true, 20},
    {TrackColumnId::DynRangeDR, "DynRangeDR", true, 21},
    {TrackColumnId::FileType, "FileType", true, 32},
    {TrackColumnId::Source, "Source", false, -1},
    {TrackColumnId::AudioFileLocation, "AudioFileLocation", true, 31},
}};

const TrackListColumnRow* trackListColumnRow(int id)
{
    for (const TrackListColumnRow& row : kTrackListColumnRows)
        if (static_cast<int>(row.column) == id) return &row;
    return nullptr;
}

}  // namespace

const std::vector<TrackListColumn>& allTrackListColumns()
{
    static const std::vector<TrackListColumn> columns = [] {
        std::vector<TrackListColumn> all;
        for (const TrackListColumnRow& row : kTrackListColumnRows) all.push_back(row.column);
        return all;
    }();
    return columns;
}

bool isTrackListColumn(int id) { return trackListColumnRow(id) != nullptr; }

std::string trackListColumnMenuTitleKey(int id)
{
    const TrackListColumnRow* row = trackListColumnRow(id);
    return row ? std::string("tracksListColSelMenu_") + row->name : std::string();
}

std::string trackListColumnHeaderTitleKey(int id)
{
    const TrackListColumnRow* row = trackListColumnRow(id);
    return row && row->hasHeader ? std::string("tracksListColHeader_") + row->name : std::string();
}

std::optional<std::int32_t> columnSortKey(int id)
{
    const TrackListColumnRow* row = trackListColumnRow(id);
    if (!row || row->sortKey < 0) return std::nullopt;
    return row->sortKey;
}

int sortKeyColumn(std::int32_t key)
{
    for (const TrackListColumnRow& row : kTrackListColumnRows)
        if (row.sortKey >= 0 && row.sortKey == key) return static_cast<int>(row.column);
    return static_cast<int>(TrackListColumn::Album);
}

// The page's criteria are the track sort menu itself: one table, so that the menu, the
// stored criteria and the header clicks can never disagree.
const std::vector<std::int32_t>& trackSortCriterionKeys() { return trackSortKeys(); }

std::int32_t trackSortCriterionOfKey(std::int32_t key)
{
    const auto& keys = trackSortCriterionKeys();
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? key : static_cast<std::int32_t>(found - keys.begin());
}

std::optional<std::int32_t> trackSortKeyOfCriterion(std::int32_t criterion)
{
    const auto& keys = trackSortCriterionKeys();
    if (criterion < 0 || static_cast<std::size_t>(criterion) >= keys.size()) return std::nullopt;
    return keys[static_cast<std::size_t>(criterion)];
}

std::optional<std::size_t> modelColumnOfTableColumn(int tableKind, std::size_t tableColumn)
{
    if (tableKind == kTrackListTypeWithoutLeadingColumn) return tableColumn;
    if (tableColumn == 0) return std::nullopt;
    return tableColumn - 1;
}

}  // namespace Corvelane::Controller
