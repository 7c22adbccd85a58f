// SPDX-License-Identifier: GPL-3.0-or-later
// The outside services' logos and the onboarding banner that shows three of them, kept together so
// that the marks can be replaced as one when the services' own artwork is at hand. The outlines
// here are ours, drawn within the boxes, contour counts and paint order the logos need; their
// letters come from the generated outline tables (Lettering.h).

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/Lettering.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Colour kLogoBlack{0, 0.006, 0.026, 1};
constexpr Colour kLogoWhite{1, 0.999, 0.996, 1};
constexpr Colour kHraGrey{0.494, 0.501, 0.513, 1};
constexpr Colour kHraCharcoal{0.182, 0.193, 0.212, 1};
constexpr Colour kTidalSlate{0.235, 0.251, 0.259, 1};

// Fractions of a box: left, bottom, right, top.
struct Box {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    double midX() const { return (x0 + x1) / 2; }
    double midY() const { return (y0 + y1) / 2; }
};

// An ellipse inscribed in `b` (fractions of `f`), as a closed sub-path running `turn`.
void addEllipse(Path& p, const Rect& f, const Box& b, Turn turn)
{
    p.addOval(fractionRect(f, b.x0, b.y0, b.x1, b.y1), turn);
}

Box inset(const Box& b, double fx, double fy)
{
    return {b.x0 + fx * b.width(), b.y0 + fy * b.height(), b.x1 - fx * b.width(), b.y1 - fy * b.height()};
}

// An arc of the ellipse inscribed in `b`, from angle a0 to a1, continuing the current sub-path.
void ellipseArc(Path& p, const Rect& f, const Box& b, double a0, double a1)
{
    arcSteps(p, f, b.midX(), b.midY(), b.width() / 2, b.height() / 2, a0, a1);
}

