// SPDX-License-Identifier: GPL-3.0-or-later
// The faces with a title (push and filter buttons), the settings windows' controls and their
// action buttons.

#include "artwork/draw/Text.h"
#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>
#include <numbers>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

using std::floor;

// The title step of the faces: measured at T's width, centred in T, moved by dy, clipped to T.
// The font is looked up only for a title (a face without one needs no font database).
template <typename MakeFont>
void drawTitle(Canvas& c, const Rect& t, MakeFont makeFont, const Colour& colour, const char* title, double dy)
{
    if (!title) return;
    const Font font = makeFont();
    // The height is that of the title laid out at the box's width. Half the difference goes below
    // the text: a box 22 high and a title 16 high with dy 0.5 start the text 3.5 above t.y. A
    // title taller than the box gets a negative offset and overhangs both ends, which is why the
    // clip is set before the text is drawn.
    const double h = measureText(title, font, t.width).height;
    const Rect d{t.x, t.y + (t.height - h) / 2 + dy, t.width, h};
    c.save();
    c.clipToRect(t);
    c.setFill(colour);
    c.drawText(title, d, font);
    c.restore();
}

// faceY to textTop are fractions of the frame's height, while radius and dy are in points and
// don't scale with it. The corners are therefore exact half circles only at the height that a set
// of metrics fits.
struct PushMetrics {
    double radius, faceY, faceTop, textY, textTop, dy;
    bool small;
};
// Fits a frame 40 high: the face runs from floor(0.5) + 0.5 = 0.5 to floor(39.5) + 0.5 = 39.5, and
// 19.5 is half of those 39 points.
constexpr PushMetrics kPush{19.5, 0.0125, 0.9875, 0.225, 0.775, 0.5, false};
// Fits a frame 18 high in the same way: 0.5 to 17.5 is 17 points, and the radius is half of that,
// 8.5.
constexpr PushMetrics kPushSmall{8.5, 0.02778, 0.97222, 0.22222, 0.77778, 0, true};

void drawPush(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, const char* title,
              const PushMetrics& m)
{
    // A stroked face of no width or height would still leave a line.
    if (f.width <= 0 || f.height <= 0) return;
    const double W = f.width, H = f.height;
    Path face;
    // Both edges are floored before they are subtracted, then the whole is moved by half a point.
    // In a frame that starts on whole points the 1 point line then covers one full row or column
    // instead of half of two. A width of 180 gives 0.5 to 179.5.
    face.addRoundedRect({f.minX() + floor(0.00278 * W) + 0.5, f.minY() + floor(m.faceY * H) + 0.5,
                         floor(0.99722 * W) - floor(0.00278 * W), floor(m.faceTop * H) - floor(m.faceY * H)},
                        m.radius, m.radius);
    fillIn(c, face, darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light());
    face.setStroke(1, LineCap::round, LineJoin::round, 10);
    // Stroked after the fill, since half of the line lies inside the face and would be covered
    // otherwise. The line and the fill ignore enabled and pressed; those states show in the
    // title's colour.
    strokeIn(c, face, StyleKit::highlightBlue());
    // Unlike the face, the title's box has its edges rounded to the nearest whole point, and its
    // size is taken between the rounded edges. A height of 40 gives 9 to 31.
    const Rect t{f.minX() + floor(0.00556 * W + 0.5), f.minY() + floor(m.textY * H + 0.5),
                 floor(W + 0.5) - floor(0.00556 * W + 0.5), floor(m.textTop * H + 0.5) - floor(m.textY * H + 0.5)};
    const auto font = [&] { return systemFont(m.small ? kSmallSystemFontSize : kSystemFontSize); };
    drawTitle(c, t, font, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false), title, m.dy);
}

