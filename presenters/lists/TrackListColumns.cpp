// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrackListColumns.h"

#include "presenters/sorting/SortCriteriaEdits.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvelane::Controller {

namespace {

// Holds the catalogue of track columns and answers questions about it: text keys, sort keys,
// stored names and default widths all come from one constant table, searched by id, sort key or
// identifier. On top of it, trackListColumnsFromLayout and trackListColumnsLayout read and write a
// list's column layout as JSON, matching columns by identifier and not by number. Separate helpers
// map table columns to model columns and fit wanted widths into the room available. Nothing here
// changes after start-up, so calls do not depend on each other.
struct TrackListColumnRow {
    TrackListColumn column;
    const char* name;  // the tail of both text keys
    // When false, the header key is empty and localizeTrackListColumnEntry uses the identifier as
    // the heading.
    bool hasHeader;
    std::int32_t sortKey;  // -1: none
    // The name stored layouts hold; some differ from the key words ("Bitdepth", "Bpm").
    const char* identifier;
    double defaultWidth;
    double minWidth;
    double maxWidth;
};

using TrackColumnId = TrackListColumn;
// Rows stand in ascending id order, which allTrackListColumns passes on as it is. The array size
// must match the number of rows: too small does not compile, and too large leaves zeroed rows with
// null names that the identifier search would read. Sort keys must stay unique, since
// sortKeyColumn takes the first match.
constexpr std::array<TrackListColumnRow, 37> kTrackListColumnRows{{
    {TrackColumnId::Title, "Title", true, 0, "Title", 266, 40, 1000},
    {TrackColumnId::Grouping, "Grouping", true, 6, "Grouping", 200, 40, 1000},
    {TrackColumnId::Album, "Album", true, 2, "Album", 266, 40, 1000},
    {TrackColumnId::Composer, "Composer", true, 5, "Composer", 243, 40, 1000},
    {TrackColumnId::Genre, "Genre", true, 4, "Genre", 130, 40, 1000},
    {TrackColumnId::Artist, "Artist", true, 1, "Artists", 266, 40, 1000},
    {TrackColumnId::AlbumArtist, "AlbumArtist", true, 3, "AlbumArtists", 243, 40, 1000},
    {TrackColumnId::Soloist, "Soloist", true, -1, "Soloist", 243, 40, 1000},
    {TrackColumnId::Conductor, "Conductor", true, -1, "Conductor", 243, 40, 1000},
    {TrackColumnId::Ensemble, "Ensemble", true, -1, "Ensemble", 243, 40, 1000},
    {TrackColumnId::Instrument, "Instrument", true, 7, "Instrument", 243, 40, 1000},
    {TrackColumnId::Period, "Period", true, 8, "Period", 243, 40, 1000},
    {TrackColumnId::Style, "Style", true, 9, "Style", 243, 40, 1000},
    {TrackColumnId::Rating, "Rating", true, 10, "Rating", 120, 65, 160},
    {TrackColumnId::Duration, "Duration", true, 11, "Duration", 50, 46, 400},
    {TrackColumnId::TrackNumber, "TrackNumber", true, 12, "TrackNumber", 44, 20, 100},
    {TrackColumnId::DiscNumber, "DiscNumber", true, 13, "DiscNumber", 44, 20, 100},
    {TrackColumnId::Comments, "Comments", true, 14, "Comments", 266, 40, 1000},
    {TrackColumnId::ReleaseDate, "ReleaseDate", true, 15, "ReleaseDate", 80, 32, 600},
    {TrackColumnId::Year, "Year", true, 16, "Year", 32, 10, 200},
    {TrackColumnId::AddedDate, "AddedDate", true, 17, "AddedDate", 140, 32, 600},
    {TrackColumnId::LastModifiedDate, "LastModifiedDate", true, 18, "ModifiedDate", 140, 32, 600},
    {TrackColumnId::BitRate, "BitRate", true, 19, "Bitrate", 60, 20, 200},
    {TrackColumnId::SampleRate, "SampleRate", true, 22, "SampleRate", 92, 47, 400},
    {TrackColumnId::BitDepth, "BitDepth", true, 23, "Bitdepth", 34, 27, 200},
    {TrackColumnId::AudioChannels, "AudioChannels", true, 24, "AudioChannels", 74, 32, 400},
    {TrackColumnId::HiRes, "HiRes", false, 25, "HiRes", 100, 40, 400},
    {TrackColumnId::BPM, "BPM", true, 26, "Bpm", 100, 20, 200},
    {TrackColumnId::PlayCount, "PlayCount", true, 27, "PlayCount", 65, 32, 200},
    {TrackColumnId::LastPlayedDate, "LastPlayedDate", true, 28, "LastPlayedDate", 140, 32, 600},
    {TrackColumnId::SkipCount, "SkipCount", true, 29, "SkipCount", 65, 32, 200},
    {TrackColumnId::LastSkippedDate, "LastSkippedDate", true, 30, "LastSkipDate", 140, 32, 600},
    {TrackColumnId::LoudnessDynRange, "LoudnessDynRange", true, 20, "LoudnessDynamicRange", 60, 10, 200},
    {TrackColumnId::DynRangeDR, "DynRangeDR", true, 21, "DynamicRangeDR", 34, 20, 200},
    {TrackColumnId::FileType, "FileType", true, 32, "FileType", 266, 40, 800},
    {TrackColumnId::Source, "Source", false, -1, "Source", 266, 40, 800},
    {TrackColumnId::AudioFileLocation, "AudioFileLocation", true, 31, "FileLocation", 266, 40, 1000},
}};

// Gives null for an id outside the table, such as the unused 16, and callers test for it. The
// pointer refers to constant static data, so it stays valid.
const TrackListColumnRow* trackListColumnRow(int id)
{
    for (const TrackListColumnRow& row : kTrackListColumnRows)
        if (static_cast<int>(row.column) == id) return &row;
    return nullptr;
}

}  // namespace

