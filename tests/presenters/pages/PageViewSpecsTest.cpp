// SPDX-License-Identifier: GPL-3.0-or-later
// The values the page view applies: info line, sort popup and the sort a pick gives, the
// more menu, the header's shrink geometry, the see-all toggle and the export name.

#include "presenters/pages/PageViewSpecs.h"

#include "presenters/pages/StackPage.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_PageViewSpecsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A page whose sort mode the test sets through `kind`. It offers three criteria, which is the item
// count expected of a popup that is shown.
class SortablePage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::tracksFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override { completion(); }
    PageSortKind sortKind() const override { return kind; }
    std::vector<std::string> availableSortCriteria() const override { return {"Title", "Artist", "Album"}; }

    PageSortKind kind = PageSortKind::always;
};

}  // namespace

TEST(PageViewSpecs, InfoLineJoinsEveryPart)
{
    EXPECT_EQ(breadcrumbInfoLine({}), "");
    EXPECT_EQ(breadcrumbInfoLine({"3 albums"}), "3 albums");
    EXPECT_EQ(breadcrumbInfoLine({"3 albums", "1 h"}), "3 albums     |     1 h");
    // An empty part is kept, so its separator still opens the line. Each separator is a bar with
    // five blanks on both sides.
    EXPECT_EQ(breadcrumbInfoLine({"", "1 h"}), "     |     1 h");
}

