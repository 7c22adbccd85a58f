// SPDX-License-Identifier: GPL-3.0-or-later
// The popup buttons under Qt's offscreen platform with a pinned font: the colours each state row
// picks, the chevron's points, the intrinsic sizes for both font sizes, the painted frame and a
// title that stops before the separator, and the Space key that stays the window's play key.

#include "presenters/theme/Palette.h"
#include "ui/controls/PopupButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace TestFile_ui_PopupButtonsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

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

class PopupButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The separator stands on a pixel edge: both pixels beside it are pulled from the background
// towards its colour.
bool separatorIn(const QImage& image, int x, const QColor& colour)
{
    const QColor background = image.pixelColor(x - 6, 11);
    const int far = distance(background, colour);
    return far > 0 && distance(image.pixelColor(x - 1, 11), colour) < far * 2 / 3 &&
           distance(image.pixelColor(x, 11), colour) < far * 2 / 3;
}

}  // namespace

TEST_F(PopupButtonsTest, ColoursFollowTheStateRows)
{
    struct Case {
        const char* name;
        PopupLook look;  // enabled, highlighted, dimmed border
        Colour border, chevron, title;
        // The plain button drawn like one: its frame ignores the enabled state, its chevron
        // lights only while held down, only its title greys when disabled.
        Colour plainBorder, plainChevron, plainTitle;
    };
    using C = Colour;
    const Case cases[] = {
        {"rest", {}, C::controlBorder, C::controlBorder, C::control, C::controlBorder, C::controlBorder, C::control},
        {"pressed", {true, true, false}, C::controlBorder, C::text, C::text, C::controlBorder, C::controlHighlighted,
         C::control},
        {"dimmed keeps its chevron", {true, false, true}, C::controlDisabled, C::controlBorder, C::control,
         C::controlDisabled, C::controlBorder, C::control},
        {"dimmed pressed", {true, true, true}, C::controlDisabled, C::text, C::text, C::controlDisabled,
         C::controlHighlighted, C::control},
        {"disabled", {false, true, false}, C::controlDisabled, C::controlDisabled, C::controlDisabled, C::controlBorder,
         C::controlHighlighted, C::controlDisabled},
        {"disabled at rest", {false, false, false}, C::controlDisabled, C::controlDisabled, C::controlDisabled,
         C::controlBorder, C::controlBorder, C::controlDisabled},
    };
    for (const auto& c : cases) {
        const PopupColours plain = custPopupColours(c.look);
        EXPECT_EQ(plain.border, c.plainBorder) << c.name;
        EXPECT_EQ(plain.fill, std::nullopt) << c.name;
        EXPECT_EQ(plain.chevron, c.plainChevron) << c.name;
        EXPECT_EQ(plain.title, c.plainTitle) << c.name;
        const PopupColours window = popUpButtonColours(c.look);
        EXPECT_EQ(window.border, c.border) << c.name;
        EXPECT_EQ(window.fill, std::nullopt) << c.name;
        EXPECT_EQ(window.chevron, c.chevron) << c.name;
        EXPECT_EQ(window.title, c.title) << c.name;
        const PopupColours settings = settingsPopupColours(c.look);
        EXPECT_EQ(settings.border, std::nullopt) << c.name << ": the settings kind has no outline";
        EXPECT_EQ(settings.fill, Colour::settingsControlBg) << c.name;
        EXPECT_EQ(settings.chevron, c.chevron) << c.name;
        EXPECT_EQ(settings.title, c.title) << c.name;
    }
}

TEST_F(PopupButtonsTest, TheChevronIsAnOpenVInsideTheArrowBox)
{
    const auto points = popupChevron(80, 10, 20);
    EXPECT_DOUBLE_EQ(points[0].x(), 93);
    EXPECT_DOUBLE_EQ(points[0].y(), 10 - 0.05526 * 20);
    EXPECT_DOUBLE_EQ(points[1].x(), 90);
    EXPECT_DOUBLE_EQ(points[1].y(), 10 + 0.16316 * 20);
    EXPECT_DOUBLE_EQ(points[2].x(), 87);
    EXPECT_DOUBLE_EQ(points[2].y(), points[0].y());
}

