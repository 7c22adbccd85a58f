// SPDX-License-Identifier: GPL-3.0-or-later
// The scrolling title's timeline on the main queue's test clock, and the links field with a
// font of fixed advance: element frames, the ellipsis, the hover underline, the click at the
// release, the tooltip rule and the cache of shortenings.

#include "platform/dispatch/Dispatch.h"
#include "ui/controls/LinksLayout.h"
#include "ui/controls/MarqueeCycle.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QImage>
#include <QMouseEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_ui_MarqueeAndLinksTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using namespace std::chrono_literals;
using Phase = MarqueeCycle::Phase;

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

// The main queue on a clock the test moves.
class TestClock {
public:
    TestClock()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
    }
    ~TestClock()
    {
        Dispatch::MainQueue::instance().clear();
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
    }
    // Moves the clock and runs what came due (in steps, so each timer sees its own time).
    void advance(std::chrono::milliseconds by)
    {
        const auto end = now + by;
        Dispatch::TimePoint due;
        while (Dispatch::MainQueue::instance().nextDueTime(due) && due <= end) {
            now = std::max(now, due);
            Dispatch::MainQueue::instance().runPending();
        }
        now = end;
        Dispatch::MainQueue::instance().runPending();
    }
    Dispatch::TimePoint now = Dispatch::Clock::now();
};

// Every character 10 units wide.
class FixedAdvance final : public Util::TextMeasurer {
public:
    double width(std::u16string_view text) const override
    {
        ++calls;
        return 10.0 * double(text.size());
    }
    mutable int calls = 0;
};

LinkItem item(const char* name, bool link = true)
{
    LinkItem i;
    i.name = name;
    i.linkEnabled = link;
    return i;
}

void mouse(QWidget& w, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

}  // namespace

TEST(MarqueeCycle, AWideTextWaitsGlidesPausesAndStartsAgain)
{
    TestClock clock;
    int changes = 0;
    MarqueeCycle cycle([&] { ++changes; });
    cycle.setText(300, 200);
    const double d = 100.0 / 30 + 1.0 / 3;
    EXPECT_DOUBLE_EQ(cycle.glideSeconds(), d);
    EXPECT_EQ(cycle.endOffset(), 110);
    const auto ms = [](double s) { return std::chrono::milliseconds(std::llround(s * 1000)); };
    const struct {
        std::chrono::milliseconds after;  // since the previous row
        Phase phase;
        double offset;
    } timeline[] = {
        {0ms, Phase::waiting, -10},               // the text 10 points further right
        {2999ms, Phase::waiting, -10},            // still for 3 seconds
        {1ms, Phase::gliding, -10},               // the glide begins
        {ms(d / 2), Phase::gliding, 50},          // linear: half way at half the time
        {ms(d) - ms(d / 2), Phase::pausing, 110}, // the end 10 points before the right edge
        {2999ms, Phase::pausing, 110},            // still for 3 seconds more
        {1ms, Phase::waiting, -10},               // the jump back
        {3000ms, Phase::gliding, -10},            // and again
    };
    for (const auto& t : timeline) {
        clock.advance(t.after);
        EXPECT_EQ(cycle.phase(), t.phase) << t.offset;
        EXPECT_NEAR(cycle.offset(clock.now), t.offset, 0.05) << int(t.phase);
    }
    EXPECT_GT(changes, 0);
}

TEST(MarqueeCycle, ANewTextAWideningAndAHiddenFieldCancelTheTimers)
{
    TestClock clock;
    MarqueeCycle cycle;
    // A text that fits: still, nothing pending.
    cycle.setText(150, 200);
    EXPECT_EQ(cycle.phase(), Phase::still);
    EXPECT_FALSE(cycle.timerPending());
    EXPECT_EQ(cycle.offset(clock.now), 0);

    // A new text mid-glide starts over: the old glide's end never comes.
    cycle.setText(300, 200);
    clock.advance(4000ms);
    ASSERT_EQ(cycle.phase(), Phase::gliding);
    cycle.setText(260, 200);
    EXPECT_EQ(cycle.phase(), Phase::waiting);
    clock.advance(2999ms);
    EXPECT_EQ(cycle.phase(), Phase::waiting) << "the old timers were cancelled";
    clock.advance(1ms);
    EXPECT_EQ(cycle.phase(), Phase::gliding);

    // Widening until it fits stops at once at offset 0; narrowing again waits 3 s first.
    cycle.setFieldWidth(260);
    EXPECT_EQ(cycle.phase(), Phase::still);
    EXPECT_FALSE(cycle.timerPending());
    EXPECT_EQ(cycle.offset(clock.now), 0);
    cycle.setFieldWidth(250);
    EXPECT_EQ(cycle.phase(), Phase::waiting);
    clock.advance(3000ms);
    EXPECT_EQ(cycle.phase(), Phase::gliding);
    // A resize while it runs lets the cycle go on.
    cycle.setFieldWidth(240);
    EXPECT_EQ(cycle.phase(), Phase::gliding);

    // Hidden: no timer at all; shown again, the cycle starts over.
    cycle.setVisible(false);
    EXPECT_EQ(cycle.phase(), Phase::still);
    EXPECT_FALSE(cycle.timerPending());
    cycle.setVisible(true);
    EXPECT_EQ(cycle.phase(), Phase::waiting);
}

