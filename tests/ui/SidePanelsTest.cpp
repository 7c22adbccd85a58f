// SPDX-License-Identifier: GPL-3.0-or-later
// The side panels' arithmetic: the pane a docked panel takes for every placement of the other,
// and the frame rules of floating panels (stored size, default, side by side from the window's
// right edge).

#include "ui/main/SidePanels.h"

#include <gtest/gtest.h>

#include <vector>

namespace TestFile_ui_SidePanelsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

TEST(SidePanels, ThePaneOfADockedPanelForEveryPlacementOfTheOther)
{
    struct Case {
        SidePanel panel;
        int state, other, pane;
    };
    const Case cases[] = {
        {SidePanel::playlists, kPanelDockedLeft, kPanelHidden, 1},
        {SidePanel::playlists, kPanelDockedLeft, kPanelDockedLeft, 1},
        {SidePanel::playlists, kPanelDockedLeft, kPanelDockedRight, 1},
        {SidePanel::playlists, kPanelDockedRight, kPanelHidden, 2},
        {SidePanel::playlists, kPanelDockedRight, kPanelFloating, 2},
        // Right of the content while the filters editor is docked left: pane 3.
        {SidePanel::playlists, kPanelDockedRight, kPanelDockedLeft, 3},
        {SidePanel::playlists, kPanelDockedRight, kPanelDockedRight, 2},
        {SidePanel::filters, kPanelDockedLeft, kPanelHidden, 1},
        {SidePanel::filters, kPanelDockedLeft, kPanelDockedLeft, 2},
        {SidePanel::filters, kPanelDockedLeft, kPanelDockedRight, 1},
        {SidePanel::filters, kPanelDockedRight, kPanelHidden, 2},
        {SidePanel::filters, kPanelDockedRight, kPanelFloating, 2},
        {SidePanel::filters, kPanelDockedRight, kPanelDockedLeft, 3},
        // After a playlists panel docked right: pane 3 as well.
        {SidePanel::filters, kPanelDockedRight, kPanelDockedRight, 3},
        {SidePanel::playlists, kPanelFloating, kPanelHidden, -1},
        {SidePanel::filters, kPanelHidden, kPanelDockedLeft, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dockedPaneIndex(c.panel, c.state, c.other), c.pane)
            << (c.panel == SidePanel::playlists ? "playlists " : "filters ") << c.state << " beside " << c.other;
}

TEST(SidePanels, FloatingFramesTakeTheStoredSizeAtTheSplitViewsRightEdge)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect main(100, 50, 1200, 800);  // bottom edge at 850
    const QRect split(100, 110, 1200, 700);
    const QRect sourceList(100, 110, 180, 700);
    struct Case {
        const char* what;
        Data::PreferenceRect stored;
        int defaultWidth;
        QRect frame;
    };
    const Case cases[] = {
        // Its stored size, at the split view's right edge below the header: the stored place
        // belonged to the window as it was then.
        {"stored", {200, 150, 300, 400}, 350, QRect(1000, 110, 300, 400)},
        // The metadata panel's stored default lies on the sidebar: at the content's right edge
        // instead, so an album tile or the first columns it is about to edit stay in view.
        {"stored over the sidebar", {0, 0, 350, 600}, 400, QRect(950, 110, 350, 600)},
        {"stored over the header", {300, 390, 300, 400}, 350, QRect(1000, 110, 300, 400)},
        // Taller than the split view: as high as it, between the header and the transport.
        {"stored taller than the split view", {200, 150, 300, 900}, 350, QRect(1000, 110, 300, 700)},
        // The store's default for the playlists panel has no height: the default frame, at the
        // split view's right edge, 0.8 of the split view high, tops aligned.
        {"no height", {0, 0, 350, 0}, 350, QRect(950, 110, 350, 560)},
        {"empty", {}, 200, QRect(1100, 110, 200, 560)},
        {"stored off the screen", {1400, 30, 300, 400}, 350, QRect(1000, 110, 300, 400)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatingPanelFrame(c.stored, main, screen, split, sourceList, c.defaultWidth), c.frame) << c.what;
    // What is stored comes back with its size beside a main window that moved meanwhile.
    const QRect panel(300, 300, 300, 400);
    const auto stored = storedPanelFrame(panel, main);
    EXPECT_EQ(stored, (Data::PreferenceRect{200, 150, 300, 400}));
    EXPECT_EQ(floatingPanelFrame(stored, main.translated(50, 20), screen, split.translated(50, 20),
                                 sourceList.translated(50, 20), 350),
              QRect(1050, 130, 300, 400));
}

// A frame stored in a smaller window comes back at the grown window's right edge, with no
// empty page right of it.
TEST(SidePanels, AFrameStoredInASmallerWindowOpensAtTheGrownWindowsRightEdge)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect main(0, 0, 1600, 1000);
    const QRect split(0, 61, 1600, 860);
    const QRect sourceList(0, 61, 250, 860);
    // Where the 1280 window had it: 930 from the left, 215 above the bottom.
    EXPECT_EQ(floatingPanelFrame({930, 215, 350, 524}, main, screen, split, sourceList, 350), QRect(1250, 61, 350, 524));
}