const std::vector<TrackListColumn>& allTrackListColumns()
{
    // Built on the first call and then shared; the language makes this initialization happen once
    // even when threads race for it.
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
    // The key uses the row's name, not its stored identifier: id 33 gives
    // "tracksListColSelMenu_LastSkippedDate", though layouts call that column "LastSkipDate".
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
    // Zero is a real sort key (Title), so a column without one must answer with no value, not with
    // 0.
    if (!row || row->sortKey < 0) return std::nullopt;
    return row->sortKey;
}

int sortKeyColumn(std::int32_t key)
{
    // Rows marked -1 are passed over, so asking for key -1 falls through to Album and does not
    // match Soloist. Key 17 gives 22, the id of AddedDate.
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
    // An unlisted key comes back unchanged, so the number alone does not tell a caller whether the
    // key was found.
    return found == keys.end() ? key : static_cast<std::int32_t>(found - keys.begin());
}

std::optional<std::int32_t> trackSortKeyOfCriterion(std::int32_t criterion)
{
    const auto& keys = trackSortCriterionKeys();
    // The sign is tested before the cast, because a negative number would turn into a huge
    // unsigned one.
    if (criterion < 0 || static_cast<std::size_t>(criterion) >= keys.size()) return std::nullopt;
    return keys[static_cast<std::size_t>(criterion)];
}

std::string trackListColumnIdentifier(int id)
{
    const TrackListColumnRow* row = trackListColumnRow(id);
    return row ? std::string(row->identifier) : std::string();
}

// Leaves visible and position at the struct's defaults, true and 0; the layout code sets them for
// its own list.
std::optional<TrackListColumnEntry> trackListColumnEntry(int id)
{
    const TrackListColumnRow* row = trackListColumnRow(id);
    if (!row) return std::nullopt;
    TrackListColumnEntry entry;
    entry.id = id;
    entry.identifier = row->identifier;
    // Must follow the assignments of id and identifier: the text lookup reads the id and falls
    // back to the identifier for a column without a header key.
    localizeTrackListColumnEntry(entry);
    entry.width = row->defaultWidth;
    entry.minWidth = row->minWidth;
    entry.maxWidth = row->maxWidth;
    return entry;
}

