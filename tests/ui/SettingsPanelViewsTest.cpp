// SPDX-License-Identifier: GPL-3.0-or-later
// The settings pages' own views and the small views under them, offscreen with a pinned font: the
// section box's help button following the pointer over its header band, the popup panel's bands,
// the thin slider's knob, the enclosed field lighting its border, the vertical category label,
// the modal text window, the bordered container, the highlighting group, the progress ring and
// the theme swatch.

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/AudioCategoryLabel.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/EnclosedTextField.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/HeaderView.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SettingsBox.h"
#include "ui/controls/SettingsModalPopup.h"
#include "ui/controls/SettingsSlider.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/Arcs.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace TestFile_ui_SettingsPanelViewsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

class SettingsPanelViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::offscreenApplication();
        applyLook(Appearance::Dark, false);
    }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// Puts `window` at the screen's corner and the pointer away from its panels; false when the
// platform keeps no pointer to move.
bool movePointerAway(QWidget& window)
{
    window.move(0, 0);
    QCursor::setPos(QPoint(350, 150));
    return QCursor::pos() == QPoint(350, 150);
}

// A 300 x 100 settings box at the corner of a 400 x 200 window, its help button at the right end
// of the header band; other widgets may be added to the box before the window shows.
struct BoxWithHelp {
    BoxWithHelp()
    {
        window.resize(400, 200);
        box->setGeometry(0, 0, 300, 100);
        help->setGeometry(270, 5, 20, 20);
    }
    bool showWindow()
    {
        box->setHelpButton(help);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // The pointer beside the box; false when the platform keeps no pointer.
    bool pointerAway()
    {
        QCursor::setPos(window.mapToGlobal(QPoint(350, 150)));
        return QCursor::pos() == window.mapToGlobal(QPoint(350, 150));
    }
    QWidget window;
    SettingsBox* box = new SettingsBox(&window);
    QPushButton* help = new QPushButton(QStringLiteral("?"), box);
};

// The pixel at (x, y) of the y-down grab.
QColor pixel(QWidget& w, int x, int y)
{
    return w.grab().toImage().pixelColor(x, y);
}

}  // namespace

TEST_F(SettingsPanelViewsTest, TheSectionBoxFillsItsBodyBelowAThirtyPointHeaderBand)
{
    const QRectF body = settingsBoxBody({0, 0, 300, 100});
    EXPECT_EQ(body, QRectF(1, 1, 298, 68));
    EXPECT_EQ(settingsBoxHeaderBand({0, 0, 300, 100}), QRectF(1, 69, 298, 30));
    SettingsBox box;
    box.resize(300, 100);
    // y-up: the band is the top 30 points on screen, left unpainted for the header's own views.
    EXPECT_EQ(pixel(box, 150, 80), qColor(Colour::settingsBackground));
    EXPECT_NE(pixel(box, 150, 15), qColor(Colour::settingsBackground));
}

