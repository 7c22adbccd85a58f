// SPDX-License-Identifier: GPL-3.0-or-later
// The shapes as painted: holes stay open, fixed-size figures keep their place at the top-left
// (the check that catches a wrong y flip), mirror pairs match mirrored, the padlocks share their
// ring and body, and line widths do not grow with the frame.

#include "artwork/stylekit/DrawingRegistry.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>

namespace TestFile_artwork_stylekit_DrawingShapesTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Corvelane::Testing::renderDrawing;
using Corvelane::Testing::renderDrawingInFrame;

// The alpha at a point given as fractions of the design frame, y up.
int alphaAt(const QImage& image, double fx, double fy)
{
    // A fraction of 1 would give a column equal to the width, one past the last pixel, so the
    // clamp folds it back onto the edge column.
    const int x = std::clamp(int(fx * image.width()), 0, image.width() - 1);
    // The image's rows run downwards while the fractions run upwards, hence 1 - fy: in an image
    // 200 pixels high, 0.75 lands on row 50. A fraction of 0 gives row 200, which the clamp pulls
    // back to 199.
    const int y = std::clamp(int((1 - fy) * image.height()), 0, image.height() - 1);
    return image.pixelColor(x, y).alpha();
}

// Each row pairs two probes on one drawing. The ink probe is needed beside the hole probe, because
// a drawing that painted nothing at all would leave its holes open too.
TEST(DrawingShapes, HolesStayOpenWhileTheirRimsArePainted)
{
    // Both points are fractions of the design frame with y up, so they hold at any render scale.
    // Some are written as sums to show where they come from: 0.38896 + 0.06 steps up from the
    // hole's centre onto the ring around it, and (7.5 + 9) / 24 is 0.6875. A moved outline in a
    // drawing needs its probes moved with it.
    const struct {
        const char* drawing;
        double holeX, holeY;  // must stay background
        double inkX, inkY;    // must be painted
        const char* what;
    } cases[] = {
        {"drawSourceMyMusic", 0.617, 0.584, 0.5, 0.965, "globe cell and rim"},
        {"drawSourceMyMusic", 0.2, 0.76, 0.5, 0.5, "globe cell and the meridians' crossing"},
        {"drawSourcePlusButton", 0.5, 0.17, 0.5, 0.5, "plus ring's gap and the plus"},
        {"drawSourcePlusButton", 0.25, 0.25, 0.5, 0.04, "plus ring's gap and the ring"},
        {"drawSourceRootPlusButton", 0.5, 0.83, 0.5, 0.96, "root plus gap and ring"},
        {"drawSourceExplorerButton", 0.49997, 0.46036, 0.49997, 0.54, "eye pupil and iris"},
        {"drawSourceExplorerButton", 0.6, 0.3, 0.062, 0.5, "folder inside and its wall"},
        {"drawSourceRadios", 0.32949, 0.4706, 0.32949, 0.6306, "radio speaker centre and ring"},
        {"drawSourceRadios", 0.55, 0.25, 0.745, 0.6, "radio body inside and a bar"},
        {"drawSourcePodcasts", 0.5, 0.4953, 0.5, 0.588, "podcast ring centre and ring"},
        {"drawSourcePodcasts", 0.5, 0.1, 0.5, 0.96, "podcast gap at the bottom and outer arc"},
        {"drawSourceHistory", 0.671, 0.578, 0.826, 0.509, "history clock face and rim"},
        {"drawTransportHistory", 0.75, 0.6, 0.9, 0.47, "history clock face and rim"},
        {"drawSourceSearchOn", 0.4175, 0.6025, 0.41754, 0.945, "lens and its ring"},
        {"drawSearchField", 18.35 / 120, 0.5514, 18.35 / 120, 0.725, "search glass lens and rim"},
        {"drawTransportLocked", 0.5, 0.78, 0.25, 0.72, "shackle opening and leg"},
        {"drawTransportLocked", 0.49875, 0.35538, 0.61, 0.35538, "keyhole centre and ring"},
        {"drawTransportLocked", 0.2, 0.45, 0.03, 0.45, "body inside and wall"},
        {"drawTransportUnlocked", 0.62, 0.75, 0.25, 0.72, "open shackle and left leg"},
        {"drawTransportUnlocked", 0.49875, 0.35538, 0.61, 0.35538, "keyhole centre and ring"},
        {"drawAudioOutputSelection", 0.49983, 0.38896, 0.49983, 0.38896 + 0.06, "dust cap hole and ring"},
        {"drawAudioOutputSelection", 0.1, 0.5, 0.03, 0.5, "cabinet inside and frame"},
        {"drawToggleWaveform", 0.12, 0.5, 0.58, 0.5, "waveform frame inside and a bar"},
        {"drawMiniPlayerMaximize", 0.2, 0.6, 0.03, 0.5, "window inside and frame"},
        {"drawMiniPlayerButton", 0.47, 0.47, 0.34, 0.47, "front square's inside and its wall"},
        {"drawEditPlusIcon", 0.5, 0.82, 0.5, 0.965, "plus ring's gap and the ring"},
        {"drawEditPlusIcon", 0.2, 0.5, 0.5, 0.6, "plus ring's gap and the plus"},
        {"drawFiltersSplitButton", 0.5, 0.5, 0.04, 0.5, "split handle's hollow and its frame"},
        {"drawFiltersSplitButton", 0.2, 0.2, 0.5, 0.65, "split handle's hollow and the up triangle"},
        {"drawFiltersRulesAnd", 0.46, 0.41, 0.35, 0.42, "ampersand's lower counter and its bowl"},
        {"drawFiltersRulesAnd", 0.465, 0.6, 0.465, 0.683, "ampersand's upper counter and its loop"},
        {"drawEditPenIcon", 0.42, 0.43, 0.25, 0.43, "pen's body and its wall"},
        {"drawEditPenIcon", 0.688, 0.737, 0.56, 0.71, "pen's collar gap and a cross bar"},
        {"drawAlertIcon", 0.49781, 0.238, 0.2, 0.5, "alert's dot and the disc"},
        {"drawAlertIcon", 0.49781, 0.6, 0.3, 0.6, "alert's bar and the disc"},
        {"drawFilterValues", 0.4, 0.55, 0.05, 0.55, "glass lens and its rim"},
        {"drawFiltersRulesOr", 0.5, 0.5, 0.5, (7.5 + 9) / 24, "OR circle's inside and its line"},
        {"drawFolderOpen", 0.5, 0.76, 0.5, 0.82, "folder's back panel and its top band"},
        {"drawFolderOpen", 0.5, 0.4, 0.5, 0.1, "folder's front flap and its bottom band"},
        {"drawAlbumLoading", 0.5, 0.3, 0.3, 0.4977, "loading placeholder's inside and its progress"},
        {"drawCorvelanePicto", 0.5, 0.35, 0.05, 0.34, "pictogram loop's inside and its band"},
        {"drawCorvelanePicto", 0.4, 0.05, 0.2, 0.05, "pictogram loop's opening and its left end"},
        {"drawCorvelanePicto", 0.6, 0.78, 0.6, 0.93, "gap under the pictogram's bar and the bar"},
        {"drawPlaylistsOpenFilter", 0.5, 0.775, 0.5, 0.825, "funnel's rim slot and its top band"},
        {"drawPlaylistsOpenFilter", 0.5, 0.4, 0.43, 0.4, "funnel's body and its wall"},
        {"drawPlaylistsFolder", 0.65, 0.42, 0.65, 0.245, "add-folder flap's inside and its bottom band"},
        {"drawPlaylistsFolder", 0.2, 0.7, 0.1575, 0.6, "gap beside the plus and its vertical arm"},
        {"drawPlaylistsSmart", 0.4, 0.6, 0.55, 0.713, "gap between the bars and the top bar"},
        {"drawPlaylistsDelete", 0.33, 0.5, 0.25, 0.5, "bin's inside and its wall"},
        {"drawPlaylistsDelete", 0.45, 0.5, 0.515, 0.45, "between the slots and a slot"},
        {"drawPlaylistsDelete", 0.515, 0.86, 0.515, 0.91, "handle's opening and its arch"},
        {"drawPopupDockPopup", 0.4, 0.4, 0.218, 0.4, "rear window's inside and its band"},
        {"drawPopupDockPopup", 0.7, 0.3, 0.6, 0.6, "rear window's open corner and the front window"},
        {"drawPlaylistsNormalIcon", 0.65556, 0.23478, 0.52, 0.23478, "note head's hole and its ring"},
        {"drawPlaylistsFolderOpenIcon", 0.5, 0.4, 0.5, 0.21, "open folder's flap and its bottom band"},
        {"drawPlaylistsFolderClosedIcon", 0.5, 0.5, 0.5, 0.155, "closed folder's inside and its bottom band"},
        {"drawPlaylistsSmartIcon", 0.62, 0.3, 0.575, 0.3, "bolt's inside and its band"},
        {"drawPlaylistsPublicIcon", 0.66151, 0.25, 0.66151, 0.13308, "gap above the dot and the dot"},
        {"drawPlaylistsItunes", 0.15, 0.5, 0.018, 0.5, "square's inside and its band"},
        {"drawPlaylistsItunes", 0.5, 0.45, 0.375, 0.5, "between the stems and the left stem"},
        {"drawFavoriteAlbumOverlay", 0.5, 0.5, 0.20041, 0.587, "heart's inside and its outline"},
        {"drawPlayingAlbumOverlay", 0.3, 0.5, 0.155, 0.5, "loudspeaker's inside and its outline"},
        {"drawPlayingAlbumOverlay", 0.68, 0.5, 0.628, 0.5, "between two level bars and a bar"},
        {"drawPlaylistMissingCover", 0.38, 0.5, 0.2903, 0.5, "inside the ring and the ring"},
        {"drawPlaylistMissingCover", 0.5, 0.5, 0.456, 0.5, "inside the play triangle's band and the band"},
        {"drawPlaylistFolderIcon", 0.4, 0.5, 0.024, 0.5, "the folder's inside and its wall"},
        {"drawPlaylistFolderIcon", 0.7, 0.75, 0.7, 0.86, "between two list lines and a line"},
    };
    for (const auto& c : cases) {
        // The lookup is by name and gives null for an unknown one. The assertion ends the whole
        // test there, since the row is dereferenced below.
        const DrawingInfo* row = findDrawing(c.drawing);
        // At 8 pixels to the unit even a one-unit line is 8 pixels thick, which leaves room for a
        // probe to hit full ink between the softened edges.
        ASSERT_NE(row, nullptr) << c.drawing;
        // A background of its own would hide the holes: the probes look at the figure's colour.
        const QImage image = renderDrawing(*row, {true, true, false, false}, 8);
        // A drawing that fills its own background has ink in its holes as well, so alpha can't
        // tell hole from figure there and colours are compared instead.
        if (row->background) {
            // The argument has to agree with the first flag of the render above: both ask for the
            // dark appearance. With the other one, the holes would be compared with a colour that
            // was not painted.
            const QColor back = Testing::toQColor(row->background(true));
            // Maps the fractions to a pixel in the same way as alphaAt, with the same flip and
            // clamps, but compares the colour within a tolerance of 2.
            const auto isBack = [&](double fx, double fy) {
                const int x = std::clamp(int(fx * image.width()), 0, image.width() - 1);
                const int y = std::clamp(int((1 - fy) * image.height()), 0, image.height() - 1);
                return Testing::near(image.pixelColor(x, y), back, 2);
            };
            EXPECT_TRUE(isBack(c.holeX, c.holeY)) << c.what;
            // Whatever differs from the background counts as ink here; the figure's exact colour
            // is not checked.
            EXPECT_FALSE(isBack(c.inkX, c.inkY)) << c.what;
            // The alpha checks below would fail at the hole of a filled background.
            continue;
        }
        // Exactly 0 is asked for, so a probe touching even the faint rim of an antialiased edge
        // fails. Keep hole probes well inside their opening.
        EXPECT_EQ(alphaAt(image, c.holeX, c.holeY), 0) << c.what;
        // 200 of 255 is about 78 percent, which lets a probe sit slightly off full coverage but
        // rejects a grazed edge.
        EXPECT_GT(alphaAt(image, c.inkX, c.inkY), 200) << c.what;
    }
}