TEST(ScrollingTextField, TheTextIsRenderedOnceFadesOnlyWhileScrollingAndAnEmptyTextHides)
{
    application();
    TestClock clock;
    QWidget window;
    window.resize(400, 40);
    auto* field = new ScrollingTextField(&window);
    field->setGeometry(0, 0, 200, 20);
    window.show();
    field->setTextColor(Qt::white);
    const QString wide(40, QChar('W'));
    field->setStringValue(wide);
    ASSERT_GT(field->textRect().width(), 200);
    EXPECT_EQ(field->cycle().phase(), Phase::waiting);
    QImage first(field->size(), QImage::Format_ARGB32_Premultiplied);
    first.fill(Qt::transparent);
    field->render(&first, QPoint(), QRegion(), QWidget::DrawChildren);
    clock.advance(3000ms);
    ASSERT_EQ(field->cycle().phase(), Phase::gliding);
    for (int i = 0; i < 5; ++i) {
        clock.advance(100ms);
        field->grab();
    }
    EXPECT_EQ(field->renders(), 1) << "the glide only moves the picture";
    // The fade: the first column is clear while the text scrolls.
    EXPECT_EQ(first.pixelColor(0, 10).alpha(), 0);

    field->setStringValue("Short");
    EXPECT_EQ(field->cycle().phase(), Phase::still);
    EXPECT_FALSE(field->cycle().timerPending());
    EXPECT_EQ(field->textRect().x(), 2) << "2 points from the left edge";
    field->grab();
    EXPECT_EQ(field->renders(), 2);

    // A plain text is shown again in a new colour; one that brings its own colour is not kept.
    field->setTextColor(Qt::red);
    EXPECT_EQ(field->stringValue(), "Short");
    field->setAttributedStringValue({wide, std::nullopt, true});
    EXPECT_EQ(field->stringValue(), QString());
    field->setStringValue(QString());
    EXPECT_FALSE(field->isVisibleTo(&window));
}

TEST(ScrollingTextField, NoWakeupsWhenTheTitleFitsOrTheWindowIsHidden)
{
    application();
    TestClock clock;
    QWidget window;
    window.resize(400, 40);
    auto* field = new ScrollingTextField(&window);
    field->setGeometry(0, 0, 300, 20);
    window.show();
    field->setStringValue("Fits");
    Dispatch::TimePoint due;
    EXPECT_FALSE(Dispatch::MainQueue::instance().nextDueTime(due)) << "a title that fits keeps no timer";
    field->setStringValue(QString(60, QChar('W')));
    EXPECT_TRUE(Dispatch::MainQueue::instance().nextDueTime(due));
    window.hide();
    clock.advance(10000ms);
    EXPECT_FALSE(field->cycle().timerPending()) << "a hidden window keeps no timer";
    EXPECT_FALSE(Dispatch::MainQueue::instance().nextDueTime(due));
}

// The window's first layout: the title arrives while the field is still hidden and unsized
// (a widget made without a parent is 640 x 480 until a layout places it), then the layout gives it one line.
TEST(ScrollingTextField, ATitleSetBeforeTheFirstLayoutShowsInTheLineItGets)
{
    application();
    TestClock clock;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto* field = new ScrollingTextField;
    field->setTextColor(Qt::white);
    field->setStringValue("Short");
    row->addWidget(field, 1);
    window.setFixedSize(300, 20);
    window.show();
    row->activate();
    ASSERT_EQ(field->height(), 20);
    EXPECT_LE(field->textRect().height(), field->height()) << "the text keeps to the line it was given";
    QImage shown(field->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    field->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) inked += shown.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    EXPECT_GT(inked, 20) << "the title is drawn where the field is";
}

