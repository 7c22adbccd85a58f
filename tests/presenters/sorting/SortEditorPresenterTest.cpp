// SPDX-License-Identifier: GPL-3.0-or-later
// The sort editor's controls for each kind of page sort, the refresh from the page on screen,
// and the retry of a popup still being shown, on the main queue's test clock.

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/sorting/SortEditorPresenter.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_sorting_SortEditorPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class SortedPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumsFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override { completion(); }
    PageSortKind sortKind() const override { return kind; }
    std::string sortTitle() const override { return "Sort Things"; }
    std::string sortOptionTitle() const override { return "Sorted"; }
    std::vector<std::string> availableSortCriteria() const override { return names; }
    bool isSingleCriterionOnly() const override { return single; }
    bool canSortGrouping() const override { return grouping; }
    void setModified(bool modified) { m_canRevertSort = modified; }

    PageSortKind kind = PageSortKind::always;
    std::vector<std::string> names = {"Date", "Name"};
    bool single = false;
    bool grouping = false;
};

class RecordingSortView final : public SortEditorView {
public:
    bool viewAppeared() const override { return appeared; }
    void setViewAppeared(bool value) override { appeared = value; }
    bool isViewLoaded() const override { return loaded; }
    void setNeedToReloadView() override { ++reloadRequests; }
    void showState(const SortEditorState& state) override { shown.push_back(state); }

    bool appeared = true;
    bool loaded = true;
    int reloadRequests = 0;
    std::vector<SortEditorState> shown;
};

std::string groupTitle(const std::string& name)
{
    return Util::fillPlaceholders(Util::localizedString("SettingsSortAlbumsGroupTitle"), {name});
}

}  // namespace

TEST(SortEditorState, EachKindOfPageSortSetsItsControls)
{
    const std::string bake = Util::localizedString("SettingsSortReorderButton");
    struct Case {
        const char* behaviour;
        std::optional<PageSortKind> kind;  // none: no page on screen
        bool optionOn, modified, grouping;
        std::vector<PageSortCriterion> criteria;
        SortEditorState expected;
    };
    auto state = [](auto fill) {
        SortEditorState s;
        s.categoryTitle = "T";
        fill(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"no page: everything off", std::nullopt, false, false, true, {{0, true}}, state([](auto&) {})},
        {"kind 1: criteria only", PageSortKind::always, false, false, false, {{0, true}},
         state([](auto& s) { s.criteriaEnabled = true; })},
        {"kind 1 changed: save and revert", PageSortKind::always, false, true, false, {{0, true}},
         state([](auto& s) { s.criteriaEnabled = s.saveAndRevertEnabled = true; })},
        {"kind 2, option off: the switch shows, the table is off", PageSortKind::optional, false, false, false, {},
         state([](auto& s) {
             s.sortOptionHidden = false;
             s.sortOptionTitle = "Sorted";
             s.sortOptionHiddenPriority = 1;
         })},
        {"kind 2, option on", PageSortKind::optional, true, false, false, {},
         state([](auto& s) {
             s.criteriaEnabled = s.sortOptionOn = true;
             s.sortOptionHidden = false;
             s.sortOptionTitle = "Sorted";
             s.sortOptionHiddenPriority = 1;
         })},
        {"kind 3 changed: bake enabled", PageSortKind::optionalBakeable, true, true, false, {},
         state([bake](auto& s) {
             s.criteriaEnabled = s.sortOptionOn = s.saveAndRevertEnabled = true;
             s.sortOptionHidden = false;
             s.sortOptionTitle = "Sorted";
             s.sortOptionHiddenPriority = 1;
             s.bakeHidden = false;
             s.bakeEnabled = true;
             s.bakeTitle = bake;
         })},
        {"kind 3 unchanged: bake shown but disabled", PageSortKind::optionalBakeable, false, false, false, {},
         state([bake](auto& s) {
             s.sortOptionHidden = false;
             s.sortOptionTitle = "Sorted";
             s.sortOptionHiddenPriority = 1;
             s.bakeHidden = false;
             s.bakeTitle = bake;
         })},
        {"another kind: like no page, save follows the page", PageSortKind::none, true, true, false, {},
         state([](auto& s) { s.saveAndRevertEnabled = true; })},
        {"grouping with a criterion: titled with its name", PageSortKind::always, false, false, true, {{1, true}},
         state([](auto& s) {
             s.criteriaEnabled = true;
             s.groupByFirstKeyHidden = false;
             s.groupByFirstKeyHiddenPriority = 1;
             s.groupByFirstKeyTitle = groupTitle("Name");
         })},
        {"grouping, criterion past the names: the first name", PageSortKind::always, false, false, true, {{7, true}},
         state([](auto& s) {
             s.criteriaEnabled = true;
             s.groupByFirstKeyHidden = false;
             s.groupByFirstKeyHiddenPriority = 1;
             s.groupByFirstKeyTitle = groupTitle("Date");
         })},
        {"grouping offered without a criterion: hidden", PageSortKind::always, false, false, true, {},
         state([](auto& s) { s.criteriaEnabled = true; })},
    };
    for (const auto& c : cases) {
        SortedPage page;
        if (c.kind) page.kind = *c.kind;
        page.sortOptionActive = c.optionOn;
        page.sortGroupingActive = false;
        page.sortCriteria = c.criteria;
        page.setModified(c.modified);
        EXPECT_EQ(sortEditorState(c.kind ? &page : nullptr, "T", c.grouping), c.expected) << c.behaviour;
    }
}