// A chevron of the settings windows, in points about (0, 0), apex towards -y: outer arms from
// (±outerX, outerY) to the apex (0, apexY), inner arms from (±innerX, innerY) to (0, innerApex),
// the arm ends rounded out to (±endX, endY), the apex through (±0.33, apexY + 0.12).
Path settingsChevron(double outerX, double outerY, double apexY, double innerX, double innerY, double innerApex,
                     double endX, double endY)
{
    Path p;
    // Traced from just right of the apex: out along the right arm, round its end, back to the
    // inner apex, then the mirror image on the left. curveTo takes its end point first and the two
    // control points after it.
    p.moveTo({0.33, apexY + 0.12});
    p.lineTo({outerX, outerY});
    p.curveTo({innerX, innerY}, {endX, outerY + 0.35}, {endX - 0.2, endY});
    p.lineTo({0, innerApex});
    p.lineTo({-innerX, innerY});
    p.curveTo({-outerX, outerY}, {-(endX - 0.2), endY}, {-endX, outerY + 0.35});
    p.lineTo({-0.33, apexY + 0.12});
    // The control points lie 0.04 beyond the apex so that the curve itself meets it: at its
    // middle, a quarter of (apexY + 0.12) plus three quarters of (apexY - 0.04) is apexY. Changing
    // either offset alone moves the tip.
    p.curveTo({0.33, apexY + 0.12}, {-0.15, apexY - 0.04}, {0.15, apexY - 0.04});
    p.close();
    return p;
}

}  // namespace

void StyleKit::drawPushButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, const char* title)
{
    drawPush(c, f, darkMode, enabled, pressed, title, kPush);
}

void StyleKit::drawPushButtonSmall(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                   const char* title)
{
    drawPush(c, f, darkMode, enabled, pressed, title, kPushSmall);
}

void StyleKit::drawFilterButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, const char* title)
{
    if (f.width <= 0 || f.height <= 0) return;
    const double W = f.width, H = f.height;
    Path outline;
    // At a height of 40 the outline runs from 2 to 38, so the radius of 18 makes half-circle ends.
    // Top and bottom lie on whole points here because the line is an even number of points wide.
    outline.addRoundedRect({f.minX() + floor(0.01389 * W) + 0.5, f.minY() + floor(0.05 * H + 0.5),
                            floor(0.98611 * W) - floor(0.01389 * W), floor(0.95 * H + 0.5) - floor(0.05 * H + 0.5)},
                           18, 18);
    // Pressing is shown by the thicker line alone; the title's colour below is asked for with
    // pressed set to false. The line grows evenly to both sides of the outline: at a height of 40
    // its lower edge covers 1 to 3, or 0 to 4 when pressed.
    outline.setStroke(pressed ? 4 : 2, LineCap::round, LineJoin::round, 10);
    strokeIn(c, outline, StyleKit::highlightBlue());
    const Rect t{f.minX() + floor(0.00556 * W + 0.5), f.minY() + floor(0.225 * H + 0.5),
                 floor(W + 0.5) - floor(0.00556 * W + 0.5), floor(0.8 * H + 0.5) - floor(0.225 * H + 0.5)};
    drawTitle(c, t, [] { return boldSystemFont(kSystemFontSize); }, colourOf(Rule::filterTitle, darkMode, enabled, false, false),
              title, 0.5);
}

void StyleKit::drawSettingsDisclosure(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path back;
    back.addRect({f.minX(), f.minY(), floor(f.width + 0.5), floor(f.height + 0.5)});
    fillIn(c, back, darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light());
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, active);
    c.save();
    // Moved first and turned second, so that the chevron turns about its own origin near the
    // middle of the frame. Unturned (active) its apex points towards -y; otherwise the half turn
    // points it the other way. Its size is in points and doesn't follow the frame.
    c.translate(f.minX() + 0.48999 * f.width, f.minY() + 0.49122 * f.height);
    c.rotate(active ? 0 : std::numbers::pi);
    Path chevron = settingsChevron(5.37, 2.3, -3, 4.75, 2.88, -1.97, 5.54, 3.04);
    fillIn(c, chevron, colour);
    // When pressed, a 1 point line along the same outline makes the chevron half a point bolder
    // all round.
    chevron.setLineWidth(pressed ? 1 : 0);
    strokeIn(c, chevron, colour);
    c.restore();
}