TEST(LinksLayout, ElementFramesFollowTheSeparators)
{
    const FixedAdvance measurer;
    const struct {
        bool breadcrumb;
        std::vector<LinkItem> values;
        std::u16string text;
        std::vector<LinkItemElement> elements;
    } cases[] = {
        {false, {}, u"", {}},
        {false, {item("Ann"), item("Bo"), item("Cyd")}, u"Ann, Bo, Cyd",
         {{0, 30, 0, 3, 0}, {50, 20, 5, 2, 1}, {90, 30, 9, 3, 2}}},
        {true, {item("Home"), item("Albums")}, u"Home > Albums", {{0, 40, 0, 4, 0}, {70, 60, 7, 6, 1}}},
        // A name that is no link takes its room and shifts the next ones.
        {false, {item("Ann", false), item("Bo")}, u"Ann, Bo", {{50, 20, 5, 2, 1}}},
        // Positions count UTF-16 units: "é" is one, "𝄞" two.
        {false, {item("\xF0\x9D\x84\x9E" "a"), item("b")}, u"\U0001D11Ea, b", {{0, 30, 0, 3, 0}, {50, 10, 5, 1, 1}}},
    };
    for (const auto& c : cases) {
        const LinksLayout layout = layoutLinks(c.values, c.breadcrumb, measurer);
        EXPECT_EQ(layout.text, c.text);
        EXPECT_EQ(layout.elements, c.elements) << Util::utf8FromUtf16(c.text);
    }
}

TEST(LinksLayout, ShorteningHighlightAndHitTesting)
{
    const FixedAdvance measurer;
    const std::u16string text = u"Ann, Bo, Cyd";  // 120 wide
    const struct {
        double width;
        std::u16string shown;
        bool truncated;
        double suffix;
    } cuts[] = {
        {121, text, false, -1},        // one point of slack: whole
        {119, text, false, -1},        // within the slack
        {100, u"Ann, Bo, \u2026", true, 90},  // an exact fit
        {75, u"Ann, B\u2026", true, 60},
        {5, u"\u2026", true, 0},       // narrower than the ellipsis: the ellipsis alone
    };
    for (const auto& c : cuts) {
        const LinksShortening s = shortenLinks(text, c.width, measurer);
        EXPECT_EQ(s.text, c.shown) << c.width;
        EXPECT_EQ(s.truncated, c.truncated) << c.width;
        EXPECT_EQ(s.suffixPosition, c.suffix) << c.width;
    }
    const std::vector<LinkItemElement> elements{{0, 30, 0, 3, 0}, {50, 20, 5, 2, 1}, {90, 30, 9, 3, 2}};
    // A link cut by the ellipsis is underlined up to it, never the ellipsis; one after it not at all.
    const LinksShortening cut = shortenLinks(text, 75, measurer);
    EXPECT_EQ(highlightedRange(elements[1], cut), (TextRange{5, 1}));
    EXPECT_EQ(highlightedRange(elements[2], cut), std::nullopt);
    EXPECT_EQ(highlightedRange(elements[0], shortenLinks(text, 200, measurer)), (TextRange{0, 3}));
    EXPECT_EQ(highlightedRange(elements[0], shortenLinks(text, 5, measurer)), std::nullopt);
    const struct {
        double x, suffix;
        std::int64_t element;
    } hits[] = {
        {0, -1, 0}, {29.9, -1, 0}, {30, -1, -1}, {55, -1, 1}, {119, -1, 2}, {120, -1, -1},
        {55, 60, 1}, {60, 60, -1}, {95, 60, -1},  // at or right of the ellipsis: nothing
        {-1, -1, -1},
    };
    for (const auto& h : hits) EXPECT_EQ(elementAt(elements, h.x, h.suffix), h.element) << h.x << " " << h.suffix;
}

TEST(LinksLayout, TheCacheMeasuresATextOncePerWidthAndFont)
{
    const FixedAdvance measurer;
    TruncationCache cache;
    const std::u16string text = u"Ann, Bo, Cyd";
    cache.shortened(text, 65, "f", measurer);
    const int first = measurer.calls;
    EXPECT_GT(first, 0);
    for (int i = 0; i < 10; ++i) cache.shortened(text, 65, "f", measurer);
    EXPECT_EQ(measurer.calls, first);
    cache.shortened(text, 66, "f", measurer);
    cache.shortened(text, 65, "g", measurer);
    EXPECT_EQ(cache.size(), 3u);
}

