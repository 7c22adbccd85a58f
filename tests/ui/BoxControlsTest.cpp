// SPDX-License-Identifier: GPL-3.0-or-later
// The box disclosure button and the services' small logos under Qt's offscreen platform: which
// drawing each asks the artwork for, with which flags, in either theme.

#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/BoxControls.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <string>

namespace TestFile_ui_BoxControlsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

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
        StyleKitRecorder recorder;
        button.grab();
        ASSERT_EQ(recorder.calls.size(), 1u);
        const auto& call = recorder.calls.front();
        EXPECT_EQ(call.drawing, "drawBoxDisclosure");
        EXPECT_EQ(call.flags, (Artwork::Flags{c.dark, c.enabled, c.held, c.on})) << c.dark << c.on << c.held;
        EXPECT_DOUBLE_EQ(call.frame.width, 16);
    }
    applyLook(Appearance::Light, false);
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
            StyleKitRecorder recorder;
            const QImage logo = serviceSmallLogoImage(c.service, QSize(20, 20), true, false);
            EXPECT_EQ(logo.isNull(), c.drawing == nullptr) << c.service;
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
