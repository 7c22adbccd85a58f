// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the header's zoom and of docking a side panel into the window, as tables;
// then a docked panel in a real split view under Qt's offscreen platform.

#include "ui/kit/PanelDocking.h"
#include "ui/kit/SplitView.h"
#include "ui/main/MenuCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSplitter>
#include <QWidget>

#include <cstdlib>

namespace TestFile_ui_ZoomAndDockingTest {

using namespace Corvelane::Ui;

// Checks zoom and docking first as plain calculations, then docking on live widgets. A zoom
// fraction maps linearly onto the range and back, and a menu step gives no size once the limit is
// reached. Docking works on the panes' right edges: insertPanel takes the room from the content
// pane and removePanel gives it back, so table rows with a content pane run both ways. The last
// test makes that round trip through a SplitView.
TEST(Zoom, TheSliderAndTheMenuStepsStayInThePagesRange)
{
    const ZoomRange range{60, 400};
    EXPECT_DOUBLE_EQ(zoomedSize(0, range), 60);
    EXPECT_DOUBLE_EQ(zoomedSize(0.5, range), 230);
    EXPECT_DOUBLE_EQ(zoomedSize(1, range), 400);
    EXPECT_DOUBLE_EQ(zoomedSize(1.5, range), 400);

    struct Step {
        double current;
        bool larger;
        std::optional<double> size;
    };
    // The rows fit a factor of 1.1 a step: 100 becomes 110, and 380 gives 418, held to 400, where
    // adding 10 would give 390. At a limit the result is empty, not the unchanged size.
    const Step steps[] = {
        {100, true, 110},     {110, false, 100},   {380, true, 400},      {400, true, std::nullopt},
        {62, false, 60},      {60, false, std::nullopt},
    };
    for (const auto& s : steps) {
        const auto size = steppedSize(s.current, s.larger, range);
        ASSERT_EQ(size.has_value(), s.size.has_value()) << s.current << (s.larger ? " larger" : " smaller");
        if (size) { EXPECT_NEAR(*size, *s.size, 1e-9) << s.current; }
    }
    EXPECT_DOUBLE_EQ(sliderFractionFor(230, range), 0.5);
    // A range of no width would divide by zero; the fraction is 0 instead, even for a size outside
    // it.
    EXPECT_DOUBLE_EQ(sliderFractionFor(5, {10, 10}), 0);
    // A section whose pictures are wider than high gets a quarter more than the others.
    EXPECT_DOUBLE_EQ(sectionItemSize(200, 1.5), 250);
    EXPECT_DOUBLE_EQ(sectionItemSize(200, 1.0), 200);
}

// Right edges of the panes; the content pane takes up every change of width and each other
// pane keeps its own, in and out again.
TEST(PanelDocking, TheContentPaneAloneChangesWidth)
{
    constexpr int kDivider = 1;
    struct Case {
        const char* what;
        DockedPanes before;
        std::size_t index;
        int width;
        std::vector<int> after;
        std::optional<std::size_t> contentAfter;
    };
    // In the first row the content's right edge moves to 1000 - 300 - 1 = 699, the 1 being the
    // divider. Docking left of the content puts the panel's edge at 150 + 1 + 300 = 451 and moves
    // the content from index 1 to 2.
    const Case cases[] = {
        {"right of the content", {{150, 1000}, 1}, 2, 300, {150, 699, 1000}, 1},
        {"past the end: appended", {{150, 1000}, 1}, 9, 300, {150, 699, 1000}, 1},
        {"right of the content, a panel between", {{150, 800, 1000}, 1}, 3, 300, {150, 499, 699, 1000}, 1},
        {"left of the content", {{150, 1000}, 1}, 1, 300, {150, 451, 1000}, 2},
        {"first of all", {{150, 1000}, 1}, 0, 300, {300, 451, 1000}, 2},
        {"without a content pane only put in", {{150, 1000}, std::nullopt}, 1, 300, {150, 451, 1000}, std::nullopt},
    };
    for (const auto& c : cases) {
        const DockedPanes docked = insertPanel(c.before, c.index, c.width, kDivider);
        EXPECT_EQ(docked.rightEdges, c.after) << c.what;
        EXPECT_EQ(docked.content, c.contentAfter) << c.what;
        if (!c.before.content) continue;
        // The panel asked for at 9 was appended at 2, so the removal has to use the clamped index.
        const auto undocked = removePanel(docked, std::min(c.index, c.before.rightEdges.size()), kDivider);
        ASSERT_TRUE(undocked) << c.what;
        EXPECT_EQ(undocked->width, c.width) << c.what;
        EXPECT_EQ(undocked->panes.rightEdges, c.before.rightEdges) << c.what;
        EXPECT_EQ(undocked->panes.content, c.before.content) << c.what;
    }
    EXPECT_FALSE(removePanel({{150, 1000}, 1}, 2, kDivider)) << "out of range";
    EXPECT_FALSE(removePanel({{150, 1000}, std::nullopt}, 0, kDivider)) << "no content pane";
    EXPECT_FALSE(removePanel({{150, 1000}, 1}, 1, kDivider)) << "the content pane itself";
}

TEST(PanelDocking, ASplitViewDocksAPanelAndGivesItsWidthBack)
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt allows one application object, so an existing one is kept. A new one refers to argc and
    // argv for as long as it lives, hence the statics, and reads the platform variable while it is
    // built.
    if (!QApplication::instance()) new QApplication(argc, argv);
    QWidget window;
    SplitView split(&window);
    auto* sidebar = new QWidget;
    auto* content = new QWidget;
    split.addPane(sidebar, 40);
    split.addPane(content, 200);
    split.widget()->setGeometry(0, 0, 1001, 600);
    window.resize(1001, 600);
    window.show();
    split.setDividerPosition(0, 150);
    const int contentBefore = content->width();
    const int sidebarBefore = sidebar->width();

    auto* panel = new QWidget;
    split.insertPane(panel, 2, 300, content);
    EXPECT_EQ(panel->width(), 300);
    EXPECT_EQ(content->width(), contentBefore - 300 - split.widget()->handleWidth());
    EXPECT_EQ(sidebar->width(), sidebarBefore);

    EXPECT_EQ(split.removePane(2, content), 300);
    EXPECT_EQ(content->width(), contentBefore);
    EXPECT_EQ(sidebar->width(), sidebarBefore);
    EXPECT_EQ(split.widget()->count(), 2);
    EXPECT_EQ(split.removePane(5, content), -1);
    // Docked again (on the other side), the panel taken out shows at its width.
    split.insertPane(panel, 1, 260, content);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(sidebar->width(), sidebarBefore);
    EXPECT_EQ(split.removePane(1, content), 260);
    // The same widget was docked twice, so removePane must leave it alive; the test deletes it
    // once it is out of the split view.
    delete panel;
}

}  // namespace TestFile_ui_ZoomAndDockingTest
