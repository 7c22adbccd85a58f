// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SliderGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Corvelane::Ui {

// Turns pointer positions into values, and values into the rectangles, columns and angles the
// sliders draw. The functions keep no state and check for an empty range before dividing by it;
// only KnobTurn remembers anything, and its begin must come before the first drag. The waveform
// takes two steps: waveformColumns prepares the y pairs, and waveformSpan says how many columns to
// draw as played and in all.
double sliderValueAt(const Artwork::Rect& bar, double x, double minimum, double maximum)
{
    // Written as negated comparisons so that a NaN bound or width also ends here.
    if (!(maximum > minimum) || !(bar.width > 0)) return minimum;
    const double fraction = std::clamp((x - bar.x) / bar.width, 0.0, 1.0);
    return minimum + fraction * (maximum - minimum);
}

double waveformValue(const std::vector<std::pair<double, double>>& table, std::size_t index)
{
    if (index / 2 >= table.size()) return 0;
    const auto& pair = table[index / 2];
    return index % 2 == 0 ? pair.first : pair.second;
}

std::vector<double> waveformColumns(const std::vector<std::pair<double, double>>& table, const Artwork::Rect& bar,
                                    double scale, double amplitude, bool flipped)
{
    std::vector<double> columns;
    if (!(scale > 0) || !(bar.width > 0)) return columns;
    const double middle = bar.y + bar.height / 2;
    // Amplitude values per device column: a bar 500 wide at scale 2 has 1000 columns of 20 values,
    // or 10 pairs, each.
    const double slice = double(kWaveformValues) / (bar.width * scale);
    const std::size_t available = std::min(kWaveformValues, table.size() * 2);
    columns.reserve(std::size_t(std::ceil(bar.width * scale)) * 2);
    for (std::size_t k = 0; bar.x + double(k) / scale < bar.x + bar.width; ++k) {
        const auto first = std::size_t(std::floor(double(k) * slice));
        // The end is worked out as the next column's first is, so neighbouring columns neither
        // skip nor share values. Past the end of a short table the loop does not run, and both y
        // values fall on the middle line.
        const auto end = std::min(std::size_t(std::floor(double(k + 1) * slice)), available);
        double lo = 0, hi = 0;
        for (std::size_t i = first; i < end; ++i) {
            const double v = waveformValue(table, i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (flipped) {
            // Flipping swaps the order as well, so for a positive amplitude the smaller y still
            // comes first. With middle 10, amplitude 8, lo -0.5 and hi 1 the pair is 2, 14 here
            // and 6, 18 below.
            columns.push_back(middle - hi * amplitude);
            columns.push_back(middle - lo * amplitude);
        } else {
            columns.push_back(middle + lo * amplitude);
            columns.push_back(middle + hi * amplitude);
        }
    }
    return columns;
}

Artwork::Rect positionKnobRect(const Artwork::Rect& view, const Artwork::Rect& bar, double value, double minimum,
                               double maximum)
{
    Artwork::Rect knob{bar.x, 0, 4, view.height / 2};
    knob.y = view.y + (view.height - knob.height) / 2;
    // At 50 of 0 to 100 on a bar 200 wide the left edge is 100 - 4 = 96 from the start; at 1 it
    // would be -2, so it is held at 0.
    if (maximum - minimum > 0) knob.x = bar.x + std::max(0.0, (value - minimum) * bar.width / (maximum - minimum) - 4);
    return knob;
}

PlainBar plainPositionBar(const Artwork::Rect& r, double value, double maximum, const PositionLoadStatus& status)
{
    using Theme::Colour;
    PlainBar bar;
    // Set before the check of the maximum, so a bar without fills still has its end colour.
    bar.leftEnd = value > 0 ? Colour::transportPlayPosition : Colour::transportPositionBarFrame;
    if (!(maximum > 0)) return bar;
    const double top = r.y + r.height / 2 - kPositionBarThickness / 2;
    // Maps a stretch in value units to points, counting from 0 at the left. With a maximum of 1000
    // on 500 points, 200 to 400 starts 100 points in and is 100 wide.
    const auto fill = [&](double a, double b, Colour colour, double alpha = 1) {
        bar.fills.push_back({{r.x + a * r.width / maximum, top, (b - a) * r.width / maximum, kPositionBarThickness},
                             colour,
                             alpha});
    };
    const BufferLoadStatus& first = status.buffers[0];
    // A complete first buffer with an end of 0 is drawn as loaded over the whole bar, with the
    // played part on top.
    if (first.complete && first.last == 0) {
        fill(0, maximum, Colour::transportLoadedBar);
        fill(0, value, Colour::transportPlayedBar);
        return bar;
    }
    // A faint played part goes down first; the buffers' ranges are then painted over it at full
    // strength.
    fill(0, value, Colour::transportPlayedBar, 0.4);
    for (const BufferLoadStatus& buffer : status.buffers) {
        if (buffer.last == 0) continue;
        const auto a = double(buffer.first), e = double(buffer.last);
        // For a buffer of 100 to 300, a value of 200 splits it into played 100 to 200 and loaded
        // 200 to 300. From 300 on it is all played, and up to 100 all loaded.
        if (value > a && value >= e) {
            fill(a, e, Colour::transportPlayedBar);
        } else if (value > a) {
            fill(value, e, Colour::transportLoadedBar);
            fill(a, value, Colour::transportPlayedBar);
        } else {
            fill(a, e, Colour::transportLoadedBar);
        }
    }
    return bar;
}

WaveformSpan waveformSpan(std::size_t columns, double width, double scale, double value, double minimum,
                          double maximum)
{
    if (!(maximum > 0) || maximum - minimum == 0 || !(scale > 0) || columns == 0) return {};
    const double played = std::floor(width * scale * (value - minimum) / (maximum - minimum));
    const double drawn = std::floor(width * scale);
    // Negative counts must become 0 before the cast, as converting a negative double to an
    // unsigned type is undefined.
    const auto limit = [columns](double n) { return n <= 0 ? std::size_t(0) : std::min(columns, std::size_t(n)); };
    return {limit(played), limit(drawn)};
}

double volumeAfterWheel(double value, double angleDeltaY, bool fine, double minimum, double maximum)
{
    // Qt's positive delta is a wheel turned away from the user, which raises the volume (the
    // opposite sign of a scroll delta whose positive value moves the content down).
    const double direction = std::clamp(angleDeltaY / 120.0, -2.0, 2.0);
    // One notch of 120 takes 0.5 to 0.55, or to 0.505 when fine; a jump of 600 counts as two
    // notches and gives 0.6.
    const double next = value + direction * (fine ? 0.005 : 0.05);
    // The inner max keeps the clamp's bounds in order; a reversed range then gives the minimum.
    return std::clamp(next, minimum, std::max(minimum, maximum));
}

Artwork::Rect volumeBarRect(const Artwork::Rect& view)
{
    return {view.x, view.y + view.height / 2 - 1.5, view.width, 3};
}

Artwork::Rect volumeKnobRect(const Artwork::Rect& bar, double value, double minimum, double maximum)
{
    Artwork::Rect knob{bar.x, bar.y + bar.height / 2 - 5, 10, 10};
    if (maximum - minimum > 0) knob.x = bar.x + std::max(0.0, (value - minimum) * bar.width / (maximum - minimum) - 10);
    return knob;
}

double volumeBarFill(double width, double barValue, double minimum, double maximum)
{
    // A bar value of minus infinity or NaN gives no fill instead of reaching the arithmetic.
    if (!(maximum - minimum > 0) || !std::isfinite(barValue)) return 0;
    return std::clamp((barValue - minimum) / (maximum - minimum), 0.0, 1.0) * width;
}

double knobRotationDegrees(double value, double minimum, double maximum)
{
    if (!(maximum - minimum > 0)) return 60;
    // The whole range spans 300 degrees, so the middle value gives 60 - 150 = -90.
    return (minimum - value) * 300 / (maximum - minimum) + 60;
}

double pointerAngleDegrees(Artwork::Point pointer, Artwork::Point centre)
{
    constexpr double toDegrees = 180 / std::numbers::pi;
    const double dy = pointer.y - centre.y;
    // Above the centre the angle is negative, with straight up at -90; the other branch gives 90
    // for straight down. The two meet on the left with a jump between 180 and -180, which drag
    // makes up for.
    if (dy > 0) return std::atan2(-dy, pointer.x - centre.x) * toDegrees;
    return std::atan2(dy, centre.x - pointer.x) * toDegrees + 180;
}

void KnobTurn::begin(Artwork::Point pointer, Artwork::Point centre, double value)
{
    m_centre = centre;
    m_beginValue = value;
    m_initialAngle = m_previousAngle = pointerAngleDegrees(pointer, centre);
}

double KnobTurn::drag(Artwork::Point pointer, double minimum, double maximum)
{
    const double angle = pointerAngleDegrees(pointer, m_centre);
    if (angle - m_previousAngle > 180) m_initialAngle += 360;
    // Going from 170 to -170 moves a start angle of 170 to -190, so the turn counts as 20 degrees,
    // not -340. This relies on the pointer moving less than half a turn between two calls.
    if (m_previousAngle - angle > 180) m_initialAngle -= 360;
    m_previousAngle = angle;
    // Counted from the value at the press, not the last result: after turning past an end, the
    // pointer must come back by the same amount before the value moves.
    return std::clamp(m_beginValue + (angle - m_initialAngle) / 300, minimum, std::max(minimum, maximum));
}

}  // namespace Corvelane::Ui