void StyleKit::drawSettingsSwitch(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (f.width <= 0 || f.height <= 0) return;
    const double W = f.width, H = f.height;
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path track;
    track.addRoundedRect({f.minX() + floor(0.01667 * W) + 0.5, f.minY() + floor(0.1 * H + 0.5),
                          floor(0.98333 * W) - floor(0.01667 * W), floor(0.9 * H + 0.5) - floor(0.1 * H + 0.5)},
                         4, 4);
    strokeIn(c, track, colour);
    Path dot;
    // The start scales with the frame, but the travel of 20.8 and the size of 4.2 are in points. A
    // frame 30 by 10 fits them: the dot spans 2.4 to 6.6 when off and 23.2 to 27.4 when on, within
    // a track from 0.5 to 29.5, and its centre is at 2.9 + 2.1 = 5. Other sizes need these numbers
    // worked out again.
    dot.addOval({f.minX() + 0.08 * W + (active ? 20.8 : 0), f.minY() + 0.29 * H, 4.2, 4.2}, Turn::counterClockwise);
    fillIn(c, dot, colour);
}

void StyleKit::drawSettingsPopUpButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                       const char* title)
{
    if (f.width <= 0 || f.height <= 0) return;
    const double W = f.width, H = f.height;
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    const double boxX = floor(0.00361 * W - 0.077615);
    Path box;
    // boxX cancels out of the right edge, which is 21.5 points short of the frame's whatever the
    // width. The strip left over holds the arrow.
    box.addRoundedRect({f.minX() + boxX + 0.5, f.minY() + floor(0.025 * H) + 0.5, (W - 22) - boxX,
                        floor(0.975 * H) - floor(0.025 * H)},
                       2, 2);
    strokeIn(c, box, colour);
    const Rect t{f.minX() + 10, f.minY() + floor(0.25 * H + 0.5), floor(0.78667 * W - 7.3667),
                 floor(0.8 * H + 0.5) - floor(0.25 * H + 0.5)};
    drawTitle(c, t, [] { return faceFont("Rubik-Regular", 8); }, colour, title, 1);
    Path arrow;
    // Across, the arrow is placed in points from the frame's right edge, so it stays in the strip
    // beside the box. Its depth is a fraction of the height, so a taller frame makes it steeper.
    // It is left open, as closing it would draw a third side.
    addPolyline(arrow, {{f.maxX() - 7.65, f.minY() + 0.59087 * H}, {f.maxX() - 10.52, f.minY() + 0.38087 * H},
                        {f.maxX() - 13.38, f.minY() + 0.59087 * H}},
                false);
    arrow.setStroke(1.24, LineCap::round, LineJoin::round, 1.24);
    strokeIn(c, arrow, colour);
}

void StyleKit::drawSettingsDeviceButton(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    const double W = f.width, H = f.height;
    Path outer;
    outer.addRoundedRect({f.minX(), f.minY(), floor(W + 0.5), floor(H + 0.5)}, 4, 4);
    // Pressed takes precedence over the dark or light ground. When the button is also active, the
    // inner square gets the same blue as the ground.
    fillIn(c, outer,
           pressed ? StyleKit::highlightBlue() : darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light());
    Path inner;
    inner.addRoundedRect({f.minX() + floor(0.2 * W + 0.5), f.minY() + floor(0.2 * H + 0.5),
                          floor(0.8 * W + 0.5) - floor(0.2 * W + 0.5), floor(0.8 * H + 0.5) - floor(0.2 * H + 0.5)},
                         3, 3);
    // The inactive colour has an alpha of 0, so the ground shows where the inner square would be.
    fillIn(c, inner, active ? StyleKit::highlightBlue() : Colour{0, 0, 0, 0});
}

void StyleKit::drawSettingsDetails(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // A chevron pointing right, drawn as a closed band: from the tip along the upper arm, round
    // its end, back by the inner corner at (0.55748, 0.5), then round the lower arm to the tip.
    p.moveTo(f.at(0.5841, 0.50819));
    p.lineTo(f.at(0.43286, 0.63431));
    p.curveTo(f.at(0.416, 0.61887), f.at(0.42, 0.63856), f.at(0.41133, 0.6287));
    p.lineTo(f.at(0.55748, 0.5));
    p.lineTo(f.at(0.416, 0.38115));
    p.curveTo(f.at(0.43287, 0.3657), f.at(0.41133, 0.3713), f.at(0.42, 0.36143));
    p.lineTo(f.at(0.58212, 0.4911));
    p.curveTo(f.at(0.5841, 0.50819), f.at(0.58764, 0.4957), f.at(0.58764, 0.5036));
    p.close();
    fillIn(c, p, colour);
    p.setLineWidth(pressed ? 1 : 0);
    strokeIn(c, p, colour);
}

