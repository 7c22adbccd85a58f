// SPDX-License-Identifier: GPL-3.0-or-later
// The player's views under Qt's offscreen platform: the lock's pulse on the test clock, the
// sizes each view takes by the large-font switch, the placeholders each keeps for the controls
// it does not show, the actions' calls on the real player, the switch between the main window
// and the mini player on fake windows with the place it keeps, and screenshots for people.

// Qt's keyword macro collides with the output engine's member of that name; nothing here
// declares Qt slots.
#undef slots
#include "tests/controller/playback/PlayerHarness.h"

#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/Window.h"
#include "ui/kit/MenuItems.h"
#include "ui/player/CdPlayerWindow.h"
#include "ui/player/LockPulse.h"
#include "ui/player/MiniPlayerFrame.h"
#include "ui/player/MiniPlayerNormalPage.h"
#include "ui/player/MiniPlayerTechPage.h"
#include "ui/player/MiniPlayerWindow.h"
#include "ui/player/PlayerWindows.h"
#include "ui/player/TransportActions.h"
#include "ui/player/TransportBar.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <filesystem>

namespace TestFile_ui_PlayerViewsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// A link to the library's item `id`; 0 links to nothing.
Data::LinkItem linkTo(const char* name, std::int64_t id, bool album = false)
{
    Data::LinkItem link;
    link.name = name;
    link.id = id;
    link.isAlbum = album;
    link.linkEnabled = id != 0;
    return link;
}

// Links to nothing, by name.
std::vector<Data::LinkItem> linksOf(std::initializer_list<const char*> names)
{
    std::vector<Data::LinkItem> links;
    for (const char* name : names) links.push_back(linkTo(name, 0));
    return links;
}

// The lambda runs once per process, on the first call, so the light look at normal size is applied
// only then. A test that changes the look has to put it back itself, because the calls made before
// later tests merely return the same application.
QApplication& application()
{
    static QApplication& app = [] () -> QApplication& {
        QApplication& a = Testing::offscreenApplication();
        applyLook(Appearance::Light, false);
        return a;
    }();
    return app;
}

// Qt aborts when a QWidget is constructed without a QApplication, so every test that builds
// widgets uses this fixture, whose SetUp makes sure the application exists first.
class PlayerViews : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

// Searches the whole tree below the view by object name, which is case-sensitive. The result is
// null when nothing has that name and also when the widget found is not a T, so asking for a
// specific class checks the class as well.
template <typename T = QWidget>
T* child(QWidget* view, const char* name)
{
    return view->findChild<T*>(QString::fromLatin1(name));
}

// The control, placed or not.
QWidget* control(TransportControls& view, const char* name)
{
    // The tree is searched first. A placeholder has no parent, so findChild cannot reach it and
    // the view has to be asked for it by name.
    if (QWidget* placed = child(&view, name)) return placed;
    return view.placeholder(name);
}

// Runs the pulse on a clock that moves only when the test moves it. Three things are watched: the
// opacity itself, the callback that reports each change, and the queue's next due time, which
// shows whether a timer is still waiting.
TEST_F(PlayerViews, TheLockPulsesOnTheMainQueueClockAndStopsAtFullOpacity)
{
    // The main queue is a single instance shared by the whole process. It is cleared at the start,
    // so work queued by an earlier test cannot run here or be mistaken for a timer of the pulse,
    // and again at the end for the tests that follow.
    auto& queue = Dispatch::MainQueue::instance();
    queue.clear();
    Dispatch::TimePoint now = Dispatch::Clock::now();
    // The clock function captures `now` by reference, so moving the variable is enough to make
    // timers due and no real time has to pass.
    queue.setClockForTesting([&] { return now; });
    std::vector<double> told;
    LockPulse pulse([&](double opacity) { told.push_back(opacity); });
    // Moves the clock in steps of 10 ms and runs what has come due after each one, so a repeating
    // timer fires many times rather than once after a long jump. The end is fixed before the loop
    // starts; a span of 0 makes no step, which is how the sample at 0 ms reads the opacity just
    // after the pause.
    const auto runFor = [&](std::chrono::milliseconds span) {
        for (auto end = now + span; now < end;) {
            now += std::chrono::milliseconds(10);
            queue.runPending();
        }
    };
    pulse.setPaused(true);
    struct Sample {
        int atMs;
        double opacity;
    };
    // Samples of one cycle: down to half over 1.5 s, eased at both ends, and back up.
    const Sample samples[] = {{0, 1.0}, {750, 0.75}, {1500, 0.5}, {2250, 0.75}, {3000, 1.0}, {4500, 0.5}};
    int at = 0;
    for (const Sample& s : samples) {
        // The table holds times from the start of the pulse, so only the difference is run: 750 ms
        // for the second sample, then 750 ms more to reach 1500, and 1500 ms from 3000 to the last
        // one at 4500.
        runFor(std::chrono::milliseconds(s.atMs - at));
        at = s.atMs;
        // The tolerance is needed because the opacity changes in timer ticks: the value read may
        // come from a tick slightly before the sampled moment.
        EXPECT_NEAR(pulse.opacity(), s.opacity, 0.02) << "at " << s.atMs << " ms";
    }
    // Resumed at the lowest point: the cycle ends at full opacity and nothing runs after it.
    pulse.setPaused(false);
    // The last sample left the pulse at its lowest point, at 4500 ms. The way back up takes 1500
    // ms, so 1600 ms covers it with 100 ms to spare, and the opacity must then be exactly 1 and
    // not merely close to it.
    runFor(std::chrono::milliseconds(1600));
    EXPECT_EQ(pulse.opacity(), 1.0);
    EXPECT_FALSE(pulse.animating());
    // A timer cancelled while queued runs once more, as nothing; then none is left.
    runFor(std::chrono::milliseconds(100));
    // Only filled in when something is scheduled; the tests below use just the returned bool,
    // which is false for an empty timer list.
    Dispatch::TimePoint due;
    EXPECT_FALSE(queue.nextDueTime(due)) << "a finished pulse leaves no timer";
    // Hidden while it pulses: no timer runs until it shows again.
    pulse.setPaused(true);
    // 200 ms is well inside the falling half of the cycle, so the pulse is hidden in mid-movement
    // and not at a moment when it might have stopped by itself.
    runFor(std::chrono::milliseconds(200));
    pulse.setVisible(false);
    // The count is taken right after hiding, so the comparison further down covers the full 1100
    // ms that follow, including the first 100 ms in which a cancelled timer may still drain from
    // the queue.
    const auto toldBefore = told.size();
    runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(queue.nextDueTime(due)) << "a hidden window wakes nobody";
    runFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(told.size(), toldBefore) << "nothing is drawn while hidden";
    // The lock is still paused, so showing it must schedule a timer at once; the due time is asked
    // for without moving the clock.
    pulse.setVisible(true);
    EXPECT_TRUE(queue.nextDueTime(due));
    pulse.setPaused(false);
    // A full cycle is 3000 ms, so 3100 ms is enough to reach full opacity from whatever point of
    // the cycle the pulse was resumed at.
    runFor(std::chrono::milliseconds(3100));
    EXPECT_FALSE(pulse.animating());
    // The clock function refers to a local variable of this test and has to be removed before the
    // function returns, or the queue would read a dead variable. The checks above are all EXPECTs,
    // which do not leave the function early, so this line is reached even after a failure.
    queue.setClockForTesting(nullptr);
    queue.clear();
}

