// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork-drawn buttons and views, offscreen: what each kind asks the artwork for (drawing,
// frame, flags) per state and theme, recorded at a real paint, and the few that draw more (the
// filter count's badge, the update button's background).

#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string>

namespace TestFile_ui_ArtworkButtonsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Artwork::Flags;
using Artwork::Rect;
using K = ArtworkKind;

namespace {

// Widgets need an application object, and the look set by `applyLook` outlives the test that set
// it, so this fixture handles both around each test. Tests may leave the look as they like, but
// one that depends on a particular look sets it itself.
class ArtworkButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::offscreenApplication(); }
    // Runs even after an ASSERT has ended a test early. The table test finishes in the light look,
    // and the update button's test sets none, so without this its colours would depend on which
    // test ran before.
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// Gets the drawings of one paint without showing the widget: `grab` renders it synchronously while
// the recorder is alive. The recorder has to exist before the grab, since it collects only what is
// drawn during its lifetime.
std::vector<StyleKitRecorder::Call> paintOnce(QWidget& w)
{
    StyleKitRecorder recorder;
    w.grab();
    // The recorder is local, so its list is copied into the result before the recorder goes away.
    return recorder.calls;
}

// The input half of a row, put on the button before it paints. `on` takes 1 for on, 0 for off and
// -1 for mixed; at 0 the button is not even made checkable.
struct Press {
    bool enabled = true, down = false;
    int on = 0;
};

// Name to `own` describe the button to build; `drawing` onwards is what the recorded call must
// hold. Rows are filled by position, so a new field belongs at the end with a default, as
// `alwaysDark` has, or each row must change.
struct Row {
    const char* name;
    K kind;
    QSize size;
    Press press;
    // Called for each row without a check, and an empty `std::function` would throw, so rows with
    // nothing to set pass `none`.
    std::function<void(ArtworkState&)> own;
    const char* drawing;
    // In the button's own coordinates, and it may reach outside them: a 30 by 20 stack-more button
    // draws a 30-point square, so its top is (20 - 30) / 2 = -5.
    Rect frame;
    // Flags expected in the call, not the button's state. Some kinds invert `pressed`: the mini
    // player's more button expects true at rest and false while held down.
    bool enabled, pressed, active;
    bool alwaysDark = false;
};

const Rect k20{0, 0, 20, 20};

}  // namespace

