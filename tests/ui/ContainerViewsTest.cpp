// SPDX-License-Identifier: GPL-3.0-or-later
// The interface's containers and small views, offscreen with a pinned font: the titled box's gap
// and the room it keeps for its title, the room toggle, the sidebar shortcut cell under a resting
// pointer, the flat background views (round corners, focus clearing, the line keys of an edited
// field, the double click), the rating stars, the corner square of a scroll area, and a grid that
// leaves the space bar to the window's play key.

#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/OverlayViews.h"
#include "ui/controls/SettingsBox.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TitledBox.h"
#include "ui/controls/ViewWithBackground.h"
#include "ui/kit/Look.h"
#include "ui/kit/RoomToggle.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

namespace TestFile_ui_ContainerViewsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

// These tests share one piece of process-wide state, the applied look. Each starts from the dark
// look whatever ran before it, so a test that switches to light needs no clean-up of its own.
class ContainerViewsTest : public ::testing::Test {
protected:
    // The application has to exist before anything else, since Qt cannot build a widget without
    // one.
    void SetUp() override
    {
        Testing::offscreenApplication();
        applyLook(Appearance::Dark, false);
    }
    // The round-corner and theme-reload tests end in the light theme. Going back to dark here
    // keeps that from reaching tests outside this fixture in the same process.
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// Flattens a path to the coordinates of its elements in drawing order. The element type is
// dropped, so a move and a line to the same place look alike, and a curve would add its control
// points.
std::vector<QPointF> pointsOf(const QPainterPath& path)
{
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

}  // namespace

TEST_F(ContainerViewsTest, TheTitledBoxLeavesAGapForItsTitleInTheTopLine)
{
    struct Case {
        const char* name;
        QSizeF title;
        // Expected x where the top line resumes after the title: the title's width plus 12, so 40
        // gives 52 and 200 gives 212.
        double gapEnd;
    };
    const Case cases[] = {
        {"a short title", {40, 14}, 52},
        {"a title wider than the box: the last segment runs past the right edge", {200, 14}, 212},
    };
    for (const Case& c : cases) {
        // The path runs as one open stroke: from the gap's left end to the left edge, down, along
        // the bottom, up the right side and back left to the gap's right end. With the 200 wide
        // title that last segment goes from 149.5 out to 212 instead of back.
        const auto points = pointsOf(titledBoxFrame({0, 0, 150, 80}, 1, c.title));
        // Fatal on purpose: the checks below index up to points[5].
        ASSERT_EQ(points.size(), 6u) << c.name;
        const double top = 80 - 7.5;
        EXPECT_EQ(points[0], QPointF(8, top)) << c.name;
        EXPECT_EQ(points[1], QPointF(0.5, top)) << c.name;
        EXPECT_EQ(points[2], QPointF(0.5, 0.5)) << c.name;
        EXPECT_EQ(points[3], QPointF(149.5, 0.5)) << c.name;
        EXPECT_EQ(points[4], QPointF(149.5, top)) << c.name;
        EXPECT_EQ(points[5], QPointF(c.gapEnd, top)) << c.name;
    }
}

// The content's room below the title follows the title as soon as it is set: nothing has been
// painted yet, and a paint never changes the layout.
TEST_F(ContainerViewsTest, TheTitledBoxKeepsItsContentBelowTheTitleFromTheMomentItIsSet)
{
    TitledBox box;
    auto* content = new QVBoxLayout(&box);
    // The box is told which layout it encloses before the title is set, so that setTitle has
    // margins to adjust.
    box.setEnclosedLayout(content);
    const QFont font = themeFont(3);
    box.setTitle(QStringLiteral("Output"), font, qColor(Colour::text));
    const double th = measuredText(font, QStringLiteral("Output")).height();
    // The expected margin is the measured text height plus 8, rounded. It is checked before any
    // show, resize or grab, so a box that waited for its first paint to set it would fail here.
    EXPECT_EQ(content->contentsMargins().top(), int(std::lround(th + 8)));
    // Red stands out from the dark look, so the samples below can recognise the line by its red
    // channel.
    box.setBorderColor(QColor(Qt::red));
    box.resize(150, 80);
    const int before = content->contentsMargins().top();
    box.grab();
    EXPECT_EQ(content->contentsMargins().top(), before) << "painting leaves the layout alone";
    // The gap: the top line is there left of x + 8 and right of the title, not above the title.
    const QImage image = box.grab().toImage();
    // Image rows count downwards, so the line is at half the title's height: for a title 14 high,
    // row 7, which matches the 7.5 from the upper edge in the frame test.
    const int topRow = int(std::lround(th / 2));
    EXPECT_GT(image.pixelColor(4, topRow).red(), 150);
    EXPECT_GT(image.pixelColor(140, topRow).red(), 150);
}

TEST_F(ContainerViewsTest, TheRoomToggleKeepsItsPriorityAndAppliesIt)
{
    QWidget parent;
    auto* piece = new QWidget(&parent);
    // isVisible() is false for a child whose parent is hidden, so without this every visibility
    // case would read false.
    parent.show();
    struct Case {
        RoomToggle::Effect effect;
        int priority;
        bool visible;
        // The maximum height or width expected afterwards; -1 marks a visibility case, where no
        // size is compared.
        int size;
    };
    // Priorities of 990 and above put the effect in force and 1 takes it out. A height toggle out
    // of force squeezes the piece to 0 but leaves it visible, unlike a visibility toggle, which
    // hides it.
    const Case cases[] = {
        {RoomToggle::Effect::visibility, 999, true, -1},
        {RoomToggle::Effect::visibility, 1, false, -1},
        {RoomToggle::Effect::visibility, 990, true, -1},
        {RoomToggle::Effect::height, 995, true, 30},
        {RoomToggle::Effect::height, 1, true, 0},
        {RoomToggle::Effect::width, 999, true, 30},
    };
    for (const Case& c : cases) {
        // One piece serves all the cases, so what the previous toggle did has to be undone: the
        // second case leaves it hidden and the fourth leaves it a maximum height of 30.
        piece->show();
        piece->setMinimumSize(0, 0);
        piece->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // No setter is called after this, so the constructor itself must apply the effect.
        RoomToggle toggle(piece, c.priority, c.effect, 30);
        EXPECT_EQ(toggle.priority(), c.priority);
        EXPECT_EQ(piece->isVisible(), c.visible) << c.priority;
        if (c.effect == RoomToggle::Effect::height) {
            EXPECT_EQ(piece->maximumHeight(), c.size) << c.priority;
        }
        if (c.effect == RoomToggle::Effect::width) {
            EXPECT_EQ(piece->maximumWidth(), c.size) << c.priority;
        }
    }
}

// Scrolling the sidebar under a resting pointer moves the cells without an enter or a leave: each
// tests the pointer again.
TEST_F(ContainerViewsTest, TheShortcutCellShowsItsButtonOnlyUnderThePointer)
{
    QWidget list;
    list.resize(200, 100);
    auto* first = new SourceListShortcutCell(&list);
    auto* second = new SourceListShortcutCell(&list);
    first->setGeometry(0, 0, 200, 24);
    second->setGeometry(0, 24, 200, 24);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Ten pixels down lies in the first cell, which covers rows 0 to 23; the second begins at 24.
    // The list must be exposed first for mapToGlobal to give its real place.
    QCursor::setPos(list.mapToGlobal(QPoint(50, 10)));
    // Where the platform ignores setPos the cells would test some other position, and the checks
    // below would mean nothing.
    if (QCursor::pos() != list.mapToGlobal(QPoint(50, 10))) GTEST_SKIP() << "the platform keeps no pointer";
    // Sent by hand, so the first cell learns of the pointer without a turn of the event loop. The
    // second cell is sent none at any point in the test.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(first->showButtonsConstraint().priority(), 999);
    EXPECT_TRUE(first->shortcutButton()->isVisible());
    EXPECT_EQ(second->showButtonsConstraint().priority(), 1);
    EXPECT_FALSE(second->shortcutButton()->isVisible());
    // Scrolled by one row: the second cell is under the pointer now.
    first->move(0, -24);
    second->move(0, 0);
    EXPECT_EQ(first->showButtonsConstraint().priority(), 1);
    EXPECT_FALSE(first->shortcutButton()->isVisible());
    EXPECT_EQ(second->showButtonsConstraint().priority(), 999);
    EXPECT_TRUE(second->shortcutButton()->isVisible());
}

TEST_F(ContainerViewsTest, RoundCornersMakeTheBackgroundTransparentForGood)
{
    ViewWithBackground view;
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::lightGray));
    EXPECT_FALSE(view.transparent());
    view.setRoundCorners(true);
    EXPECT_TRUE(view.transparent());
    // An opaque widget promises Qt to paint all its pixels. Rounded corners leave some unpainted,
    // so the promise has to be withdrawn or stale pixels could show there.
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    view.setRoundCorners(false);
    EXPECT_TRUE(view.transparent()) << "turning the corners off leaves it transparent";

    view.setBackgroundColour(Colour::headerBarBg);
    view.resize(60, 30);
    // The middle of the 60 by 30 view, far from any corner. Being transparent does not stop the
    // view from painting its background colour.
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 15), qColor(Colour::headerBarBg));
    applyLook(Appearance::Light, false);
    // The expected colour is looked up again after the switch, so this compares with the light
    // value although the view was given its colour only once, under the dark look.
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 15), qColor(Colour::headerBarBg)) << "followed into the light theme";
    view.setRoundCorners(true);
    EXPECT_NE(view.grab().toImage().pixelColor(0, 0), qColor(Colour::headerBarBg)) << "a rounded corner";
}

