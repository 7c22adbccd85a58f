// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/StackDocuments.h"

#include "tests/remote/navigation/FakeStackPage.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <functional>

namespace TestFile_remote_navigation_StackDocumentsTest {

using namespace Corvelane;
using Corvelane::Testing::FakeStackPage;

namespace {

// Goes through the artist's own toJson, so the expected header text follows that writer rather
// than repeating its format. The header test then pins where the artist array stands, not what an
// artist looks like.
std::string artistJson(const Data::Artist& artist)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    artist.toJson(writer, true);
    // GetString points into the local buffer, and the conversion to std::string copies the text
    // before that buffer is destroyed.
    return buffer.GetString();
}

// The defaults are part of the expected texts: the header cases begin with id 7 and isComplete
// true because they pass only the page. The document test passes id 3 instead.
Remote::RemotePageEntry entryOf(const std::shared_ptr<FakeStackPage>& page, std::int64_t id = 7, bool complete = true)
{
    Remote::RemotePageEntry entry;
    entry.id = id;
    entry.isComplete = complete;
    entry.page = page;
    return entry;
}

// The end of a header whose page can neither be sorted nor filtered. It holds the closing brace,
// so it must come last in an expected text. Cases that set a sort kind or a filter spell out their
// own ending.
const std::string kTail = "\"canSortView\":false,\"canFilterView\":false,\"nbActiveFilters\":0}";

}  // namespace

// Whole strings are compared, so a case pins the order of the members and also the absence of
// those its kind or its unset values leave out.
TEST(StackDocuments, HeadersCarryTheMembersOfTheirKindInOrder)
{
    const Data::Artist similar("Similar One", "Similar One");
    struct Case {
        const char* name;
        // The generic lambdas below take their parameter type from this signature, which is why
        // they can say auto&.
        std::function<void(Remote::RemotePageHeader&)> set;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"kind none: no tabs, similar artists still written",
         [&](auto& h) { h.similarArtists = {similar}; },
         "{\"id\":7,\"isComplete\":true,\"type\":\"none\",\"objectSource\":\"library\",\"vignettesViewType\":\"vignettes\","
         "\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\",\"similarArtists\":[" + artistJson(similar) +
             "],\"imageShallAspectFill\":false,\"text\":\"\"," + kTail},
        {"album with a booklet and no text: main and booklet tabs, encoded booklet path",
         [](auto& h) {
             // Kind 2 is written as "album". The text stays empty here, so no description tab
             // stands between the main and the booklet tab.
             h.headerKind = 2;
             h.bookletLocation = "file:///Users/a b/x.pdf";
             h.hires = true;
             h.techSpecs = "24/96";
         },
         "{\"id\":7,\"isComplete\":true,\"type\":\"album\",\"objectSource\":\"library\",\"vignettesViewType\":\"vignettes\","
         "\"tabs\":[{\"name\":\"Music\",\"type\":\"main\"},{\"name\":\"Booklet\",\"type\":\"booklet\"}],"
         "\"hires\":true,\"mqa\":false,\"techSpecs\":\"24/96\",\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\","
         "\"imageShallAspectFill\":false,\"text\":\"\",\"bookletURL\":\"file://%2FUsers%2Fa%20b%2Fx.pdf\"," + kTail},
        {"album values present: label, date, rating, favourite; other booklet schemes unchanged",
         [](auto& h) {
             h.headerKind = 2;
             // Text adds the description tab, and it goes before the booklet tab although the
             // booklet is present as well.
             h.text = "About";
             h.label = "Label";
             // Label, date and rating were left unset in the case before, where no such members
             // are expected. They are written only once they hold a value.
             h.releaseDate = 1600000000;
             h.rating = 80;
             // For an album, false is not the same as unset: the case before writes no favorite
             // member, this one writes "favorite":false.
             h.favorite = false;
             h.bookletLocation = "https://x/b.pdf";
         },
         "{\"id\":7,\"isComplete\":true,\"type\":\"album\",\"objectSource\":\"library\",\"vignettesViewType\":\"vignettes\","
         "\"tabs\":[{\"name\":\"Music\",\"type\":\"main\"},{\"name\":\"Description\",\"type\":\"description\"},"
         "{\"name\":\"Booklet\",\"type\":\"booklet\"}],\"albumLabel\":\"Label\",\"albumReleaseDate\":1600000000,"
         "\"albumRating\":80,\"favorite\":false,\"hires\":false,\"mqa\":false,\"techSpecs\":\"\",\"title\":\"\","
         "\"secondaryInfoLine\":\"\",\"image\":\"\",\"imageShallAspectFill\":false,\"text\":\"About\","
         "\"bookletURL\":\"https://x/b.pdf\"," + kTail},
        {"artist: favourite always written, biography tab with text",
         [](auto& h) {
             // Kind 1 is written as "artist". This case never sets favorite, yet false is
             // expected, unlike for an album.
             h.headerKind = 1;
             // The tab keeps the type "description" as for an album, and only its visible name
             // changes to "Biography".
             h.text = "Bio";
             // Kind 3 gives "canSortView":true, as kind 2 does in the playlist case. The header
             // reduces the sort kind to a yes or no, while the sort options write it as a word.
             h.sortKind = 3;
         },
         "{\"id\":7,\"isComplete\":true,\"type\":\"artist\",\"objectSource\":\"library\",\"vignettesViewType\":\"vignettes\","
         "\"tabs\":[{\"name\":\"Music\",\"type\":\"main\"},{\"name\":\"Biography\",\"type\":\"description\"}],"
         "\"favorite\":false,\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\",\"imageShallAspectFill\":false,"
         "\"text\":\"Bio\",\"canSortView\":true,\"canFilterView\":false,\"nbActiveFilters\":0}"},
        {"normal playlist: no iTunes member, fixed tab words, play-all item, filters",
         [](auto& h) {
             h.headerKind = 3;
             // One value shows up twice in a playlist header: both vignettesViewType and
             // itemsViewType become "rows".
             h.itemsViewType = 1;
             h.objectSource = Data::ObjectSource::streamingTemp;
             // The playAllItem member is expected in this case alone, the only one that sets it.
             h.playAllItem = 3;
             h.canFilter = true;
             h.activeFilters = 2;
             h.sortKind = 2;
         },
         "{\"id\":7,\"isComplete\":true,\"type\":\"playlist\",\"objectSource\":\"streamingTemp\",\"vignettesViewType\":\"rows\","
         "\"tabs\":[{\"name\":\"Music\",\"type\":\"main\"}],\"playlistType\":\"normal\",\"itemsViewType\":\"rows\","
         "\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\",\"imageShallAspectFill\":false,\"text\":\"\","
         "\"playAllItem\":3,\"canSortView\":true,\"canFilterView\":true,\"nbActiveFilters\":2}"},
        {"iTunes smart playlist with a favourite",
         [](auto& h) {
             h.headerKind = 3;
             h.playlistType = Data::PlaylistType::localCdQuality;
             // Written only when true: the normal playlist above has no playlistFromItunes member
             // at all, rather than a false one.
             h.playlistFromItunes = true;
             h.favorite = true;
         },
         "{\"id\":7,\"isComplete\":true,\"type\":\"playlist\",\"objectSource\":\"library\",\"vignettesViewType\":\"vignettes\","
         "\"tabs\":[{\"name\":\"Music\",\"type\":\"main\"}],\"playlistFromItunes\":true,\"playlistType\":\"localCdQuality\","
         "\"itemsViewType\":\"vignettes\",\"favorite\":true,\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\","
         "\"imageShallAspectFill\":false,\"text\":\"\"," + kTail},
    };
    for (const auto& c : cases) {
        // A new page for each case, so values set by one case cannot show up in the next.
        auto page = std::make_shared<FakeStackPage>();
        c.set(page->head);
        EXPECT_EQ(Remote::stackHeaderJson(entryOf(page)), c.expected) << c.name;
    }
}

