// SPDX-License-Identifier: GPL-3.0-or-later
// The faces of the sound-output controls and the device pictograms.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

// Each drawing method asks colourOf for one colour from a rule and the state flags, lays its
// shapes out as fractions of the frame with y growing upwards, and then strokes or fills them.
// Line widths are fixed in points, so they stay the same when the frame grows. The filled pictures
// put several contours in one path and rely on opposite turns cancelling to leave holes. Two
// pictures first compute a snapped box and place their lines in that instead of in the frame.
void StyleKit::drawSpeakerMuteButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    addPolyline(p,
                {f.at(0.75125, 0.8044), f.at(0.479, 0.64545), f.at(0.23375, 0.64545), f.at(0.23375, 0.3589),
                 f.at(0.479, 0.3589), f.at(0.75125, 0.2), f.at(0.75125, 0.8044)},
                true);
    p.setStroke(1.35, LineCap::round, LineJoin::round, 1.35);
    strokeIn(c, p, colour);
}

Rect StyleKit::mutedSpeakerGroup(const Rect& f)
{
    const double left = f.minX() + std::floor(0.18315 * f.width - 0.16) + 0.66;
    const double bottom = f.minY() + std::floor(0.1875 * f.height - 0.25) + 0.75;
    // Subtracts the same floored term that left uses, so the right edge lands on a whole point
    // plus 0.97 and cannot drift by a rounding step.
    const double width = std::floor(0.84862 * f.width - 0.47) - std::floor(0.18315 * f.width - 0.16) + 0.31;
    const double height = std::floor(0.81255 * f.height + 0.25) - std::floor(0.1875 * f.height - 0.25) - 0.5;
    return {left, bottom, width, height};
}

void StyleKit::drawSpeakerMutedButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    // From here the fractions are of this box, not of the frame; the slash runs from near its
    // bottom left to its top right corner.
    const Rect g = mutedSpeakerGroup(f);
    Path speaker;
    addPolyline(speaker,
                {g.at(0.76374, 1), g.at(0.36177, 0.75026), g.at(0, 0.75026), g.at(0, 0.29998), g.at(0.36177, 0.29998),
                 g.at(0.76374, 0.05024), g.at(0.76374, 1)},
                true);
    speaker.setStroke(1.33, LineCap::round, LineJoin::round, 1.33);
    strokeIn(c, speaker, colour);
    Path slash;
    addPolyline(slash, {g.at(0.06075, 0), g.at(1, 1)}, false);
    slash.setStroke(1.33, LineCap::round, LineJoin::round, 1.33);
    strokeIn(c, slash, colour);
}

namespace {

// An ellipse of the frame's fractions about a centre, starting at its rightmost point.
void addFrameEllipse(Path& p, const Rect& f, double cx, double cy, double rx, double ry, Turn turn)
{
    // The radii scale separately with width and height, so the result is a circle only when rx *
    // width equals ry * height.
    p.addOval(Rect::fromEdges(f.minX() + (cx - rx) * f.width, f.minY() + (cy - ry) * f.height,
                              f.minX() + (cx + rx) * f.width, f.minY() + (cy + ry) * f.height),
              turn);
}

// A rounded rectangle of the frame's fractions that starts on its left edge above the
// bottom-left corner: counter-clockwise takes the corner first, clockwise runs up the edge.
void addFrameRoundedRect(Path& p, const Rect& f, double l, double b, double r, double t, double rx, double ry, Turn turn)
{
    p.addRoundedRect(fractionRect(f, l, b, r, t),
                     rx * f.width, ry * f.height, turn);
}

}  // namespace

void StyleKit::drawAudioOutputSelection(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The inner edge, paired with the clockwise outer edge that follows. The band between them is
    // 0.06952 of the width and 0.04594 of the height on each side, which is even when the frame is
    // about 1.513 times as high as it is wide.
    addFrameRoundedRect(p, f, 0.06952, 0.11737, 0.93014, 0.89875, 0.01674, 0.01106, Turn::counterClockwise);
    addFrameRoundedRect(p, f, 0, 0.07143, 0.99966, 0.94469, 0.08626, 0.057, Turn::clockwise);
    // Clockwise outlines and counter-clockwise holes alternate inwards, giving two concentric
    // rings and, higher up, a third. Each pair's radii differ by 0.06952 and 0.04594, the same
    // band as the case, so change both ellipses of a pair together.
    addFrameEllipse(p, f, 0.49983, 0.38896, 0.30833, 0.20375, Turn::clockwise);
    addFrameEllipse(p, f, 0.49983, 0.38896, 0.23881, 0.15781, Turn::counterClockwise);
    addFrameEllipse(p, f, 0.49983, 0.38896, 0.12488, 0.08252, Turn::clockwise);
    addFrameEllipse(p, f, 0.49983, 0.38896, 0.05536, 0.03658, Turn::counterClockwise);
    addFrameEllipse(p, f, 0.49983, 0.73988, 0.14419, 0.09528, Turn::clockwise);
    addFrameEllipse(p, f, 0.49983, 0.73988, 0.07467, 0.04934, Turn::counterClockwise);
    fillIn(c, p, colour);
}