TEST_F(ContainerViewsTest, CtrlArrowsMoveByWordInAnEditedField)
{
    ViewWithBackground view;
    auto* field = new QLineEdit(QStringLiteral("one two three"), &view);
    view.resize(200, 40);
    field->setGeometry(5, 5, 190, 24);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    field->setFocus();
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Cursor positions before and after the key. In "one two three" the words start at 0, 4
        // and 8 and the line ends at 13, so Ctrl+Left from 8 lands on 4 and from 10 on 8.
        int from, cursor;
        bool selects;
    };
    const Step steps[] = {
        {"Ctrl+Left: the start of the word before", Qt::Key_Left, Qt::ControlModifier, 8, 4, false},
        {"Ctrl+Left inside a word: its start", Qt::Key_Left, Qt::ControlModifier, 10, 8, false},
        {"Ctrl+Right: the start of the next word", Qt::Key_Right, Qt::ControlModifier, 4, 8, false},
        {"Ctrl+Right in the last word: the end of the line", Qt::Key_Right, Qt::ControlModifier, 9, 13, false},
        {"Ctrl+Shift+Left keeps selecting a word", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 13, 8, true},
        {"Left alone moves by one", Qt::Key_Left, Qt::NoModifier, 8, 7, false},
    };
    for (const Step& s : steps) {
        // The Ctrl+Shift step leaves "three" selected, and Left on a selection would not simply
        // move by one from the given position.
        field->deselect();
        field->setCursorPosition(s.from);
        QTest::keyClick(field, s.key, s.modifiers);
        EXPECT_EQ(field->cursorPosition(), s.cursor) << s.name;
        EXPECT_EQ(field->hasSelectedText(), s.selects) << s.name;
    }
}

