// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/preferences/PreferencesTestFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_preferences_JsonPreferencesTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Controller::PlaylistRef;
using Corvelane::Streaming::Service;

namespace {

using Sort = std::vector<std::pair<int, bool>>;

// Reduces each descriptor to its key and direction, in order, so that a list can be compared with
// a braced literal. Any other field of a descriptor stays unchecked.
Sort keys(const std::vector<TrackSortDescriptor>& descriptors)
{
    Sort result;
    for (const auto& d : descriptors) result.emplace_back(d.key, d.ascending);
    return result;
}

// Adds nothing to the shared fixture. The tests reach the store through `m_preferences` and the
// stored text through `row()`, which gives `std::nullopt` when the table has no row for the name.
class JsonPreferencesTest : public PreferencesTestFixture {};

}  // namespace

TEST_F(JsonPreferencesTest, SortOrdersFallBackByTheirOwnRules)
{
    LibraryPreferences& p = *m_preferences;
    // Nothing is stored yet: the two library lists have defaults of their own, while the streaming
    // list is empty.
    EXPECT_EQ(keys(p.getLibraryTrackListSortDescriptors()), (Sort{{2, true}, {13, true}, {12, true}, {31, true}}));
    EXPECT_EQ(keys(p.getLibraryAlbumCollectionSortDescriptors()), (Sort{{3, true}, {2, true}}));
    EXPECT_TRUE(p.getStreamingTrackListSortDescriptors().empty());

    // Writing the default lists back leaves no row.
    p.setLibraryTrackListSortDescriptors(p.getLibraryTrackListSortDescriptors());
    p.setLibraryAlbumCollectionSortDescriptors(p.getLibraryAlbumCollectionSortDescriptors());
    EXPECT_EQ(row("LibraryTrackListSortDescriptors"), std::nullopt);
    EXPECT_EQ(row("LibraryAlbumCollectionSortDescriptors"), std::nullopt);

    // The order of the descriptors is the sort priority, so the array must keep it. The text is
    // compared exactly: compact, with "key" before "asc".
    p.setLibraryTrackListSortDescriptors({{1, false}, {12, true}});
    EXPECT_EQ(row("LibraryTrackListSortDescriptors"), R"([{"key":1,"asc":false},{"key":12,"asc":true}])");

    struct Case {
        const char* name;
        const char* stored;
        Sort expected;
    };
    // The library list drops the element whose key is a string and keeps the other two; an object
    // or broken text gives an empty list, not the four default keys. The streaming list instead
    // answers keys 1, 2 and 12 when no element is usable, although it is empty without a row. An
    // "asc" of 1 is no boolean, and 4294967296 (2^32) does not fit a 32-bit key: cut to 32 bits it
    // would read as 0.
    const std::vector<Case> cases = {
        {"LibraryTrackListSortDescriptors", R"([{"key":1,"asc":true},{"key":2,"asc":false},{"key":"x","asc":true}])",
         {{1, true}, {2, false}}},
        {"LibraryTrackListSortDescriptors", R"({"key":1})", {}},
        {"LibraryTrackListSortDescriptors", "not json", {}},
        {"StreamingTrackListSortDescriptors", R"([{"key":3,"asc":1}])", {{1, true}, {2, true}, {12, true}}},
        {"StreamingTrackListSortDescriptors", R"([{"key":3,"asc":false}])", {{3, false}}},
        {"StreamingTrackListSortDescriptors", R"([{"key":4294967296,"asc":true}])", {{1, true}, {2, true}, {12, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.stored);
        p.setValue(c.name, c.stored);
        // Compared as a `std::string`, since `==` on two `const char*` would compare addresses.
        const auto read = std::string(c.name) == "LibraryTrackListSortDescriptors"
                              ? p.getLibraryTrackListSortDescriptors()
                              : p.getStreamingTrackListSortDescriptors();
        EXPECT_EQ(keys(read), c.expected);
    }
}

TEST_F(JsonPreferencesTest, ListsKeepTheirUsableElements)
{
    LibraryPreferences& p = *m_preferences;
    using Kinds = std::vector<SourceListKind>;
    // Answered without a row, and also when a stored array leaves no known kind.
    const Kinds fallback{SourceListKind::myMusic, SourceListKind::radios, SourceListKind::podcasts,
                         SourceListKind::streaming, SourceListKind::localLibrary};
    EXPECT_EQ(p.getSourceListSorted(), fallback);
    struct Case {
        const char* stored;
        Kinds expected;
    };
    // Known names keep their stored order, and kinds absent from the array are not added:
    // "history" and "radios" give two entries, not seven. A number among the names is skipped
    // alone.
    for (const Case& c : std::vector<Case>{{R"(["history","radios"])", {SourceListKind::history, SourceListKind::radios}},
                                           {R"(["nothing"])", fallback},
                                           {"[]", fallback},
                                           {R"(["playQueue",3,"localLibrary"])",
                                            {SourceListKind::playQueue, SourceListKind::localLibrary}}}) {
        SCOPED_TRACE(c.stored);
        p.setValue("SourceListSorted", c.stored);
        EXPECT_EQ(p.getSourceListSorted(), c.expected);
    }

    EXPECT_EQ(p.getLocalArtistsKindToShow(), std::vector<std::int32_t>{0});
    // Only whole numbers that fit 32 bits stay: "2" is text, 3.5 has a fraction, and 2147483648 is
    // one above the largest `int32_t`.
    p.setValue("LocalArtistsKindToShow", R"([1,"2",3.5,4,2147483648])");
    EXPECT_EQ(p.getLocalArtistsKindToShow(), (std::vector<std::int32_t>{1, 4}));

    // The quotes inside the genre must be escaped when written and restored when read.
    p.setStreamingQobuzSelectedGenres({"Jazz", "Classique \"baroque\""});
    EXPECT_EQ(p.getStreamingQobuzSelectedGenres(), (std::vector<std::string>{"Jazz", "Classique \"baroque\""}));
    p.setValue("SearchQueriesHistory", R"(["miles",7,null,"coltrane"])");
    EXPECT_EQ(p.getSearchQueriesHistory(), (std::vector<std::string>{"miles", "coltrane"}));
    // An empty list is a value of its own here: it is stored as "[]" and the row stays.
    p.setLibraryAlbumCollectionCollapsedGroups({});
    EXPECT_EQ(row("LibraryAlbumCollectionCollapsedGroups"), "[]");
}

TEST_F(JsonPreferencesTest, SearchHistorySkipsOnlyBrokenElements)
{
    // The adjacent literals join into one array of five elements. The second is dropped for its
    // missing subtitle and the fifth for not being an object. The others stay, although the third
    // has no "id" and the fourth has an unknown type and source.
    m_preferences->setValue(
        "SearchResultsHistory",
        R"([{"type":"album","objectSource":"library","hitScore":3,"title":"A","subtitle":"B","imageId":"7",)"
        R"("streamingService":"qobuz","id":42,"isHires":true},)"
        R"({"type":"track","objectSource":"library","hitScore":1,"title":"no subtitle"},)"
        R"({"type":"track|artist","objectSource":"streamingTemp","hitScore":0.5,"title":"C","subtitle":"D",)"
        R"("streamingService":"hraStreaming","imageId":9,"artistIsComposer":1},)"
        R"({"type":"bogus","objectSource":"bogus","hitScore":2,"title":"E","subtitle":"F","id":-1},)"
        R"("not an object"])");
    const auto items = m_preferences->getSearchResultsHistory();
    // Stops the test here on a wrong count, as the lines below index up to `items[2]`.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "A");
    EXPECT_EQ(items[0].type, SearchResultType::album);
    EXPECT_EQ(items[0].streamingService, Service::Qobuz);
    // The image id was stored as the text "7": it is not converted, and only this field is lost,
    // not the item.
    EXPECT_EQ(items[0].imageId, std::nullopt);
    EXPECT_EQ(items[0].localId, 42);
    EXPECT_TRUE(items[0].isHires);
    // Names joined by "|" combine into one value, here 5 (4 + 1), which is why it is compared as a
    // number.
    EXPECT_EQ(static_cast<int>(items[1].type), 5);
    EXPECT_EQ(items[1].objectSource, ObjectSource::streamingTemp);
    EXPECT_EQ(items[1].streamingService, Service::HRA);
    EXPECT_EQ(items[1].imageId, 9);
    // Stored as the number 1, which does not count as true.
    EXPECT_FALSE(items[1].artistIsComposer);
    // An unknown type reads as 0 and an unknown source as the library; the negative id below reads
    // as 0.
    EXPECT_EQ(static_cast<int>(items[2].type), 0);
    EXPECT_EQ(items[2].objectSource, ObjectSource::library);
    EXPECT_EQ(items[2].localId, 0);
}

TEST_F(JsonPreferencesTest, WritesExpandedRowsAndRemotePages)
{
    LibraryPreferences& p = *m_preferences;
    p.setLibrarySavedSourceListExpandedRows({});
    EXPECT_EQ(row("LibrarySavedSourceListExpandedRows"), "[]");
    PlaylistRef local;
    local.localId = 12;
    PlaylistRef iTunes;
    iTunes.localId = 7;
    iTunes.isItunes = true;
    p.setLibrarySavedSourceListExpandedRows({Corvelane::Controller::makeStreamingPlaylistRef(Service::TIDAL, "ab\"c"),
                                             local, iTunes});
    // A streaming playlist is written with its service number and its id, a local one with "Id"
    // and "IsItunes". In the raw literal the backslash is part of the expected text: it is the
    // JSON escape of the quote in the id.
    EXPECT_EQ(row("LibrarySavedSourceListExpandedRows"),
              R"([{"StreamingService":2,"StreamingId":"ab\"c"},{"Id":12,"IsItunes":false},{"Id":7,"IsItunes":true}])");

    // Given with "zeta" first, to show that the pages are written in the order of their names.
    p.setLibrarySavedRemoteLastNavItem({{"zeta", NavItem{}}, {"alpha", NavItem{}}});
    const auto stored = row("LibrarySavedRemoteLastNavItem");
    ASSERT_TRUE(stored);
    // `rfind` from position 0 tests the start of the text only. The content of each page is left
    // unchecked.
    EXPECT_EQ(stored->rfind("{\"alpha\":{", 0), 0u) << *stored;
    EXPECT_NE(stored->find(",\"zeta\":{"), std::string::npos) << *stored;
    // Unlike the empty list of expanded rows above, an empty map removes the row.
    p.setLibrarySavedRemoteLastNavItem({});
    EXPECT_EQ(row("LibrarySavedRemoteLastNavItem"), std::nullopt);
}

}  // namespace TestFile_library_preferences_JsonPreferencesTest
