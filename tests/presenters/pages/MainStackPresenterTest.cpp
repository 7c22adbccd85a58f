// SPDX-License-Identifier: GPL-3.0-or-later
// The headless page presenter on a recording view: the stacked items of the page's sections,
// the refreshes asked while the view is off screen and their replay, see-all, the sort popup,
// the sort editor's option and grouping handed to every list, and the lists it keeps per
// section.

#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "tests/presenters/lists/StillTableView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace TestFile_presenters_pages_MainStackPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class FakeList final : public ListModel {
public:
    FakeList(int kind, bool empty, double height)
        : ListModel(nullptr, ListModelMode::RemoteRequest), height(height), m_kind(kind), m_empty(empty)
    {
    }
    int contentKind() const override { return m_kind; }
    double viewHeight() const override { return height; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return m_empty; }
    void reload(bool) override { ++reloads; }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void close(bool) override { ++closes; }
    void setSortCriteria(const std::vector<SortCriterion>& sort) override { lastSort = sort; }
    void setSortOption(bool on) override { sortOption = on; }
    void setGroupByFirstKey(bool on) override { grouped = on; }

    double height;
    std::optional<bool> sortOption;
    std::optional<bool> grouped;
    int reloads = 0;
    int closes = 0;
    std::vector<SortCriterion> lastSort;

private:
    int m_kind;
    bool m_empty;
};

class RecordingView final : public MainStackView {
public:
    std::vector<std::optional<double>> heights;
    bool appeared() const override { return onScreen; }
    void showStackItems(const std::vector<std::optional<StackItemSpec>>& shown) override
    {
        calls.push_back("stacks");
        items = shown;
    }
    void reloadSectionViews() override { calls.push_back("views"); }
    void showCollapsedHeights(const std::vector<std::optional<double>>& shown) override
    {
        calls.push_back("heights");
        heights = shown;
    }
    void reloadHeader(bool topRowOnly) override { calls.push_back(topRowOnly ? "header-top" : "header"); }
    void showBreadcrumbInfoLine(const std::string& text) override
    {
        calls.push_back("breadcrumb");
        line = text;
    }
    void showSortPopup(const SortPopupSpec& spec) override
    {
        calls.push_back("sort");
        popup = spec;
    }
    void showHeaderImage(const std::string& bytes) override
    {
        calls.push_back("image");
        image = bytes;
    }
    void showMoreMenu(const MoreMenuSpec&) override { calls.push_back("menu"); }
    void showExpansion(std::uint64_t section, bool expanded, bool) override
    {
        calls.push_back("expand " + std::to_string(section) + (expanded ? " on" : " off"));
    }

    bool onScreen = true;
    std::vector<std::string> calls;
    std::vector<std::optional<StackItemSpec>> items;
    std::string line;
    std::string image;
    SortPopupSpec popup;
};

// A page of the given sections; loads at once.
class SectionsPage final : public StackPage {
public:
    explicit SectionsPage(std::vector<Data::StackSection> content) : m_content(std::move(content)) {}
    Data::NavViewType viewType() const override { return Data::NavViewType::globalSearch; }
    PageHeaderType headerType() const override { return PageHeaderType::album; }
    void buildSections(std::function<void()> completion) override
    {
        sections = m_content;
        contentChanged(true);
        completion();
    }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::vector<std::string> availableSortCriteria() const override { return {"Title", "Artist"}; }
    void setSort(const std::vector<PageSortCriterion>& criteria, bool) override { sortCriteria = criteria; }
    void setSortOptionActive(bool on) override { sortOptionActive = on; }
    void setSortGroupingActive(bool on) override { sortGroupingActive = on; }

private:
    std::vector<Data::StackSection> m_content;
};

Data::StackSection section(Data::StackContentKind kind, const std::string& title = "")
{
    Data::StackSection made;
    made.kind = kind;
    made.title = title;
    return made;
}

struct Fixture {
    explicit Fixture(std::vector<Data::StackSection> content, std::map<int, std::shared_ptr<FakeList>> lists,
                     Data::NavViewType kind = Data::NavViewType::globalSearch)
        : page(std::make_shared<SectionsPage>(std::move(content))), view(std::make_shared<RecordingView>()),
          models(std::move(lists))
    {
        presenter = std::make_shared<MainStackPresenter>(
            kind, page,
            [this](const Data::StackSection& made) -> std::shared_ptr<ListModel> {
                const auto found = models.find(made.kind);
                return found == models.end() ? nullptr : found->second;
            },
            view);
    }
    std::shared_ptr<SectionsPage> page;
    std::shared_ptr<RecordingView> view;
    std::map<int, std::shared_ptr<FakeList>> models;
    std::shared_ptr<MainStackPresenter> presenter;
};

}  // namespace

