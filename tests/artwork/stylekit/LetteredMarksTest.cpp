// SPDX-License-Identifier: GPL-3.0-or-later
// The lettered marks: the generated outline tables hold the outlines they say, each turned the
// way its mark asks (so that counters stay open under the non-zero rule), inside the boxes the
// marks are laid out in; painted, every counter the generator probed stays unpainted. The MQA
// light's snapped rectangle and colours, and the emblem alone at the badge sizes.

#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/Lettering.h"
#include "artwork/stylekit/StyleKit.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <vector>

namespace TestFile_artwork_stylekit_LetteredMarksTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;

// Each sub-path's signed area over its on-curve and control points (positive counter-clockwise)
// and its bounds.
struct Outline {
    double area = 0;
    Rect bounds;
};

std::vector<Outline> outlinesOf(const Path& p)
{
    std::vector<Outline> out;
    std::vector<Point> points;
    const auto finish = [&] {
        if (points.size() < 3) return;
        Outline o;
        double l = 1e9, b = 1e9, r = -1e9, t = -1e9;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point a = points[i], c = points[(i + 1) % points.size()];
            o.area += (a.x * c.y - c.x * a.y) / 2;
            l = std::min(l, a.x), r = std::max(r, a.x), b = std::min(b, a.y), t = std::max(t, a.y);
        }
        o.bounds = Rect::fromEdges(l, b, r, t);
        out.push_back(o);
        points.clear();
    };
    for (const auto& e : p.elements()) {
        if (e.op == Path::Op::move) finish();
        if (e.op == Path::Op::close) continue;
        const int n = e.op == Path::Op::cubic ? 3 : 1;
        for (int i = 0; i < n; ++i) points.push_back(e.points[i]);
    }
    finish();
    return out;
}

Path markPath(const Lettering::Mark& mark)
{
    Path p;
    Lettering::appendMark(p, {0, 0, 1, 1}, mark);
    return p;
}

TEST(LetteredMarks, TablesHoldTheirOutlinesTurnedAsTheirMarksAsk)
{
    const struct {
        const Lettering::Mark* mark;
        int subpaths;  // -1: as the table says (the mark states no number)
        bool outlinesClockwise;
        Rect box;  // where every outline lies, with its overshoots
    } cases[] = {
        // The boxes hold the drawn curves; their control points may stand a little outside.
        {&Lettering::kWordmark, 12, false, Rect::fromEdges(0, -0.01, 1, 0.76)},
        {&Lettering::kBetaLogo, 11, true, Rect::fromEdges(0, 0, 1, 1.0001)},
        {&Lettering::kSignalAuditWordmark, -1, true, Rect::fromEdges(0.27639, 0.1, 0.98508, 0.75)},
        {&Lettering::kMqaLetters, 5, true, Rect::fromEdges(0.31662, 0.2579, 0.77416, 0.8032)},
        {&Lettering::kQobuzTallO, 2, true, Rect::fromEdges(0.2221, 0.1176, 0.4234, 0.3612)},
        {&Lettering::kQobuzWideB, -1, true, Rect::fromEdges(0.6187, 0.2457, 0.7568, 1)},
        {&Lettering::kHraHigh, 4, true, Rect::fromEdges(0, 0.484, 0.3112, 0.595)},
        {&Lettering::kHraRes, 4, true, Rect::fromEdges(0.3616, 0.484, 0.5395, 0.595)},
        {&Lettering::kHraAudio, 8, true, Rect::fromEdges(0.5758, 0.484, 1, 0.595)},
        {&Lettering::kHraSuffix, 5, true, Rect::fromEdges(0.4213, 0.0287, 0.5325, 0.064)},
        {&Lettering::kBannerAudio, 8, true, Rect::fromEdges(0.54144, 0.48749, 0.67068, 0.5761)},
        {&Lettering::kBannerR, 2, true, Rect::fromEdges(0.47177, 0.4896, 0.48828, 0.57399)},
    };
    for (const auto& c : cases) {
        const Path p = markPath(*c.mark);
        const auto outlines = outlinesOf(p);
        EXPECT_EQ(p.subpathCount(), c.mark->subpaths) << c.mark->name;
        if (c.subpaths >= 0) {
            EXPECT_EQ(c.mark->subpaths, c.subpaths) << c.mark->name;
        }
        const Rect all = p.controlBounds();
        constexpr double slack = 1e-3;
        EXPECT_GE(all.minX(), c.box.minX() - slack) << c.mark->name;
        EXPECT_LE(all.maxX(), c.box.maxX() + slack) << c.mark->name;
        EXPECT_GE(all.minY(), c.box.minY() - slack) << c.mark->name;
        EXPECT_LE(all.maxY(), c.box.maxY() + slack) << c.mark->name;
        // A row fills its extent.
        if (c.mark == &Lettering::kWordmark || c.mark == &Lettering::kSignalAuditWordmark || c.mark == &Lettering::kHraAudio) {
            EXPECT_NEAR(all.minX(), c.box.minX(), slack) << c.mark->name;
            EXPECT_NEAR(all.maxX(), c.box.maxX(), slack) << c.mark->name;
        }
        // A counter lies inside another outline of the mark and runs against it.
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            bool inside = false;
            for (std::size_t j = 0; j < outlines.size(); ++j) {
                const Rect& a = outlines[i].bounds;
                const Rect& b = outlines[j].bounds;
                if (i != j && a.minX() > b.minX() && a.maxX() < b.maxX() && a.minY() > b.minY() && a.maxY() < b.maxY())
                    inside = true;
            }
            const bool clockwise = outlines[i].area < 0;
            EXPECT_EQ(clockwise, inside != c.outlinesClockwise) << c.mark->name << " outline " << i;
        }
    }
}

