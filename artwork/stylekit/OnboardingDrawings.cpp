// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run pages' pictures: the emblem on a violet disc and alone, the line-drawn tiles
// (padlocks, a page with a note, a globe, sliders, a house), the two circular arrows, and the
// round previous and next buttons. Line widths and radii are points; the rest follows the frame.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// Builds paths from frame fractions and paints them in the three fixed colours below; only the
// round buttons take their disc colour from the state flags. The Rect methods compute the parts
// that snap to whole points: they floor an edge after a small shift and add a fixed fraction back,
// so the part moves in whole steps as the frame grows. The drawing methods fetch those rects, and
// helpers in the unnamed namespaces do the repeated stroking and filling. Later paint covers
// earlier paint, so discs come before the emblem or chevron on them.
constexpr Colour kViolet{0.525, 0.514, 0.969, 1};
constexpr Colour kEmblemDark{0.102, 0.11, 0.11, 1};
constexpr Colour kTileLight{0.948, 0.949, 0.946, 1};

// Round caps and joins with the limit equal to the width, as every line of these pictures.
void roundLine(Path& p, double width)
{
    // With round joins the limit does not change the shape, since it applies to mitered corners
    // only.
    p.setStroke(width, LineCap::round, LineJoin::round, width);
}

void strokeTileOutline(Canvas& c, const Rect& f)
{
    Path p;
    // The tile is not centred in the frame: its middle is at (0.08238 + 0.90205) / 2, about 0.4922
    // on both axes. The globe is built around that same point, so moving the tile means moving its
    // contents too.
    p.addRoundedRect(fractionRect(f, 0.08238, 0.08238, 0.90205, 0.90205), 0.08196 * f.width, 0.08196 * f.height, Turn::clockwise);
    p.setMiterLimit(1);
    strokeIn(c, p, kTileLight);
}

// A padlock's body: a rounded box with a round keyhole through it.
void fillPadlockBody(Canvas& c, const Rect& f, const Colour& colour, Point hole, double rx, double ry, double l, double b,
                     double r, double t, double radius)
{
    Path p;
    // The hole runs clockwise and the body counter-clockwise, so nonzero winding leaves the
    // keyhole open and whatever lies beneath shows through. For drawOnboarding02 the hole reaches
    // from 0.49837 - 0.03327 = 0.4651 to 0.53164 across.
    p.addOval(Rect::fromEdges(f.at(hole.x - rx, 0).x, f.at(0, hole.y - ry).y, f.at(hole.x + rx, 0).x, f.at(0, hole.y + ry).y),
              Turn::clockwise, OvalStart::bottom);
    p.addRoundedRect(fractionRect(f, l, b, r, t), radius * f.width, radius * f.height, Turn::counterClockwise);
    fillIn(c, p, colour);
}

// A segment along y, one path of its own, stroked round.
void strokeSegment(Canvas& c, const Rect& f, double x0, double x1, double y, double width, const Colour& colour)
{
    Path p;
    addPolyline(p, {f.at(x0, y), f.at(x1, y)}, false);
    roundLine(p, width);
    strokeIn(c, p, colour);
}

}  // namespace

Rect StyleKit::onboardingDiscGroup(const Rect& f)
{
    // The 1.00001 matters only for widths just under a half: 60.4999 rounds to 61 as a width but
    // to 60 as a height.
    return {f.minX(), f.minY(), std::floor(1.00001 * f.width + 0.5), std::floor(f.height + 0.5)};
}

Rect StyleKit::onboardingDiscBar(const Rect& f)
{
    const Rect g = onboardingDiscGroup(f);
    // The shifts inside the floors and the fractions added back belong together, so change them as
    // a set. At 70 by 70 points l is 26 and b is 48, which gives x 26.8, y 48.7, width 25.8 and
    // height 3.2, matching the plain fractions.
    const double l = std::floor(0.38285 * g.width - 0.3), b = std::floor(0.69571 * g.height - 0.2);
    return {f.minX() + l + 0.8, f.minY() + b + 0.7, std::floor(0.75142 * g.width - 0.1) - l - 0.2,
            std::floor(0.74143 * g.height - 0.4) - b + 0.2};
}