// The breadcrumb's action button: on the play queue's page (its one list of kind 41) titled as
// the page has it, and its press clears the queue; another page with a title for it (a
// playlist folder's) shows none and clears nothing.
TEST(MainStackPresenter, TheQueuePagesBreadcrumbActionClearsTheQueueAlone)
{
    struct Case {
        const char* what;
        Data::NavViewType kind;
        int content;
        bool clears;
    };
    const Case cases[] = {
        {"the play queue", Data::NavViewType::tracksPlayQueue, 41, true},
        {"a playlist folder", Data::NavViewType::playlistDetails, 23, false},
    };
    for (const auto& c : cases) {
        Fixture f({section(c.content)}, {{c.content, std::make_shared<FakeList>(c.content, false, 200)}}, c.kind);
        f.page->breadcrumbActionTitle = "Clear";
        int clears = 0;
        f.presenter->clearPlayQueue = [&clears] { ++clears; };
        f.presenter->clearStacks(true);
        EXPECT_EQ(f.presenter->breadcrumbActionTitle(), c.clears ? "Clear" : "") << c.what;
        f.presenter->breadcrumbAction();
        EXPECT_EQ(clears, c.clears ? 1 : 0) << c.what;
    }
}

TEST(MainStackPresenter, SectionsBecomeItemsAndASectionWithoutListKeepsItsSlot)
{
    // Kind 13 albums search (own controller), 7 missing, 38 empty local tracks, 5 empty grid,
    // 40 an album's tracks that cannot collapse.
    Fixture f({section(13, "Albums"), section(7), section(38), section(5), section(40)},
              {{13, std::make_shared<FakeList>(13, false, 200)},
               {38, std::make_shared<FakeList>(38, true, 200)},
               {5, std::make_shared<FakeList>(5, true, 200)},
               {40, std::make_shared<FakeList>(40, false, -1)}});
    f.presenter->clearStacks(true);
    ASSERT_EQ(f.view->items.size(), 5u);
    ASSERT_EQ(f.presenter->sections().size(), 5u);
    EXPECT_EQ(f.presenter->sections()[1], nullptr);
    EXPECT_FALSE(f.view->items[1].has_value());
    EXPECT_EQ(f.presenter->sectionLists().size(), 4u);
    const auto& albums = *f.view->items[0];
    EXPECT_EQ(albums.title, "Albums");
    EXPECT_TRUE(albums.noAddChildController);
    EXPECT_FALSE(albums.noHeader);
    EXPECT_EQ(albums.seeAllTag, 0u);
    EXPECT_FALSE(f.view->items[2]->hidden);  // empty local tracks stay
    EXPECT_TRUE(f.view->items[3]->hidden);   // an empty grid among several goes
    EXPECT_EQ(f.view->items[3]->seeAllTag, 3u);
    EXPECT_TRUE(f.view->items[4]->noHeader);
    EXPECT_EQ(f.view->items[4]->seeAllTag, std::nullopt);

    // Loading again replaces the lists: the old ones are closed, one set remains.
    f.presenter->clearStacks(true);
    EXPECT_EQ(f.presenter->sections().size(), 5u);
    EXPECT_EQ(f.models[13]->closes, 1);

    // Past the sections nothing happens; a section without list has no first row.
    f.view->calls.clear();
    f.presenter->setStackItemExpanded(5, true, false);
    f.presenter->seeAllOfItem(5);
    EXPECT_TRUE(f.view->calls.empty());
    EXPECT_EQ(f.presenter->firstVisibleRow(1), std::nullopt);
    EXPECT_EQ(f.presenter->firstVisibleRow(9), std::nullopt);
    EXPECT_EQ(f.presenter->firstVisibleRow(0), 0);

    const int loaded = f.models[13]->reloads;
    f.presenter->reloadSectionLists();
    EXPECT_EQ(f.models[13]->reloads, loaded + 1);
    f.presenter->unbindView();
    EXPECT_EQ(f.models[13]->closes, 2);
}

