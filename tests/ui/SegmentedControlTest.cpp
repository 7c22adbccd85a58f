// Segmented controls under Qt's offscreen platform: the widths as drawn, the segment under the
// pointer for labelled, unlabelled and one-segment controls, and a press and release committing
// the segment under the pointer in the settings kind whose widths differ.

#include "ui/controls/SegmentedControl.h"
#include "ui/kit/Look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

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

}  // namespace TestFile_ui_SegmentedControlTest