void StyleKit::drawSettingsSliderKnob(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    Path knob;
    // The knob is 14 points wide whatever the frame. An even width centres it exactly: 20 gives
    // floor(3.5) = 3, so it spans 3 to 17. An odd width puts it half a point right of the middle:
    // 15 gives 1 to 15. The height works the same way.
    knob.addOval({f.minX() + floor(0.5 * f.width - 6.5), f.minY() + floor(0.5 * f.height - 6.5), 14, 14},
                 Turn::counterClockwise);
    fillIn(c, knob, StyleKit::highlightBlue());
    // Half of this line falls outside the oval, so the finished knob is 16 points across.
    knob.setLineWidth(2);
    strokeIn(c, knob, colourOf(Rule::iconBase, darkMode, enabled, false, false));
}

void StyleKit::drawSettingsTriangle(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    c.save();
    c.translate(f.midX(), f.midY());
    // The triangle is drawn pointing towards +x about its own origin; the quarter turn back points
    // it towards -y when active.
    c.rotate(active ? -std::numbers::pi / 2 : 0);
    Path p;
    addPolyline(p, {{-3.5, 4}, {3.5, 0}, {-3.5, -4}}, true);
    fillIn(c, p, colourOf(Rule::iconBase, darkMode, enabled, false, false));
    c.restore();
}

void StyleKit::drawSettingsPlusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    // Both bars form one contour of twelve corners, each bar reaching from 0.3 to 0.7 and 0.08
    // thick. A frame 25 points square gives bars 10 long and 2 thick.
    addPolyline(p,
                {f.at(0.54, 0.46), f.at(0.7, 0.46), f.at(0.7, 0.54), f.at(0.54, 0.54), f.at(0.54, 0.7), f.at(0.46, 0.7),
                 f.at(0.46, 0.54), f.at(0.3, 0.54), f.at(0.3, 0.46), f.at(0.46, 0.46), f.at(0.46, 0.3), f.at(0.54, 0.3)},
                true);
    fillIn(c, p, colourOf(Rule::plusMinus, darkMode, enabled, pressed, false));
}

void StyleKit::drawSettingsMinusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    p.addRect(fractionRect(f, 0.275, 0.45, 0.67568, 0.54587));
    fillIn(c, p, colourOf(Rule::plusMinus, darkMode, enabled, pressed, false));
}

void StyleKit::drawAlertButton(Canvas& c, const Rect& f, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    // The disc runs counter-clockwise, the dot and the bar clockwise. Their windings cancel inside
    // the disc, so the exclamation mark is a hole that shows what lies behind. Reversing one of
    // the three would fill its part in.
    p.addOval(fractionRect(f, 0, 0, 0.99562, 0.99562), Turn::counterClockwise, OvalStart::top);
    p.addOval(fractionRect(f, 0.49781 - 0.05933, 0.23845 - 0.05933, 0.49781 + 0.05933, 0.23845 + 0.05933),
              Turn::clockwise);
    // The bar: a drop from its point above the dot up to a rounded top, clockwise.
    p.moveTo(f.at(0.49781, 0.35826));
    p.curveTo(f.at(0.4187, 0.736), f.at(0.46, 0.45), f.at(0.4187, 0.65));
    p.curveTo(f.at(0.49781, 0.81649), f.at(0.4187, 0.78), f.at(0.452, 0.81649));
    p.curveTo(f.at(0.57693, 0.736), f.at(0.544, 0.81649), f.at(0.57693, 0.78));
    p.curveTo(f.at(0.49781, 0.35826), f.at(0.57693, 0.65), f.at(0.536, 0.45));
    p.close();
    // This button has no dark or disabled look, so fixed values stand in for both.
    fillIn(c, p, colourOf(Rule::alertButton, false, true, pressed, false));
}

namespace {

// A padlock's body with its corners of 0.047, counter-clockwise.
void addLockBody(Path& p, const Rect& f, double right, double top)
{
    // The radii are taken from width and height separately, so in a frame that isn't square the
    // corners stretch along with the body.
    p.addRoundedRect(fractionRect(f, 0.21875, 0.15625, right, top), 0.047 * f.width, 0.047 * f.height,
                     Turn::counterClockwise);
}

}  // namespace

