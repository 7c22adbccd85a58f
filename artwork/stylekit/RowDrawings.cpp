// SPDX-License-Identifier: GPL-3.0-or-later
// The track rows' and album tiles' overlays, and the page headers' glyph buttons.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

using std::floor;

// The rows' heart: box x 0.175-0.825, y 0.225-0.775, notch at 0.7037, lobes at 0.356 and 0.644.
void addRowHeart(Path& p, const Rect& f)
{
    // The lobes' places come from the 0.144, measured from the box's middle: 0.5 - 0.144 = 0.356
    // and 0.5 + 0.144 = 0.644. The outlined and the filled heart both use this shape, so a change
    // here keeps them matched.
    addHeart(p, f, 0.175, 0.225, 0.825, 0.775, 0.7037, 0.144, 0.59, Turn::counterClockwise);
}

}  // namespace

void StyleKit::drawMoreTrackOverlay(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // Each pair is one dot's left and right edge, and the last two numbers are the bottom and top
    // all three share. Every dot is 0.15 wide and high, with gaps of about 0.135.
    addDots(p, f, {{0.125, 0.275}, {0.40982, 0.55982}, {0.69463, 0.84463}}, 0.425, 0.575);
    fillIn(c, p, colourOf(Rule::rowButton, darkMode, enabled, pressed, active));
}

void StyleKit::drawFavoriteTrackOverlay(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                        bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    addRowHeart(p, f);
    p.setLineCap(LineCap::round);
    // At a limit of 1 a mitred join falls back to a bevel, so the heart's point and notch grow no
    // spikes.
    p.setMiterLimit(1);
    strokeIn(c, p, colourOf(Rule::rowButton, darkMode, enabled, pressed, active));
}

void StyleKit::drawFavoriteTrackOverlayFilled(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                              bool active)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::rowButton, darkMode, enabled, pressed, active);
    Path p;
    addRowHeart(p, f);
    p.setMiterLimit(1);
    fillIn(c, p, colour);
    // The stroke reaches half its width beyond the fill. Without it the filled heart would look
    // smaller than the outlined one drawn from the same path.
    strokeIn(c, p, colour);
}

void StyleKit::drawPlayTrackOverlay(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    addPolyline(p, {f.at(0.225, 0.825), f.at(0.775, 0.5), f.at(0.225, 0.175)}, true);
    fillIn(c, p, colourOf(Rule::rowButton, darkMode, enabled, pressed, active));
}

void StyleKit::drawPauseTrackOverlay(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // The horizontal radius is half the bar's width, 0.08882 / 2 = 0.04441, so the ends have no
    // flat part. A new bar width needs a new radius.
    p.addRoundedRect(fractionRect(f, 0.3, 0.175, 0.38882, 0.825), 0.04441 * f.width, 0.04306 * f.height);
    p.addRoundedRect(fractionRect(f, 0.53261, 0.175, 0.62143, 0.825), 0.04441 * f.width, 0.04306 * f.height);
    fillIn(c, p, colourOf(Rule::rowButton, darkMode, enabled, pressed, active));
}

// Rounds the edges to whole units and adds fixed offsets. A 20 by 20 frame at the origin gives x
// 4.5, y 4.34, width 15 - 4 = 11 and height 15 - 4 + 0.32 = 11.32, so the sides fall on half units
// and the bottom and top at .34 and .66.
Rect StyleKit::playingTrackBox(const Rect& f)
{
    const double W = f.width, H = f.height;
    return {f.minX() + floor(0.23009 * W) + 0.5, f.minY() + floor(0.22677 * H + 0.16) + 0.34,
            floor(0.77 * W) - floor(0.23009 * W), floor(0.77326 * H - 0.16) - floor(0.22677 * H + 0.16) + 0.32};
}

void StyleKit::drawPlayingTrack(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    if (isEmptyFrame(f)) return;
    const Rect b = playingTrackBox(f);
    Path p;
    // The loudspeaker: body on the left flaring into the cone, four corners rounded.
    p.moveTo(b.at(0.49052, 0.99035));
    p.lineTo(b.at(0.21264, 0.71803));
    p.lineTo(b.at(0.05683, 0.7004));
    p.curveTo(b.at(0, 0.62604), b.at(0.02, 0.696), b.at(0, 0.67));
    p.lineTo(b.at(0, 0.37392));
    p.curveTo(b.at(0.05683, 0.29956), b.at(0, 0.33), b.at(0.02, 0.304));
    p.lineTo(b.at(0.21264, 0.28193));
    p.lineTo(b.at(0.49052, 0.00961));
    p.curveTo(b.at(0.54735, 0.0424), b.at(0.51, -0.01), b.at(0.54735, 0.0));
    p.lineTo(b.at(0.54735, 0.95888));
    p.curveTo(b.at(0.49052, 0.99035), b.at(0.54735, 1.0), b.at(0.51, 1.01));
    p.close();
    // The two waves: crescents bulging right, inner and outer edge at mid-height as given.
    const auto wave = [&](double x0, double y0, double y1, double inner, double outer) {
        const double mid = (y0 + y1) / 2;
        p.moveTo(b.at(x0, y1));
        // The outer edge, drawn downwards. The inner and outer values steer the control points and
        // the curve stays short of them: for the first wave the controls are at x 0.8326, and the
        // middle of the curve is at 0.68 / 4 + 0.8326 * 3 / 4, about 0.794.
        p.curveTo(b.at(x0, y0), b.at(inner + (outer - inner) * 0.9, mid + (y1 - mid) * 0.6),
                  b.at(inner + (outer - inner) * 0.9, mid - (y1 - mid) * 0.6));
        // A small turn round the lower tip, ending 0.02 in and 0.03 up, where the inner edge
        // starts. The last curve does the same at the upper tip and returns to the start.
        p.curveTo(b.at(x0 + 0.02, y0 + 0.03), b.at(x0 - 0.01, y0 - 0.02), b.at(x0 + 0.03, y0 - 0.01));
        p.curveTo(b.at(x0 + 0.02, y1 - 0.03), b.at(inner - (outer - inner) * 0.3, mid - (y1 - mid) * 0.5),
                  b.at(inner - (outer - inner) * 0.3, mid + (y1 - mid) * 0.5));
        p.curveTo(b.at(x0, y1), b.at(x0 + 0.03, y1 + 0.01), b.at(x0 - 0.01, y1 + 0.02));
        p.close();
    };
    wave(0.68, 0.19, 0.82, 0.748, 0.842);
    wave(0.79, 0.06, 0.94, 0.905, 1.0);
    // The figure is an indicator with no pressed or active look, so both flags are fixed at false.
    fillIn(c, p, colourOf(Rule::iconBase, darkMode, enabled, false, false));
}

