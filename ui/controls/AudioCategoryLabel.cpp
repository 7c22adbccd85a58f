// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/AudioCategoryLabel.h"

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

void AudioCategoryLabel::setStringValue(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

const QFont& AudioCategoryLabel::labelFont()
{
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPointSizeF(pointSizeFor(14));
        return f;
    }();
    return font;
}

QSizeF AudioCategoryLabel::intrinsicSize() const
{
    const QSizeF t = measuredText(labelFont(), m_text);
    return {t.height(), t.width() + 10};
}

QSize AudioCategoryLabel::sizeHint() const
{
    const QSizeF s = intrinsicSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QRectF AudioCategoryLabel::lineRect(const QRectF& bounds)
{
    if (!(bounds.height() > 60)) return {};
    return {bounds.x() + bounds.width() / 2, bounds.y() + 30, 1, bounds.height() - 60};
}

QColor AudioCategoryLabel::lineColour()
{
    return qColor(Theme::darkModeEnabled() ? Artwork::StyleKit::highlightBlue() : Artwork::StyleKit::settingsLine_dark());
}

QColor AudioCategoryLabel::patchColour()
{
    return Theme::darkModeEnabled() ? qColor(Artwork::StyleKit::mainViewBg_dark()) : QColor(Qt::white);
}

void AudioCategoryLabel::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    const QRectF line = lineRect(bounds);
    if (!line.isEmpty()) p.fillRect(line, lineColour());
    p.save();
    const QFont& font = labelFont();
    const QSizeF t = measuredText(font, m_text);
    // The text in the middle of the part shown, kept inside the label: centred on the whole
    // label, a label taller than the page's view showed a cut part of its text, or none.
    // (The view draws in y-up space: the part shown is measured from the label's bottom.)
    double middle = bounds.center().y();
    const QRect shown = visibleRegion().boundingRect();
    if (!shown.isEmpty() && shown.height() < height()) {
        const double shownMiddle = bounds.height() - (shown.top() + shown.height() / 2.0);
        middle = std::clamp(shownMiddle, t.width() / 2 + 5, std::max(t.width() / 2 + 5, bounds.height() - t.width() / 2 - 5));
    }
    // A quarter turn counter-clockwise in y-up terms about that point: the text reads upwards.
    p.translate(QPointF(bounds.center().x(), middle));
    p.rotate(90);
    p.translate(-bounds.center());
    const QRectF patch((bounds.width() - t.width()) / 2, (bounds.height() - t.height()) / 2, t.width(), t.height());
    p.fillRect(patch, patchColour());
    p.setPen(Theme::darkModeEnabled() ? Qt::white : Qt::black);
    drawTextUp(p, font, m_text, patch.x(), patch.y() + patch.height() - QFontMetricsF(font).ascent());
    p.restore();
}

void AudioCategoryLabel::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    // A scrolled view moves the label without telling it: its text follows the part shown.
    if (m_followsScrolling) return;
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
            QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
            m_followsScrolling = true;
            return;
        }
}

}  // namespace Corvelane::Ui
