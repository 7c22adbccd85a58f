// SPDX-License-Identifier: GPL-3.0-or-later
// Every drawing of the registry painted through the QPainter backend into ARGB32 premultiplied
// images at 1x and 2x of its design size, dark and light, in the six states of the contact
// sheet: the image has the asked size, nothing is painted outside the figure's own geometry,
// the dominant ink is the rule's colour, and 2x downscaled covers what 1x covers.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TestFile_artwork_stylekit_RenderedDrawingsTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Corvelane::Testing::renderDrawing;

// Where the figure may paint, in y-down pixels of the image: the recorded geometry's bounds with
// room for half the widest stroke, its miters and the antialiasing.
QRectF allowedArea(const DrawingInfo& row, const Flags& flags, double scale)
{
    RecordingCanvas r;
    drawRow(row, r, {0, 0, row.designSize.width, row.designSize.height}, flags);
    double l = 1e9, b = 1e9, rr = -1e9, t = -1e9;
    for (const auto& call : r.paints()) {
        const Rect bounds = call.path.controlBounds();
        double pad = 0;
        if (call.kind == RecordingCanvas::Kind::stroke)
            pad = call.path.lineWidth() * std::max(1.0, call.path.lineJoin() == LineJoin::miter ? call.path.miterLimit() / 2 : 1.0) *
                  std::abs(call.transform.a + call.transform.c);
        for (const Point corner : {Point{bounds.minX(), bounds.minY()}, Point{bounds.maxX(), bounds.maxY()},
                                   Point{bounds.minX(), bounds.maxY()}, Point{bounds.maxX(), bounds.minY()}}) {
            const Point p = call.transform.map(corner);
            l = std::min(l, p.x - pad);
            rr = std::max(rr, p.x + pad);
            b = std::min(b, p.y - pad);
            t = std::max(t, p.y + pad);
        }
    }
    const double h = row.designSize.height;
    return QRectF(l * scale - 1, (h - t) * scale - 1, (rr - l) * scale + 2, (t - b) * scale + 2);
}

TEST(RenderedDrawings, SizeAndInkOutsideTheFigure)
{
    for (const auto& row : drawingRegistry())
        for (const double scale : {1.0, 2.0})
            for (const bool dark : {true, false}) {
                const Flags flags{dark, true, false, false};
                const QImage image = renderDrawing(row, flags, scale);
                ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
                EXPECT_EQ(image.width(), int(std::lround(row.designSize.width * scale))) << row.name;
                EXPECT_EQ(image.height(), int(std::lround(row.designSize.height * scale))) << row.name;
                const QRectF allowed = allowedArea(row, flags, scale);
                int outside = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (image.pixelColor(x, y).alpha() != 0 && !allowed.contains(x + 0.5, y + 0.5)) ++outside;
                EXPECT_EQ(outside, 0) << row.name << " at " << scale << "x paints outside its figure";
                EXPECT_GT(Testing::inkCoverage(image), 0) << row.name << " paints nothing";
            }
}

TEST(RenderedDrawings, DominantInkIsTheRulesColourInEveryThemeAndState)
{
    for (const auto& row : drawingRegistry())
        for (const bool dark : {true, false})
            for (const auto& state : kStateColumns) {
                const Flags flags{dark, state.enabled, state.pressed, state.active};
                Flags taken = flags;
                if (!(row.flags & kEnabled)) taken.enabled = true;
                if (!(row.flags & kPressed)) taken.pressed = false;
                if (!(row.flags & kActive)) taken.active = false;
                const QColor background = row.background ? Testing::toQColor(row.background(dark)) : QColor();
                const QColor expected = Testing::toQColor(ruleColour(row.rule, taken));
                for (const double scale : {1.0, 2.0}) {
                    // A figure over its own background blends into it at every edge: at 1x its
                    // thin lines (0.6 points in the mini-player button) leave no pixel of pure ink.
                    if (row.background && scale == 1) continue;
                    // Pixels the figure covers nearly whole: at 1x a thin stroke covers none whole.
                    const QImage image = renderDrawing(row, flags, scale);
                    const QColor ink = Testing::dominantInk(image, background, 160);
                    EXPECT_TRUE(Testing::near(ink, expected, 1))
                        << row.name << " at " << scale << "x " << (dark ? "dark " : "light ") << state.name << ": ink "
                        << Testing::describe(ink) << ", rule " << ruleName(row.rule) << " gives "
                        << Testing::describe(expected);
                }
            }
}

TEST(RenderedDrawings, TwiceTheSizeCoversWhatOnceCovers)
{
    for (const auto& row : drawingRegistry()) {
        const QImage once = renderDrawing(row, {true, true, false, false}, 1);
        const QImage twice = renderDrawing(row, {true, true, false, false}, 2);
        const double a = Testing::inkCoverage(once), b = Testing::inkCoverage(twice) / 4;
        // Strokes one device pixel thin go through the toolkit's thin-line rasteriser at 1x,
        // which covers diagonals more sparingly: a wider margin for drawings that stroke.
        const double margin = row.paint == Paint::fill ? 0.2 : 0.4;
        EXPECT_NEAR(b, a, std::max(1.0, margin * a)) << row.name;
    }
}

// The benchmarks' peer paints the recorded paths straight with QPainter: the same pixels, or the
// ratio it reports would compare two different pictures.
TEST(RenderedDrawings, APreparedPaintingPaintsTheSamePixels)
{
    for (const auto& row : drawingRegistry())
        for (const double scale : {1.0, 2.0}) {
            const Flags flags{false, true, false, true};
            const QImage direct = renderDrawing(row, flags, scale);
            RecordingCanvas recording;
            drawRow(row, recording, {0, 0, row.designSize.width, row.designSize.height}, flags);
            const PreparedPainting prepared(recording);
            QImage replay(direct.size(), QImage::Format_ARGB32_Premultiplied);
            replay.setDevicePixelRatio(scale);
            replay.fill(Qt::transparent);
            QPainter painter(&replay);
            PainterCanvas::beginUpFlipped(painter, row.designSize.height);
            prepared.paint(painter);
            painter.end();
            EXPECT_EQ(replay, direct) << row.name << " at " << scale << "x";
        }
}

}  // namespace TestFile_artwork_stylekit_RenderedDrawingsTest