// A minimised window hides its widgets (a spontaneous hide): the pulse of a paused lock wakes
// nobody while the window is down, and starts again when it comes back.
TEST_F(PlayerViews, TheLockStopsPulsingWhileItsWindowIsMinimised)
{
    QWidget top;
    auto* bar = new TransportBar(nullptr, &top);
    top.resize(1100, 100);
    top.show();
    bar->setLockState(true, true);
    ASSERT_TRUE(bar->lockPulse().paused());
    EXPECT_TRUE(bar->lockPulse().visible());
    // The state is set on the top-level window, not on the bar, so the bar has to notice it
    // through its window.
    top.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(bar->lockPulse().visible()) << "minimised, the pulse still ran";
    top.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(bar->lockPulse().visible());
    // Moved into another window, the bar follows that one.
    QWidget other;
    // Reparenting moves ownership: `other` now deletes the bar, and being declared after `top` it
    // is destroyed first. Qt also hides a widget whose parent changes, which is why the bar needs
    // a show() of its own below.
    bar->setParent(&other);
    other.show();
    bar->show();
    other.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(bar->lockPulse().visible());
    // The former window goes down while the current one comes back. The pulse may follow only the
    // window that now holds the bar, so this minimising must have no effect on it.
    top.setWindowState(Qt::WindowMinimized);
    other.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(bar->lockPulse().visible());
}

// Checks the font size of named controls in all three views against one table, once for each state
// of the switch, and then a few widths and heights that depend on it.
TEST_F(PlayerViews, EachViewTakesItsSizesFromTheLargeFontSwitch)
{
    enum class Kind { bar, normal, tech };
    // Sizes are in the units that pointSizeFor takes. The check passes them through the same
    // function before comparing, so the table holds design sizes and not what Qt finally reports.
    struct Case {
        Kind view;
        const char* control;
        double normal, large;
    };
    const Case cases[] = {
        {Kind::bar, "trackTitle", 12, 16},
        {Kind::bar, "trackAlbum", 10.5, 14},
        {Kind::bar, "trackArtists", 10.5, 14},
        {Kind::bar, "fileTechInfosLabel", 9.5, 12.5},
        {Kind::bar, "playingPositionLabel", 11, 15},
        {Kind::bar, "playingDurationButton", 11, 15},
        {Kind::bar, "dacSampleRate", 9.5, 12.5},
        {Kind::bar, "audioVolumeDbLabel", 10, 13.5},
        {Kind::normal, "trackTitle", 14, 18.5},
        {Kind::normal, "trackAlbum", 13, 17.5},
        {Kind::normal, "trackArtists", 13, 17.5},
        {Kind::normal, "playingPositionLabel", 11, 15},
        {Kind::normal, "transportInfoLine", 12, 16},
        {Kind::tech, "trackTitle", 12, 16},
        {Kind::tech, "trackAlbum", 10.5, 14},
        {Kind::tech, "loadingTitle", 10, 13.5},
        {Kind::tech, "computerTitleLabel", 9, 12},
        {Kind::tech, "transportInfoLine", 12, 16},
    };
    for (const bool large : {false, true}) {
        // Written before the three views are constructed, so that each pass looks at views built
        // entirely under one setting.
        Util::UserDefaults::setInteger("UseLargeFont", large ? 1 : 0);
        TransportBar bar(nullptr);
        MiniPlayerNormalPage normal(nullptr);
        MiniPlayerTechPage tech(nullptr);
        for (const Case& c : cases) {
            // The three views are different classes, and the conditional operator needs one common
            // type for its branches, so each is cast to the shared base.
            TransportControls& view = c.view == Kind::bar ? static_cast<TransportControls&>(bar)
                                      : c.view == Kind::normal ? static_cast<TransportControls&>(normal)
                                                               : static_cast<TransportControls&>(tech);
            QWidget* w = control(view, c.control);
            ASSERT_NE(w, nullptr) << c.control;
            EXPECT_DOUBLE_EQ(w->font().pointSizeF(), pointSizeFor(large ? c.large : c.normal))
                << c.control << (large ? " large" : " normal");
        }
        // One comparison checks two things. An album line of no height gives 0, which matches
        // neither 16 nor 23, so the test passes only if the line has a height and its maximum is
        // the one for the font size.
        EXPECT_EQ(child(&bar, "trackAlbum")->height() == 0 ? 0 : child(&bar, "trackAlbum")->maximumHeight(),
                  large ? 23 : 16);
        // The sliders go the other way from the text: with the large font their maximum width
        // falls from 220 to 200.
        EXPECT_EQ(child(&tech, "audioSwVolumeSlider")->maximumWidth(), large ? 200 : 220);
        EXPECT_EQ(child(&tech, "audioDacVolumeSlider")->maximumWidth(), large ? 200 : 220);
        EXPECT_EQ(child<QLabel>(&tech, "computerTitleLabel")->font().letterSpacing(), 3) << "the kerned section title";
    }
    // The defaults outlive the views built here, so the switch is set back for views that other
    // tests construct.
    Util::UserDefaults::setInteger("UseLargeFont", 0);
}

// The bar's lines open the page of the link clicked, and only a link with something to open
// reacts; the mini player's lines stay labels (its window shows no pages).
TEST_F(PlayerViews, TheBarsLinksOpenTheirPagesAndTheMiniPlayersStayLabels)
{
    // The bar and the mini player's page are given the same actions object, so `opened` collects
    // the clicks of both. That lets its size at the end show whether the page's line called
    // anything.
    auto actions = std::make_shared<TransportActions>();
    std::vector<std::string> opened;
    actions->openLink = [&opened](const Data::LinkItem& link) { opened.push_back(link.name); };
    TransportBar bar(actions);
    bar.resize(1100, 90);
    bar.show();
    const std::vector<Data::LinkItem> artists{linkTo("Glenn Gould", 3), linkTo("Nobody", 0)};
    bar.setArtistLinks(artists);
    bar.setAlbumLinks({linkTo("Goldberg Variations", 7, true)});
    auto* field = child<MultipleLinksTextField>(&bar, "trackArtists");
    auto* album = child<MultipleLinksTextField>(&bar, "trackAlbum");
    ASSERT_TRUE(field && album);
    // The elements to click on carry positions, so the fields are rendered first. grab() paints at
    // once, without waiting for the event loop.
    field->grab();
    album->grab();
    ASSERT_EQ(field->activeElements().size(), 1u) << "the link without an id is plain text";
    // Aims at the middle of the element across and of the field down. An element at x 10 that is
    // 60 wide is clicked at x 40. The pointer is moved there before the press, as it would be with
    // a real mouse.
    const auto click = [](MultipleLinksTextField* f, const LinkItemElement& e) {
        const QPoint at(int(e.x + e.width / 2), f->height() / 2);
        QTest::mouseMove(f, at);
        QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, at);
    };
    click(field, field->activeElements()[0]);
    // The index on the next line is valid only for a non-empty list, so an album without a live
    // link must end the test here.
    ASSERT_FALSE(album->activeElements().empty());
    click(album, album->activeElements()[0]);
    EXPECT_EQ(opened, (std::vector<std::string>{"Glenn Gould", "Goldberg Variations"}));

    MiniPlayerNormalPage page(actions);
    page.resize(830, 525);
    page.show();
    page.setArtistLinks(artists);
    auto* mini = child<MultipleLinksTextField>(&page, "trackArtists");
    ASSERT_TRUE(mini);
    mini->grab();
    // The first artist has an id and would open on the bar. If this field reacted as well, a third
    // name would be recorded; the count has to stay at the two from the bar.
    QTest::mouseClick(mini, Qt::LeftButton, Qt::NoModifier, QPoint(4, mini->height() / 2));
    EXPECT_EQ(opened.size(), 2u);
}

