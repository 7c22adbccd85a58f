// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's and the album tiles' drawings as recorded and as painted: the normal
// playlist's snapped group and note, the similar-artists heads, the playlist disclosure's fixed
// triangle, the playing album's small loudspeaker and the favourite overlay's clear inside.

#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/StyleKit.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>

namespace TestFile_artwork_stylekit_PlaylistAndTileDrawingsTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Kind = RecordingCanvas::Kind;

// Writes a rectangle as "x,y widthxheight" for failure messages. std::to_string gives six
// decimals, so a miss below that looks like the wanted value here.
std::string text(const Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Checks the four values separately, so one run shows which of them are off. The tolerance of 1e-9
// covers rounding in sums of doubles but no real shift, and the message carries the whole
// rectangle each time.
void expectRect(const Rect& got, const Rect& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what << ": " << text(got);
    EXPECT_NEAR(got.y, want.y, 1e-9) << what << ": " << text(got);
    EXPECT_NEAR(got.width, want.width, 1e-9) << what << ": " << text(got);
    EXPECT_NEAR(got.height, want.height, 1e-9) << what << ": " << text(got);
}

TEST(PlaylistsPaneDrawings, NormalPlaylistGroupOnFrameSizes)
{
    // The top edge tells the snapping apart: 3 + 10.9 = 13.9 for heights 17.6 and 18, but 14.9 for
    // 18.9. Twice the frame does not double the group either, as 2.5 becomes 5.5 and 22.89 becomes
    // 44.89. In the last row 10 + 2.5 = 12.5 and 20 + 3 = 23.
    const struct {
        Rect frame;
        Rect group;
        const char* why;
    } cases[] = {
        {{0, 0, 28, 18}, {2.5, 3, 22.89, 10.9}, "design size"},
        {{0, 0, 28.4, 17.6}, {2.5, 3, 22.89, 10.9}, "a little wider and lower snaps the same"},
        {{0, 0, 28, 18.9}, {2.5, 3, 22.89, 11.9}, "18.9 high: a point taller"},
        {{0, 0, 56, 36}, {5.5, 6, 44.89, 21.9}, "twice the size"},
        {{10, 20, 28, 18}, {12.5, 23, 22.89, 10.9}, "the corner is added after the snapping"},
    };
    for (const auto& c : cases) {
        expectRect(StyleKit::playlistsNormalGroup(c.frame), c.group, c.why);
        RecordingCanvas r;
        StyleKit::drawPlaylistsNormal(r, c.frame, true, true, false, false);
        const auto paints = r.paints();
        // The note's head and stem are strokes, and the bars with the plus are one fill after
        // them; the indexes below depend on this order.
        ASSERT_EQ(paints.size(), 3u) << c.why;
        EXPECT_EQ(paints[0].kind, Kind::stroke);
        EXPECT_EQ(paints[1].kind, Kind::stroke);
        EXPECT_EQ(paints[2].kind, Kind::fill);
        // The strokes stay 0.8 points at every size.
        EXPECT_EQ(paints[0].path.lineWidth(), 0.8) << c.why;
        EXPECT_EQ(paints[1].path.lineWidth(), 0.8) << c.why;
        EXPECT_EQ(paints[1].path.miterLimit(), 0.8);
        EXPECT_EQ(paints[1].path.lineCap(), LineCap::round);
        EXPECT_EQ(paints[1].path.lineJoin(), LineJoin::round);
        // Three bars and the plus.
        EXPECT_EQ(paints[2].path.subpathCount(), 4) << c.why;
    }
    // At 28 x 18: the head a circle 3.8 across from (19.05, 3); the stem at 22.84 from 4.91 to
    // 13.9, turning right to 25.39.
    RecordingCanvas r;
    StyleKit::drawPlaylistsNormal(r, {0, 0, 28, 18}, false, true, false, false);
    const auto paints = r.paints();
    // The head sits at the bottom of the note, on the group's lower edge at y = 3, since y grows
    // upwards.
    expectRect(paints[0].path.controlBounds(), {19.05, 3, 3.8, 3.8}, "note head");
    const auto& stem = paints[1].path.elements();
    // Three elements: the starting point and the two lines. The indexes below need all three.
    ASSERT_EQ(stem.size(), 3u);
    // The stem starts at the head's right edge (19.05 + 3.8 = 22.85), at about half its height (3
    // + 1.9 = 4.9). The expected numbers are given to two decimals, hence the tolerance of 0.005.
    EXPECT_NEAR(stem[0].end().x, 22.84, 0.005);
    EXPECT_NEAR(stem[0].end().y, 4.91, 0.005);
    EXPECT_NEAR(stem[1].end().y, 13.9, 0.005);
    // The stem's flag ends on the group's right edge, 2.5 + 22.89 = 25.39, just as its top, 13.9,
    // is the group's top.
    EXPECT_NEAR(stem[2].end().x, 25.39, 0.005);
}

TEST(AlbumTileDrawings, SimilarArtistsHeadsInAThirtyPointFrame)
{
    // A 30-point frame leaves 2 points on each side of the group.
    expectRect(StyleKit::similarArtistsGroup({0, 0, 30, 30}), {2, 2, 26, 26}, "group");
    RecordingCanvas r;
    StyleKit::drawSimilarArtistsButton(r, {0, 0, 30, 30}, true, true, false);
    const auto paints = r.paints();
    ASSERT_EQ(paints.size(), 10u);
    // Painted in order: back-left head, centre head and torso, right head and torso, left head
    // and torso, a shoulder, the back-right head and its shoulder.
    const struct {
        // The place in the painting order. Heads and bodies are recorded one after the other, so
        // an added or dropped stroke shifts all the heads after it.
        std::size_t index;
        Rect head;
        const char* what;
    } heads[] = {{0, {8, 22, 6, 6}, "back-left head"},
                 {1, {12, 10, 6, 8}, "centre head"},
                 {3, {20, 14, 6, 6}, "right head"},
                 {5, {4, 14, 6, 6}, "left head"},
                 {8, {15.8, 22, 6, 6}, "back-right head, the only one off whole points"}};
    for (const auto& h : heads) expectRect(paints[h.index].path.controlBounds(), h.head, h.what);
    for (const auto& p : paints) {
        EXPECT_EQ(p.kind, Kind::stroke);
        EXPECT_EQ(p.path.lineWidth(), 1);
    }
    // Caps and joins are looked at on one painting each: the centre torso, the back-right shoulder
    // and the back-left head.
    EXPECT_EQ(paints[2].path.lineCap(), LineCap::round);
    EXPECT_EQ(paints[9].path.lineJoin(), LineJoin::round);
    EXPECT_EQ(paints[0].path.lineCap(), LineCap::butt);
}

// The triangle is tied to the frame's top-left corner and does not scale. Rendering it in frames
// from 16 to 100 points inside the same 100-point image should therefore give the same ink bounds
// each time.
TEST(PlaylistTreeDrawings, DisclosureKeepsItsSizeAndTopLeftPlaceOnEveryFrame)
{
    const DrawingInfo& row = *findDrawing("drawPlaylistDisclosure");
    for (const double side : {16.0, 24.0, 50.0, 100.0})
        for (const bool active : {false, true}) {
            // The frame at the image's top-left corner: the triangle stays 3 to 13 points from it.
            const QImage image =
                Testing::renderDrawingInFrame(row, {true, true, false, active}, {0, 100 - side, side, side}, 100, 100, 2);
            // The bounds are compared in points, from the image's top-left corner, although the
            // image has two pixels to a point.
            const QRectF ink = Testing::inkBounds(image, 128);
            EXPECT_NEAR(ink.left(), 3, 0.5) << side << " active " << active;
            EXPECT_NEAR(ink.top(), 3, 0.5) << side << " active " << active;
            // The width depends on two edges, each with its own rounding to pixels, so it gets a
            // wider tolerance than a single edge.
            EXPECT_NEAR(ink.width(), 10, 0.75) << side << " active " << active;
            EXPECT_NEAR(ink.height(), 10, 0.75) << side << " active " << active;
        }
    // Pointing right the tip is at mid-height on the right; pointing down, at the bottom middle.
    const auto alpha = [](const QImage& image, double x, double y) {
        // Takes points counted from the top-left corner with y downwards, unlike the drawing's own
        // coordinates.
        return image.pixelColor(int(x * 2), int(y * 2)).alpha();
    };
    const QImage right = Testing::renderDrawingInFrame(row, {true, true, false, false}, {0, 0, 16, 16}, 16, 16, 2);
    const QImage down = Testing::renderDrawingInFrame(row, {true, true, false, true}, {0, 0, 16, 16}, 16, 16, 2);
    // The triangle is 10 long and 10 across. Pointing right, it spans only 5.5 to 10.5 in height
    // at x = 8, so (8, 11) is clear; pointing down, the same point lies inside near the tip. The
    // probes thus tell the two directions apart.
    EXPECT_GT(alpha(right, 12, 8), 128);
    EXPECT_EQ(alpha(right, 8, 11), 0);
    EXPECT_GT(alpha(down, 8, 11), 128);
    EXPECT_EQ(alpha(down, 12.5, 8), 0);
}

TEST(PlaylistTreeDrawings, DisclosureLeavesNoTransformBehind)
{
    for (const bool active : {false, true}) {
        RecordingCanvas r;
        // A frame away from the origin and not square, so that mixing up width and height, or
        // leaving out the corner, would show in the tip's place.
        StyleKit::drawPlaylistDisclosure(r, {10, 20, 40, 30}, true, true, false, active);
        EXPECT_TRUE(r.transform().isIdentity());
        EXPECT_EQ(r.saveDepth(), 0);
        // The depth shows saves left open; this count shows restores that had no save.
        EXPECT_EQ(r.unbalancedRestores(), 0);
        const auto paints = r.paints();
        ASSERT_EQ(paints.size(), 1u);
        // The tip (5, 0) lands at the anchor (minX + 8, maxY - 8) plus 5 along the direction.
        const Point tip = paints[0].transform.map(paints[0].path.elements()[0].end());
        EXPECT_NEAR(tip.x, active ? 18 : 23, 1e-9);
        // The anchor is (10 + 8, 50 - 8) = (18, 42). The tip is at (23, 42) pointing right and at
        // (18, 37) pointing down, where down means a smaller y.
        EXPECT_NEAR(tip.y, active ? 37 : 42, 1e-9);
    }
}

// The veil's loudspeaker is compared point by point with the same mark drawn alone in the middle
// quarter of the frame, so the two drawings cannot drift apart unnoticed.
TEST(AlbumTileDrawings, ThePlayingVeilCarriesTheLoudspeakerAtAQuarterOfItsSize)
{
    const Rect frame{10, 20, 120, 80};
    RecordingCanvas veil;
    StyleKit::drawAlbumPlayingOverlay(veil, frame);
    const auto paints = veil.paints();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].path.controlBounds(), frame);
    EXPECT_EQ(paints[0].colour, (Colour{0, 0, 0, 0.8}));
    RecordingCanvas mark;
    // An inset of 0.375 on both sides leaves 0.25 of each length. Here the mark's frame is (55,
    // 50), 30 by 20.
    StyleKit::drawPlayingAlbumOverlay(mark, {frame.x + frame.width * 0.375, frame.y + frame.height * 0.375,
                                             frame.width / 4, frame.height / 4});
    const auto alonePaints = mark.paints();
    ASSERT_EQ(alonePaints.size(), 1u);
    const auto& small = paints[1].path.elements();
    const auto& alone = alonePaints[0].path.elements();
    // The loop indexes both lists by the length of the first, so they must be equally long.
    ASSERT_EQ(small.size(), alone.size());
    for (std::size_t i = 0; i < small.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            // All three points of an element are compared, so a curve with the right end but a
            // different bend fails as well.
            EXPECT_NEAR(small[i].points[k].x, alone[i].points[k].x, 1e-9) << i;
            EXPECT_NEAR(small[i].points[k].y, alone[i].points[k].y, 1e-9) << i;
        }
    EXPECT_EQ(paints[1].colour, StyleKit::white());
    // The inner speaker contour starts at (0.41812, 0.47882) of the frame.
    EXPECT_NEAR(small[0].end().x, frame.x + 0.41812 * frame.width, 1e-4 * frame.width);
    EXPECT_NEAR(small[0].end().y, frame.y + 0.47882 * frame.height, 1e-4 * frame.height);
    EXPECT_EQ(paints[1].path.subpathCount(), 5);
}