TEST_F(ContainerViewsTest, AClickOnAFocusCancellingViewTakesTheKeyboardAway)
{
    QWidget window;
    window.resize(300, 100);
    auto* search = new QLineEdit(&window);
    search->setGeometry(10, 10, 100, 24);
    auto* title = new DoubleClickableView(&window);
    title->setGeometry(0, 50, 300, 40);
    title->isCancelingFocusView = true;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // A widget reports hasFocus() only in the active window, so without the wait the focus checks
    // could fail for reasons unrelated to the click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
    // Makes the later EXPECT_FALSE meaningful: the field must really have the keyboard before the
    // click can take it away.
    ASSERT_TRUE(search->hasFocus());
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_FALSE(search->hasFocus());

    // With an action a double click runs it and nothing else; without one it is a click.
    int zooms = 0;
    title->doubleClickAction = [&](DoubleClickableView& v) {
        EXPECT_EQ(&v, title);
        ++zooms;
    };
    // QTest's double click on a widget sends no release of its own, so the one that ends the
    // gesture is built by hand.
    const auto doubleClick = [&] {
        // As the pointer sends it: a click, then the second press as a double click and its release.
        QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(150, 20));
        QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(150, 20));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 20), title->mapToGlobal(QPointF(150, 20)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(title, &release);
    };
    doubleClick();
    EXPECT_EQ(zooms, 1);
    // An empty action is allowed: the double click that follows must neither call anything nor
    // raise the count.
    title->doubleClickAction = nullptr;
    doubleClick();
    EXPECT_EQ(zooms, 1);
    // Without a target the release after the double click is a plain one: it clears the focus.
    search->setFocus();
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(150, 20));
    // The field still has the keyboard after the double-click event itself, which shows that the
    // clearing belongs to the release sent next.
    ASSERT_TRUE(search->hasFocus());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 20), title->mapToGlobal(QPointF(150, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &release);
    EXPECT_FALSE(search->hasFocus());
}