// Each kind's state table, in both themes: the dark-mode flag follows the theme (but for the badge
// drawn dark in both), the rest as the row says.
TEST_F(ArtworkButtonsTest, EachKindAsksTheArtworkForItsStateFace)
{
    const auto none = [](ArtworkState&) {};
    // Frames follow from the sizes. An inset of 6 turns 40 by 24 into 28 by 12 at (6, 6). The root
    // accessory's centred square is 24 wide and starts at x 8, so its 15-point plus sits at 8 +
    // 4.5 = 12.5 across and 4.5 down.
    const Row rows[] = {
        {"general settings: active only when on", K::generalSettings, {20, 20}, {true, false, 1}, none,
         "drawSettingsButton", k20, true, false, true},
        {"general settings mixed is not on", K::generalSettings, {20, 20}, {true, false, -1}, none,
         "drawSettingsButton", k20, true, false, false},
        {"vignettes pressed", K::headerVignettes, {20, 20}, {true, true, 0}, none, "drawHeaderVignettesButton", k20,
         true, true, false},
        {"settings close disabled", K::settingsClose, {20, 20}, {false, false, 0}, none, "drawSettingsClose", k20,
         false, false, false},
        {"lock on: closed lock, active from isPlaying", K::settingsLock, {20, 20}, {true, false, 1},
         [](ArtworkState& s) { s.isPlaying = true; }, "drawSettingsLock", k20, true, false, true},
        {"lock off: open lock, isPlaying off", K::settingsLock, {20, 20}, {true, false, 0}, none,
         "drawSettingsUnlock", k20, true, false, false},
        {"playlists delete: bounds inset by 2", K::playlistsDelete, {20, 20}, {true, true, 0}, none,
         "drawPlaylistsDelete", {2, 2, 16, 16}, true, true, false},
        {"mini player more at rest: pressed look", K::miniPlayerMore, {20, 20}, {true, false, 0}, none,
         "drawStackMore", k20, true, true, false},
        {"mini player more held down: normal look", K::miniPlayerMore, {20, 20}, {true, true, 0}, none,
         "drawStackMore", k20, true, false, false},
        {"stack more at rest: unpressed", K::stackMore, {20, 20}, {true, false, 0}, none, "drawStackMore", k20, true,
         false, false},
        {"stack more wide: a square as wide, centred vertically", K::stackMore, {30, 20}, {true, true, 0}, none,
         "drawStackMore", {0, -5, 30, 30}, true, true, false},
        {"plus as minus", K::settingsPlus, {20, 20}, {true, false, 0}, [](ArtworkState& s) { s.isMinus = true; },
         "drawSettingsMinusButton", k20, true, false, false},
        {"source accessory 40x24 root: 15-point plus in the centred square", K::sourceListAccessory, {40, 24},
         {true, false, 0}, [](ArtworkState& s) { s.rootItem = true; }, "drawSourcePlusButton", {12.5, 4.5, 15, 15},
         true, false, false},
        {"source accessory explorer: the bounds, active when selected", K::sourceListAccessory, {40, 24},
         {true, false, 0},
         [](ArtworkState& s) {
             // `rootItem` stays false here, which is what separates this row from the one above:
             // the frame is the full bounds instead of the small plus. With `on` at 0, the active
             // flag can come only from `selected`.
             s.iconType = 2;
             s.selected = true;
         },
         "drawSourceExplorerButton", {0, 0, 40, 24}, true, false, true},
        {"stack favourite follows the state", K::stackFavorite, {20, 20}, {true, false, 1}, none, "drawStackFavorite",
         k20, true, false, true},
        {"more arrow up when on", K::more, {20, 20}, {true, false, 1}, none, "drawMoreArrowUp", k20, true, false, false},
        {"more arrow down when off", K::more, {20, 20}, {true, false, 0}, none, "drawMoreArrowDown", k20, true, false,
         false},
        {"pane docked wins over right", K::playlistsPane, {20, 20}, {true, false, 0},
         [](ArtworkState& s) {
             // Both flags are set on purpose, to pin which one wins. The next two rows set
             // `isRight` alone and then neither, so the three together cover the order of the
             // choice.
             s.isDocked = true;
             s.isRight = true;
         },
         "drawPopupDockPopup", k20, true, false, false},
        {"pane right", K::playlistsPane, {20, 20}, {true, false, 0}, [](ArtworkState& s) { s.isRight = true; },
         "drawPopupDockRight", k20, true, false, false},
        {"pane left", K::playlistsPane, {20, 20}, {true, false, 0}, none, "drawPopupDockLeft", k20, true, false, false},
        {"new playlist on: active", K::playlistsAddNormal, {20, 20}, {true, false, 1}, none, "drawPlaylistsNormal", k20,
         true, false, true},
        {"album favourite overlay: active from favorite, not the state", K::albumFavorite, {20, 20}, {false, true, 0},
         [](ArtworkState& s) { s.favoriteFlag = true; }, "drawFavoriteAlbumOverlay", k20, true, true, true},
        {"header list pressed and on", K::headerList, {20, 20}, {true, true, 1}, none, "drawHeaderListButton", k20,
         true, true, true},
        {"filter with no filters: pressed is held down", K::headerFilter, {30, 20}, {true, true, 0}, none,
         "drawHeaderFilterButton", {0, 0, 30, 20}, true, true, false},
        {"filter with filters at rest: pressed look", K::headerFilter, {30, 20}, {true, false, 0},
         [](ArtworkState& s) { s.activeFilters = 3; }, "drawHeaderFilterButton", {0, 0, 30, 20}, true, true, false},
        {"filter with filters held down: unpressed", K::headerFilter, {30, 20}, {true, true, 0},
         [](ArtworkState& s) { s.activeFilters = 3; }, "drawHeaderFilterButton", {0, 0, 30, 20}, true, false, false},
        {"back", K::navBack, {20, 20}, {true, true, 0}, none, "drawNavPrevious", k20, true, true, false},
        {"metadata disclosure at rest: pressed look", K::metadataDisclosure, {20, 20}, {true, false, 1}, none,
         "drawDisclosure", k20, true, true, true},
        {"metadata disclosure held down: unpressed", K::metadataDisclosure, {20, 20}, {true, true, 0}, none,
         "drawDisclosure", k20, true, false, false},
        {"playlists shortcut: inset by 2", K::playlistsShortcut, {20, 20}, {true, false, 1}, none,
         "drawPlaylistsShortcut", {2, 2, 16, 16}, true, false, true},
        {"check updates: inset by 6", K::checkUpdates, {40, 24}, {false, false, 0}, none, "drawSettingsCheckUpdates",
         {6, 6, 28, 12}, false, false, false},
        {"settings switch disabled and on", K::settingsOnOff, {30, 16}, {false, false, 1}, none, "drawSettingsSwitch",
         {0, 0, 30, 16}, false, false, true},
        {"settings disclosure on", K::settingsDisclosure, {20, 20}, {true, false, 1}, none, "drawSettingsDisclosure",
         k20, true, false, true},
        {"plays-with badge: dark in both themes", K::playsWith, {60, 20}, {true, false, 0}, none,
         "drawPlaysWithCorvelane", {0, 0, 60, 20}, true, false, false, true},
        {"picto: always active", K::picto, {20, 20}, {true, true, 0}, none, "drawCorvelanePicto", k20, true, true, true},
        {"reload", K::reload, {20, 20}, {true, false, 0}, none, "drawReloadButton", k20, true, false, false},
    };
    for (const bool dark : {true, false}) {
        applyLook(dark ? Appearance::Dark : Appearance::Light, false);
        for (const Row& r : rows) {
            // A new button for each row and theme, so no state carries over from the row before.
            ArtworkButton b(r.kind);
            r.own(b.values);
            b.resize(r.size);
            b.setEnabled(r.press.enabled);
            b.setDown(r.press.down);
            // True for -1 as well as 1, so the mixed state reaches `setState` too.
            if (r.press.on) {
                b.setCheckable(true);
                b.setState(r.press.on);
            }
            const auto calls = paintOnce(b);
            // Exactly one drawing per paint. It must be an ASSERT, because the lines below read
            // `calls[0]`; a failure ends the whole test, while the EXPECTs let later rows run.
            ASSERT_EQ(calls.size(), 1u) << r.name;
            EXPECT_EQ(calls[0].drawing, r.drawing) << r.name;
            EXPECT_EQ(calls[0].frame, r.frame) << r.name;
            // The order is dark, enabled, pressed, active. For the plays-with badge in the light
            // theme the first is true || false, so it stays true.
            EXPECT_EQ(calls[0].flags, (Flags{r.alwaysDark || dark, r.enabled, r.pressed, r.active})) << r.name << " dark " << dark;
        }
    }
}

