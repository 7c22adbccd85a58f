// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's buttons: open filter, close, the three add buttons, docking, shortcut
// and delete. Each paints one colour; only the colour follows the flags.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// The dock-left bar and chevron; `mirror` turns every fx into 1 - fx (dock right).
Path dockFigure(const Rect& f, bool mirror)
{
    // Both figures come from one set of numbers. Mirroring puts the bar, x 0.3 to 0.34333 as
    // written, at 0.65667 to 0.7 and makes the chevron point right instead of left. It also
    // reverses the direction of both subpaths together, so they still agree with each other.
    const auto at = [&](double fx, double fy) { return f.at(mirror ? 1 - fx : fx, fy); };
    Path p;
    p.moveTo(at(0.34333, 0.77013));
    p.lineTo(at(0.34333, 0.19667));
    // The first point of the cap is its tip, midway between the bar's sides: (0.34333 + 0.3) / 2 =
    // 0.32167. It lies 0.02167 beyond the end of the straight edge, half the bar's width.
    roundEndTo(p, at(0.32167, 0.175), at(0.3, 0.19667));
    p.lineTo(at(0.3, 0.77013));
    roundEndTo(p, at(0.32167, 0.79179), at(0.34333, 0.77013));
    p.close();
    p.moveTo(at(0.64836, 0.33951));
    p.lineTo(at(0.43168, 0.46457));
    // curveTo takes the end point first and the two control points after it, so the chevron's
    // blunt tip ends at (0.43168, 0.5021) and only leans out towards x 0.417.
    p.curveTo(at(0.43168, 0.5021), at(0.41724, 0.47291), at(0.41723, 0.49375));
    p.lineTo(at(0.64835, 0.62727));
    roundEndTo(p, at(0.67795, 0.61934), at(0.67003, 0.58974));
    p.lineTo(at(0.45335, 0.46457));
    p.lineTo(at(0.45335, 0.5021));
    p.lineTo(at(0.67002, 0.37704));
    roundEndTo(p, at(0.67795, 0.34745), at(0.64836, 0.33951));
    p.close();
    return p;
}

}  // namespace