TEST_F(ContainerViewsTest, TheRatingStarsAreActiveBelowTheValue)
{
    struct Case {
        const char* name;
        double lo, hi, value;
        int stars, active;
    };
    // The upper limit sets how many stars are drawn and the value how many of them are active. A
    // limit of 0.5 leaves no whole star, so nothing is drawn even with a value of 1, above the
    // range.
    const Case cases[] = {
        {"0 of 5: five inactive", 0, 5, 0, 5, 0},
        {"3 of 5", 0, 5, 3, 5, 3},
        {"5 of 5: five active", 0, 5, 5, 5, 5},
        {"a range below one: nothing", 0, 0.5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        DotsLevelIndicator stars(c.lo, c.hi);
        stars.setValue(c.value);
        stars.resize(100, 20);
        // Created just before the grab, and anew for each case, so the calls counted are those of
        // this one paint.
        StyleKitRecorder recorder;
        stars.grab();
        ASSERT_EQ(int(recorder.calls.size()), c.stars) << c.name;
        int active = 0;
        for (const auto& call : recorder.calls) active += call.flags.active;
        EXPECT_EQ(active, c.active) << c.name;
        // With no stars there is no second call to look at. Otherwise 100 / 5 gives 20 for each
        // star, and the second is expected one pixel into its share, at x 21, and 18 wide.
        if (c.stars) {
            EXPECT_EQ(recorder.calls[1].frame, (Artwork::Rect{21, 0, 18, 18})) << c.name;
        }
    }
}

TEST_F(ContainerViewsTest, TheScrollCornerIsThePageColourOnlyWithBothBars)
{
    struct Case {
        const char* name;
        QSize content;
        bool corner;
    };
    // The area is 200 by 200. Content of 400 by 400 overflows both ways; content 100 wide still
    // fits beside the vertical bar, so no horizontal bar appears and the corner square must be
    // empty.
    const Case cases[] = {
        {"both bars", {400, 400}, true},
        {"only the vertical bar", {100, 400}, false},
    };
    for (const Case& c : cases) {
        NoWhiteSquareScrollView scroll;
        auto* content = new QWidget;
        content->setFixedSize(c.content);
        // The scroll area takes ownership of its content, so the bare new above needs no delete.
        scroll.setWidget(content);
        scroll.resize(200, 200);
        scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        const QRect corner = scroll.cornerSquare();
        EXPECT_EQ(!corner.isEmpty(), c.corner) << c.name;
        if (c.corner) {
            // The square must begin exactly where the horizontal bar ends. The bar's origin is
            // mapped into the scroll area's coordinates first, because its own position is
            // relative to another parent.
            EXPECT_EQ(corner.x(), scroll.horizontalScrollBar()->mapTo(&scroll, QPoint(0, 0)).x() +
                                      scroll.horizontalScrollBar()->width()) << c.name;
            const QImage image = scroll.grab().toImage();
            EXPECT_EQ(image.pixelColor(corner.center()), qColor(Colour::mainViewBackground)) << c.name;
        }
    }
}

// A space typed while the grid has the keyboard reaches the window's play action once, and the
// grid never sees it as a typed key (no keyboard search moves the current row to "  ...").
TEST_F(ContainerViewsTest, ASpaceInTheGridGoesToThePlayKey)
{
    QWidget window;
    window.resize(200, 200);
    auto* grid = new CollectionView(&window);
    grid->setGeometry(0, 0, 200, 200);
    // The second entry starts with a space on purpose: if the grid's keyboard search saw the key,
    // the current row would jump from 0 to 1.
    QStringListModel model({QStringLiteral("alpha"), QStringLiteral(" spaced"), QStringLiteral("beta")});
    grid->setModel(&model);
    grid->setCurrentIndex(model.index(0));
    int plays = 0;
    auto* play = new QAction(&window);
    play->setShortcut(Qt::Key_Space);
    play->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(play, &QAction::triggered, [&] { ++plays; });
    // A window shortcut works only for an action added to a widget of that window, and only while
    // the window is active, hence also the activation below.
    window.addAction(play);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // A disabled action no longer claims its shortcut, so the key now arrives at the grid itself
    // rather than being taken on the way.
    play->setEnabled(false);  // no play key: the grid still swallows the space
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(ContainerViewsTest, TheBorderedScrollAreaKeepsItsBorderInsideItsBounds)
{
    // The path is inset by half the line width. A stroke 2 wide centred on an edge at 1 covers 0
    // to 2, so none of it is cut off by the bounds: 100 by 50 becomes 98 by 48, starting at 1, 1.
    EXPECT_EQ(borderedScrollPath({0, 0, 100, 50}, 2, 6).boundingRect(), QRectF(1, 1, 98, 48));
    struct Case {
        const char* name;
        std::optional<QColor> background, border;
        QColor edge, inside;
    };
    const Case cases[] = {
        {"border and background", QColor(Qt::blue), QColor(Qt::red), Qt::red, Qt::blue},
        {"neither: the plain scroll area", std::nullopt, std::nullopt, QColor(), QColor()},
    };
    for (const Case& c : cases) {
        // The yardstick for the case without colours: a frameless area of the same size with an
        // unfilled viewport, compared pixel by pixel with the bordered one.
        QScrollArea plain;
        plain.setFrameShape(QFrame::NoFrame);
        plain.viewport()->setAutoFillBackground(false);
        plain.resize(100, 50);
        BorderedScrollView scroll;
        scroll.backgroundColor = c.background;
        scroll.borderColor = c.border;
        scroll.borderWidth = 2;
        scroll.cornerRadius = 6;
        scroll.resize(100, 50);
        const QImage image = scroll.grab().toImage();
        if (!c.border) {
            EXPECT_EQ(image, plain.grab().toImage()) << c.name;
            continue;
        }
        // Halfway along the top edge the border takes rows 0 and 1, so row 0 shows its colour and
        // row 2 is the first of the background.
        EXPECT_EQ(image.pixelColor(50, 0), c.edge) << c.name;
        EXPECT_EQ(image.pixelColor(50, 2), c.inside) << c.name;
        EXPECT_NE(image.pixelColor(0, 0), c.edge) << "the rounded corner";
    }
}

TEST_F(ContainerViewsTest, TheTileVeilShowsOnlyUnderThePointer)
{
    QWidget tile;
    tile.resize(40, 40);
    auto* veil = new ItemOverlayView(&tile);
    veil->resize(40, 40);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    // Lets the paints caused by showing the tile finish, so that the counter installed below sees
    // those that follow setMouseOver.
    QCoreApplication::processEvents();
    const QColor bare = tile.grab().toImage().pixelColor(20, 20);
    Testing::PaintCounter counter(veil);
    veil->setMouseOver(true);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "repainted as soon as it changed";
    const QColor veiled = tile.grab().toImage().pixelColor(20, 20);
    EXPECT_NE(veiled, bare);
    // Black at 204 of 255 is 80 per cent opaque: a channel of 100 beneath it comes out at about
    // 20.
    EXPECT_EQ(ItemOverlayView::veilColour(), QColor(0, 0, 0, 204));
    veil->setMouseOver(false);
    EXPECT_EQ(tile.grab().toImage().pixelColor(20, 20), bare) << "fully transparent without the pointer";
}

// One reload after the dark-mode switch turns every shown control light in the same window: the
// views that paint from the theme at each paint, the artwork faces, and the group whose labels hold
// a colour of their own.
TEST_F(ContainerViewsTest, AThemeReloadTurnsTheShownControlsLightInTheSameWindow)
{
    QWidget window;
    window.resize(400, 200);
    auto* box = new SettingsBox(&window);
    box->setGeometry(0, 0, 200, 100);
    auto* info = new TransportInfoLineContainer(&window);
    info->setGeometry(210, 0, 100, 30);
    auto* vignettes = new ArtworkButton(ArtworkKind::headerVignettes, &window);
    vignettes->setGeometry(210, 40, 22, 22);
    auto* group = new HighlightingView(&window);
    group->setGeometry(210, 70, 150, 40);
    auto* label = new QLabel(QStringLiteral("Name"), group);
    // Gives the group's label its unhighlighted colour while the theme is still dark. The label
    // then holds a dark value that the reload has to replace.
    group->setIsHighlighted(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // qColor answers for the theme in force at the call, so the dark values have to be kept before
    // the switch to be compared with the light ones.
    const QColor darkBox = qColor(Colour::settingsBackground);
    const QColor darkLabel = label->palette().color(QPalette::WindowText);

    // The switch comes before the reload, so that the views fetch light colours when told to
    // refresh.
    Theme::setDarkModeEnabled(false);
    reloadTheme();
    const QImage image = window.grab().toImage();
    // Sampled low in the box, which spans 200 by 100. The next sample, at 260, 15, is the middle
    // of the info line placed at x 210.
    EXPECT_EQ(image.pixelColor(100, 80), qColor(Colour::settingsBackground));
    EXPECT_NE(qColor(Colour::settingsBackground), darkBox);
    EXPECT_EQ(image.pixelColor(260, 15), qColor(Colour::headerBarBg));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), qColor(Colour::secondaryText));
    EXPECT_NE(label->palette().color(QPalette::WindowText), darkLabel);
    // Created after the window's grab, so the single call expected below is the button's own paint
    // and not one from the whole window.
    StyleKitRecorder recorder;
    vignettes->grab();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FALSE(recorder.calls[0].flags.darkMode);
}

}  // namespace TestFile_ui_ContainerViewsTest
