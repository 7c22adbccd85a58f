// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing base of the interface under Qt's offscreen platform: the palette made from the
// theme's table, a theme reload repainting shown views, the y-up space, the buttons' state,
// hover and action, the faces they ask the artwork for, the responder chain and the theme fonts.

#include "artwork/stylekit/StyleKit.h"
#include "foundation/strings/TextBridge.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"
#include "ui/kit/Look.h"
#include "ui/kit/Responder.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace TestFile_ui_DrawingBaseTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

class DrawingBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        applyLook(Appearance::Dark, false);
    }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// Whether any pixel of the image is within `tolerance` of the colour (8 bits a channel).
bool hasColour(const QImage& image, QColor colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// Fills its bounds with the header colour of the current theme, and a 10-point band at y 0 to 10
// of its own space with the accent.
class BandView final : public View {
public:
    explicit BandView(bool flipped) : m_flipped(flipped) { resize(40, 40); }
    bool isFlipped() const override { return m_flipped; }
    int reloads = 0;
    void reloadTheme() override
    {
        ++reloads;
        View::reloadTheme();
    }

protected:
    void drawView(QPainter& p) override
    {
        p.fillRect(QRectF(0, 0, width(), height()), qColor(Theme::Colour::headerBarBg));
        p.fillRect(QRectF(0, 0, width(), 10), qColor(Theme::Colour::controlHighlighted));
    }

private:
    bool m_flipped;
};

}  // namespace

TEST_F(DrawingBaseTest, TheFusionPaletteIsTheThemeTableInBothThemes)
{
    for (const bool dark : {true, false}) {
        applyLook(dark ? Appearance::Dark : Appearance::Light, false);
        const QPalette palette = QApplication::palette();
        for (const auto& row : paletteRoles()) {
            const Theme::Rgba want = Theme::colourIn(row.colour, dark);
            EXPECT_EQ(palette.color(QPalette::Active, QPalette::ColorRole(row.role)), qColor(want))
                << Theme::colourName(row.colour) << " role " << row.role << (dark ? " dark" : " light");
        }
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), qColor(Theme::colourIn(Theme::Colour::controlDisabled, dark)));
    }
}

// A switch to the light theme repaints what is shown, in the same window, and reaches every
// view's own reloadTheme.
TEST_F(DrawingBaseTest, AThemeReloadRepaintsShownViewsInTheNewColours)
{
    QWidget window;
    window.resize(100, 60);
    auto* view = new BandView(false);
    view->setParent(&window);
    window.show();
    const auto sample = [&] { return view->grab().toImage().pixelColor(20, 5); };
    EXPECT_EQ(sample(), qColor(Theme::colourIn(Theme::Colour::headerBarBg, true)));
    Theme::setDarkModeEnabled(false);
    reloadTheme();
    EXPECT_EQ(view->reloads, 1);
    EXPECT_EQ(sample(), qColor(Theme::colourIn(Theme::Colour::headerBarBg, false)));
    EXPECT_EQ(window.palette().color(QPalette::Window), qColor(Theme::colourIn(Theme::Colour::mainViewBackground, false)));
}

// A field with a style sheet of its own (the header's search field, transparent over its
// drawing) takes the new theme's text colour too: the style sheet fixed the palette it was
// polished with.
TEST_F(DrawingBaseTest, AThemeReloadReachesFieldsWithAStyleSheetOfTheirOwn)
{
    applyLook(Appearance::Dark, false);
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field->setText(QStringLiteral("typed"));
    window.show();
    ASSERT_EQ(field->palette().color(QPalette::Text), qColor(Theme::colourIn(Theme::Colour::text, true)));
    Theme::setDarkModeEnabled(false);
    reloadTheme();
    EXPECT_EQ(field->palette().color(QPalette::Text), qColor(Theme::colourIn(Theme::Colour::text, false)));
    applyLook(Appearance::Dark, false);
}

