// SPDX-License-Identifier: GPL-3.0-or-later
// The service logos, the first-run pictures and the streaming banner: their snapped rectangles
// at the sizes where the snapping shows, read from the recording canvas; their contour counts;
// and, rendered, the colours that must hold (the Qobuz emblem the same in both appearances, its
// sheen lightest straight above the record's centre and black past 45 degrees, HRA's middle
// word never in its box's colour).

#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "artwork/stylekit/Lettering.h"
#include "artwork/stylekit/StyleKit.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <string>

namespace TestFile_artwork_stylekit_LogosAndOnboardingTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Kind = RecordingCanvas::Kind;

using Testing::expectRect;

// Each smaller rectangle is worked out from the logo rectangle and not from the frame, so when the
// logo rectangle is wrong the checks below it fail too; look at the first failure first. y grows
// upwards, so the square (from 104.85) stands above the box (up to 96.4).
TEST(ServiceLogos, SnappedRectanglesAtThePopupsSizes)
{
    const Rect hra = StyleKit::highResAudioRect({0, 0, 1500.0 / 7, 150});
    // The frame is 214.29 by 150, and the logo rectangle leaves 3.83 points below it and 4.53
    // above it.
    expectRect(hra, {8.98, 3.83, 198.51, 141.64}, "HRA's logo rectangle");
    // The expected box runs from 75.6 to 120.15 across and from 52.85 to 96.4 up, so it is one
    // point wider than high. Snapping leaves such uneven sides, which is why width and height are
    // given separately.
    expectRect(StyleKit::highResAudioBox(hra), Rect::fromEdges(75.6, 52.85, 75.6 + 44.55, 52.85 + 43.55), "HRA's box");
    expectRect(StyleKit::highResAudioSquare(hra), Rect::fromEdges(76.1, 104.85, 76.1 + 43.55, 104.85 + 40.55), "HRA's square");
    const Rect qobuz = StyleKit::qobuzTallRect({0, 0, 150 * 515.0 / 416.0, 150});
    // The rectangle ends at 0.07 + 150.35 = 150.42, a little above the 150-point frame, so the
    // logo must not be assumed to lie inside its frame.
    expectRect(qobuz, {0.05, 0.07, 185.42, 150.35}, "Qobuz's logo rectangle");
    expectRect(StyleKit::qobuzTallLabel(qobuz), {82, 107.25, 21.8, 20.8}, "Qobuz's label");
    // The hole's centre is (92.4, 117.65) and the label's (92.9, 117.65): level in height, but
    // half a point apart sideways after snapping.
    expectRect(StyleKit::qobuzTallSpindle(qobuz), {90.15, 115.4, 4.5, 4.5}, "Qobuz's spindle hole");
    // A fraction of a point in the frame's place moves everything by exactly that fraction.
    const Rect moved = StyleKit::highResAudioRect({0.25, 0.75, 1500.0 / 7, 150});
    // This holds only if the frame's corner is added after the snapping. Snapping absolute
    // coordinates would swallow the 0.25 or turn it into a whole point.
    EXPECT_NEAR(moved.x - hra.x, 0.25, 1e-12);
    EXPECT_NEAR(moved.y - hra.y, 0.75, 1e-12);
    // The width does not depend on the corner, so it is compared exactly, without a tolerance.
    EXPECT_EQ(moved.width, hra.width);
}

// The recording canvas keeps calls instead of pixels, so the path's own settings can be read back.
// Stroking the two squares separately would give two strokes and stop the test at the count.
TEST(ServiceLogos, HrasOutlinesAreOnePathOfTwoSquaresWithItsMiterLimit)
{
    RecordingCanvas r;
    StyleKit::drawHighResAudio(r, {0, 0, 1500.0 / 7, 150}, true);
    const auto strokes = r.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u);
    const Path& outlines = strokes[0].path;
    EXPECT_EQ(outlines.subpathCount(), 2);
    EXPECT_EQ(outlines.miterLimit(), 4);
    EXPECT_EQ(outlines.lineWidth(), 1);
    // The outlines span the logo rectangle's full height: 3.83 + 141.64 = 145.47. The line's width
    // is not part of these bounds.
    const Rect b = outlines.controlBounds();
    EXPECT_NEAR(b.minX(), 77.27, 0.01);
    EXPECT_NEAR(b.maxX(), 118.94, 0.01);
    EXPECT_NEAR(b.minY(), 3.83, 0.01);
    EXPECT_NEAR(b.maxY(), 145.47, 0.01);
}