// Panels floating at once, from the frames each takes alone at the right edge: side by side
// from the edge in the order they opened while the page keeps its least width, else one above
// the other at the edge; never one over another.
TEST(SidePanels, FloatingPanelsLieSideBySideOrOneAboveTheOther)
{
    const QRect small(QPoint(251, 61), QPoint(1279, 720));  // right of the sidebar, 660 high
    const QRect large(QPoint(251, 61), QPoint(1599, 920));
    const QRect playlists(930, 61, 350, 528), metadata(930, 61, 350, 600), filters(828, 61, 452, 528);
    struct Case {
        const char* what;
        std::vector<QRect> alone;
        std::vector<int> leastHeights;
        QRect room;
        int pageLeast;
        std::vector<QRect> frames;
    };
    const std::vector<Case> cases{
        {"one alone where it is", {playlists}, {}, small, 300, {playlists}},
        {"the second left of the first", {playlists, metadata}, {}, small, 300, {playlists, QRect(580, 61, 350, 600)}},
        {"a third left of both", {playlists, metadata, QRect(1080, 61, 200, 528)}, {}, small, 100,
         {playlists, QRect(580, 61, 350, 600), QRect(380, 61, 200, 528)}},
        // Beside it the page would keep 228 of its 300: below it, the height shared.
        {"no room beside: one above the other", {playlists, filters}, {}, small, 300,
         {QRect(930, 61, 350, 330), QRect(828, 391, 452, 330)}},
        {"the lower one's least height kept", {playlists, filters}, {0, 400}, small, 300,
         {QRect(930, 61, 350, 260), QRect(828, 321, 452, 400)}},
        {"heights the room holds kept", {QRect(930, 61, 350, 300), QRect(930, 61, 350, 300)}, {}, small, 500,
         {QRect(930, 61, 350, 300), QRect(930, 361, 350, 300)}},
        {"room beside in the larger window", {QRect(1250, 61, 350, 524), QRect(1148, 61, 452, 688)}, {}, large, 400,
         {QRect(1250, 61, 350, 524), QRect(798, 61, 452, 688)}},
    };
    for (const auto& c : cases) {
        const std::vector<QRect> frames = floatingPanelFrames(c.alone, c.leastHeights, c.room, c.pageLeast);
        EXPECT_EQ(frames, c.frames) << c.what;
        for (std::size_t a = 0; a < frames.size(); ++a)
            for (std::size_t b = a + 1; b < frames.size(); ++b)
                EXPECT_FALSE(frames[a].intersects(frames[b])) << c.what << ": " << a << " over " << b;
    }
}

