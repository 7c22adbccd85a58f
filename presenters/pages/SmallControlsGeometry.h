// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The geometry and drawn states of the page's small controls, as pure values the toolkit
// draws: the audio-quality analysis button (its title followed by the feature's logo), the
// disclosure button of an album group, the table's button cell and the history and alert
// buttons. Any thread.

#include "controller/app/FilledTextFieldGeometry.h"

#include <functional>
#include <string>

namespace Corvelane::Controller {

// The analysis logo's width to its height.
inline constexpr double kSignalAuditLogoRatio = 67.0 / 14.0;

// The analysis button's natural size: the toolkit's own width for the title (with its 21.5
// points of margin replaced by the logo), 34 points high with the large font, else 28.
FieldSize signalAuditButtonSize(double intrinsicTitleWidth, bool largeFont);

// One drawing of the analysis button in `bounds`: the background fill (corners of 2), the
// title and the logo. `titleSize` is the title's measured size (zero without one),
// `descender` the font's (negative below the baseline).
struct SignalAuditLayout {
    FieldRect fill;
    double cornerRadius = 2;
    FieldRect title;
    FieldRect logo;
    bool operator==(const SignalAuditLayout&) const = default;
};
SignalAuditLayout signalAuditButtonLayout(const FieldRect& bounds, FieldSize titleSize, double descender);

// The title's colour: the text colour while pressed, the control colour otherwise, the
// disabled one when the button is off.
enum class SignalAuditTitleColour { text, control, controlDisabled };
SignalAuditTitleColour signalAuditTitleColour(bool enabled, bool highlighted);

// The disclosure drawing of an album group: the bounds inset by 8 on every side; it is drawn
// "pressed" while the cell is not highlighted (the artwork's own convention) and active while
// the button is on (state 1).
struct DisclosureDrawing {
    FieldRect frame;
    bool pressed = false;
    bool active = false;
    bool operator==(const DisclosureDrawing&) const = default;
};
DisclosureDrawing albumGroupDisclosure(const FieldRect& bounds, bool highlighted, int state);

// The history button's drawing: the whole bounds, pressed while highlighted, active while on.
DisclosureDrawing transportHistoryDrawing(const FieldRect& bounds, bool highlighted, int state);

// The table button cell: its bezel fill (corners of 2.5) and its title, shortened to the
// frame's width (an ellipsis replaces the cut part) and centred vertically; its colour is the
// text colour while highlighted, the secondary one otherwise; without a font of its own the
// system font of 12 points. `measureHeight` gives the shortened title's height for the
// frame's width.
struct TableButtonTitle {
    std::string text;
    FieldRect rect;
    bool primaryColour = false;
    double fallbackFontSize = 12;
    bool operator==(const TableButtonTitle&) const = default;
};
inline constexpr double kTableButtonCornerRadius = 2.5;
TableButtonTitle tableButtonTitle(const FieldRect& frame, const std::string& title, bool highlighted,
                                  const TruncateText& truncate, const std::function<double(const std::string&)>& measureHeight);

}  // namespace Corvelane::Controller
