// SPDX-License-Identifier: GPL-3.0-or-later
// The drawings' worked examples, read from the recording canvas: snapped rectangles and key
// points exactly, stroke settings, balanced saves and no transformation leaking past a drawing.

#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/Resizing.h"
#include "artwork/stylekit/StyleKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace TestFile_artwork_stylekit_WorkedExamplesTest {

using namespace Corvelane::Artwork;
using Kind = RecordingCanvas::Kind;

// Runs drawings against a canvas that records calls in place of painting, then compares the
// recorded paths, colours and stroke settings with fixed numbers. Coordinates are y-up, so a
// larger y lies nearer the top of the frame. Most tests are tables of cases looped over with a
// fresh recording for each, which keeps the state left by one drawing out of the next. Path points
// are either mapped through the transformation stored with the call or read raw from the path's
// bounds, and the choice matters for figures painted under a transformation. Cases indexed by
// paint or point depend on the order in which a drawing issues its shapes.
std::string text(const Rect& r)
{
    // std::to_string writes six decimals, so a miss smaller than that fails a 1e-9 check while the
    // message shows what look like matching numbers.
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// The points of a path's straight steps and moves, mapped by the transformation it was painted
// under.
std::vector<Point> onCurvePoints(const RecordingCanvas::Call& call)
{
    // A cubic contributes its end point too; its control points are left out. The result has one
    // entry for each element that is not a close, with the opening move at index 0, and the point
    // indices in the tables below count that way.
    std::vector<Point> out;
    for (const auto& e : call.path.elements())
        if (e.op != Path::Op::close) out.push_back(call.transform.map(e.end()));
    return out;
}

// The examples give their numbers to five decimals.
void expectPoint(Point got, Point want, const char* what)
{
    // 5e-6 is half a unit of the fifth decimal, so an exact result passes against its value
    // rounded to five places.
    EXPECT_NEAR(got.x, want.x, 5e-6) << what;
    EXPECT_NEAR(got.y, want.y, 5e-6) << what;
}

TEST(Resizing, TheFiveBehavioursAndTheShortcuts)
{
    // The canvas is 1 by 10 and the target 30 by 40, so the ratios are 30 across and 4 up. Fit
    // takes 4: the 4 by 40 result is centred at x = 10 + (30 - 4) / 2 = 23. Fill takes 30: the 30
    // by 300 result overflows and starts at y = 20 + (40 - 300) / 2 = -110. Centre keeps 1 by 10
    // and lands at (24.5, 35).
    const Rect canvas{0, 0, 1, 10}, target{10, 20, 30, 40};
    const struct {
        Rect target;
        std::int64_t behaviour;
        Resized expected;
        const char* why;
    } cases[] = {
        {target, aspectFit, {{23, 20, 4, 40}, 4, 4}, "fit takes the smaller ratio"},
        {target, aspectFill, {{10, -110, 30, 300}, 30, 30}, "fill takes the larger"},
        {target, stretch, {{10, 20, 30, 40}, 30, 4}, "stretch takes both"},
        {target, centre, {{24.5, 35, 1, 10}, 1, 1}, "centre keeps the size"},
        {target, 7, {{10, 20, 30, 40}, 30, 4}, "any other value stretches"},
        {canvas, aspectFill, {canvas, 1, 1}, "the canvas itself"},
        {Rect{}, aspectFit, {canvas, 1, 1}, "the zero rectangle"},
        {{10, 20, -30, 40}, stretch, {{-20, 20, 30, 40}, 30, 4}, "a negative width is standardised"},
    };
    for (const auto& c : cases) {
        // The negative width case covers x from 10 down to -20; standardising turns it into an
        // origin of -20 with width 30 before the ratios are taken, so the scale comes out as 30
        // and not -30.
        const auto r = resizedRect(canvas, c.target, c.behaviour);
        // The result is an optional that is empty for a refused canvas, so it is checked before
        // being dereferenced.
        ASSERT_TRUE(r.has_value()) << c.why;
        EXPECT_EQ(*r, c.expected) << c.why << ": " << text(r->rect) << " scale " << r->scaleX << "," << r->scaleY;
    }
}

TEST(Resizing, RefusesACanvasOfZeroWidthOrHeightAndDrawsNothing)
{
    // Width zero, height zero and both at once: either ratio would be a division by zero.
    for (const Rect zero : {Rect{0, 0, 0, 10}, Rect{0, 0, 1, 0}, Rect{}}) {
        EXPECT_FALSE(resizedRect(zero, {10, 20, 30, 40}, aspectFit).has_value()) << text(zero);
        RecordingCanvas c;
        // On refusal the canvas records no call at all, not even a save, so a caller that gets
        // false has nothing to restore and can simply return.
        EXPECT_FALSE(applyResizing(c, zero, {10, 20, 30, 40}, stretch));
        EXPECT_TRUE(c.calls().empty());
    }
}

TEST(MiniPlayerSplit, FitAndCentreExamplesAndTheDesignSize)
{
    // The drawing is a vertical line at x = 0.5 of a 1 by 10 canvas. In the frame {5, 5, 4, 20}
    // fit scales by min(4, 2) = 2, which gives a 2 by 20 box at x = 6 and the line at 6 + 0.5 * 2
    // = 7, from y 5 to 25. Centre leaves the scale at 1, so the box starts at (6.5, 10) and the
    // line runs from 10 to 20.
    const struct {
        Rect frame;
        std::int64_t behaviour;
        Point from, to;
        double width;
    } cases[] = {
        {{5, 5, 4, 20}, aspectFit, {7, 5}, {7, 25}, 2},
        {{5, 5, 4, 20}, centre, {7, 10}, {7, 20}, 1},
        {{0, 0, 1, 10}, aspectFit, {0.5, 0}, {0.5, 10}, 1},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        StyleKit::drawMiniPlayerSplit(r, c.frame, c.behaviour, true, true);
        const auto paints = r.paints();
        ASSERT_EQ(paints.size(), 1u);
        const auto points = onCurvePoints(paints[0]);
        expectPoint(points[0], c.from, "line start");
        expectPoint(points[1], c.to, "line end");
        EXPECT_EQ(paints[0].path.lineWidth() * paints[0].transform.a, c.width);
        EXPECT_EQ(paints[0].path.lineCap(), LineCap::round);
        // The resizing transformation has to be undone by the drawing itself, or whatever is
        // painted next on the same canvas would be scaled and moved too.
        EXPECT_TRUE(r.transform().isIdentity());
        EXPECT_EQ(r.saveDepth(), 0);
    }
    RecordingCanvas design;
    // The variant without a frame must give the same line as the canvas-sized frame in the table
    // above, here with both flags off, which selects the grey 0.725.
    StyleKit::drawMiniPlayerSplitDesign(design, false, false);
    ASSERT_EQ(design.paints().size(), 1u);
    EXPECT_EQ(design.paints()[0].colour, Colour::grey(0.725));
    expectPoint(onCurvePoints(design.paints()[0])[1], {0.5, 10}, "design size end");
}

TEST(SnappedGroups, WorkedExamples)
{
    // Each case calls a function from frame to rectangle directly, with no drawing involved. The
    // history group at 22 shows that the edges snap one by one: its left edge, 3.86, is the one of
    // size 24, while its bottom edge, 3.29, is the one of size 20. wholePointSize rounds halves
    // up, 100.5 to 101, and leaves the origin fractional.
    const struct {
        Rect (*group)(const Rect&);
        Rect frame;
        Rect expected;
        const char* what;
    } cases[] = {
        {StyleKit::sourceHistoryGroup, {0, 0, 20, 20}, Rect::fromEdges(2.86, 3.29, 16.95, 17.08), "history 20"},
        {StyleKit::sourceHistoryGroup, {0, 0, 24, 24}, Rect::fromEdges(3.86, 4.29, 19.95, 20.08), "history 24"},
        {StyleKit::sourceHistoryGroup, {0, 0, 22, 22}, Rect::fromEdges(3.86, 3.29, 17.95, 18.08), "history 22"},
        {StyleKit::sortGroup, {0, 0, 30, 24}, Rect::fromEdges(8, 9.5, 23, 13.54), "sort 24 high"},
        {StyleKit::sortGroup, {0, 0, 30, 25}, Rect::fromEdges(8, 9.5, 23, 14.54), "sort 25 high"},
        {StyleKit::loopGroup, {0, 0, 24, 24}, Rect::fromEdges(1, 6, 23.22, 17), "repeat all"},
        {StyleKit::loopOneGroup, {0, 0, 24, 24}, Rect::fromEdges(1, 6, 23, 20.2), "repeat one"},
        {StyleKit::mutedSpeakerGroup, {0, 0, 16, 16}, {2.66, 2.75, 11.31, 10.5}, "muted speaker"},
        {StyleKit::miniPlayerOutline, {0, 0, 24, 24}, {1.5, 1.5, 21, 21}, "mini-player outline"},
        {StyleKit::miniPlayerOutline, {100, 200, 30, 20}, {101.5, 200.5, 27, 19}, "mini-player outline moved"},
        {StyleKit::wholePointSize, {2.3, 4.7, 29.6, 30.4}, {2.3, 4.7, 30, 30}, "mini-player background"},
        {StyleKit::wholePointSize, {0, 0, 29.49, 10}, {0, 0, 29, 10}, "29.49 rounds down"},
        {StyleKit::wholePointSize, {0, 0, 100.5, 27.6}, {0, 0, 101, 28}, "search field background"},
        {StyleKit::wholePointSize, {0, 0, 15.4, 15.6}, {0, 0, 15, 16}, "slider knob"},
    };
    for (const auto& c : cases) {
        const Rect got = c.group(c.frame);
        // All four edges are compared, not origin and size, so a failure names the side that
        // moved.
        EXPECT_NEAR(got.minX(), c.expected.minX(), 1e-9) << c.what << ": " << text(got);
        EXPECT_NEAR(got.maxX(), c.expected.maxX(), 1e-9) << c.what << ": " << text(got);
        EXPECT_NEAR(got.minY(), c.expected.minY(), 1e-9) << c.what << ": " << text(got);
        EXPECT_NEAR(got.maxY(), c.expected.maxY(), 1e-9) << c.what << ": " << text(got);
    }
    // The circle is derived from the group and not from the frame. It fills the group's upper
    // right corner: 13 + 10 = 23 and 11.2 + 9 = 20.2 are the group's right and top edges.
    const Rect circle = StyleKit::loopOneCircle(StyleKit::loopOneGroup({0, 0, 24, 24}));
    EXPECT_NEAR(circle.x, 13, 1e-9);
    EXPECT_NEAR(circle.y, 11.2, 1e-9);
    EXPECT_EQ(circle.width, 10);
    EXPECT_EQ(circle.height, 9);
    // The floors act on the size only: a fractional move moves the group by exactly as much.
    const Rect moved = StyleKit::loopGroup({0.3, 7.7, 24, 24});
    // At the origin the group starts at (1, 6); adding the frame's offset of (0.3, 7.7) gives
    // (1.3, 13.7). Rounding the absolute position would lose the fractions.
    EXPECT_NEAR(moved.x, 1.3, 1e-12);
    EXPECT_NEAR(moved.y, 13.7, 1e-12);
}

TEST(WorkedExamples, KeyPointsOfTheFixedAndSnappedFigures)
{
    // Expected points are in frame coordinates. Some pairs show what stays fixed: the two chevrons
    // mirror each other in the 30 wide frame, since 19.76 + 10.24 = 30, and the search handle ends
    // at x = 26.1 even in a frame 300 wide. The search glass takes its y from the unrounded
    // height, 0.5514 * 27.6, although the field's background is rounded to 28.
    const struct {
        const char* drawing;
        Rect frame;
        int paint;   // index among the fills and strokes
        int point;   // index among the path's on-curve points
        Point expected;
        const char* what;
    } cases[] = {
        {"drawVolumePlusButton", {0, 0, 17, 13}, 0, 0, {4, 6.5}, "plus: left end"},
        {"drawVolumePlusButton", {0, 0, 17, 13}, 0, 1, {13, 6.5}, "plus: right end"},
        {"drawVolumePlusButton", {0, 0, 17, 13}, 1, 0, {8.5, 10}, "plus: top"},
        {"drawVolumePlusButton", {0, 0, 17, 13}, 1, 1, {8.5, 3}, "plus: bottom"},
        {"drawVolumeMinusButton", {0, 0, 17, 13}, 0, 0, {4.25, 6.5}, "minus: left end"},
        {"drawVolumeMinusButton", {0, 0, 17, 13}, 0, 1, {12.75, 6.5}, "minus: right end"},
        {"drawSpeakerMutedButton", {0, 0, 16, 16}, 1, 0, {3.34708, 2.75}, "slash start"},
        {"drawSpeakerMutedButton", {0, 0, 16, 16}, 1, 1, {13.97, 13.25}, "slash end"},
        {"drawNavNext", {0, 0, 30, 30}, 0, 1, {19.76, 15.45}, "forward chevron's point"},
        {"drawNavNext", {0, 0, 40, 24}, 0, 0, {11.83, 14.91}, "forward chevron keeps its top-left distance"},
        {"drawNavPrevious", {0, 0, 30, 30}, 0, 1, {10.24, 15.45}, "back chevron's point"},
        {"drawPlayQueueIcon", {0, 0, 100, 100}, 0, 0, {1, 98.86}, "play queue triangle at the top left"},
        {"drawPlayQueueIcon", {0, 0, 100, 100}, 1, 5, {16.89, 96.64}, "play queue top line's end"},
        {"drawSearchField", {0, 0, 100.4, 27.6}, 1, 0, {23.21, 0.5514 * 27.6}, "glass's right point"},
        {"drawSearchField", {0, 0, 300, 27.6}, 1, 6, {26.1, 0.275 * 27.6}, "handle end at a fixed x"},
        {"drawHeaderZoomSliderBg", {0, 0, 120, 25}, 0, 0, {7.5, 12.08325}, "track 12.08 above the band"},
    };
    for (const auto& c : cases) {
        // Rows are looked up by name, and an unknown name gives null; the assertion stops the test
        // before the pointer is used.
        const DrawingInfo* row = findDrawing(c.drawing);
        ASSERT_NE(row, nullptr) << c.drawing;
        RecordingCanvas r;
        drawRow(*row, r, c.frame, Flags{true, true, false, false});
        const auto paints = r.paints();
        // Both indices are checked before use, because a drawing that lost a shape or a point
        // would otherwise be read past its end. A failed ASSERT leaves the whole test, so the
        // remaining cases do not run.
        ASSERT_GT(int(paints.size()), c.paint) << c.what;
        const auto points = onCurvePoints(paints[std::size_t(c.paint)]);
        ASSERT_GT(int(points.size()), c.point) << c.what;
        expectPoint(points[std::size_t(c.point)], c.expected, c.what);
    }
}

TEST(WorkedExamples, ChevronExtentsAndTheSortGroup)
{
    // The chevrons have a fixed size and hang from the top left corner. From the 30 by 30 frame to
    // the 40 by 24 one, x stays at 11 to 20, and the distance to the top stays 9: 30 - 21 and 24 -
    // 15.
    const struct {
        const char* drawing;
        Rect frame;
        Rect extent;
    } cases[] = {
        {"drawNavNext", {0, 0, 30, 30}, Rect::fromEdges(11, 9, 20, 21)},
        {"drawNavPrevious", {0, 0, 30, 30}, Rect::fromEdges(10, 9, 19, 21)},
        {"drawNavNext", {0, 0, 40, 24}, Rect::fromEdges(11, 3, 20, 15)},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        drawRow(*findDrawing(c.drawing), r, c.frame, {});
        // The bounds come straight from the path without the call's transformation, so they equal
        // frame coordinates just for figures painted under the identity.
        const Rect b = r.paints().at(0).path.controlBounds();
        // The control points of the rounded ends reach 0.1 point past the outline's extremes.
        EXPECT_NEAR(b.minX(), c.extent.minX(), 0.1) << c.drawing;
        EXPECT_NEAR(b.maxX(), c.extent.maxX(), 0.1) << c.drawing;
        EXPECT_NEAR(b.minY(), c.extent.minY(), 0.1) << c.drawing;
        EXPECT_NEAR(b.maxY(), c.extent.maxY(), 0.1) << c.drawing;
    }
    RecordingCanvas sort;
    StyleKit::drawHeaderSortButton(sort, {0, 0, 30, 24}, false, true, false, false);
    const auto paints = sort.paints();
    ASSERT_EQ(paints.size(), 2u);
    // Points of the sort figure are fractions of its snapped group, here 15 by 4.04 with its
    // corner at (8, 9.5): the tip's x is 8 + 0.18186 * 15 = 10.7279.
    expectPoint(onCurvePoints(paints[0])[1], {8 + 0.18186 * 15, 9.5 + 0.00001 * 4.04}, "down chevron's tip");
    expectPoint(onCurvePoints(paints[1])[2], {23, 9.5}, "up chevron's end");
}

// The backgrounds and the knob as the drawings paint them: the size snapped to whole points, the
// corner where the frame has it.
TEST(WorkedExamples, SnappedBackgroundsAsPainted)
{
    // The pairs sit on both sides of a rounding step: a search field 100.4 wide is painted 100
    // wide, one of 100.5 is painted 101. The bordered view's side inset depends on the width as
    // well, 1.5 at 360 and 0.5 at 100.
    const struct {
        const char* drawing;
        Rect frame;
        Rect expected;
    } cases[] = {
        {"drawSearchField", {0, 0, 100.4, 27.6}, {0, 0, 100, 28}},
        {"drawSearchField", {0, 0, 100.5, 27.6}, {0, 0, 101, 28}},
        {"drawMiniPlayerButton", {2.3, 4.7, 29.6, 30.4}, {2.3, 4.7, 30, 30}},
        {"drawHeaderSliderKnob", {0, 0, 15.4, 15.6}, {0, 0, 15, 16}},
        {"drawTransportMiniPlayer", {100, 200, 30, 20}, {101.5, 200.5, 27, 19}},
        {"drawFiltersRulesOr", {0, 0, 24, 24}, {7.5, 7.5, 9, 9}},
        {"drawFiltersRulesOr", {0, 0, 20, 20}, {6.5, 6.5, 7, 7}},
        {"drawBorderedView", {0, 0, 360, 40.4}, {1.5, 0, 357, 40}},
        {"drawBorderedView", {0, 0, 100, 40.4}, {0.5, 0, 99, 40}},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        drawRow(*findDrawing(c.drawing), r, c.frame, {true, true, false, false});
        // Kept in a local because call below is a reference into it; at() throws on a missing
        // shape, which fails the test instead of reading past the end.
        const auto paints = r.paints();
        // The outline of the mini-player button is its second shape; the others paint it first.
        const auto& call = paints.at(std::string(c.drawing) == "drawTransportMiniPlayer" ? 1 : 0);
        const Rect b = call.path.controlBounds();
        EXPECT_NEAR(b.minX(), c.expected.minX(), 1e-9) << c.drawing << ": " << text(b);
        EXPECT_NEAR(b.minY(), c.expected.minY(), 1e-9) << c.drawing << ": " << text(b);
        EXPECT_NEAR(b.maxX(), c.expected.maxX(), 1e-9) << c.drawing << ": " << text(b);
        EXPECT_NEAR(b.maxY(), c.expected.maxY(), 1e-9) << c.drawing << ": " << text(b);
    }
}

// The filter and edit figures as recorded: how many sub-paths each fills, the star within its
// stated box, and the up arrow exactly the down arrow turned top to bottom.
TEST(WorkedExamples, FilterFiguresAsRecorded)
{
    // Counts refer to the first painted shape alone. A lost or merged sub-path would change the
    // figure's holes and parts while its bounds could stay the same.
    const struct {
        const char* drawing;
        int subpaths;
    } counts[] = {{"drawFiltersSplitButton", 4}, {"drawFiltersRulesAnd", 3}, {"drawFiltersRulesNot", 2},
                  {"drawFilterValues", 2},       {"drawEditPlusIcon", 3},    {"drawEditPenIcon", 4},
                  {"drawAlertIcon", 3},          {"drawMoreArrowDown", 1},   {"drawRatingStarIcon", 1}};
    for (const auto& c : counts) {
        RecordingCanvas r;
        // The unit square as frame makes the recorded coordinates plain fractions; the flags are
        // light, enabled and active.
        drawRow(*findDrawing(c.drawing), r, {0, 0, 1, 1}, {false, true, false, true});
        ASSERT_FALSE(r.paints().empty()) << c.drawing;
        EXPECT_EQ(r.paints().front().path.subpathCount(), c.subpaths) << c.drawing;
    }

    RecordingCanvas star;
    StyleKit::drawRatingStarIcon(star, {0, 0, 1, 1}, false, true, true);
    const auto starPaints = star.paints();
    ASSERT_EQ(starPaints.size(), 2u);
    // The fill has to come first: the outline is painted over it, and in the reverse order the
    // fill would cover the outline's inner half.
    EXPECT_EQ(starPaints[0].kind, Kind::fill);
    EXPECT_EQ(starPaints[1].kind, Kind::stroke);
    const Rect box = starPaints[0].path.controlBounds();
    // These are limits and not exact edges. A cubic stays within the hull of its control points,
    // so keeping the control bounds inside the box keeps the curve inside it too.
    EXPECT_GE(box.minX(), 0.01546);
    EXPECT_LE(box.maxX(), 0.98454);
    EXPECT_GE(box.minY(), 0.03235);
    EXPECT_LE(box.maxY(), 0.97163);
    const Path& outline = starPaints[1].path;
    EXPECT_EQ(outline.lineCap(), LineCap::round);
    EXPECT_EQ(outline.lineJoin(), LineJoin::round);
    EXPECT_EQ(outline.miterLimit(), 1);
    // The same two greys that the star rules give for a light, active and pressed star, with the
    // outline darker than its fill.
    EXPECT_EQ(starPaints[0].colour, Colour::grey(0.463));
    EXPECT_EQ(starPaints[1].colour, Colour::grey(0.184));

    RecordingCanvas down, up;
    // A frame off the origin and not square, so that a flip about y = 0, or one that mixes up
    // width and height, cannot pass by accident.
    const Rect frame{3, 5, 14, 8};
    StyleKit::drawMoreArrowDown(down, frame, true, true, false);
    StyleKit::drawMoreArrowUp(up, frame, true, true, false);
    const auto downPaints = down.paints(), upPaints = up.paints();
    const auto& d = downPaints.at(0).path.elements();
    const auto& u = upPaints.at(0).path.elements();
    ASSERT_EQ(d.size(), u.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        ASSERT_EQ(d[i].op, u[i].op);
        // The number of valid points depends on the operation: a cubic has two control points and
        // an end, a close has none, a move or a line has one. Control points are compared too, so
        // the curves must match and not just their ends.
        const int points = d[i].op == Path::Op::cubic ? 3 : d[i].op == Path::Op::close ? 0 : 1;
        for (int k = 0; k < points; ++k) {
            EXPECT_NEAR(u[i].points[k].x, d[i].points[k].x, 1e-9);
            // The heights above the frame's bottom add up to the frame's height. A point of the
            // down arrow at y = 6 is 1 above the bottom at 5, so its partner lies at 5 + (8 - 1) =
            // 12. With x unchanged this is a mirror image and not a half turn.
            EXPECT_NEAR(u[i].points[k].y - frame.minY(), frame.height - (d[i].points[k].y - frame.minY()), 1e-9);
        }
    }
}

// The placeholders' snapped rectangles and the arrows' extremes.
TEST(WorkedExamples, PlaceholdersAndArrowsAsRecorded)
{
    // The inset does not grow in proportion to the frame: it is 0.6 at 120 but 1.6 at 400, where
    // plain scaling would give 2.
    const struct {
        Rect frame;
        Rect group;
    } groups[] = {{{0, 0, 120, 120}, {0.6, 0.6, 118.8, 118.8}}, {{0, 0, 400, 400}, {1.6, 1.6, 396.8, 396.8}}};
    for (const auto& g : groups) {
        const Rect got = StyleKit::albumLoadingGroup(g.frame);
        EXPECT_NEAR(got.x, g.group.x, 1e-9) << text(got);
        EXPECT_NEAR(got.y, g.group.y, 1e-9) << text(got);
        EXPECT_NEAR(got.width, g.group.width, 1e-9) << text(got);
        EXPECT_NEAR(got.height, g.group.height, 1e-9) << text(got);
        // The border is the group itself.
        RecordingCanvas r;
        StyleKit::drawAlbumLoading(r, g.frame, true);
        const auto paints = r.paints();
        ASSERT_EQ(paints.size(), 3u);
        const Rect border = paints[2].path.controlBounds();
        EXPECT_NEAR(border.width, g.group.width, 1e-9);
        EXPECT_NEAR(border.height, g.group.height, 1e-9);
        // The border's width is the same in both frames, unlike its inset.
        EXPECT_EQ(paints[2].path.lineWidth(), 1.2);
    }
    RecordingCanvas loading;
    StyleKit::drawAlbumLoading(loading, {0, 0, 120, 120}, false);
    const auto paints = loading.paints();
    // The order is track, progress, border; the checks below address the shapes by these indices.
    ASSERT_EQ(paints.size(), 3u);
    EXPECT_EQ(paints[0].kind, Kind::stroke);
    EXPECT_EQ(paints[1].kind, Kind::fill);
    EXPECT_EQ(paints[1].path.windingRule(), WindingRule::evenOdd);
    // Control bounds leave out the stroke's width, so the track's numbers describe the path itself
    // and not the inked area.
    const Rect track = paints[0].path.controlBounds(), progress = paints[1].path.controlBounds();
    EXPECT_NEAR(track.minX(), 13.48, 0.005);
    EXPECT_NEAR(track.maxX(), 105.96, 0.005);
    EXPECT_NEAR(track.minY(), 58.70, 0.005);
    EXPECT_NEAR(track.maxY(), 60.79, 0.005);
    // The progress shape ends well short of the track's right end at 105.96. The tolerance of
    // 0.005 matches expected values given to two decimals.
    EXPECT_NEAR(progress.maxX(), 74.12, 0.005);
    EXPECT_EQ(paints[0].colour, Colour::grey(0.725));
    EXPECT_EQ(paints[1].colour, StyleKit::highlightBlue());
    EXPECT_EQ(paints[2].colour, Colour::grey(0.463));

    // The missing cover off-centre: the background is rounded, the circles are not moved.
    RecordingCanvas missing;
    // The sides round in opposite directions, 100.4 down and 99.6 up, so the background becomes
    // 100 by 100. The circles stay centred on the unrounded frame at (50.2, 49.8); centring them
    // on the background would give (50, 50).
    StyleKit::drawAlbumMissingCover(missing, {0, 0, 100.4, 99.6}, true);
    const auto cover = missing.paints();
    ASSERT_EQ(cover.size(), 2u);
    const Rect back = cover[0].path.controlBounds(), circles = cover[1].path.controlBounds();
    EXPECT_NEAR(back.width, 100, 1e-9);
    EXPECT_NEAR(back.height, 100, 1e-9);
    EXPECT_NEAR(circles.midX(), 50.2, 1e-9);
    EXPECT_NEAR(circles.midY(), 49.8, 1e-9);
    EXPECT_EQ(cover[1].path.subpathCount(), 2);
    EXPECT_EQ(cover[1].colour, (Colour{0.133, 0.141, 0.137, 1}));
    EXPECT_EQ(cover[0].colour, StyleKit::transportBg_darkColor());

    // The next arrow's tip at 0.96875 - 0.1875, not at 1 - 0.1875.
    const struct {
        // The next arrow is the previous one mirrored by x to 0.96875 - x, so the left limit
        // 0.1875 becomes the right limit 0.78125, and 0.7209 becomes 0.24785 on the left.
        const char* drawing;
        double left, right;
    } extents[] = {{"drawPrevArrow", 0.1875, 0.7209}, {"drawNextArrow", 0.96875 - 0.7209, 0.78125}};
    for (const auto& e : extents) {
        RecordingCanvas r;
        drawRow(*findDrawing(e.drawing), r, {0, 0, 1, 1}, {true, true, false, false});
        const auto arrow = r.paints();
        // The extremes on the curve: sample the tip's cubic and the round ends densely.
        double lo = 1, hi = 0;
        // A cubic element stores its two control points and its end but not its start, so the
        // current point is carried along from the element before.
        Point at = {0, 0};
        for (const auto& el : arrow.at(0).path.elements()) {
            if (el.op == Path::Op::cubic)
                for (int i = 0; i <= 64; ++i) {
                    const double t = i / 64.0, u = 1 - t;
                    // The cubic Bézier formula for x, evaluated at 65 values of t from 0 to 1.
                    // Control bounds would not do here, since the control points of a rounded tip
                    // can lie outside the curve and overstate its reach.
                    const double x = u * u * u * at.x + 3 * u * u * t * el.points[0].x + 3 * u * t * t * el.points[1].x +
                                     t * t * t * el.points[2].x;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            if (el.op != Path::Op::close) {
                // Updated after the sampling: moved ahead of it, the curve would start at its own
                // end point.
                at = el.end();
                lo = std::min(lo, at.x);
                hi = std::max(hi, at.x);
            }
        }
        // The tolerance leaves room for an extreme that falls between two samples.
        EXPECT_NEAR(lo, e.left, 0.002) << e.drawing;
        EXPECT_NEAR(hi, e.right, 0.002) << e.drawing;
    }
}

TEST(WorkedExamples, PictogramInASquareOfOneHundred)
{
    RecordingCanvas r;
    StyleKit::drawCorvelanePicto(r, {0, 0, 100, 100}, true, true, false, true);
    const auto paints = r.paints();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].path.subpathCount(), 2);
    EXPECT_EQ(paints[0].colour, StyleKit::highlightBlue());
    // The bar is the first sub-path: 74.4 points long and 9.9 high.
    Path bar;
    for (const auto& e : paints[0].path.elements()) {
        // The second move starts the next sub-path, so copying stops there. The check for an empty
        // bar lets the opening move through.
        if (e.op == Path::Op::move && !bar.empty()) break;
        if (e.op == Path::Op::move) bar.moveTo(e.points[0]);
        else if (e.op == Path::Op::line) bar.lineTo(e.points[0]);
        else if (e.op == Path::Op::cubic) bar.curveTo(e.points[2], e.points[0], e.points[1]);
    }
    const Rect b = bar.controlBounds();
    EXPECT_NEAR(b.width, 74.4, 0.05);
    EXPECT_NEAR(b.height, 9.9, 0.05);
    const Rect all = paints[0].path.controlBounds();
    // The whole figure spans the frame's width and stands on its bottom edge.
    EXPECT_NEAR(all.minX(), 0, 1e-9);
    EXPECT_NEAR(all.maxX(), 100, 0.001);
    EXPECT_NEAR(all.minY(), 0, 1e-9);
}

