// SPDX-License-Identifier: GPL-3.0-or-later
// Segmented controls under Qt's offscreen platform: the widths as drawn, the segment under the
// pointer for labelled, unlabelled and one-segment controls, and a press and release committing
// the segment under the pointer in the settings kind whose widths differ.

#include "ui/controls/SegmentedControl.h"
#include "ui/kit/Look.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace TestFile_ui_SegmentedControlTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

}  // namespace

TEST(SegmentedWidths, ShareTheWidthByLabelAndFindTheSegmentUnderAPoint)
{
    struct Case {
        const char* name;
        std::vector<double> shares;
        double width;
        std::vector<double> drawn;
        std::vector<std::pair<double, std::optional<int>>> hits;
    };
    const Case cases[] = {
        {"labels of 30 and 90", {50, 110}, 200, {62.5, 137.5}, {{0, 0}, {62.4, 0}, {62.5, 1}, {199.9, 1}, {200, std::nullopt}}},
        {"an unlabelled middle", {50, 0, 50}, 100, {50, 0, 50}, {{49.9, 0}, {50, 2}, {-1, std::nullopt}}},
        {"no label at all", {0, 0}, 120, {0, 0}, {{0, std::nullopt}, {60, std::nullopt}}},
        {"one segment", {40}, 80, {80}, {{0, 0}, {79.9, 0}, {80, std::nullopt}}},
    };
    for (const auto& c : cases) {
        const auto drawn = scaledSegmentWidths(c.shares, c.width);
        ASSERT_EQ(drawn.size(), c.drawn.size()) << c.name;
        for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_DOUBLE_EQ(drawn[i], c.drawn[i]) << c.name << " segment " << i;
        for (const auto& [x, want] : c.hits) EXPECT_EQ(segmentAt(drawn, x), want) << c.name << " at " << x;
    }
}

TEST(SegmentedWidths, TheSettingsKindFitsItsSegmentsToTheirLabelsWithinItsShare)
{
    struct Case {
        const char* name;
        std::vector<std::optional<double>> labels;
        bool large;
        std::vector<double> widths;
    };
    const std::vector<std::optional<double>> many(300, 10.0);
    const Case cases[] = {
        {"four of 150: the first gets 180, the others the share of 200", {150.0, 150.0, 150.0, 150.0}, false,
         {180, 200, 200, 200}},
        {"short labels take their width and margin", {40.0, 50.0}, false, {70, 110}},
        {"no label: the margin alone", {std::nullopt, std::nullopt, 20.0}, false, {30, 60, 80}},
        {"large font shares 1040", {400.0, 400.0}, true, {430, 460}},
        {"a share of 2 points leaves every width as it was", many, false, std::vector<double>(300, 0.0)},
        {"no segment", {}, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedSettingsSegmentWidths(c.labels, c.large), c.widths) << c.name;
}

// The settings kind with widths 40 and 160: a press at 90 is on the second segment as drawn
// (equal columns would say the first); the release there commits it, one outside commits nothing.
TEST(SegmentedControlPointer, APressShowsAndTheReleaseCommitsTheSegmentUnderThePointer)
{
    application();
    applyLook(Appearance::Dark, false);
    SegmentedControl control(SegmentedControl::Kind::settings, {QStringLiteral("Off"), QStringLiteral("Automatic")});
    control.setSegmentWidths({40, 160});
    control.resize(200, 24);
    control.setSelectedSegment(0);
    std::vector<int> committed;
    control.onSelect = [&](int s) { committed.push_back(s); };
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(90, 12));
    EXPECT_EQ(control.pressedSegment(), 1);
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(90, 12));
    EXPECT_EQ(control.pressedSegment(), std::nullopt);
    EXPECT_EQ(control.selectedSegment(), 1);
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(control.pressedSegment(), 0);
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_EQ(control.selectedSegment(), 1) << "released over another segment: nothing committed";
    EXPECT_EQ(committed, std::vector<int>{1});
    // A proportional control without labels divides nothing and takes no press.
    SegmentedControl empty(SegmentedControl::Kind::proportional, {QString(), QString()});
    empty.resize(100, 24);
    QTest::mousePress(&empty, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(empty.pressedSegment(), std::nullopt);
    EXPECT_FALSE(empty.grab().isNull());
}

