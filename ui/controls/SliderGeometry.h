// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the transport's sliders, free of the toolkit: where the bar and the knob
// sit, the waveform's columns, the fills of the plain position bar, the volume wheel's step and
// the rotating knob's turn. Rectangles are in points, y growing upwards. Any thread.

#include "artwork/draw/Geometry.h"
#include "presenters/theme/Palette.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

// The value under the pointer's x over the bar, limited to [minimum, maximum].
double sliderValueAt(const Artwork::Rect& bar, double x, double minimum, double maximum);

// --- the position slider ---

// One track buffer's loaded range, in frames; an end of 0 has nothing to show.
struct BufferLoadStatus {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool complete = false;
    bool operator==(const BufferLoadStatus&) const = default;
};
// Element 0 the playing buffer, element 1 the other one.
struct PositionLoadStatus {
    BufferLoadStatus buffers[2];
    bool operator==(const PositionLoadStatus&) const = default;
};

// How many amplitude values the waveform has across the whole track: 10,000 {min, max} pairs
// read as one sequence.
inline constexpr std::size_t kWaveformValues = 20000;

// The waveform's amplitude value at `index` of the sequence (pairs read min then max); 0
// outside the table.
double waveformValue(const std::vector<std::pair<double, double>>& table, std::size_t index);

// Two y coordinates per device-pixel column across `bar`, for a backing scale `scale`, the
// amplitudes scaled by `amplitude` about the middle line; empty when the scale is not above 0.
// Every column's envelope includes 0.
std::vector<double> waveformColumns(const std::vector<std::pair<double, double>>& table, const Artwork::Rect& bar,
                                    double scale, double amplitude, bool flipped);

// The 4-point knob whose right edge sits on the value and never starts left of the bar, half
// the view's height, centred in the view.
Artwork::Rect positionKnobRect(const Artwork::Rect& view, const Artwork::Rect& bar, double value, double minimum,
                               double maximum);

// One filled rectangle of the plain bar.
struct BarFill {
    Artwork::Rect rect;
    Theme::Colour colour;
    double alpha = 1;
    bool operator==(const BarFill&) const = default;
};
// The plain bar over `r`: the colour of its left end and the fills, in drawing order. Nothing is
// filled while the maximum is not above 0.
struct PlainBar {
    Theme::Colour leftEnd = Theme::Colour::transportPositionBarFrame;
    std::vector<BarFill> fills;
};
inline constexpr double kPositionBarThickness = 3;
PlainBar plainPositionBar(const Artwork::Rect& r, double value, double maximum, const PositionLoadStatus& status);

// How many prepared columns the waveform draws in the played colour, and how many in all.
struct WaveformSpan {
    std::size_t played = 0;
    std::size_t drawn = 0;
    bool operator==(const WaveformSpan&) const = default;
};
WaveformSpan waveformSpan(std::size_t columns, double width, double scale, double value, double minimum,
                          double maximum);

// --- the volume controls ---

// The wheel's new value: the direction is the negated angle in notches (120 a notch), limited
// to ±2, times a step of 0.005 (`fine`) or 0.05, limited to the range.
double volumeAfterWheel(double value, double angleDeltaY, bool fine, double minimum, double maximum);
// The 3-point bar across the view, centred vertically.
Artwork::Rect volumeBarRect(const Artwork::Rect& view);
// The 10 × 10 knob whose right edge sits on the value.
Artwork::Rect volumeKnobRect(const Artwork::Rect& bar, double value, double minimum, double maximum);
// The width of the filled part of the bar for `barValue`: the fraction of the range, limited to
// 0..1 (nothing for an empty range).
double volumeBarFill(double width, double barValue, double minimum, double maximum);

// Degrees the knob's picture turns counter-clockwise: 60 at the minimum, −240 at the maximum.
double knobRotationDegrees(double value, double minimum, double maximum);
// The pointer's angle around the centre in degrees, measured clockwise from the positive x
// direction, y growing upwards.
double pointerAngleDegrees(Artwork::Point pointer, Artwork::Point centre);

// One drag of the rotating knob: a fixed change of 1/300 per degree whatever the range,
// carried across the ±180° line without a jump.
class KnobTurn {
public:
    void begin(Artwork::Point pointer, Artwork::Point centre, double value);
    // The value for the pointer now, limited to the range.
    double drag(Artwork::Point pointer, double minimum, double maximum);

private:
    Artwork::Point m_centre;
    double m_beginValue = 0;
    double m_initialAngle = 0;
    double m_previousAngle = 0;
};

}  // namespace Corvelane::Ui