// The sheen ramp: 102 opaque greys from logo black up, every tenth entry and the last given,
// the ones between stepping evenly (the last interval is eleven steps long).
Colour sheenEntry(int k)
{
    struct Stop {
        int entry;
        double r, g, b;
    };
    static constexpr std::array<Stop, 11> stops = {{{0, 0, 0.006, 0.026},
                                                   {10, 0.005, 0.025, 0.05},
                                                   {20, 0.052, 0.065, 0.082},
                                                   {30, 0.095, 0.104, 0.118},
                                                   {40, 0.148, 0.156, 0.17},
                                                   {50, 0.202, 0.211, 0.224},
                                                   {60, 0.254, 0.26, 0.275},
                                                   {70, 0.309, 0.313, 0.328},
                                                   {80, 0.373, 0.373, 0.39},
                                                   {90, 0.449, 0.444, 0.458},
                                                   {101, 0.541, 0.533, 0.54}}};
    k = std::clamp(k, 0, 101);
    std::size_t i = 0;
    while (i + 2 < stops.size() && stops[i + 1].entry <= k) ++i;
    const Stop& a = stops[i];
    const Stop& b = stops[i + 1];
    const double t = double(k - a.entry) / double(b.entry - a.entry);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Where the Qobuz emblem's pieces lie in the logo rectangle, the tall and the wide arrangement
// alike; the outlines are built from these boxes.
struct QobuzEmblem {
    Box base, ring, sheen, rim, gleam, tail;
    Point centre;                  // the record's centre, where every ray starts
    Point leftFrom, leftTo;        // the left rays' ends, from the outermost to the top
    Point rightFrom, rightTo;      // the right ones'
    double gradientStart[2], gradientEnd[2];  // fractions of the gleam region's bounds
};

constexpr QobuzEmblem kTallEmblem{{0.3205, 0.5614, 0.6816, 0.9999},
                                  {0.3347, 0.5845, 0.6640, 0.9830},
                                  {0.3779, 0.7820, 0.6208, 0.9323},
                                  {0.4367, 0.7079, 0.5620, 0.8595},
                                  {0.3909, 0.5845, 0.6055, 0.6609},
                                  {0.5478, 0.5854, 0.6618, 0.7233},
                                  {0.4993, 0.7789},
                                  {0.3938, 0.9124},
                                  {0.4991, 0.9612},
                                  {0.6050, 0.9120},
                                  {0.4997, 0.9612},
                                  {0.8317, 1.4714},
                                  {0.3292, 0.2652}};

constexpr QobuzEmblem kWideEmblem{{0, 0.0379, 0.2475, 0.9532},
                                  {0.0097, 0.0862, 0.2355, 0.9178},
                                  {0.0390, 0.5020, 0.2061, 0.7950},
                                  {0.0796, 0.3439, 0.1655, 0.6601},
                                  {0.0482, 0.0862, 0.1954, 0.2457},
                                  {0.1558, 0.0881, 0.2340, 0.3759},
                                  {0.1225, 0.4961},
                                  {0.0499, 0.7563},
                                  {0.1224, 0.8514},
                                  {0.1952, 0.7555},
                                  {0.1228, 0.8514},
                                  {0.8317, 1.4716},
                                  {0.3293, 0.2653}};

// The record's black ground: a disc as wide as the ring's margin allows, with the tail's
// outline running out at its lower right to the base box's corner.
void addEmblemBase(Path& p, const Rect& g, const QobuzEmblem& e)
{
    const Box& b = e.base;
    const double margin = e.ring.x0 - b.x0;
    const Box disc{b.x0, b.y1 - (e.ring.height() + 2 * margin * g.width / g.height), e.ring.x1 + margin, b.y1};
    const double from = -70 * kPi / 180, to = (360 - 20) * kPi / 180;
    p.moveTo(g.at(disc.midX() + disc.width() / 2 * std::cos(from), disc.midY() + disc.height() / 2 * std::sin(from)));
    ellipseArc(p, g, disc, from, to);
    p.lineTo(g.at(b.x1, b.y0 + 0.07 * b.height()));
    p.lineTo(g.at(b.x1 - 0.07 * b.width(), b.y0));
    p.close();
}

// The lighter half of the record: 204 rays from the centre, each half running the ramp from
// black at its outer end to the lightest entry straight above the centre.
void strokeSheen(Canvas& c, const Rect& g, const QobuzEmblem& e)
{
    const Point m = g.at(e.centre.x, e.centre.y);
    const auto half = [&](Point from, Point to) {
        const Point a = g.at(from.x, from.y), b = g.at(to.x, to.y);
        const double a0 = std::atan2(a.y - m.y, a.x - m.x), a1 = std::atan2(b.y - m.y, b.x - m.x);
        const double r0 = std::hypot(a.x - m.x, a.y - m.y), r1 = std::hypot(b.x - m.x, b.y - m.y);
        for (int k = 0; k < 102; ++k) {
            const double t = k / 101.0, angle = a0 + (a1 - a0) * t, r = r0 + (r1 - r0) * t;
            Path ray;
            ray.moveTo(m);
            ray.lineTo({m.x + r * std::cos(angle), m.y + r * std::sin(angle)});
            ray.setLineWidth(2.22);
            strokeIn(c, ray, sheenEntry(k));
        }
    };
    half(e.leftFrom, e.leftTo);
    half(e.rightFrom, e.rightTo);
}

struct QobuzSnaps {
    Rect label, spindle;
};

// Steps 3 to 7 of both arrangements: the ring over the base (both, or neither when the
// arrangement paints them inside its layer), the sheen, label, spindle hole, rim, gleam and tail.
void paintQobuzRecord(Canvas& c, const Rect& g, const QobuzEmblem& e, const QobuzSnaps& snaps)
{
    Path sheen;
    sheen.moveTo(g.at(e.sheen.x1, e.sheen.y0));
    arcSteps(sheen, g, e.sheen.midX(), e.sheen.y0, e.sheen.width() / 2, e.sheen.height(), 0, kPi);
    sheen.close();
    c.save();
    c.beginTransparencyLayer();
    c.clipToPath(sheen);
    strokeSheen(c, g, e);
    c.endTransparencyLayer();
    c.restore();

    Path label;
    label.addOval(snaps.label, Turn::counterClockwise);
    fillIn(c, label, kLogoWhite);
    Path spindle;
    spindle.addOval(snaps.spindle, Turn::counterClockwise);
    fillIn(c, spindle, kLogoBlack);
    Path rim;
    addEllipse(rim, g, e.rim, Turn::counterClockwise);
    addEllipse(rim, g, inset(e.rim, 0.045, 0.045), Turn::clockwise);
    fillIn(c, rim, kLogoBlack);

    // A crescent under the ring's lower edge.
    const Box& gl = e.gleam;
    Path gleam;
    gleam.moveTo(g.at(gl.x0, gl.y1));
    arcSteps(gleam, g, gl.midX(), gl.y1, gl.width() / 2, gl.height(), kPi, 2 * kPi);
    arcSteps(gleam, g, gl.midX(), gl.y1, gl.width() / 2, 0.45 * gl.height(), 2 * kPi, kPi);
    gleam.close();
    c.save();
    c.clipToPath(gleam);
    const Rect b = fractionRect(g, gl.x0, gl.y0, gl.x1, gl.y1);
    c.drawLinearGradient(kLogoBlack, kLogoWhite, b.at(e.gradientStart[0], e.gradientStart[1]),
                         b.at(e.gradientEnd[0], e.gradientEnd[1]));
    c.restore();

    const Box& t = e.tail;
    Path tail;
    addPolyline(tail,
                {g.at(t.x0, t.y1 - 0.3 * t.height()), g.at(t.x0 + 0.3 * t.width(), t.y1), g.at(t.x1, t.y0 + 0.3 * t.height()),
                 g.at(t.x1 - 0.3 * t.width(), t.y0)},
                true);
    fillIn(c, tail, kLogoWhite);
}

void fillBaseAndRing(Canvas& c, const Rect& g, const QobuzEmblem& e)
{
    Path base;
    addEmblemBase(base, g, e);
    fillIn(c, base, kLogoBlack);
    Path ring;
    addEllipse(ring, g, e.ring, Turn::counterClockwise);
    addEllipse(ring, g, inset(e.ring, 0.07, 0.07), Turn::clockwise);
    fillIn(c, ring, kLogoWhite);
}

Path lettered(const Rect& g, std::initializer_list<const Lettering::Mark*> marks)
{
    Path p;
    for (const auto* m : marks) Lettering::appendMark(p, g, *m);
    return p;
}

}  // namespace