TEST(LetteredMarks, BetaLogoSubpathsComeInTheirOrderAndBoxes)
{
    const auto outlines = outlinesOf(markPath(Lettering::kBetaLogo));
    ASSERT_EQ(outlines.size(), 11u);
    // Lower and upper counter of the B, B, E, T, the A's counter, A, 2, full stop, the 0's
    // counter, 0: left edges and bottoms of their boxes.
    const double lefts[] = {0.03484, 0.03484, 0, 0.16332, 0.3012, 0.48139, 0.42944, 0.65545, 0.80846, 0.9135, 0.87735};
    const bool counter[] = {true, true, false, false, false, true, false, false, false, true, false};
    for (std::size_t i = 0; i < 11; ++i) {
        if (counter[i]) {
            // A counter's place follows the font: inside its glyph's box, near the stated edge.
            EXPECT_NEAR(outlines[i].bounds.minX(), lefts[i], 0.02) << i;
            EXPECT_GT(outlines[i].area, 0) << i;
        } else {
            EXPECT_NEAR(outlines[i].bounds.minX(), lefts[i], 1e-3) << i;
            EXPECT_LT(outlines[i].area, 0) << i;
        }
    }
    EXPECT_LT(outlines[0].bounds.minY(), outlines[1].bounds.minY()) << "the lower counter of the B comes first";
}

TEST(LetteredMarks, CountersStayUnpaintedWhereTheGeneratorProbedThem)
{
    // The logos letter in their logo rectangle rather than in the frame.
    const struct {
        const char* drawing;
        const Lettering::Mark* mark;
        Rect (*markFrame)(const Rect&);
    } cases[] = {{"drawCorvelaneLogo", &Lettering::kWordmark, nullptr},
                 {"drawBetaLogo", &Lettering::kBetaLogo, nullptr},
                 {"drawSignalAuditLogo", &Lettering::kSignalAuditWordmark, nullptr},
                 {"drawMqaLogo", &Lettering::kMqaLetters, nullptr},
                 {"drawHighResAudio", &Lettering::kHraAudio, &StyleKit::highResAudioRect},
                 {"drawQobuzLogoTall", &Lettering::kQobuzTallO, &StyleKit::qobuzTallRect}};
    for (const auto& c : cases) {
        const DrawingInfo& row = *findDrawing(c.drawing);
        ASSERT_GT(c.mark->counterCount, 0u) << c.drawing;
        constexpr double scale = 6;
        const QImage image = Testing::renderDrawing(row, {true, true, false, true}, scale);
        const Rect frame{0, 0, row.designSize.width, row.designSize.height};
        const Rect markFrame = c.markFrame ? c.markFrame(frame) : frame;
        for (std::size_t i = 0; i < c.mark->counterCount; ++i) {
            const auto& probe = c.mark->counters[i];
            const Point at = markFrame.at(probe.x, probe.y);
            const int x = int(at.x * scale), y = int((frame.height - at.y) * scale);
            EXPECT_EQ(image.pixelColor(x, y).alpha(), 0) << c.drawing << ": " << probe.what;
        }
        EXPECT_GT(Testing::inkCoverage(image), 100) << c.drawing;
    }
}