// The page's zoom gave the lists new tile sizes: each collapsed section is told its list's new
// height; a section without list or one that cannot collapse keeps what it has.
TEST(MainStackPresenter, ResizedTilesGiveTheSectionsTheirNewHeights)
{
    Fixture f({section(5, "Albums"), section(7), section(40)},
              {{5, std::make_shared<FakeList>(5, false, 270)}, {40, std::make_shared<FakeList>(40, false, -1)}});
    f.presenter->clearStacks(true);
    ASSERT_EQ(f.view->items.size(), 3u);
    EXPECT_EQ(f.view->items[0]->collapsedHeight, 270);
    f.models[5]->height = 620;
    f.view->calls.clear();
    f.presenter->sectionSizesChanged();
    EXPECT_EQ(f.view->calls, std::vector<std::string>{"heights"});
    EXPECT_EQ(f.view->heights, (std::vector<std::optional<double>>{620.0, std::nullopt, std::nullopt}));
}

TEST(MainStackPresenter, SeeAllTogglesAndMovesTheExpansion)
{
    Fixture f({section(13), section(22)},
              {{13, std::make_shared<FakeList>(13, false, 200)}, {22, std::make_shared<FakeList>(22, false, 200)}});
    f.presenter->clearStacks(true);
    f.presenter->expandedAutomatically = true;
    f.view->calls.clear();
    f.presenter->seeAllOfItem(1);
    f.presenter->seeAllOfItem(0);
    f.presenter->seeAllOfItem(0);
    EXPECT_EQ(f.view->calls, (std::vector<std::string>{"expand 1 on", "expand 0 on", "expand 0 off"}));
    EXPECT_FALSE(f.presenter->hasExpandedSection);
    EXPECT_FALSE(f.presenter->expansionWasAutomatic());
    EXPECT_EQ(f.presenter->expandedSection(), std::nullopt);
}

// The header's picture comes from the page's address: asked once per address, a late answer
// for an address the page no longer has is dropped, and a page without one clears it.
TEST(MainStackPresenter, TheHeaderShowsThePictureOfThePagesAddress)
{
    Fixture f({section(13)}, {{13, std::make_shared<FakeList>(13, false, 200)}});
    std::vector<std::pair<std::string, std::function<void(std::string)>>> asked;
    f.presenter->fetchHeaderImage = [&](const std::string& address, std::function<void(std::string)> done) {
        asked.emplace_back(address, std::move(done));
    };
    f.page->headerImageUrl = "localdb://image/7";
    f.presenter->clearStacks(true);
    f.presenter->reloadHeader(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "localdb://image/7");
    asked[0].second("cover 7");
    EXPECT_EQ(f.view->image, "cover 7");

    // A new cover saved: the page's address changes while the first answer is still owed.
    f.page->headerImageUrl = "localdb://image/8";
    f.presenter->reloadHeader(false);
    f.page->headerImageUrl = "localdb://image/9";
    f.presenter->reloadHeader(true);
    ASSERT_EQ(asked.size(), 3u);
    asked[2].second("cover 9");
    asked[1].second("cover 8");
    EXPECT_EQ(f.view->image, "cover 9");

    f.page->headerImageUrl.clear();
    f.presenter->reloadHeader(false);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(f.view->image, "");
}

TEST(MainStackPresenter, RefreshesOffScreenReplayOnceInOrder)
{
    Fixture f({section(13)}, {{13, std::make_shared<FakeList>(13, false, 200)}});
    f.view->onScreen = false;
    f.presenter->moreMenuItems.push_back(MenuItem("Play next", [] {}));
    f.presenter->reloadMoreMenu();
    f.presenter->reloadHeaderImage("png");
    f.presenter->clearStacks(true);  // stacks, header (from the page), sort
    f.presenter->reloadSectionViews();
    f.presenter->reloadHeader(true);
    f.presenter->reloadBreadcrumbInfoLine();
    f.presenter->reloadStacks();
    EXPECT_TRUE(f.view->calls.empty());

    f.view->onScreen = true;
    f.presenter->viewWillAppear();
    // The single section is expanded when the stacks come back.
    EXPECT_EQ(f.view->calls, (std::vector<std::string>{"stacks", "expand 0 on", "views", "header", "breadcrumb",
                                                       "sort", "image", "menu"}));
    f.view->calls.clear();
    f.presenter->viewWillAppear();
    EXPECT_TRUE(f.view->calls.empty());
    EXPECT_TRUE(f.view->items[0]->noHeader);  // a single section has no item header
}