// y 0 is the bottom edge unless the view is flipped; text drawn upright stands above its baseline.
TEST_F(DrawingBaseTest, ViewsPaintYUpUnlessFlipped)
{
    const QColor accent = qColor(Theme::Colour::controlHighlighted);
    for (const bool flipped : {false, true}) {
        BandView view(flipped);
        const QImage image = view.grab().toImage();
        EXPECT_EQ(image.pixelColor(20, 35) == accent, !flipped) << "bottom row, flipped " << flipped;
        EXPECT_EQ(image.pixelColor(20, 4) == accent, flipped) << "top row, flipped " << flipped;
    }
    QImage text(60, 40, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        beginUpSpace(p, 40, false);
        p.setPen(Qt::black);
        drawTextUp(p, themeFont(12), QStringLiteral("Hk"), 2, 10);
    }
    int above = 0, below = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (text.pixelColor(x, y).alpha() > 128) (y < 30 ? above : below)++;
    EXPECT_GT(above, 20) << "the capitals stand above the baseline (30 pixels down)";
    EXPECT_EQ(below, 0) << "no descender in \"Hk\"";
}

// The faces a button asks for follow its state: held down is pressed, checked is active for the
// settings face, the filter's pressed is held XOR any filter, and the theme is read at the paint.
TEST_F(DrawingBaseTest, AFaceButtonAsksTheArtworkForItsStateFace)
{
    struct Case {
        const char* name;
        bool enabled, down, on, dark;
        int filters;
        Artwork::Flags settings, filter;
    };
    const Case cases[] = {
        {"rest dark", true, false, false, true, 0, {true, true, false, false}, {true, true, false, false}},
        {"pressed", true, true, false, true, 0, {true, true, true, false}, {true, true, true, false}},
        {"on light", true, false, true, false, 0, {false, true, false, true}, {false, true, false, true}},
        {"disabled", false, false, false, true, 0, {true, false, false, false}, {true, false, false, false}},
        {"filters at rest", true, false, false, true, 2, {true, true, false, false}, {true, true, true, false}},
        {"filters held", true, true, false, false, 1, {false, true, true, false}, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        Theme::setDarkModeEnabled(c.dark);
        FaceButton settings(ButtonType::pushOnPushOff,
                            [](const Button& b, const Artwork::Rect& r) {
                                return Artwork::settingsFace(r, Theme::darkModeEnabled(), b.isEnabled(),
                                                             b.isHighlighted(), b.state());
                            },
                            {22, 22});
        FaceButton filter(ButtonType::pushOnPushOff,
                          [&c](const Button& b, const Artwork::Rect& r) {
                              return Artwork::headerFilterFace(r, Theme::darkModeEnabled(), b.isEnabled(),
                                                               b.isHighlighted(), c.filters, b.state());
                          },
                          {30, 22});
        for (FaceButton* b : {&settings, &filter}) {
            b->resize(b->sizeHint());
            b->setEnabled(c.enabled);
            b->setDown(c.down);
            b->setState(c.on ? 1 : 0);
        }
        StyleKitRecorder recorder;
        settings.grab();
        filter.grab();
        ASSERT_EQ(recorder.calls.size(), 2u) << c.name;
        EXPECT_EQ(recorder.calls[0].drawing, "drawSettingsButton") << c.name;
        EXPECT_EQ(recorder.calls[0].frame, (Artwork::Rect{0, 0, 22, 22})) << c.name;
        EXPECT_EQ(recorder.calls[0].flags, c.settings) << c.name;
        EXPECT_EQ(recorder.calls[1].drawing, "drawHeaderFilterButton") << c.name;
        EXPECT_EQ(recorder.calls[1].frame, (Artwork::Rect{0, 0, 30, 22})) << c.name;
        EXPECT_EQ(recorder.calls[1].flags, c.filter) << c.name;
    }
}

// Without a recorder the face reaches the painter: the settings gear turns blue while on.
TEST_F(DrawingBaseTest, AFaceButtonPaintsTheDrawing)
{
    FaceButton b(ButtonType::pushOnPushOff,
                 [](const Button& button, const Artwork::Rect& r) {
                     return Artwork::settingsFace(r, true, true, false, button.state());
                 },
                 {22, 22});
    b.resize(22, 22);
    const Artwork::Colour& blue = Artwork::StyleKit::highlightBlue();
    const QColor accent = QColor::fromRgbF(float(blue.red), float(blue.green), float(blue.blue));
    EXPECT_FALSE(hasColour(b.grab().toImage(), accent, 2));
    b.setState(1);
    EXPECT_TRUE(hasColour(b.grab().toImage(), accent, 2)) << "the active face";
    // A chooser that answers no face asks nothing.
    FaceButton none(ButtonType::momentaryPush, [](const Button&, const Artwork::Rect&) {
        return std::optional<Artwork::Face>{};
    }, {10, 10});
    none.resize(10, 10);
    StyleKitRecorder recorder;
    none.grab();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DrawingBaseTest, AButtonRunsItsActionWithItselfAndKeepsItsToggleState)
{
    FaceButton b(ButtonType::pushOnPushOff, {}, {20, 20});
    b.resize(20, 20);
    b.tag = 7;
    std::vector<std::pair<int, int>> seen;
    b.action = [&](Button& button) { seen.emplace_back(button.tag, button.state()); };
    b.setState(-1);
    EXPECT_EQ(b.state(), -1);
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{7, 1}, {7, 0}})) << "a click ends the mixed state";
    FaceButton momentary(ButtonType::momentaryPush, {}, {20, 20});
    momentary.resize(20, 20);
    QTest::mouseClick(&momentary, Qt::LeftButton);
    EXPECT_EQ(momentary.state(), 0);
    EXPECT_EQ(b.sizeHint(), QSize(20, 20));
}

