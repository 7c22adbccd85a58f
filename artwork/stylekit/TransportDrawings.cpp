// SPDX-License-Identifier: GPL-3.0-or-later
// The faces of the player's transport controls.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

void StyleKit::drawTransportPlay(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    Path p;
    addPolyline(p, {f.at(0.99535, 0.50721), f.at(0.14286, 0.01444), f.at(0.14286, 1), f.at(0.99535, 0.50721)}, true);
    fillIn(c, p, colour);
}

void StyleKit::drawTransportPause(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    for (const double x : {0.32143, 0.67857}) {
        Path bar;
        addPolyline(bar, {f.at(x, 0.94643), f.at(x, 0.05357)}, false);
        bar.setStroke(2.5, LineCap::square, LineJoin::round, 2.45);
        strokeIn(c, bar, colour);
    }
}

void StyleKit::drawTransportPrevious(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    Path p;
    p.moveTo(f.at(0.76875, 0.79401));
    p.lineTo(f.at(0.76875, 0.20089));
    p.lineTo(f.at(0.3067, 0.46765));
    p.lineTo(f.at(0.3067, 0.26245));
    p.curveTo(f.at(0.2533, 0.2), f.at(0.3067, 0.22815), f.at(0.28265, 0.2));
    p.curveTo(f.at(0.20004, 0.26016), f.at(0.22461, 0.2), f.at(0.20107, 0.22691));
    p.lineTo(f.at(0.2, 0.7313));
    p.curveTo(f.at(0.2533, 0.7938), f.at(0.2, 0.76565), f.at(0.22395, 0.7938));
    p.curveTo(f.at(0.3067, 0.7313), f.at(0.28265, 0.7938), f.at(0.3067, 0.76565));
    p.lineTo(f.at(0.3067, 0.52735));
    p.lineTo(f.at(0.76875, 0.79411));
    p.lineTo(f.at(0.76875, 0.79401));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawTransportNext(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    Path p;
    p.moveTo(f.at(0.20131, 0.79408));
    p.lineTo(f.at(0.66274, 0.52768));
    p.lineTo(f.at(0.66273, 0.73125));
    p.curveTo(f.at(0.71608, 0.79375), f.at(0.66273, 0.7656), f.at(0.68679, 0.79375));
    p.curveTo(f.at(0.76943, 0.73125), f.at(0.74549, 0.79375), f.at(0.76943, 0.7656));
    p.lineTo(f.at(0.76943, 0.26245));
    p.curveTo(f.at(0.71608, 0.2), f.at(0.76943, 0.2281), f.at(0.74549, 0.2));
    p.curveTo(f.at(0.67044, 0.23023), f.at(0.69682, 0.2), f.at(0.67983, 0.21215));
    p.curveTo(f.at(0.66273, 0.26245), f.at(0.66556, 0.23965), f.at(0.66273, 0.25068));
    p.lineTo(f.at(0.66273, 0.46732));
    p.lineTo(f.at(0.20125, 0.20089));
    p.lineTo(f.at(0.20125, 0.79411));
    p.lineTo(f.at(0.20131, 0.79408));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawTransportShuffle(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    addPolyline(p, {f.at(0.86202, 0.775), f.at(0.95, 0.68308), f.at(0.86197, 0.59115)}, false);
    p.moveTo(f.at(0.05005, 0.32498));
    p.lineTo(f.at(0.194, 0.32498));
    p.curveTo(f.at(0.2958, 0.35858), f.at(0.22477, 0.32498), f.at(0.2706, 0.34012));
    p.lineTo(f.at(0.69225, 0.64944));
    p.curveTo(f.at(0.79405, 0.68309), f.at(0.71744, 0.66795), f.at(0.76328, 0.68309));
    p.lineTo(f.at(0.90594, 0.68309));
    addPolyline(p, {f.at(0.86202, 0.225), f.at(0.95, 0.31698), f.at(0.86197, 0.40895)}, false);
    p.moveTo(f.at(0.05, 0.67504));
    p.lineTo(f.at(0.194, 0.67504));
    p.curveTo(f.at(0.2958, 0.64144), f.at(0.22477, 0.67504), f.at(0.2706, 0.6599));
    p.lineTo(f.at(0.6922, 0.35058));
    p.curveTo(f.at(0.794, 0.31698), f.at(0.71739, 0.33207), f.at(0.76328, 0.31698));
    p.lineTo(f.at(0.90594, 0.31698));
    p.setLineWidth(1.23);
    strokeIn(c, p, colour);
}

Rect StyleKit::loopGroup(const Rect& f)
{
    const double left = f.minX() + std::floor(0.05 * f.width + 0.5);
    const double right = f.minX() + std::floor(0.96086 * f.width + 0.28) + 0.22;
    const double bottom = f.minY() + std::floor(0.25 * f.height + 0.5);
    const double top = f.minY() + std::floor(0.69998 * f.height - 0.5) + 1;
    return Rect::fromEdges(left, bottom, right, top);
}

Rect StyleKit::loopOneGroup(const Rect& f)
{
    const double left = f.minX() + std::floor(0.05 * f.width + 0.5);
    const double right = f.minX() + std::floor(0.94978 * f.width - 0.5) + 1;
    const double bottom = f.minY() + std::floor(0.25 * f.height + 0.5);
    const double top = f.minY() + std::floor(0.85978 * f.height + 0.3) + 0.2;
    return Rect::fromEdges(left, bottom, right, top);
}

Rect StyleKit::loopOneCircle(const Rect& g)
{
    const double gw = g.width, gh = g.height;
    return {g.minX() + std::floor(0.55544 * gw - 0.5) + 1, g.minY() + std::floor(0.34402 * gh + 0.3) + 0.2,
            std::floor(gw - 0.5) - std::floor(0.55544 * gw - 0.5), std::floor(gh + 0.3) - std::floor(0.34402 * gh + 0.3)};
}

void StyleKit::drawTransportLoop(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    const Rect g = loopGroup(f);
    const auto stroked = [&](Path& p) {
        p.setStroke(1.2, LineCap::round, LineJoin::round, 1.2);
        strokeIn(c, p, colour);
    };
    Path leftHead;
    addPolyline(leftHead, {g.at(0.20856, 0.52086), g.at(0.10428, 0.29829), g.at(0, 0.52086)}, false);
    stroked(leftHead);
    Path upper;
    upper.moveTo(g.at(0.10429, 0.40942));
    upper.curveTo(g.at(0.38081, 1), g.at(0.10429, 0.73577), g.at(0.22808, 1));
    upper.lineTo(g.at(0.89524, 1));
    stroked(upper);
    Path rightHead;
    addPolyline(rightHead, {g.at(0.79149, 0.47924), g.at(0.89572, 0.7017), g.at(1, 0.47913)}, false);
    stroked(rightHead);
    Path lower;
    lower.moveTo(g.at(0.89571, 0.59047));
    lower.curveTo(g.at(0.61919, 0), g.at(0.89571, 0.26423), g.at(0.77192, 0));
    lower.lineTo(g.at(0.10476, 0));
    stroked(lower);
}

void StyleKit::drawTransportLoopOne(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    const Rect g = loopOneGroup(f);
    const auto stroked = [&](Path& p) {
        p.setStroke(1.21, LineCap::round, LineJoin::round, 1.21);
        strokeIn(c, p, colour);
    };
    Path leftHead;
    addPolyline(leftHead, {g.at(0.21326, 0.38863), g.at(0.10666, 0.22258), g.at(0, 0.38863)}, false);
    stroked(leftHead);
    Path upper;
    upper.moveTo(g.at(0.10666, 0.30551));
    upper.curveTo(g.at(0.38941, 0.74608), g.at(0.10666, 0.54887), g.at(0.23322, 0.74608));
    upper.lineTo(g.at(0.4528, 0.74608));
    stroked(upper);
    Path lower;
    lower.moveTo(g.at(0.85908, 0.17515));
    lower.curveTo(g.at(0.63329, 0), g.at(0.80743, 0.0688), g.at(0.72547, 0));
    lower.lineTo(g.at(0.10716, 0));
    stroked(lower);
    Path circle;
    circle.addOval(loopOneCircle(g), Turn::counterClockwise);
    circle.setLineWidth(1.21);
    strokeIn(c, circle, colour);
    Path one;
    addPolyline(one,
                {g.at(0.73751, 0.52675), g.at(0.73751, 0.56454), g.at(0.78133, 0.56454), g.at(0.78133, 0.8031),
                 g.at(0.73751, 0.78693), g.at(0.73751, 0.82582), g.at(0.8253, 0.85815), g.at(0.8253, 0.56454),
                 g.at(0.86912, 0.56454), g.at(0.86912, 0.52675)},
                true);
    fillIn(c, one, colour);
}

namespace {

// The keyhole ring of both padlocks: the outer ellipse clockwise from its rightmost point, in to
// the inner one, round it the other way and back out, as one contour.
void addKeyholeRing(Path& p, const Rect& f, double centreY, double outerTop)
{
    const double cx = 0.49875;
    p.moveTo(f.at(0.64682, centreY));
    p.arcLeavingVertically(f.at(cx, 2 * centreY - outerTop));
    p.arcLeavingHorizontally(f.at(0.35069, centreY));
    p.arcLeavingVertically(f.at(cx, outerTop));
    p.arcLeavingHorizontally(f.at(0.64682, centreY));
    p.lineTo(f.at(0.56889, centreY));
    p.arcLeavingVertically(f.at(cx, centreY + 0.04176));
    p.arcLeavingHorizontally(f.at(0.42862, centreY));
    p.arcLeavingVertically(f.at(cx, centreY - 0.04176));
    p.arcLeavingHorizontally(f.at(0.56889, centreY));
    p.lineTo(f.at(0.64682, centreY));
    p.close();
}

void addPadlockBodyHole(Path& p, const Rect& f, double topEdge, double tangentY)
{
    p.moveTo(f.at(0.1169, topEdge));
    p.arcLeavingHorizontally(f.at(0.07793, tangentY));
    p.lineTo(f.at(0.07793, 0.33898));
    p.arcLeavingVertically(f.at(0.5, 0.07293));
    p.arcLeavingHorizontally(f.at(0.92207, 0.33898));
    p.lineTo(f.at(0.92207, tangentY));
    p.arcLeavingVertically(f.at(0.8831, topEdge));
    p.close();
}

// From the body's top-right corner round the right side, the bottom and the left side to the
// top-left corner: the part both outlines share.
void addPadlockBody(Path& p, const Rect& f, double topEdge, double tangentY)
{
    p.arcLeavingHorizontally(f.at(1, tangentY));
    p.lineTo(f.at(1, 0.33898));
    p.arcLeavingVertically(f.at(0.5, 0.02381));
    p.curveTo(f.at(0.04718, 0.20515), f.at(0.29974, 0.02381), f.at(0.12701, 0.098));
    p.curveTo(f.at(0, 0.33898), f.at(0.01691, 0.24577), f.at(0, 0.29113));
    p.lineTo(f.at(0, tangentY));
    p.arcLeavingVertically(f.at(0.1169, topEdge));
}

}  // namespace

void StyleKit::drawTransportLocked(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    addKeyholeRing(p, f, 0.35538, 0.44626);
    // The shackle's opening, counter-clockwise.
    p.moveTo(f.at(0.29204, 0.6592));
    p.lineTo(f.at(0.70796, 0.6592));
    p.lineTo(f.at(0.70796, 0.78114));
    p.arcLeavingVertically(f.at(0.50004, 0.90802));
    p.arcLeavingHorizontally(f.at(0.29204, 0.78114));
    p.close();
    addPadlockBodyHole(p, f, 0.61008, 0.58547);
    // The outline, clockwise from the right leg's top.
    p.moveTo(f.at(0.78589, 0.78114));
    p.lineTo(f.at(0.78589, 0.6592));
    p.lineTo(f.at(0.8831, 0.6592));
    addPadlockBody(p, f, 0.6592, 0.58547);
    p.lineTo(f.at(0.21411, 0.6592));
    p.lineTo(f.at(0.21411, 0.78114));
    p.arcLeavingVertically(f.at(0.50004, 0.95714));
    p.arcLeavingHorizontally(f.at(0.78589, 0.78114));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawTransportUnlocked(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    addKeyholeRing(p, f, 0.35539, 0.44627);
    p.moveTo(f.at(0.7282, 0.88719));
    p.curveTo(f.at(0.72123, 0.85274), f.at(0.74137, 0.87646), f.at(0.73825, 0.86104));
    p.curveTo(f.at(0.66656, 0.85713), f.at(0.70421, 0.84443), f.at(0.67973, 0.8464));
    p.curveTo(f.at(0.49998, 0.90802), f.at(0.62754, 0.88892), f.at(0.56648, 0.90802));
    p.arcLeavingHorizontally(f.at(0.29207, 0.78114));
    p.lineTo(f.at(0.29207, 0.65921));
    p.lineTo(f.at(0.8831, 0.65921));
    addPadlockBody(p, f, 0.65921, 0.58548);
    p.lineTo(f.at(0.21414, 0.65921));
    p.lineTo(f.at(0.21414, 0.78114));
    p.arcLeavingVertically(f.at(0.49998, 0.95714));
    p.curveTo(f.at(0.7282, 0.88719), f.at(0.59073, 0.95714), f.at(0.6745, 0.93094));
    p.close();
    addPadlockBodyHole(p, f, 0.61009, 0.58548);
    fillIn(c, p, colour);
}

void StyleKit::drawTransportHistory(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The hands, clockwise from the inner corner.
    p.moveTo(f.at(0.50498, 0.42441));
    p.lineTo(f.at(0.50498, 0.63089));
    p.arcLeavingVertically(f.at(0.53528, 0.66062));
    p.arcLeavingHorizontally(f.at(0.56558, 0.63089));
    p.lineTo(f.at(0.56558, 0.39468));
    p.arcLeavingVertically(f.at(0.53528, 0.36494));
    p.lineTo(f.at(0.29456, 0.36494));
    p.arcLeavingHorizontally(f.at(0.26426, 0.394675));
    p.arcLeavingVertically(f.at(0.29456, 0.42441));
    p.close();
    // The circular arrow, clockwise from the head's upright bar.
    p.moveTo(f.at(0.13949, 0.97027));
    p.lineTo(f.at(0.13949, 0.82874));
    p.curveTo(f.at(0.45599, 0.94506), f.at(0.22599, 0.90285), f.at(0.33752, 0.94506));
    p.arcLeavingHorizontally(f.at(0.9375, 0.47255));
    p.arcLeavingVertically(f.at(0.45599, 0));
    p.curveTo(f.at(0.07368, 0.18519), f.at(0.30412, 0), f.at(0.16408, 0.06942));
    p.lineTo(f.at(0.06842, 0.19205));
    p.curveTo(f.at(0.07481, 0.23363), f.at(0.05849, 0.20526), f.at(0.06134, 0.22388));
    p.curveTo(f.at(0.11718, 0.22736), f.at(0.08997, 0.2431), f.at(0.10769, 0.23998));
    p.curveTo(f.at(0.45599, 0.05946), f.at(0.19604, 0.12252), f.at(0.32059, 0.05946));
    p.arcLeavingHorizontally(f.at(0.8769, 0.47255));
    p.arcLeavingVertically(f.at(0.45599, 0.8856));
    p.curveTo(f.at(0.18412, 0.78799), f.at(0.35457, 0.8856), f.at(0.25905, 0.85027));
    p.lineTo(f.at(0.31704, 0.78796));
    p.arcLeavingHorizontally(f.at(0.34734, 0.75823));
    p.arcLeavingVertically(f.at(0.31704, 0.7285));
    p.lineTo(f.at(0.10919, 0.7285));
    p.arcLeavingHorizontally(f.at(0.07889, 0.75823));
    p.lineTo(f.at(0.07889, 0.97027));
    p.arcLeavingVertically(f.at(0.10919, 1));
    p.arcLeavingHorizontally(f.at(0.13949, 0.97027));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawPlayQueueIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path triangle;
    addPolyline(triangle,
                {f.fromTopLeft(1, 1.14), f.fromTopLeft(4.83, 3.35), f.fromTopLeft(1, 5.56), f.fromTopLeft(1, 1.14)}, true);
    fillIn(c, triangle, colour);
    Path lines;
    addPolyline(lines, {f.fromTopLeft(1, 13.47), f.fromTopLeft(16.88, 13.47)}, false);
    addPolyline(lines, {f.fromTopLeft(1, 8.42), f.fromTopLeft(16.89, 8.42)}, false);
    addPolyline(lines, {f.fromTopLeft(7.36, 3.36), f.fromTopLeft(16.89, 3.36)}, false);
    lines.setLineWidth(1);
    strokeIn(c, lines, colour);
}

void StyleKit::drawToggleWaveform(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The frame's outer edge clockwise from (0.9149, 0), its inner edge counter-clockwise.
    p.moveTo(f.at(0.9149, 0));
    p.lineTo(f.at(0.08505, 0));
    p.arcLeavingHorizontally(f.at(0, 0.08505));
    p.lineTo(f.at(0, 0.9149));
    p.arcLeavingVertically(f.at(0.08505, 1));
    p.lineTo(f.at(0.9149, 1));
    p.arcLeavingHorizontally(f.at(1, 0.9149));
    p.lineTo(f.at(1, 0.08505));
    p.arcLeavingVertically(f.at(0.9149, 0));
    p.close();
    p.moveTo(f.at(0.08505, 0.93));
    p.arcLeavingHorizontally(f.at(0.06995, 0.9149));
    p.lineTo(f.at(0.06995, 0.08505));
    p.arcLeavingVertically(f.at(0.08505, 0.07));
    p.lineTo(f.at(0.9149, 0.07));
    p.arcLeavingHorizontally(f.at(0.93, 0.08505));
    p.lineTo(f.at(0.93, 0.9149));
    p.arcLeavingVertically(f.at(0.9149, 0.93));
    p.close();
    // Four bars, each clockwise from its bottom point.
    const struct {
        double left, right, bottom, top;
    } bars[] = {{0.54767, 0.61747, 0.22684, 0.77319},
                {0.3825, 0.4523, 0.30597, 0.69407},
                {0.71284, 0.78259, 0.37872, 0.62132},
                {0.21729, 0.28704, 0.41165, 0.58836}};
    for (const auto& b : bars) {
        const double mid = (b.left + b.right) / 2, r = (b.right - b.left) / 2;
        p.moveTo(f.at(mid, b.bottom));
        p.arcLeavingHorizontally(f.at(b.left, b.bottom + r));
        p.lineTo(f.at(b.left, b.top - r));
        p.arcLeavingVertically(f.at(mid, b.top));
        p.arcLeavingHorizontally(f.at(b.right, b.top - r));
        p.lineTo(f.at(b.right, b.bottom + r));
        p.arcLeavingVertically(f.at(mid, b.bottom));
        p.close();
    }
    fillIn(c, p, colour);
}

namespace {

// The transport heart, clockwise: smooth through the listed points, with corners at the tip and
// at the dip between the lobes (traced from the dip).
Path transportHeart(const Rect& f)
{
    Path p;
    p.moveTo(f.at(0.5, 0.75985));
    smoothThrough(p, {f.at(0.68989, 0.85714), f.at(0.78569, 0.83662), f.at(0.89791, 0.73305), f.at(0.91275, 0.70107),
                      f.at(0.92857, 0.60951), f.at(0.88011, 0.44778), f.at(0.75431, 0.29505), f.at(0.62033, 0.18651),
                      f.at(0.5, 0.10714)});
    smoothThrough(p, {f.at(0.3796, 0.18651), f.at(0.24424, 0.29635), f.at(0.12418, 0.44042), f.at(0.07143, 0.61118),
                      f.at(0.21418, 0.83662), f.at(0.31004, 0.85714), f.at(0.5, 0.75985)});
    p.close();
    return p;
}

}  // namespace

void StyleKit::drawTransportFavorite(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    Path p = transportHeart(f);
    p.setStroke(1.2, LineCap::butt, LineJoin::round, 1);
    strokeIn(c, p, colour);
}

void StyleKit::drawTransportFavoriteFilled(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false);
    Path p = transportHeart(f);
    fillIn(c, p, colour);
    p.setStroke(1.5, LineCap::butt, LineJoin::round, 1);
    strokeIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
