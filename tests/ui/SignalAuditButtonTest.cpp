// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis button under Qt's offscreen platform: its height by the font switch, the logo's
// extra width with the large font, where the logo is drawn after the title and with which flags.

#include "ui/controls/SignalAuditButton.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

namespace TestFile_ui_SignalAuditButtonTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

class SignalAuditButtonTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

TEST_F(SignalAuditButtonTest, ItIs28PointsHighOr34WithTheLargeFontAndTheLogoWidensIt)
{
    SignalAuditButton button(QStringLiteral("Analyse what plays"));
    applyLook(Appearance::Dark, false);
    const QSize normal = button.sizeHint();
    applyLook(Appearance::Dark, true);
    const QSize large = button.sizeHint();
    EXPECT_EQ(normal.height(), 28);
    EXPECT_EQ(large.height(), 34);
    // The logo grows with the height by its own ratio; the sizes are whole points.
    EXPECT_NEAR(large.width() - normal.width(), 6 * 67.0 / 14.0, 1.0);
}

TEST_F(SignalAuditButtonTest, TheLogoFollowsTheTitleAndShowsTheButtonsState)
{
    struct Case {
        const char* behaviour;
        QString title;
        bool enabled, down;
    };
    const Case cases[] = {
        {"no title: the logo 22 points from the left", QString(), true, false},
        {"a title: the logo 22 points after it", QStringLiteral("Analyse what plays"), true, false},
        {"held", QStringLiteral("Analyse"), true, true},
        {"disabled", QStringLiteral("Analyse"), false, false},
    };
    for (const auto& c : cases) {
        SignalAuditButton button(c.title);
        button.resize(260, 28);
        button.setEnabled(c.enabled);
        button.setDown(c.down);
        StyleKitRecorder recorder;
        button.grab();
        ASSERT_EQ(recorder.calls.size(), 1u) << c.behaviour;
        const auto& logo = recorder.calls.front();
        EXPECT_EQ(logo.drawing, "drawSignalAuditLogo") << c.behaviour;
        const double titleWidth = c.title.isEmpty() ? 0 : QFontMetricsF(button.font()).horizontalAdvance(c.title);
        EXPECT_DOUBLE_EQ(logo.frame.x, 22 + titleWidth) << c.behaviour;
        EXPECT_DOUBLE_EQ(logo.frame.height, 28 - 4 - 7) << c.behaviour;
        EXPECT_DOUBLE_EQ(logo.frame.width, 67.0 / 14.0 * 17) << c.behaviour;
        EXPECT_EQ(logo.flags.enabled, c.enabled) << c.behaviour;
        EXPECT_EQ(logo.flags.pressed, c.down) << c.behaviour;
    }
}

}  // namespace TestFile_ui_SignalAuditButtonTest