void StyleKit::drawAudioVolumeSettings(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path chevron;
    chevron.moveTo(f.at(0.76996, 0.36));
    chevron.lineTo(f.at(0.76233, 0.36764));
    chevron.lineTo(f.at(0.68161, 0.59255));
    // curveTo takes the end point first and the two control points after it.
    chevron.curveTo(f.at(0.69686, 0.61236), f.at(0.67920, 0.61000), f.at(0.68884, 0.61694));
    chevron.lineTo(f.at(0.76996, 0.40867));
    chevron.lineTo(f.at(0.84313, 0.61236));
    chevron.curveTo(f.at(0.85837, 0.59255), f.at(0.85114, 0.61694), f.at(0.86078, 0.61000));
    chevron.lineTo(f.at(0.7776, 0.36764));
    chevron.lineTo(f.at(0.76996, 0.36));
    chevron.close();
    fillIn(c, chevron, colour);

    // Everything but the chevron shares this path and its single fill. The marks' corner radius is
    // half their height on both axes: in a 40 by 20 frame the first is 0.04467 * 20 high, and both
    // radii come to 0.4467 points, which makes the ends round.
    Path p;
    // The two marks, counter-clockwise capsules.
    for (const auto& [l, r, b, t] : {std::array<double, 4>{0.37412, 0.48999, 0.68777, 0.73244},
                                     std::array<double, 4>{0.37388, 0.49, 0.4617, 0.50643}})
        addFrameRoundedRect(p, f, l, b, r, t, (t - b) / 2 * f.height / f.width, (t - b) / 2, Turn::counterClockwise);
    // The knob's hole, clockwise.
    addFrameEllipse(p, f, 0.23366, 0.21245, 0.02386, 0.04767, Turn::clockwise);
    // The slider with the knob round it, counter-clockwise.
    p.moveTo(f.at(0.47881, 0.23482));
    p.lineTo(f.at(0.27828, 0.23482));
    // Over the knob's upper half from right to left; the lower half follows once the outline has
    // gone round the slider's left end.
    p.curveTo(f.at(0.23366, 0.30479), f.at(0.27828, 0.27346), f.at(0.25830, 0.30479));
    p.curveTo(f.at(0.18898, 0.23482), f.at(0.20902, 0.30479), f.at(0.18898, 0.27346));
    p.lineTo(f.at(0.12118, 0.23482));
    // Two quarter arcs make one round end. The first leaves along the edge just drawn and the
    // second leaves vertically, so swapping them would put a kink in the outline.
    p.arcLeavingHorizontally(f.at(0.11, 0.21245));
    p.arcLeavingVertically(f.at(0.12118, 0.19008));
    p.lineTo(f.at(0.18898, 0.19008));
    p.curveTo(f.at(0.23366, 0.12), f.at(0.18898, 0.15144), f.at(0.20902, 0.12));
    p.curveTo(f.at(0.27828, 0.19008), f.at(0.25830, 0.12), f.at(0.27828, 0.15144));
    p.lineTo(f.at(0.47881, 0.19008));
    p.arcLeavingHorizontally(f.at(0.48999, 0.21245));
    p.arcLeavingVertically(f.at(0.47881, 0.23482));
    p.close();
    // The speaker: inner edge clockwise, outer edge counter-clockwise.
    addPolyline(p,
                {f.at(0.13235, 0.71327), f.at(0.21533, 0.71327), f.at(0.22097, 0.71631), f.at(0.3087, 0.81874),
                 f.at(0.3087, 0.43244), f.at(0.22095, 0.53483), f.at(0.21533, 0.53792), f.at(0.13235, 0.53792)},
                true);
    // The outer edge goes along the bottom, up the right side and back along the top, against the
    // inner edge's turn; with equal turns the speaker would fill solid.
    p.moveTo(f.at(0.1212, 0.49319));
    p.lineTo(f.at(0.21232, 0.49319));
    p.lineTo(f.at(0.31424, 0.37425));
    p.curveTo(f.at(0.33106, 0.39357), f.at(0.32545, 0.37419), f.at(0.33106, 0.38));
    p.lineTo(f.at(0.33106, 0.85767));
    p.curveTo(f.at(0.31424, 0.87694), f.at(0.33106, 0.87), f.at(0.32545, 0.87705));
    p.lineTo(f.at(0.21232, 0.75794));
    p.lineTo(f.at(0.1212, 0.75794));
    p.arcLeavingHorizontally(f.at(0.11002, 0.73563));
    p.lineTo(f.at(0.11002, 0.5155));
    p.arcLeavingVertically(f.at(0.1212, 0.49319));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawVolumeMinusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // Round caps add half the line width, 0.9 points, beyond each end.
    addPolyline(p, {f.at(0.25, 0.5), f.at(0.75, 0.5)}, false);
    p.setStroke(1.8, LineCap::round, LineJoin::round, 1.8);
    strokeIn(c, p, colour);
}

