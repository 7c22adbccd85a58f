// SPDX-License-Identifier: GPL-3.0-or-later
// The marks, kept together so that they can be replaced as one: the product's pictogram and
// wordmark, the beta badge, the audio analysis's logo, the MQA marks and the plays-with badges. Their lettering comes
// from the generated outline tables (Lettering.h); the rest is drawn here.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/Lettering.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

void StyleKit::drawCorvelanePicto(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // The bar: a capsule with semicircular ends in a square frame.
    addCapsule(p, fractionRect(f, 0.25618, 0.88062, 0.99996, 0.98007), Turn::counterClockwise);
    // The loop, a band open at the bottom, from its top right counter-clockwise.
    addEmblemLoop(p, f,
                  {0, 0, 1, 0.68767, 0.09944, 0.09944, 0.41878, 0.28172, 0.34383, 0.51822, 0.26289, 0.31261, 0.48839,
                   0.53811, 0.04978, 0.04973});
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawCorvelaneLogo(Canvas& c, const Rect& f)
{
    Path p;
    Lettering::appendMark(p, f, Lettering::kWordmark);
    // The bar above the seventh glyph, counter-clockwise.
    addCapsule(p, fractionRect(f, 0.68047, 0.89775, 0.73565, 0.97736), Turn::counterClockwise);
    fillIn(c, p, ruleColour(Rule::blue, {}));
}

void StyleKit::drawBetaLogo(Canvas& c, const Rect& f)
{
    Path p;
    Lettering::appendMark(p, f, Lettering::kBetaLogo);
    fillIn(c, p, Colour{0.525, 0.514, 0.969, 1});
}

void StyleKit::drawSignalAuditLogo(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    // Seven level bars, the middle one first, then outwards in pairs.
    const BarSpan bars[] = {{0.098, 0.10976, 0, 1},           {0.06534, 0.0771, 0.13404, 0.86596},
                            {0.13066, 0.14242, 0.13404, 0.86596}, {0.03267, 0.04443, 0.28729, 0.71271},
                            {0.16333, 0.17509, 0.28729, 0.71271}, {0, 0.01176, 0.41469, 0.58526},
                            {0.19599, 0.20775, 0.41469, 0.58526}};
    Path levels;
    for (const BarSpan& b : bars) addCapsule(levels, fractionRect(f, b.x0, b.y0, b.x1, b.y1), Turn::clockwise);
    fillIn(c, levels, colourOf(Rule::signalAuditBars, darkMode, enabled, pressed, false));
    Path name;
    Lettering::appendMark(name, f, Lettering::kSignalAuditWordmark);
    fillIn(c, name, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

namespace {

// The MQA emblem: a disc with a bar and a wave cut out of it, the wave's five lobes painted
// again. Fractions are those of the full mark's frame, x times `xScale` (the emblem alone is
// the same figure spread over a square).
void addMqaEmblem(Path& p, const Rect& f, double xScale)
{
    const auto at = [&](double fx, double fy) { return f.at(fx * xScale, fy); };
    constexpr double top = 0.48991, bottom = 0.45081;
    // A lobe standing on the bar (or hanging from it), clockwise: over its far point and back
    // along the bar.
    const auto lobe = [&](double x0, double x1, double reach, bool above) {
        const double edge = above ? top : bottom;
        const double mid = (x0 + x1) / 2, inner = above ? edge + (reach - edge) * 0.8 : edge - (edge - reach) * 0.8;
        p.moveTo(at(above ? x0 : x1, edge));
        smoothThrough(p, {at(above ? x0 + (x1 - x0) * 0.12 : x1 - (x1 - x0) * 0.12, inner), at(mid, reach),
                          at(above ? x1 - (x1 - x0) * 0.12 : x0 + (x1 - x0) * 0.12, inner), at(above ? x1 : x0, edge)});
        p.close();
    };
    lobe(0.21607, 0.23001, 0.38243, false);
    lobe(0.06945, 0.10453, 0.6472, true);
    lobe(0.1618, 0.20207, 0.74273, true);
    lobe(0.04063, 0.05457, 0.38184, false);
    lobe(0.11967, 0.14719, 0.30831, false);
    // The bar and the wave line together, counter-clockwise from the tall crest's right foot.
    const auto hump = [&](double from, double peakX, double reach, double to, double edge) {
        const double inner = edge + (reach - edge) * 0.8;
        smoothThrough(p, {at(from + (peakX - from) * 0.3, inner), at(peakX, reach), at(to + (peakX - to) * 0.3, inner),
                          at(to, edge)});
    };
    p.moveTo(at(0.21395, top));
    hump(0.21395, 0.18231, 0.79159, 0.14984, top);
    p.lineTo(at(0.1166, top));
    hump(0.1166, 0.08784, 0.69118, 0.05737, top);
    p.lineTo(at(0.02669, top));
    hump(0.02669, 0.0476, 0.33787, 0.06638, bottom);
    p.lineTo(at(0.10758, bottom));
    hump(0.10758, 0.13446, 0.2629, 0.15919, bottom);
    p.lineTo(at(0.20427, bottom));
    hump(0.20427, 0.22305, 0.33898, 0.24395, top);
    p.close();
    // The disc, clockwise from its rightmost point.
    p.addOval(Rect::fromEdges(at(0, 0).x, at(0, 0).y, at(0.27374, 0).x, at(0, 0.98933).y), Turn::clockwise);
}

}  // namespace

Rect StyleKit::mqaLightRect(const Rect& f)
{
    const double l = std::floor(0.84615 * f.width + 0.5), b = std::floor(0.27778 * f.height + 0.5);
    return Rect::fromEdges(f.minX() + l, f.minY() + b, f.minX() + std::floor(0.96923 * f.width + 0.5),
                           f.minY() + std::floor(0.66667 * f.height + 0.5));
}

void StyleKit::drawMqaLogo(Canvas& c, const Rect& f, bool darkMode, bool mqaStudio)
{
    Path light;
    light.addOval(mqaLightRect(f), Turn::counterClockwise);
    fillIn(c, light, mqaStudio ? Colour{0, 0.586, 1, 1} : Colour{0, 0.977, 0, 1});
    Path p;
    addMqaEmblem(p, f, 1);
    Lettering::appendMark(p, f, Lettering::kMqaLetters);
    fillIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawMqaSmallLogoBlack(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    addMqaEmblem(p, f, 0.98852 / 0.27374);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

namespace {

constexpr Colour kBadgeDark{0.133, 0.141, 0.137, 1};

// The emblem's loop as the small badge draws it; the large badge maps its x onto its own span.
EmblemLoop badgeLoop(double from, double to)
{
    const double k = (to - from) / (0.68734 - 0.31369);
    const auto x = [&](double fx) { return from + (fx - 0.31369) * k; };
    // No straight run on the left: the band sweeps from the top edge to its end in one curve.
    return {x(0.31369), 0.32049, x(0.68734), 0.57155, 0.0338 * k, 0.0338, x(0.45992), 0.446, 0.446, 0.51038,
            x(0.40935), x(0.42626), x(0.50135), x(0.51826), 0.01691 * k, 0.01691};
}

}  // namespace

Rect StyleKit::playsWithDisc(const Rect& f)
{
    const double l = std::floor(0.72692 * f.width + 0.45), b = std::floor(0.12857 * f.height);
    return {f.minX() + l + 0.05, f.minY() + b + 0.5, std::floor(0.94915 * f.width + 0.45) - l,
            std::floor(0.87143 * f.height) - b};
}

Rect StyleKit::playsWithBar(const Rect& f)
{
    const double l = std::floor(0.81197 * f.width + 0.5), b = std::floor(0.64571 * f.height - 0.1);
    return {f.minX() + l, f.minY() + b + 0.6, std::floor(0.89402 * f.width - 0.1) - l + 0.6,
            std::floor(0.68 * f.height - 0.3) - b + 0.2};
}

void StyleKit::drawPlaysWithCorvelane(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path pill;
    pill.addRoundedRect(fractionRect(f, 0, 0, 0.99263, 1), 0.15072 * f.width, 0.5 * f.height);
    fillIn(c, pill, kBadgeDark);
    Path words;
    Lettering::appendMark(words, f, Lettering::kPlaysWithWords);
    // The bar over the a, echoing the emblem's.
    addCapsule(words, fractionRect(f, 0.2258, 0.66447, 0.2548, 0.69084), Turn::counterClockwise);
    fillIn(c, words, colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false));
    Path disc;
    disc.addOval(playsWithDisc(f), Turn::counterClockwise);
    fillIn(c, disc, StyleKit::highlightBlue());
    Path bar;
    bar.addRoundedRect(playsWithBar(f), 0.6, 0.6);
    fillIn(c, bar, kBadgeDark);
    Path loop;
    addEmblemLoop(loop, f, badgeLoop(0.7823, 0.89408));
    fillIn(c, loop, kBadgeDark);
}

Rect StyleKit::playsWithSmallDisc(const Rect& f)
{
    const double l = std::floor(0.12857 * f.width), b = std::floor(0.12857 * f.height);
    return {f.minX() + l + 0.5, f.minY() + b + 0.5, std::floor(0.87143 * f.width) - l, std::floor(0.87143 * f.height) - b};
}

void StyleKit::drawPlaysWithCorvelaneSmall(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path ring;
    ring.addOval(f, Turn::clockwise);
    ring.addOval(fractionRect(f, 0.02941, 0.02941, 0.97059, 0.97059), Turn::counterClockwise);
    fillIn(c, ring, colourOf(Rule::dimOnPress, darkMode, enabled, pressed, false));
    Path disc;
    disc.addOval(playsWithSmallDisc(f), Turn::counterClockwise);
    fillIn(c, disc, StyleKit::highlightBlue());
    Path emblem;
    emblem.addRoundedRect(fractionRect(f, 0.41286, 0.64571, 0.68714, 0.68), 0.01714 * f.width, 0.01714 * f.height);
    addEmblemLoop(emblem, f, badgeLoop(0.31369, 0.68734));
    fillIn(c, emblem, kBadgeDark);
}

void StyleKit::drawCertifiedTick(Canvas& c, const Rect& f)
{
    Path p;
    addPolyline(p, {f.at(0.23456, 0.53353), f.at(0.41816, 0.30864), f.at(0.73088, 0.67706)}, false);
    // The join stays a miter: at this corner's angle the limit of 1.17 bevels it.
    p.setStroke(1.17, LineCap::round, LineJoin::miter, 1.17);
    strokeIn(c, p, StyleKit::highlightBlue());
}

Rect StyleKit::onboardingLogoDisc(const Rect& f)
{
    const double l = std::floor(0.35323 * f.width - 0.2), b = std::floor(0.51741 * f.height - 0.45);
    return {f.minX() + l + 0.7, f.minY() + b + 0.95, std::floor(0.64516 * f.width + 0.5) - l - 0.7,
            std::floor(1.00223 * f.height + 0.25) - b - 0.7};
}

Rect StyleKit::onboardingLogoBar(const Rect& f)
{
    const double l = std::floor(0.46478 * f.width + 0.05), b = std::floor(0.85469 * f.height - 0.23);
    return {f.minX() + l + 0.45, f.minY() + b + 0.73, std::floor(0.57231 * f.width + 0.05) - l,
            std::floor(0.87656 * f.height + 0.32) - b - 0.55};
}

void StyleKit::drawOnboarding10(Canvas& c, const Rect& f)
{
    const Colour violet{0.525, 0.514, 0.969, 1};
    const Colour emblemDark{0.102, 0.11, 0.11, 1};
    Path edition;
    Lettering::appendMark(edition, f, Lettering::kOnboardingEdition);
    fillIn(c, edition, violet);
    Path disc;
    disc.addOval(onboardingLogoDisc(f), Turn::counterClockwise);
    fillIn(c, disc, violet);
    Path bar;
    bar.addRoundedRect(onboardingLogoBar(f), 1.2, 1.2);
    fillIn(c, bar, emblemDark);
    // The loop's outer top-right corner is as round across as it is high, in points.
    Path loop;
    addEmblemLoop(loop, f,
                  {0.4258, 0.64295, 0.57239, 0.80649, 0.01328, 0.02205, 0.48317, 0.71883, 0.7202, 0.76667, 0.46333,
                   0.46997, 0.49942, 0.50605, 0.00664, 0.00664 * f.width / f.height});
    fillIn(c, loop, emblemDark);
    Path name;
    Lettering::appendMark(name, f, Lettering::kOnboardingName);
    fillIn(c, name, violet);
}

}  // namespace Corvelane::Artwork
