// SPDX-License-Identifier: GPL-3.0-or-later
// The side panels' arithmetic: the pane a docked panel takes for every placement of the other,
// and the frame rules of floating panels (stored, empty, off the screen, default).

#include "ui/main/SidePanels.h"

#include <gtest/gtest.h>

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

TEST(SidePanels, FloatingFramesStoredEmptyOffTheScreenOrDefault)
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
        // 200 right of the main window's left edge, its bottom 150 above the window's bottom.
        {"stored", {200, 150, 300, 400}, 350, QRect(300, 300, 300, 400)},
        // The metadata panel's stored default lies on the sidebar: at the content's right edge
        // instead, so an album tile or the first columns it is about to edit stay in view (and
        // over the transport below the split view: up to end where the split view ends).
        {"stored over the sidebar", {0, 0, 350, 600}, 400, QRect(950, 210, 350, 600)},
        // Over the header's buttons (one of which opened it): below the header instead.
        {"stored over the header", {300, 390, 300, 400}, 350, QRect(400, 110, 300, 400)},
        // Taller than the split view: as high as it, between the header and the transport.
        {"stored taller than the split view", {200, 150, 300, 900}, 350, QRect(300, 110, 300, 700)},
        // The store's default for the playlists panel has no height: the default frame, at the
        // split view's right edge, 0.8 of the split view high, tops aligned.
        {"no height", {0, 0, 350, 0}, 350, QRect(950, 110, 350, 560)},
        {"empty", {}, 200, QRect(1100, 110, 200, 560)},
        // Partly off the screen: at the screen's bottom-left corner, its size kept, and then off
        // the sidebar at the content's right edge.
        {"off the screen", {1400, 30, 300, 400}, 350, QRect(1000, 410, 300, 400)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatingPanelFrame(c.stored, main, screen, split, sourceList, c.defaultWidth), c.frame) << c.what;
    // What is stored comes back where it was, relative to a main window that moved meanwhile.
    const QRect panel(300, 300, 300, 400);
    const auto stored = storedPanelFrame(panel, main);
    EXPECT_EQ(stored, (Data::PreferenceRect{200, 150, 300, 400}));
    EXPECT_EQ(floatingPanelFrame(stored, main.translated(50, 20), screen, split, sourceList, 350),
              panel.translated(50, 20));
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
    EXPECT_EQ(floatingPanelFrame({900, 150, 300, 400}, main, screen, split, sourceList, 200), QRect(760, 200, 300, 400));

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