TEST(LetteredMarks, WordmarkBarSitsAboveTheSeventhGlyph)
{
    RecordingCanvas r;
    StyleKit::drawCorvelaneLogo(r, {0, 0, 162, 20});
    ASSERT_EQ(r.paints().size(), 1u);
    const auto outlines = outlinesOf(r.paints()[0].path);
    ASSERT_EQ(outlines.size(), 13u);
    const Rect bar = outlines.back().bounds;
    EXPECT_NEAR(bar.minX(), 0.68047 * 162, 1e-6);
    EXPECT_NEAR(bar.maxX(), 0.73565 * 162, 1e-6);
    EXPECT_NEAR(bar.minY(), 0.89775 * 20, 1e-6);
    EXPECT_GT(outlines.back().area, 0) << "the bar runs counter-clockwise";
    // The seventh glyph is the one under the bar's middle.
    int glyph = 0;
    for (std::size_t i = 0; i + 1 < outlines.size(); ++i) {
        const Rect& b = outlines[i].bounds;
        if (outlines[i].area > 0) ++glyph;
        if (outlines[i].area > 0 && b.minX() < bar.midX() && b.maxX() > bar.midX()) {
            EXPECT_EQ(glyph, 7);
        }
    }
    EXPECT_EQ(r.paints()[0].colour, StyleKit::highlightBlue());
}

TEST(LetteredMarks, MqaLightRectanglesColoursAndPaintOrder)
{
    EXPECT_EQ(StyleKit::mqaLightRect({0, 0, 65, 18}), (Rect{55, 5, 8, 7}));
    EXPECT_EQ(StyleKit::mqaLightRect({0, 0, 130, 36}), (Rect{110, 10, 16, 14}));
    EXPECT_EQ(StyleKit::mqaLightRect({3, 4, 65, 18}), (Rect{58, 9, 8, 7}));
    for (const bool dark : {true, false})
        for (const bool studio : {false, true}) {
            RecordingCanvas r;
            StyleKit::drawMqaLogo(r, {0, 0, 65, 18}, dark, studio);
            const auto paints = r.paints();
            ASSERT_EQ(paints.size(), 2u);
            EXPECT_EQ(paints[0].colour, studio ? (Colour{0, 0.586, 1, 1}) : (Colour{0, 0.977, 0, 1}));
            EXPECT_EQ(paints[1].colour, Colour::grey(dark ? 0.784 : 0.463));
            // The emblem's seven outlines, then the five letters'.
            EXPECT_EQ(paints[1].path.subpathCount(), 12);
            // The light and the rest never overlap.
            EXPECT_LT(paints[1].path.controlBounds().maxX(), paints[0].path.controlBounds().minX());
        }
    RecordingCanvas alone;
    StyleKit::drawMqaSmallLogoBlack(alone, {0, 0, 18, 18}, false, false, true);
    ASSERT_EQ(alone.paints().size(), 1u);
    EXPECT_EQ(alone.paints()[0].path.subpathCount(), 7);
    EXPECT_EQ(alone.paints()[0].colour, Colour::grey(0.29));
    const Rect disc = outlinesOf(alone.paints()[0].path).back().bounds;
    EXPECT_NEAR(disc.maxX(), 0.98852 * 18, 1e-6);
    EXPECT_NEAR(disc.maxY(), 0.98933 * 18, 1e-6);
}

TEST(LetteredMarks, TheEmblemAloneAtTheBadgeSizesCutsItsBarOut)
{
    const DrawingInfo& row = *findDrawing("drawMqaSmallLogoBlack");
    for (const double side : {14.0, 18.0}) {
        const QImage image = Testing::renderDrawingInFrame(row, {true, true, false, false}, {0, 0, side, side}, side, side, 1);
        EXPECT_EQ(image.width(), int(side));
        EXPECT_EQ(image.height(), int(side));
        EXPECT_GT(Testing::inkCoverage(image), side * side * 0.4) << side;
    }
    // Magnified, the bar's middle between the lobes shows through and the lobes are painted.
    const QImage big = Testing::renderDrawingInFrame(row, {true, true, false, false}, {0, 0, 18, 18}, 18, 18, 16);
    const auto alpha = [&](double fx, double fy) {
        return big.pixelColor(int(fx * big.width()), int((1 - fy) * big.height())).alpha();
    };
    EXPECT_EQ(alpha(0.30, 0.47036), 0) << "the bar";
    EXPECT_GT(alpha(0.655, 0.6), 200) << "the tall crest's lobe";
    EXPECT_GT(alpha(0.48, 0.36), 200) << "the deep trough's lobe";
    EXPECT_GT(alpha(0.5, 0.9), 200) << "the disc";
}

}  // namespace TestFile_artwork_stylekit_LetteredMarksTest

