// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The columns of track tables and the three translations between table columns, track sort
// keys and the sort criteria of a track page. Column ids are written into stored column
// layouts: never renumber them. Any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// The preference that keeps the column layout the library's own track tables share: the local
// tracks', the favourites', the play queue's and iTunes'.
inline constexpr const char* kLocalTrackListColumnsPreference = "TrackListColumnsLocalTrackList";

// 16, 18, 34 and 35 are not used.
enum class TrackListColumn : int {
    Title = 0,
    Grouping = 1,
    Album = 2,
    Composer = 3,
    Genre = 4,
    Artist = 5,
    AlbumArtist = 6,
    Soloist = 7,
    Conductor = 8,
    Ensemble = 9,
    Instrument = 10,
    Period = 11,
    Style = 12,
    Rating = 13,
    Duration = 14,
    TrackNumber = 15,
    DiscNumber = 17,
    Comments = 19,
    ReleaseDate = 20,
    Year = 21,
    AddedDate = 22,
    LastModifiedDate = 23,
    BitRate = 24,
    SampleRate = 25,
    BitDepth = 26,
    AudioChannels = 27,
    HiRes = 28,
    BPM = 29,
    PlayCount = 30,
    LastPlayedDate = 31,
    SkipCount = 32,
    LastSkippedDate = 33,
    LoudnessDynRange = 36,
    DynRangeDR = 37,
    FileType = 38,
    Source = 39,
    AudioFileLocation = 40,
};

// Every column id, ascending.
const std::vector<TrackListColumn>& allTrackListColumns();
// Whether `id` names a column.
bool isTrackListColumn(int id);

// The text keys of a column's entry in the columns menu and of its header; empty for an id
// that names no column, and for the headers of HiRes and Source, which have none.
std::string trackListColumnMenuTitleKey(int id);
std::string trackListColumnHeaderTitleKey(int id);

// The sort key a header click on the column sorts by; none for the columns without one and
// for ids that name no column.
std::optional<std::int32_t> columnSortKey(int id);
// The column of a sort key: the inverse of columnSortKey for keys 0 to 32; Album for any
// other key.
int sortKeyColumn(std::int32_t key);
// The sort criteria of a track page by criterion number, as sort keys: the order of the
// track sort menu.
const std::vector<std::int32_t>& trackSortCriterionKeys();
// The criterion number of a sort key (its place in that table); a key not in it is itself.
std::int32_t trackSortCriterionOfKey(std::int32_t key);
// The sort key of a criterion number; none outside the table.
std::optional<std::int32_t> trackSortKeyOfCriterion(std::int32_t criterion);

// One column of a track table as its list keeps it: what the table shows and what the stored
// layout remembers. `position` counts from 0, left to right, without the table's leading
// column.
struct TrackListColumnEntry {
    std::int32_t id = 0;
    std::string identifier;
    std::string headerTitle;
    std::string menuTitle;
    bool visible = true;
    std::int32_t position = 0;
    double width = 80.0;
    double minWidth = 10.0;
    double maxWidth = 1000.0;
};

// Looks the entry's header and menu texts up now; HiRes and Source, which have no header
// key, are headed by their identifier.
void localizeTrackListColumnEntry(TrackListColumnEntry& entry);

// The persistent name of a column in stored layouts; empty for an id that names no column.
std::string trackListColumnIdentifier(int id);
// The entry of a catalogue column at its default width, shown, its texts looked up now;
// none for an id that names no column.
std::optional<TrackListColumnEntry> trackListColumnEntry(int id);
// The columns of a list from its stored layout: the layout's usable entries (known columns
// the list offers) in its order with its widths, then the offered columns it does not name,
// hidden. A layout that is empty, not a JSON array, or shows no usable column gives the
// default columns, shown, in their order instead. Positions run 0, 1, 2, ...
std::vector<TrackListColumnEntry> trackListColumnsFromLayout(const std::string& stored, const std::vector<int>& offered,
                                                             const std::vector<int>& defaults);
// The stored layout of `columns`, by position: [{"id":...,"visible":...,"width":...},...],
// compact, widths as floating-point numbers.
std::string trackListColumnsLayout(std::vector<TrackListColumnEntry> columns);

// The widths a table shows for columns that want `wanted` points each (none below its
// `least`) in `available` points: the wanted widths when they fit, the room left shared by
// the widest of them so that the columns fill the table; else the widest are cut
// first, down to one common width, which the next widest then share, none below its least.
// What still does not fit at the least widths scrolls sideways. The two lists are equally
// long; the answer is as long.
std::vector<int> fittedColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int available);

// The list type (TracksListModel::tableKind) of tables without a leading column (the trash
// list): their table columns map one to one onto the model's columns. Every other list
// type shows table column 0 as a leading column, so model column n sits in table column
// n + 1.
inline constexpr int kTrackListTypeWithoutLeadingColumn = 11;
// The model column shown in table column `tableColumn`; none for the leading column.
std::optional<std::size_t> modelColumnOfTableColumn(int tableKind, std::size_t tableColumn);

}  // namespace Corvelane::Controller