TEST(MainStackPresenter, InfoLinePartsFromTheSectionsAndTheSortPopupChoice)
{
    auto replacing = section(13);
    replacing.showsBreadcrumb = true;
    auto slotted = section(22);
    slotted.showsBreadcrumb = true;
    slotted.breadcrumbAtIndex = true;
    slotted.breadcrumbIndex = 2;
    auto farOff = section(27);
    farOff.showsBreadcrumb = true;
    farOff.breadcrumbAtIndex = true;
    farOff.breadcrumbIndex = std::int64_t{1} << 40;
    Fixture f({replacing, slotted, farOff}, {{13, std::make_shared<FakeList>(13, false, 200)},
                                             {22, std::make_shared<FakeList>(22, false, 200)},
                                             {27, std::make_shared<FakeList>(27, false, 200)}});
    f.presenter->clearStacks(true);
    f.models[13]->onBreadcrumbChanged({"12 albums"});
    f.models[22]->onBreadcrumbChanged({"3 playlists"});
    f.models[27]->onBreadcrumbChanged({"ignored"});
    EXPECT_EQ(f.view->line, "12 albums     |          |     3 playlists");

    // The popup's choice sorts the page and every list; one not offered is ignored.
    f.presenter->firstSortCriteriaSet(1);
    EXPECT_EQ(f.page->sortCriteria, (std::vector<PageSortCriterion>{{1, true}}));
    ASSERT_EQ(f.models[22]->lastSort.size(), 1u);
    EXPECT_EQ(f.models[22]->lastSort[0].criterion, 1);
    EXPECT_EQ(f.view->popup.selected, 1u);
    f.presenter->firstSortCriteriaSet(1);
    EXPECT_FALSE(f.page->sortCriteria[0].ascending);
    f.presenter->firstSortCriteriaSet(2);
    EXPECT_EQ(f.page->sortCriteria, (std::vector<PageSortCriterion>{{1, false}}));
}

TEST(MainStackPresenter, TheSortEditorsOptionAndGroupingReachEveryListOfThePageAtOnce)
{
    // Each list keeps its own flags and fetches by them: one not told keeps its old order (a
    // plain playlist in its own order under a sort box naming a criterion, a grid ungrouped).
    Fixture f({section(13), section(22)}, {{13, std::make_shared<FakeList>(13, false, 200)},
                                           {22, std::make_shared<FakeList>(22, false, 200)}});
    f.presenter->clearStacks(true);
    struct Case {
        const char* why;
        std::function<bool(MainStackPresenter&)> change;
        std::function<std::optional<bool>(const FakeList&)> told;
        std::optional<bool> expected;
        bool changed;
    };
    const auto option = [](const FakeList& list) { return list.sortOption; };
    const auto grouping = [](const FakeList& list) { return list.grouped; };
    const std::vector<Case> cases = {
        {"the sort option on", [](MainStackPresenter& p) { return p.setSortOptionActive(true); }, option, true, true},
        {"the sort option on again: nothing", [](MainStackPresenter& p) { return p.setSortOptionActive(true); }, option,
         std::nullopt, false},
        {"the sort option off", [](MainStackPresenter& p) { return p.setSortOptionActive(false); }, option, false, true},
        {"grouping on", [](MainStackPresenter& p) { return p.setSortGroupingActive(true); }, grouping, true, true},
        {"grouping off", [](MainStackPresenter& p) { return p.setSortGroupingActive(false); }, grouping, false, true},
    };
    for (const Case& c : cases) {
        for (const auto& [kind, list] : f.models) list->sortOption = list->grouped = std::nullopt;
        EXPECT_EQ(c.change(*f.presenter), c.changed) << c.why;
        for (const auto& [kind, list] : f.models) EXPECT_EQ(c.told(*list), c.expected) << c.why << ", list " << kind;
    }
}

TEST(MainStackPresenter, APageLeftBeforeItLoadedIsNotTouched)
{
    // The page completes after the presenter is gone.
    class LatePage final : public StackPage {
    public:
        Data::NavViewType viewType() const override { return Data::NavViewType::searchTracks; }
        PageHeaderType headerType() const override { return PageHeaderType::none; }
        void buildSections(std::function<void()> completion) override { later = std::move(completion); }
        std::function<void()> later;
    };
    auto page = std::make_shared<LatePage>();
    auto view = std::make_shared<RecordingView>();
    int made = 0;
    auto presenter = std::make_shared<MainStackPresenter>(
        Data::NavViewType::searchTracks, page,
        [&made](const Data::StackSection&) -> std::shared_ptr<ListModel> {
            ++made;
            return nullptr;
        },
        view);
    presenter->clearStacks(true);
    presenter.reset();
    page->sections = {section(13)};
    page->later();
    page->contentChanged(true);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(view->calls.empty());
}