TEST(DrawingShapes, PlayQueueIconSitsAtTheTopLeftOnEveryFrame)
{
    const DrawingInfo& row = *findDrawing("drawPlayQueueIcon");
    // Frames are y up, so a y of 100 - side puts the frame's top edge on the image's: 84 + 16 =
    // 100 for the smallest. That one is narrower than the icon's right edge at 16.89, so the ink
    // runs past the frame and would be cut in an image of the frame's size.
    for (const double side : {16.0, 24.0, 50.0, 100.0}) {
        // The frame sits at the top-left of a larger image, which shows whatever reaches past it.
        const QImage image =
            renderDrawingInFrame(row, {true, true, false, false}, {0, 100 - side, side, side}, 100, 100, 2);
        // The threshold of 64 leaves out the faintest edge pixels. The bounds are compared in
        // points, not in pixels of the 2x image.
        const QRectF ink = Testing::inkBounds(image, 64);
        // The icon spans 1 to 16.89 across and 1.14 to 13.97 down from the top-left corner.
        EXPECT_NEAR(ink.left(), 1, 0.5) << side;
        // Half a point is one pixel at 2x. That is tight enough to catch a wrong flip even at side
        // 16, where the icon's top would move from 1.14 to 16 - 13.97 = 2.03; in larger frames it
        // would move much further.
        EXPECT_NEAR(ink.top(), 1.14, 0.5) << side;
        EXPECT_NEAR(ink.right(), 16.89, 0.5) << side;
        EXPECT_NEAR(ink.bottom(), 13.97, 0.5) << side;
    }
}