namespace {

// Matches the whole name, including case: "Artists" finds the Artist column, while "Artist" finds
// nothing. The explicit length means the text need not end in a zero byte.
const TrackListColumnRow* trackListColumnRowOfIdentifier(const char* identifier, std::size_t length)
{
    for (const TrackListColumnRow& row : kTrackListColumnRows)
        if (std::string_view(row.identifier) == std::string_view(identifier, length)) return &row;
    return nullptr;
}

}  // namespace

// Works in three passes: usable stored entries, defaults if none of those is visible, then the
// remaining offered columns, hidden. With 0, 2 and 5 offered and a layout showing only "Album" at
// width 300, the result is Album shown at 300, then Title and Artist hidden, at positions 0, 1 and
// 2.
std::vector<TrackListColumnEntry> trackListColumnsFromLayout(const std::string& stored, const std::vector<int>& offered,
                                                             const std::vector<int>& defaults)
{
    std::vector<TrackListColumnEntry> columns;
    auto offers = [&offered](int id) { return std::find(offered.begin(), offered.end(), id) != offered.end(); };
    if (!stored.empty()) {
        rapidjson::Document layout;
        Platform::parseJsonText(layout, stored);
        // Text that does not parse, or parses to something other than an array, leaves columns
        // empty and so leads to the defaults.
        if (!layout.HasParseError() && layout.IsArray()) {
            for (const auto& element : layout.GetArray()) {
                // A malformed element is passed over by itself; the rest of the layout still
                // counts.
                if (!element.IsObject()) continue;
                const auto id = element.FindMember("id");
                if (id == element.MemberEnd() || !id->value.IsString()) continue;
                const TrackListColumnRow* row =
                    trackListColumnRowOfIdentifier(id->value.GetString(), id->value.GetStringLength());
                // Columns the list does not offer are dropped here even when the layout shows
                // them.
                if (!row || !offers(static_cast<int>(row->column))) continue;
                // The row was just found, so the entry is present and can be dereferenced without
                // a test.
                auto entry = trackListColumnEntry(static_cast<int>(row->column));
                const auto width = element.FindMember("width");
                // A missing or non-numeric width keeps the column's default width.
                if (width != element.MemberEnd() && width->value.IsNumber()) entry->width = width->value.GetDouble();
                // Only the literal true shows a column: 1 and "true" do not.
                const auto visible = element.FindMember("visible");
                entry->visible = visible != element.MemberEnd() && visible->value.IsTrue();
                // Counts the entries kept so far and not the place in the array, so skipped
                // elements leave no gaps.
                entry->position = static_cast<std::int32_t>(columns.size());
                columns.push_back(std::move(*entry));
            }
        }
    }
    const bool anyVisible =
        std::any_of(columns.begin(), columns.end(), [](const TrackListColumnEntry& entry) { return entry.visible; });
    // A layout with everything hidden would leave a table with no columns to show, so its order
    // and widths are discarded as a whole. Its columns can still return through the defaults or
    // the last pass.
    if (!anyVisible) {
        columns.clear();
        for (int id : defaults) {
            auto entry = trackListColumnEntry(id);
            // Ids that name no column are skipped; the defaults are not checked against offered.
            if (!entry) continue;
            entry->position = static_cast<std::int32_t>(columns.size());
            columns.push_back(std::move(*entry));
        }
    }
    // Runs after either source, so a column added to offered later turns up in the list, hidden,
    // without disturbing the stored order.
    for (int id : offered) {
        const bool held = std::any_of(columns.begin(), columns.end(),
                                      [id](const TrackListColumnEntry& entry) { return entry.id == id; });
        if (held) continue;
        auto entry = trackListColumnEntry(id);
        if (!entry) continue;
        entry->visible = false;
        entry->position = static_cast<std::int32_t>(columns.size());
        columns.push_back(std::move(*entry));
    }
    return columns;
}