namespace {

// The window's factory as the models see it: it counts the views asked and makes none.
class RecordingViewFactory final : public ListViewFactory {
public:
    std::shared_ptr<GridViewPort> makeGridView(ListModel& model) override
    {
        asked.push_back(&model);
        return nullptr;
    }
    std::shared_ptr<TableViewPort> makeTableView(ListModel& model) override
    {
        asked.push_back(&model);
        return nullptr;
    }
    std::vector<const ListModel*> asked;
};

// An App-mode list whose fetch the test publishes by hand.
class LoadingList final : public ListModel {
public:
    LoadingList(std::shared_ptr<ListViewFactory> factory, double height)
        : ListModel(nullptr, ListModelMode::App), m_factory(std::move(factory)), m_height(height)
    {
    }
    int contentKind() const override { return 5; }
    double viewHeight() const override { return m_height; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return !hasItems; }
    void reload(bool restoreScroll) override { reloads.push_back(restoreScroll); }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void createView() override { createGridView(*this, m_factory.get()); }
    // The fetch published on the main thread.
    void publish(bool withItems)
    {
        hasItems = withItems;
        onInitialLoadDone(withItems);
    }

    std::vector<bool> reloads;
    bool hasItems = false;

private:
    std::shared_ptr<ListViewFactory> m_factory;
    double m_height;
};

Data::StackSection collapsible(Data::StackContentKind kind, bool allowed)
{
    auto made = section(kind, "Section " + std::to_string(kind));
    made.allowCollapsedDisplay = allowed;
    return made;
}

}  // namespace