void StyleKit::drawOnboarding01(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    const Rect g = onboardingDiscGroup(f);
    Path disc;
    disc.addOval(g, Turn::counterClockwise);
    fillIn(c, disc, kViolet);
    Path bar;
    // At a 70 point frame the bar is 3.2 high, so the radius of 1.6 makes its ends semicircles.
    // The radius is in points and does not follow a larger frame.
    bar.addRoundedRect(onboardingDiscBar(f), 1.6, 1.6);
    fillIn(c, bar, kEmblemDark);
    Path loop;
    // The loop is placed in the rounded group rect, like the disc, so the two keep their relation
    // when the frame's size is not whole.
    addEmblemLoop(loop, g,
                  {0.24881, 0.25868, 0.75119, 0.59619, 0.04553, 0.04553, 0.44545, 0.41526, 0.41809, 0.51399, 0.37742, 0.40018,
                   0.50111, 0.52386, 0.02277, 0.02277});
    fillIn(c, loop, kEmblemDark);
}

Rect StyleKit::onboardingIconBar(const Rect& f)
{
    // At 32 by 30 points this gives x 8.3, y 27.18, width 22.9 and height 2.85. The top edge then
    // lies at 30.03, slightly above the frame, because its fraction is over 1.
    const double l = std::floor(0.25937 * f.width + 0.2), b = std::floor(0.90583 * f.height + 0.32);
    return {f.minX() + l + 0.3, f.minY() + b + 0.18, std::floor(0.975 * f.width + 0.3) - l - 0.1,
            std::floor(1.00083 * f.height + 0.47) - b - 0.15};
}

void StyleKit::drawOnboardingIcon(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    Path bar;
    bar.addRoundedRect(onboardingIconBar(f), 1.4, 1.4);
    fillIn(c, bar, kViolet);
    Path loop;
    // The last pair is written as differences and comes to 0.04421 and 0.04717, about half of the
    // 0.08841 and 0.0943 given earlier in the list.
    addEmblemLoop(loop, f,
                  {0, 0, 0.97584, 0.6993, 0.08841, 0.0943, 0.38194, 0.32443, 0.33033, 0.529, 0.24981, 0.29403, 0.49006,
                   0.53425, 0.97584 - 0.93163, 0.6993 - 0.65213});
    fillIn(c, loop, kViolet);
}

namespace {

// Filled by position, so the order of the fields matters: two swapped doubles still compile. All
// lengths are fractions of the frame, and `top_` has its underscore because `top` is already the
// shackle's highest point.
struct Padlock {
    Point foot, shoulder, top, end;  // the shackle, from the foot of its first leg over its top
    bool secondLeg;                  // down to the foot below `end`, or stopping there (open)
    Point hole;                      // the keyhole's centre and radii
    double holeRx, holeRy;
    double left, bottom, right, top_, radius;  // the body
};

// The shackle stroked round, the body with its keyhole, then the tile around them.
void paintPadlockTile(Canvas& c, const Rect& f, const Colour& colour, const Padlock& p)
{
    Path shackle;
    shackle.moveTo(f.at(p.foot.x, p.foot.y));
    shackle.lineTo(f.at(p.shoulder.x, p.shoulder.y));
    // The first arc leaves the leg going straight up and arrives level at the top; the second
    // leaves level. The two halves therefore meet without a kink.
    shackle.arcLeavingVertically(f.at(p.top.x, p.top.y));
    shackle.arcLeavingHorizontally(f.at(p.end.x, p.end.y));
    // Takes the height of the first foot, so both legs end level.
    if (p.secondLeg) shackle.lineTo(f.at(p.end.x, p.foot.y));
    roundLine(shackle, 1.36);
    strokeIn(c, shackle, colour);
    // Painted after the shackle, whose feet end below the body's top edge (0.53361 against 0.5601
    // in drawOnboarding02), so the body covers the round caps.
    fillPadlockBody(c, f, colour, p.hole, p.holeRx, p.holeRy, p.left, p.bottom, p.right, p.top_, p.radius);
    strokeTileOutline(c, f);
}

}  // namespace

void StyleKit::drawOnboarding02(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    // The first leg here is the right one. Both arcs span 0.08402 across, from 0.60596 to the top
    // at 0.52194 and on to 0.43792, so the shackle is symmetrical.
    paintPadlockTile(c, f, kViolet,
                     {{0.60596, 0.53361}, {0.60596, 0.59897}, {0.52194, 0.68296}, {0.43792, 0.59897}, true,
                      {0.49837, 0.44765}, 0.03327, 0.03329, 0.35738, 0.33523, 0.63931, 0.5601, 0.0242});
}

