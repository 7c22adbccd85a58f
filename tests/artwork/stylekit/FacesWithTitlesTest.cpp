// SPDX-License-Identifier: GPL-3.0-or-later
// The row, header, list, badge, browse and settings drawings: their worked examples read from the
// recording canvas, their holes and fixed sizes read from renderings, the titled faces' title
// step (measured, centred, moved, clipped), and frames of no width or height leaving no ink.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/draw/Text.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/StyleKit.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace TestFile_artwork_stylekit_FacesWithTitlesTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Kind = RecordingCanvas::Kind;

using Testing::expectRect;

// What a recording canvas kept of one drawing.
struct Recorded {
    // Both lists come from one canvas: fillsAndStrokes holds its paints(), all holds its calls().
    // Clips, texts, translations and rotations are looked up in all, through callsOf.
    std::vector<RecordingCanvas::Call> fillsAndStrokes, all;
    int depth = 0;
    Transform after;
    const std::vector<RecordingCanvas::Call>& paints() const { return fillsAndStrokes; }
    std::vector<RecordingCanvas::Call> callsOf(Kind kind) const
    {
        std::vector<RecordingCanvas::Call> out;
        for (const auto& c : all)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    int saveDepth() const { return depth; }
    const Transform& transform() const { return after; }
};

Recorded record(const char* drawing, const Rect& frame, const Flags& flags, const char* title = nullptr)
{
    // The name must be one the registry knows, because findDrawing's result is dereferenced at
    // once.
    RecordingCanvas r;
    drawRow(*findDrawing(drawing), r, frame, flags, title);
    // The braces fill Recorded by position, so the order here must follow the order of its fields.
    return {r.paints(), r.calls(), r.saveDepth(), r.transform()};
}

// The bounds of the paint calls' control points, mapped by their transformation.
Rect paintedBounds(const Recorded& r)
{
    // The edges start inside out, so the first point replaces all four. With no paint calls they
    // would stay that way.
    double l = 1e9, b = 1e9, rr = -1e9, t = -1e9;
    for (const auto& call : r.paints())
        for (const auto& e : call.path.elements())
            for (int i = 0; i < (e.op == Path::Op::cubic ? 3 : 1); ++i) {
                // Paths are kept as they were before the canvas's transformation, so a figure that
                // was translated and rotated only lands in the frame's coordinates after this
                // mapping.
                const Point p = call.transform.map(e.points[i]);
                l = std::min(l, p.x), rr = std::max(rr, p.x), b = std::min(b, p.y), t = std::max(t, p.y);
            }
    return Rect::fromEdges(l, b, rr, t);
}

// The alpha at (x, y) in points, y up, of a 4x rendering of the drawing in its design frame.
struct Rendered {
    QImage image;
    // In points, like the design frame, while the image has 4 pixels to the point.
    double height;
    int alphaAt(double x, double y) const
    {
        // Image rows count down from the top, so y is turned over. In a frame 20 points high, y =
        // 5 reads row 80 - 20 - 1 = 59; without the -1, y = 0 would read row 80, one past the
        // last.
        return image.pixelColor(int(x * 4), int(image.height() - y * 4 - 1)).alpha();
    }
};
Rendered render(const char* drawing, const Flags& flags = {})
{
    const auto* row = findDrawing(drawing);
    // The scale of 4 must stay equal to the factor in alphaAt, or the probes read the wrong
    // pixels.
    return {Testing::renderDrawing(*row, flags, 4), row->designSize.height};
}

TEST(RowAndHeaderExamples, TheSnappedBoxesAndStretchedDots)
{
    expectRect(StyleKit::playingTrackBox({0, 0, 24, 24}), {5.5, 5.34, 13, 13.32}, "speaker 24");
    expectRect(StyleKit::playingTrackBox({0, 0, 20, 20}), {4.5, 4.34, 11, 11.32}, "speaker 20");
    // The inset does not simply scale with the frame: doubling 52 to 104 takes it from 0.5 to 1.5,
    // and the box from 51 to 101.
    expectRect(StyleKit::playAllBox({0, 0, 52, 52}), {0.5, 0.5, 51, 51}, "play all 52");
    expectRect(StyleKit::playAllBox({0, 0, 104, 104}), {1.5, 1.5, 101, 101}, "play all 104");

    const auto veil = record("drawAlbumSelectedOverlay", {0, 0, 100, 100}, {true, true});
    // An ASSERT, since the lines below index both paints and would run past a shorter list.
    ASSERT_EQ(veil.paints().size(), 2u);
    expectRect(veil.paints()[0].path.controlBounds(), Rect::fromEdges(0.5, 0.5, 99.5, 99.5), "veil");
    EXPECT_EQ(veil.paints()[0].colour, (Colour{0, 0, 0, 0.8}));
    EXPECT_EQ(veil.paints()[1].path.lineWidth(), 2);

    const auto dots = record("drawMoreTrackOverlay", {0, 0, 40, 20}, {});
    const Rect all = dots.paints()[0].path.controlBounds();
    EXPECT_NEAR(all.height, 3, 1e-9);
    EXPECT_EQ(dots.paints()[0].path.subpathCount(), 3);
    EXPECT_NEAR(all.minX(), 0.125 * 40, 1e-9);
    // The last dot starts at 0.69463 * 40 = 27.785, so its right edge is expected at 33.785.
    EXPECT_NEAR(all.maxX() - 0.69463 * 40, 6, 1e-9) << "the last dot is 6 points wide";

    for (const bool pressed : {false, true}) {
        const auto credits = record("drawCreditsButton", {0, 0, 26, 26}, {false, true, pressed});
        // The circle is painted last. Its path is the same in both states and only the stroke
        // thickens: at width 2 it reaches 1 point beyond the path, which is exactly the edge of
        // the 26 point frame.
        const auto& circle = credits.paints().back();
        EXPECT_EQ(circle.kind, Kind::stroke);
        EXPECT_EQ(circle.path.lineWidth(), pressed ? 2 : 1);
        expectRect(circle.path.controlBounds(), {1, 1, 24, 24}, "credits circle");
    }
}

TEST(RowAndHeaderExamples, TheRowButtonsOwnRule)
{
    struct Case {
        // In order: dark appearance, enabled, pressed, active.
        Flags flags;
        Colour want;
        const char* why;
    };
    const Colour slate{0.459, 0.459, 0.522, 1};
    // The cases fix which state wins: pressed over active, and active over disabled. In the light
    // appearance pressed and idle share grey 0.463, so only the dark pair tells those two apart.
    const Case cases[] = {
        {{false, true, true, true}, Colour::grey(0.463), "pressed beats active"},
        {{false, true, false, false}, Colour::grey(0.463), "light idle looks pressed"},
        {{true, true, true, false}, Colour::grey(0.784), "dark pressed"},
        {{true, true, false, false}, StyleKit::white(), "dark idle"},
        {{true, false, false, true}, StyleKit::highlightBlue(), "active beats disabled"},
        {{true, false, false, false}, slate, "disabled in either mode"},
        {{false, false, false, false}, slate, "disabled light"},
    };
    for (const auto& c : cases)
        for (const char* glyph : {"drawMoreTrackOverlay", "drawFavoriteTrackOverlay", "drawPlayTrackOverlay",
                                  "drawPauseTrackOverlay", "drawFavoriteTrackOverlayFilled"})
            for (const auto& call : record(glyph, {0, 0, 20, 20}, c.flags).paints())
                EXPECT_EQ(call.colour, c.want) << glyph << ": " << c.why;
}

TEST(ListExamples, DisclosuresTurnAboutTheirOwnCentresAndLeakNothing)
{
    struct Case {
        const char* drawing;
        double fx;
        bool active;
        double angle;
    };
    // An active disclosure still records a rotation, by 0, so both states make the same calls and
    // the counts asserted below hold for either. An inactive one is the same figure given half a
    // turn.
    const Case cases[] = {{"drawDisclosure", 0.49999, true, 0},
                          {"drawDisclosure", 0.49999, false, std::numbers::pi},
                          {"drawBoxDisclosure", 0.5, true, 0},
                          {"drawBoxDisclosure", 0.5, false, std::numbers::pi},
                          {"drawSettingsDisclosure", 0.48999, true, 0},
                          {"drawSettingsDisclosure", 0.48999, false, std::numbers::pi}};
    for (const auto& c : cases)
        for (const Rect frame : {Rect{0, 0, 12, 7}, Rect{10, 20, 16, 16}}) {
            // The second frame stands away from the origin and so catches a centre worked out from
            // the size alone: for drawDisclosure it must be x = 10 + 0.49999 * 16 = 17.99984 and y
            // = 20 + 0.5 * 16 = 28.
            const auto r = record(c.drawing, frame, {false, true, false, c.active});
            const auto translations = r.callsOf(Kind::translate);
            const auto rotations = r.callsOf(Kind::rotate);
            ASSERT_EQ(translations.size(), 1u) << c.drawing;
            ASSERT_EQ(rotations.size(), 1u) << c.drawing;
            // The settings disclosure alone turns a little below the middle: in the frame at y =
            // 20 with height 16, about 27.86 instead of 28.
            const double fy = std::string(c.drawing) == "drawSettingsDisclosure" ? 0.49122 : 0.5;
            EXPECT_DOUBLE_EQ(translations[0].a, frame.x + c.fx * frame.width) << c.drawing;
            EXPECT_DOUBLE_EQ(translations[0].b, frame.y + fy * frame.height) << c.drawing;
            EXPECT_DOUBLE_EQ(rotations[0].a, c.angle) << c.drawing;
            // Each save must have been restored by the end, otherwise the rotation would carry
            // over into whatever is drawn next on the same canvas.
            EXPECT_EQ(r.saveDepth(), 0);
            EXPECT_TRUE(r.transform().isIdentity()) << c.drawing << " leaks its transformation";
        }
    // The chevron keeps its size: 9.76 across its arm ends in any frame.
    const Rect small = paintedBounds(record("drawDisclosure", {0, 0, 12, 7}, {false, true, false, true}));
    const Rect large = paintedBounds(record("drawDisclosure", {0, 0, 40, 40}, {false, true, false, true}));
    EXPECT_NEAR(small.width, large.width, 1e-9);
    // Wider than the 9.76 across the arm ends because paintedBounds takes in control points, which
    // may lie outside the curve they shape: 2 * 5.04 = 10.08.
    EXPECT_NEAR(small.width, 10.08, 1e-9) << "arms bulging to x ±5.04";
}

TEST(ListExamples, TheCheckMarkAndBrowseColours)
{
    const auto check = record("drawCheckMark", {0, 0, 12, 12}, {true, true, false, false});
    const Colour dim = check.paints()[0].colour;
    // Red and green are stated to four places, hence their wider tolerance.
    EXPECT_NEAR(dim.red, 0.2638, 1e-4);
    EXPECT_NEAR(dim.green, 0.2638, 1e-4);
    EXPECT_NEAR(dim.blue, 0.3, 1e-9);
    EXPECT_EQ(check.paints()[0].path.lineWidth(), 2);
    EXPECT_EQ(record("drawCheckMark", {0, 0, 12, 12}, {false, true, false, false}).paints()[0].colour,
              StyleKit::buttonBack_light());
    // Here disabled wins over active, the reverse of the row buttons' rule, so the two must not be
    // merged into one colour choice.
    EXPECT_EQ(record("drawCheckMark", {0, 0, 12, 12}, {false, false, false, true}).paints()[0].colour,
              (Colour{0.459, 0.459, 0.522, 1}));

    struct Case {
        Flags flags;
        Colour want;
    };
    // For these icons active wins over pressed, again unlike the row buttons, and a light idle
    // icon has its own grey, 0.29, distinct from the pressed 0.463.
    const Case cases[] = {
        {{true, true, true, true}, StyleKit::highlightBlue()}, {{false, true, false, true}, StyleKit::highlightBlue()},
        {{true, true, true, false}, Colour::grey(0.784)},     {{false, true, true, false}, Colour::grey(0.463)},
        {{true, true, false, false}, StyleKit::white()},      {{false, true, false, false}, Colour::grey(0.29)},
    };
    for (const auto& c : cases)
        for (const char* icon : {"drawFolderBrowseClosed", "drawFolderBrowseOpen", "drawGenreBrowse"})
            EXPECT_EQ(record(icon, {0, 0, 30, 30}, c.flags).paints()[0].colour, c.want) << icon;
}

TEST(BadgeExamples, TheRaisedAndTheBottomAlignedLetters)
{
    // Both badges carry letters of the same height, 0.52941 * 18 = 9.53 points. The centred one
    // lifts them by 0.22222 * 18 = 4 points, so its top comes to 13.53.
    const Rect bottom = paintedBounds(record("drawHiResLogo", {0, 0, 18, 18}, {}));
    const Rect raised = paintedBounds(record("drawHiResLogoCentered", {0, 0, 18, 18}, {}));
    EXPECT_NEAR(bottom.minY(), 0, 1e-9);
    EXPECT_NEAR(bottom.maxY(), 0.52941 * 18, 1e-9);
    EXPECT_NEAR(raised.minY(), 0.22222 * 18, 1e-9);
    EXPECT_NEAR(raised.maxY(), 0.75163 * 18, 1e-4);
    EXPECT_NEAR(bottom.minX(), 0, 1e-9);
    EXPECT_NEAR(bottom.maxX(), 18, 1e-9);
}

TEST(SettingsExamples, PopUpBoxTitleClipAndSwitch)
{
    // Must come before the first titled drawing, as measuring and drawing text with Qt's fonts
    // needs a GUI application.
    Testing::useOffscreenGui();
    // A corner away from the origin shows up a rectangle that is measured from zero instead of
    // from the frame.
    const Rect frame{3, 4, 150, 20};
    const auto popUp = record("drawSettingsPopUpButton", frame, {}, "Automatic");
    const Rect box = popUp.paints()[0].path.controlBounds();
    EXPECT_DOUBLE_EQ(box.maxX(), frame.maxX() - 21.5);
    // Top and bottom are each rounded to a whole point, halves going up, and the height is their
    // difference. For this frame: x = 13, y = 4 + floor(5.5) = 9, width = floor(110.63) = 110,
    // height = 16 - 5 = 11.
    const Rect t{frame.x + 10, frame.y + std::floor(0.25 * 20 + 0.5), std::floor(0.78667 * 150 - 7.3667),
                 std::floor(0.8 * 20 + 0.5) - std::floor(0.25 * 20 + 0.5)};
    const auto clips = popUp.callsOf(Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    expectRect(clips[0].rect, t, "pop-up title clip");
    const auto texts = popUp.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    // Measured at the clip's width, since a title that wraps is taller and centres differently.
    const double h = measureText("Automatic", faceFont("Rubik-Regular", 8), t.width).height;
    EXPECT_NEAR(texts[0].rect.y, t.y + (t.height - h) / 2 + 1, 1e-9) << "centred, then 1 up";
    EXPECT_EQ(texts[0].font.size, 8);
    EXPECT_TRUE(record("drawSettingsPopUpButton", frame, {}).callsOf(Kind::text).empty());

    for (const bool on : {false, true}) {
        const auto sw = record("drawSettingsSwitch", {0, 0, 30, 10}, {false, true, false, on});
        // The track is painted first and the dot over it. At 30 x 10 the dot's left edge goes from
        // 2.4 when off to 23.2 when on, where its right edge is at 27.4.
        const Rect dot = sw.paints()[1].path.controlBounds();
        expectRect(dot, {0.08 * 30 + (on ? 20.8 : 0), 0.29 * 10, 4.2, 4.2}, on ? "switch on" : "switch off");
        EXPECT_LE(dot.maxX(), sw.paints()[0].path.controlBounds().maxX()) << "the dot stays in the track at 30 x 10";
        EXPECT_EQ(sw.paints()[0].colour, on ? StyleKit::highlightBlue() : Colour::grey(0.463));
    }
    // The disclosure's outline: a hairline at rest, a point pressed.
    for (const bool pressed : {false, true})
        EXPECT_EQ(record("drawSettingsDisclosure", {0, 0, 20, 20}, {false, true, pressed}).paints().back().path.lineWidth(),
                  pressed ? 1 : 0);
}

TEST(SettingsExamples, FixedSizeFiguresKeepTheirSizeInLargerFrames)
{
    for (const char* drawing : {"drawSettingsSliderKnob", "drawSettingsTriangle", "drawBoxDisclosure"}) {
        const Rect small = paintedBounds(record(drawing, {0, 0, 20, 20}, {}));
        const Rect large = paintedBounds(record(drawing, {0, 0, 80, 60}, {}));
        // Only sizes are compared: the figure's position may change with the frame, and the two
        // frames differ in proportion as well as in size, so stretching along either axis would
        // show.
        EXPECT_NEAR(small.width, large.width, 1e-9) << drawing;
        EXPECT_NEAR(small.height, large.height, 1e-9) << drawing;
    }
    // The comparison above would accept any constant size; this pins the triangle to 7 by 8
    // points.
    EXPECT_NEAR(paintedBounds(record("drawSettingsTriangle", {0, 0, 50, 50}, {})).width, 7, 1e-9);
    EXPECT_NEAR(paintedBounds(record("drawSettingsTriangle", {0, 0, 50, 50}, {})).height, 8, 1e-9);
}

TEST(RenderedHoles, HolesStayOpenAndRibsSolid)
{
    struct Case {
        const char* drawing;
        // The fractions run upwards from the bottom of the frame, so 0.8 is near the top.
        double fx, fy;  // a point inside the hole (or the rib), fractions of the design frame
        bool open;
    };
    // The alpha is expected to be exactly 0 or 255, so each point has to lie clear of edges, where
    // antialiasing gives values in between.
    const Case cases[] = {
        {"drawSourceColHeader", 0.5, 0.63743, true},     // the ring's hole
        {"drawSourceColHeader", 0.5, 0.8, false},        // the ring itself
        {"drawTempFileIcon", 0.63, 0.8, true},           // the shutter window's hole
        {"drawTempFileIcon", 0.5, 0.25, true},           // the label
        {"drawPlayQueuePrune", 0.3, 0.25, true},         // the eraser's tip
        {"drawPlayQueuePrune", 0.75, 0.7, false},        // its head
        {"drawRemoveRow", 0.5, 0.5, false},              // the middle rib
        {"drawRemoveRow", 0.41, 0.5, true},              // between two ribs
        {"drawSettingsLock", 0.49338, 0.37522, true},    // keyhole
        {"drawSettingsLock", 0.53923, 0.72, true},       // under the shackle
        {"drawSettingsLock", 0.3, 0.3, false},           // the body
        {"drawSettingsUnlock", 0.49349, 0.37495, true},  // keyhole
        {"drawSettingsOpen", 0.5, 0.5, true},            // the gear's hole
        {"drawSettingsOpen", 0.5, 0.3, false},           // the wheel
        {"drawAlertButton", 0.49781, 0.23845, true},     // the dot
        {"drawStackFavorite", 0.5, 0.5, true},           // the heart
    };
    for (const auto& c : cases) {
        const auto* row = findDrawing(c.drawing);
        const Rendered r = render(c.drawing);
        const int alpha = r.alphaAt(c.fx * row->designSize.width, c.fy * row->designSize.height);
        if (c.open)
            EXPECT_EQ(alpha, 0) << c.drawing << " at " << c.fx << "," << c.fy;
        else
            EXPECT_EQ(alpha, 255) << c.drawing << " at " << c.fx << "," << c.fy;
    }
}

// The face with `title` in its frame, and the ink that lies outside the text rectangle `t`.
struct TitledRender {
    QImage image;
    // Counted in pixels of the 2x image, not in points.
    int inkOutside = 0;
    double inkCentreX = 0, inkCentreY = 0;  // points, y up
};
TitledRender renderTitleOnly(const char* drawing, const Rect& frame, const char* title, const Rect& t)
{
    // The face without its title, painted over in transparent: what stays is the title's ink.
    const auto* row = findDrawing(drawing);
    const auto paint = [&](const char* what) {
        // The image reaches from the origin to the frame's far corner, at two pixels to the point:
        // 288 x 80 for a frame of 144 x 40. The pixel ratio set next lets the drawing go on
        // working in points.
        QImage image(int(frame.maxX() * 2), int(frame.maxY() * 2), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        paintIntoImage(image, [&](Canvas& c, double, double) { drawRow(*row, c, frame, {true, true}, what); });
        return image;
    };
    // The face is drawn twice, with its title and without, and each pixel that differs between the
    // two is taken as title ink.
    const QImage with = paint(title), without = paint(nullptr);
    TitledRender out;
    out.image = with;
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const int a = with.pixelColor(x, y).alpha() - without.pixelColor(x, y).alpha();
            // Alpha alone would not do: over an opaque face it is 255 with or without a title, and
            // only the colour tells them apart.
            if (std::abs(a) == 0 && with.pixel(x, y) == without.pixel(x, y)) continue;
            // The centre of the pixel, in points with y up: column 0 gives 0.25, and the lowest of
            // 80 rows, 79, gives (80 - 79 - 0.5) / 2 = 0.25.
            const double px = (x + 0.5) / 2, py = (with.height() - y - 0.5) / 2;
            if (px < t.minX() || px > t.maxX() || py < t.minY() || py > t.maxY()) ++out.inkOutside;
            // Each differing pixel weighs the same, however faint, so this is the centre of the
            // inked area rather than of its density.
            sum += 1, sx += px, sy += py;
        }
    // A title that left no ink keeps its centre at 0, 0. It would pass the check for ink outside
    // but fail the checks on the centre.
    if (sum > 0) out.inkCentreX = sx / sum, out.inkCentreY = sy / sum;
    return out;
}

TEST(TitledFaces, TitlesAreCentredAndClippedToTheirRectangle)
{
    Testing::useOffscreenGui();
    const Rect frame{0, 0, 144, 40};
    const double W = 144, H = 40;
    // The edges are rounded one by one and then subtracted, which keeps the right edge on 144: x =
    // 1, y = 9, width = 144 - 1 = 143, height = 32 - 9 = 23. The centre is therefore 72.5, 20.5.
    const Rect t{std::floor(0.00556 * W + 0.5), std::floor(0.225 * H + 0.5), std::floor(W + 0.5) - std::floor(0.00556 * W + 0.5),
                 std::floor(0.8 * H + 0.5) - std::floor(0.225 * H + 0.5)};
    struct Case {
        const char* title;
        const char* why;
    };
    const Case cases[] = {{"Genre", "one line"},
                          {"Composers and conductors of every recording", "wraps onto several lines"},
                          {"A\nB\nC\nD\nE", "taller than its rectangle"}};
    for (const auto& c : cases) {
        const TitledRender r = renderTitleOnly("drawFilterButton", frame, c.title, t);
        // The case that tests the clip hardest is the five-line title, which stands taller than
        // the 23 points it is given.
        EXPECT_EQ(r.inkOutside, 0) << c.why;
        EXPECT_NEAR(r.inkCentreX, t.midX(), 2) << c.why;
        EXPECT_NEAR(r.inkCentreY, t.midY(), 3) << c.why;
    }
    // A null title draws the face alone: no clip, no text.
    const auto bare = record("drawFilterButton", frame, {}, nullptr);
    EXPECT_TRUE(bare.callsOf(Kind::text).empty());
    EXPECT_TRUE(bare.callsOf(Kind::clip).empty());
    EXPECT_EQ(bare.paints().size(), 1u);
}

TEST(TitledFaces, ThePushButtonsTitleSitsHalfAPointAboveTheSmallOnes)
{
    Testing::useOffscreenGui();
    // A frame where both give the same text rectangle: the push button's title is moved up 0.5.
    const Rect frame{0, 0, 200, 36};
    const auto big = record("drawPushButton", frame, {}, "Sign in");
    const auto small = record("drawPushButtonSmall", frame, {}, "Sign in");
    ASSERT_EQ(big.callsOf(Kind::clip).size(), 1u);
    const Rect tBig = big.callsOf(Kind::clip)[0].rect, tSmall = small.callsOf(Kind::clip)[0].rect;
    // The comparison of heights below only means something if both titles are centred in the same
    // rectangle, so the test stops here if they are not.
    ASSERT_EQ(tBig, tSmall);
    // Each title is measured in its own font, since the sizes differ and so do the heights being
    // centred. What remains between the two formulas is the half point.
    const double hBig = measureText("Sign in", systemFont(kSystemFontSize), tBig.width).height;
    const double hSmall = measureText("Sign in", systemFont(kSmallSystemFontSize), tSmall.width).height;
    EXPECT_DOUBLE_EQ(big.callsOf(Kind::text)[0].rect.y, tBig.y + (tBig.height - hBig) / 2 + 0.5);
    EXPECT_DOUBLE_EQ(small.callsOf(Kind::text)[0].rect.y, tSmall.y + (tSmall.height - hSmall) / 2);
    EXPECT_EQ(big.callsOf(Kind::text)[0].font.size, 14);
    EXPECT_EQ(small.callsOf(Kind::text)[0].font.size, 11);
    EXPECT_EQ(record("drawFilterButton", frame, {}, "x").callsOf(Kind::text)[0].font.weight, 700);
}

TEST(EmptyFrames, NoWidthOrNoHeightLeavesNoInk)
{
    for (const auto& row : drawingRegistry()) {
        // This compares the order of the enumerators: families declared before trackRows are left
        // out, so moving or adding a family there changes what is tested.
        if (row.fixedSize || row.family < Family::trackRows) continue;
        for (const Rect frame : {Rect{5, 2, 0, 16}, Rect{2, 5, 16, 0}})
            for (const bool dark : {true, false}) {
                // Both frames lie well inside the 20 x 20 picture, one spanning y 2 to 18 and the
                // other x 2 to 18, so a stroke along the collapsed path would show up as ink
                // instead of falling off the edge.
                const QImage image = Testing::renderDrawingInFrame(row, {dark, true, false, true}, frame, 20, 20, 2);
                EXPECT_EQ(Testing::inkCoverage(image), 0) << row.name << " in " << frame.width << " x " << frame.height;
            }
    }
}

}  // namespace TestFile_artwork_stylekit_FacesWithTitlesTest