Rect StyleKit::qobuzTallRect(const Rect& f)
{
    const double l = std::floor(0.0001 * f.width + 0.45), b = std::floor(0.00018 * f.height + 0.43);
    return {f.minX() + l + 0.05, f.minY() + b + 0.07, std::floor(1.00091 * f.width + 0.03) - l + 0.42,
            std::floor(1.00102 * f.height + 0.07) - b + 0.35};
}

Rect StyleKit::qobuzTallLabel(const Rect& g)
{
    return Rect::fromEdges(g.x + std::floor(0.44032 * g.width - 0.45) + 0.95, g.y + std::floor(0.71136 * g.height + 0.32) + 0.18,
                           g.x + std::floor(0.55829 * g.width - 0.25) + 0.75, g.y + std::floor(0.85259 * g.height - 0.48) + 0.98);
}

Rect StyleKit::qobuzTallSpindle(const Rect& g)
{
    return Rect::fromEdges(g.x + std::floor(0.48718 * g.width + 0.4) + 0.1, g.y + std::floor(0.76936 * g.height + 0.17) + 0.33,
                           g.x + std::floor(0.51143 * g.width - 0.1) + 0.6, g.y + std::floor(0.79939 * g.height - 0.33) + 0.83);
}

void StyleKit::drawQobuzLogoTall(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Rect g = qobuzTallRect(f);
    const Colour words = darkMode ? kLogoWhite : kLogoBlack;
    using namespace Lettering;
    fillIn(c, lettered(g, {&kQobuzTallZ, &kQobuzTallU, &kQobuzTallB}), words);
    c.save();
    c.beginTransparencyLayer();
    c.clipToRect({g.x, g.y, std::floor(0.99997 * g.width + 0.1) + 0.4, std::floor(g.height + 0.15) + 0.35});
    fillIn(c, lettered(g, {&kQobuzTallO, &kQobuzTallQ}), words);
    c.endTransparencyLayer();
    c.restore();
    fillBaseAndRing(c, g, kTallEmblem);
    paintQobuzRecord(c, g, kTallEmblem, {qobuzTallLabel(g), qobuzTallSpindle(g)});
}

