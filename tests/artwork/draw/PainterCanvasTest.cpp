// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing layer over QPainter: the path defaults and the settings mapped by name (not the
// toolkit's defaults), winding rules, the hairline, the y-up flip, and colours saved and
// restored with the state.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <functional>

namespace TestFile_artwork_draw_PainterCanvasTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;

// A 20 x 20 point image at `scale`, painted by `draw` in black on transparent.
QImage paint(double scale, const std::function<void(Canvas&)>& draw)
{
    Testing::useOffscreenGui();
    QImage image(int(20 * scale), int(20 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    paintIntoImage(image, [&](Canvas& c, double, double) {
        c.setFill({0, 0, 0, 1});
        c.setStroke({0, 0, 0, 1});
        draw(c);
    });
    return image;
}

// The alpha at a point in points, y up.
int alphaAt(const QImage& image, double x, double y)
{
    const double k = image.devicePixelRatio();
    return image.pixelColor(int(x * k), int(image.height() - y * k)).alpha();
}

TEST(PainterCanvas, ANewPathHasTheDrawingsDefaults)
{
    const Path p;
    EXPECT_EQ(p.lineWidth(), 1);
    EXPECT_EQ(p.lineCap(), LineCap::butt);
    EXPECT_EQ(p.lineJoin(), LineJoin::miter);
    EXPECT_EQ(p.miterLimit(), 10);
    EXPECT_EQ(p.windingRule(), WindingRule::nonZero);
}

TEST(PainterCanvas, CapsAndWindingRulesAsNamed)
{
    const auto line = [](LineCap cap) {
        return paint(4, [cap](Canvas& c) {
            Path p;
            p.moveTo({5, 10});
            p.lineTo({15, 10});
            p.setStroke(2, cap, LineJoin::miter, 10);
            c.stroke(p);
        });
    };
    // A butt cap ends at the end point; square and round caps reach a half width past it.
    const struct {
        LineCap cap;
        bool pastTheEnd;
    } caps[] = {{LineCap::butt, false}, {LineCap::square, true}, {LineCap::round, true}};
    for (const auto& c : caps) {
        const QImage image = line(c.cap);
        EXPECT_EQ(alphaAt(image, 15.5, 10) > 128, c.pastTheEnd) << int(c.cap);
        EXPECT_EQ(alphaAt(image, 14.5, 10), 255) << int(c.cap);
    }
    // Two nested squares running the same way: non-zero fills the inner one, even-odd not.
    for (const WindingRule rule : {WindingRule::nonZero, WindingRule::evenOdd}) {
        const QImage image = paint(2, [rule](Canvas& c) {
            Path p;
            p.addRect({2, 2, 16, 16}, Turn::clockwise);
            p.addRect({6, 6, 8, 8}, Turn::clockwise);
            p.setWindingRule(rule);
            c.fill(p);
        });
        EXPECT_EQ(alphaAt(image, 10, 10), rule == WindingRule::nonZero ? 255 : 0);
        EXPECT_EQ(alphaAt(image, 4, 4), 255);
    }
    // Running against the outer square, the inner one is a hole under the non-zero rule.
    const QImage hole = paint(2, [](Canvas& c) {
        Path p;
        p.addRect({2, 2, 16, 16}, Turn::clockwise);
        p.addOval({6, 6, 8, 8}, Turn::counterClockwise, OvalStart::top);
        c.fill(p);
    });
    EXPECT_EQ(alphaAt(hole, 10, 10), 0);
}

TEST(PainterCanvas, MiterJoinsBevelPastTheLimitAndWidthZeroIsAHairline)
{
    // A 30-degree V with its apex at (10, 16): its miter is 1 / sin(15 degrees) = 3.9 widths
    // long and reaches 1.93 points above the apex.
    const auto vee = [](double limit) {
        return paint(4, [limit](Canvas& c) {
            Path p;
            p.moveTo({10 - 12 * 0.26795, 4});
            p.lineTo({10, 16});
            p.lineTo({10 + 12 * 0.26795, 4});
            p.setStroke(1, LineCap::butt, LineJoin::miter, limit);
            c.stroke(p);
        });
    };
    // Just above the apex: painted by the miter, left empty once it is bevelled.
    EXPECT_GT(alphaAt(vee(10), 10, 17.2), 128);
    EXPECT_EQ(alphaAt(vee(2), 10, 17.2), 0);

    // Width 0 under a scale of 4: one device pixel, not four.
    const QImage hair = paint(1, [](Canvas& c) {
        c.scale(4, 4);
        Path p;
        p.moveTo({0.5, 2.625});
        p.lineTo({4.5, 2.625});
        p.setLineWidth(0);
        c.stroke(p);
    });
    int painted = 0;
    for (int y = 0; y < hair.height(); ++y) painted += hair.pixelColor(10, y).alpha() > 0;
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, 2);
}

TEST(PainterCanvas, YPointsUpAndRotationTurnsCounterClockwise)
{
    // A square in the lower-left corner of the points lands at the image's bottom left.
    const QImage low = paint(2, [](Canvas& c) {
        Path p;
        p.addRect({1, 1, 4, 4});
        c.fill(p);
    });
    EXPECT_EQ(low.pixelColor(4, low.height() - 4).alpha(), 255);
    EXPECT_EQ(low.pixelColor(4, 4).alpha(), 0);
    // A quarter turn about (10, 10) takes a square right of the centre to above it.
    const QImage turned = paint(2, [](Canvas& c) {
        c.translate(10, 10);
        c.rotate(3.14159265358979 / 2);
        Path p;
        p.addRect({4, -1, 2, 2});
        c.fill(p);
    });
    EXPECT_EQ(alphaAt(turned, 10, 15), 255);
    EXPECT_EQ(alphaAt(turned, 15, 10), 0);
}

TEST(PainterCanvas, SaveAndRestoreCarryTheColoursAndBalance)
{
    RecordingCanvas c;
    c.setFill({1, 0, 0, 1});
    c.save();
    c.setFill({0, 1, 0, 1});
    c.setStroke({0, 0, 1, 1});
    c.translate(3, 4);
    EXPECT_EQ(c.saveDepth(), 1);
    c.restore();
    EXPECT_EQ(c.fillColour(), (Colour{1, 0, 0, 1}));
    EXPECT_EQ(c.strokeColour(), (Colour{0, 0, 0, 1}));
    EXPECT_TRUE(c.transform().isIdentity());
    c.restore();
    EXPECT_EQ(c.unbalancedRestores(), 1) << "a restore without a save changes nothing and is counted";
}

TEST(PainterCanvas, ANullImageIsRefusedWithoutAWarning)
{
    Testing::useOffscreenGui();
    QImage empty;
    bool called = false;
    EXPECT_FALSE(paintIntoImage(empty, [&](Canvas&, double, double) { called = true; }));
    EXPECT_FALSE(called);
}

}  // namespace TestFile_artwork_draw_PainterCanvasTest