TEST_F(PopupButtonsTest, IntrinsicSizesAddTheTextHeightForTheArrowBox)
{
    for (const bool large : {false, true}) {
        applyLook(Appearance::Dark, large);
        PopUpButton window;
        EXPECT_EQ(window.intrinsicSize(), QSizeF(12, 4)) << "no selected item";
        window.addItem(QStringLiteral("Album artist"));
        const QFontMetricsF metrics(window.font());
        const double tw = metrics.horizontalAdvance(QStringLiteral("Album artist")), th = metrics.lineSpacing();
        EXPECT_DOUBLE_EQ(window.intrinsicSize().width(), tw + 12 + th);
        EXPECT_DOUBLE_EQ(window.intrinsicSize().height(), th + 4);

        SettingsPopupButton settings;
        EXPECT_EQ(settings.intrinsicSize(), QSizeF(26, 10)) << "no selected item";
        settings.addItem(QStringLiteral("Exclusive"));
        EXPECT_DOUBLE_EQ(settings.font().pointSizeF(), pointSizeFor(large ? 15 : 11));
        const QFontMetricsF face(settings.font());
        const double sw = face.horizontalAdvance(QStringLiteral("Exclusive")), sh = face.lineSpacing();
        EXPECT_DOUBLE_EQ(settings.intrinsicSize().width(), sw + 26 + sh);
        EXPECT_DOUBLE_EQ(settings.intrinsicSize().height(), sh + 10);
        settings.resize(settings.sizeHint());
        EXPECT_DOUBLE_EQ(settings.firstBaseline(), settings.height() / 2.0 + face.descent());
        EXPECT_EQ(settings.sizeHint(), QSize(int(std::ceil(sw + 26 + sh)), int(std::ceil(sh + 10))));
    }
}

// The frame and separator are painted in the border colour, the dimmed border in controlDisabled;
// a long title stops before the separator. The plain button drawn like a pop-up keeps its border
// colour when disabled.
TEST_F(PopupButtonsTest, TheFramePaintsTheBorderAndALongTitleStopsBeforeTheSeparator)
{
    applyLook(Appearance::Light, false);
    const QString longTitle = QStringLiteral("A title far too long for this little popup button");
    PopUpButton popup;
    popup.addItem(longTitle);
    CustPopupButton plain(longTitle);
    plain.setEnabled(false);
    struct Case {
        const char* name;
        QWidget* button;
        std::function<void(bool)> dim;
    };
    const Case cases[] = {
        {"the window's pop-up", &popup, [&](bool on) { popup.setDimmedBorder(on); }},
        {"the plain button, disabled", &plain, [&](bool on) { plain.setDimmedBorder(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->resize(120, 22);
        QImage image = c.button->grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(60, 0), qColor(Colour::controlBorder), 40)) << "top edge";
        EXPECT_TRUE(separatorIn(image, 120 - 22, qColor(Colour::controlBorder))) << "separator";
        const QColor background = image.pixelColor(120 - 22 - 3, 2);
        int titleInk = 0;
        for (int y = 2; y < 20; ++y) {
            for (int x = 120 - 22 - 4; x < 120 - 22 - 1; ++x)
                EXPECT_EQ(image.pixelColor(x, y), background) << "ink in the gap before the separator at " << x << "," << y;
            for (int x = 4; x < 40; ++x) titleInk += image.pixelColor(x, y) != background;
        }
        EXPECT_GT(titleInk, 10) << "the start of the title shows";

        c.dim(true);
        image = c.button->grab().toImage();
        EXPECT_TRUE(separatorIn(image, 120 - 22, qColor(Colour::controlDisabled))) << "dimmed separator";
        EXPECT_FALSE(separatorIn(image, 120 - 22, qColor(Colour::controlBorder))) << "dimmed separator";
    }
    EXPECT_TRUE(plain.shownTitle().endsWith(QChar(0x2026))) << plain.shownTitle().toStdString();
}

// A combo box with the keyboard must not keep Space from the window's play action.
// In a row that gives it its asked width, a pop-up button laid out for a short choice shows a
// longer one chosen later whole.
TEST_F(PopupButtonsTest, ALongerChoiceWidensTheButtonInItsRow)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->addStretch(1);
    auto* button = new PopUpButton(&row);
    layout->addWidget(button);
    button->addItem(QStringLiteral("Album"));
    button->addItem(QStringLiteral("Duration of the Track"));
    button->setCurrentIndex(0);
    row.resize(600, 40);
    row.show();
    QCoreApplication::sendPostedEvents();
    layout->activate();
    ASSERT_EQ(button->shownTitle(), QStringLiteral("Album"));
    button->setCurrentIndex(1);
    QCoreApplication::sendPostedEvents();
    layout->activate();
    EXPECT_EQ(button->shownTitle(), QStringLiteral("Duration of the Track"));
}