TEST_F(ArtworkButtonsTest, OnlyTheLargePlaysWithBadgeShowsThePointingHand)
{
    for (const auto& [kind, shape] : {std::pair{K::playsWith, Qt::PointingHandCursor}, std::pair{K::playsWithSmall, Qt::ArrowCursor},
                                      std::pair{K::reload, Qt::ArrowCursor}}) {
        // The button has no parent to inherit a cursor from, so a kind that sets none reads as the
        // arrow.
        ArtworkButton b(kind);
        EXPECT_EQ(b.cursor().shape(), shape) << artworkKindName(kind);
    }
}

TEST_F(ArtworkButtonsTest, TheViewsOfTheFamilyAskForTheirDrawing)
{
    // Unlike in `Row`, `enabled` is an input here, and the expected value is inside `flags`. The
    // two can differ: the inactive triangle is an enabled widget drawn disabled, and the search
    // background is a disabled one drawn enabled.
    struct ViewRow {
        const char* name;
        K kind;
        std::function<void(ArtworkState&)> own;
        bool enabled;
        const char* drawing;
        Flags flags;
    };
    const ViewRow rows[] = {
        {"triangle inactive draws disabled", K::settingsTriangle, [](ArtworkState& s) { s.isInactive = true; }, true,
         "drawSettingsTriangle", {true, false, false, false}},
        {"triangle rotated is active", K::settingsTriangle, [](ArtworkState& s) { s.isRotated = true; }, true,
         "drawSettingsTriangle", {true, true, false, true}},
        {"signal audit logo", K::signalAuditLogo, [](ArtworkState&) {}, true, "drawSignalAuditLogo",
         {true, true, true, false}},
        {"search background: enabled always, active as set", K::headerSearch, [](ArtworkState& s) { s.active = true; },
         false, "drawSearchField", {true, true, false, true}},
        {"filter values glass: the appearance alone", K::filterValues, [](ArtworkState&) {}, false, "drawFilterValues",
         {true, true, false, false}},
    };
    // One look is enough for these rows, which is why each expects true as its first flag.
    applyLook(Appearance::Dark, false);
    for (const ViewRow& r : rows) {
        ArtworkView v(r.kind);
        r.own(v.values);
        v.setEnabled(r.enabled);
        v.resize(40, 20);
        const auto calls = paintOnce(v);
        ASSERT_EQ(calls.size(), 1u) << r.name;
        EXPECT_EQ(calls[0].drawing, r.drawing) << r.name;
        EXPECT_EQ(calls[0].frame, (Rect{0, 0, 40, 20})) << r.name;
        EXPECT_EQ(calls[0].flags, r.flags) << r.name;
    }
}