// Fractions of y grow upwards, so the rim is the part near 0.84 and the spout the part near 0.16.
// The holes and the outline must share one path and one fill, because a hole exists only through
// its direction against the outline around it.
void StyleKit::drawPlaylistsOpenFilter(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // The rim slot and the body are holes, clockwise inside the counter-clockwise funnel.
    addPolyline(p, {f.at(0.74248, 0.74767), f.at(0.25791, 0.74767), f.at(0.21116, 0.79998), f.at(0.789, 0.79958)}, true);
    // The body's hole starts at y 0.7039, leaving a bar of 0.04377 below the rim slot's lower edge
    // at 0.74767. The rim above the slot is as thick, 0.84375 - 0.79998 = 0.04377, so these edges
    // have to move together to keep an even line.
    addOutline(p, f,
               {{'m', 0.5922, 0.57998}, {'v', 0.5615, 0.5004}, {'-', 0.56092, 0.19824}, {'~', 0.56396, 0.20008},
                {'-', 0.56396, 0.17819}, {'-', 0.56012, 0.20134}, {'-', 0.47716, 0.24236}, {'~', 0.45528, 0.27691},
                {'-', 0.45528, 0.48178}, {'~', 0.42457, 0.56147}, {'-', 0.2971, 0.7039}, {'-', 0.70323, 0.7039}});
    p.moveTo(f.at(0.84073, 0.82272));
    p.arcLeavingVertically(f.at(0.80051, 0.84375));
    p.lineTo(f.at(0.19947, 0.84375));
    cornerTo(p, f.at(0.1592, 0.82272));
    cornerTo(p, f.at(0.16922, 0.77941));
    p.lineTo(f.at(0.39042, 0.53271));
    cornerTo(p, f.at(0.41007, 0.48178));
    p.lineTo(f.at(0.41007, 0.27691));
    cornerTo(p, f.at(0.4566, 0.20334));
    p.lineTo(f.at(0.53961, 0.16227));
    smoothThrough(p, {f.at(0.56396, 0.15625), f.at(0.59576, 0.1704), f.at(0.60664, 0.20208)});
    p.lineTo(f.at(0.60664, 0.5004));
    cornerTo(p, f.at(0.62629, 0.55128));
    p.lineTo(f.at(0.83076, 0.77941));
    cornerTo(p, f.at(0.84073, 0.82272));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPlaylistsClose(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // Two open diagonals crossing at the middle; in a 20 by 20 frame at the origin they run
    // between about 6 and 14 on both axes.
    addPolyline(p, {f.at(0.7, 0.69993), f.at(0.3, 0.30002)}, false);
    addPolyline(p, {f.at(0.7, 0.3), f.at(0.3, 0.7)}, false);
    // The width is a plain 1 and not a fraction of the frame, unlike the points. The round caps
    // carry each line half a width past the points given.
    p.setStroke(1, LineCap::round, LineJoin::round, 10);
    strokeIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPlaylistsFolder(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // Back panel and front flap: holes, counter-clockwise in the clockwise outline.
    addOutline(p, f,
               {{'m', 0.51629, 0.75134}, {'-', 0.43068, 0.75134}, {'~', 0.42293, 0.7394}, {'-', 0.42293, 0.28611},
                {'-', 0.47045, 0.57791}, {'~', 0.52577, 0.64484}, {'-', 0.86211, 0.64484}, {'-', 0.86211, 0.68273},
                {'~', 0.85433, 0.69484}, {'-', 0.57747, 0.69484}, {'~', 0.56845, 0.6999}, {'-', 0.54195, 0.73401},
                {'~', 0.51629, 0.75134},
                {'m', 0.90874, 0.60084}, {'-', 0.52577, 0.60084}, {'~', 0.49788, 0.56711}, {'-', 0.44887, 0.26623},
                {'-', 0.85237, 0.26623}, {'-', 0.91833, 0.58034}, {'~', 0.90874, 0.60084}});
    // The silhouette runs down the flap's slanted right side, left along the bottom, up the back
    // panel and over the tab to the start. Reversing it would give it the holes' direction and
    // fill them in.
    p.moveTo(f.at(0.56026, 0.76754));
    cornerTo(p, f.at(0.57954, 0.74273));
    p.lineTo(f.at(0.85433, 0.73884));
    cornerTo(p, f.at(0.8904, 0.68273));
    p.lineTo(f.at(0.8904, 0.64484));
    p.lineTo(f.at(0.90874, 0.64484));
    cornerTo(p, f.at(0.94522, 0.56669));
    p.lineTo(f.at(0.87607, 0.2374));
    roundEndTo(p, f.at(0.85849, 0.22319), f.at(0.85433, 0.22223));
    p.lineTo(f.at(0.43068, 0.22223));
    roundEndTo(p, f.at(0.42723, 0.2229), f.at(0.39465, 0.27829));
    p.lineTo(f.at(0.39465, 0.7394));
    cornerTo(p, f.at(0.43068, 0.79534));
    p.lineTo(f.at(0.51629, 0.79534));
    cornerTo(p, f.at(0.56026, 0.76754));
    p.close();
    // The plus is an upright bar, x 0.14421 to 0.17139, and a level one, y 0.4877 to 0.52992, both
    // centred near (0.158, 0.509). It ends at x 0.27989, short of the folder's left edge at
    // 0.39465, so the two figures never overlap.
    addRoundedCross(p, f, 0.14421, 0.17139, 0.31893, 0.69876, 0.03571, 0.27989, 0.4877, 0.52992);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsSmart(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // The bolt: a zig-zag band between an outer contour and an inner one run the other way.
    p.moveTo(f.at(0.68014, 0.10566));
    p.lineTo(f.at(0.68014, 0.57266));
    cornerTo(p, f.at(0.7033, 0.59025));
    p.lineTo(f.at(0.75937, 0.52219));
    p.lineTo(f.at(0.73691, 0.5115));
    p.lineTo(f.at(0.80584, 0.84177));
    roundEndTo(p, f.at(0.8213, 0.857), f.at(0.83382, 0.83489));
    p.lineTo(f.at(0.83382, 0.34872));
    cornerTo(p, f.at(0.81089, 0.33086));
    p.lineTo(f.at(0.76071, 0.38925));
    p.lineTo(f.at(0.78268, 0.39907));
    p.lineTo(f.at(0.70786, 0.09763));
    roundEndTo(p, f.at(0.69, 0.0833), f.at(0.68014, 0.10566));
    p.close();
    // The upright strokes get their width from the shift between the contours: 0.70882 - 0.68014
    // and 0.83382 - 0.80514 both give 0.02868. Moving one contour alone makes the band uneven.
    addOutline(p, f,
               {{'m', 0.70882, 0.10566}, {'-', 0.6811, 0.1137}, {'-', 0.75592, 0.41514}, {'~', 0.77789, 0.42497},
                {'-', 0.82807, 0.36658}, {'-', 0.80514, 0.34872}, {'-', 0.80514, 0.83489}, {'-', 0.83312, 0.828},
                {'-', 0.76419, 0.49772}, {'~', 0.74173, 0.48702}, {'-', 0.68566, 0.55508}, {'-', 0.70882, 0.57266}});
    // Each bar is given as left, right, bottom, top. The lower two stop near x 0.625, left of the
    // bolt's edge at 0.68; the top one can reach 0.71241 because the bolt leans right at that
    // height.
    addListBars(p, f,
                {{0.43349, 0.62441, 0.30767, 0.35228}, {0.43349, 0.6282, 0.49905, 0.54366},
                 {0.43349, 0.71241, 0.69061, 0.73522}},
                Turn::clockwise);
    addRoundedCross(p, f, 0.19925, 0.22678, 0.32825, 0.71325, 0.08929, 0.33679, 0.4994, 0.54218);
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

// Rounds the edges to whole units from the frame's corner and then adds fixed offsets, so the
// strokes sit at the same place within a unit at every size. A 20 by 20 frame at the origin gives
// left 1 and bottom 3, hence x 1.5, y 3, width 18 - 1 - 0.11 = 16.89 and height 15 - 3 + 0.9 =
// 12.9. The frame must not be empty: a width of 0 would give -0.11.
Rect StyleKit::playlistsNormalGroup(const Rect& f)
{
    const double W = f.width, H = f.height;
    const double left = std::floor(0.08929 * W), bottom = std::floor(0.16667 * H + 0.5);
    return {f.minX() + left + 0.5, f.minY() + bottom, std::floor(0.90661 * W + 0.11) - left - 0.11,
            std::floor(0.77225 * H - 0.4) - bottom + 0.9};
}

// Takes the rectangle from playlistsNormalGroup, not the button's frame, and rounds a second time
// inside it. For the 16.89 by 12.9 group at (1.5, 3), left is 12, so the oval's box is x 14.05, y
// 3, width 15 - 12 - 0.2 = 2.8 and height 4 + 0.8 = 4.8.
Rect StyleKit::playlistsNormalNoteHead(const Rect& group)
{
    const double gw = group.width, gh = group.height;
    const double left = std::floor(0.72318 * gw - 0.05);
    return {group.minX() + left + 0.55, group.minY(), std::floor(0.88923 * gw + 0.15) - left - 0.2,
            std::floor(0.34861 * gh - 0.3) + 0.8};
}

void StyleKit::drawPlaylistsNormal(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    // This has to come before the group is worked out, as the rounding there gives negative sizes
    // for a frame of zero size.
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    const Rect g = playlistsNormalGroup(f);
    Path head;
    head.addOval(playlistsNormalNoteHead(g), Turn::counterClockwise);
    head.setLineWidth(0.8);
    strokeIn(c, head, colour);
    Path stem;
    // Up the stem and right along the flag, left open so that no line runs back from the flag to
    // the head. The stem's x, 0.88857, follows the head's right side, which is rounded from
    // 0.88923 of the same width.
    addPolyline(stem, {g.at(0.88857, 0.17527), g.at(0.88857, 1), g.at(1, 1)}, false);
    stem.setStroke(0.8, LineCap::round, LineJoin::round, 0.8);
    strokeIn(c, stem, colour);
    // The bars and the plus are filled while the note is stroked, so they need a path of their
    // own. One colour, worked out once, serves all three.
    Path marks;
    addListBars(marks, g,
                {{0.42113, 0.64377, 0.21689, 0.29056}, {0.42113, 0.70306, 0.53292, 0.60659},
                 {0.42113, 0.7624, 0.84924, 0.9229}},
                Turn::counterClockwise);
    addRoundedCross(marks, g, 0.13454, 0.16823, 0.25088, 0.88663, 0, 0.30282, 0.53349, 0.60413);
    fillIn(c, marks, colour);
}

void StyleKit::drawPopupDockLeft(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, dockFigure(f, false), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPopupDockRight(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, dockFigure(f, true), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPlaylistsShortcut(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The arrowhead, with its tip at x 0.03125. It must stay open: the curves below carry on from
    // its last point, (0.43898, 0.73387), and closing it would move the pen back to the first.
    addPolyline(p,
                {f.at(0.43898, 0.22753), f.at(0.23511, 0.39711), f.at(0.03125, 0.56685), f.at(0.23511, 0.73659),
                 f.at(0.43898, 0.90625), f.at(0.43898, 0.73387)},
                false);
    // The tail sweeps to its end at (0.96875, 0.09375) and the next curve returns under it. In
    // both, the first control point equals the starting point, so the bend comes from the second
    // alone.
    p.curveTo(f.at(0.96875, 0.09375), f.at(0.43898, 0.73387), f.at(0.96875, 0.73387));
    p.curveTo(f.at(0.44077, 0.40869), f.at(0.96875, 0.09375), f.at(0.84994, 0.40869));
    p.lineTo(f.at(0.43898, 0.22753));
    p.close();
    p.setStroke(1, LineCap::round, LineJoin::round, 0.71);
    strokeIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawPlaylistsDelete(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // The handle's opening, a hole (counter-clockwise) standing on the lid.
    addOutline(p, f,
               {{'m', 0.60101, 0.87953}, {'-', 0.43024, 0.87953}, {'~', 0.42184, 0.87111}, {'-', 0.42184, 0.83806},
                {'-', 0.60941, 0.83806}, {'-', 0.60941, 0.87111}, {'~', 0.60101, 0.87953}});
    // The slots run the outline's way inside the body's hole, so they are filled.
    for (const double x0 : {0.60941, 0.48695, 0.36449})
        addCapsule(p, fractionRect(f, x0, 0.22264, x0 + 0.05735, 0.68155), Turn::clockwise);
    // The body's hole cancels the outline's turn, 1 - 1 = 0, and a slot adds one back, so only the
    // slots are painted inside. The top edge, 0.78008, is also the underside of the lid, which
    // reaches up to 0.83806.
    addOutline(p, f,
               {{'m', 0.74646, 0.78008}, {'-', 0.28482, 0.78008}, {'-', 0.2852, 0.12889}, {'~', 0.2936, 0.12047},
                {'-', 0.73768, 0.12047}, {'~', 0.74608, 0.12889}, {'-', 0.74608, 0.77538}});
    // Handle, lid and bin are one clockwise silhouette. The lid sticks out on both sides, and the
    // tips of its round ends lie halfway up its thickness: (0.83806 + 0.78008) / 2 = 0.80907.
    p.moveTo(f.at(0.60115, 0.9375));
    cornerTo(p, f.at(0.66676, 0.87111));
    p.lineTo(f.at(0.66676, 0.83806));
    p.lineTo(f.at(0.87758, 0.83806));
    roundEndTo(p, f.at(0.90625, 0.80907), f.at(0.87758, 0.78008));
    p.lineTo(f.at(0.80306, 0.78008));
    p.lineTo(f.at(0.80343, 0.12889));
    cornerTo(p, f.at(0.73768, 0.0625));
    p.lineTo(f.at(0.2936, 0.0625));
    roundEndTo(p, f.at(0.25577, 0.07463), f.at(0.22785, 0.12889));
    p.lineTo(f.at(0.22785, 0.77538));
    p.lineTo(f.at(0.15367, 0.78008));
    roundEndTo(p, f.at(0.125, 0.80907), f.at(0.15367, 0.83806));
    p.lineTo(f.at(0.36449, 0.83806));
    p.lineTo(f.at(0.36449, 0.87111));
    cornerTo(p, f.at(0.43024, 0.9375));
    p.lineTo(f.at(0.60101, 0.9375));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPopupDockPopup(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // The rear window: a band round the lower-left of a square, open at its top right.
    addOutline(p, f,
               {{'m', 0.62305, 0.34485}, {'h', 0.605, 0.3268}, {'-', 0.605, 0.2849}, {'~', 0.57805, 0.2611},
                {'-', 0.26305, 0.2611}, {'~', 0.2361, 0.28805}, {'-', 0.2361, 0.60305}, {'~', 0.26305, 0.63},
                {'-', 0.30805, 0.63}, {'~', 0.3261, 0.64805}, {'~', 0.30805, 0.6661}, {'-', 0.26305, 0.6661},
                {'~', 0.2, 0.60305}, {'-', 0.2, 0.28805}, {'~', 0.26305, 0.225}, {'-', 0.57805, 0.225},
                {'~', 0.6411, 0.2849}, {'-', 0.6411, 0.3268}, {'~', 0.62305, 0.34485}});
    // The front window, a solid rounded square.
    addOutline(p, f,
               {{'m', 0.385, 0.4375}, {'v', 0.425, 0.3975}, {'-', 0.75, 0.3975}, {'~', 0.79, 0.4375},
                {'-', 0.79, 0.7625}, {'~', 0.75, 0.8025}, {'-', 0.425, 0.8025}, {'~', 0.385, 0.7625}});
    // The rear band ends at x 0.3261 and y 0.34485, before the front window's edges at 0.385 and
    // 0.3975. That gap keeps the windows apart, since both are filled in the same colour.
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

}  // namespace Corvelane::Artwork