Rect StyleKit::qobuzWideRect(const Rect& f)
{
    const double l = std::floor(0.00137 * f.width + 0.48), b = std::floor(0.00037 * f.height + 0.43);
    return {f.minX() + l + 0.02, f.minY() + b + 0.07, std::floor(0.99997 * f.width - 0.48) - l + 0.95,
            std::floor(0.99232 * f.height + 0.08) - b + 0.35};
}

void StyleKit::drawQobuzLogoWide(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Rect g = qobuzWideRect(f);
    const Colour words = darkMode ? kLogoWhite : kLogoBlack;
    using namespace Lettering;
    fillIn(c, lettered(g, {&kQobuzWideZ}), words);
    c.save();
    c.beginTransparencyLayer();
    c.clipToRect(g);
    fillIn(c, lettered(g, {&kQobuzWideU, &kQobuzWideB, &kQobuzWideO, &kQobuzWideQ}), words);
    fillBaseAndRing(c, g, kWideEmblem);
    c.endTransparencyLayer();
    c.restore();
    const Rect label = Rect::fromEdges(g.x + std::floor(0.08201 * g.width + 0.07) + 0.43, g.y + std::floor(0.35247 * g.height - 0.18) + 0.68,
                                       g.x + std::floor(0.1632 * g.width + 0.27) + 0.23, g.y + std::floor(0.65146 * g.height + 0.02) + 0.48);
    const Rect spindle = Rect::fromEdges(g.x + std::floor(0.11426 * g.width - 0.08) + 0.58, g.y + std::floor(0.47123 * g.height - 0.33) + 0.83,
                                         g.x + std::floor(0.13095 * g.width + 0.42) + 0.08, g.y + std::floor(0.5327 * g.height + 0.17) + 0.33);
    paintQobuzRecord(c, g, kWideEmblem, {label, spindle});
}

namespace {

// TIDAL's capitals standing on one line, seven contours: outlines clockwise, counters the other way.
void addTidalWordmark(Path& p, const Rect& f)
{
    constexpr double base = 0.1763, top = 0.4166;
    addPolyline(p,
                {f.at(0.05379, 0.41658), f.at(0.17197, 0.41658), f.at(0.17197, 0.36983), f.at(0.12935, 0.36983),
                 f.at(0.12935, base), f.at(0.0964, base), f.at(0.0964, 0.36983), f.at(0.05379, 0.36983)},
                true);
    p.addRect(fractionRect(f, 0.27056, base, 0.30367, top), Turn::clockwise);
    // D: a straight back and a bowl to the right, its counter the same shape inside.
    p.moveTo(f.at(0.41406, base));
    p.lineTo(f.at(0.41406, top));
    p.lineTo(f.at(0.4804, top));
    p.curveTo(f.at(0.5468, 0.29645), f.at(0.5173, top), f.at(0.5468, 0.3702));
    p.curveTo(f.at(0.4804, base), f.at(0.5468, 0.2227), f.at(0.5173, base));
    p.close();
    p.moveTo(f.at(0.44622, 0.22344));
    p.lineTo(f.at(0.4730, 0.22344));
    p.curveTo(f.at(0.51287, 0.29663), f.at(0.4951, 0.22344), f.at(0.51287, 0.2560));
    p.curveTo(f.at(0.4730, 0.36983), f.at(0.51287, 0.3373), f.at(0.4951, 0.36983));
    p.lineTo(f.at(0.44622, 0.36983));
    p.close();
    // A: two legs under a flat top, the gap between them rising to 0.22376.
    addPolyline(p,
                {f.at(0.61281, base), f.at(0.67318, top), f.at(0.7074, top), f.at(0.76718, base), f.at(0.7310, base),
                 f.at(0.7193, 0.22376), f.at(0.6610, 0.22376), f.at(0.6490, base)},
                true);
    addPolyline(p, {f.at(0.71135, 0.26643), f.at(0.6897, 0.36039), f.at(0.66784, 0.26643)}, true);
    addPolyline(p,
                {f.at(0.8555, base), f.at(0.8555, top), f.at(0.88865, top), f.at(0.88865, 0.22376), f.at(0.94597, 0.22376),
                 f.at(0.94597, base)},
                true);
}

// A diamond about (cx, cy) reaching rx across and ry up, clockwise from its top.
void addDiamond(Path& p, const Rect& f, double cx, double cy, double rx, double ry)
{
    addPolyline(p, {f.at(cx, cy + ry), f.at(cx + rx, cy), f.at(cx, cy - ry), f.at(cx - rx, cy)}, true);
}

}  // namespace