namespace TestFile_artwork_stylekit_LetteredMarksTest {

// The emblem loop at another mark's numbers (a band thinner on the sides than at the top, as the
// badges draw it): it fills its box, its inner edges stand a band inside, and its ends span what
// they are given.
TEST(EmblemLoop, FillsItsBoxWithBandsOfTheirOwnThickness)
{
    const Drawing::EmblemLoop loop{0.31369, 0.32049, 0.68734, 0.57155, 0.01012, 0.03386, 0.45992, 0.40, 0.42,
                                   0.51038, 0.40935, 0.42626, 0.50135, 0.51826, 0.01, 0.0338};
    Path p;
    const Rect frame{0, 0, 200, 60};
    Drawing::addEmblemLoop(p, frame, loop);
    EXPECT_EQ(p.subpathCount(), 1);
    const auto outline = outlinesOf(p);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_GT(outline[0].area, 0) << "counter-clockwise";
    const Rect b = p.controlBounds();
    EXPECT_NEAR(b.minX(), 0.31369 * 200, 1e-9);
    EXPECT_NEAR(b.maxX(), 0.68734 * 200, 1e-9);
    EXPECT_NEAR(b.minY(), 0.32049 * 60, 1e-9);
    EXPECT_NEAR(b.maxY(), 0.57155 * 60, 1e-9);
    // Where the inner edges run: the left one a side band in, the top one a top band down.
    bool innerLeft = false, innerTop = false;
    for (const auto& e : p.elements()) {
        if (e.op != Path::Op::line) continue;
        innerLeft |= std::abs(e.end().x - (0.31369 + 0.01012) * 200) < 1e-9;
        innerTop |= std::abs(e.end().y - (0.57155 - 0.03386) * 60) < 1e-9;
    }
    EXPECT_TRUE(innerLeft);
    EXPECT_TRUE(innerTop);
}

}  // namespace TestFile_artwork_stylekit_LetteredMarksTest