TEST(MainStackPresenter, APageLoadsEverySectionOnceAndExpandsTheOnlyOneWithItems)
{
    // Kinds 1 and 3 have lists, 2 has none; the page is shown.
    struct Case {
        const char* name;
        bool firstHasItems, thirdHasItems;
        double firstHeight;
        std::vector<std::string> expansions;
    };
    const std::vector<Case> cases = {
        {"only the first has items", true, false, 200, {"expand 0 on"}},
        {"only the third has items", false, true, 200, {"expand 2 on"}},
        {"both have items", true, true, 200, {}},
        {"none has items", false, false, 200, {}},
        {"the one with items cannot collapse", true, false, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto factory = std::make_shared<RecordingViewFactory>();
        const auto first = std::make_shared<LoadingList>(factory, c.firstHeight);
        const auto third = std::make_shared<LoadingList>(factory, 200);
        const auto page = std::make_shared<SectionsPage>(
            std::vector<Data::StackSection>{collapsible(1, true), collapsible(2, true), collapsible(3, false)});
        const auto view = std::make_shared<RecordingView>();
        const auto presenter = std::make_shared<MainStackPresenter>(
            Data::NavViewType::globalSearch, page,
            [&](const Data::StackSection& made) -> std::shared_ptr<ListModel> {
                if (made.kind == 1) return first;
                if (made.kind == 3) return third;
                return nullptr;
            },
            view);
        presenter->clearStacks(true);

        // Each list asked the window's factory for its view and started one reload that
        // restores the scroll position; only the collapsible one fetches a collapsed row.
        EXPECT_EQ(factory->asked, (std::vector<const ListModel*>{first.get(), third.get()}));
        EXPECT_EQ(first->reloads, std::vector<bool>{true});
        EXPECT_EQ(third->reloads, std::vector<bool>{true});
        EXPECT_EQ(first->fetchLimit, std::optional<std::size_t>(10));
        EXPECT_EQ(third->fetchLimit, std::nullopt);
        EXPECT_EQ(first->title, "Section 1");

        // The section without list never reports: the second report of two ends the count.
        view->calls.clear();
        first->publish(c.firstHasItems);
        EXPECT_TRUE(view->calls.empty());
        EXPECT_FALSE(presenter->expandedSection().has_value());
        third->publish(c.thirdHasItems);
        EXPECT_EQ(view->calls, c.expansions);
        EXPECT_EQ(presenter->expandedSection().has_value(), !c.expansions.empty());
        EXPECT_EQ(presenter->expansionWasAutomatic(), !c.expansions.empty());

        // A later report of the same list counts no more.
        view->calls.clear();
        first->publish(c.firstHasItems);
        EXPECT_TRUE(view->calls.empty());
    }
}

TEST(MainStackPresenter, ASingleSectionFetchesAllItsRowsAndReportsItsSummary)
{
    const auto factory = std::make_shared<RecordingViewFactory>();
    const auto only = std::make_shared<LoadingList>(factory, 200);
    auto content = collapsible(1, true);
    content.showsSummary = true;
    const auto page = std::make_shared<SectionsPage>(std::vector<Data::StackSection>{content});
    const auto view = std::make_shared<RecordingView>();
    const auto presenter = std::make_shared<MainStackPresenter>(
        Data::NavViewType::globalSearch, page, [&](const Data::StackSection&) { return only; }, view);
    presenter->clearStacks(true);
    EXPECT_EQ(only->fetchLimit, std::nullopt);
    EXPECT_EQ(only->reloads, std::vector<bool>{true});
    EXPECT_EQ(presenter->expandedSection(), std::optional<std::int64_t>(0));

    view->calls.clear();
    only->onSummaryChanged("12 albums");
    EXPECT_EQ(presenter->headerSummary, "12 albums");
    EXPECT_EQ(view->calls, std::vector<std::string>{"header"});
}

namespace {

// A page of sections drawn in tables: a list of each height (negative: one that cannot
// collapse), its table recorded by the factory.
struct TablesPage {
    explicit TablesPage(const std::vector<double>& heights)
    {
        for (std::size_t at = 0; at < heights.size(); ++at) {
            const int kind = 38 + int(at);
            content.push_back(section(kind));
            lists[kind] = std::make_shared<FakeList>(kind, false, heights[at]);
            createTableView(*lists[kind], &factory);
        }
    }
    void destroyViews()
    {
        for (auto& [kind, list] : lists) destroyModelView(*list);
    }
    Testing::StillTableFactory factory;
    std::vector<Data::StackSection> content;
    std::map<int, std::shared_ptr<FakeList>> lists;
};

}  // namespace

// A section's own scroll view is frozen while the page scrolls it with the others: every
// section at the page's build, the one expanded freed until it goes back; a page's only
// section that can collapse shows expanded, freed; one that cannot stays frozen.
TEST(MainStackPresenter, EverySectionIsFrozenButTheExpandedOne)
{
    struct Case {
        const char* behaviour;
        std::vector<double> heights;
        std::vector<std::uint64_t> seeAll;
        std::vector<std::vector<bool>> told;
    };
    const std::vector<Case> cases = {
        {"two sections frozen at the build", {220, 200}, {}, {{true}, {true}}},
        {"see all frees its section", {220, 200}, {1}, {{true}, {true, false}}},
        {"going back freezes it again", {220, 200}, {1, 1}, {{true}, {true, false, true}}},
        {"a page's only section shows expanded", {200}, {}, {{true, false}}},
        {"an album's tracks, which cannot collapse, stay frozen", {-1}, {}, {{true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        TablesPage tables(c.heights);
        Fixture f(tables.content, tables.lists);
        f.presenter->clearStacks(true);
        for (const std::uint64_t tag : c.seeAll) f.presenter->seeAllOfItem(tag);
        ASSERT_EQ(tables.factory.tables.size(), c.told.size());
        for (std::size_t at = 0; at < c.told.size(); ++at)
            EXPECT_EQ(tables.factory.tables[at]->frozenTold, c.told[at]) << at;
        tables.destroyViews();
    }
}

// A list fills its page alone only on a page of one section: one of several shows what its
// fixed height holds of it, without the column header of a table.
TEST(MainStackPresenter, AListFillsItsPageAloneOnlyOnAPageOfOneSection)
{
    struct Case {
        const char* behaviour;
        std::vector<double> heights;
        bool standalone;
    };
    const std::vector<Case> cases = {
        {"two sections", {220, 200}, false},
        {"one section", {200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        TablesPage tables(c.heights);
        Fixture f(tables.content, tables.lists);
        f.presenter->clearStacks(true);
        for (const auto& [kind, list] : tables.lists) EXPECT_EQ(list->isStandalone, c.standalone) << kind;
        tables.destroyViews();
    }
}

}  // namespace TestFile_presenters_pages_MainStackPresenterTest