void StyleKit::drawTidalLogoTall(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = darkMode ? StyleKit::white() : kTidalSlate;
    Path words;
    addTidalWordmark(words, f);
    fillIn(c, words, colour);
    Path emblem;
    for (const double cx : {0.42065, 0.49991, 0.5791}) addDiamond(emblem, f, cx, 0.82895, 0.03963, 0.06562);
    addDiamond(emblem, f, 0.49991, 0.69774, 0.03963, 0.06562);
    fillIn(c, emblem, colour);
}

Rect StyleKit::highResAudioRect(const Rect& f)
{
    const double l = std::floor(0.0399 * f.width - 0.48), b = std::floor(0.02734 * f.height - 0.33);
    return {f.minX() + l + 0.98, f.minY() + b + 0.83, std::floor(0.96743 * f.width + 0.01) - l - 0.49,
            std::floor(0.96764 * f.height + 0.03) - b - 0.36};
}

Rect StyleKit::highResAudioBox(const Rect& g)
{
    return Rect::fromEdges(g.x + std::floor(0.33757 * g.width - 0.12) + 0.62, g.y + std::floor(0.34961 * g.height + 0.48) + 0.02,
                           g.x + std::floor(0.56155 * g.width + 0.33) + 0.17, g.y + std::floor(0.65004 * g.height - 0.07) + 0.57);
}

Rect StyleKit::highResAudioSquare(const Rect& g)
{
    return Rect::fromEdges(g.x + std::floor(0.34026 * g.width + 0.38) + 0.12, g.y + std::floor(0.71423 * g.height + 0.48) + 0.02,
                           g.x + std::floor(0.55885 * g.width - 0.17) + 0.67, g.y + std::floor(0.99947 * g.height - 0.07) + 0.57);
}

void StyleKit::drawHighResAudio(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Rect g = highResAudioRect(f);
    // res always stands in the colour that contrasts with the box under it.
    const Colour box = darkMode ? kLogoWhite : kHraCharcoal;
    const Colour lines = darkMode ? kLogoWhite : kHraGrey;
    const Colour res = darkMode ? kHraCharcoal : kLogoWhite;
    Path boxPath;
    boxPath.addRect(highResAudioBox(g));
    fillIn(c, boxPath, box);
    Path square;
    square.addRect(highResAudioSquare(g));
    fillIn(c, square, kHraGrey);
    Path outlines;
    outlines.addRect(fractionRect(g, 0.34403, 0.71128, 0.55394, 1));
    outlines.addRect(fractionRect(g, 0.34403, 0, 0.55394, 0.28872));
    outlines.setStroke(1, LineCap::butt, LineJoin::miter, 4);
    strokeIn(c, outlines, lines);
    using namespace Lettering;
    fillIn(c, lettered(g, {&kHraSuffix}), lines);
    fillIn(c, lettered(g, {&kHraAudio}), box);
    fillIn(c, lettered(g, {&kHraRes}), res);
    fillIn(c, lettered(g, {&kHraHigh}), box);
}