void StyleKit::drawAlbumSelectedOverlay(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    if (isEmptyFrame(f)) return;
    Path p;
    p.addRect(fractionRect(f, 0.005, 0.005, 0.995, 0.995));
    // The veil is thinned to 0.8 so that what lies beneath still shows, while the border drawn
    // after it keeps its full colour.
    fillIn(c, p, colourOf(Rule::albumVeil, darkMode, enabled, false, false).withAlpha(0.8));
    // Half of this width falls outside the path. The path's inset is 0.005 of the frame, which is
    // 1 in a tile of 200, so there the border's outer edge meets the tile's edge.
    p.setLineWidth(2);
    // Disabled is tested first and gives the same grey in both modes; darkMode matters only when
    // enabled.
    const Colour border = !enabled ? Colour{0.459, 0.459, 0.522, 1}
                          : darkMode ? StyleKit::white()
                                     : StyleKit::whiteTextColor();
    strokeIn(c, p, border);
}

Rect StyleKit::playAllBox(const Rect& f)
{
    const double W = f.width, H = f.height;
    return {f.minX() + floor(0.01923 * W) + 0.5, f.minY() + floor(0.01923 * H) + 0.5,
            floor(0.98077 * W) - floor(0.01923 * W), floor(0.98077 * H) - floor(0.01923 * H)};
}

void StyleKit::drawPlayAllItems(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    const Rect box = playAllBox(f);
    Path outline;
    outline.addRoundedRect(box, 3.8, 3.8);
    strokeIn(c, outline, colour);
    Path triangle;
    // Placed within the rounded box and not the frame, so the triangle moves with the outline when
    // rounding shifts it.
    addPolyline(triangle, {box.at(0.34918, 0.73917), box.at(0.74918, 0.49917), box.at(0.34918, 0.25913)}, true);
    fillIn(c, triangle, colour);
}

void StyleKit::drawStackShuffle(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    constexpr double band = 0.05;
    Path p;
    // Each arrow: a rounded tail at the left, a run through the crossing, an open head at the right.
    for (const bool upper : {true, false}) {
        // The second pass is the first mirrored about y 0.5, since 0.366 + 0.634 and 0.64 + 0.36
        // both make 1; spread flips the head's arms to match. The runs therefore cross at y 0.5,
        // midway between x 0.33 and 0.62.
        const double tail = upper ? 0.366 : 0.634, head = upper ? 0.64 : 0.36, spread = upper ? 1 : -1;
        p.addOval(fractionRect(f, 0.106, tail - band / 2, 0.106 + band, tail + band / 2), Turn::clockwise);
        addBand(p, f, {{0.106 + band / 2, tail}, {0.33, tail}, {0.62, head}, {0.87, head}}, band);
        // The corner is pulled back by half the band's width, to 0.869, to allow for the thickness
        // drawn around the centre line.
        addBand(p, f, {{0.80, head + spread * 0.099}, {0.894 - band / 2, head}, {0.80, head - spread * 0.099}}, band);
    }
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawStackFavorite(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    p.addRoundedRect(f, 0.152 * f.width, 0.152 * f.height, Turn::counterClockwise);
    // The heart turns against the rounded square, so it is cut out and the background shows
    // through. With equal turns the button would be a plain square.
    addHeart(p, f, 0.239, 0.279, 0.759, 0.719, 0.662, 0.115, 0.56, Turn::clockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawStackMore(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    addDots(p, f, {{0.11538, 0.27582}, {0.41978, 0.58022}, {0.72434, 0.88462}}, 0.42308, 0.57692);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawCreditsButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path sign;
    // The dot of an i, with its stem below in the next line; the two don't touch, as the stem ends
    // at y 0.58822 and the dot starts at 0.65815.
    sign.addRoundedRect(fractionRect(f, 0.47151, 0.65815, 0.52847, 0.71838), 0.00644 * f.width, 0.00648 * f.height);
    sign.addRoundedRect(fractionRect(f, 0.47281, 0.27804, 0.52719, 0.58822), 0.00646 * f.width, 0.00647 * f.height);
    fillIn(c, sign, colour);
    Path circle;
    // The inset of 1 leaves room for the thicker pressed line: at width 2, half of it reaches
    // outwards and just meets the frame's edge.
    circle.addOval({f.minX() + 1, f.minY() + 1, f.width - 2, f.height - 2}, Turn::counterClockwise);
    circle.setLineWidth(pressed ? 2 : 1);
    strokeIn(c, circle, colour);
}

}  // namespace Corvelane::Artwork