std::string trackListColumnsLayout(std::vector<TrackListColumnEntry> columns)
{
    // Sorts the function's own copy, leaving the caller's list as it was. Stability keeps entries
    // with equal positions in their given order. The position itself is not written: the array
    // order carries it, and reading the layout numbers the entries afresh.
    std::stable_sort(columns.begin(), columns.end(), [](const TrackListColumnEntry& a, const TrackListColumnEntry& b) {
        return a.position < b.position;
    });
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const TrackListColumnEntry& entry : columns) {
        writer.StartObject();
        writer.Key("id");
        // The identifier is what trackListColumnsFromLayout searches for on reading, so changing
        // one in the table makes stored layouts lose that column's place and width.
        writer.String(entry.identifier.c_str(), static_cast<rapidjson::SizeType>(entry.identifier.size()));
        writer.Key("visible");
        writer.Bool(entry.visible);
        writer.Key("width");
        // Double writes a whole width with a decimal point, so 266 becomes 266.0.
        writer.Double(entry.width);
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::size_t> modelColumnOfTableColumn(int tableKind, std::size_t tableColumn)
{
    if (tableKind == kTrackListTypeWithoutLeadingColumn) return tableColumn;
    // Tested before the subtraction, since 0 - 1 would wrap to the largest unsigned value. Table
    // column 3 gives model column 2.
    if (tableColumn == 0) return std::nullopt;
    return tableColumn - 1;
}

std::vector<int> fittedColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int available)
{
    // Taking the shorter length keeps every index below valid in both lists.
    const std::size_t count = std::min(wanted.size(), least.size());
    std::vector<int> widths(wanted.begin(), wanted.begin() + std::ptrdiff_t(count));
    // Sums the widths when each wanted width is capped at level but not pushed below its least.
    // The sum never falls as level rises, which the search below relies on. With out null it only
    // measures; otherwise it also writes the widths.
    const auto atLevel = [&](int level, std::vector<int>* out) {
        long long sum = 0;
        for (std::size_t at = 0; at < count; ++at) {
            const int width = std::max(least[at], std::min(wanted[at], level));
            if (out) (*out)[at] = width;
            sum += width;
        }
        return sum;
    };
    int top = 0;
    for (int width : widths) top = std::max(top, width);
    // No wanted width exceeds top, so this level cuts nothing and the sum tells whether everything
    // fits.
    if (const long long sum = atLevel(top, nullptr); sum <= available) {
        // The room left goes to the widest columns (the text columns), shared point by point,
        // so that the table reaches its edge instead of ending short of it.
        std::vector<std::size_t> widest;
        for (std::size_t at = 0; at < count; ++at)
            if (widths[at] == top) widest.push_back(at);
        long long spare = available - sum;
        // Each widest column gets an equal share and the first ones take the remainder. Wanted
        // 100, 200, 200 in 505 points leaves 5 spare, giving 100, 203, 202. Empty lists skip the
        // loop, so there is no division by zero.
        for (std::size_t at = 0; at < widest.size(); ++at)
            widths[widest[at]] += int(spare / std::ptrdiff_t(widest.size()) + (std::ptrdiff_t(at) < spare % std::ptrdiff_t(widest.size())));
        return widths;
    }
    // The highest common width at which the columns fit; none fits below the least widths.
    int low = 0, high = top;
    while (low < high) {
        // Rounds the middle up so that low = level always makes progress; rounded down, low 4 and
        // high 5 would try 4 forever.
        const int level = low + (high - low + 1) / 2;
        // Wanted 100, 200, 300 with least 40 each in 401 points settles at 150: that uses 400,
        // while 151 would need 402.
        if (atLevel(level, nullptr) <= available) low = level;
        else high = level - 1;
    }
    // If even the least widths do not fit, low ends at 0, the widths are the least ones and spare
    // is negative, so the loop below does nothing.
    const long long used = atLevel(low, &widths);
    // The points left over go one each to the cut columns, left to right.
    long long spare = available - used;
    // Takes only columns really cut to low, not those at their wanted width or held up by their
    // least. One pass is enough: had there been a point for each of them, the next level would
    // have fitted. In the example above, the 1 point left gives 100, 151, 150.
    for (std::size_t at = 0; at < count && spare > 0; ++at)
        if (widths[at] == low && wanted[at] > low && least[at] <= low) {
            ++widths[at];
            --spare;
        }
    return widths;
}

}  // namespace Corvelane::Controller
