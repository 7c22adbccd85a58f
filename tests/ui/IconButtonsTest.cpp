// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork-drawn buttons under Qt's offscreen platform: for each button and state, the drawing,
// frame and flags it asks the artwork for (recorded), in both themes; the play queue's count.

#include "presenters/theme/Palette.h"
#include "ui/controls/IconButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace TestFile_ui_IconButtonsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// The application is made on the first call and shared by the tests after it. An instance that
// already exists in the process is reused, since Qt allows only one.
QApplication& application()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static rather than locals of the call.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt reads these variables while the application is constructed, so they must be set
        // before the line that creates it; an application reused from elsewhere is not changed by
        // them.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        // At scale 1 a grabbed image has one pixel per widget point, which the pixel loop over the
        // play queue's count relies on.
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

class IconButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    // The look is global to the process and the state test ends in the light theme, so the dark
    // look is put back for whichever test runs next.
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// What one paint of the button asks for; "" when it draws nothing.
StyleKitRecorder::Call paintOnce(Button& b)
{
    // The recorder has to exist before the grab, as it collects the calls made while the button
    // paints. Grabbing renders the button without showing it.
    StyleKitRecorder recorder;
    b.grab();
    EXPECT_LE(recorder.calls.size(), 1u);
    // A button that draws nothing yields a default call, whose drawing compares equal to the "" of
    // the table.
    return recorder.calls.empty() ? StyleKitRecorder::Call{} : recorder.calls.front();
}

// The defaults describe an enabled, released button that is off, so {} in the table means exactly
// that. In `on`, 1 is on, 0 off and -1 mixed.
struct State {
    bool enabled = true, down = false;
    int on = 0;
};

}  // namespace