// Each edge's offset is rounded to the nearest whole point, halves upwards. A width of 22 gives
// 5.5 to 6 and 16.5 to 17, a box 11 wide.
Rect StyleKit::volumePlusRect(const Rect& f)
{
    const double left = f.minX() + std::floor(0.25 * f.width + 0.5);
    const double right = f.minX() + std::floor(0.75 * f.width + 0.5);
    const double bottom = f.minY() + std::floor(0.25 * f.height + 0.5);
    const double top = f.minY() + std::floor(0.75 * f.height + 0.5);
    return Rect::fromEdges(left, bottom, right, top);
}

void StyleKit::drawVolumePlusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    const Rect r = volumePlusRect(f);
    // The centre comes from the snapped box, so opposite arms stay equal; with a 22 point width it
    // is 11.5, not the frame's 11.
    const double middleY = r.minY() + (r.maxY() - r.minY()) * 0.5;
    const double middleX = r.minX() + (r.maxX() - r.minX()) * 0.5;
    Path across;
    addPolyline(across, {{r.minX(), middleY}, {r.maxX(), middleY}}, false);
    across.setStroke(1.8, LineCap::round, LineJoin::round, 1.8);
    strokeIn(c, across, colour);
    Path down;
    addPolyline(down, {{middleX, r.maxY()}, {middleX, r.minY()}}, false);
    down.setStroke(1.8, LineCap::round, LineJoin::round, 1.8);
    strokeIn(c, down, colour);
}

namespace {

// Takes edges, where addFrameEllipse takes a centre and radii. The turn is fixed because these
// ovals are only stroked, so nested ones need no opposite direction.
void addFrameOval(Path& p, const Rect& f, double l, double b, double r, double t, OvalStart start = OvalStart::right)
{
    p.addOval(fractionRect(f, l, b, r, t),
              Turn::counterClockwise, start);
}

}  // namespace

void StyleKit::drawUsbDevice(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    addFrameOval(p, f, 0.38529, 0.64629, 0.61402, 0.76399, OvalStart::top);
    addFrameOval(p, f, 0.40163, 0.34609, 0.59769, 0.44698);
    addFrameOval(p, f, 0.20689, 0.25089, 0.79311, 0.55277);
    p.addRect(fractionRect(f, 0.03125, 0.15517, 0.96875, 0.84483));
    p.setLineWidth(1);
    strokeIn(c, p, colour);
}

void StyleKit::drawWifiSpeaker(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    addFrameOval(p, f, 0.39948, 0.43772, 0.59608, 0.53763);
    addFrameOval(p, f, 0.41353, 0.1829, 0.58204, 0.26853);
    addFrameOval(p, f, 0.24615, 0.10208, 0.75, 0.35833);
    p.addRect(fractionRect(f, 0.09519, 0.02083, 0.90096, 0.60625));
    p.moveTo(f.at(0.81915, 0.7835));
    p.curveTo(f.at(0.19079, 0.7835), f.at(0.6483, 0.8805), f.at(0.36136, 0.88036));
    p.moveTo(f.at(0.97146, 0.86448));
    // The control points lie above the frame at about 1.006, but with level ends a cubic rises
    // only three quarters of the way to them: 0.86448 + 0.75 * 0.14165 is about 0.971.
    p.curveTo(f.at(0.03846, 0.86448), f.at(0.71657, 1.00606), f.at(0.29359, 1.0062));
    p.moveTo(f.at(0.34309, 0.70252));
    p.curveTo(f.at(0.66686, 0.70252), f.at(0.42918, 0.75473), f.at(0.58081, 0.75469));
    p.setLineWidth(1);
    strokeIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
