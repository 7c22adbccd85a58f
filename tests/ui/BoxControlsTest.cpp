// SPDX-License-Identifier: GPL-3.0-or-later
// The box disclosure button and the services' small logos under Qt's offscreen platform: which
// drawing each asks the artwork for, with which flags, in either theme.

#include "presenters/theme/Palette.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/BoxControls.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <string>

namespace TestFile_ui_BoxControlsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

// Paints a fresh button for each row of the table and compares the recorded drawing call with the
// state that was set. The rows cover off, on, held and disabled, with both themes represented.
TEST(BoxControls, TheDisclosureShowsOnAsActivePressedAsPressedInTheCurrentTheme)
{
    Testing::ensureOffscreenApplication();
    const struct {
        bool dark;
        bool on;
        bool held;
        bool enabled;
    } cases[] = {{false, false, false, true}, {false, true, false, true}, {true, true, true, true},
                 {true, false, false, false}};
    for (const auto& c : cases) {
        applyLook(c.dark ? Appearance::Dark : Appearance::Light, false);
        BoxExpandButton button;
        button.resize(16, 16);
        button.setEnabled(c.enabled);
        button.setState(c.on ? 1 : 0);
        button.setDown(c.held);
        // Created after the state is set and just before grab(), so the single call expected is
        // the paint that grab() forces.
        StyleKitRecorder recorder;
        button.grab();
        ASSERT_EQ(recorder.calls.size(), 1u);
        const auto& call = recorder.calls.front();
        EXPECT_EQ(call.drawing, "drawBoxDisclosure");
        // The flags are filled by position as dark, enabled, pressed, on, while the table lists
        // enabled last. Mind the difference when adding a row.
        EXPECT_EQ(call.flags, (Artwork::Flags{c.dark, c.enabled, c.held, c.on})) << c.dark << c.on << c.held;
        EXPECT_DOUBLE_EQ(call.frame.width, 16);
    }
    // The look is shared by the whole process, so it is put back to light for the tests that run
    // after this one.
    applyLook(Appearance::Light, false);
}

// On a light panel the disclosure is a triangle on the panel's own ground, no dark square: the
// button's corners show the panel, and its triangle reads against it.
TEST(BoxControls, OnALightPanelTheDisclosureStandsOnThePanelsGround)
{
    Testing::ensureOffscreenApplication();
    applyLook(Appearance::Light, false);
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    const QColor ground = qColor(Theme::Colour::panelBackground);
    // With auto fill on, the panel paints its Window colour, which makes ground the exact colour
    // to expect wherever the button leaves its pixels alone.
    palette.setColor(QPalette::Window, ground);
    panel.setPalette(palette);
    panel.resize(40, 40);
    auto* button = new BoxExpandButton(&panel);
    // The button covers pixels 12 to 27 both ways, which is where the corner points and the loop
    // bounds below come from.
    button->setGeometry(12, 12, 16, 16);
    for (const int state : {0, 1}) {
        SCOPED_TRACE(state ? "open" : "closed");
        button->setState(state);
        const QImage image = panel.grab().toImage();
        for (const QPoint corner : {QPoint(12, 12), QPoint(27, 12), QPoint(12, 27), QPoint(27, 27)})
            EXPECT_EQ(image.pixelColor(corner), ground) << corner.x() << "," << corner.y();
        int ink = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 12; x < 28; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds one for a pixel whose red and green differences from the ground sum to more
                // than 120. Differences of 70 and 70 make 140 and count; 60 and 60 make exactly
                // 120 and do not. Blue is ignored.
                ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) > 120;
            }
        // At least 7 of the 256 pixels must stand out, in the closed and the open state alike.
        EXPECT_GT(ink, 6) << "the triangle shows";
    }
}

TEST(BoxControls, EachServiceHasItsLogoAndAnyOtherNumberNone)
{
    Testing::ensureOffscreenApplication();
    const struct {
        int service;
        const char* drawing;
    } cases[] = {{0, "drawSourceQobuz"}, {1, "drawSourceHraStreaming"}, {2, "drawSourceTidal"}, {3, nullptr}, {-1, nullptr}};
    for (const bool dark : {false, true}) {
        applyLook(dark ? Appearance::Dark : Appearance::Light, false);
        for (const auto& c : cases) {
            // A new recorder for each service keeps the calls of one logo out of the next one's
            // count.
            StyleKitRecorder recorder;
            const QImage logo = serviceSmallLogoImage(c.service, QSize(20, 20), true, false);
            EXPECT_EQ(logo.isNull(), c.drawing == nullptr) << c.service;
            // A number without a logo must give a null image and draw nothing at all. The loop
            // moves on here because front() on an empty list is undefined.
            if (!c.drawing) {
                EXPECT_TRUE(recorder.calls.empty()) << c.service;
                continue;
            }
            ASSERT_EQ(recorder.calls.size(), 1u) << c.service;
            EXPECT_EQ(recorder.calls.front().drawing, c.drawing);
            EXPECT_EQ(recorder.calls.front().flags.darkMode, dark) << c.service;
        }
    }
    applyLook(Appearance::Light, false);
}

}  // namespace TestFile_ui_BoxControlsTest