TEST_F(IconButtonsTest, EachButtonAsksForItsDrawingAndFlagsPerState)
{
    struct Case {
        const char* name;
        // A factory rather than a button, so that each theme gets a fresh one and no state carries
        // over from the first pass.
        std::function<std::unique_ptr<Button>()> make;
        State state;
        const char* drawing;  // "" draws nothing
        // The flags expected in the artwork call, which need not repeat the state set: the locked
        // gear is enabled by the test and still asks for a disabled drawing. They are not compared
        // when the drawing is "".
        bool enabled, pressed, active;
    };
    // The style picks the drawing, and for style 7 the integer picks the repeat mode. The inner
    // lambda copies both values because it runs long after this call has returned.
    const auto transport = [](std::uint64_t style, std::int64_t integer) {
        return [=] {
            auto b = std::make_unique<TransportButton>();
            b->setTransportButtonStyle(style);
            b->setIntegerState(integer);
            return std::unique_ptr<Button>(std::move(b));
        };
    };
    // The flag passed here runs opposite to the one expected in the artwork call: with sound on
    // the drawing is not active, and muted it is.
    const auto speaker = [](bool soundOn) {
        return [=] {
            auto b = std::make_unique<TransportSpeakerButton>();
            b->setActive(soundOn);
            return std::unique_ptr<Button>(std::move(b));
        };
    };
    const auto settingsOpen = [](bool unlocked) {
        return [=] {
            auto b = std::make_unique<SettingsOpenButton>();
            b->setUnlocked(unlocked);
            return std::unique_ptr<Button>(std::move(b));
        };
    };
    // Wraps a lambda returning a new button; the unique_ptr takes ownership each time the factory
    // is called.
    const auto make = [](auto factory) { return [=] { return std::unique_ptr<Button>(factory()); }; };
    // "repeat one" is style 7 with integer 2 and `on` left at 0, yet expects drawTransportLoopOne
    // with active set, so its look comes from the integer alone. Shuffle takes active from `on`
    // instead. The favourite changes its drawing when on and leaves active false, and a mixed
    // state of -1 never counts as active.
    const Case cases[] = {
        {"play", transport(1, 0), {}, "drawTransportPlay", true, false, false},
        {"play held", transport(1, 0), {true, true, 0}, "drawTransportPlay", true, true, false},
        {"pause disabled", transport(2, 0), {false, false, 0}, "drawTransportPause", false, false, false},
        {"style 3", transport(3, 0), {}, "", false, false, false},
        {"style 0", transport(0, 0), {}, "", false, false, false},
        {"style 8", transport(8, 0), {}, "", false, false, false},
        {"previous", transport(4, 0), {}, "drawTransportPrevious", true, false, false},
        {"next", transport(5, 0), {}, "drawTransportNext", true, false, false},
        {"shuffle off", transport(6, 0), {}, "drawTransportShuffle", true, false, false},
        {"shuffle on", transport(6, 0), {true, false, 1}, "drawTransportShuffle", true, false, true},
        {"repeat off", transport(7, 0), {}, "drawTransportLoop", true, false, false},
        {"repeat all", transport(7, 1), {}, "drawTransportLoop", true, false, true},
        {"repeat one", transport(7, 2), {}, "drawTransportLoopOne", true, false, true},
        {"sound on", speaker(true), {}, "drawSpeakerMuteButton", true, false, false},
        {"muted", speaker(false), {}, "drawSpeakerMutedButton", true, false, true},
        {"favourite", make([] { return new TransportFavoriteButton; }), {}, "drawTransportFavorite", true, false, false},
        {"favourite on", make([] { return new TransportFavoriteButton; }), {true, false, 1}, "drawTransportFavoriteFilled",
         true, false, false},
        {"lock", make([] { return new TransportLockButton; }), {}, "drawTransportUnlocked", true, false, false},
        {"locked", make([] { return new TransportLockButton; }), {true, false, 1}, "drawTransportLocked", true, false, true},
        {"queue on", make([] { return new TransportPlayQueueButton; }), {true, false, 1}, "drawPlayQueueIcon", true, false,
         true},
        {"queue mixed", make([] { return new TransportPlayQueueButton; }), {true, false, -1}, "drawPlayQueueIcon", true,
         false, false},
        {"gear locked though enabled", settingsOpen(false), {}, "drawSettingsOpen", false, false, false},
        {"gear unlocked, on", settingsOpen(true), {true, false, 1}, "drawSettingsOpen", true, false, false},
        {"back disabled", make([] { return new NavBackFwButton(true); }), {false, false, 0}, "drawNavPrevious", false, false,
         false},
        {"forward held", make([] { return new NavBackFwButton(false); }), {true, true, 0}, "drawNavNext", true, true, false},
        {"header gear on", make([] { return new HeaderSettingsButton; }), {true, false, 1}, "drawSettingsButton", true, false,
         true},
        {"header gear mixed", make([] { return new HeaderSettingsButton; }), {true, false, -1}, "drawSettingsButton", true,
         false, false},
        {"volume plus", make([] { return new IconButton("drawVolumePlusButton", ActiveLook::none, ButtonType::momentaryPush); }),
         {true, false, 0}, "drawVolumePlusButton", true, false, false},
        {"credits", make([] { return new CreditsButton; }), {}, "drawCreditsButton", true, false, false},
        {"credits held", make([] { return new CreditsButton; }), {true, true, 0}, "drawCreditsButton", true, true, false},
        {"credits disabled", make([] { return new CreditsButton; }), {false, false, 0}, "drawCreditsButton", false, false,
         false},
        {"history", make([] { return new TransportHistoryButton(ButtonType::momentaryPush); }), {}, "drawTransportHistory",
         true, false, false},
        {"history held", make([] { return new TransportHistoryButton(ButtonType::momentaryPush); }), {true, true, 0},
         "drawTransportHistory", true, true, false},
        {"history page shown", make([] { return new TransportHistoryButton(ButtonType::pushOnPushOff); }), {true, false, 1},
         "drawTransportHistory", true, false, true},
        {"history mixed", make([] { return new TransportHistoryButton(ButtonType::pushOnPushOff); }), {false, false, -1},
         "drawTransportHistory", false, false, false},
        {"waveform on", make([] { return new IconButton("drawToggleWaveform", ActiveLook::whenOn, ButtonType::pushOnPushOff); }),
         {true, false, 1}, "drawToggleWaveform", true, false, true},
    };
    for (const bool dark : {true, false}) {
        // Set before the button is made and painted, since the first of the expected flags is the
        // theme in force.
        Theme::setDarkModeEnabled(dark);
        for (const auto& c : cases) {
            const auto b = c.make();
            // The frame expected below is this whole size from the origin, with no margin taken
            // off.
            b->resize(24, 20);
            b->setEnabled(c.state.enabled);
            b->setDown(c.state.down);
            // A state of 0 is left as the button starts, with the checkable setting it was made
            // with. The others are made checkable before the state is set.
            if (c.state.on != 0) {
                b->setCheckable(true);
                b->setState(c.state.on);
            }
            const auto call = paintOnce(*b);
            EXPECT_EQ(call.drawing, c.drawing) << c.name;
            // Without a drawing there is no frame or flag to compare, so styles 0, 3 and 8 stop
            // here.
            if (std::string(c.drawing).empty()) continue;
            EXPECT_EQ(call.frame, (Artwork::Rect{0, 0, 24, 20})) << c.name;
            EXPECT_EQ(call.flags, (Artwork::Flags{dark, c.enabled, c.pressed, c.active})) << c.name << (dark ? " dark" : " light");
        }
    }
}

TEST_F(IconButtonsTest, ThePlayQueueCountShowsThousandsWithASuffix)
{
    // Thousands are cut, not rounded: 1999 gives 1k, not 2k. The suffix starts at exactly 1000, so
    // 999 is still written out.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1k"}, {1999, "1k"}, {25000, "25k"}};
    for (const auto& [count, shown] : cases) EXPECT_EQ(TransportPlayQueueButton::countText(count), shown) << count;
    // The count is painted over the icon's lower right corner, and nowhere else.
    TransportPlayQueueButton b;
    b.resize(30, 22);
    b.setRemainingTracks(7);
    // Both images come from the same button and differ only in the count, 7 against 4000, so the
    // unchanged icon cancels out and the differing pixels belong to the text.
    const QImage seven = b.grab().toImage();
    b.setRemainingTracks(4000);
    const QImage four = b.grab().toImage();
    int changedInCorner = 0, changedElsewhere = 0;
    // The corner is x from 14 to 29 and y from 10 to 21, 16 by 12 of the 30 by 22 pixels.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x)
            if (seven.pixelColor(x, y) != four.pixelColor(x, y)) (x >= 14 && y >= 10 ? changedInCorner : changedElsewhere)++;
    // A low bound instead of an exact number, as the glyphs' shapes depend on the font at hand.
    EXPECT_GT(changedInCorner, 3);
    EXPECT_EQ(changedElsewhere, 0);
}

}  // namespace TestFile_ui_IconButtonsTest