// The cases show the rule from both ends: a path of two places is shown with or without a title, a
// single named place only when the page has no title, and a place without a name not at all.
TEST(PageViewSpecs, EveryPageSaysWhatItIs)
{
    const std::vector<BreadcrumbEntry> path{{false, 0, "Local Library"}, {false, 0, "Albums"}};
    const std::vector<BreadcrumbEntry> queue{{false, 0, "Play Queue"}};
    const struct {
        const char* what;
        std::vector<BreadcrumbEntry> breadcrumb;
        const char* title;
        bool shown;
    } cases[] = {
        {"a path of places", path, "", true},
        {"a path under a title of its own", path, "Blue Train", true},
        {"a single place without a title (the play queue)", queue, "", true},
        {"a single place under the page's own title", queue, "Blue Train", false},
        {"nothing to say", {}, "", false},
        {"a place without a name", {{false, 0, ""}}, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(breadcrumbShown(c.breadcrumb, c.title), c.shown) << c.what;
}

TEST(PageViewSpecs, ThePagesCountsAreReadOnce)
{
    // The second argument is the header's subline. As soon as the header has one, the info line is
    // held back so that the counts don't stand there twice.
    EXPECT_TRUE(infoLineShown("6 tracks | 6 sec", "")) << "a page without a header subline";
    EXPECT_FALSE(infoLineShown("3 tracks | 3 sec", "3 tracks - 3 sec")) << "the album's header says it";
    EXPECT_FALSE(infoLineShown("", ""));
}

TEST(PageViewSpecs, SortPopupFollowsTheSortModeAndTheOption)
{
    // No page at all is accepted and gives a hidden popup.
    EXPECT_FALSE(sortPopupSpec(nullptr).shown);
    SortablePage page;
    struct Case {
        PageSortKind kind;
        bool option;
        bool shown;
    };
    // For the two optional kinds the option decides; for the first two it is ignored. The last row
    // casts 7, a value none of the other rows use, and expects the popup to stay hidden.
    for (const auto& c : std::vector<Case>{{PageSortKind::none, true, false},
                                           {PageSortKind::always, false, true},
                                           {PageSortKind::optional, false, false},
                                           {PageSortKind::optional, true, true},
                                           {PageSortKind::optionalBakeable, false, false},
                                           {PageSortKind::optionalBakeable, true, true},
                                           {static_cast<PageSortKind>(7), true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        page.kind = c.kind;
        page.sortOptionActive = c.option;
        const auto spec = sortPopupSpec(&page);
        EXPECT_EQ(spec.shown, c.shown);
        // The priority moves with the visibility: 999 for a shown popup, 1 for a hidden one, and a
        // hidden popup carries no items.
        EXPECT_EQ(spec.hiddenPriority, c.shown ? 999.0 : 1.0);
        EXPECT_EQ(spec.items.size(), c.shown ? 3u : 0u);
    }
    // Sortable without criteria: shown, nothing selected.
    page.kind = PageSortKind::always;
    EXPECT_EQ(sortPopupSpec(&page).selected, std::nullopt);
    // With several criteria the popup speaks for the first alone: index 2, descending. The second,
    // ascending one doesn't show.
    page.sortCriteria = {{2, false}, {0, true}};
    const auto spec = sortPopupSpec(&page);
    EXPECT_EQ(spec.selected, 2u);
    EXPECT_FALSE(spec.ascending);
}

TEST(PageViewSpecs, PickingACriterionInThePopup)
{
    using Sort = std::vector<PageSortCriterion>;
    struct Case {
        Sort before;
        // Wide and unsigned, so that the table can hold 1 << 63, far beyond any index and negative
        // if it were squeezed into a signed number.
        std::uint64_t chosen;
        bool single;
        std::optional<Sort> after;
    };
    const std::vector<Case> cases = {
        {{{1, true}, {2, true}}, 1, false, Sort{{1, false}, {2, true}}},    // the first turns round
        {{{1, true}, {2, true}}, 1, true, Sort{{1, false}, {2, true}}},
        {{{1, true}, {2, false}}, 2, false, Sort{{2, true}, {1, true}}},    // first, later one dropped
        {{{1, true}, {2, false}}, 0, false, Sort{{0, true}, {1, true}, {2, false}}},
        {{{1, true}, {2, false}}, 0, true, Sort{{0, true}, {2, false}}},    // replaces the first
        {{}, 2, true, Sort{{2, true}}},
        {{{1, true}}, 3, false, std::nullopt},                              // not offered: ignored
        {{{1, true}}, std::uint64_t{1} << 63, true, std::nullopt},
    };
    // The cases have no names, so the index is what a failure is traced by. The 3 passed below is
    // the number of criteria on offer, which makes a pick of 3 the first one out of range.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pickFirstSortCriterion(cases[n].before, cases[n].chosen, 3, cases[n].single), cases[n].after);
    }
}

TEST(PageViewSpecs, MoreMenuCommandsOwnTheirActionsAtAnyDepth)
{
    EXPECT_TRUE(moreMenuSpec({}).buttonHidden);
    EXPECT_TRUE(moreMenuSpec({}).entries.empty());

    std::vector<std::string> calls;
    std::vector<MenuItem> items{MenuItem("Play next", [&] { calls.push_back("next"); })};
    // This item has both an action and children. The spec must drop the action, which is why
    // "holder" is missing from the calls at the end.
    MenuItem add("Add to playlist", [&] { calls.push_back("holder"); });
    MenuItem folder("Folder", {});
    folder.children.push_back(MenuItem("Deep", [&] { calls.push_back("deep"); }));
    // push_back copies, so the folder has to have its child before it is added here, and `add` has
    // to be complete before it goes into the items.
    add.children.push_back(folder);
    items.push_back(add);
    const auto spec = moreMenuSpec(items);
    EXPECT_FALSE(spec.buttonHidden);
    ASSERT_EQ(spec.entries.size(), 2u);
    EXPECT_FALSE(spec.entries[1].action);  // a submenu holder has no action
    ASSERT_EQ(spec.entries[1].children.size(), 1u);
    ASSERT_EQ(spec.entries[1].children[0].children.size(), 1u);
    const auto& deep = spec.entries[1].children[0].children[0];
    EXPECT_EQ(deep.title, "Deep");

    // The page refills its items while the menu is open: the menu's commands still run.
    items.clear();
    // clear() destroys the items and this asks for their buffer back as well, so a spec that
    // pointed into them instead of owning its actions would have nothing left to call.
    items.shrink_to_fit();
    spec.entries[0].action();
    deep.action();
    EXPECT_EQ(calls, (std::vector<std::string>{"next", "deep"}));
}

// The arguments are the scroll offset, the large flag, the header's number, the text's top and,
// optionally, whether the description is expanded. Image height runs in a straight line from 168
// at offset 0 to 75 at 118.
TEST(PageViewSpecs, HeaderShrinksOverTheFirst118PointsThenTurnsSmall)
{
    const double text = 140;
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large);
        const auto full = headerGeometry(0, large, 2, text);
        EXPECT_FALSE(full.small);
        EXPECT_DOUBLE_EQ(full.imageHeight, 168);
        EXPECT_DOUBLE_EQ(full.inset, 20);
        EXPECT_DOUBLE_EQ(full.titleTop, large ? 12 : 32);
        EXPECT_DOUBLE_EQ(full.albumArtistsToOthers, large ? 22 : 27);
        EXPECT_DOUBLE_EQ(full.textTop, text);
        EXPECT_DOUBLE_EQ(full.streamingButtonBottom, 0);

        const auto half = headerGeometry(59, large, 2, text);
        EXPECT_FALSE(half.small);
        EXPECT_DOUBLE_EQ(half.top, 59);
        // 59 is half of 118, so half of the 12.5 points is left: the inset is 13.75. By the same
        // reckoning the image is 193 - 59 - 12.5 = 121.5 high.
        EXPECT_DOUBLE_EQ(half.inset, 7.5 + 12.5 / 118 * 59);
        EXPECT_DOUBLE_EQ(half.imageHeight, 193 - 59 - 25.0 / 118 * 59);
        EXPECT_DOUBLE_EQ(half.streamingButtonBottom, 61);

        // The last whole offset before the switch: the header is still the full one and its image
        // still a little higher than the small header's 75.
        const auto last = headerGeometry(117, large, 2, text);
        EXPECT_FALSE(last.small);
        EXPECT_GT(last.imageHeight, 75);

        // At the limit and far beyond it the values are the same, so scrolling on changes nothing
        // more.
        for (const double y : {118.0, 200.0}) {
            const auto small = headerGeometry(y, large, 2, text);
            EXPECT_TRUE(small.small);
            EXPECT_DOUBLE_EQ(small.imageHeight, 75);
            EXPECT_DOUBLE_EQ(small.inset, 7.5);
            EXPECT_DOUBLE_EQ(small.titleTop, large ? 12 : 16);
            EXPECT_DOUBLE_EQ(small.albumArtistsToOthers, 47);
            EXPECT_DOUBLE_EQ(small.textTop, text - 122);
            EXPECT_DOUBLE_EQ(small.streamingButtonBottom, 122);
        }
        // An expanded description keeps the full header wherever the page is scrolled.
        const auto expanded = headerGeometry(200, large, 2, text, true);
        EXPECT_FALSE(expanded.small);
        EXPECT_DOUBLE_EQ(expanded.imageHeight, 168);
    }
    // Only the playlist header moves its artist line.
    EXPECT_EQ(headerGeometry(59, false, 2, text).artistVertical, std::nullopt);
    // Half way the artist line stands at -10; once the header is small it is back at 0. The header
    // number 2 gives no value at all.
    EXPECT_DOUBLE_EQ(*headerGeometry(59, false, 3, text).artistVertical, -20.0 / 118 * 59);
    EXPECT_DOUBLE_EQ(*headerGeometry(118, false, 3, text).artistVertical, 0);
}

TEST(PageViewSpecs, SeeAllTogglesMovesAndIgnoresMissingSections)
{
    const ExpansionState none;
    EXPECT_EQ(seeAll(none, 1, 3), (ExpansionState{true, 1}));
    // Asking again for the expanded section collapses it and puts the section index back to 0.
    EXPECT_EQ(seeAll({true, 1}, 1, 3), (ExpansionState{false, 0}));
    EXPECT_EQ(seeAll({true, 1}, 2, 3), (ExpansionState{true, 2}));
    EXPECT_EQ(seeAll(none, 0, 3), (ExpansionState{true, 0}));
    // With three sections index 3 doesn't exist, so the state comes back as it was.
    EXPECT_EQ(seeAll({true, 1}, 3, 3), (ExpansionState{true, 1}));
}

TEST(PageViewSpecs, ExportNameGetsM3uWithoutAnExtension)
{
    // Only a dot inside the last path component, and not at its start, makes an extension: the dot
    // of "/tmp.d" and that of ".hidden" don't count, while "Mix." ends in a dot and is left alone.
    for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
             {"/tmp/Mix", "/tmp/Mix.m3u"},
             {"/tmp/Mix.m3u8", "/tmp/Mix.m3u8"},
             {"/tmp/Mix.txt", "/tmp/Mix.txt"},
             {"/tmp/.hidden", "/tmp/.hidden.m3u"},
             {"/tmp/.", "/tmp/..m3u"},
             {"/tmp/..", "/tmp/...m3u"},
             {"/tmp.d/Mix", "/tmp.d/Mix.m3u"},
             {"Mix", "Mix.m3u"},
             {"Mix.", "Mix."}}) {
        EXPECT_EQ(exportPlaylistPath(path), expected) << path;
    }
}

