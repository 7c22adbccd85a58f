// SPDX-License-Identifier: GPL-3.0-or-later
// The onboarding's page flow and the product tour's steps and placement as data: where each
// button leads from each page, which buttons show and how dark the window gets; each tour
// step's controls, arrow and neighbours; and where the box and popover go near every edge.

#include "controller/app/OnboardingPages.h"
#include "controller/app/ProductTourSteps.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvelane::Controller {
namespace TestFile_controller_app_OnboardingPagesTest {
namespace TestFile_controller_app_OnboardingPagesTest {
namespace {

using E = OnboardingEvent;
using A = OnboardingAction;

// Runs tables of cases through the onboarding and tour functions and compares each result with
// values written out in the row. The page flow is tested through onboardingStep, which changes the
// state passed to it and also returns an action, so both are checked. The page table, tour steps
// and placements are judged by what their functions return. Each test builds its own state and
// shares nothing with the others, so they can run in any order.
struct FlowCase {
    const char* behaviour;
    OnboardingState before;
    E event;
    A action;
    // Actions that show no page leave the number alone: openTour from 4 still expects 4, and
    // finish from 6 still expects 6.
    int page;  // after
    // The first value is the previous button and the last is skip. An empty optional means the
    // step says nothing about the buttons, which differs from three false values, which hide them
    // all.
    std::optional<OnboardingButtons> buttons;
    // Independent of the buttons: opening the import page from folders sets buttons but expects no
    // tint.
    std::optional<double> tint;
    bool completed = false;  // for finish
    // Compared for every row, not just for finish, so the default also proves that the other steps
    // ask for no import.
    bool syncItunes = false;
    bool declined = false;  // for finish
};

TEST(OnboardingPages, EveryEventLeadsWhereTheFlowSaysWithItsButtonsAndTint)
{
    // The trailing flags are positional: completed, syncItunes, declined. The confirmed import
    // therefore needs a false before its true, and the declined tour needs two.
    const FlowCase cases[] = {
        {"set-up opens on welcome, nothing to press but its action", {5, true, true, false}, E::startInitialSetup,
         A::showPage, 1, OnboardingButtons{false, false, false}, 0.8},
        {"tour only: the offer, previous hidden", {}, E::startProductTour, A::showPage, 4,
         OnboardingButtons{false, true, true}, 0.4},
        {"welcome to folders", {1, false, false, false}, E::next, A::showPage, 2, OnboardingButtons{true, true, false},
         0.8},
        {"streaming to the offer: skip shows", {3, true, false, false}, E::next, A::showPage, 4,
         OnboardingButtons{true, true, true}, 0.4},
        {"the offer opens the tour, no tint change", {4, true, false, false}, E::next, A::openTour, 4, std::nullopt,
         std::nullopt},
        {"a tour left early: next opens it afresh", {5, true, true, false}, E::next, A::openTour, 5, std::nullopt,
         std::nullopt},
        {"thank-you ends with the tour completed", {6, true, true, true}, E::next, A::finish, 6, std::nullopt,
         std::nullopt, true},
        {"import confirmed: back to folders", {10, true, false, false}, E::next, A::showPage, 2,
         OnboardingButtons{true, true, false}, 0.8, false, true},
        {"import left: back to folders", {10, true, false, false}, E::previous, A::showPage, 2,
         OnboardingButtons{true, true, false}, 0.8},
        {"tour left: previous resumes it", {5, true, true, false}, E::previous, A::resumeTour, 5, std::nullopt,
         std::nullopt},
        {"tour never opened: previous reaches the offer", {5, false, false, false}, E::previous, A::showPage, 4,
         OnboardingButtons{false, true, true}, 0.4},
        {"back from thank-you", {6, true, true, true}, E::previous, A::showPage, 5,
         OnboardingButtons{true, true, false}, 0.4},
        {"back on welcome changes nothing", {1, false, false, false}, E::previous, A::none, 1, std::nullopt,
         std::nullopt},
        // That page says the tour can be started later from the settings: passed by there, it
        // is declined, and no later start offers it.
        {"skip on the left-tour page ends, not completed, declined", {5, true, true, false}, E::skip, A::finish, 5,
         std::nullopt, std::nullopt, false, false, true},
        {"skip on the offer: the tour-left page", {4, true, false, false}, E::skip, A::showPage, 5,
         OnboardingButtons{true, false, true}, 0.4},
        {"import page from folders", {2, true, false, false}, E::importItunes, A::showPage, 10,
         OnboardingButtons{true, false, false}, std::nullopt},
        {"import only from folders", {3, true, false, false}, E::importItunes, A::none, 3, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The step writes the new page into the state it is given, so it works on a copy; the rows
        // are const.
        OnboardingState state = c.before;
        const auto out = onboardingStep(state, c.event);
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(state.page, c.page);
        // Two optionals are equal when both are empty or both hold equal values, so a step that
        // sets buttons where the row has none fails here.
        EXPECT_EQ(out.visibility, c.buttons);
        EXPECT_EQ(out.tint, c.tint);
        EXPECT_EQ(out.syncItunes, c.syncItunes);
        // For other actions the completed and declined values of the row mean nothing and are not
        // looked at.
        if (c.action == A::finish) {
            EXPECT_EQ(out.finishCompleted, c.completed);
            EXPECT_EQ(out.finishDeclined, c.declined);
        }
    }
}

// The first flag after the event picks the page, true for 6 and false for 5, while the second
// stays true in both calls.
TEST(OnboardingPages, TheToursEndPicksThePageAndTheSetUpRemembersItMovedForward)
{
    OnboardingState state{4, false, false, false};
    auto out = onboardingStep(state, E::tourEnded, true, true);
    EXPECT_EQ(state.page, 6);
    EXPECT_TRUE(state.tourCompleted);
    EXPECT_EQ(out.visibility, (OnboardingButtons{false, false, false}));
    // Carries on from the state the first call left on page 6, so ending on 5 shows that the flag
    // decides and not the page it started from.
    out = onboardingStep(state, E::tourEnded, false, true);
    EXPECT_EQ(state.page, 5);
    EXPECT_EQ(out.visibility, (OnboardingButtons{true, false, true}));
    // An empty optional never equals a number, so this also proves that a tint was returned.
    EXPECT_EQ(out.tint, 0.4);

    OnboardingState setup;
    onboardingStep(setup, E::startInitialSetup);
    // Opening the set-up is not enough to count as started. The flag turns true with the first
    // next, which moves from page 1 to 2.
    EXPECT_FALSE(setup.initialSetupStarted);
    onboardingStep(setup, E::next);
    EXPECT_TRUE(setup.initialSetupStarted);
}

TEST(OnboardingPages, ThePageTableHoldsSevenPagesAndNothingForTheUnusedNumbers)
{
    // The valid numbers are 1 to 6 and 10, so the gap between them, both ends and a negative
    // number must give null. A caller has to check the pointer before reading a page.
    for (int n : {0, 7, 8, 9, 11, -1}) EXPECT_EQ(onboardingPage(n), nullptr) << n;
    struct Row {
        int page;
        OnboardingTab tab;
        double size;
        bool centred;
        int titlePriority;
        // Has three values, because pages 2 and 3 neither show nor hide the area but leave it as
        // it is.
        OnboardingShow bottom;
    };
    const Row rows[] = {
        {1, OnboardingTab::general, 14, true, 1, OnboardingShow::shown},
        {2, OnboardingTab::folders, 11.5, false, 1, OnboardingShow::unchanged},
        {3, OnboardingTab::streaming, 14, false, 1, OnboardingShow::unchanged},
        {4, OnboardingTab::general, 14, false, 999, OnboardingShow::hidden},
        {5, OnboardingTab::general, 14, false, 999, OnboardingShow::hidden},
        {6, OnboardingTab::general, 14, true, 999, OnboardingShow::shown},
        {10, OnboardingTab::general, 14, true, 1, OnboardingShow::shown},
    };
    for (const auto& r : rows) {
        const auto* page = onboardingPage(r.page);
        // Stops the test on a null page, since the lines below read through the pointer.
        ASSERT_NE(page, nullptr) << r.page;
        EXPECT_EQ(page->tab, r.tab) << r.page;
        EXPECT_EQ(page->textSize, r.size) << r.page;
        EXPECT_EQ(page->textCentred, r.centred) << r.page;
        EXPECT_EQ(page->titlePriority, r.titlePriority) << r.page;
        EXPECT_EQ(page->bottomArea, r.bottom) << r.page;
    }
    // Reached only when the loop found all its rows, so pages 6 and 10 are known to exist and can
    // be read without another check.
    EXPECT_EQ(onboardingPage(6)->actionCentreOffset, -10);
    EXPECT_STREQ(onboardingPage(10)->secondKey2, "OnboardingSetupFindMusiciTunesText3");
}

TEST(ProductTourSteps, EachChapterNamesItsControlsArrowsAndNeighbours)
{
    struct Case {
        // The step asked for, which need not exist: 100 and -1 both lead to the last step, 7 in
        // chapter 2.
        int chapter, minor;
        // Without streaming, step 2 of chapter 0 is passed over in both directions: next from 1 is
        // 3, and previous from 3 is 1.
        bool streaming;
        // Here shown is the step really reached, and -1 as previous or next means that the chapter
        // ends on that side.
        int shown, previous, next, arrow;
        const char* firstTarget;
        bool clear;
    };
    const Case cases[] = {
        {0, 0, true, 0, -1, 1, 0, "sourceList", false},
        {0, 1, false, 1, 0, 3, 0, "", false},
        {0, 1, true, 1, 0, 2, 0, "", false},
        {0, 3, false, 3, 1, 4, 0, "", false},
        {0, 3, true, 3, 2, 4, 0, "", false},
        {0, 100, true, 4, 3, -1, 0, "searchBackground", false},
        {1, 0, true, 0, -1, 1, 1, "backButton", false},
        {1, 100, true, 4, 3, -1, 1, "headerMetadataButton", false},
        {2, 0, true, 0, -1, 1, 3, "transportBar", false},
        {2, 6, true, 6, 5, 7, 3, "dacSelectionButton", false},
        {2, 100, true, 7, 6, -1, 2, "settingsButton", true},
        {2, -1, true, 7, 6, -1, 2, "settingsButton", true},
        {3, 0, true, 0, -1, 1, 3, "loadingTitleLabel", false},
        {3, 3, true, 3, 2, 4, 2, "activeDeviceButton", true},
        {3, 100, true, 4, 3, -1, 0, "lightThemeSwatch", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chapter) + "." + std::to_string(c.minor));
        const auto step = tourStep(c.chapter, c.minor, c.streaming);
        EXPECT_EQ(step.minor, c.shown);
        EXPECT_EQ(step.previous, c.previous);
        EXPECT_EQ(step.next, c.next);
        EXPECT_EQ(step.arrow, c.arrow);
        EXPECT_EQ(step.clearFill, c.clear);
        // Calling front on an empty vector is undefined, so a step without targets is compared as
        // an empty string.
        EXPECT_EQ(step.targets.empty() ? std::string() : step.targets.front(), c.firstTarget);
    }
    EXPECT_EQ(tourStep(0, 4, true).action, TourStepAction::showSearchSources);
    EXPECT_EQ(tourStep(3, 4, true).title, "OnboardingTourSettingsAppearance");
    EXPECT_EQ(tourStep(3, 4, true).targets.size(), 4u);
}

// A popover is centred on the box, 8 away from it. For the box {400, 300, 100, 50} and arrow 0, x
// is 400 + 100 + 8 = 508 and y is 325 - 95 = 230.
TEST(ProductTourSteps, TheBoxKeepsInsideAndThePopoverIsPushedBackWithItsArrowOnTheTarget)
{
    constexpr double W = 1000, H = 700, PW = 320, PH = 190;
    struct Case {
        const char* where;
        TourRect target;
        int arrow;
        // The box is cut to stay 8 inside the left, top and bottom edges, but may touch the right
        // one. A target from 0 to 60 becomes 8 to 60, so its width falls from 60 to 52.
        TourRect box;
        // The offset is how far the popover was pushed, with opposite signs on the two axes. At
        // the left edge x goes from 34 - 160 = -126 to 0 and gives 126; at the top y goes from 19
        // - 95 = -76 to 0 and gives -76.
        double x, y, offset;
    };
    const Case cases[] = {
        {"centre, arrow left: to the right", {400, 300, 100, 50}, 0, {400, 300, 100, 50}, 508, 230, 0},
        {"centre, arrow right: to the left", {400, 300, 100, 50}, 2, {400, 300, 100, 50}, 72, 230, 0},
        {"centre, arrow top: below", {400, 300, 100, 50}, 1, {400, 300, 100, 50}, 290, 358, 0},
        {"centre, arrow bottom: above", {400, 300, 100, 50}, 3, {400, 300, 100, 50}, 290, 102, 0},
        {"left edge: box 8 inside, popover pushed right", {0, 300, 60, 40}, 1, {8, 300, 52, 40}, 0, 348, 126},
        {"right edge: popover pushed left", {960, 300, 40, 40}, 3, {960, 300, 40, 40}, 680, 102, -140},
        {"top edge: box 8 inside, popover pushed down", {300, 0, 100, 30}, 0, {300, 8, 100, 22}, 408, 0, -76},
        {"bottom edge: box ends 8 above, popover pushed up", {300, 680, 100, 20}, 2, {300, 680, 100, 12}, -28, 510,
         81},
        {"bottom bar, arrow bottom", {0, 650, 1000, 50}, 3, {8, 650, 992, 42}, 344, 452, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto p = placeTour(c.target, c.arrow, W, H, PW, PH);
        EXPECT_EQ(p.box, c.box);
        EXPECT_EQ(p.arrowEdge, c.arrow);
        // The row for the bottom edge holds the unclamped x, 300 - 8 - 320 = -28, and the expected
        // position is 0.
        EXPECT_DOUBLE_EQ(p.popoverX, std::max(0.0, c.x));
        EXPECT_DOUBLE_EQ(p.popoverY, c.y);
        EXPECT_DOUBLE_EQ(p.arrowOffset, c.offset);
    }
    // Content offsets away from the arrow.
    EXPECT_EQ(placeTour({400, 300, 10, 10}, 0, W, H, PW, PH).insetX, 7);
    // Arrows 0 and 2 shift the content along x, 1 and 3 along y; the sign is positive for 0 and 1
    // and negative for 2 and 3.
    EXPECT_EQ(placeTour({400, 300, 10, 10}, 2, W, H, PW, PH).insetX, -7);
    EXPECT_EQ(placeTour({400, 300, 10, 10}, 1, W, H, PW, PH).insetY, 7);
    EXPECT_EQ(placeTour({400, 300, 10, 10}, 3, W, H, PW, PH).insetY, -7);
    // An arrow the tour never uses keeps the popover where it was.
    const auto before = placeTour({400, 300, 100, 50}, 0, W, H, PW, PH);
    // The earlier placement goes in as the last argument. With arrow 7 its x of 508 and its edge 0
    // come back, although the target has moved.
    const auto after = placeTour({10, 10, 10, 10}, 7, W, H, PW, PH, before);
    EXPECT_EQ(after.popoverX, before.popoverX);
    EXPECT_EQ(after.arrowEdge, 0);
}

TEST(ProductTourSteps, TheSidebarSectionLeavesOutItsTitleByTheFontSize)
{
    // The top moves down and the height shrinks by the same amount, 24 here and 30 below, so the
    // bottom stays at 220.
    EXPECT_EQ(sidebarSectionRect({0, 100, 200, 120}, true), (TourRect{0, 124, 200, 96}));
    EXPECT_EQ(sidebarSectionRect({0, 100, 200, 120}, false), (TourRect{0, 130, 200, 90}));
}

}  // namespace
}  // namespace TestFile_controller_app_OnboardingPagesTest
// The chapter menu keeps to the side the framed box leaves free and never lies under the
// popover: the other side when the popover reaches there, else below or above it.
TEST(ProductTourSteps, TheChapterMenuNeverLiesUnderThePopover)
{
    // With these sizes the menu sits 24 from a side and centred in height: x is 1280 - 210 - 24 =
    // 1046 on the right, and y is (800 - 200) / 2 = 300.
    const double width = 1280, height = 800, menuWidth = 210, menuHeight = 200;
    const struct {
        const char* what;
        TourRect box, popover, menu;
    } cases[] = {
        {"the sidebar framed: the menu on the right", {8, 60, 242, 650}, {258, 300, 310, 175}, {1046, 300, 210, 200}},
        {"a box on the right: the menu on the left", {900, 60, 300, 100}, {580, 80, 310, 175}, {24, 300, 210, 200}},
        {"the popover over the free side: the other side", {8, 60, 600, 650}, {960, 290, 310, 175},
         {24, 300, 210, 200}},
        {"both sides taken: below the popover", {8, 20, 1264, 200}, {0, 250, 1280, 175}, {24, 433, 210, 200}},
    };
    for (const auto& c : cases) {
        // In the last row the popover spans the whole width and ends at 250 + 175 = 425, so the
        // menu goes 8 below it, at 433.
        const auto menu = placeTourMenu(c.box, c.popover, width, height, menuWidth, menuHeight);
        EXPECT_EQ(menu, c.menu) << c.what;
    }
}

}  // namespace TestFile_controller_app_OnboardingPagesTest
}  // namespace Corvelane::Controller