// One drawing of each pair is rendered, flipped and compared pixel by pixel with its partner, so a
// change to one outline has to be made to the other as well.
TEST(DrawingShapes, MirrorPairsMatchMirrored)
{
    const struct {
        const char* a;
        const char* b;
        bool upDown;
        // The mirror line's distance left of the frame's centre, in pixels of the 2x image: the
        // slim next arrow mirrors the previous one about x 0.484375, one point left of the centre
        // of its 32-point frame.
        int shift;
    } pairs[] = {{"drawNavNext", "drawNavPrevious", false, 0},
                 {"drawMoreArrowDown", "drawMoreArrowUp", true, 0},
                 {"drawNextArrow", "drawPrevArrow", false, 2},
                 {"drawAlbumNext", "drawAlbumPrevious", false, 0},
                 {"drawPopupDockLeft", "drawPopupDockRight", false, 0}};
    for (const auto& p : pairs) {
        const QImage a = renderDrawing(*findDrawing(p.a), {true, true, false, false}, 2);
        // The two arguments are the horizontal and the vertical flip, and exactly one of them is
        // set: the up and down arrows flip vertically, the other pairs sideways.
        const QImage b =
            renderDrawing(*findDrawing(p.b), {true, true, false, false}, 2).mirrored(!p.upDown, p.upDown);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // With a shift of 2 in an image 64 pixels wide, column x meets the partner's
                // unflipped column 63 - (x + 2) = 61 - x. Column 10 is compared with column 51,
                // which makes the mirror line lie at 31, one pixel left of the middle.
                const int bx = x + p.shift;
                // Columns shifted past the right edge count as empty, so ink of the first drawing
                // there is reported as a difference. Rows are not shifted, which relies on both
                // drawings of a pair having the same height.
                const int mirroredAlpha = bx < b.width() ? b.pixelColor(bx, y).alpha() : 0;
                // Curves and slanted edges may be antialiased slightly differently once flipped;
                // up to 16 of 255 is let through.
                if (std::abs(a.pixelColor(x, y).alpha() - mirroredAlpha) > 16) ++differing;
            }
        EXPECT_EQ(differing, 0) << p.a << " / " << p.b;
        // Two blank images would match perfectly, so the drawing must also have left some ink.
        EXPECT_GT(Testing::inkCoverage(a), 10);
    }
}