// The normal page's plus is drawn from the volume plus artwork, in the pressed look while it
// rests and the plain one while it is held, and it still opens the add-to-playlist menu; the
// mini player's page switch, whose drawing is a one-point line, is as wide as its neighbour.
TEST_F(PlayerViews, TheMiniPlayersPlusIsDrawnAndItsPageSwitchIsWideEnoughToClick)
{
    MiniPlayerNormalPage normal(nullptr);
    auto* plus = child<MiniPlayerPlusButton>(&normal, "plusButton");
    ASSERT_TRUE(plus) << "a drawn button";
    // The face is optional and is empty for a button without a drawing, so it is checked before
    // its fields are read.
    const auto resting = plus->face();
    ASSERT_TRUE(resting.has_value());
    EXPECT_EQ(resting->drawing, "drawVolumePlusButton");
    EXPECT_TRUE(resting->flags.pressed) << "the pressed look at rest";
    // setDown changes only the button's state and emits neither pressed() nor clicked(), so the
    // held look can be examined without the menu opening.
    plus->setDown(true);
    EXPECT_FALSE(plus->face()->flags.pressed) << "the plain look while held";
    plus->setDown(false);
    // The text stays set although the button is drawn from artwork.
    EXPECT_EQ(plus->text(), QStringLiteral("+"));

    MiniPlayerWindow window;
    auto* split = child<QAbstractButton>(&window, "techSideButton");
    auto* maximize = child<QAbstractButton>(&window, "maximizeButton");
    ASSERT_TRUE(split && maximize);
    EXPECT_GE(split->width(), maximize->width());
    EXPECT_GE(split->height(), maximize->height());
}

// The technical page's two volume sliders are enabled exactly while their volume applies: on a
// device without a volume of its own (or without any output) the device's slider stays off, and
// the software one follows the software volume.
TEST_F(PlayerViews, TheTechnicalPagesVolumeSlidersAreEnabledOnlyWhileTheirVolumeApplies)
{
    MiniPlayerTechPage tech(nullptr);
    auto* device = child<QWidget>(&tech, "audioDacVolumeSlider");
    auto* software = child<QWidget>(&tech, "audioSwVolumeSlider");
    ASSERT_TRUE(device && software);
    // The flag is on first and off second, so the second pass proves that the software slider is
    // switched off again and not just that it started that way. The device slider must stay off in
    // both.
    for (const bool on : {true, false}) {
        tech.showVolumes(0.0, -6.0, on);
        EXPECT_FALSE(device->isEnabled()) << "no device volume";
        EXPECT_EQ(software->isEnabled(), on);
    }
}

// Each view must answer for all the controls a writer may address, placed or not. The test checks
// that the two sets do not overlap, and then that values written through the common interface
// arrive in either kind.
TEST_F(PlayerViews, EachViewKeepsPlaceholdersForTheControlsItDoesNotShow)
{
    TransportBar bar(nullptr);
    MiniPlayerNormalPage normal(nullptr);
    MiniPlayerTechPage tech(nullptr);
    struct Case {
        TransportControls* view;
        const char* name;
        std::vector<const char*> placeholders;
        std::vector<const char*> placed;
    };
    const Case cases[] = {
        {&bar, "the bar", {"trackGrouping", "trackMovement", "fileHiresIcon"}, {"trackTitle", "lockButton", "playingPositionSlider", "audioVolumeSlider"}},
        {&normal,
         "the normal page",
         {"lockButton", "fileTechInfosLabel", "transportPlayQueueButton", "volumeMinusButton", "volumePlusButton",
          "dacSampleRate", "dacIntModeLabel", "dacSelectionButton", "volumeSettingsButton", "dacMqaIcon",
          "toggleWaveformButton", "trackGrouping", "trackMovement"},
         {"trackTitle", "fileCoverArt", "audioVolumeSlider", "transportInfoLine"}},
        {&tech,
         "the technical page",
         {"lockButton", "volumeMinusButton", "volumePlusButton", "volumeSettingsButton", "toggleWaveformButton",
          "fileTechInfosLabel", "dacSampleRate", "dacIntModeLabel", "audioVolumeDbLabel", "trackGrouping",
          "trackMovement", "transportPlayQueueButton", "dacSelectionButton", "dacMqaIcon", "audioVolumeSlider"},
         {"trackTitle", "audioSwVolumeSlider", "audioDacVolumeSlider", "audioVolumeMuteButton"}},
    };
    for (const Case& c : cases) {
        for (const char* name : c.placeholders) {
            // Null here would mean that the view neither shows the control nor keeps a substitute
            // for it, so a writer would have nothing to write into. The assertion ends the test
            // before the pointer is used.
            QWidget* p = c.view->placeholder(name);
            ASSERT_NE(p, nullptr) << c.name << ": " << name;
            EXPECT_EQ(p->parentWidget(), nullptr) << c.name << ": " << name << " is never placed";
        }
        for (const char* name : c.placed) {
            // A control is one or the other: a name that is placed must not have a placeholder
            // too, or a value could go to the widget nobody sees.
            EXPECT_EQ(c.view->placeholder(name), nullptr) << c.name << ": " << name;
            EXPECT_NE(child(c.view, name), nullptr) << c.name << ": " << name;
        }
        // Of the class the bridge writes into, and written into.
        EXPECT_NE(dynamic_cast<TransportPlayQueueButton*>(control(*c.view, "transportPlayQueueButton")), nullptr) << c.name;
        // None of the three views places the grouping, so this text is read back from a
        // placeholder each time. The caller does not need to know which controls a view shows.
        c.view->setGrouping("Goldberg Variations");
        EXPECT_EQ(static_cast<QLabel*>(control(*c.view, "trackGrouping"))->text(), "Goldberg Variations") << c.name;
        c.view->setRemainingTracks(12);
        // The bar does not list this button among its placeholders while the two pages do;
        // control() finds it in both situations, and the count must have arrived either way.
        EXPECT_EQ(static_cast<TransportPlayQueueButton*>(control(*c.view, "transportPlayQueueButton"))->remainingTracks(), 12u)
            << c.name;
    }
}