// A contour count catches a lost or merged piece of an outline without comparing points: the hole
// in a letter is a contour of its own, so dropping one changes the sum.
TEST(ServiceLogos, ContourCountsOfTheWordmarks)
{
    const struct {
        const char* drawing;
        // An index into the paintings in the order they are made, so adding a painting before the
        // wordmark shifts it.
        std::size_t paint;  // which fill carries the wordmark
        int subpaths;
    } cases[] = {
        {"drawTidalLogoTall", 0, 7},
        {"drawTidalLogoTall", 1, 4},
        {"drawLastfmLogo", 0, 6},
        {"drawPlaysWithCorvelane", 1, 13},
    };
    for (const auto& c : cases) {
        const DrawingInfo& row = *findDrawing(c.drawing);
        RecordingCanvas r;
        // Drawn at the row's own design size. The four flags are, in order, dark, enabled, pressed
        // and active.
        drawRow(row, r, {0, 0, row.designSize.width, row.designSize.height}, {true, true, false, false});
        const auto paints = r.paints();
        // Stops the test before the index below could run past the end of the recorded paintings.
        ASSERT_GT(paints.size(), c.paint) << c.drawing;
        EXPECT_EQ(paints[c.paint].path.subpathCount(), c.subpaths) << c.drawing << " paint " << c.paint;
    }
}

// A clip, layer or transform left open would affect whatever is drawn next on the same canvas, so
// the depths must be back at zero and the transform back at identity when the drawing returns.
TEST(ServiceLogos, QobuzLayersAndClipsAreUndoneAndItsSheenHas204Rays)
{
    for (const char* name : {"drawQobuzLogoTall", "drawQobuzLogoWide"}) {
        const DrawingInfo& row = *findDrawing(name);
        RecordingCanvas r;
        drawRow(row, r, {0, 0, row.designSize.width, row.designSize.height}, {false, true, false, false});
        EXPECT_EQ(r.saveDepth(), 0) << name;
        EXPECT_EQ(r.layerDepth(), 0) << name;
        EXPECT_EQ(r.callsOf(Kind::layerBegin).size(), 2u) << name;
        EXPECT_EQ(r.callsOf(Kind::clipPath).size(), 2u) << name << ": the sheen and the gleam";
        EXPECT_EQ(r.callsOf(Kind::gradient).size(), 1u) << name;
        std::size_t rays = 0;
        // The rays are picked out by their line width; the comparison is exact and adds 1 for each
        // match. Changing the rays' width in the drawing means changing 2.22 here, or the count
        // drops to 0.
        for (const auto& s : r.callsOf(Kind::stroke)) rays += s.path.lineWidth() == 2.22;
        EXPECT_EQ(rays, 204u) << name;
        EXPECT_TRUE(r.transform().isIdentity()) << name;
    }
}

// The tall logo at the popup's size, 2x.
QImage qobuzTall(bool dark)
{
    // Only the appearance varies, so a difference between two of these images comes from the dark
    // flag alone. At scale 2, the point (x, y) falls on pixel (2x, 2(150 - y)), because image rows
    // count down from the top.
    return Testing::renderDrawing(*findDrawing("drawQobuzLogoTall"), {dark, true, false, false}, 2);
}

// The two pictures are compared pixel by pixel without a tolerance, first above the dividing row,
// where they must agree, and then below it, where they must not.
TEST(ServiceLogos, TheQobuzEmblemIsTheSameInBothAppearances)
{
    const QImage dark = qobuzTall(true), light = qobuzTall(false);
    // The loops take their limits from the dark image and read the light one at the same places,
    // so the sizes have to agree first.
    ASSERT_EQ(dark.size(), light.size());
    // The emblem stands above the wordmark, whose tallest letter ends below half of G's height.
    const int emblemBottom = int(dark.height() * (1 - 0.5));
    // Counting gives a single failure that says how many pixels differ, instead of one failure for
    // each pixel.
    int differing = 0;
    for (int y = 0; y < emblemBottom; ++y)
        for (int x = 0; x < dark.width(); ++x) differing += dark.pixel(x, y) != light.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The wordmark does change.
    int letters = 0;
    for (int y = emblemBottom; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x) letters += dark.pixel(x, y) != light.pixel(x, y);
    // Without this lower limit, the check above would also pass for a drawing that ignored the
    // appearance altogether or painted nothing.
    EXPECT_GT(letters, 1000);
}