// A row of page tabs: the keyboard's Left and Right choose the neighbour (and stop at the ends),
// and a screen reader reads a tab list whose tabs carry the labels, the selected one marked, and
// presses a tab as a click does.
TEST(SegmentedControlReader, ThePageTabsAreReadAndChosenByKeyboardAndReader)
{
    application();
    applyLook(Appearance::Dark, false);
    SegmentedControl tabs(SegmentedControl::Kind::settings,
                          {QStringLiteral("AUDIO"), QStringLiteral("LOCAL LIBRARY"), QStringLiteral("STREAMING")});
    tabs.setAccessibleRole(AccessibleItemRole::pageTab);
    tabs.resize(300, 24);
    tabs.setSelectedSegment(0);
    std::vector<int> chosen;
    tabs.onSelect = [&](int s) { chosen.push_back(s); };
    struct Step {
        Qt::Key key;
        int selected;
    };
    for (const auto& step : {Step{Qt::Key_Left, 0}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 2},
                             Step{Qt::Key_Right, 2}, Step{Qt::Key_Left, 1}}) {
        QTest::keyClick(&tabs, step.key);
        EXPECT_EQ(tabs.selectedSegment(), step.selected);
    }
    EXPECT_EQ(chosen, (std::vector<int>{1, 2, 1})) << "a key at an end chooses nothing";

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::PageTabList);
    ASSERT_EQ(reader->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* tab = reader->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), tabs.label(i));
        EXPECT_EQ(tab->state().selected, i == 1) << i;
        EXPECT_EQ(tab->rect().size(), tabs.segmentRect(i).size()) << i;
    }
    auto* press = reader->child(2)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.selectedSegment(), 2);
    EXPECT_TRUE(reader->child(2)->state().selected);
    EXPECT_EQ(chosen.back(), 2);
}

// With the keyboard, a ring marks the selected segment (the one Left and Right move from).
TEST(SegmentedControlReader, TheSegmentWithTheKeyboardIsRinged)
{
    application();
    applyLook(Appearance::Dark, false);
    QWidget window;
    auto* tabs = new SegmentedControl(SegmentedControl::Kind::settings, {QStringLiteral("AUDIO"), QStringLiteral("LOCAL")},
                                      &window);
    tabs->setSegmentWidths({100, 100});
    tabs->resize(200, 24);
    tabs->setSelectedSegment(1);
    window.resize(220, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window gave its only control the keyboard when it came up.
    tabs->clearFocus();
    ASSERT_FALSE(tabs->hasFocus());
    const QImage unfocused = tabs->grab().toImage();
    tabs->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabs->hasFocus());
    const QImage focused = tabs->grab().toImage();
    const auto changedIn = [&](int x0, int x1) {
        int changed = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = x0; x < x1; ++x) changed += focused.pixelColor(x, y) != unfocused.pixelColor(x, y);
        return changed;
    };
    EXPECT_GT(changedIn(100, 200), 20) << "the selected segment is ringed";
    EXPECT_EQ(changedIn(0, 99), 0) << "the other segment is not";
}

// The first settings tab's label is drawn flush left, clear of the ring the keyboard's segment
// is drawn in: the ring's points and the label's share no column.
TEST(SegmentedControlReader, TheRingLeavesTheFirstLabelWhole)
{
    application();
    for (const Appearance appearance : {Appearance::Dark, Appearance::Light}) {
        applyLook(appearance, false);
        QWidget window;
        auto* tabs = new SegmentedControl(SegmentedControl::Kind::settings,
                                          {QStringLiteral("AUDIO"), QStringLiteral("LOCAL")}, &window);
        tabs->setSegmentWidths({100, 100});
        tabs->resize(200, 24);
        tabs->setSelectedSegment(0);
        window.resize(220, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        tabs->clearFocus();
        const QImage label = tabs->grab().toImage();
        tabs->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tabs->hasFocus());
        const QImage ringed = tabs->grab().toImage();
        // The columns the label inks (against the empty top row), and those the ring changes.
        const QColor ground = label.pixelColor(50, 0);
        int labelStart = 100, ringEnd = -1;
        for (int x = 0; x < 100; ++x)
            for (int y = 4; y < 20; ++y) {
                if (label.pixelColor(x, y) != ground) labelStart = std::min(labelStart, x);
                if (ringed.pixelColor(x, y) != label.pixelColor(x, y) && x < 20) ringEnd = std::max(ringEnd, x);
            }
        EXPECT_LT(labelStart, 100) << "the label shows";
        EXPECT_GE(ringEnd, 0) << "the ring shows";
        EXPECT_GT(labelStart, ringEnd) << "the ring lies over the label's first letter";
    }
}

}  // namespace TestFile_ui_SegmentedControlTest