TEST(DrawingShapes, PadlocksShareTheirRingAndBody)
{
    // Both faces are rendered with the same flags, so a difference in alpha comes from the shapes
    // and not from the state.
    const QImage locked = renderDrawing(*findDrawing("drawTransportLocked"), {true, true, false, true}, 4);
    const QImage unlocked = renderDrawing(*findDrawing("drawTransportUnlocked"), {true, true, false, true}, 4);
    int differing = 0, painted = 0;
    // Below the body's top edge (y 0.6592 of the frame) both faces are the same.
    const int top = int((1 - 0.64) * locked.height());
    // The comparison starts 36 percent down, a little under the body's edge at 34.08 percent, so
    // the softened edge and the two different shackles stay out of it.
    for (int y = top; y < locked.height(); ++y)
        for (int x = 0; x < locked.width(); ++x) {
            if (std::abs(locked.pixelColor(x, y).alpha() - unlocked.pixelColor(x, y).alpha()) > 8) ++differing;
            // Counted on the locked face alone, which is enough because the two faces have to
            // agree in this region.
            if (locked.pixelColor(x, y).alpha() > 0) ++painted;
        }
    EXPECT_EQ(differing, 0);
    // Keeps the test from passing on an empty region, where nothing could differ.
    EXPECT_GT(painted, 100);
}