TEST(ServiceLogos, TheSheenIsLightestAboveTheCentreAndBlackPastFortyFiveDegrees)
{
    const QImage image = qobuzTall(true);
    const double s = 2;
    const Rect g = StyleKit::qobuzTallRect({0, 0, 150 * 515.0 / 416.0, 150});
    // The record's centre as fractions of the logo rectangle: 0.05 + 0.4993 * 185.42 = 92.63 and
    // 0.07 + 0.7789 * 150.35 = 117.18.
    const Point m = g.at(0.4993, 0.7789);
    // Between the label rim and the sheen region's edge (22.5 points out), 17 points out.
    const auto brightnessAt = [&](double degreesFromVertical) {
        // Turns an angle from the vertical into one from the x axis: 0 becomes 90 degrees,
        // straight up, and positive angles lean to the right.
        const double a = (90 - degreesFromVertical) * M_PI / 180, r = 17;
        // For 0 degrees the sample point is (92.63, 134.18), which lands on pixel (185, 31).
        const int x = int((m.x + r * std::cos(a)) * s), y = int((150 - (m.y + r * std::sin(a))) * s);
        return image.pixelColor(x, y).lightnessF();
    };
    const double top = brightnessAt(0);
    // An absolute floor, since the comparisons that follow would also hold for a sheen that is
    // almost black throughout.
    EXPECT_GT(top, 0.4);
    EXPECT_GT(top, brightnessAt(20));
    EXPECT_GT(brightnessAt(20), brightnessAt(40));
    // The other side of the vertical is sampled too, so a sheen that fades on the right only is
    // caught.
    EXPECT_GT(brightnessAt(-20), brightnessAt(-40));
    // 0.04 is about 10 of 255 levels, which leaves room for blending at the edges while still
    // meaning black to the eye.
    for (const double beyond : {55.0, 70.0, -55.0, -70.0}) EXPECT_LT(brightnessAt(beyond), 0.04) << beyond;
}

TEST(ServiceLogos, HrasMiddleWordIsNeverInItsBoxsColour)
{
    for (const bool dark : {true, false}) {
        const QImage image = Testing::renderDrawing(*findDrawing("drawHighResAudio"), {dark, true, false, false}, 2);
        const Rect box = StyleKit::highResAudioBox(StyleKit::highResAudioRect({0, 0, 1500.0 / 7, 150}));
        // The box's colour is looked up with the same flags as the rendering, so the test follows
        // a change of that colour instead of repeating its value.
        const QColor boxColour = Testing::toQColor(ruleColour(Rule::hraMark, {dark, true, false, false}));
        // Inside the box's band of letters, a good share of pixels stand out from the box.
        int letters = 0;
        // The two fractions mark the band of letters within the logo rectangle, 141.64 high from
        // 3.83. They give rows 125 to 153, and the columns run from 153 to 237. The margins keep
        // the box's blended edge pixels from being counted as letters.
        for (int y = int((150 - 0.5924 * 141.64 - 3.83) * 2) + 1; y < int((150 - 0.4866 * 141.64 - 3.83) * 2); ++y)
            for (int x = int(box.minX() * 2) + 2; x < int(box.maxX() * 2) - 2; ++x)
                letters += !Testing::near(image.pixelColor(x, y), boxColour, 40);
        // The searched area holds 29 * 85 = 2465 pixels, so 150 is about 6 percent of it: far more
        // than stray blending, and well under what the letters need not fill.
        EXPECT_GT(letters, 150) << (dark ? "dark" : "light");
    }
}