class LinksField : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        applyLook(Appearance::Dark, false);
        field.setTextFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        field.setValues({item("Ann"), item("Bo"), item("Cyd")});
        field.setLinksEnabled(true);
        field.linkTextClicked = [this](const LinkItem* i, MultipleLinksTextField&) {
            clicked.push_back(i ? i->name : "(none)");
        };
        field.resize(400, 20);
        field.show();
    }
    double centreOf(int element) const
    {
        const auto& e = field.activeElements()[std::size_t(element)];
        return double(e.x) + double(e.width) / 2;
    }
    // The application exists before the field is made.
    struct ApplicationFirst {
        ApplicationFirst() { application(); }
    } applicationFirst;
    MultipleLinksTextField field;
    std::vector<std::string> clicked;
};

TEST_F(LinksField, TheClickTakesTheLinkUnderThePointerAtTheRelease)
{
    TestClock clock;
    field.grab();
    ASSERT_EQ(field.activeElements().size(), 3u);
    const struct {
        double press, release;
        std::vector<std::string> clicked;
    } cases[] = {
        {centreOf(0), centreOf(0), {"Ann"}},
        {centreOf(0), centreOf(2), {"Cyd"}},         // released over another link: that one
        {centreOf(1), 399, {}},                      // released outside every link: nothing
        {399, centreOf(1), {"Bo"}},
    };
    for (const auto& c : cases) {
        clicked.clear();
        mouse(field, QEvent::MouseMove, {c.press, 10});
        mouse(field, QEvent::MouseButtonPress, {c.press, 10});
        mouse(field, QEvent::MouseMove, {c.release, 10});
        mouse(field, QEvent::MouseButtonRelease, {c.release, 10});
        EXPECT_EQ(clicked, c.clicked) << c.press << " -> " << c.release;
        EXPECT_FALSE(field.isPressed());
    }
    // As a label nothing reacts.
    clicked.clear();
    field.setActAsLabel(true);
    mouse(field, QEvent::MouseButtonPress, {centreOf(0), 10});
    mouse(field, QEvent::MouseButtonRelease, {centreOf(0), 10});
    EXPECT_TRUE(clicked.empty());
}

TEST_F(LinksField, HoverUnderlinesThickerWhilePressedAndTheTooltipFollowsTheCut)
{
    TestClock clock;
    field.setTextColor(QColor(Qt::white));
    field.setHoverTextColor(QColor(Qt::red));
    const auto redRows = [](const QImage& image, int x0, int x1) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            bool red = true;
            for (int x = x0; x < x1; ++x)
                if (image.pixelColor(x, y) != QColor(Qt::red)) red = false;
            rows += red ? 1 : 0;
        }
        return rows;
    };
    field.grab();
    const auto& ann = field.activeElements()[0];
    mouse(field, QEvent::MouseMove, {centreOf(0), 10});
    EXPECT_EQ(field.activeElement(), 0);
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(redRows(field.grab().toImage(), int(ann.x), int(ann.x + ann.width)), 1) << "a 1-pixel underline";
    mouse(field, QEvent::MouseButtonPress, {centreOf(0), 10});
    const QImage pressed = field.grab().toImage();
    EXPECT_EQ(redRows(pressed, int(ann.x), int(ann.x + ann.width)), 2) << "2 pixels while pressed";
    mouse(field, QEvent::MouseButtonRelease, {centreOf(0), 10});

    // The tooltip is posted once when the cut begins, and once when it ends.
    EXPECT_TRUE(field.toolTip().isEmpty());
    field.resize(30, 20);
    field.grab();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(field.toolTip(), QString("Ann, Bo, Cyd"));
    field.grab();
    EXPECT_EQ(Dispatch::MainQueue::instance().runPending(), 0u) << "no change, nothing posted";
    field.resize(400, 20);
    field.grab();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(field.toolTip().isEmpty());

    // A cut field with one pressed element, for a person to look at.
    field.resize(int(field.activeElements()[2].x) + 12, 20);
    field.grab();
    ASSERT_TRUE(field.isTruncated()) << field.width();
    mouse(field, QEvent::MouseMove, {centreOf(1), 10});
    mouse(field, QEvent::MouseButtonPress, {centreOf(1), 10});
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const double ratio : {1.0, 2.0}) {
        QImage image(field.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(qColor(Theme::Colour::transportBackground));
        field.render(&image);
        EXPECT_TRUE(image.save(QString::fromStdString(
            (folder / ("controls-links-field-pressed@" + std::to_string(int(ratio)) + "x.png")).string())));
    }
    mouse(field, QEvent::MouseButtonRelease, {centreOf(1), 10});
}

}  // namespace TestFile_ui_MarqueeAndLinksTest