// Plays one session on a player with two tracks. Each step calls an action and then waits until
// the player's own state shows the result, so the actions are judged by their effect and not by
// what they return.
TEST_F(PlayerViews, TheActionsCallThePlayer)
{
    using Controller::EngineTesting::gen;
    // Both settings start at 0 because the steps that toggle them expect to find 1 afterwards.
    Util::UserDefaults::setInteger("WaveformDisplay", 0);
    Util::UserDefaults::setInteger("DisplayRemainingTime", 0);
    // Two tracks of 44100 * 30 frames, 30 seconds each at 44100 frames per second. The second is
    // needed so that the step to the next track has somewhere to go, from index 0 to 1.
    Controller::EngineTesting::Player p({{gen(1, 44100 * 30), 30.0}, {gen(2, 44100 * 30), 30.0}});
    // Has to come before the steps, since several of them read the controller's transport bar.
    Controller::TransportBarBridge::attach(p.controller, nullptr, nullptr);
    TransportActions actions(p.controller);
    // `run` performs the action, and `done` is handed to the player's waitFor as the condition to
    // wait for. Both capture the surrounding objects by reference and are used only inside this
    // test.
    struct Step {
        const char* action;
        std::function<void()> run;
        std::function<bool()> done;  // what the player then shows
    };
    const Step steps[] = {
        {"playPause starts", [&] { actions.playPause(); }, [&] { return p.controller->playbackState() == 1; }},
        {"switchShuffle", [&] { actions.switchShuffle(); }, [&] { return p.controller->shuffleActive; }},
        {"switchShuffle again", [&] { actions.switchShuffle(); }, [&] { return !p.controller->shuffleActive; }},
        {"switchLoopPlayback: all", [&] { actions.switchLoopPlayback(); }, [&] { return p.controller->repeatMode == 1; }},
        {"switchLoopPlayback: one", [&] { actions.switchLoopPlayback(); }, [&] { return p.controller->repeatMode == 2; }},
        {"switchLoopPlayback: off", [&] { actions.switchLoopPlayback(); }, [&] { return p.controller->repeatMode == 0; }},
        {"playingSongSeekPosition seeks to the frame in seconds",
         [&] {
             // Moving the slider and then seeking is the order of a drag. The condition below
             // wants the tracking flag cleared as well as the new position. The slider works in
             // frames: 441000 frames at 44100 per second are 10 seconds.
             actions.playPositionSliderMoved(44100.0 * 10);
             actions.playingSongSeekPosition(44100.0 * 10);
         },
         [&] {
             // Runs a cycle on each poll, so the position can move on while the test waits. For
             // the same reason it is compared with >= and not for equality.
             p.cycles(1);
             return p.controller->playingPosition() >= 10.0 && !p.controller->transportBar->viewState.sliderTracking;
         }},
        {"totalElapsedTimeSwitch", [&] { actions.totalElapsedTimeSwitch(); },
         [&] { return p.controller->transportBar->showRemainingTime && Util::UserDefaults::getInteger("DisplayRemainingTime") == 1; }},
        {"toggleWaveformDisplay", [&] { actions.toggleWaveformDisplay(); },
         [&] { return Util::UserDefaults::getInteger("WaveformDisplay") == 1; }},
        {"seekNext", [&] { actions.seekNext(); },
         [&] { return p.queue->playingIndex.load() == 1 && !p.controller->trackChangeBusy; }},
        {"playPause pauses", [&] { actions.playPause(); }, [&] { return p.controller->playbackState() == 2; }},
        {"stop", [&] { actions.stop(); }, [&] { return p.controller->playbackState() == 0; }},
    };
    // The steps are not independent and must keep their order: each begins in the state the one
    // before left. Repeat goes from 0 to 1, 2 and back to 0, and pausing makes sense only because
    // the change of track before it is waited for until it is no longer busy.
    for (const Step& s : steps) {
        s.run();
        EXPECT_TRUE(p.waitFor(s.done)) << s.action;
    }
    // Without a player (no audio system yet) every action does nothing.
    TransportActions idle;
    idle.mute();
    idle.playPause();
    idle.playingSongSeekPosition(1000);
    EXPECT_TRUE(idle.addToPlaylistMenu().empty());
    EXPECT_STREQ(TransportActions::muteButtonAccessibleText(true), "Volume Mute Button: now muted");
    EXPECT_STREQ(TransportActions::muteButtonAccessibleText(false), "Volume Mute button: now not muted");
}

// The windows as fakes: the frames they are given, their states and the full-screen changes
// the test completes.
struct FakeWindows {
    // The hooks capture `this`, so the object must stay where it is and must outlive any
    // PlayerWindows given them. In the tests it is declared first and therefore destroyed last.
    FakeWindows()
    {
        hooks.bridge = [this] { return &bridge; };
        hooks.readFrame = [this] { return stored; };
        // Counting the writes separately lets a test tell a frame that was stored again unchanged
        // from one that was not stored at all.
        hooks.writeFrame = [this](const Data::PreferenceRect& frame) {
            stored = frame;
            ++writes;
        };
        // The caller gets ownership of the new window, while the raw pointer kept in `main` or
        // `mini` is there for the test to look at and change. Any widget other than the main one
        // counts as the mini player. The screen is copied at this moment, so a later change to
        // `screen` does not reach a window that already exists.
        hooks.windowOf = [this](QWidget* widget) {
            auto window = std::make_unique<FakeWindow>();
            window->screen = screen;
            window->visible = true;
            (widget == &mainWidget ? main : mini) = window.get();
            return window;
        };
        bar = new TransportBar(nullptr, &mainWidget);
        // The deleter does nothing because the bar is a child of mainWidget and is deleted with
        // it; an ordinary shared_ptr would delete it a second time.
        bridge.setView(std::shared_ptr<Controller::TransportView>(bar, [](Controller::TransportView*) {}));
    }
    // Constructing the object already asks the hooks for the main window, so a test that needs
    // another screen has to set it before calling this.
    PlayerWindows make() { return PlayerWindows(&mainWidget, bar, std::make_shared<TransportActions>(), hooks); }

    Controller::TransportBarBridge bridge;
    QWidget mainWidget;
    TransportBar* bar = nullptr;
    PlayerWindows::Hooks hooks;
    FakeWindow* main = nullptr;
    FakeWindow* mini = nullptr;
    Artwork::Rect screen{0, 0, 1440, 900};
    // The position is an offset between the window's centre and the screen's, not a corner, so 0,
    // 0 means centred; the size is that of the window itself.
    Data::PreferenceRect stored{0, 0, 830, 525};
    int writes = 0;
};