// The help button shows while the pointer is over the header band, and a relayout under a resting
// pointer tests it again (no enter comes then).
TEST_F(SettingsPanelViewsTest, TheHelpButtonShowsOnlyWhileThePointerIsOverTheHeaderBand)
{
    BoxWithHelp made;
    auto& window = made.window;
    auto* box = made.box;
    auto* help = made.help;
    ASSERT_TRUE(made.showWindow());
    if (!made.pointerAway()) GTEST_SKIP() << "the platform keeps no pointer";

    struct Step {
        const char* name;
        QPoint pointer;  // in the window
        bool shown;
    };
    const Step steps[] = {
        {"outside the box", {350, 150}, false},
        {"over the header band", {100, 15}, true},
        {"over the help button itself", {280, 15}, true},
        {"over the body", {100, 60}, false},
        {"back over the band", {10, 28}, true},
        {"out of the box", {350, 15}, false},
    };
    for (const Step& s : steps) {
        QCursor::setPos(window.mapToGlobal(s.pointer));
        QMouseEvent move(QEvent::MouseMove, QPointF(box->mapFromParent(s.pointer)), QPointF(window.mapToGlobal(s.pointer)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        EXPECT_EQ(box->pointerInHeader(), s.shown) << s.name;
        EXPECT_EQ(help->isVisible(), s.shown) << s.name;
    }

    // The pointer rests at (100, 15); the box moves away and back under it without a move event.
    QCursor::setPos(window.mapToGlobal(QPoint(100, 15)));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 15), QPointF(window.mapToGlobal(QPoint(100, 15))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    ASSERT_TRUE(help->isVisible());
    box->setGeometry(0, 40, 300, 100);
    EXPECT_FALSE(help->isVisible()) << "the band moved from under the pointer";
    box->setGeometry(0, 0, 300, 120);
    EXPECT_TRUE(help->isVisible()) << "relaid out with the band under the resting pointer";

    delete help;
    box->setGeometry(0, 40, 300, 100);  // a help button that has gone is left alone
    EXPECT_EQ(box->helpButton(), nullptr);
}

// The pointer that goes from the band straight onto a control of the body that follows the pointer
// itself (a button, here inside a container) reaches only that control: the help button hides all
// the same, and shows again when the pointer goes back up onto a control of the band.
TEST_F(SettingsPanelViewsTest, TheHelpButtonHidesWhenThePointerGoesFromTheBandOntoAControlOfTheBody)
{
    BoxWithHelp made;
    auto& window = made.window;
    auto* box = made.box;
    auto* help = made.help;
    auto* body = new QWidget(box);
    body->setGeometry(10, 40, 200, 50);
    auto* control = new QPushButton(QStringLiteral("Body"), body);
    control->setGeometry(0, 0, 200, 50);
    control->setMouseTracking(true);
    auto* bandControl = new QPushButton(QStringLiteral("Band"), box);
    bandControl->setGeometry(100, 5, 60, 20);
    bandControl->setMouseTracking(true);
    ASSERT_TRUE(made.showWindow());
    if (!made.pointerAway()) GTEST_SKIP() << "the platform keeps no pointer";

    struct Step {
        const char* name;
        QWidget* receiver;  // the widget the toolkit gives the pointer's events to
        QPoint pointer;     // in the window
        bool shown;
    };
    const Step steps[] = {
        {"over the band", box, {50, 15}, true},
        {"onto the body's control", control, {100, 60}, false},
        {"on over the body's control", control, {120, 70}, false},
        {"onto the band's control", bandControl, {120, 15}, true},
    };
    for (const Step& s : steps) {
        QCursor::setPos(window.mapToGlobal(s.pointer));
        const QPointF local = s.receiver->mapFrom(&window, s.pointer);
        const QPointF global = window.mapToGlobal(s.pointer);
        if (s.receiver != box) {
            QEnterEvent enter(local, local, global);
            QApplication::sendEvent(s.receiver, &enter);
        }
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s.receiver, &move);
        EXPECT_EQ(box->pointerInHeader(), s.shown) << s.name;
        EXPECT_EQ(help->isVisible(), s.shown) << s.name;
    }
}

// A header panel shows its help button only while the pointer is over the panel, over its other
// controls too; a relayout under a resting pointer tests it again.
TEST_F(SettingsPanelViewsTest, TheHeaderViewsHelpButtonShowsOnlyWhileThePointerIsOverThePanel)
{
    QWidget window;
    window.resize(400, 200);
    auto* header = new HeaderView(&window);
    header->setGeometry(0, 0, 300, 40);
    auto* close = new QPushButton(QStringLiteral("x"), header);
    close->setGeometry(240, 10, 20, 20);
    auto* help = new QPushButton(QStringLiteral("?"), header);
    help->setGeometry(270, 10, 20, 20);
    header->setHelpButton(help);
    if (!movePointerAway(window)) GTEST_SKIP() << "the platform keeps no pointer";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(help->isVisible()) << "hidden from the start while the pointer is elsewhere";

    struct Step {
        const char* name;
        QPoint pointer;  // in the window
        bool shown;
    };
    const Step steps[] = {
        {"outside the panel", {350, 150}, false},
        {"over the panel", {100, 20}, true},
        {"over another control of the panel", {250, 20}, true},
        {"over the help button itself", {280, 20}, true},
        {"under the panel", {100, 60}, false},
        {"back at its left edge", {0, 39}, true},
    };
    for (const Step& s : steps) {
        QCursor::setPos(window.mapToGlobal(s.pointer));
        QMouseEvent move(QEvent::MouseMove, QPointF(header->mapFromParent(s.pointer)), QPointF(window.mapToGlobal(s.pointer)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        EXPECT_EQ(header->pointerInside(), s.shown) << s.name;
        EXPECT_EQ(help->isVisible(), s.shown) << s.name;
    }
    // The pointer rests at (0, 39); the panel moves from under it and back without a move event.
    header->setGeometry(0, 50, 300, 40);
    EXPECT_FALSE(help->isVisible()) << "the panel moved from under the pointer";
    header->setGeometry(0, 0, 300, 40);
    EXPECT_TRUE(help->isVisible()) << "back under the resting pointer";
    QEvent leave(QEvent::Leave);
    QCursor::setPos(window.mapToGlobal(QPoint(350, 150)));
    QApplication::sendEvent(header, &leave);
    EXPECT_FALSE(help->isVisible()) << "left";

    delete help;
    header->setGeometry(0, 50, 300, 40);  // a help button that has gone is left alone
    EXPECT_EQ(header->helpButton(), nullptr);
}

// The help popup opened from a header's button stays while the user reads it with the pointer
// elsewhere: the button is kept (hiding it would close the popup); once the popup closes, the
// button goes with the pointer outside, or stays with the pointer back over the panel.
TEST_F(SettingsPanelViewsTest, AHeadersHelpButtonStaysWhileItsPopupIsOpen)
{
    QWidget window;
    window.resize(400, 200);
    auto* header = new HeaderView(&window);
    header->setGeometry(0, 0, 300, 40);
    auto* help = new HelpButton(header);
    help->helpResource = "InAppHelp_AudioSettings_Processing";
    help->setGeometry(270, 10, 16, 16);
    header->setHelpButton(help);
    if (!movePointerAway(window)) GTEST_SKIP() << "the platform keeps no pointer";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto pointAt = [&](QPoint at) {
        QCursor::setPos(window.mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(header->mapFromParent(at)), QPointF(window.mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
    };
    const auto leave = [&] {
        pointAt({350, 150});
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(header, &left);
    };
    struct Case {
        const char* name;
        bool backOver;  // the pointer is over the panel again when the popup closes
    };
    for (const auto& c : {Case{"closed with the pointer away", false}, Case{"closed with the pointer back", true}}) {
        SCOPED_TRACE(c.name);
        pointAt({100, 20});
        ASSERT_TRUE(help->isVisible());
        help->click();
        ASSERT_NE(help->popup(), nullptr) << "the help text opens";
        leave();
        EXPECT_TRUE(help->isVisible()) << "the button stays while its popup is open";
        EXPECT_NE(help->popup(), nullptr) << "the popup stays open with the pointer away";
        if (c.backOver) pointAt({100, 20});
        help->closePopup();
        EXPECT_EQ(help->isVisible(), c.backOver) << "after the popup, the button follows the pointer";
        leave();
        EXPECT_FALSE(help->isVisible());
    }
}

TEST_F(SettingsPanelViewsTest, ThePopupPanelHasARoundedHeaderBandOfItsSize)
{
    const QRectF bounds(0, 0, 200, 120);
    EXPECT_EQ(settingsPopupPanel(bounds).boundingRect(), QRectF(8, 8, 184, 104));
    struct Case {
        bool big;
        double height;
    };
    for (const Case c : {Case{false, 25}, Case{true, 40}}) {
        const QRectF band = settingsPopupHeader(bounds, c.big).boundingRect();
        EXPECT_NEAR(band.top(), 112 - c.height, 1e-9) << c.big;
        EXPECT_NEAR(band.bottom(), 112, 1e-9) << c.big;
        EXPECT_NEAR(band.left(), 8, 1e-9) << c.big;
        EXPECT_NEAR(band.right(), 192, 1e-9) << c.big;
    }
    // The upper corners are rounded: the corner point itself lies outside the band.
    const QPainterPath band = settingsPopupHeader(bounds, false);
    EXPECT_FALSE(band.contains(QPointF(8.3, 111.7)));
    EXPECT_TRUE(band.contains(QPointF(12, 108)));

    struct Paint {
        const char* name;
        bool big, none;
        int y;  // y-down sample row
        Colour expected;
    };
    const Paint paints[] = {
        {"small header band", false, false, 20, Colour::panelHeaderBackground},
        {"under the small header", false, false, 40, Colour::panelBackground},
        {"big header band", true, false, 40, Colour::panelHeaderBackground},
        {"no header", false, true, 20, Colour::panelBackground},
    };
    for (const Paint& p : paints) {
        SettingsPopupView view;
        view.bigHeader = p.big;
        view.noHeader = p.none;
        view.resize(200, 120);
        EXPECT_EQ(pixel(view, 100, p.y), qColor(p.expected)) << p.name;
    }
}

TEST_F(SettingsPanelViewsTest, TheThinSliderKnobsRightEdgeFollowsTheValue)
{
    const Artwork::Rect bar{10, 0, 100, 15};
    struct Case {
        const char* name;
        double value, lo, hi, knobX;
    };
    const Case cases[] = {
        {"minimum: the knob's left edge on the bar's start", 0, 0, 10, 10},
        {"a value the knob's width would push left of the start", 0.5, 0, 10, 10},
        {"middle", 5, 0, 10, 10 + 50 - 7},
        {"maximum: the knob's right edge on the bar's end", 10, 0, 10, 110 - 7},
        {"an empty range", 3, 4, 4, 10},
        {"an offset range", 15, 10, 20, 10 + 50 - 7},
    };
    for (const Case& c : cases) {
        const Artwork::Rect k = settingsSliderKnob(bar, c.value, c.lo, c.hi);
        EXPECT_DOUBLE_EQ(k.x, c.knobX) << c.name;
        EXPECT_DOUBLE_EQ(k.y, 7.5 - 4) << c.name;
        EXPECT_DOUBLE_EQ(k.width, 7) << c.name;
        EXPECT_DOUBLE_EQ(k.height, 7) << c.name;
    }
    SettingsSlider slider;
    slider.setRange(0, 100);
    slider.setValue(100);
    slider.resize(120, 15);
    // The disc at the right end in controlHighlighted, the line elsewhere, nothing filled left of the knob.
    EXPECT_TRUE(Testing::nearColour(pixel(slider, 116, 7), qColor(Colour::controlHighlighted)));
    EXPECT_FALSE(Testing::nearColour(pixel(slider, 60, 3), qColor(Colour::controlHighlighted)));
}

TEST_F(SettingsPanelViewsTest, EditingInAnEnclosedFieldLightsTheBorderOfItsContainer)
{
    QWidget window;
    window.resize(300, 100);
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    other->setGeometry(200, 10, 80, 24);
    auto* box = new BorderView(&window);
    box->setGeometry(10, 10, 150, 30);
    auto* field = new EnclosedTextField(box);
    field->setGeometry(4, 4, 142, 22);
    field->borderColor = Qt::darkGray;
    field->borderHighlightedColor = Qt::cyan;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Step {
        const char* name;
        std::function<void()> act;
        QColor border;
    };
    const Step steps[] = {
        {"editing", [&] { field->setFocus(Qt::MouseFocusReason); }, Qt::cyan},
        {"ending the edit", [&] { other->setFocus(Qt::TabFocusReason); }, Qt::darkGray},
        {"editing again", [&] { field->setFocus(Qt::MouseFocusReason); }, Qt::cyan},
        {"made read-only", [&] { field->setEditable(false); }, Qt::darkGray},
        {"editable and editing", [&] {
             field->setEditable(true);
             other->setFocus(Qt::TabFocusReason);
             field->setFocus(Qt::MouseFocusReason);
         }, Qt::cyan},
        {"disabled", [&] { field->setEnabled(false); }, Qt::darkGray},
    };
    for (const Step& s : steps) {
        s.act();
        ASSERT_TRUE(box->borderColor()) << s.name;
        EXPECT_EQ(*box->borderColor(), s.border) << s.name;
        EXPECT_DOUBLE_EQ(box->borderWidth, 1) << s.name;
    }
    EXPECT_TRUE(Testing::nearColour(pixel(*box, 75, 0), Qt::darkGray, 40)) << "the border is drawn";
}

TEST_F(SettingsPanelViewsTest, TheCategoryLabelDrawsItsLineOnlyWhenTallerThanSixty)
{
    EXPECT_TRUE(AudioCategoryLabel::lineRect({0, 0, 20, 60}).isEmpty());
    EXPECT_EQ(AudioCategoryLabel::lineRect({0, 0, 20, 61}), QRectF(10, 30, 1, 1));
    EXPECT_EQ(AudioCategoryLabel::lineRect({0, 0, 20, 200}), QRectF(10, 30, 1, 140));

    AudioCategoryLabel label;
    label.setStringValue(QStringLiteral("Output"));
    const QSizeF text = measuredText(AudioCategoryLabel::labelFont(), QStringLiteral("Output"));
    EXPECT_DOUBLE_EQ(label.intrinsicSize().width(), text.height());
    EXPECT_DOUBLE_EQ(label.intrinsicSize().height(), text.width() + 10);

    struct Case {
        const char* name;
        bool dark;
        int height;
        bool line;
    };
    const Case cases[] = {
        {"tall, dark", true, 200, true},
        {"tall, light", false, 200, true},
        {"sixty high", true, 60, false},
    };
    for (const Case& c : cases) {
        applyLook(c.dark ? Appearance::Dark : Appearance::Light, false);
        label.resize(24, c.height);
        const QImage image = label.grab().toImage();
        // 34 points from the bottom: on the line, below the text's patch.
        const QColor seen = image.pixelColor(12, c.height - 34);
        EXPECT_EQ(Testing::nearColour(seen, AudioCategoryLabel::lineColour(), 8), c.line) << c.name << " " << seen.name().toStdString();
        // The text's patch interrupts the line in the middle.
        EXPECT_FALSE(Testing::nearColour(image.pixelColor(12, c.height / 2), AudioCategoryLabel::lineColour(), 8)) << c.name;
        int patch = 0;
        for (int x = 0; x < image.width(); ++x) patch += image.pixel(x, c.height / 2) == AudioCategoryLabel::patchColour().rgb();
        EXPECT_GT(patch, 0) << c.name;
    }
    applyLook(Appearance::Light, false);
    EXPECT_EQ(AudioCategoryLabel::patchColour(), QColor(Qt::white));
    applyLook(Appearance::Dark, false);
    EXPECT_EQ(AudioCategoryLabel::lineColour(), qColor(Artwork::StyleKit::highlightBlue()));
}

// A category label taller than the view it is scrolled in writes its whole text in the part the
// view shows, wherever the view is scrolled to.
TEST_F(SettingsPanelViewsTest, TheCategoryLabelsTextShowsWholeInTheScrolledView)
{
    applyLook(Appearance::Dark, false);
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette ground = content->palette();
    ground.setColor(QPalette::Window, QColor(128, 128, 128));
    content->setPalette(ground);
    content->resize(60, 1000);
    auto* label = new AudioCategoryLabel(content);
    label->setStringValue(QStringLiteral("Processing path"));
    label->setGeometry(10, 0, 24, 1000);
    area.setWidget(content);
    area.resize(60, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const double along = measuredText(AudioCategoryLabel::labelFont(), label->stringValue()).width();
    for (const int scrolled : {0, 350, 700}) {
        SCOPED_TRACE(scrolled);
        area.verticalScrollBar()->setValue(scrolled);
        QCoreApplication::processEvents();
        const QImage image = area.viewport()->grab().toImage();
        // The rows where the white text has ink.
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 10; x < 34; ++x)
                if (image.pixelColor(x, y).lightness() > 200) {
                    if (first < 0) first = y;
                    last = y;
                }
        ASSERT_GE(first, 0) << "no text shows";
        EXPECT_GT(first, 0) << "the text runs past the view's top";
        EXPECT_LT(last, image.height() - 1) << "the text runs past the view's bottom";
        EXPECT_GE(last - first + 1, int(along) - 4) << "the whole text";
    }
    applyLook(Appearance::Light, false);
}

TEST_F(SettingsPanelViewsTest, TheModalTextWindowTakesTheMiddleHalfOfTheWindowItOpensOver)
{
    EXPECT_EQ(settingsModalPopupFrame({100, 100, 800, 600}), QRect(300, 250, 400, 300));
    EXPECT_EQ(settingsModalPopupFrame({0, 0, 0, 0}), QRect(0, 0, 0, 0));
}

TEST_F(SettingsPanelViewsTest, TheModalTextWindowEndsItsRunByTheButtonOrByClosing)
{
    for (const bool byButton : {true, false}) {
        SettingsModalPopup popup;
        popup.setWindowTitle(QStringLiteral("Acknowledgements"));
        popup.setTitle(QStringLiteral("Third-party software"));
        popup.setText(QStringLiteral("A line\nAnother line"));
        QTimer::singleShot(0, &popup, [&] {
            if (byButton)
                popup.closeButton()->click();
            else
                popup.close();
        });
        popup.runModal();
        EXPECT_FALSE(popup.isVisible()) << byButton;
        EXPECT_EQ(popup.textView()->toPlainText(), QStringLiteral("A line\nAnother line"));
        EXPECT_TRUE(popup.textView()->isReadOnly());
        EXPECT_EQ(popup.titleLabel()->palette().color(QPalette::WindowText), qColor(Colour::secondaryText));
    }
    struct Fonts {
        bool large;
        double title, text;
    };
    for (const Fonts f : {Fonts{false, 11, 10}, Fonts{true, 15, 13.5}}) {
        applyLook(Appearance::Dark, f.large);
        SettingsModalPopup popup;
        EXPECT_DOUBLE_EQ(popup.titleLabel()->font().pointSizeF(), pointSizeFor(f.title)) << f.large;
        EXPECT_DOUBLE_EQ(popup.textView()->font().pointSizeF(), pointSizeFor(f.text)) << f.large;
        EXPECT_DOUBLE_EQ(popup.closeButton()->font().pointSizeF(), pointSizeFor(f.text)) << f.large;
    }
}

TEST_F(SettingsPanelViewsTest, TheBorderViewStrokesOnlyWithAColourAndAWidth)
{
    struct Case {
        const char* name;
        double width;
        bool bottomOnly;
        QPoint edge;  // y-down
        bool stroked;
    };
    const Case cases[] = {
        {"a border colour but no width: background only", 0, false, {50, 0}, false},
        {"all round: the top edge", 2, false, {50, 0}, true},
        {"all round: the left edge", 2, false, {0, 15}, true},
        {"bottom only: the bottom edge", 2, true, {50, 29}, true},
        {"bottom only: not the top edge", 2, true, {50, 0}, false},
    };
    for (const Case& c : cases) {
        BorderView view;
        view.resize(100, 30);
        view.setBackgroundColor(QColor(Qt::blue));
        view.setBorderColor(QColor(Qt::red));
        view.borderWidth = c.width;
        view.bottomOnly = c.bottomOnly;
        const QColor seen = pixel(view, c.edge.x(), c.edge.y());
        EXPECT_EQ(Testing::nearColour(seen, Qt::red, 60), c.stroked) << c.name << " " << seen.name().toStdString();
        EXPECT_EQ(pixel(view, 50, 15), QColor(Qt::blue)) << c.name;
    }
    BorderView plain;
    plain.resize(40, 20);
    plain.setBorderColor(QColor(Qt::red));
    plain.borderWidth = 1;
    EXPECT_FALSE(plain.backgroundColor());
}

TEST_F(SettingsPanelViewsTest, AHighlightingGroupRecoloursItsLabelsOnly)
{
    HighlightingView group;
    auto* label = new QLabel(QStringLiteral("Name"), &group);
    auto* button = new QPushButton(QStringLiteral("Edit"), &group);
    const QPalette buttonPalette = button->palette();
    group.resize(100, 40);
    group.setIsHighlighted(true);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), qColor(Colour::text));
    EXPECT_EQ(button->palette(), buttonPalette);
    group.setIsHighlighted(false);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), qColor(Colour::secondaryText));
    EXPECT_EQ(button->palette(), buttonPalette);
}

TEST_F(SettingsPanelViewsTest, ArcsRunTheWayTheyAreAskedInAYUpSpace)
{
    struct Case {
        const char* name;
        double start, end;
        bool clockwise;
        double sweep;
    };
    const Case cases[] = {
        {"counter-clockwise a quarter", 0, 90, false, 90},
        {"clockwise the long way to a larger angle", 0, 90, true, -270},
        {"clockwise from the top a quarter", 90, 0, true, -90},
        {"clockwise a whole turn", 90, -270, true, -360},
        {"no turn", 90, 90, true, 0},
        {"counter-clockwise across zero", 350, 10, false, 20},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(arcSweep(c.start, c.end, c.clockwise), c.sweep) << c.name;
    // One arc each way: a quarter counter-clockwise from the x axis passes above the centre in
    // y-up terms; clockwise it passes below.
    QPainterPath up;
    addArcUp(up, {0, 0}, 10, 0, 90, false);
    EXPECT_NEAR(up.pointAtPercent(0.5).y(), 10 * std::sin(M_PI / 4), 1e-2);
    EXPECT_NEAR(up.currentPosition().y(), 10, 1e-9);
    QPainterPath down;
    addArcUp(down, {0, 0}, 10, 0, -90, true);
    EXPECT_NEAR(down.pointAtPercent(0.5).y(), -10 * std::sin(M_PI / 4), 1e-2);
}

// The ring from the top, clockwise, sampled at the top, the right and the left of its circle.
TEST_F(SettingsPanelViewsTest, TheProgressRingRunsClockwiseFromTheTop)
{
    EXPECT_DOUBLE_EQ(progressRingRadius(200), 60);
    EXPECT_DOUBLE_EQ(progressRingRadius(70), 60);
    EXPECT_DOUBLE_EQ(progressRingRadius(50), 40);
    const QColor blue = qColor(Artwork::StyleKit::highlightBlue());
    struct Case {
        float progress;
        bool top, right, left;
    };
    const Case cases[] = {
        {0, false, false, false},
        {0.25f, true, true, false},
        {1, true, true, true},
    };
    for (const Case& c : cases) {
        ProgressView ring;
        ring.setBackgroundColor(Qt::black);
        ring.resize(160, 160);
        ring.setProgress(c.progress);
        const QImage image = ring.grab().toImage();
        // The centre is (80, 80); the ring's middle line 60 away. The top sample sits just right
        // of the start, the right one a little above the quarter's end.
        EXPECT_EQ(Testing::nearColour(image.pixelColor(84, 20), blue, 8), c.top) << c.progress;
        EXPECT_EQ(Testing::nearColour(image.pixelColor(140, 76), blue, 8), c.right) << c.progress;
        EXPECT_EQ(Testing::nearColour(image.pixelColor(20, 80), blue, 8), c.left) << c.progress;
        EXPECT_EQ(image.pixelColor(80, 80), QColor(Qt::black)) << c.progress;
    }
    ProgressView narrow;
    narrow.resize(50, 50);
    narrow.setProgress(1);
    EXPECT_NEAR(progressRingPath({0, 0, 50, 50}, 1).boundingRect().width(), 80, 1e-6);
}

TEST_F(SettingsPanelViewsTest, TheThemeSwatchRingsInItsStateColourAndRepaintsOnlyOnAChange)
{
    ThemeSelectImage swatch;
    swatch.setCheckable(true);
    swatch.resize(40, 40);
    struct Case {
        const char* name;
        bool down;
        int state;
        Colour ring;
    };
    const Case cases[] = {
        {"rest", false, 0, Colour::control},
        {"on", false, 1, Colour::controlHighlighted},
        {"pressed wins over on", true, 1, Colour::text},
    };
    for (const Case& c : cases) {
        swatch.setState(c.state);
        swatch.setDown(c.down);
        EXPECT_EQ(swatch.ringColour(), qColor(c.ring)) << c.name;
        EXPECT_TRUE(Testing::nearColour(pixel(swatch, 20, 0), qColor(c.ring), 70)) << c.name;
    }
    swatch.setDown(false);
    swatch.setDark(true);
    EXPECT_EQ(pixel(swatch, 20, 20), QColor(19, 21, 22));

    swatch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&swatch));
    QCoreApplication::processEvents();
    Testing::PaintCounter counter(&swatch);
    swatch.setDark(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "the same value";
    swatch.setDark(false);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "a new value";
}

}  // namespace TestFile_ui_SettingsPanelViewsTest