TEST(OnboardingPictures, SnappedShapesAtTheSizesWhereTheSnappingShows)
{
    // Drawing 01 rounds its frame to whole points first, from the lower-left corner.
    expectRect(StyleKit::onboardingDiscGroup({0, 0, 70, 70}), {0, 0, 70, 70}, "01 at 70");
    expectRect(StyleKit::onboardingDiscGroup({0, 0, 70.4, 70.4}), {0, 0, 70, 70}, "01 at 70.4");
    // The step lies at one half: 70.4 goes down to 70 and 70.5 up to 71.
    expectRect(StyleKit::onboardingDiscGroup({0, 0, 70.5, 70.5}), {0, 0, 71, 71}, "01 at 70.5");
    expectRect(StyleKit::onboardingDiscBar({0, 0, 70, 70}), {26.8, 48.7, 25.8, 3.2}, "01's bar");
    expectRect(StyleKit::onboardingIconBar({0, 0, 32, 30}), {8.3, 27.18, 22.9, 2.85}, "the icon's bar");
    expectRect(StyleKit::onboardingNoteHead({0, 0, 61, 61}), {33.95, 21.6, 5.6, 5.6}, "the note head at 61");
    // Twice the frame does not give twice the rectangle: the left edge goes from 33.95 to 67.95,
    // not 67.9, and the head, round at 61, becomes a point wider than high.
    expectRect(StyleKit::onboardingNoteHead({0, 0, 122, 122}), {67.95, 43.6, 11.6, 10.6}, "the note head at 122");
    expectRect(StyleKit::onboardingHouseTile({0, 0, 130, 61}), {74.45, 5, 50, 50}, "06's house tile");
    // The knobs do not come in order of height: index 1 is the lowest (19.05) and index 2 lies
    // between the others (27.7).
    const auto knobs = StyleKit::onboardingKnobs({0, 0, 130, 61});
    expectRect(knobs[0], {22.15, 35.8, 5.2, 5.2}, "upper knob");
    expectRect(knobs[1], {24.75, 19.05, 5.2, 5.2}, "lower knob");
    expectRect(knobs[2], {33.7, 27.7, 4.7, 4.7}, "middle knob");
    // The disc painted is the group's ellipse, 71 across at 70.5, not centred in the frame.
    RecordingCanvas r;
    StyleKit::drawOnboarding01(r, {0, 0, 70.5, 70.5});
    const Rect disc = r.paints().at(0).path.controlBounds();
    // From 0 to 71, the disc reaches half a point past the right edge of the 70.5-point frame; a
    // centred one would start at -0.25.
    EXPECT_NEAR(disc.minX(), 0, 1e-9);
    EXPECT_NEAR(disc.width, 71, 1e-9);
}

TEST(OnboardingPictures, TheCircularArrowsKeepTheirSizeFromTheTopLeft)
{
    // The frames differ in size, shape and corner, and one is smaller than the arrows. In the
    // 20-point frame they run on to 27.85 points below its bottom edge, which shows that nothing
    // is scaled or cut to fit.
    for (const Rect frame : {Rect{0, 0, 62, 61}, Rect{10, 20, 200, 300}, Rect{0, 0, 20, 20}}) {
        RecordingCanvas r;
        StyleKit::drawOnboarding07(r, frame);
        const auto strokes = r.callsOf(Kind::stroke);
        ASSERT_EQ(strokes.size(), 1u);
        const Rect b = strokes[0].path.controlBounds();
        EXPECT_NEAR(b.minX() - frame.minX(), 15.04, 1e-9);
        EXPECT_NEAR(b.maxX() - frame.minX(), 46.66, 1e-9);
        // Heights are measured down from maxY. For the frame from 20 to 320 the arrows lie between
        // 272.15 and 307.15.
        EXPECT_NEAR(frame.maxY() - b.maxY(), 12.85, 1e-9) << "the top from the frame's top edge";
        EXPECT_NEAR(frame.maxY() - b.minY(), 47.85, 1e-9);
        EXPECT_EQ(strokes[0].path.subpathCount(), 4);
        EXPECT_EQ(strokes[0].path.lineWidth(), 1.3);
    }
}