// The optional switch, the grouping state and the grouping title each depend on other values, so
// the cases vary these conditions one after another and compare the full text.
TEST(StackDocuments, SortOptionsFollowTheSortKindAndGrouping)
{
    // The four captions are the same in every case and close the object, so this text must end
    // each expected string.
    const std::string buttons = "\"saveForAllButtonTitle\":\"Save for All\",\"revertButtonTitle\":\"Revert\","
                                "\"bakeButtonTitle\":\"Reorder\",\"addCriteriaButtonTitle\":\"Add Criteria\"}";
    struct Case {
        const char* name;
        std::function<void(Remote::RemoteSortOptions&)> set;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"kind none",
         [](auto& s) { s.categoryTitle = "None"; },
         "{\"canSortView\":\"none\",\"sortCategoryTitle\":\"None\",\"canSortGrouping\":false,"
         "\"sortAvailableCriterias\":[],\"sortSingleCriteriaOnly\":false,\"sortCriterias\":[],"
         "\"canRevertCriterias\":false," + buttons},
        {"kind optional: the switch is written",
         [](auto& s) {
             // Kind 2 is "optional" and is the one that brings sortOptionalString and
             // sortOptionActive. The "none" and "always" cases expect neither.
             s.sortKind = 2;
             s.optionalString = "By disc";
             s.optionActive = true;
             s.availableCriteria = {"Title", "Year"};
             // The first value indexes availableCriteria: 1 is "Year", descending, then 0 is
             // "Title", ascending. The order given is the order written; it is not sorted by
             // index.
             s.criteria = {{1, false}, {0, true}};
             s.canRevert = true;
         },
         "{\"canSortView\":\"optional\",\"sortCategoryTitle\":\"\",\"sortOptionalString\":\"By disc\","
         "\"sortOptionActive\":true,\"canSortGrouping\":false,\"sortAvailableCriterias\":[\"Title\",\"Year\"],"
         "\"sortSingleCriteriaOnly\":false,\"sortCriterias\":[{\"criteriaIndex\":1,\"ascending\":false},"
         "{\"criteriaIndex\":0,\"ascending\":true}],\"canRevertCriterias\":true," + buttons},
        {"grouping without criteria: no grouping title",
         [](auto& s) {
             s.sortKind = 1;
             // Grouping alone brings sortGroupingActive. The grouping title also needs a criterion
             // to take its name from, and there is none here.
             s.canSortGrouping = true;
             s.groupingActive = true;
         },
         "{\"canSortView\":\"always\",\"sortCategoryTitle\":\"\",\"canSortGrouping\":true,\"sortGroupingActive\":true,"
         "\"sortAvailableCriterias\":[],\"sortSingleCriteriaOnly\":false,\"sortCriterias\":[],"
         "\"canRevertCriterias\":false," + buttons},
        {"grouping title from an index past the names: the first name",
         [](auto& s) {
             s.canSortGrouping = true;
             s.availableCriteria = {"Artist", "Year"};
             // Index 5 with two names is out of range, so the title falls back to name 0,
             // "Artist". The criterion itself is still written with index 5.
             s.criteria = {{5, true}};
         },
         "{\"canSortView\":\"none\",\"sortCategoryTitle\":\"\",\"canSortGrouping\":true,\"sortGroupingActive\":false,"
         "\"sortGroupingOptionTitle\":\"Group by Artist\",\"sortAvailableCriterias\":[\"Artist\",\"Year\"],"
         "\"sortSingleCriteriaOnly\":false,\"sortCriterias\":[{\"criteriaIndex\":5,\"ascending\":true}],"
         "\"canRevertCriterias\":false," + buttons},
        {"grouping with criteria but no names: an empty name, no read past the list",
         [](auto& s) {
             s.canSortGrouping = true;
             s.singleCriterionOnly = true;
             // Falling back to the first name is no help when there are no names. Index 0
             // therefore tests the fallback itself, which must give an empty name and leave "Group
             // by " with its trailing blank.
             s.criteria = {{0, true}};
         },
         "{\"canSortView\":\"none\",\"sortCategoryTitle\":\"\",\"canSortGrouping\":true,\"sortGroupingActive\":false,"
         "\"sortGroupingOptionTitle\":\"Group by \",\"sortAvailableCriterias\":[],\"sortSingleCriteriaOnly\":true,"
         "\"sortCriterias\":[{\"criteriaIndex\":0,\"ascending\":true}],\"canRevertCriterias\":false," + buttons},
    };
    for (const auto& c : cases) {
        FakeStackPage page;
        c.set(page.sort);
        EXPECT_EQ(Remote::sortOptionsJson(page), c.expected) << c.name;
    }
}

