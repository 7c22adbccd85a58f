// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/analysis/SpectrumPlotGeometry.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/icu/IcuNumberSymbols.h"

#include <cstdio>

namespace Corvelane::Controller {

// Computes every position in the spectrum plot from two linear scales: frequency runs from 0 at
// the left axis to frequencyRange at the right edge, and level from 0 dB at the top to -150 dB at
// the bottom axis. The shaded areas, grid, captions and curve share these scales and so line up
// with each other. The font size changes only margins and text offsets.
SpectrumPlotGeometry spectrumPlotGeometry(double width, double height, std::uint64_t fileSampleRate, bool largeFont,
                                          double ascent, double labelHeight,
                                          const std::vector<Audio::HdAnalyzerResult::BandwidthState::SpectrumValue>& spectrum,
                                          const std::string& localeId)
{
    SpectrumPlotGeometry g;
    // A rate of 0 counts as one of the 44.1 kHz family.
    const bool family441 = fileSampleRate % 44100 == 0;
    g.frequencyRange = family441 ? 88200.0 : 96000.0;
    // An eighth of the range, 11025 Hz or 12000 Hz. The loop below draws seven lines, as the
    // eighth would fall on the right edge.
    const double step = g.frequencyRange / 8;
    const double left = largeFont ? 44 : 36;
    const double bottomMargin = largeFont ? 17 : 14.5;
    const double L = left;
    const double R = width;
    const double T = 0;
    const double Yb = height - bottomMargin;
    // Points per hertz, and d points per decibel. In the small font a 516 by 314.5 view at 48 kHz
    // has L = 36 and Yb = 300, so s = 0.005 and d = 2.
    const double s = (R - L) / g.frequencyRange;
    const double d = Yb / 150;

    g.background = {L, T, R - L, Yb - T};
    // Four steps are half the range, 48 kHz in the 96 kHz case, and 0.96 of 150 dB is 144 dB. The
    // 16-bit area likewise reaches 24 kHz and 96 dB.
    g.area24 = {L, T, 4 * step * s, 0.96 * Yb};
    g.area16 = {L, T, 2 * step * s, 0.64 * Yb};
    g.axes = {{L, T}, {L, Yb}, {R, Yb}};

    const std::string separator = Platform::icuDecimalSeparator(localeId);
    const double e = largeFont ? 3 : 1;
    for (int i = 1; i <= 7; ++i) {
        const double x = L + i * step * s;
        g.grid.push_back({{x, T}, {x, Yb + 2}});
        char text[32];
        if (family441) {
            // The first line of the 44.1 kHz family reads "11.0 kHz"; the other family has whole
            // kilohertz, 12 to 84, so its cast drops nothing.
            std::snprintf(text, sizeof text, "%.1f kHz", double(static_cast<float>(i * step) * 0.001f));
        } else {
            std::snprintf(text, sizeof text, "%u kHz", static_cast<unsigned>(i * step / 1000));
        }
        std::string label = text;
        // snprintf writes "." whatever the C locale is; the user's locale decides.
        if (const auto point = label.find('.'); point != std::string::npos) label.replace(point, 1, separator);
        g.frequencyLabels.push_back({label, {x, height - labelHeight + e}});
    }
    // n counts decibels below zero: with d = 2 the -25 dB line lies at y = 50, and the last, at
    // 150, falls on the bottom axis.
    for (int n = 25; n <= 150; n += 25) {
        const double y = T + n * d;
        g.grid.push_back({{L - 2, y}, {R, y}});
        g.levelLabels.push_back({std::to_string(-n) + "dB", {L - 5, y - ascent}});
    }

    g.limit16 = Util::localizedString("AudioFileHdAnalyzer16bitLimit");
    g.limit24 = Util::localizedString("AudioFileHdAnalyzer24bitLimit");
    // Two thirds of Yb is the -100 dB level, just under the 16-bit area's lower edge: 200 against
    // 192 when Yb is 300.
    g.limit16At = {L + 8, 2.0 / 3.0 * Yb - (largeFont ? ascent / 2 : 0)};
    g.limit24At = {L + 8, 0.96 * Yb - (largeFont ? ascent / 2 + 1 : 2)};
    const std::string format = Util::localizedString("AudioFileHdAnalyzerFreqLimit");
    const double yc = largeFont ? 8 - ascent : 4;
    // The caption names a sample rate but stands at half of it, the highest frequency that rate
    // can hold. Its box starts 4 points right of the 16-bit area and, being 4 narrower than two
    // steps, ends at the 24-bit area's edge; the second box ends at the right edge in the same
    // way.
    g.frequencyLimit1 = {Audio::fillHdAnalyzerFormat(format, family441 ? "44.1" : "48"),
                         {L + 4 + 2 * step * s, yc, 2 * step * s - 4, Yb / 2 - 4}};
    g.frequencyLimit2 = {Audio::fillHdAnalyzerFormat(format, family441 ? "88.2" : "96"),
                         {L + 4 + 4 * step * s, yc, 4 * step * s - 4, Yb / 2 - 4}};

    g.curve.reserve(spectrum.size());
    // The height reduces to -levelDb * d: with Yb = 300 and d = 2, -96 dB gives 300 - 54 * 2 =
    // 192, the lower edge of the 16-bit area.
    for (const auto& point : spectrum)
        g.curve.push_back({L + point.frequencyHz * s, Yb + (-150.0 - point.levelDb) * d});
    return g;
}

}  // namespace Corvelane::Controller