TEST(WorkedExamples, DisclosureCornersInBothStatesAndOnTwoFrames)
{
    // The active triangle is the inactive one turned a quarter clockwise about (8, 8): the corner
    // (10.5, 8), 2.5 to the right of the centre, goes to (8, 5.5), 2.5 below it. In the 100 high
    // frame each y is 84 larger and each x unchanged, so the figure keeps its size and its
    // distance to the top left corner.
    const struct {
        Rect frame;
        bool active;
        Point corners[3];
    } cases[] = {
        {{0, 0, 16, 16}, false, {{5.5, 11}, {10.5, 8}, {5.5, 5}}},
        {{0, 0, 16, 16}, true, {{11, 10.5}, {8, 5.5}, {5, 10.5}}},
        {{0, 0, 100, 100}, false, {{5.5, 95}, {10.5, 92}, {5.5, 89}}},
        {{0, 0, 100, 100}, true, {{11, 94.5}, {8, 89.5}, {5, 94.5}}},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        StyleKit::drawSourceListDisclosure(r, c.frame, true, true, false, c.active);
        // The points are mapped through the call's transformation, so the turned corners can be
        // compared in frame coordinates.
        const auto points = onCurvePoints(r.paints().at(0));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(points[std::size_t(i)].x, c.corners[i].x, 1e-9) << "corner " << i << " active " << c.active;
            EXPECT_NEAR(points[std::size_t(i)].y, c.corners[i].y, 1e-9) << "corner " << i << " active " << c.active;
        }
        EXPECT_TRUE(r.transform().isIdentity());
    }
}