// Writes values into one view through the bridge, switches, and reads them from the other view,
// first to the mini player, then back to the bar, then to the technical page.
TEST_F(PlayerViews, SwitchingKeepsWhatTheViewShowedBothWays)
{
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    FakeWindows f;
    PlayerWindows windows(&f.mainWidget, f.bar, std::make_shared<TransportActions>(), f.hooks);
    // With 100 frames per second the expected texts are easy to follow: frame 6500 is 65 seconds,
    // shown as 01:05, and frame 7500 below is 75 seconds, shown as 01:15.
    f.bridge.viewState.frameRate = 100;
    f.bridge.setTransportEnabled(63);
    f.bridge.setPlayState(2);
    f.bridge.viewState.viewController->setTrackTitle("Aria");
    f.bridge.viewState.viewController->setVolumeValue(0.5, 0.5);
    f.bridge.setDuration(30000, 300);
    f.bridge.setPosition(6500);

    windows.switchToMiniPlayer();
    ASSERT_TRUE(windows.isShowingMiniPlayer());
    EXPECT_FALSE(f.main->visible) << "the main window goes";
    EXPECT_TRUE(f.mini->visible);
    auto* page = dynamic_cast<MiniPlayerNormalPage*>(windows.page());
    ASSERT_NE(page, nullptr) << "the normal page by default";
    // The switch also changes where the bridge writes: from here on its current view is the page,
    // and the bar receives nothing until the way back.
    EXPECT_EQ(f.bridge.currentView().get(), static_cast<Controller::TransportView*>(page));
    EXPECT_EQ(lineText(child(page, "trackTitle")), "Aria");
    EXPECT_EQ(child<QLabel>(page, "playingPositionLabel")->text(), "01:05");
    EXPECT_DOUBLE_EQ(child<VolumeSlider>(page, "audioVolumeSlider")->doubleValue(), 0.5);
    EXPECT_TRUE(child(page, "playPauseButton")->isEnabled());
    EXPECT_TRUE(page->lockPulse().paused()) << "the paused mark comes with the switch";

    // What changes meanwhile is the page's; back in the main window the bar has it.
    f.bridge.setPosition(7500);
    f.bridge.viewState.viewController->setTrackTitle("Sarabande");
    // The same call works in both directions. While the mini player is showing, it returns to the
    // main window.
    windows.switchToMiniPlayer();
    EXPECT_FALSE(windows.isShowingMiniPlayer());
    EXPECT_TRUE(f.main->visible);
    EXPECT_EQ(f.bridge.currentView().get(), static_cast<Controller::TransportView*>(f.bar));
    EXPECT_EQ(lineText(child(f.bar, "trackTitle")), "Sarabande");
    EXPECT_EQ(child<QLabel>(f.bar, "playingPositionLabel")->text(), "01:15");

    // The technical page the same way, its switch on and no full-screen button.
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 1);
    // The stored default and the bridge's own flag are set together, so that both agree on the
    // page to open.
    f.bridge.miniPlayerInTechMode = true;
    windows.switchToMiniPlayer();
    ASSERT_NE(dynamic_cast<MiniPlayerTechPage*>(windows.page()), nullptr);
    EXPECT_TRUE(windows.miniPlayer()->techSideButton()->isChecked());
    // isHidden reads the button's own state. isVisible would depend on the window too, and here
    // only a fake window is shown, not the real one.
    EXPECT_TRUE(windows.miniPlayer()->maximizeButton()->isHidden());
    EXPECT_FALSE(windows.miniPlayer()->helpButton()->isHidden()) << "the technical page brings the help button";
    EXPECT_EQ(lineText(child(windows.page(), "trackTitle")), "Sarabande");
    windows.switchToMiniPlayer();
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
}

// The first table covers opening, from a stored offset to a frame on the screen; the second covers
// returning, from a frame back to what is stored.
TEST_F(PlayerViews, TheMiniPlayerOpensAtItsPlaceAndKeepsItByTheRules)
{
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    // Where it opens: the stored offset from the screen's centre, centred when outside.
    struct Place {
        const char* name;
        Data::PreferenceRect stored;
        Artwork::Rect screen;
        Artwork::Rect frame;
    };
    const Place places[] = {
        {"no place stored: centred", {0, 0, 830, 525}, {0, 0, 1440, 900}, {305, 187.5, 830, 525}},
        {"100 points right of the centre", {100, 0, 830, 525}, {0, 0, 1440, 900}, {405, 187.5, 830, 525}},
        {"100 right on a screen of another size", {100, 0, 830, 525}, {0, 0, 1920, 1080}, {645, 277.5, 830, 525}},
        {"a place off a smaller screen: centred", {500, 0, 830, 525}, {0, 0, 1024, 768}, {97, 121.5, 830, 525}},
        {"a screen that does not start at 0", {0, 50, 400, 300}, {1440, 0, 1280, 1024}, {1880, 412, 400, 300}},
    };
    for (const Place& c : places) {
        FakeWindows f;
        f.stored = c.stored;
        f.screen = c.screen;
        PlayerWindows windows = f.make();
        windows.switchToMiniPlayer();
        EXPECT_EQ(f.mini->frame(), c.frame) << c.name;
        windows.switchToMiniPlayer();
    }

    // What is kept at the return: the offset and the size, nothing in full screen or zoomed
    // on the normal page; on the technical page the offset alone.
    struct Keep {
        const char* name;
        bool technical, zoomed;
        std::optional<Data::PreferenceRect> kept;
    };
    const Keep keeps[] = {
        {"moved on the normal page", false, false, Data::PreferenceRect{-420, -250, 600, 400}},
        {"zoomed on the normal page", false, true, std::nullopt},
        {"moved on the technical page: the size stays", true, false, Data::PreferenceRect{-420, -250, 830, 525}},
        {"zoomed on the technical page", true, true, Data::PreferenceRect{-420, -250, 830, 525}},
    };
    for (const Keep& c : keeps) {
        Util::UserDefaults::setInteger("MiniPlayerInTechMode", c.technical ? 1 : 0);
        FakeWindows f;
        f.bridge.miniPlayerInTechMode = c.technical;
        PlayerWindows windows = f.make();
        windows.switchToMiniPlayer();
        // The centre of this frame is at 300, 200 and that of the screen at 720, 450, which gives
        // the offset of -420, -250 in the table. The technical page keeps the stored 830 by 525 in
        // place of this 600 by 400.
        f.mini->setFrame({0, 0, 600, 400});
        f.mini->zoomed = c.zoomed;
        // Reset after opening and moving, so that only a write made by the return itself is
        // counted.
        f.writes = 0;
        windows.switchToMiniPlayer();
        if (c.kept) {
            EXPECT_EQ(f.writes, 1) << c.name;
            EXPECT_EQ(f.stored, *c.kept) << c.name;
        } else {
            EXPECT_EQ(f.writes, 0) << c.name;
        }
    }
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
}