void StyleKit::drawLastfmLogo(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // l: a tall stem with a rounded foot.
    addCapsule(p, fractionRect(f, 0, 0.0058, 0.0659, 0.9898), Turn::clockwise);
    // a and s run together on the baseline: the a's bowl open to the right, its stem, then the s
    // leaving from the stem's foot.
    p.moveTo(f.at(0.0817, 0.2));
    smoothThrough(p, {f.at(0.13, 0.02), f.at(0.2, 0.03), f.at(0.215, 0.0)});
    p.lineTo(f.at(0.26, 0.0));
    smoothThrough(p, {f.at(0.33, 0.0), f.at(0.4032, 0.18), f.at(0.33, 0.37), f.at(0.28, 0.45), f.at(0.31, 0.6),
                      f.at(0.37, 0.6), f.at(0.39, 0.56)});
    p.lineTo(f.at(0.4, 0.66));
    smoothThrough(p, {f.at(0.33, 0.7059), f.at(0.25, 0.66), f.at(0.245, 0.5), f.at(0.32, 0.32), f.at(0.345, 0.18),
                      f.at(0.3, 0.1), f.at(0.265, 0.13)});
    p.lineTo(f.at(0.26, 0.56));
    smoothThrough(p, {f.at(0.2, 0.7059), f.at(0.12, 0.66), f.at(0.09, 0.56)});
    p.lineTo(f.at(0.14, 0.53));
    smoothThrough(p, {f.at(0.17, 0.6), f.at(0.205, 0.56), f.at(0.205, 0.42)});
    smoothThrough(p, {f.at(0.12, 0.38), f.at(0.0817, 0.2)});
    p.close();
    // t: a stem with its cross bar and a foot turned right.
    addPolyline(p,
                {f.at(0.4430, 0.8515), f.at(0.4950, 0.8515), f.at(0.4950, 0.6960), f.at(0.5388, 0.6960), f.at(0.5388, 0.6000),
                 f.at(0.4950, 0.6000), f.at(0.4950, 0.1200), f.at(0.5388, 0.1000), f.at(0.5388, 0.0200), f.at(0.4850, 0.0),
                 f.at(0.4430, 0.0600), f.at(0.4430, 0.6000), f.at(0.4180, 0.6000), f.at(0.4180, 0.6960), f.at(0.4430, 0.6960)},
                true);
    p.addOval(fractionRect(f, 0.5654, 0.0087, 0.6199, 0.2241), Turn::clockwise);
    // f: a stem under a hooked top, with its cross bar.
    addPolyline(p,
                {f.at(0.6600, 0.0175), f.at(0.6600, 0.6000), f.at(0.6352, 0.6000), f.at(0.6352, 0.6960), f.at(0.6600, 0.6960),
                 f.at(0.6600, 0.8800), f.at(0.7100, 1.0), f.at(0.7590, 1.0), f.at(0.7590, 0.9000), f.at(0.7250, 0.8900),
                 f.at(0.7120, 0.8200), f.at(0.7120, 0.6960), f.at(0.7500, 0.6960), f.at(0.7500, 0.6000), f.at(0.7120, 0.6000),
                 f.at(0.7120, 0.0175)},
                true);
    // m: three stems joined by two arches.
    p.moveTo(f.at(0.7613, 0.0175));
    p.lineTo(f.at(0.7613, 0.6900));
    p.lineTo(f.at(0.8080, 0.6900));
    smoothThrough(p, {f.at(0.8500, 0.7060), f.at(0.8800, 0.6300), f.at(0.9200, 0.7060), f.at(0.9700, 0.6900),
                      f.at(1.0, 0.5600)});
    p.lineTo(f.at(1.0, 0.0175));
    p.lineTo(f.at(0.9530, 0.0175));
    p.lineTo(f.at(0.9530, 0.5300));
    smoothThrough(p, {f.at(0.9300, 0.6000), f.at(0.9050, 0.5300)});
    p.lineTo(f.at(0.9050, 0.0175));
    p.lineTo(f.at(0.8570, 0.0175));
    p.lineTo(f.at(0.8570, 0.5300));
    smoothThrough(p, {f.at(0.8330, 0.6000), f.at(0.8080, 0.5300)});
    p.lineTo(f.at(0.8080, 0.0175));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

Rect StyleKit::bannerSquare(const Rect& f, int row)
{
    const double l = std::floor(0.46644 * f.width + 0.27);
    const double x = f.minX() + l + 0.23, w = std::floor(0.53302 * f.width - 0.18) - l + 0.45;
    switch (row) {
    case 0: {
        const double b = std::floor(0.6715 * f.height - 0.08);
        return {x, f.minY() + b + 0.58, w, std::floor(0.9205 * f.height + 0.47) - b - 0.55};
    }
    case 1: {
        const double b = std::floor(0.3655 * f.height + 0.23);
        return {x, f.minY() + b + 0.27, w, std::floor(0.6145 * f.height - 0.23) - b + 0.45};
    }
    default: {
        const double b = std::floor(0.0605 * f.height + 0.48);
        return {x, f.minY() + b + 0.02, w, std::floor(0.3095 * f.height + 0.02) - b + 0.45};
    }
    }
}

Rect StyleKit::bannerQobuzDot(const Rect& f)
{
    const double l = std::floor(0.05909 * f.width + 0.45), b = std::floor(0.49 * f.height);
    return {f.minX() + l + 0.05, f.minY() + b + 0.5, std::floor(0.06765 * f.width - 0.15) - l + 0.6,
            std::floor(0.522 * f.height + 0.4) - b - 0.4};
}

void StyleKit::drawOnboardingStreaming(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    const Colour white{1, 1, 1, 1};
    const Colour black{0, 0, 0, 1};
    Path tidal;
    addPolyline(tidal, {f.at(0.87487, 0.69011), f.at(0.89987, 0.59658), f.at(0.87487, 0.50305), f.at(0.84986, 0.59658)}, true);
    addPolyline(tidal, {f.at(0.92488, 0.69011), f.at(0.94989, 0.59662), f.at(0.92488, 0.50305), f.at(0.89988, 0.59654)}, true);
    addPolyline(tidal, {f.at(0.92488, 0.50306), f.at(0.94989, 0.40948), f.at(0.92488, 0.31598), f.at(0.89988, 0.40956)}, true);
    addPolyline(tidal, {f.at(0.97489, 0.69011), f.at(0.9999, 0.59658), f.at(0.97489, 0.50305), f.at(0.94988, 0.59658)}, true);
    tidal.setWindingRule(WindingRule::evenOdd);
    fillIn(c, tidal, white);

    // Qobuz: a thin ring running out at its lower right into a pointed tail whose slot opens
    // into the ring.
    const Box outer{0, 0.26255, 0.1281, 0.74351}, inner{0.00503, 0.28789, 0.12188, 0.72495};
    const Box ringOuter{0, 0.30, 0.1200, 0.74351}, ringInner{0.00503, 0.3216, 0.11497, 0.72495};
    const double from = -50 * kPi / 180, to = 310 * kPi / 180 - 0.25;
    Path ring;
    ring.moveTo(f.at(outer.x1, outer.y0));
    ring.lineTo(f.at(ringOuter.midX() + ringOuter.width() / 2 * std::cos(from) + 0.008,
                     ringOuter.midY() + ringOuter.height() / 2 * std::sin(from)));
    ellipseArc(ring, f, ringOuter, from, to);
    ring.close();
    ring.moveTo(f.at(inner.x1, inner.y0 + 0.005));
    ring.lineTo(f.at(ringInner.midX() + ringInner.width() / 2 * std::cos(to), ringInner.midY() + ringInner.height() / 2 * std::sin(to)));
    ellipseArc(ring, f, ringInner, to, from);
    ring.close();
    fillIn(c, ring, white);

    Path dot;
    dot.addOval(bannerQobuzDot(f), Turn::counterClockwise);
    fillIn(c, dot, white);

    // The record: a disc with a hole about the dot, and a slot from its lower right edge.
    const Box disc{0.01624, 0.32981, 0.11067, 0.68299}, hole{0.04521, 0.43825, 0.08167, 0.57459};
    Path record;
    // Round from just above the slot, counter-clockwise, to just below it.
    const double above = -40 * kPi / 180, below = (360 - 48) * kPi / 180;
    record.moveTo(f.at(disc.midX() + disc.width() / 2 * std::cos(above), disc.midY() + disc.height() / 2 * std::sin(above)));
    ellipseArc(record, f, disc, above, below);
    record.lineTo(f.at(0.0857, 0.44));
    record.close();
    addEllipse(record, f, hole, Turn::clockwise);
    fillIn(c, record, white);

    Path open0, filled, open2;
    open0.addRect(bannerSquare(f, 0));
    open0.setLineWidth(0.6);
    strokeIn(c, open0, white);
    filled.addRect(bannerSquare(f, 1));
    fillIn(c, filled, white);
    open2.addRect(bannerSquare(f, 2));
    open2.setLineWidth(0.6);
    strokeIn(c, open2, white);

    using namespace Lettering;
    fillIn(c, lettered(f, {&kBannerHigh, &kBannerAudio}), white);
    for (const Mark* letter : {&kBannerR, &kBannerE, &kBannerS}) fillIn(c, lettered(f, {letter}), black);
}

}  // namespace Corvelane::Artwork