// Every drawing of the registry: saves and restores balance, no transformation is left behind,
// stroked paths carry their explicit width, and the line widths do not grow with the frame.
TEST(WorkedExamples, EveryDrawingBalancesItsStateAndKeepsItsLineWidths)
{
    for (const auto& row : drawingRegistry()) {
        // The offset of (3, 4) keeps the frame away from the origin; the second frame has the same
        // corner and twice the size.
        const Rect small{3, 4, row.designSize.width, row.designSize.height};
        const Rect large{3, 4, row.designSize.width * 2, row.designSize.height * 2};
        RecordingCanvas a, b;
        drawRow(row, a, small, {true, true, false, true});
        drawRow(row, b, large, {true, true, false, true});
        EXPECT_EQ(a.saveDepth(), 0) << row.name;
        // Checked apart from the depth, which tells just how the recording ended and not whether a
        // restore came without its save.
        EXPECT_EQ(a.unbalancedRestores(), 0) << row.name;
        EXPECT_TRUE(a.transform().isIdentity()) << row.name;
        const auto pa = a.paints(), pb = b.paints();
        // Both sizes must issue the same number of shapes, since the loop pairs them by index and
        // would otherwise read past the shorter list.
        ASSERT_EQ(pa.size(), pb.size()) << row.name;
        ASSERT_FALSE(pa.empty()) << row.name;
        for (std::size_t i = 0; i < pa.size(); ++i) {
            if (pa[i].kind != Kind::stroke) continue;
            // The divider strokes in canvas units, which the resizing scales on purpose.
            if (row.flags & kResizing) continue;
            // Compared exactly: the width has to be the same number at both sizes, not merely a
            // close one.
            EXPECT_EQ(pa[i].path.lineWidth(), pb[i].path.lineWidth()) << row.name;
            EXPECT_EQ(pa[i].path.lineCap(), pb[i].path.lineCap()) << row.name;
        }
    }
}