void StyleKit::drawOnboarding03(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    // No right leg: the shackle stops at the upper right, so the padlock stands open.
    paintPadlockTile(c, f, kTileLight,
                     {{0.4303, 0.53351}, {0.4303, 0.59868}, {0.5164, 0.68245}, {0.57025, 0.66407}, false,
                      {0.49225, 0.4478}, 0.03412, 0.03317, 0.34777, 0.33578, 0.63667, 0.55991, 0.02442});
}

Rect StyleKit::onboardingNoteHead(const Rect& f)
{
    // At 61 by 61 points the result is a 5.6 point circle at x 33.95, y 21.6. Its right edge at
    // 39.55 meets the stem drawn at 0.64859 of the width, so the two have to move together.
    const double l = std::floor(0.55656 * f.width - 0.45), b = std::floor(0.3541 * f.height - 0.1);
    return {f.minX() + l + 0.95, f.minY() + b + 0.6, std::floor(0.64836 * f.width - 0.05) - l - 0.4,
            std::floor(0.4459 * f.height + 0.3) - b - 0.4};
}

void StyleKit::drawOnboarding04(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    // The page, open on the right where the note stands, its left corners rounded.
    const double round = 0.02;
    Path page;
    // Runs from the bottom edge leftwards, up the left side and along the top. It is never closed,
    // which keeps the right side free for the note.
    page.moveTo(f.at(0.52823, 0.32082));
    page.lineTo(f.at(0.32515 + round, 0.32082));
    page.arcLeavingHorizontally(f.at(0.32515, 0.32082 + round));
    page.lineTo(f.at(0.32515, 0.66359 - round));
    page.arcLeavingVertically(f.at(0.32515 + round, 0.66359));
    page.lineTo(f.at(0.62109, 0.66359));
    roundLine(page, 1);
    strokeIn(c, page, kTileLight);
    Path head;
    head.addOval(onboardingNoteHead(f), Turn::counterClockwise);
    strokeIn(c, head, kTileLight);
    Path stem;
    // Starts at the middle height of the note head, on its right edge, rises and then turns right
    // for the flag.
    addPolyline(stem, {f.at(0.64859, 0.40022), f.at(0.64859, 0.61675), f.at(0.70997, 0.61675)}, false);
    roundLine(stem, 1);
    strokeIn(c, stem, kTileLight);
    // The lines get shorter towards the bottom, so the lowest one ends at 0.50403, clear of the
    // note head that begins at about 0.557.
    for (const auto& [x1, y] : {std::pair{0.50403, 0.42078}, std::pair{0.53669, 0.50375}, std::pair{0.5693, 0.58679}})
        strokeSegment(c, f, 0.40056, x1, y, 1, kTileLight);
    strokeTileOutline(c, f);
}

void StyleKit::drawOnboarding05(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    strokeTileOutline(c, f);
    Path globe;
    globe.addOval(fractionRect(f, 0.49221 - 0.20863, 0.4922 - 0.20864, 0.49221 + 0.20863, 0.4922 + 0.20864),
                  Turn::counterClockwise);
    addPolyline(globe, {f.at(0.49221, 0.69918), f.at(0.49221, 0.28524)}, false);
    addPolyline(globe, {f.at(0.28524, 0.49221), f.at(0.69918, 0.49221)}, false);
    // The parallels bow towards the equator: both control points at the height that puts the
    // curve's middle where the picture wants it.
    globe.moveTo(f.at(0.31541, 0.6003));
    // A cubic whose control points share a height has its middle at a quarter of the end height
    // plus three quarters of the control height: 0.25 * 0.6003 + 0.75 * 0.5452 is about 0.559. To
    // change the bow, move both control heights alike.
    globe.curveTo(f.at(0.669, 0.6003), f.at(0.4333, 0.5452), f.at(0.5511, 0.5452));
    globe.moveTo(f.at(0.669, 0.38197));
    globe.curveTo(f.at(0.31541, 0.38197), f.at(0.5511, 0.43668), f.at(0.4333, 0.43668));
    // Each meridian is half an oval made of two quarter arcs, from the top pole out to the side
    // and back to the lower pole. The moveTo starts a new subpath, so no line joins it to the
    // parallel before.
    globe.moveTo(f.at(0.4921, 0.70049));
    globe.arcLeavingHorizontally(f.at(0.38656, 0.49203));
    globe.arcLeavingVertically(f.at(0.4921, 0.2836));
    globe.moveTo(f.at(0.49221, 0.70049));
    globe.arcLeavingHorizontally(f.at(0.59774, 0.49203));
    globe.arcLeavingVertically(f.at(0.49221, 0.2836));
    roundLine(globe, 1);
    strokeIn(c, globe, kTileLight);
}