// The count sits 5 points right of the centre line near the bottom edge, in its state's colour.
TEST_F(ArtworkButtonsTest, TheFilterButtonShowsItsCountInTheStateColour)
{
    using Theme::Colour;
    // The x is the centre line plus five: 30 / 2 + 5 = 20.
    EXPECT_EQ(headerFilterBadgeOrigin({0, 0, 30, 20}, -2), QPointF(20, 4));
    // State 1 gives the highlight colour; at state 0 the second argument chooses between the other
    // two. Both sides are looked up under the same look, so these lines hold in either theme.
    EXPECT_EQ(headerFilterBadgeColour(1, true), qColor(Colour::controlHighlighted));
    EXPECT_EQ(headerFilterBadgeColour(0, true), qColor(Colour::control));
    EXPECT_EQ(headerFilterBadgeColour(0, false), qColor(Colour::text));

    applyLook(Appearance::Light, false);
    ArtworkButton b(K::headerFilter);
    b.resize(30, 20);
    // Has to cover both grabs. Having filters also changes the button's face to its pressed look,
    // and that difference would otherwise be counted as ink outside the badge.
    StyleKitRecorder quiet;  // only the badge paints
    const QImage none = b.grab().toImage();
    b.setActiveFilters(3);
    const QImage three = b.grab().toImage();
    int inked = 0;
    // Reads the image as 30 by 20 pixels, which takes a device pixel ratio of 1.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            if (three.pixel(x, y) != none.pixel(x, y)) {
                ++inked;
                EXPECT_GE(x, 19) << "right of the centre line";
                EXPECT_GE(y, 8) << "in the lower half";
            }
    // Without this, two identical images would pass, since the position checks run only on pixels
    // that differ.
    EXPECT_GT(inked, 0);
}

TEST_F(ArtworkButtonsTest, TheUpdateButtonFillsItsRoundedBackgroundEvenWhenDisabled)
{
    using Theme::Colour;
    for (const bool enabled : {true, false}) {
        ArtworkButton b(K::checkUpdates);
        b.resize(60, 24);
        b.setEnabled(enabled);
        // Keeps the artwork out of the image, so the middle pixel at (30, 12) shows the background
        // fill and not the icon over it.
        StyleKitRecorder quiet;
        const QImage image = b.grab().toImage();
        EXPECT_EQ(image.pixelColor(30, 12), qColor(enabled ? Colour::settingsControlBg : Colour::panelBackground));
        EXPECT_NE(image.pixelColor(0, 0), qColor(enabled ? Colour::settingsControlBg : Colour::panelBackground))
            << "rounded corner";
    }
}

// A parent widget that can also start searches. `from` stays null until a search is started, so
// comparing it with the view proves both that the call came and who sent it.
struct Starter final : QWidget, SearchStarter {
    QWidget* from = nullptr;
    void startSearch(QWidget* sender) override { from = sender; }
};

TEST_F(ArtworkButtonsTest, TheSearchBackgroundStartsASearchAndRepaintsOnlyOnAChange)
{
    Starter root;
    root.resize(200, 40);
    auto* search = new HeaderSearchView(&root);
    search->setGeometry(10, 5, 150, 30);
    root.show();
    // A window not yet exposed gets no paint events, which would make the counts below
    // meaningless.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(root.from, search);

    // Delivers the paints still pending from the show and the click before the counter exists, so
    // they are not counted.
    QCoreApplication::processEvents();
    Testing::PaintCounter counter(search);
    search->setActive(false);
    // Repaints are queued, not immediate. Without this the zero below would hold even if the call
    // had asked for one.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "the same value";
    search->setActive(true);
    QCoreApplication::processEvents();
    // At least one, because how many paint events a single change brings is not fixed.
    EXPECT_GE(counter.paints, 1);
}

}  // namespace TestFile_ui_ArtworkButtonsTest
