// SPDX-License-Identifier: GPL-3.0-or-later
// The column vocabulary of track tables and its three translation tables.

#include "presenters/lists/TrackListColumns.h"

#include "foundation/strings/LocalizedString.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/sorting/SortCriteriaEdits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace TestFile_presenters_lists_TrackListColumnsTest {

using namespace Corvelane::Controller;

TEST(TrackListColumns, TheThreeTablesRoundTripEveryValue)
{
    // Stored layouts name columns by number: the ids and the gaps are fixed.
    std::set<int> ids;
    for (TrackListColumn column : allTrackListColumns()) ids.insert(static_cast<int>(column));
    EXPECT_EQ(ids.size(), 37u);
    for (int unused : {16, 18, 34, 35, -1, 41}) EXPECT_FALSE(isTrackListColumn(unused)) << unused;

    // Every sort key 0 to 32 has exactly one column, and that column sorts by the key.
    std::set<int> keyColumns;
    for (std::int32_t key = 0; key <= 32; ++key) {
        const int column = sortKeyColumn(key);
        keyColumns.insert(column);
        EXPECT_EQ(columnSortKey(column), key) << key;
    }
    EXPECT_EQ(keyColumns.size(), 33u);
    // ... and every column with a key goes back to itself.
    int withoutKey = 0;
    for (int id = -2; id <= 42; ++id) {
        if (const auto key = columnSortKey(id)) EXPECT_EQ(sortKeyColumn(*key), id) << id;
        else if (isTrackListColumn(id)) ++withoutKey;
    }
    EXPECT_EQ(withoutKey, 4);  // Soloist, Conductor, Ensemble, Source

    // The criteria are the track sort menu; criterion -> key -> criterion is the identity,
    // and so is key -> criterion -> key for every key.
    EXPECT_EQ(&trackSortCriterionKeys(), &trackSortKeys());
    ASSERT_EQ(trackSortCriterionKeys().size(), 33u);
    for (std::int32_t criterion = 0; criterion < 33; ++criterion)
        EXPECT_EQ(trackSortCriterionOfKey(trackSortKeyOfCriterion(criterion).value()), criterion);
    for (std::int32_t key = 0; key <= 32; ++key) EXPECT_EQ(trackSortKeyOfCriterion(trackSortCriterionOfKey(key)), key);
    EXPECT_FALSE(trackSortKeyOfCriterion(33));
    EXPECT_FALSE(trackSortKeyOfCriterion(-1));

    // Every column's menu text and header text exist in English; the header sort key's name
    // is the display name of the key the column sorts by.
    for (TrackListColumn column : allTrackListColumns()) {
        const int id = static_cast<int>(column);
        const std::string menu = trackListColumnMenuTitleKey(id);
        EXPECT_NE(Corvelane::Util::localizedString(menu), menu);
        const std::string header = trackListColumnHeaderTitleKey(id);
        EXPECT_EQ(header.empty(), column == TrackListColumn::HiRes || column == TrackListColumn::Source) << id;
        if (!header.empty()) { EXPECT_NE(Corvelane::Util::localizedString(header), header); }
    }
    EXPECT_EQ(trackListColumnMenuTitleKey(16), "");
}

TEST(TrackListColumns, TheEdgesOfTheTables)
{
    struct Case {
        const char* what;
        std::optional<std::int32_t> got;
        std::optional<std::int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"a key above 32 is the Album column", sortKeyColumn(40), 2},
        {"a negative key is the Album column", sortKeyColumn(-3), 2},
        {"Soloist has no sort key", columnSortKey(7), std::nullopt},
        {"an id beyond the table has none", columnSortKey(41), std::nullopt},
        {"Artist sorts by key 1", columnSortKey(5), 1},
        {"HiRes sorts by MQA authenticity", columnSortKey(28), 25},
        {"File type is key 32, file location 31", columnSortKey(38), 32},
        {"key 31 is the file location column", sortKeyColumn(31), 40},
        {"Instrument (key 7) is criterion 7", trackSortCriterionOfKey(7), 7},
        {"criterion 29 is the loudness range", trackSortKeyOfCriterion(29), 20},
        {"Grouping (key 6) is criterion 1", trackSortCriterionOfKey(6), 1},
        {"a key outside the table is itself", trackSortCriterionOfKey(57), 57},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(Corvelane::Data::TrackSortDescriptor::keyDisplayName(*columnSortKey(14)), "Duration");
}

TEST(TrackListColumns, TheLeadingColumnRuleByListType)
{
    // Without a leading column (the trash) table column 2 is model column 2; every other kind
    // shifts by one and its table column 0 stands for no model column.
    EXPECT_EQ(modelColumnOfTableColumn(kTrackListTypeWithoutLeadingColumn, 2), 2u);
    EXPECT_EQ(modelColumnOfTableColumn(kTrackListTypeWithoutLeadingColumn, 0), 0u);
    for (int kind : {0, 1, 8, 10, 12}) {
        EXPECT_EQ(modelColumnOfTableColumn(kind, 2), 1u) << kind;
        EXPECT_EQ(modelColumnOfTableColumn(kind, 0), std::nullopt) << kind;
    }
}

namespace {

// "Identifier:width" per column, hidden ones in brackets, in position order.
std::string columnsText(const std::vector<TrackListColumnEntry>& columns)
{
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].position, static_cast<std::int32_t>(i));
        char width[32];
        std::snprintf(width, sizeof width, "%g", columns[i].width);
        const std::string entry = columns[i].identifier + ":" + width;
        text += (text.empty() ? "" : " ") + (columns[i].visible ? entry : "(" + entry + ")");
    }
    return text;
}

}  // namespace