Rect StyleKit::onboardingHouseTile(const Rect& f)
{
    // At 130 by 61 points this is a 50 point square at x 74.45, y 5, the same size as the sliders'
    // tile beside it.
    const double l = std::floor(0.57269 * f.width + 0.05), b = std::floor(0.08197 * f.height + 0.5);
    return {f.minX() + l + 0.45, f.minY() + b, std::floor(0.95731 * f.width + 0.05) - l, std::floor(0.90164 * f.height + 0.5) - b};
}

std::array<Rect, 3> StyleKit::onboardingKnobs(const Rect& f)
{
    const double W = f.width, H = f.height;
    // The prefixes stand for the upper, lower and middle knob, and the array is returned in that
    // order, not from top to bottom. At 130 by 61 points the upper and lower knobs are 5.2 points
    // across and the middle one 4.7.
    const double ul = std::floor(0.17038 * W + 0.35), ub = std::floor(0.58689 * H - 0.3);
    const double ll = std::floor(0.19038 * W - 0.25), lb = std::floor(0.3123 * H + 0.45);
    const double ml = std::floor(0.25923 * W - 0.2), mb = std::floor(0.4541 * H - 0.2);
    return {Rect{f.minX() + ul + 0.15, f.minY() + ub + 0.8, std::floor(0.21038 * W + 0.15) - ul + 0.2,
                 std::floor(0.67213 * H + 0.5) - ub - 0.8},
            Rect{f.minX() + ll + 0.75, f.minY() + lb + 0.05, std::floor(0.23038 * W - 0.45) - ll + 0.2,
                 std::floor(0.39754 * H + 0.25) - lb + 0.2},
            Rect{f.minX() + ml + 0.7, f.minY() + mb + 0.7, std::floor(0.29538 * W + 0.1) - ml - 0.3,
                 std::floor(0.53115 * H + 0.1) - mb - 0.3}};
}

void StyleKit::drawOnboarding06(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    Path houseTile;
    houseTile.addRoundedRect(onboardingHouseTile(f), 4.8, 4.8);
    strokeIn(c, houseTile, kTileLight);
    // A gabled house whose bottom edge is broken by an arched door.
    Path house;
    // Goes up the left wall, over the gable and down the right wall, then along the floor to the
    // door. After the arch, close() draws the last piece of floor back to the left wall.
    house.moveTo(f.at(0.6791, 0.31212));
    house.lineTo(f.at(0.6791, 0.5517));
    house.lineTo(f.at(0.7649, 0.68917));
    house.lineTo(f.at(0.85069, 0.5517));
    house.lineTo(f.at(0.85069, 0.31212));
    house.lineTo(f.at(0.79459, 0.31212));
    house.lineTo(f.at(0.79459, 0.40));
    // The arch springs from 0.40 and peaks at 0.43184 on x 0.7649, directly below the gable's
    // point.
    house.arcLeavingVertically(f.at(0.7649, 0.43184));
    house.arcLeavingHorizontally(f.at(0.7352, 0.40));
    house.lineTo(f.at(0.7352, 0.31212));
    house.close();
    roundLine(house, 1.06);
    strokeIn(c, house, kTileLight);
    Path slidersTile;
    slidersTile.addRoundedRect(fractionRect(f, 0.03865, 0.08238, 0.42327, 0.90205), 0.03846 * f.width, 0.08196 * f.height,
                               Turn::clockwise);
    slidersTile.setMiterLimit(1);
    strokeIn(c, slidersTile, kTileLight);
    // Each knob is only outlined, so nothing hides a line beneath it; the rows below have to be
    // split round these rects by hand.
    for (const Rect& r : onboardingKnobs(f)) {
        Path knob;
        knob.addOval(r, Turn::counterClockwise);
        knob.setLineWidth(1.14);
        strokeIn(c, knob, kTileLight);
    }
    // Each row leaves a gap for its knob.
    for (const auto& [x0, x1, y] : {std::tuple{0.21163, 0.33319, 0.62984}, std::tuple{0.12874, 0.16916, 0.62984},
                                    std::tuple{0.297, 0.33319, 0.49221}, std::tuple{0.12874, 0.25817, 0.49221},
                                    std::tuple{0.23166, 0.33319, 0.35453}, std::tuple{0.12874, 0.18919, 0.35453}})
        strokeSegment(c, f, x0, x1, y, 1.14, kTileLight);
}