TEST(WorkedExamples, StrokeSettingsAsTheFiguresName)
{
    // All figures are drawn in a 24 by 24 frame with default flags, whatever their design size.
    // The index counts fills and strokes together, so a stroke painted over a fill has index 1, as
    // in drawTransportFavoriteFilled.
    const struct {
        const char* drawing;
        int paint;
        double width;
        LineCap cap;
        LineJoin join;
        double miter;
    } cases[] = {
        {"drawTransportPause", 0, 2.5, LineCap::square, LineJoin::round, 2.45},
        {"drawTransportLoop", 1, 1.2, LineCap::round, LineJoin::round, 1.2},
        {"drawTransportLoopOne", 1, 1.21, LineCap::round, LineJoin::round, 1.21},
        {"drawTransportFavorite", 0, 1.2, LineCap::butt, LineJoin::round, 1},
        {"drawTransportFavoriteFilled", 1, 1.5, LineCap::butt, LineJoin::round, 1},
        {"drawSpeakerMuteButton", 0, 1.35, LineCap::round, LineJoin::round, 1.35},
        {"drawTransportShuffle", 0, 1.23, LineCap::butt, LineJoin::miter, 10},
        {"drawPlayQueueIcon", 1, 1, LineCap::butt, LineJoin::miter, 10},
        {"drawSourceLocalLibrary", 0, 1, LineCap::round, LineJoin::round, 1},
        {"drawSourcePlaylist", 0, 1.25, LineCap::butt, LineJoin::miter, 10},
        {"drawSettingsButton", 0, 1.28, LineCap::butt, LineJoin::miter, 10},
        {"drawHeaderVignettesButton", 0, 1.2, LineCap::round, LineJoin::round, 0.7},
        {"drawSearchHistory", 0, 1.05, LineCap::round, LineJoin::round, 1.05},
        {"drawTransportMiniPlayer", 1, 0.89, LineCap::butt, LineJoin::miter, 10},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        drawRow(*findDrawing(c.drawing), r, {0, 0, 24, 24}, {});
        const auto paints = r.paints();
        ASSERT_GT(int(paints.size()), c.paint) << c.drawing;
        const auto& call = paints[std::size_t(c.paint)];
        // Confirms that the index still points at a stroke. If a drawing gains or loses a shape,
        // this line fails first and explains the mismatches after it.
        EXPECT_EQ(call.kind, Kind::stroke) << c.drawing;
        EXPECT_EQ(call.path.lineWidth(), c.width) << c.drawing;
        EXPECT_EQ(call.path.lineCap(), c.cap) << c.drawing;
        EXPECT_EQ(call.path.lineJoin(), c.join) << c.drawing;
        // Compared even where the join is round and the limit has no visible effect, because it is
        // part of the recorded settings.
        EXPECT_EQ(call.path.miterLimit(), c.miter) << c.drawing;
        EXPECT_EQ(call.path.windingRule(), WindingRule::nonZero) << c.drawing;
    }
}