// Panels floating at once have room together side by side while the page keeps its least
// width, or one above the other while their least heights fit the room's height; the ones
// opened last beyond those have none, and the first always counts.
TEST(SidePanels, PanelsHaveRoomTogetherSideBySideOrWhileTheirLeastHeightsFit)
{
    // Right of the sidebar at 960x700 while the transport shows a line more: 532 high.
    const QRect narrow(QPoint(251, 61), QPoint(959, 592));
    const QRect wide(QPoint(251, 61), QPoint(1599, 920));
    const QRect filters(508, 61, 452, 506), playlists(610, 61, 350, 506), sort(760, 61, 200, 300);
    struct Case {
        const char* what;
        std::vector<QRect> alone;
        std::vector<int> leastHeights;
        QRect room;
        std::size_t withRoom;
    };
    const std::vector<Case> cases{
        {"none", {}, {}, narrow, 0},
        {"one alone, however tall", {playlists}, {600}, narrow, 1},
        {"one above the other within the height", {filters, playlists}, {220, 312}, narrow, 2},
        {"least heights 4 past the height: the later waits", {filters, playlists}, {220, 316}, narrow, 1},
        {"side by side in the wide window, heights aside", {QRect(1148, 61, 452, 506), QRect(1250, 61, 350, 506)},
         {500, 500}, wide, 2},
        {"the third past the height, the two first within", {filters, playlists, sort}, {220, 200, 150}, narrow, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(panelsWithRoom(c.alone, c.leastHeights, c.room, 480), c.withRoom) << c.what;
}

// Panels the room's height has no place for one above the other still get a frame inside the
// room: beside the column the others make, the page narrowing, and over the one before where
// the room is too narrow for them all.
TEST(SidePanels, PanelsPastTheRoomsHeightLieBesideTheOthersOrOverThem)
{
    // Right of the sidebar at 960x700 while the transport shows a line more: 532 high.
    const QRect narrow(QPoint(251, 61), QPoint(959, 592));
    const QRect filters(508, 61, 452, 506), playlists(610, 61, 350, 506), sort(760, 61, 200, 300);
    struct Case {
        const char* what;
        std::vector<QRect> alone;
        std::vector<int> leastHeights;
        std::vector<QRect> frames;
    };
    const std::vector<Case> cases{
        {"the second past the height, over the page's left part", {playlists, filters}, {300, 300},
         {playlists, QRect(251, 61, 452, 506)}},
        {"the third past the height, left of the two above each other", {filters, playlists, sort}, {220, 200, 150},
         {QRect(508, 61, 452, 266), QRect(610, 327, 350, 266), QRect(308, 61, 200, 300)}},
        {"each past the height, the last two at the room's left edge", {playlists, filters, sort}, {400, 400, 400},
         {playlists, QRect(251, 61, 452, 506), QRect(251, 61, 200, 300)}},
    };
    for (const auto& c : cases) {
        const std::vector<QRect> frames = floatingPanelFrames(c.alone, c.leastHeights, narrow, 480);
        EXPECT_EQ(frames, c.frames) << c.what;
        for (const QRect& frame : frames) EXPECT_TRUE(narrow.contains(frame)) << c.what;
    }
}

TEST(SidePanels, AFloatingPanelTakesTheRoomItsLayoutNeedsAndStaysInsideTheWindow)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect main(100, 50, 960, 700);  // right edge at 1059
    const QRect split(100, 110, 960, 580);
    const QRect sourceList(100, 110, 180, 580);
    // The filters editor without a stored frame: 200 by default, but laid out at 382 it would
    // reach 182 past the window's right edge; it opens at its real width, inside the window.
    EXPECT_EQ(floatingPanelFrame({}, main, screen, split, sourceList, 200, QSize(382, 300)), QRect(678, 110, 382, 464));
    // A stored frame partly right of the window comes back at the window's right edge.
    EXPECT_EQ(floatingPanelFrame({900, 150, 300, 400}, main, screen, split, sourceList, 200), QRect(760, 110, 300, 400));

    struct Case {
        const char* what;
        QRect frame;
        QRect kept;
    };
    const Case cases[] = {
        {"inside already", QRect(300, 200, 300, 400), QRect(300, 200, 300, 400)},
        {"past the right edge", QRect(900, 200, 300, 400), QRect(760, 200, 300, 400)},
        {"past the left edge", QRect(40, 200, 300, 400), QRect(100, 200, 300, 400)},
        {"past the bottom edge", QRect(300, 600, 300, 400), QRect(300, 350, 300, 400)},
        {"above the top edge", QRect(300, 0, 300, 400), QRect(300, 50, 300, 400)},
        {"wider and taller than the window", QRect(0, 0, 1200, 900), QRect(100, 50, 960, 700)},
    };
    for (const auto& c : cases) EXPECT_EQ(keptInsideWindow(c.frame, main), c.kept) << c.what;
}

}  // namespace TestFile_ui_SidePanelsTest