// Builds a small sidebar, asks for the tabs of several pages against it, then checks whole
// documents and the source-list members for each page kind.
TEST(StackDocuments, StackDocumentsNameTheirTabsSourceListAndViews)
{
    using Data::NavViewType;
    // The default id of -1 is what the expected navigationItem shows as "integerId":-1.
    auto nav = [](NavViewType type, std::int64_t id = -1) {
        Data::NavItem item;
        item.viewType = type;
        item.integerId = id;
        return item;
    };
    Data::SourceListItem library;
    library.navItem = nav(NavViewType::albumsList);
    // The order matters: localGenresBrowse lands at index 3, where the second group below picks it
    // up.
    for (const auto type : {NavViewType::albumsList, NavViewType::artistsList, NavViewType::playlistsBrowse,
                            NavViewType::localGenresBrowse}) {
        Data::SourceListItem child;
        child.navItem = nav(type);
        library.children.push_back(child);
    }
    Data::SourceListItem shortcut;
    shortcut.navItem = nav(NavViewType::playlistDetails, 4);
    // This mark is what keeps the item out of the tabs. Its id 4 is asked for again below, to show
    // that a shortcut's own page has no tabs either.
    shortcut.specialType = Data::SourceListSpecialType::playlistShortcut;
    library.children.push_back(shortcut);
    Data::SourceListItem genresOnly;
    genresOnly.navItem = nav(NavViewType::radiosBrowse);
    // The group's only child is a genre page, so with genres switched off the group is found but
    // nothing is left to show.
    genresOnly.children.push_back(library.children[3]);
    const std::vector<Data::SourceListItem> sidebar = {library, genresOnly};

    // Tabs: the group's children but playlist browsing and shortcuts; genres on request.
    const auto albums = Remote::navigationTabs(nav(NavViewType::artistsList), sidebar, false);
    ASSERT_TRUE(albums);
    // Of five children, playlistsBrowse, localGenresBrowse and the shortcut drop out, leaving
    // albums and artists. Asking for genres brings back one, hence 3 below.
    ASSERT_EQ(albums->size(), 2u);
    EXPECT_EQ((*albums)[1].viewType, NavViewType::artistsList);
    EXPECT_EQ(Remote::navigationTabs(nav(NavViewType::artistsList), sidebar, true)->size(), 3u);
    // Only the group's own item has this view type, so a page is matched against the group as well
    // as against its children.
    const auto radios = Remote::navigationTabs(nav(NavViewType::radiosBrowse), sidebar, false);
    // An empty list and no list are different results: a group without usable tabs gives the
    // first, a page that belongs to no tab group the second.
    ASSERT_TRUE(radios);
    EXPECT_TRUE(radios->empty());  // written as []
    EXPECT_FALSE(Remote::navigationTabs(nav(NavViewType::playlistDetails, 4), sidebar, true));
    EXPECT_FALSE(Remote::navigationTabs(nav(NavViewType::settings), sidebar, true));

    auto page = std::make_shared<FakeStackPage>();
    // Only title and view type are set. The expected text shows which members are still written,
    // with -1, false and true as defaults, and which vanish while unset, such as service and
    // stringId.
    Remote::RemoteViewSection bare;
    bare.title = "Albums";
    bare.viewType = 10;
    Remote::RemoteViewSection full;
    full.title = "Top";
    // The number is written as a word: 43 as "tracksStreamingArtistTopTracks", and 10 above as
    // "albumsLocal".
    full.viewType = 43;
    full.integerId = 5;
    full.service = Streaming::Service::TIDAL;
    full.stringId = "s";
    full.otherIntegerId = 6;
    full.streamingArtistId = 7;
    full.otherStringId = "o";
    full.option = true;
    full.allowCollapsedDisplay = false;
    page->views = {bare, full};
    const std::string document = Remote::stackDocumentJson(nav(NavViewType::radiosBrowse), radios, entryOf(page, 3));
    // The header is embedded as stackHeaderJson writes it, so it is not spelled out again. It has
    // to be built with the same id 3 as the document.
    const std::string header = Remote::stackHeaderJson(entryOf(page, 3));
    EXPECT_EQ(document,
              "{\"navigationItem\":{\"isChildOfPrevnavItem\":false,\"name\":\"\",\"viewType\":\"radiosBrowse\","
              "\"integerId\":-1,\"stringId\":\"\",\"otherStringId\":\"\",\"option\":false},\"navigationTabs\":[],"
              "\"sourceListType\":\"radios\",\"tabBarItem\":\"sourceList\",\"header\":" + header + ",\"views\":["
              "{\"title\":\"Albums\",\"viewType\":\"albumsLocal\",\"integerId\":-1,\"otherIntegerId\":-1,"
              "\"option\":false,\"allowCollapsedDisplay\":true},"
              "{\"title\":\"Top\",\"viewType\":\"tracksStreamingArtistTopTracks\",\"integerId\":5,\"service\":\"tidal\","
              "\"stringId\":\"s\",\"otherIntegerId\":6,\"streamingArtistId\":7,\"otherStringId\":\"o\",\"option\":true,"
              "\"allowCollapsedDisplay\":false}]}");

    // The source-list members by page kind; none outside the table.
    struct Kind {
        NavViewType type;
        std::string members;
    };
    const std::vector<Kind> kinds = {
        {NavViewType::tracksList, "\"sourceListType\":\"localLibrary\",\"tabBarItem\":\"sourceList\","},
        {NavViewType::artistsFavorites, "\"tabBarItem\":\"favorites\","},
        {NavViewType::playlistDetails, "\"tabBarItem\":\"playlists\","},
        {NavViewType::streamingGenre, "\"sourceListType\":\"streaming\",\"tabBarItem\":\"sourceList\","},
        {NavViewType::globalSearch, ""},
    };
    // The entries built below share this page, so clearing its views here empties them in each of
    // the following documents.
    page->views.clear();
    for (const auto& kind : kinds) {
        const std::string text = Remote::stackDocumentJson(nav(kind.type), std::nullopt, entryOf(page, 3));
        // With no tabs passed, the source-list members directly follow navigationItem. That object
        // has no nested object, so the first "}," is its end. The text from there up to "header"
        // is compared; for globalSearch its length is 0.
        const auto start = text.find("},") + 2;
        EXPECT_EQ(text.substr(start, text.find("\"header\"") - start), kind.members) << text;
    }
}

}  // namespace TestFile_remote_navigation_StackDocumentsTest