TEST(WorkedExamples, MaximizeHeadTurnsAboutItsAnchorAndTheColourStays)
{
    for (const bool active : {false, true}) {
        RecordingCanvas r;
        StyleKit::drawMiniPlayerMaximize(r, {0, 0, 16, 16}, true, true, false, active);
        const auto paints = r.paints();
        ASSERT_EQ(paints.size(), 3u);
        // The head is recorded in coordinates of its own around the anchor, so its corner (3.15,
        // 3.15) has to be mapped to find where it is painted.
        const Point corner = paints[1].transform.map({3.15, 3.15});
        const Point anchor{0.49375 * 16, 0.49369 * 16};
        // Being active turns the head by half a turn, which negates both offsets. With the anchor
        // at (7.9, 7.89904) the corner lies at (11.05, 11.04904) at rest and at (4.75, 4.74904)
        // when active.
        const double sign = active ? -1 : 1;
        EXPECT_NEAR(corner.x, anchor.x + sign * 3.15, 1e-9);
        EXPECT_NEAR(corner.y, anchor.y + sign * 3.15, 1e-9);
        EXPECT_EQ(paints[1].colour, paints[0].colour);
        // The third shape is painted under the identity, so the head's transformation must be
        // undone before it and not just at the end of the drawing.
        EXPECT_TRUE(paints[2].transform.isIdentity());
        EXPECT_TRUE(r.transform().isIdentity());
    }
}

TEST(WorkedExamples, DrawingsWithoutTransformsLeaveTheirLastColourCurrent)
{
    RecordingCanvas r;
    StyleKit::drawTransportPlay(r, {0, 0, 24, 24}, false, true, false);
    // Without a save and restore around it, the drawing leaves its colour set on the canvas: 0.29,
    // the light grey for enabled and at rest.
    EXPECT_EQ(r.fillColour(), Colour::grey(0.29));
    EXPECT_EQ(r.calls().size(), 1u) << "no save or restore around a plain drawing";
    // Painted on the same canvas on purpose, so its colour must replace the one left by the
    // drawing before.
    StyleKit::drawMiniPlayerButton(r, {0, 0, 30, 30}, true, true, false);
    EXPECT_EQ(r.fillColour(), Colour::grey(0.784)) << "the figure's colour, set after the background's";
}

}  // namespace TestFile_artwork_stylekit_WorkedExamplesTest
