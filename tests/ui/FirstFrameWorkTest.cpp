// SPDX-License-Identifier: GPL-3.0-or-later
// What a window leaves for after its first frame: the tasks run once the window's first paint
// is done and in the order given, and the line edits' clear cross, looked up at its first use,
// draws as the base style's own, pixel for pixel.

#include "ui/kit/AfterFirstFrame.h"
#include "ui/kit/Look.h"
#include "ui/kit/SlimScrollerStyle.h"
#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_FirstFrameWorkTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// The interface's look, whose style answers the clear cross.
void application()
{
    Testing::ensureOffscreenApplication();
    static const bool looked = (applyLook(Appearance::Light, false), true);
    (void)looked;
}

// A window that notes each of its paints in the log the tasks write to.
class NotedWindow final : public QWidget {
public:
    explicit NotedWindow(std::vector<std::string>& log) : m_log(log) { resize(200, 120); }

protected:
    void paintEvent(QPaintEvent*) override { m_log.push_back("paint"); }

private:
    std::vector<std::string>& m_log;
};

}  // namespace

TEST(AfterFirstFrame, TheTasksRunOnceTheFirstPaintIsDoneInTheOrderGiven)
{
    application();
    std::vector<std::string> log;
    auto window = std::make_unique<NotedWindow>(log);
    afterFirstFrame(*window, [&log] { log.push_back("first task"); });
    afterFirstFrame(*window, [&log] { log.push_back("second task"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty()) << "a task ran before the window was shown";
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 3 && log.back() == "second task"; }));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "paint");
    const auto first = std::find(log.begin(), log.end(), "first task");
    const auto second = std::find(log.begin(), log.end(), "second task");
    EXPECT_LT(first, second);
    // Given after the frame: queued behind what runs now, never inline.
    afterFirstFrame(*window, [&log] { log.push_back("late task"); });
    EXPECT_NE(log.back(), "late task");
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.back() == "late task"; }));
}

TEST(AfterFirstFrame, AWindowDeletedBeforeItsFirstPaintRunsNothing)
{
    application();
    bool ran = false;
    auto window = std::make_unique<QWidget>();
    afterFirstFrame(*window, [&ran] { ran = true; });
    window.reset();
    // A window shown and painted after it runs its own task: by then the first one's turn
    // has long passed.
    std::vector<std::string> log;
    NotedWindow other(log);
    afterFirstFrame(other, [&log] { log.push_back("task"); });
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty() && log.back() == "task"; }));
    EXPECT_FALSE(ran);
}

// A base style that counts its lookups of the clear cross.
class CountingStyle final : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which == SP_LineEditClearButton) ++lookups;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    mutable int lookups = 0;
};

// A field made with its clear button asks the base style nothing; the cross it then draws in
// each of its looks is the one a field of the base style draws.
TEST(DeferredStyleIcon, TheClearCrossIsLookedUpAtItsFirstDrawAndIsTheBaseStylesOwn)
{
    application();
    auto* counting = new CountingStyle;
    SlimScrollerStyle style(counting);
    QLineEdit field;
    field.setStyle(&style);
    field.setClearButtonEnabled(true);
    EXPECT_EQ(counting->lookups, 0) << "the cross was looked up as the button was made";
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QLineEdit plain;
    plain.setStyle(fusion.get());
    plain.setClearButtonEnabled(true);
    const auto crossOf = [](const QLineEdit& edit) {
        const auto* clear = edit.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
        return clear ? clear->icon() : QIcon();
    };
    const QIcon shown = crossOf(field);
    const QIcon own = crossOf(plain);
    ASSERT_FALSE(shown.isNull());
    ASSERT_FALSE(own.isNull());
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled, QIcon::Selected}) {
        for (const int side : {16, 32}) {
            const QImage drawn = shown.pixmap(QSize(side, side), 1.0, mode).toImage();
            const QImage expected = own.pixmap(QSize(side, side), 1.0, mode).toImage();
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(drawn.size(), expected.size()) << "mode " << mode << ", side " << side;
            EXPECT_TRUE(drawn == expected) << "mode " << mode << ", side " << side;
        }
        EXPECT_EQ(shown.actualSize(QSize(16, 16), mode), own.actualSize(QSize(16, 16), mode));
    }
    EXPECT_EQ(counting->lookups, 1) << "the cross was not looked up once";
}

}  // namespace TestFile_ui_FirstFrameWorkTest