// The main window comes back from the mini player where it was, its decorations included on
// the screen: moved onto it where it lay partly past it or the screen shrank meanwhile, shrunk
// where it is larger; left to the window manager when it was zoomed, in full screen or never
// shown (a start on the mini player). Places in y-up points; the title bar is above the frame.
TEST_F(PlayerViews, TheMainWindowComesBackWhereItWasOnTheScreen)
{
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    // The decorations take 1 point at each side, 20 above and 5 below. On a screen of 1600 by 1000
    // the highest place for an 800 high window is therefore 1000 - 20 - 800 = 180, and the
    // furthest right for a 1280 wide one is 1600 - 1 - 1280 = 319.
    const WindowMargins decorated{1, 20, 1, 5};
    struct Case {
        const char* name;
        Artwork::Rect frame;
        WindowMargins margins;
        Artwork::Rect screen;
        Artwork::Rect expected;
    };
    const Case cases[] = {
        {"on the screen: where it was", {318, 20, 1280, 800}, decorated, {0, 0, 1600, 1000}, {318, 20, 1280, 800}},
        {"partly past the left edge", {-400, 100, 1280, 800}, decorated, {0, 0, 1600, 1000}, {1, 100, 1280, 800}},
        {"its title bar past the top", {100, 190, 1280, 800}, decorated, {0, 0, 1600, 1000}, {100, 180, 1280, 800}},
        {"past the bottom right", {600, -100, 1280, 800}, decorated, {0, 0, 1600, 1000}, {319, 5, 1280, 800}},
        {"a screen grown smaller", {318, 20, 1280, 800}, decorated, {0, 0, 1024, 768}, {1, 5, 1022, 743}},
        {"no window manager", {-10, -10, 941, 385}, {}, {0, 0, 1600, 1000}, {0, 0, 941, 385}},
        {"a screen that does not start at 0", {100, 100, 800, 600}, decorated, {1600, 0, 1280, 1024},
         {1601, 100, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes and returns the frame without its decorations, and the margins only
        // narrow the room left for it. On the 1024 by 768 screen that leaves 1022 by 743, starting
        // at 1, 5.
        EXPECT_EQ(windowFrameOnScreen(c.frame, c.margins, c.screen), c.expected);
    }

    // The first three flags describe the main window at the moment it is left, and `placed` says
    // whether its old position is to be restored on return.
    struct Leaving {
        const char* name;
        bool shown, zoomed, fullScreen;
        bool placed;
    };
    const Leaving leavings[] = {
        {"shown", true, false, false, true},
        {"zoomed", true, true, false, false},
        {"in full screen", true, false, true, false},
        {"never shown", false, false, false, false},
    };
    for (const Leaving& c : leavings) {
        SCOPED_TRACE(c.name);
        FakeWindows f;
        f.screen = {0, 0, 1600, 1000};
        PlayerWindows windows = f.make();
        f.main->screen = f.screen;
        f.main->visible = c.shown;
        f.main->zoomed = c.zoomed;
        f.main->fullScreen = c.fullScreen;
        f.main->decorations = decorated;
        // Deliberately partly off the screen: a restored window ends up at x 1, after the left
        // margin. That differs both from this place and from the one the window manager chooses
        // below, so the result shows which rule was used.
        f.main->setFrame({-400, 100, 1280, 800});
        windows.switchToMiniPlayer();
        // Meanwhile the window manager placed it elsewhere, as it does a window shown again.
        f.main->setFrame({160, 100, 1280, 800});
        windows.switchToMiniPlayer();
        EXPECT_TRUE(f.main->visible);
        // Without restoring, the frame must be exactly the one set in between, so the return may
        // not move the window at all.
        const Artwork::Rect expected = c.placed ? Artwork::Rect{1, 100, 1280, 800} : Artwork::Rect{160, 100, 1280, 800};
        EXPECT_EQ(f.main->frame(), expected);
    }
}

// The mini player's help button: shown with the technical page only, its popup beside the
// window with its text, opened once, and gone with the window, the page or the return.
TEST_F(PlayerViews, TheMiniPlayersHelpOpensBesideItAndClosesWithIt)
{
    // Looks through all top-level widgets of the application, because a second popup opened by
    // mistake would not be reachable through the button.
    const auto openPopups = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "helpPopup" && w->isVisible()) ++n;
        return n;
    };
    const char* key = "InAppHelp_AudioSettings_Mini_Technical_Player";
    const QString text = QString::fromStdString(Util::localizedString(key, true));
    // A lookup that gives back its own key is taken as a missing text. Without this check the
    // comparison with the popup's label could pass on the bare key.
    ASSERT_NE(text, QString::fromLatin1(key)) << "the help text is missing";

    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 1);
    FakeWindows f;
    f.bridge.miniPlayerInTechMode = true;
    // The popup's expected width comes from this size: a quarter of 800 is 200.
    f.mainWidget.resize(800, 500);
    PlayerWindows windows = f.make();
    windows.switchToMiniPlayer();
    MiniPlayerWindow* mini = windows.miniPlayer();
    HelpButton* help = mini->helpButton();
    EXPECT_EQ(help->helpResource, key);
    // The switch showed only the fake window, so the real one is placed and shown here. It must be
    // exposed before the clicks, since the button has to be visible on the screen to take them and
    // the popup is positioned from the window's geometry.
    mini->setGeometry(100, 100, 300, 200);
    mini->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
    ASSERT_TRUE(help->isVisible());

    QTest::mouseClick(help, Qt::LeftButton);
    QWidget* popup = help->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(child<QLabel>(popup, "helpText")->text(), text);
    EXPECT_EQ(popup->width(), 200) << "a quarter of the main window's width";
    // Right of the mini player, pushed left only to stay on the screen; centred on it.
    const QRect frame = mini->frameGeometry();
    const QRect visible = mini->screen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the first one
    // outside: a frame from 100 that is 300 wide has right() 399 and the popup starts at 400. The
    // second value is the furthest right at which the whole popup still fits on the screen.
    EXPECT_EQ(popup->x(), std::min(frame.right() + 1, visible.right() + 1 - popup->width()));
    // Centres are whole pixels, so an odd and an even height can differ by one.
    EXPECT_LE(std::abs(popup->geometry().center().y() - frame.center().y()), 1);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(help->popup(), popup);
    EXPECT_EQ(openPopups(), 1) << "pressed again while it shows";

    // `buttonHidden` is the button's own state afterwards. Hiding or closing the window leaves it
    // alone, whereas changing to the normal page hides the button itself.
    struct Away {
        const char* name;
        std::function<void()> run;
        bool buttonHidden;
    };
    // The close button has to be last: it ends the mini player, which the check after the loop
    // relies on. The window and its button are still read after that click.
    const Away aways[] = {
        {"the window hidden", [&] { mini->hide(); }, false},
        {"the normal page", [&] { windows.switchMiniPlayerToTech(false); }, true},
        {"the close button", [&] { mini->closeButton()->click(); }, false},
    };
    for (const Away& a : aways) {
        // Brings back what the previous row took away, here the window and below it the technical
        // page, so each row starts with a help button that can be clicked.
        if (!mini->isVisible()) {
            mini->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(mini)) << a.name;
        }
        if (!help->isVisible()) windows.switchMiniPlayerToTech(true);
        QTest::mouseClick(help, Qt::LeftButton);
        ASSERT_NE(help->popup(), nullptr) << a.name;
        a.run();
        // The button must forget the popup as well as close it; a pointer left behind would make
        // the next press believe that it is still open.
        EXPECT_EQ(help->popup(), nullptr) << a.name;
        EXPECT_EQ(openPopups(), 0) << a.name;
        EXPECT_EQ(help->isHidden(), a.buttonHidden) << a.name;
    }
    EXPECT_FALSE(windows.isShowingMiniPlayer());
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
}

// A change to or from full screen is not immediate: the fake keeps it pending until the test
// completes it. This makes it possible to look at the state in between, where the order of the
// steps matters.
TEST_F(PlayerViews, FullScreenIsLeftBeforeTheTechnicalPageAndBeforeTheWindowGoes)
{
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    FakeWindows f;
    PlayerWindows windows = f.make();
    windows.switchToMiniPlayer(true);
    ASSERT_TRUE(f.mini->fullScreenPending) << "asked for full screen";
    f.mini->finishFullScreenChange();
    EXPECT_TRUE(windows.miniPlayer()->maximizeButton()->isChecked());
    f.writes = 0;
    // The page switch leaves full screen first; the frame is not stored in full screen.
    windows.miniPlayer()->switchPage(true);
    // Leaving has been asked for but is not complete yet, while the page below is already the
    // technical one. The switch does not wait for the window.
    EXPECT_TRUE(f.mini->fullScreenPending);
    EXPECT_EQ(f.writes, 0);
    EXPECT_NE(dynamic_cast<MiniPlayerTechPage*>(windows.page()), nullptr);
    f.mini->finishFullScreenChange();
    // Back to the normal page, because the technical one has no full-screen button and the second
    // part needs full screen again.
    windows.miniPlayer()->switchPage(false);
    // Closing in full screen: the window goes once the change is complete, not before.
    windows.miniPlayer()->toggleFullscreen();
    f.mini->finishFullScreenChange();
    ASSERT_TRUE(f.mini->fullScreen);
    // The fake is read after the return to the main window, so whoever owns it must keep it alive
    // until its change is complete.
    FakeWindow* closing = f.mini;
    windows.switchToMiniPlayer();
    // The main window does not wait for the other: for a moment both are visible, and the mini
    // player goes only when its change has finished.
    EXPECT_TRUE(f.main->visible);
    EXPECT_TRUE(closing->visible) << "still in full screen";
    closing->finishFullScreenChange();
    EXPECT_FALSE(closing->visible);
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
}

