// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/SmallControlsGeometry.h"

namespace Corvelane::Controller {

// Works out sizes, rectangles and colour choices for small controls from the arguments alone,
// keeping no state, so equal input gives equal drawing. Text measuring and truncation come in as
// callbacks.
FieldSize signalAuditButtonSize(double intrinsicTitleWidth, bool largeFont)
{
    const double height = largeFont ? 34.0 : 28.0;
    return {intrinsicTitleWidth - 21.5 + kSignalAuditLogoRatio * height, height};
}

SignalAuditLayout signalAuditButtonLayout(const FieldRect& bounds, FieldSize titleSize, double descender)
{
    SignalAuditLayout layout;
    layout.fill = bounds;
    layout.title = {12.0, bounds.y + 1.0 + (bounds.height - (titleSize.height + descender)) * 0.5,
                    bounds.width - 24.0, titleSize.height};
    // The logo's area after the title, inset by 3.5 above and below; the logo keeps that
    // height and its own ratio.
    const double logoHeight = bounds.height - 4.0 - 2 * 3.5;
    // A height of 28 gives a logo 17 high, with 5.5 free above and below. At 11 or less no logo
    // height remains.
    layout.logo = {22.0 + titleSize.width, bounds.y + 2.0 + 3.5, kSignalAuditLogoRatio * logoHeight, logoHeight};
    return layout;
}

// Disabled wins over highlighted.
SignalAuditTitleColour signalAuditTitleColour(bool enabled, bool highlighted)
{
    if (!enabled) return SignalAuditTitleColour::controlDisabled;
    return highlighted ? SignalAuditTitleColour::text : SignalAuditTitleColour::control;
}

// Highlighting is passed on inverted, unlike in transportHistoryDrawing(). Insets of 8 on each
// side turn 30 by 30 into 14 by 14.
DisclosureDrawing albumGroupDisclosure(const FieldRect& bounds, bool highlighted, int state)
{
    return {{bounds.x + 8.0, bounds.y + 8.0, bounds.width - 16.0, bounds.height - 16.0}, !highlighted, state == 1};
}

DisclosureDrawing transportHistoryDrawing(const FieldRect& bounds, bool highlighted, int state)
{
    return {bounds, highlighted, state == 1};
}

// The text is cut first and then measured, so the centring fits what is drawn. Without a measuring
// function the height is 0 and the rectangle lies on the frame's middle line.
TableButtonTitle tableButtonTitle(const FieldRect& frame, const std::string& title, bool highlighted,
                                  const TruncateText& truncate, const std::function<double(const std::string&)>& measureHeight)
{
    TableButtonTitle drawn;
    drawn.text = truncate ? truncate(title, frame.width) : title;
    const double height = measureHeight ? measureHeight(drawn.text) : 0.0;
    drawn.rect = {frame.x, frame.y + (frame.height - height) * 0.5, frame.width, height};
    drawn.primaryColour = highlighted;
    return drawn;
}

}  // namespace Corvelane::Controller