TEST(SortEditorState, TheGroupTitleIsBlankWithoutNamesAndCutOnACharacter)
{
    SortedPage page;
    page.sortCriteria = {{0, true}};
    page.sortGroupingActive = true;
    page.names = {};
    const SortEditorState blank = sortEditorState(&page, "", true);
    EXPECT_FALSE(blank.groupByFirstKeyHidden);
    EXPECT_EQ(blank.groupByFirstKeyTitle, "");
    EXPECT_TRUE(blank.groupByFirstKeyOn);

    // 200 two-byte letters: the filled text passes 255 bytes and must not end inside one.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xC3\xA9";
    page.names = {longName};
    const std::string title = sortEditorState(&page, "", true).groupByFirstKeyTitle;
    EXPECT_LE(title.size(), 255u);
    EXPECT_GE(title.size(), 254u);
    EXPECT_EQ(groupTitle(longName).compare(0, title.size(), title), 0);
    EXPECT_NE(static_cast<unsigned char>(title.back()), 0xC3u);
}

struct SortEditorRefresh : ::testing::Test {
    SortEditorRefresh()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        s_now = Dispatch::Clock::now();
        Dispatch::MainQueue::instance().setClockForTesting([] { return s_now; });
    }
    ~SortEditorRefresh() override
    {
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
        Dispatch::MainQueue::instance().clear();
    }
    static void advance(std::chrono::milliseconds by)
    {
        s_now += by;
        Dispatch::MainQueue::instance().runPending();
    }
    std::shared_ptr<SortEditorPresenter> make()
    {
        auto presenter = std::make_shared<SortEditorPresenter>([this] { return stack; });
        presenter->viewController = view;
        presenter->open = true;
        return presenter;
    }

    static inline Dispatch::TimePoint s_now;
    std::shared_ptr<SortedPage> page = std::make_shared<SortedPage>();
    std::shared_ptr<MainStackPresenter> stack =
        std::make_shared<MainStackPresenter>(Data::NavViewType::albumsFavorites, page, nullptr, nullptr);
    std::shared_ptr<RecordingSortView> view = std::make_shared<RecordingSortView>();
};

TEST_F(SortEditorRefresh, TheCopyFollowsThePageAndNothingHappensWhileClosed)
{
    page->single = true;
    page->grouping = true;
    page->sortCriteria = {{1, false}};
    auto presenter = make();
    presenter->open = false;
    presenter->reloadFromPage();
    EXPECT_EQ(presenter->title, "");
    EXPECT_TRUE(view->shown.empty());

    presenter->open = true;
    presenter->reloadFromPage();
    EXPECT_EQ(presenter->title, "Sort Things");
    EXPECT_TRUE(presenter->fixedCriteria);
    EXPECT_TRUE(presenter->offersGroupByFirstKey);
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->shown.back().groupByFirstKeyTitle, groupTitle("Name"));
    EXPECT_EQ(MainStackPresenter::currentSortCriteria(stack.get()), page->sortCriteria);

    // A presenter without page: title and both flags cleared.
    auto empty = std::make_shared<MainStackPresenter>(Data::NavViewType::albumsFavorites, nullptr, nullptr, nullptr);
    stack = empty;
    presenter->reloadFromPage();
    EXPECT_EQ(presenter->title, "");
    EXPECT_FALSE(presenter->fixedCriteria || presenter->offersGroupByFirstKey);
    EXPECT_EQ(view->shown.back(), sortEditorState(nullptr, "", false));
    EXPECT_TRUE(MainStackPresenter::currentSortCriteria(empty.get()).empty());

    // No presenter at all: the title goes, the flags stay.
    presenter->fixedCriteria = true;
    stack = nullptr;
    presenter->reloadFromPage();
    EXPECT_EQ(presenter->title, "");
    EXPECT_TRUE(presenter->fixedCriteria);
    EXPECT_TRUE(MainStackPresenter::currentSortCriteria(nullptr).empty());
}

TEST_F(SortEditorRefresh, APopupStillBeingShownIsSetAgain200MillisecondsLater)
{
    auto presenter = make();
    view->appeared = false;
    presenter->reloadFromPage();
    EXPECT_EQ(view->reloadRequests, 1);
    EXPECT_TRUE(view->shown.empty());
    advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(view->shown.empty());
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view->appeared);
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->shown.back().categoryTitle, "Sort Things");

    // A view not loaded yet is left to reload itself once shown.
    view->appeared = false;
    view->loaded = false;
    presenter->reloadView();
    advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(view->appeared);
    EXPECT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->reloadRequests, 2);
}

TEST_F(SortEditorRefresh, APresenterReleasedDuringTheWaitDoesNothing)
{
    auto presenter = make();
    view->appeared = false;
    presenter->reloadView();
    presenter.reset();
    advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(view->appeared);
    EXPECT_TRUE(view->shown.empty());
}

}  // namespace TestFile_presenters_sorting_SortEditorPresenterTest
