// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/UnderlinedButton.h"

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace Corvelane::Ui {

// Paints its own text as a link, while QAbstractButton supplies the pressing and clicking. The
// font and colour are worked out at each use, so a theme switch needs no stored state refreshed,
// only a repaint. The size hint measures the title on one line; painting wraps it to the actual
// width.
UnderlinedButton::UnderlinedButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QFont UnderlinedButton::titleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(14);
    font.setItalic(true);
    font.setUnderline(true);
    return font;
}

QColor UnderlinedButton::titleColour() const
{
    if (isDown()) return qColor(Artwork::StyleKit::highlightBlue());
    return Theme::darkModeEnabled() ? QColor(Qt::white) : QColor(Qt::black);
}

QSize UnderlinedButton::sizeHint() const
{
    const QRectF bounds = QFontMetricsF(titleFont()).boundingRect(text());
    // Rounded up so that a width of 50.2 asks for 51 and the last fraction is not lost.
    return {int(std::ceil(bounds.width())), int(std::ceil(bounds.height()))};
}

void UnderlinedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setFont(titleFont());
    painter.setPen(titleColour());
    const QRect measured =
        QFontMetrics(titleFont()).boundingRect(QRect(0, 0, width(), 100000), Qt::TextWordWrap, text());
    // A title taller than the button starts above it: 34 in a height of 20 starts at -7, and the
    // clip cuts both ends evenly.
    painter.drawText(QRect(0, (height() - measured.height()) / 2, width(), measured.height()), Qt::TextWordWrap, text());
}

void UnderlinedButton::changeEvent(QEvent* event)
{
    // No hand over a button that does nothing.
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) setCursor(Qt::PointingHandCursor);
        else unsetCursor();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace Corvelane::Ui