TEST(AlbumTileDrawings, VeilsCoverTheFrameAndAnEmptyFramePaintsNothing)
{
    for (const char* name : {"drawAlbumOverlay", "drawAlbumPlayingOverlay"}) {
        const DrawingInfo& row = *findDrawing(name);
        RecordingCanvas r;
        drawRow(row, r, {3, 4, 50, 60}, {});
        EXPECT_EQ(r.paints()[0].path.controlBounds(), (Rect{3, 4, 50, 60})) << name;
        RecordingCanvas none;
        // One side of zero is enough to make the frame empty; the height is still 60.
        drawRow(row, none, {3, 4, 0, 60}, {});
        EXPECT_TRUE(none.paints().empty()) << name;
    }
    RecordingCanvas r;
    StyleKit::drawAlbumOverlay(r, {0, 0, 10, 10});
    // This veil is as opaque as the playing one, 0.8, but has a dark slate tint where the other is
    // pure black.
    EXPECT_EQ(r.paints()[0].colour, (Colour{0.094, 0.102, 0.11, 0.8}));
}

TEST(AlbumTileDrawings, FavouriteOverlayFillsClearUnlessActive)
{
    // Pressing only matters while the album is not a favourite: it greys the outline. Once active,
    // fill and outline are the highlight blue whether pressed or not.
    const struct {
        bool pressed, active;
        Colour fill, outline;
    } cases[] = {
        {false, false, Colour::grey(0).withAlpha(0), StyleKit::white()},
        {true, false, Colour::grey(0).withAlpha(0), Colour::grey(0.784)},
        {false, true, StyleKit::highlightBlue(), StyleKit::highlightBlue()},
        {true, true, StyleKit::highlightBlue(), StyleKit::highlightBlue()},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        StyleKit::drawFavoriteAlbumOverlay(r, {0, 0, 30, 30}, true, c.pressed, c.active);
        const auto paints = r.paints();
        // The clear fill is still recorded as a painting, so there are two in each case and the
        // outline stays at index 1.
        ASSERT_EQ(paints.size(), 2u);
        EXPECT_EQ(paints[0].kind, Kind::fill);
        EXPECT_EQ(paints[0].colour, c.fill) << c.pressed << c.active;
        EXPECT_EQ(paints[1].kind, Kind::stroke);
        EXPECT_EQ(paints[1].colour, c.outline) << c.pressed << c.active;
        EXPECT_EQ(paints[1].path.lineWidth(), 2);
    }
    // Over a cover, the inside shows the cover: nothing is painted there.
    const QImage image =
        Testing::renderDrawing(*findDrawing("drawFavoriteAlbumOverlay"), {false, true, false, false}, 2);
    // Pixel (30, 30) is 15 points in from the left and the top. The recorded colours alone would
    // not show whether the outline reaches that far inwards.
    EXPECT_EQ(image.pixelColor(30, 30).alpha(), 0);
}

}  // namespace TestFile_artwork_stylekit_PlaylistAndTileDrawingsTest