TEST(TrackListColumns, AStoredLayoutDecidesOrderWidthsAndVisibility)
{
    // Offered: Title, Album, SampleRate, Bitrate; shown by default: Title and SampleRate.
    const std::vector<int> offered{0, 2, 25, 24};
    const std::vector<int> defaults{0, 25};
    const std::string fallback = "Title:266 SampleRate:92 (Album:266) (Bitrate:60)";
    struct Case {
        const char* why;
        std::string stored;
        std::string columns;
    };
    const Case cases[] = {
        {"nothing stored", "", fallback},
        {"order and widths from the text, the rest hidden after it",
         R"([{"id":"Album","visible":true,"width":300},{"id":"Title","visible":true}])",
         "Album:300 Title:266 (SampleRate:92) (Bitrate:60)"},
        {"no visible column", R"([{"id":"Title","visible":false}])", fallback},
        {"an object, not an array", R"({"id":"Title"})", fallback},
        {"not JSON", "[{", fallback},
        {"an empty array", "[]", fallback},
        {"only the literal true shows a column",
         R"([{"id":"Bitrate","visible":true},{"id":"Title","visible":1},{"id":"Album","visible":"true"}])",
         "Bitrate:60 (Title:266) (Album:266) (SampleRate:92)"},
        {"identifiers compare byte for byte; Index and unknown ids are skipped",
         R"([{"id":"title","visible":true},{"id":"Index","visible":true},{"id":"Bogus","visible":true},)"
         R"({"id":7,"visible":true},"Title",{"id":"Bitrate","visible":true}])",
         "Bitrate:60 (Title:266) (Album:266) (SampleRate:92)"},
        {"a column the list no longer offers goes", R"([{"id":"Genre","visible":true},{"id":"Album","visible":true}])",
         "Album:266 (Title:266) (SampleRate:92) (Bitrate:60)"},
        {"widths are taken as they stand", R"([{"id":"Title","visible":true,"width":5000}])",
         "Title:5000 (Album:266) (SampleRate:92) (Bitrate:60)"},
        {"a width that is not a number is the default", R"([{"id":"Title","visible":true,"width":"9"}])",
         "Title:266 (Album:266) (SampleRate:92) (Bitrate:60)"},
    };
    for (const Case& c : cases) EXPECT_EQ(columnsText(trackListColumnsFromLayout(c.stored, offered, defaults)), c.columns) << c.why;

    // The catalogue's persistent names are not its key words.
    const std::pair<int, const char*> names[] = {{26, "Bitdepth"}, {24, "Bitrate"}, {29, "Bpm"}, {33, "LastSkipDate"},
                                                 {23, "ModifiedDate"}, {40, "FileLocation"}, {5, "Artists"}, {6, "AlbumArtists"}};
    for (const auto& [id, name] : names) EXPECT_EQ(trackListColumnIdentifier(id), name) << id;
    for (int unused : {16, 18, 34, 35}) EXPECT_FALSE(trackListColumnEntry(unused)) << unused;
    const auto source = trackListColumnEntry(39);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->headerTitle, "Source");
    EXPECT_EQ(source->minWidth, 40.0);
    EXPECT_EQ(source->maxWidth, 800.0);
}

TEST(TrackListColumns, TheLayoutIsWrittenByPositionAndReadBackAsItWas)
{
    auto columns = trackListColumnsFromLayout("", {0, 2, 25, 24}, {0, 25});
    // Title, SampleRate, Album, Bitrate: the table moved Bitrate to the front, narrowed and hid
    // SampleRate and showed Album.
    columns[3].position = -1;
    columns[1].visible = false;
    columns[1].width = 91.5;
    columns[2].visible = true;
    const std::string stored = trackListColumnsLayout(columns);
    EXPECT_EQ(stored, R"([{"id":"Bitrate","visible":false,"width":60.0},{"id":"Title","visible":true,"width":266.0},)"
                      R"({"id":"SampleRate","visible":false,"width":91.5},{"id":"Album","visible":true,"width":266.0}])");
    EXPECT_EQ(columnsText(trackListColumnsFromLayout(stored, {0, 2, 25, 24}, {0, 25})),
              "(Bitrate:60) Title:266 (SampleRate:91.5) Album:266");
}

TEST(TrackListColumns, WidthsFillTheTableAndWhatDoesNotFitIsCutWidestFirstNeverBelowTheLeast)
{
    // Title, Album, Artists, Duration, SampleRate and Bitdepth at the catalogue's widths.
    const std::vector<int> wanted{266, 266, 266, 50, 92, 34};
    const std::vector<int> least{40, 40, 40, 46, 47, 27};
    const struct {
        const char* what;
        int available;
        std::vector<int> widths;
    } cases[] = {
        {"room for all: the room left shared by the widest, the spare point to the first", 1000,
         {275, 275, 274, 50, 92, 34}},
        {"exactly the sum", 974, {266, 266, 266, 50, 92, 34}},
        {"the text columns share the cut, the spare point to the first", 700, {175, 175, 174, 50, 92, 34}},
        {"the next widest joins them once they are as narrow", 300, {54, 54, 54, 50, 54, 34}},
        {"too little for the least widths: those, and the table scrolls", 100, {40, 40, 40, 46, 47, 27}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedColumnWidths(wanted, least, c.available), c.widths) << c.what;
    EXPECT_TRUE(fittedColumnWidths({}, {}, 10).empty());
}

}  // namespace TestFile_presenters_lists_TrackListColumnsTest
