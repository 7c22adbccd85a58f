// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the spectrum plot of the file-quality window draws each of its parts, in points with
// y growing downwards from the view's top-left corner: the plot's background, the shaded
// areas a 16-bit / 48 kHz and a 24-bit / 96 kHz recording can fill, the axes, the grid and
// its labels, the captions and the measured curve. Any thread.

#include "controller/analysis/HdAnalyzer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct PlotRect {
    double x = 0, y = 0, width = 0, height = 0;
};
struct PlotPoint {
    double x = 0, y = 0;
};
struct PlotLine {
    PlotPoint from, to;
};
// A grid line's label: a frequency one has its top centre at `at`, a level one its top right
// corner (its baseline then lies on its line).
struct PlotLabel {
    std::string text;
    PlotPoint at;
};
// A caption wrapped in a box.
struct PlotCaption {
    std::string text;
    PlotRect box;
};

struct SpectrumPlotGeometry {
    // The frequency at the right edge: 88200 Hz for the 44.1 kHz family, else 96000 Hz.
    double frequencyRange = 96000;
    PlotRect background, area24, area16;
    // From the top-left corner down and then right, as one path.
    std::vector<PlotPoint> axes;
    std::vector<PlotLine> grid;
    std::vector<PlotLabel> frequencyLabels, levelLabels;
    // The bit-depth captions' top-left corners.
    PlotPoint limit16At, limit24At;
    std::string limit16, limit24;
    PlotCaption frequencyLimit1, frequencyLimit2;
    // The measured points in their order; empty draws no curve.
    std::vector<PlotPoint> curve;
};

// The plot of `spectrum` measured from a file of `fileSampleRate` in a view of `width` by
// `height`, with labels of `ascent` and `labelHeight` (the label font's) and the large-font
// sizes when `largeFont`. Texts in the interface language, decimals in `localeId`'s separator.
SpectrumPlotGeometry spectrumPlotGeometry(double width, double height, std::uint64_t fileSampleRate, bool largeFont,
                                          double ascent, double labelHeight,
                                          const std::vector<Audio::HdAnalyzerResult::BandwidthState::SpectrumValue>& spectrum,
                                          const std::string& localeId);

}  // namespace Corvelane::Controller