TEST(OnboardingPictures, ButtonsTakeTheToggleColourAndKeepTheirChevronDark)
{
    // One chevron colour is expected for all the cases and both buttons; only the disc answers to
    // the flags.
    const Colour emblemDark{0.102, 0.11, 0.11, 1};
    const struct {
        Flags flags;
        Colour disc;
    } cases[] = {
        {{true, false, true, true}, {1, 1, 1, 1}},               // pressed wins, whatever else
        {{false, false, true, false}, {0, 0, 0, 1}},             // a black disc, the chevron barely showing
        {{true, false, false, true}, Colour::grey(0.431)},       // active but disabled
        {{false, false, false, true}, Colour::grey(0.725)},
        {{true, true, false, true}, StyleKit::highlightBlue()},  // enabled and active
    };
    for (const char* name : {"drawOnboardingNext", "drawOnboardingPrev"})
        for (const auto& c : cases) {
            RecordingCanvas r;
            drawRow(*findDrawing(name), r, {0, 0, 30, 30}, c.flags);
            // The disc has to be recorded first, because the chevron is painted on top of it.
            const auto paints = r.paints();
            ASSERT_EQ(paints.size(), 2u);
            EXPECT_EQ(paints[0].colour, c.disc) << name;
            EXPECT_EQ(paints[1].colour, emblemDark) << name;
            EXPECT_EQ(paints[1].path.lineJoin(), LineJoin::round);
        }
}

TEST(StreamingBanner, SquaresKeepTheirSnappedSizesAndTheDotItsPlace)
{
    // The half point added in the second row snaps away and gives the first row's squares. At
    // double size the middle square stays 25.45 high while the outer two lose a point, so the
    // three need not be equally high.
    const struct {
        Rect frame;
        Rect upper, middle, lower;
    } cases[] = {
        {{0, 0, 187, 50}, {87.23, 33.58, 12.45, 12.45}, {87.23, 18.27, 12.45, 12.45}, {87.23, 3.02, 12.45, 12.45}},
        {{0, 0, 187.5, 50.5}, {87.23, 33.58, 12.45, 12.45}, {87.23, 18.27, 12.45, 12.45}, {87.23, 3.02, 12.45, 12.45}},
        {{0, 0, 374, 100}, {174.23, 67.58, 25.45, 24.45}, {174.23, 36.27, 25.45, 25.45}, {174.23, 6.02, 25.45, 24.45}},
    };
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.frame.width) + " x " + std::to_string(c.frame.height);
        // Index 0 is the top square and 2 the bottom one, as y grows upwards.
        expectRect(StyleKit::bannerSquare(c.frame, 0), c.upper, "upper square at " + at);
        expectRect(StyleKit::bannerSquare(c.frame, 1), c.middle, "middle square at " + at);
        expectRect(StyleKit::bannerSquare(c.frame, 2), c.lower, "lower square at " + at);
    }
    expectRect(StyleKit::bannerQobuzDot({0, 0, 187, 50}), {11.05, 24.5, 1.6, 1.6}, "the Qobuz dot");
}

TEST(StreamingBanner, OnWhiteOnlyTheThreeBlackLettersShow)
{
    Testing::useOffscreenGui();
    const DrawingInfo& row = *findDrawing("drawOnboardingStreaming");
    QImage image = Testing::renderDrawing(row, {}, 2);
    QImage onWhite(image.size(), QImage::Format_ARGB32_Premultiplied);
    onWhite.fill(Qt::white);
    int dark = 0, darkOutsideTheSquare = 0;
    // The middle square, which spans 87.23 to 99.68 across and 18.27 to 30.72 up.
    const Rect square = StyleKit::bannerSquare({0, 0, 187, 50}, 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The pixel over white: only what is darker than white shows.
            const double shown = 1 - c.alphaF() + c.alphaF() * c.lightnessF();
            // A clear pixel gives 1 and solid black gives 0. Black at half opacity gives exactly
            // 0.5 and is not counted.
            if (shown < 0.5) {
                ++dark;
                // Goes back from pixels to the drawing's points, with the rows turned over: pixel
                // (180, 50) is the point (90, 25), inside the middle square.
                const double px = x / 2.0, py = 50 - y / 2.0;
                darkOutsideTheSquare += !(px >= square.minX() && px <= square.maxX() && py >= square.minY() && py <= square.maxY());
            }
        }
    // Makes sure that letters were found at all; an empty picture would pass the next check with a
    // count of 0.
    EXPECT_GT(dark, 20);
    EXPECT_EQ(darkOutsideTheSquare, 0);
}

}  // namespace TestFile_artwork_stylekit_LogosAndOnboardingTest