namespace TestFile_artwork_stylekit_LetteredMarksTest {

TEST(PlaysWithBadges, SnappedDiscsAndBarAndThirteenOutlinesOfWords)
{
    EXPECT_EQ(StyleKit::playsWithDisc({0, 0, 136, 41}), (Rect{99.05, 5.5, 30, 30}));
    EXPECT_EQ(StyleKit::playsWithDisc({0, 0, 100, 30}), (Rect{73.05, 3.5, 22, 23}));
    const Rect bar = StyleKit::playsWithBar({0, 0, 136, 41});
    EXPECT_NEAR(bar.x, 110, 1e-9);
    EXPECT_NEAR(bar.y, 26.6, 1e-9);
    EXPECT_NEAR(bar.width, 11.6, 1e-9);
    EXPECT_NEAR(bar.height, 1.2, 1e-9);
    EXPECT_EQ(StyleKit::playsWithSmallDisc({0, 0, 35, 35}), (Rect{4.5, 4.5, 26, 26}));
    // A corner that is not on a whole point keeps its fraction on every snapped edge.
    EXPECT_EQ(StyleKit::playsWithSmallDisc({0.25, 0.75, 35, 35}), (Rect{4.75, 5.25, 26, 26}));

    RecordingCanvas r;
    StyleKit::drawPlaysWithCorvelane(r, {0, 0, 136, 41}, false, true, false);
    const auto paints = r.paints();
    ASSERT_EQ(paints.size(), 5u);
    EXPECT_EQ(paints[1].path.subpathCount(), 13) << "p, l, a with its bar, y, s, w, i, t, h";
    EXPECT_EQ(paints[1].colour, Colour::grey(0.29)) << "an idle badge in the light appearance";
    EXPECT_EQ(paints[0].colour, (Colour{0.133, 0.141, 0.137, 1}));
    const Rect words = paints[1].path.controlBounds();
    EXPECT_NEAR(words.minX(), 0.11692 * 136, 0.15);
    EXPECT_NEAR(words.maxX(), 0.66493 * 136, 0.15);
    EXPECT_NEAR(words.minY(), 0.31382 * 41, 0.15) << "the descenders of p and y";
    // The emblem's loop fills its box on the disc.
    const Rect loop = paints[4].path.controlBounds();
    EXPECT_NEAR(loop.minX(), 0.7823 * 136, 1e-6);
    EXPECT_NEAR(loop.maxX(), 0.89408 * 136, 1e-6);
    EXPECT_NEAR(loop.minY(), 0.32049 * 41, 1e-6);
    EXPECT_NEAR(loop.maxY(), 0.57155 * 41, 1e-6);
    // Disabled wins over pressed.
    RecordingCanvas disabled;
    StyleKit::drawPlaysWithCorvelaneSmall(disabled, {0, 0, 35, 35}, true, false, true);
    EXPECT_EQ(disabled.paints()[0].colour, Colour::grey(0.431));
    EXPECT_EQ(disabled.paints()[2].path.subpathCount(), 2);
}

TEST(PlaysWithBadges, TheTicksCornerIsBevelledByItsMiterLimit)
{
    // At about 80 degrees a miter would reach 1.56 line widths past the corner; the limit of
    // 1.17 cuts it back to a bevel, so the point below the corner stays unpainted.
    const DrawingInfo& tick = *findDrawing("drawCertifiedTick");
    const QImage image = Testing::renderDrawingInFrame(tick, {}, {0, 0, 20, 20}, 20, 20, 8);
    const auto alpha = [&](double x, double y) { return image.pixelColor(int(x * 8), int((20 - y) * 8)).alpha(); };
    const double cx = 0.41816 * 20, cy = 0.30864 * 20;
    EXPECT_GT(alpha(cx, cy), 200) << "the corner itself";
    EXPECT_EQ(alpha(cx, cy - 0.8), 0) << "a miter's point";
    EXPECT_GT(alpha(cx, cy - 0.3), 100) << "the bevel";
}

}  // namespace TestFile_artwork_stylekit_LetteredMarksTest

namespace TestFile_artwork_stylekit_LetteredMarksTest {

TEST(OnboardingLogo, SnappedDiscAndBarAndTheLetteringsSpans)
{
    EXPECT_EQ(StyleKit::onboardingLogoDisc({0, 0, 186, 112}), (Rect{65.7, 57.95, 54.3, 54.3}));
    EXPECT_EQ(StyleKit::onboardingLogoDisc({0, 0, 186.5, 112.5}), (Rect{65.7, 57.95, 54.3, 55.3}));
    const Rect bar = StyleKit::onboardingLogoBar({0, 0, 186, 112});
    EXPECT_NEAR(bar.x, 86.45, 1e-9);
    EXPECT_NEAR(bar.y, 95.73, 1e-9);
    EXPECT_NEAR(bar.width, 20, 1e-9);
    EXPECT_NEAR(bar.height, 2.45, 1e-9);
    RecordingCanvas r;
    StyleKit::drawOnboarding10(r, {0, 0, 186, 112});
    const auto paints = r.paints();
    ASSERT_EQ(paints.size(), 5u);
    const Rect edition = paints[0].path.controlBounds(), name = paints[4].path.controlBounds();
    EXPECT_NEAR(edition.minX(), 0.31617 * 186, 0.2);
    EXPECT_NEAR(edition.maxX(), 0.68202 * 186, 0.2);
    EXPECT_NEAR(name.minX(), 0, 0.2);
    EXPECT_NEAR(name.maxX(), 0.99819 * 186, 0.2);
    EXPECT_EQ(paints[0].path.subpathCount(), Lettering::kOnboardingEdition.subpaths);
    EXPECT_EQ(paints[4].path.subpathCount(), 12) << "C O R V E L A N E with their counters";
    // The emblem's loop in its box.
    const Rect loop = paints[3].path.controlBounds();
    EXPECT_NEAR(loop.minX(), 0.4258 * 186, 1e-6);
    EXPECT_NEAR(loop.maxY(), 0.80649 * 112, 1e-6);
    EXPECT_EQ(paints[3].colour, (Colour{0.102, 0.11, 0.11, 1}));
}

}  // namespace TestFile_artwork_stylekit_LetteredMarksTest