// The width of the ink across a horizontal line through the image's middle, in points.
double inkAcross(const QImage& image, double fromX, double toX, double fy)
{
    // Pixels per point, so callers can give the range in points whatever the scale.
    const double k = image.devicePixelRatio();
    const int y = int((1 - fy) * image.height());
    double sum = 0;
    // Adding alpha as a fraction counts a half-covered edge pixel as half, which measures widths
    // finer than a pixel. A full line of 5 pixels at 2x sums to 5 and gives 5 / 2 = 2.5 points.
    // Translucent ink would measure too narrow, and separate strokes in the range are added
    // together.
    for (int x = int(fromX * k); x < int(toX * k); ++x) sum += image.pixelColor(x, y).alpha() / 255.0;
    return sum / k;
}

TEST(DrawingShapes, LineWidthsStayWhenTheFrameDoubles)
{
    const DrawingInfo& pause = *findDrawing("drawTransportPause");
    // If the line grew with its frame, the second pass would measure 5 points instead of 2.5.
    for (const double side : {24.0, 48.0}) {
        const QImage image = renderDrawingInFrame(pause, {true, true, false, false}, {0, 0, side, side}, side, side, 2);
        // The range stops at the middle so that only the left half's ink is summed.
        EXPECT_NEAR(inkAcross(image, 0, side / 2, 0.5), 2.5, 0.1) << side;
    }
    // The pictogram's band is 9.9 points wide in a 100-point square, across its left run.
    const DrawingInfo& picto = *findDrawing("drawCorvelanePicto");
    const QImage mark = renderDrawingInFrame(picto, {true, true, false, true}, {0, 0, 100, 100}, 100, 100, 2);
    // The range ends at 30 points to leave out the band's other runs further right, which would be
    // added to the sum.
    EXPECT_NEAR(inkAcross(mark, 0, 30, 0.31), 9.944, 0.1);
    const DrawingInfo& house = *findDrawing("drawSourceLocalLibrary");
    for (const double side : {20.0, 40.0}) {
        const QImage image = renderDrawingInFrame(house, {true, true, false, false}, {0, 0, side, side}, side, side, 2);
        // The range grows with the frame, 6 points and then 12, to keep covering the same part of
        // the house, while the expected wall stays at 1 point.
        EXPECT_NEAR(inkAcross(image, 0, side * 0.3, 0.5), 1, 0.1) << side;
    }
}

}  // namespace TestFile_artwork_stylekit_DrawingShapesTest