TEST_F(PopupButtonsTest, SpaceTypedOnAFocusedPopupButtonStillReachesThePlayAction)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* popup = new PopUpButton;
    popup->addItems({QStringLiteral("Title"), QStringLiteral("Artist")});
    auto* settings = new SettingsPopupButton;
    settings->addItems({QStringLiteral("Shared"), QStringLiteral("Exclusive")});
    layout->addWidget(popup);
    layout->addWidget(settings);
    int plays = 0;
    auto* play = new QAction(&window);
    play->setShortcut(Qt::Key_Space);
    play->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(play, &QAction::triggered, [&] { ++plays; });
    window.addAction(play);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int expected = 0;
    for (PopupButtonBase* b : std::initializer_list<PopupButtonBase*>{popup, settings}) {
        b->setFocus();
        ASSERT_TRUE(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Space);
        EXPECT_EQ(plays, ++expected);
        EXPECT_FALSE(b->view()->isVisible()) << "Space opened the list instead of playing";
        EXPECT_EQ(b->currentIndex(), 0);
    }
}

// The detailed audio settings' pop-up leaves its face to the artwork: the box's outline and the
// arrow right of it in the grey state colour, and a width grown by the artwork's own rule.
TEST_F(PopupButtonsTest, TheArtworkDrawnSettingsPopUpPaintsItsBoxAndArrowAndWidensByItsRule)
{
    EXPECT_NEAR(settingsPopUpWidth(100), 2398.0 / 17.0, 1e-9);
    applyLook(Appearance::Dark, false);
    SettingsPopUpButton popup;
    popup.addItems({QStringLiteral("None"), QStringLiteral("Power of two")});
    EXPECT_NEAR(popup.intrinsicSize().width(),
                settingsPopUpWidth(QFontMetricsF(popup.font()).horizontalAdvance(QStringLiteral("None")) + 12 +
                                   QFontMetricsF(popup.font()).height()),
                1.0);
    popup.resize(150, 20);
    QImage image(150, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    popup.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Dark and enabled: the enabled grey (0.784) on the box's left edge and on the arrow.
    const QColor grey = QColor::fromRgbF(0.784f, 0.784f, 0.784f);
    bool edge = false, arrow = false;
    for (int y = 2; y < 18; ++y) edge = edge || (image.pixelColor(0, y).alpha() > 100 && near(image.pixelColor(0, y), grey, 60));
    for (int x = 150 - 14; x < 150 - 7; ++x)
        for (int y = 0; y < 20; ++y) arrow = arrow || (image.pixelColor(x, y).alpha() > 100 && near(image.pixelColor(x, y), grey, 60));
    EXPECT_TRUE(edge);
    EXPECT_TRUE(arrow);
    // Nothing of the face lies between the box's right edge and the arrow.
    for (int y = 0; y < 20; ++y) EXPECT_LT(image.pixelColor(150 - 17, y).alpha(), 40) << y;
}

}  // namespace TestFile_ui_PopupButtonsTest
