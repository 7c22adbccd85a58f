// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SignalAuditButton.h"

#include "presenters/pages/SmallControlsGeometry.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Corvelane::Ui {

namespace {

// Sizes and paints a push button that carries a title and a logo. paintEvent measures the title,
// lets the layout function place everything in y-up points, then fills the background before the
// title and logo so that it does not cover them. The enabled and pressed states choose the title's
// colour and are handed to the logo's drawing too.
Theme::Colour themeColourOf(Controller::SignalAuditTitleColour colour)
{
    switch (colour) {
    case Controller::SignalAuditTitleColour::text: return Theme::Colour::text;
    case Controller::SignalAuditTitleColour::control: return Theme::Colour::control;
    case Controller::SignalAuditTitleColour::controlDisabled: return Theme::Colour::controlDisabled;
    }
    // A value that matches no case ends here, so the function returns a colour whatever it is
    // given.
    return Theme::Colour::control;
}

}  // namespace

SignalAuditButton::SignalAuditButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

QSize SignalAuditButton::sizeHint() const
{
    // The toolkit's own width for the title, its margin given to the logo.
    const auto size = Controller::signalAuditButtonSize(QPushButton::sizeHint().width(), Theme::largeFontEnabled());
    // Rounded up, since a widget's size is whole points and rounding down could cut the content:
    // 90.2 becomes 91.
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void SignalAuditButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    // An empty title counts as 0 × 0; the font's height alone would otherwise give the layout a
    // title box with nothing in it.
    const Controller::FieldSize titleSize =
        text().isEmpty() ? Controller::FieldSize{} : Controller::FieldSize{metrics.horizontalAdvance(text()), metrics.height()};
    // The descent is negated because the bottom of the text lies below the baseline, which is a
    // negative offset when y grows upwards.
    const auto layout = Controller::signalAuditButtonLayout({0, 0, double(width()), double(height())}, titleSize,
                                                            -metrics.descent());
    // The layout counts y up from the bottom edge, as the artwork does.
    painter.save();
    beginUpSpace(painter, height(), false);
    QPainterPath back;
    back.addRoundedRect(QRectF(layout.fill.x, layout.fill.y, layout.fill.width, layout.fill.height), layout.cornerRadius,
                        layout.cornerRadius);
    painter.fillPath(back, qColor(Theme::Colour::settingsBackground));
    if (!text().isEmpty()) {
        painter.setPen(qColor(themeColourOf(Controller::signalAuditTitleColour(isEnabled(), isDown()))));
        // The top of the title's box less the ascent is the baseline: a box at y 6, 16 high, with
        // an ascent of 12 gives 10.
        drawTextUp(painter, font(), text(), layout.title.x, layout.title.y + layout.title.height - metrics.ascent());
    }
    drawFace(painter, {"drawSignalAuditLogo",
                       {layout.logo.x, layout.logo.y, layout.logo.width, layout.logo.height},
                       {Theme::darkModeEnabled(), isEnabled(), isDown()}});
    // Ends the y-up space, so the focus ring is drawn in the widget's own coordinates.
    painter.restore();
    drawFocusRingIfFocused(painter, *this);
}

}  // namespace Corvelane::Ui