// Hover follows enter and leave, and is tested again when the button moves under a resting
// pointer (a scroll or a layout) without an enter.
TEST_F(DrawingBaseTest, HoverFollowsThePointerAndIsRetestedAfterAMove)
{
    QWidget window;
    window.resize(200, 100);
    auto* b = new FaceButton(ButtonType::momentaryPush, {}, {20, 20}, &window);
    b->setGeometry(10, 10, 20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCursor::setPos(window.mapToGlobal(QPoint(150, 50)));
    b->move(20, 20);
    EXPECT_FALSE(b->isHovered());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->isHovered());
    if (QCursor::pos() != window.mapToGlobal(QPoint(150, 50))) GTEST_SKIP() << "the platform keeps no pointer";
    b->move(140, 40);
    EXPECT_TRUE(b->isHovered()) << "moved under the resting pointer";
    b->resize(5, 5);
    EXPECT_FALSE(b->isHovered()) << "shrunk away from it";
}

struct CopyHandler {
    virtual ~CopyHandler() = default;
    virtual void copy() = 0;
};

class CopyingWidget final : public QWidget, public CopyHandler {
public:
    using QWidget::QWidget;
    int copies = 0;
    void copy() override { ++copies; }
};

TEST_F(DrawingBaseTest, TheResponderChainFindsTheNearestHandlerUpTheParents)
{
    CopyingWidget outer;
    auto* inner = new CopyingWidget(&outer);
    auto* middle = new QWidget(inner);
    auto* leaf = new QWidget(middle);
    EXPECT_EQ(firstResponder<CopyHandler>(leaf), static_cast<CopyHandler*>(inner));
    EXPECT_EQ(firstResponder<CopyHandler>(&outer), static_cast<CopyHandler*>(&outer));
    QWidget alone;
    EXPECT_EQ(firstResponder<CopyHandler>(&alone), nullptr);
    EXPECT_EQ(firstResponder<CopyHandler>(nullptr), nullptr);
}

// One cached font per style and size, larger with the large font; the measurer truncates with
// the ellipsis.
TEST_F(DrawingBaseTest, ThemeFontsAreCachedPerStyleAndMeasureText)
{
    const QFont& normal = themeFont(12);
    const int made = themeFontsMade();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(&themeFont(12), &normal);
    EXPECT_EQ(themeFontsMade(), made);
    EXPECT_DOUBLE_EQ(normal.pointSizeF(), pointSizeFor(12)) << "12 points at 96 dpi";
    Theme::setLargeFontEnabled(true);
    EXPECT_DOUBLE_EQ(themeFont(12).pointSizeF(), pointSizeFor(16));
    EXPECT_EQ(themeFont(20).weight(), QFont::Medium);
    EXPECT_EQ(themeFont(0).weight(), QFont::Light);
    EXPECT_TRUE(themeFont(9, true).italic());
    Theme::setLargeFontEnabled(false);
    EXPECT_LT(descender(normal), 0);
    const FontMeasurer measurer(normal);
    const std::u16string title = u"A rather long album title that cannot fit";
    const std::u16string cut = Util::truncatedToWidth(title, 80, measurer);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), u'\u2026');
    EXPECT_LE(measurer.width(cut), 81);
    EXPECT_EQ(Util::truncatedToWidth(u"Hi", 80, measurer), u"Hi");
}

}  // namespace TestFile_ui_DrawingBaseTest