namespace TestFile_artwork_stylekit_PlaylistAndTileDrawingsTest {

// The placeholders' snapped boxes and backgrounds where their insets change.
TEST(PlaceholderDrawings, BoxesAndBackgroundsAtTheSizesWhereTheyChange)
{
    // The frame sizes come in pairs on either side of a change. For the loading circle, the far
    // edge stays at 33.4 when the frame grows from 33 to 34, and at 365.4 from 366 to 367; only
    // the near edge moves, by one point. The radio box likewise ends at 399.5 for both 400 and
    // 401.
    const struct {
        const char* drawing;
        Rect frame;
        // The loading drawing's circle is its third painting; in the other rows the first one is
        // measured.
        std::size_t paint;  // which painting's bounds
        Rect bounds;
        const char* why;
    } cases[] = {
        {"drawArtistLoading", {0, 0, 33, 33}, 2, {-0.4, -0.4, 33.8, 33.8}, "below 34 the circle reaches 0.4 past the frame"},
        {"drawArtistLoading", {0, 0, 34, 34}, 2, {0.6, 0.6, 32.8, 32.8}, "from 34 the frame inset by 0.6"},
        {"drawArtistLoading", {0, 0, 366, 366}, 2, {0.6, 0.6, 364.8, 364.8}, "up to 366 inset by 0.6"},
        {"drawArtistLoading", {0, 0, 367, 367}, 2, {1.6, 1.6, 363.8, 363.8}, "from 367 inset by 1.6"},
        {"drawArtistLoading", {0, 0, 500, 500}, 2, {1.6, 1.6, 496.8, 496.8}, "at 500"},
        {"drawRadioLocation", {0, 0, 100, 100}, 0, {0.5, 0.5, 99, 99}, "radio box inset by half a point"},
        {"drawRadioLanguage", {0, 0, 400, 400}, 0, {1.5, 1.5, 398, 398}, "at 400 it starts 1.5 in and ends 0.5 in"},
        {"drawRadioLanguage", {0, 0, 401, 401}, 0, {1.5, 1.5, 398, 398}, "from 401 inset by 1.5"},
        {"drawPlaylistMissingCover", {0, 0, 300, 200}, 0, {0, 0, 301, 200}, "1.00358 W: 301 points at 300"},
        {"drawArtistMissingImage", {0, 0, 99.4, 99.4}, 0, {0, 0, 99, 99}, "99.4 rounds down"},
        {"drawArtistMissingImage", {0, 0, 99.5, 99.5}, 0, {0, 0, 100, 100}, "99.5 rounds up"},
    };
    for (const auto& c : cases) {
        RecordingCanvas r;
        drawRow(*findDrawing(c.drawing), r, c.frame, {true, true, false, false});
        const auto paints = r.paints();
        // Keeps a drawing with too few paintings from being indexed past its end, and names the
        // row that failed.
        ASSERT_GT(paints.size(), c.paint) << c.why;
        expectRect(paints[c.paint].path.controlBounds(), c.bounds, c.why);
    }
    // The radio glyphs: 1.2 points with round joins, the language's caps round, the location's butt.
    RecordingCanvas location, language;
    StyleKit::drawRadioLocation(location, {0, 0, 100, 100}, true);
    StyleKit::drawRadioLanguage(language, {0, 0, 100, 100}, false);
    // Index 1 is the glyph; the box behind it is painted first.
    EXPECT_EQ(location.paints()[1].path.lineWidth(), 1.2);
    EXPECT_EQ(location.paints()[1].path.lineCap(), LineCap::butt);
    EXPECT_EQ(language.paints()[1].path.lineCap(), LineCap::round);
    EXPECT_EQ(language.paints()[1].path.lineJoin(), LineJoin::round);
    EXPECT_EQ(language.paints()[0].colour, Colour::grey(0.463));
    // The playlist-folder mark's colour: white or the light text colour, slate when disabled.
    const struct {
        bool dark, enabled;
        Colour colour;
    } marks[] = {{true, true, StyleKit::white()},
                 {false, true, StyleKit::whiteTextColor()},
                 {true, false, Colour{0.459, 0.459, 0.522, 1}},
                 {false, false, Colour{0.459, 0.459, 0.522, 1}}};
    for (const auto& m : marks) {
        RecordingCanvas r;
        StyleKit::drawPlaylistFolderIcon(r, {0, 0, 20, 20}, m.dark, m.enabled);
        // The two flags are printed side by side as digits, so "10" means dark and disabled.
        EXPECT_EQ(r.paints()[0].colour, m.colour) << m.dark << m.enabled;
        EXPECT_EQ(r.paints()[0].path.subpathCount(), 4);
    }
}

}  // namespace TestFile_artwork_stylekit_PlaylistAndTileDrawingsTest
