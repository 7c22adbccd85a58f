// SPDX-License-Identifier: GPL-3.0-or-later
// The help button under Qt's offscreen platform: where its popup goes on a fixed 1600 × 1000
// screen (beside a window at either edge, centred, too tall), and when it opens and closes.

#include "ui/controls/HelpButton.h"
#include "ui/kit/Look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace TestFile_ui_HelpButtonTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace

TEST(HelpPlacement, BesideTheWindowPushedLeftAtTheEdgeCentredOrCapped)
{
    const QRect screen(0, 0, 1600, 1000);
    // A popup whose natural text makes it `natural` high; with a cap, the cap plus 40 for the
    // close button and the margins.
    const auto popupOf = [](int natural) {
        return [natural](int width, std::optional<int> cap) { return QSize(width, cap ? *cap + 40 : natural); };
    };
    struct Case {
        const char* what;
        bool centred;
        QRect window;
        int natural;
        QRect frame;
        std::optional<int> cap;
    };
    const Case cases[] = {
        // Right of a window at the left edge, centred on it vertically; a quarter of the main
        // window's 1200 points.
        {"left edge", false, QRect(0, 100, 600, 800), 300, QRect(600, 350, 300, 300), std::nullopt},
        // A window at the right edge: pushed left to end at the screen's edge, over the window.
        {"right edge", false, QRect(1100, 100, 500, 800), 300, QRect(1300, 350, 300, 300), std::nullopt},
        // Too tall for the room around the window's centre (500 below it): the text is capped.
        {"too tall beside", false, QRect(0, 0, 600, 1000), 1200, QRect(600, 30, 300, 940), 900},
        {"centred", true, QRect(0, 100, 600, 800), 300, QRect(600, 350, 400, 300), std::nullopt},
        {"too tall centred", true, QRect(0, 100, 600, 800), 1400, QRect(600, 30, 400, 940), 900},
    };
    for (const auto& c : cases) {
        const HelpPlacement placed = placeHelpPopup(c.centred, c.window, screen, 1200, popupOf(c.natural));
        EXPECT_EQ(placed.frame, c.frame) << c.what;
        EXPECT_EQ(placed.textHeightCap, c.cap) << c.what;
    }
}

TEST(HelpButton, OpensItsTextOnceAndClosesWithItsWindowOrWhenHidden)
{
    ensureApplication();
    QWidget holder;
    holder.resize(400, 300);
    auto* button = new HelpButton(&holder);
    button->resize(16, 16);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));

    // No key, or a key without text: nothing opens.
    for (const char* key : {"", "NoSuchHelpText"}) {
        button->helpResource = key;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->popup(), nullptr) << key;
    }
    button->helpResource = "Tooltip_Toolbar_Settings";
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* popup = button->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // Pressed again while it shows, the same popup stays.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->popup(), popup);

    button->hide();
    EXPECT_EQ(button->popup(), nullptr) << "the popup outlived the hidden button";
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->popup(), nullptr);
    holder.close();
    EXPECT_EQ(button->popup(), nullptr) << "the popup outlived its window";
}

}  // namespace TestFile_ui_HelpButtonTest