void StyleKit::drawOnboarding07(Canvas& c, const Rect& f)
{
    // Points from the frame's top-left corner, in points: the figure does not scale.
    const auto at = [&](double a, double b) { return f.fromTopLeft(a, b); };
    Path p;
    // y counts downwards here. The arc starts at the right, goes over the top and ends at the
    // left, and the arrowhead's corner sits beside its start.
    p.moveTo(at(46.43, 22.87));
    p.arcLeavingVertically(at(30.74, 12.85));
    p.arcLeavingHorizontally(at(15.04, 22.87));
    addPolyline(p, {at(46.66, 16.07), at(46.66, 22.87), at(39.85, 22.87)}, false);
    // The second arrow is the first turned by half about roughly (30.85, 30.35): x 46.43 becomes
    // 15.26 and y 22.87 becomes 37.83. Change both arrows together to keep them matched.
    p.moveTo(at(15.26, 37.83));
    p.arcLeavingVertically(at(30.96, 47.85));
    p.arcLeavingHorizontally(at(46.66, 37.83));
    addPolyline(p, {at(15.04, 44.64), at(15.04, 37.83), at(21.85, 37.83)}, false);
    roundLine(p, 1.3);
    strokeIn(c, p, kTileLight);
}

void StyleKit::drawOnboarding08(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    strokeTileOutline(c, f);
    Path p;
    const auto knob = [&](double cx, double cy, double rx, double ry) {
        p.addOval(fractionRect(f, cx - rx, cy - ry, cx + rx, cy + ry), Turn::counterClockwise);
    };
    knob(0.40575, 0.62986, 0.04269, 0.04269);
    knob(0.44843, 0.35452, 0.04266, 0.04265);
    knob(0.59112, 0.49226, 0.0384, 0.03843);
    // The pairs of segments follow the knobs above: the first spans 0.36306 to 0.44844, and its
    // lines end at 0.36049 and resume at 0.45099. Moving a knob means changing its two segments as
    // well.
    for (const auto& [x0, x1, y] : {std::tuple{0.45099, 0.71007, 0.62986}, std::tuple{0.27434, 0.36049, 0.62986},
                                    std::tuple{0.63293, 0.71006, 0.49221}, std::tuple{0.27434, 0.55018, 0.49221},
                                    std::tuple{0.49369, 0.71006, 0.35455}, std::tuple{0.27434, 0.40318, 0.35455}})
        addPolyline(p, {f.at(x0, y), f.at(x1, y)}, false);
    roundLine(p, 1.14);
    strokeIn(c, p, kTileLight);
}

namespace {

void paintOnboardingButton(Canvas& c, const Rect& f, bool next, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path disc;
    // Where the oval starts makes no difference to a filled disc; it differs only in the contour's
    // first point.
    disc.addOval(f, Turn::counterClockwise, next ? OvalStart::right : OvalStart::left);
    fillIn(c, disc, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
    // The chevron stays dark in every state: on a pressed light button it barely shows.
    Path chevron;
    // The two chevrons are half turns of each other, as each coordinate and its partner add up to
    // 1 (0.39251 and 0.60749). Both sit off the centre towards their tip: the next one spans
    // 0.39251 to 0.69251.
    if (next)
        addPolyline(chevron, {f.at(0.39251, 0.725), f.at(0.69251, 0.5), f.at(0.39251, 0.275)}, false);
    else
        addPolyline(chevron, {f.at(0.60749, 0.275), f.at(0.30749, 0.5), f.at(0.60749, 0.725)}, false);
    roundLine(chevron, 1.35);
    strokeIn(c, chevron, kEmblemDark);
}

}  // namespace

void StyleKit::drawOnboardingNext(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    // The shared painter does not check the frame itself, so each caller has to do it first.
    if (isEmptyFrame(f)) return;
    paintOnboardingButton(c, f, true, darkMode, enabled, pressed, active);
}

void StyleKit::drawOnboardingPrev(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    paintOnboardingButton(c, f, false, darkMode, enabled, pressed, active);
}

}  // namespace Corvelane::Artwork