// Checks the two tables as plain functions first and then the window that uses them, including its
// texts and pictures of each knob.
TEST_F(PlayerViews, TheCdWindowsKnobAndKeysFollowTheirTables)
{
    struct Knob {
        unsigned bits;
        bool shown;
        const char* knob;  // after a blue one
    };
    const Knob knobs[] = {
        {3, true, "CvlUltra_PlayerWin_volume_knob_red"},    // bit 1 wins over bit 2
        {2, true, "CvlUltra_PlayerWin_volume_knob_blue"},
        {4, true, "CvlUltra_PlayerWin_volume_knob_green"},  // the software volume
        {8, true, "CvlUltra_PlayerWin_volume_knob_blue"},   // no colour of its own: unchanged
        {0, false, "CvlUltra_PlayerWin_volume_knob_blue"},
    };
    for (const Knob& k : knobs) {
        // The second argument is the knob in use so far. It comes back for bits without a colour
        // of their own and also for 0, where the knob is hidden and only the socket changes.
        const CdKnob shown = cdKnobFor(k.bits, "CvlUltra_PlayerWin_volume_knob_blue");
        EXPECT_EQ(shown.shown, k.shown) << k.bits;
        EXPECT_STREQ(shown.knob, k.knob) << k.bits;
        EXPECT_STREQ(shown.socket, k.shown ? "CvlUltra_PlayerWin_volume_hole" : "CvlUltra_PlayerWin_volume_hole_off");
    }
    // The play and stop keys have an "_on" image even when they are not on, and play has a
    // separate pressed one. Shuffle and repeat follow `on`, and a press on shuffle shows its "_on"
    // image too.
    struct Key {
        std::uint64_t style;
        bool on, pressed;
        const char* image;
    };
    const Key keys[] = {
        {1, false, false, "CvlUltra_PlayerWin_play_on"},     {1, false, true, "CvlUltra_PlayerWin_play_pressed"},
        {3, false, false, "CvlUltra_PlayerWin_stop_on"},     {6, false, false, "CvlUltra_PlayerWin_shuffle_off"},
        {6, false, true, "CvlUltra_PlayerWin_shuffle_on"},   {6, true, false, "CvlUltra_PlayerWin_shuffle_on"},
        {7, true, false, "CvlUltra_PlayerWin_repeat_on"},    {7, false, false, "CvlUltra_PlayerWin_repeat_off"},
    };
    for (const Key& k : keys) EXPECT_STREQ(cdButtonImage(k.style, k.on, k.pressed), k.image) << k.style;
    // An unknown style has no image, so a caller has to be ready for a null pointer.
    EXPECT_EQ(cdButtonImage(9, false, false), nullptr);

    // The info line takes the title's place; the window answers it, also when empty.
    CdPlayerWindow window(nullptr);
    window.setTrackTitle("Aria");
    window.setAlbumLinks(linksOf({"Goldberg Variations"}));
    EXPECT_EQ(window.infoLine(), "");
    // An info line without a value still takes over: the title is emptied and the album and artist
    // lines are hidden, although a title and an album were set before.
    window.showInfoLine(std::nullopt);
    EXPECT_EQ(lineText(child(&window, "trackTitle")), "");
    EXPECT_TRUE(child(&window, "trackAlbum")->isHidden());
    EXPECT_TRUE(child(&window, "trackArtists")->isHidden());
    // Driven by a bridge of its own: the knob by the output's control, the remaining time.
    Controller::TransportBarBridge bridge(std::shared_ptr<Controller::TransportView>(&window, [](Controller::TransportView*) {}));
    bridge.viewState.frameRate = 100;
    bridge.showRemainingTime = true;
    bridge.setTransportEnabled(63);
    bridge.setPlayState(1);
    window.setTrackTitle("Goldberg Variations, BWV 988: Aria");
    window.setAlbumLinks(linksOf({"Goldberg Variations"}));
    window.setArtistLinks(linksOf({"Glenn Gould"}));
    // At 100 frames per second the track lasts 3800 seconds and the position is 75, so 3725
    // remain. That is 62 minutes and 5 seconds, and the minutes run past 59 without turning into
    // hours.
    bridge.setDuration(100 * 3800, 3800);
    bridge.setPosition(100 * 75);
    EXPECT_EQ(child<QPushButton>(&window, "playingDurationButton")->text(), "-62:05");
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto& [bits, name] : std::initializer_list<std::pair<unsigned, const char*>>{
             {3, "player-cd-knob-red.png"}, {4, "player-cd-knob-green.png"}, {0, "player-cd-knob-hidden.png"}}) {
        window.setVolumeControl(bits);
        EXPECT_EQ(window.knobShown(), bits != 0);
        ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString((folder / name).string()), "PNG")) << name;
    }
}

// Each menu entry keeps its own copy of the action: the item tree may go at once.
TEST_F(PlayerViews, AMenuBuiltFromItemsOutlivesThem)
{
    // The actions add 1, 10 and 100, so the sum tells which of them ran: 11 means the plain entry
    // and the one in the folder, each once. The counter is declared outside the inner block
    // because the copied actions still refer to it after the items are gone.
    int added = 0;
    QMenu menu;
    {
        std::vector<Controller::MenuItem> items;
        items.emplace_back("Add to Playlist", [&] { ++added; });
        Controller::MenuItem folder;
        folder.title = "Folder";
        folder.children.emplace_back("Road Trip", [&] { added += 10; });
        items.push_back(folder);
        items.push_back(Controller::MenuItem::separatorItem());
        Controller::MenuItem off("Disabled", [&] { added += 100; });
        off.enabledWhen = [] { return false; };
        items.push_back(off);
        fillMenu(menu, items);
    }
    const auto actions = menu.actions();
    // Counts the top level only: the plain entry, the folder, the separator and the disabled one.
    // The folder's own entry is in its submenu.
    ASSERT_EQ(actions.size(), 4);
    actions[0]->trigger();
    ASSERT_NE(actions[1]->menu(), nullptr);
    actions[1]->menu()->actions().front()->trigger();
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_EQ(added, 11);
}