void StyleKit::drawSettingsLock(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    addLockBody(p, f, 0.76794, 0.59431);
    // The shackle: its outer arch counter-clockwise (right leg up, over, left leg down)...
    p.moveTo(f.at(0.73947, 0.59));
    p.lineTo(f.at(0.73947, 0.67012));
    p.curveTo(f.at(0.53923, 0.87025), f.at(0.73947, 0.78), f.at(0.65, 0.87025));
    p.curveTo(f.at(0.33904, 0.67012), f.at(0.43, 0.87025), f.at(0.33904, 0.78));
    // The legs end at 0.59, slightly inside the body, whose top is at 0.59431, so no seam shows
    // between them. Both contours run the same way, so their windings add up in the overlap and it
    // stays filled.
    p.lineTo(f.at(0.33904, 0.59));
    p.close();
    // ...and the opening under it the other way round, a hole.
    p.moveTo(f.at(0.41223, 0.59431));
    // The opening starts exactly at the body's top edge; any lower and it would cut a notch into
    // the body.
    p.lineTo(f.at(0.41223, 0.67012));
    p.curveTo(f.at(0.53923, 0.79712), f.at(0.41223, 0.74), f.at(0.47, 0.79712));
    p.curveTo(f.at(0.66641, 0.67012), f.at(0.61, 0.79712), f.at(0.66641, 0.74));
    p.lineTo(f.at(0.66641, 0.59431));
    p.close();
    // The keyhole runs against the body's direction, which makes it a hole.
    p.addOval(fractionRect(f, 0.49338 - 0.0648, 0.37522 - 0.0648, 0.49338 + 0.0648, 0.37522 + 0.0648), Turn::clockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawSettingsUnlock(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    addLockBody(p, f, 0.76812, 0.59377);
    // The shackle, standing on the left only: a band up the left, over the top and down to a
    // rounded free end on the right.
    p.moveTo(f.at(0.41183, 0.59));
    p.lineTo(f.at(0.41183, 0.66943));
    // The inner side is drawn first, then the free end, then the outer side back to the left leg.
    // This makes the band one counter-clockwise contour like the body, so the overlap at its foot
    // stays filled. The open shackle encloses nothing and needs no contour for a hole.
    p.curveTo(f.at(0.53945, 0.79586), f.at(0.41183, 0.74), f.at(0.47, 0.79586));
    p.curveTo(f.at(0.61959, 0.76786), f.at(0.575, 0.79586), f.at(0.60, 0.785));
    p.curveTo(f.at(0.66407, 0.82627), f.at(0.645, 0.75), f.at(0.68, 0.80));
    p.curveTo(f.at(0.53945, 0.87), f.at(0.635, 0.855), f.at(0.59, 0.87));
    p.curveTo(f.at(0.33961, 0.66943), f.at(0.43, 0.87), f.at(0.33961, 0.78));
    p.lineTo(f.at(0.33961, 0.59));
    p.close();
    p.addOval(fractionRect(f, 0.49349 - 0.0649, 0.37495 - 0.0649, 0.49349 + 0.0649, 0.37495 + 0.0649), Turn::clockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawSettingsOpen(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (f.width <= 0 || f.height <= 0) return;
    const auto polar = [&](double radius, double angle) {
        return f.at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    };
    // Eight teeth counter-clockwise from the one pointing right. A tooth's sides narrow from 0.096
    // apart at 0.26 out to 0.064 at 0.287; its tip bulges to 0.3125; the valleys dip to 0.236.
    const double quarter = std::numbers::pi / 4;
    // Half-angles as seen from the centre: a half width of 0.048 at radius 0.26 is about 10.6
    // degrees, and 0.032 at 0.287 about 6.4.
    const double base = std::asin(0.048 / 0.26), top = std::asin(0.032 / 0.287);
    // What is left between two neighbouring teeth at radius 0.26: 45 - 2 * 10.64, about 23.7
    // degrees.
    const double gap = quarter - 2 * base;
    // Solves for the control points' radius that brings the middle of the valley's curve to 0.236.
    // That middle is (start + 3 * control + 3 * control + end) / 8; measured along the valley's
    // centre line, the ends lie gap / 2 away and the controls gap / 6. The result is about 0.2304,
    // deeper than the valley, because the curve doesn't reach its control points.
    const double valley = (0.236 * 8 - 2 * 0.26 * std::cos(gap / 2)) / (6 * std::cos(gap / 6));
    Path p;
    // Starts at the near foot of the first tooth. Each pass draws one tooth and the valley after
    // it, ending at the next tooth's foot, so the eighth pass ends where the path began.
    p.moveTo(polar(0.26, -base));
    for (int k = 0; k < 8; ++k) {
        const double a = k * quarter, next = a + quarter;
        p.lineTo(polar(0.287, a - top));
        p.curveTo(polar(0.287, a + top), polar(0.32103, a - top * 0.6), polar(0.32103, a + top * 0.6));
        p.lineTo(polar(0.26, a + base));
        p.curveTo(polar(0.26, next - base), polar(valley, a + base + gap / 3), polar(valley, next - base - gap / 3));
    }
    p.close();
    p.addOval(fractionRect(f, 0.49998 - 0.15, 0.35, 0.49998 + 0.15, 0.65), Turn::clockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawSettingsClose(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    // Two separate open lines; the round caps finish their four ends.
    addPolyline(p, {f.at(0.77233, 0.76866), f.at(0.23483, 0.23127)}, false);
    addPolyline(p, {f.at(0.77233, 0.23125), f.at(0.23483, 0.76875)}, false);
    p.setStroke(1, LineCap::round, LineJoin::round, 10);
    strokeIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawSettingsHelp(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    Path p;
    // A stem with a squarish dot above it, forming a lower-case i in the middle of the ring.
    p.addRoundedRect(fractionRect(f, 0.47743, 0.30411, 0.53198, 0.60589), 0.01335 * f.width, 0.01335 * f.height);
    p.addRoundedRect(fractionRect(f, 0.47279, 0.66219, 0.53663, 0.72081), 0.0134 * f.width, 0.0134 * f.height);
    // The ring as one contour: the outer circle clockwise, in, the inner one the other way, out.
    constexpr double pi = std::numbers::pi;
    p.moveTo(f.at(0.93438, 0.5));
    // A full turn clockwise, then one counter-clockwise on the smaller radius, leaves a band 0.05
    // wide with an empty middle. The step in and the closing line run along the same segment in
    // opposite directions, so no seam shows.
    arcSteps(p, f, 0.50312, 0.5, 0.43125, 0.43125, 0, -2 * pi);
    p.lineTo(f.at(0.88438, 0.5));
    arcSteps(p, f, 0.50312, 0.5, 0.38125, 0.38125, 0, 2 * pi);
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawSettingsCheckUpdates(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (f.width <= 0 || f.height <= 0) return;
    constexpr double pi = std::numbers::pi;
    // Both arcs lie on the ellipse about (0.50296, 0.5) through their ends and their mid points.
    const double cx = 0.50296, rx = 0.85577 - cx, ry = 0.87503 - 0.5;
    // The angle at which the arcs' ends stand above or below the centre, about 19.7 degrees.
    // Dividing rx by its cosine widens the ellipse to about 0.3747, so that it passes through x =
    // 0.85577 at that angle and not at its rightmost point.
    const double a0 = std::asin((0.6264 - 0.5) / ry);
    Path p;
    p.moveTo(f.at(0.85577, 0.6264));
    arcSteps(p, f, cx, 0.5, rx / std::cos(a0), ry, a0, pi - a0);
    p.moveTo(f.at(0.15015, 0.37353));
    // The lower arc is the upper one turned by half a turn. Its moveTo starts a new sub-path;
    // without it, a line would join the two arcs.
    arcSteps(p, f, cx, 0.5, rx / std::cos(a0), ry, pi + a0, 2 * pi - a0);
    // Each head has its corner near the starting end of an arc. The right one points down and the
    // left one up, so the pair reads as turning clockwise.
    addPolyline(p, {f.at(0.89496, 0.72388), f.at(0.86308, 0.61294), f.at(0.75246, 0.64457)}, false);
    addPolyline(p, {f.at(0.10504, 0.27808), f.at(0.13467, 0.38977), f.at(0.24617, 0.36014)}, false);
    p.setStroke(1.5, LineCap::round, LineJoin::miter, 10);
    strokeIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

}  // namespace Corvelane::Artwork
