// SPDX-License-Identifier: GPL-3.0-or-later
// Where the file-quality window's spectrum plot draws its parts: the axis of each sample-rate
// family with its labels and captions, the large-font sizes, and where levels land.

#include "presenters/analysis/SpectrumPlotGeometry.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_analysis_SpectrumPlotGeometryTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Point = Audio::HdAnalyzerResult::BandwidthState::SpectrumValue;

TEST(SpectrumPlotGeometry, EachRateFamilyHasItsAxisLabelsAndCaptions)
{
    struct Case {
        std::uint64_t rate;
        double range;
        const char* first;
        const char* last;
        const char* limit1;
        const char* limit2;
    };
    std::vector<Case> cases;
    // A rate of 0 counts as one of the 44.1 kHz family; 32 kHz is of neither, so of 48 kHz's.
    for (std::uint64_t rate : {0, 44100, 88200, 176400, 352800}) cases.push_back({rate, 88200, "11.0 kHz", "77.2 kHz", "44.1", "88.2"});
    for (std::uint64_t rate : {32000, 48000, 96000, 192000}) cases.push_back({rate, 96000, "12 kHz", "84 kHz", "48", "96"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto g = spectrumPlotGeometry(436, 214.5, c.rate, false, 9, 11, {}, "en_US");
        EXPECT_EQ(g.frequencyRange, c.range);
        ASSERT_EQ(g.frequencyLabels.size(), 7u);
        EXPECT_EQ(g.frequencyLabels.front().text, c.first);
        EXPECT_EQ(g.frequencyLabels.back().text, c.last);
        EXPECT_NE(g.frequencyLimit1.text.find(c.limit1), std::string::npos) << g.frequencyLimit1.text;
        EXPECT_NE(g.frequencyLimit2.text.find(c.limit2), std::string::npos) << g.frequencyLimit2.text;
        // Seven frequency lines (none at the right edge) and six level lines.
        EXPECT_EQ(g.grid.size(), 13u);
        // The areas: up to a quarter and a half of the range across, to -96 and -144 dB down.
        EXPECT_DOUBLE_EQ(g.area16.width, 100);
        EXPECT_DOUBLE_EQ(g.area24.width, 200);
        EXPECT_DOUBLE_EQ(g.area16.height, 0.64 * 200);
        EXPECT_DOUBLE_EQ(g.area24.height, 0.96 * 200);
    }
}

TEST(SpectrumPlotGeometry, LevelsRunFromTheTopDownToTheAxisAndTheLargeFontWidensTheMargins)
{
    const std::vector<Point> points{{0, 0}, {48000, -150}, {96000, -75}, {120000, 10}};
    struct Case {
        bool large;
        double left;
        double bottom;
    };
    for (const Case& c : {Case{false, 36, 14.5}, Case{true, 44, 17}}) {
        SCOPED_TRACE(c.large);
        const double width = 500, height = 300;
        const auto g = spectrumPlotGeometry(width, height, 48000, c.large, 10, 14, points, "en_US");
        const double yb = height - c.bottom;
        EXPECT_DOUBLE_EQ(g.background.x, c.left);
        EXPECT_DOUBLE_EQ(g.background.height, yb);
        ASSERT_EQ(g.curve.size(), points.size());
        // 0 dB on the top edge, -150 dB on the axis, the middle of the range half way across.
        EXPECT_DOUBLE_EQ(g.curve[0].x, c.left);
        EXPECT_DOUBLE_EQ(g.curve[0].y, 0);
        EXPECT_DOUBLE_EQ(g.curve[1].x, c.left + (width - c.left) / 2);
        EXPECT_DOUBLE_EQ(g.curve[1].y, yb);
        EXPECT_DOUBLE_EQ(g.curve[2].y, yb / 2);
        // Beyond the range and above 0 dB the point lies outside the plot; only the view clips.
        EXPECT_GT(g.curve[3].x, width);
        EXPECT_LT(g.curve[3].y, 0);
        // The level labels read -25dB to -150dB, the last on the bottom axis.
        ASSERT_EQ(g.levelLabels.size(), 6u);
        EXPECT_EQ(g.levelLabels.front().text, "-25dB");
        EXPECT_EQ(g.levelLabels.back().text, "-150dB");
        EXPECT_DOUBLE_EQ(g.levelLabels.back().at.y + 10, yb);
    }
}

TEST(SpectrumPlotGeometry, TheDecimalSeparatorIsTheLocales)
{
    const auto g = spectrumPlotGeometry(436, 214.5, 44100, false, 9, 11, {}, "de_DE");
    EXPECT_EQ(g.frequencyLabels.front().text, "11,0 kHz");
    EXPECT_EQ(g.frequencyLabels[1].text, "22,1 kHz");
}

}  // namespace TestFile_presenters_analysis_SpectrumPlotGeometryTest
