// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists tree's icons (playlist, smart, public, open and closed folder, the other
// library's playlist), its disclosure triangle, the panel's more button and the thin add sign.
// Each is one path filled once; outlined figures are an outer contour with inner ones run the
// other way round.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

// The methods share no state: each builds contours as fractions of the frame with y upwards, picks
// a colour by rule and state, and fills. The icons that can be selected pass their active flag to
// the colour rule, while the simpler buttons pass false. The disclosure triangle differs, having a
// fixed size in points and changing the canvas transform for the time of its drawing.
void StyleKit::drawPlaylistsNormalIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                       bool active)
{
    Path p;
    // Each bar is left, right, bottom, top, listed from the bottom up; the first is 0.38712 long
    // and 0.06476 high.
    addListBars(p, f,
                {{0, 0.38712, 0.20955, 0.27431}, {0, 0.5034, 0.47762, 0.54224}, {0.00008, 0.60973, 0.7457, 0.81032}},
                Turn::clockwise);
    // Stem, flag and the head's outer edge, clockwise.
    p.moveTo(f.at(0.74742, 0.36283));
    p.lineTo(f.at(0.74742, 0.82213));
    cornerTo(p, f.at(0.78019, 0.85489));
    p.lineTo(f.at(0.94693, 0.85489));
    roundEndTo(p, f.at(0.97969, 0.82213), f.at(0.94693, 0.78937));
    p.lineTo(f.at(0.81295, 0.78937));
    p.lineTo(f.at(0.81295, 0.23457));
    p.lineTo(f.at(0.81295, 0.23435));
    // Runs clockwise by three quarters of a turn, from the head's rightmost point through the
    // bottom and left to its top. The start, 0.65556 + 0.15738 = 0.81294, meets the stem's right
    // edge at 0.81295, so moving the head means moving the stem as well.
    arcSteps(p, f, 0.65556, 0.23478, 0.15738, 0.15771, 0, -1.5 * 3.14159265358979);
    // Leads from the top of the head to the stem's left edge, back at the starting point.
    p.curveTo(f.at(0.74742, 0.36283), f.at(0.68982, 0.3925), f.at(0.72156, 0.3815));
    p.close();
    // The head's hole, counter-clockwise.
    p.addOval(fractionRect(f, 0.65556 - 0.09186, 0.23478 - 0.09219, 0.65556 + 0.09186, 0.23478 + 0.09219),
              Turn::counterClockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsFolderOpenIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                           bool active)
{
    Path p;
    // Each 'm' starts a contour, and its last point repeats its first. The clockwise outline comes
    // first, then two counter-clockwise holes: the back of the folder and its front. They stop at
    // 0.64826 and 0.60031, and the 0.04795 between them remains as the front's upper edge.
    addOutline(p, f,
               {{'m', 0.22523, 0.81236}, {'~', 0.29956, 0.78224}, {'-', 0.33451, 0.75504}, {'-', 0.83146, 0.75079},
                {'~', 0.89669, 0.68963}, {'-', 0.89669, 0.64826}, {'-', 0.92991, 0.64826}, {'~', 0.99591, 0.56307},
                {'-', 0.87082, 0.20403}, {'~', 0.839, 0.18856}, {'-', 0.06523, 0.18752}, {'-', 0.05757, 0.18794},
                {'~', 0.02364, 0.20161}, {'~', 0, 0.24868}, {'-', 0, 0.75144}, {'~', 0.06523, 0.8125},
                {'-', 0.22013, 0.8125}, {'-', 0.22523, 0.81236},
                {'m', 0.22013, 0.76456}, {'-', 0.06523, 0.76456}, {'~', 0.05113, 0.75144}, {'-', 0.05113, 0.25677},
                {'-', 0.13718, 0.57529}, {'~', 0.23721, 0.64826}, {'-', 0.84556, 0.64826}, {'-', 0.84556, 0.68963},
                {'~', 0.83146, 0.70284}, {'-', 0.33075, 0.70284}, {'-', 0.31442, 0.70837}, {'-', 0.26651, 0.74566},
                {'~', 0.22013, 0.76456},
                {'m', 0.92991, 0.60031}, {'-', 0.23721, 0.60031}, {'~', 0.18673, 0.56346}, {'-', 0.09812, 0.23546},
                {'-', 0.82797, 0.23546}, {'-', 0.94731, 0.57795}, {'~', 0.92991, 0.60031}});
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsSmartIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                      bool active)
{
    Path p;
    addListBars(p, f,
                {{0, 0.4141, 0.21428, 0.27841}, {0, 0.42224, 0.47967, 0.54381}, {0, 0.60397, 0.74525, 0.80939}},
                Turn::clockwise);
    // The jagged figure's outer edge runs clockwise and its hole counter-clockwise; reversing just
    // one of them would fill the figure solid.
    addOutline(p, f,
               {{'m', 0.67263, 0.53112}, {'-', 0.79408, 0.878}, {'~', 0.8259, 0.89676}, {'~', 0.84974, 0.86853},
                {'-', 0.84974, 0.28798}, {'~', 0.83392, 0.26238}, {'~', 0.80394, 0.26507}, {'-', 0.73458, 0.317},
                {'-', 0.60299, 0.01713}, {'~', 0.57089, 0.00061}, {'~', 0.54814, 0.02863}, {'-', 0.54814, 0.56973},
                {'~', 0.56422, 0.59548}, {'~', 0.59441, 0.5923}, {'-', 0.67263, 0.53112},
                {'m', 0.79247, 0.7001}, {'-', 0.7135, 0.47451}, {'~', 0.69452, 0.45649}, {'~', 0.66883, 0.46141},
                {'-', 0.6054, 0.511}, {'-', 0.6054, 0.16514}, {'-', 0.69665, 0.37304}, {'~', 0.71557, 0.38923},
                {'~', 0.74003, 0.38446}, {'-', 0.79247, 0.3452}, {'-', 0.79247, 0.7001}});
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsPublicIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                       bool active)
{
    Path p;
    addListBars(p, f,
                {{0.00061, 0.31438, 0.21088, 0.27543}, {0.00062, 0.21853, 0.47844, 0.54312},
                 {0.00062, 0.60955, 0.74626, 0.81094}},
                Turn::clockwise);
    // The outer arc: its upper edge, a rounded end, its lower edge and the other end.
    p.moveTo(f.at(0.98849, 0.49862));
    // The upper edge, drawn right to left. Its middle reaches 0.49862 + 0.75 * 0.15162, about
    // 0.612, and the lower edge's about 0.548, so the arc is roughly as thick as the list bars.
    p.curveTo(f.at(0.33541, 0.49862), f.at(0.7974, 0.6503), f.at(0.52637, 0.65018));
    roundEndTo(p, f.at(0.33015, 0.45319), f.at(0.37545, 0.44793));
    p.curveTo(f.at(0.94845, 0.44793), f.at(0.54344, 0.58126), f.at(0.7802, 0.58126));
    // Rounds the right end and returns to the starting point; the points mirror those of the left
    // end about x 0.662.
    smoothThrough(p, {f.at(0.96847, 0.441), f.at(0.99375, 0.45319), f.at(0.98849, 0.49862)});
    p.close();
    // The inner arc.
    p.moveTo(f.at(0.45022, 0.33727));
    roundEndTo(p, f.at(0.44495, 0.29184), f.at(0.49051, 0.28658));
    p.curveTo(f.at(0.83341, 0.28658), f.at(0.59087, 0.3664), f.at(0.73306, 0.3664));
    smoothThrough(p, {f.at(0.85356, 0.27965), f.at(0.87884, 0.29184), f.at(0.87358, 0.33727)});
    p.curveTo(f.at(0.45022, 0.33727), f.at(0.75, 0.43544), f.at(0.5738, 0.43544));
    p.close();
    p.addOval(fractionRect(f, 0.66151 - 0.07058, 0.13308 - 0.07058, 0.66151 + 0.07058, 0.13308 + 0.07058),
              Turn::counterClockwise);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsMore(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // Left and right edges of the three dots, then their common bottom and top. Each is 0.125 of
    // the frame across, and they repeat every 0.21758 of the width.
    addDots(p, f, {{0.2, 0.325}, {0.41758, 0.54258}, {0.63516, 0.76016}}, 0.45, 0.575);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPlaylistDisclosure(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::playlistDisclosure, darkMode, enabled, pressed, active);
    c.save();
    // Moves the origin to 8 points right of the frame's left edge and 8 below its top. This has to
    // come before the rotation, so that the triangle turns about its own centre.
    c.translate(f.minX() + 8, f.minY() - 8 + f.height);
    // A quarter turn clockwise when active: the tip at (5, 0) goes to (0, -5), so the triangle
    // points down instead of right and still fills the same 10 by 10 box.
    c.rotate(active ? -3.14159265358979 / 2 : 0);
    Path p;
    addPolyline(p, {{5, 0}, {-5, -5}, {-5, 5}}, true);
    fillIn(c, p, colour);
    // Without this, later drawing on the canvas would stay shifted and perhaps turned.
    c.restore();
}

void StyleKit::drawPlaylistsFolderClosedIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed,
                                             bool active)
{
    Path p;
    // The hole runs against the outline and is inset by 0.05703 of the width and 0.05755 of the
    // height at the straight edges, so moving an outer edge alone changes the band's thickness.
    addOutline(p, f,
               {{'m', 0.07265, 0.125}, {'~', 0, 0.1983}, {'-', 0, 0.8017}, {'~', 0.07265, 0.875}, {'-', 0.2453, 0.875},
                {'~', 0.33416, 0.83849}, {'-', 0.38701, 0.79437}, {'-', 0.36883, 0.80098}, {'-', 0.92735, 0.80098},
                {'~', 1, 0.72767}, {'-', 1, 0.1983}, {'~', 0.92735, 0.125}, {'-', 0.07265, 0.125},
                {'m', 0.07265, 0.18255}, {'-', 0.92735, 0.18255}, {'~', 0.94297, 0.1983}, {'-', 0.94297, 0.72767},
                {'~', 0.92735, 0.74343}, {'-', 0.36883, 0.74343}, {'-', 0.35065, 0.75004}, {'-', 0.29717, 0.79469},
                {'~', 0.2453, 0.81745}, {'-', 0.07265, 0.81745}, {'~', 0.05703, 0.8017}, {'-', 0.05703, 0.1983},
                {'~', 0.07265, 0.18255}});
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsItunes(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // The two beamed notes, one contour counter-clockwise: round the left head from the left
    // stem, up inside the stems under the beam, round the right head, then back along the top.
    const auto head = [&](double dx, double dy) {
        // Continues from the current point, so the caller must first bring the path to the head's
        // start on the stem.
        smoothThrough(p, {f.at(0.29 + dx, 0.35 + dy), f.at(0.20926 + dx, 0.245 + dy), f.at(0.27 + dx, 0.17973 + dy),
                          f.at(0.37 + dx, 0.212 + dy), f.at(0.39655 + dx, 0.28904 + dy)});
    };
    p.moveTo(f.at(0.3595, 0.37781));
    head(0, 0);
    p.lineTo(f.at(0.39655, 0.59937));
    cornerTo(p, f.at(0.41472, 0.62359));
    // The beam's underside rises by about 0.2 for each unit across. The second head's offset,
    // 0.0659 over 0.32659, and the beam's top have the same slope, so all three must change
    // together.
    p.lineTo(f.at(0.66344, 0.67367));
    cornerTo(p, f.at(0.68609, 0.65593));
    p.lineTo(f.at(0.68609, 0.44413));
    head(0.32659, 0.0659);
    p.lineTo(f.at(0.72321, 0.80867));
    roundEndTo(p, f.at(0.69906, 0.83396), f.at(0.67362, 0.82954));
    p.lineTo(f.at(0.38772, 0.77191));
    cornerTo(p, f.at(0.3595, 0.73558));
    p.close();
    // The square's band: its inner edge clockwise inside its outer edge.
    p.addRoundedRect(fractionRect(f, 0.03819, 0.03818, 0.96181, 0.96182), (0.22927 - 0.03819) * f.width,
                     (0.22932 - 0.03818) * f.height, Turn::clockwise);
    // Inside the band the turns add up to 1, inside the inner edge to 1 - 1 = 0, and inside the
    // notes to 1 again, so the notes show within an empty square. The inner radii are smaller by
    // exactly the inset, which keeps the band even round the corners.
    p.addRoundedRect(f, 0.22927 * f.width, 0.22932 * f.height, Turn::counterClockwise);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPlaylistsAddImage(Canvas& c, const Rect& f, bool darkMode)
{
    Path p;
    // The arms are 0.3 of the frame long and about 0.015 thick: 30 by 1.5 points in a 100 point
    // frame. Unlike a stroked line, they get thinner as the frame shrinks.
    addRoundedCross(p, f, 0.49245, 0.50755, 0.35, 0.65, 0.35, 0.65, 0.49243, 0.50754);
    fillIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

}  // namespace Corvelane::Artwork