namespace {

// A page of the playlist the test gives it, under a title the test gives it.
class PlaylistPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return playlist; }
    // Left empty, it stands for a page that shows no playlist.
    std::optional<PlaylistRef> playlist;
};

}  // namespace

// Only a page of a library playlist exports: not one of a service's playlist, of the
// iTunes/Music library's, or a page of no playlist; its title is proposed without line breaks.
TEST(PageViewSpecs, OnlyALibraryPlaylistsPageExportsUnderItsTitleOnOneLine)
{
    struct Case {
        const char* name;
        std::optional<PlaylistRef> playlist;
        std::optional<std::int64_t> exported;
    };
    // A default reference has no stored playlist behind it and must not yield an id, just as the
    // streaming and iTunes ones must not.
    const std::vector<Case> cases{
        {"a library playlist", PlaylistRef{12, "", Streaming::Service::Qobuz, false, false}, 12},
        {"a streaming playlist", makeStreamingPlaylistRef(Streaming::Service::TIDAL, "abc"), std::nullopt},
        {"an iTunes playlist", PlaylistRef{7, "", Streaming::Service::Qobuz, false, true}, std::nullopt},
        {"no playlist", std::nullopt, std::nullopt},
        {"a playlist not stored", PlaylistRef{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistPage page;
        page.playlist = c.playlist;
        EXPECT_EQ(exportablePlaylistId(page), c.exported);
    }
    PlaylistPage page;
    // Carriage returns and line feeds are dropped without a blank in their place, so the two words
    // close up to "RoadTrip".
    page.headerTitle = "Road\r\nTrip\n";
    EXPECT_EQ(headerTitleText(page), "RoadTrip");
}

}  // namespace TestFile_presenters_pages_PageViewSpecsTest