// The bar under the real bridge, scripted as the player writes it: stopped, playing and paused,
// light and dark, normal and large; the two mini-player pages with their signal path.
TEST_F(PlayerViews, ScreenshotsInTheBuildFolder)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    // The assertion leaves only this lambda, not the test, so a picture that cannot be written is
    // reported and the remaining ones are still made.
    const auto save = [&](QWidget& w, const std::string& name) {
        const QImage image = w.grab().toImage();
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
    };
    // Each pair holds the lowest and highest value of one column, here mirrored around zero. The
    // height moves between 0.2 and 0.9, so the drawn wave has no empty places and does not reach
    // the full range.
    std::vector<std::pair<double, double>> wave(10000);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double a = 0.2 + 0.7 * std::fabs(std::sin(double(i) / 300));
        wave[i] = {-a, a};
    }
    // `wave` is moved from and must not be used after this. The shared data is const, so all the
    // bars in the loops can draw from the same copy.
    const auto waveform = std::make_shared<const std::vector<std::pair<double, double>>>(std::move(wave));
    for (const auto appearance : {Appearance::Light, Appearance::Dark})
        for (const bool large : {false, true}) {
            // The look, the dark mode and the font setting are all changed before the bar is
            // constructed, so that it is built under the combination its picture is named after.
            applyLook(appearance, large);
            Theme::setDarkModeEnabled(appearance == Appearance::Dark);
            Util::UserDefaults::setInteger("UseLargeFont", large ? 1 : 0);
            const std::string suffix =
                std::string(appearance == Appearance::Dark ? "-dark" : "-light") + (large ? "-large" : "");
            TransportBar bar(nullptr);
            bar.resize(1280, 90);
            Controller::TransportBarBridge bridge(
                std::shared_ptr<Controller::TransportView>(&bar, [](Controller::TransportView*) {}));
            bridge.setTransportEnabled(63);
            bridge.setPlayState(0);
            bridge.viewState.frameRate = 0;
            bridge.setDuration(0, 0);
            bridge.setPosition(0);
            save(bar, "player-bar-stopped" + suffix + ".png");
            bridge.viewState.frameRate = 44100;
            bridge.showRemainingTime = false;
            // The bridge's current view, which is the bar here. Texts that the bridge does not
            // work out itself are written directly into it.
            auto& view = *bridge.viewState.viewController;
            view.setTrackActive(true);
            bridge.setPlayState(1);
            view.setTrackTitle("Goldberg Variations, BWV 988: Aria");
            view.setAlbumLinks(linksOf({"Goldberg Variations"}));
            view.setComposerLinks(linksOf({"Johann Sebastian Bach"}));
            view.setArtistLinks(linksOf({"Glenn Gould"}));
            view.setTechnicalInfo("FLAC | 24/96kHz Stereo");
            view.setDeviceRateText("To device: PCM 24 / 96");
            view.setVolumeValue(0.7, 0.7);
            view.setVolumeText("70%");
            view.setVolumeEnabled(true);
            view.setWaveform(waveform);
            bridge.setWaveformDisplay(true);
            bridge.setDuration(44100 * 195, 195);
            bridge.setPosition(44100 * 65);
            EXPECT_EQ(child<QLabel>(&bar, "playingPositionLabel")->text(), "01:05");
            bridge.showRemainingTime = true;
            // The flag is a plain member and setting it redraws nothing, so the position is set
            // again to have the text rewritten. Of 195 seconds 65 have passed, and the 130 left
            // are shown as -02:10.
            bridge.setPosition(44100 * 65);
            EXPECT_EQ(child<QPushButton>(&bar, "playingDurationButton")->text(), "-02:10");
            save(bar, "player-bar-playing" + suffix + ".png");
            bridge.setPlayState(2);
            save(bar, "player-bar-paused" + suffix + ".png");
        }
    // The pages, dark and normal.
    applyLook(Appearance::Dark, false);
    Theme::setDarkModeEnabled(true);
    Util::UserDefaults::setInteger("UseLargeFont", 0);
    for (const bool technical : {false, true}) {
        MiniPlayerWindow window;
        TransportControls* page = technical ? static_cast<TransportControls*>(new MiniPlayerTechPage(nullptr))
                                            : new MiniPlayerNormalPage(nullptr);
        window.setPage(page);
        window.resize(830, technical ? 625 : 525);
        // Declared after the window, so it is destroyed first and does not outlive the page it
        // points to.
        Controller::TransportBarBridge bridge(
            std::shared_ptr<Controller::TransportView>(page, [](Controller::TransportView*) {}));
        bridge.viewState.frameRate = 44100;
        bridge.setTransportEnabled(63);
        page->setTrackActive(true);
        bridge.setPlayState(1);
        page->setTrackTitle("Goldberg Variations, BWV 988: Aria");
        page->setAlbumLinks(linksOf({"Goldberg Variations"}));
        page->setArtistLinks(linksOf({"Glenn Gould"}));
        bridge.setDuration(44100 * 195, 195);
        bridge.setPosition(44100 * 65);
        if (auto* tech = dynamic_cast<MiniPlayerTechPage*>(page)) {
            Controller::SignalPathTexts path;
            path.loading = "FLAC\n24 / 96 > PCM\n64 / 96";
            path.processing = "PCM\n64 / 96";
            path.upsampling = "PCM\n64 / 192";
            path.volumeLevelling = "-- / --";
            path.volumeControl = "PCM\n64 / 192";
            path.upsamplingActive = true;
            path.softwareVolumeActive = true;
            tech->showSignalPath(path);
            tech->showDeviceInput("PCM\n24 / 192", "PCM\n24 / 192");
            // The device volume does nothing, the software volume acts: the two flags differ.
            tech->showVolumes(0, -3, true);
            EXPECT_EQ(child<QLabel>(tech, "upsamplingTitleState")->text(), "PCM\n64 / 192");
            EXPECT_EQ(child<QLabel>(tech, "upsamplingTitle")->palette().color(QPalette::WindowText),
                      qColor(stepTitleColour(true)))
                << "an active step in the active colour";
            // The processing step was not marked active in the path above, so its title must have
            // the inactive colour. Together with the check before it, this shows that the colour
            // is chosen step by step.
            EXPECT_EQ(child<QLabel>(tech, "processingtitle")->palette().color(QPalette::WindowText),
                      qColor(stepTitleColour(false)));
            // After a theme reload the same rule holds.
            tech->reloadTheme();
            EXPECT_EQ(child<QLabel>(tech, "upsamplingTitle")->palette().color(QPalette::WindowText),
                      qColor(stepTitleColour(true)));
            EXPECT_EQ(child(tech, "audioSwVolumeSlider")->toolTip().toStdString(),
                      Util::localizedString("Tooltip_MiniPlayerTech_Volume_Bar_IN_On", true))
                << "the software slider's tooltip follows its own flag";
            // This label is placed on the page, while the audioVolumeDbLabel that the common
            // interface writes to is only a placeholder here. Colouring that one would change
            // nothing anyone can see.
            EXPECT_EQ(child<QLabel>(tech, "audioSwVolumeDbLabel")->palette().color(QPalette::WindowText),
                      qColor(stepStateColour(true)))
                << "the real label takes the colour";
        }
        // The page: the window's own band and corners are seen in the program's shots.
        save(*page, technical ? "player-mini-tech-offscreen.png" : "player-mini-normal-offscreen.png");
    }
    // The application's setup applies the light look only once per process, so it is applied again
    // here for the tests that run later.
    applyLook(Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

}  // namespace

}  // namespace TestFile_ui_PlayerViewsTest
