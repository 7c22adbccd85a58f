// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/TitledBox.h"

#include "ui/controls/ArtworkButtons.h"
#include "ui/kit/ThemeAdapters.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <cmath>

namespace Corvelane::Ui {

// Draws a box whose outline is broken by its title, and a cell whose button appears under the
// pointer. setTitle measures the title, and that stored size sets the gap in the frame, the
// title's position and the enclosed layout's top margin, so painting only reads it. The cell tests
// the pointer's real position after the events that can change the answer and switches its
// button's RoomToggle between two priorities.
QPainterPath titledBoxFrame(const QRectF& r, double b, QSizeF t)
{
    // In a box 50 high with b 1 and a title 40 by 15, top is 42 and bottom 0.5. The gap runs from
    // x 8 to 52, two points clear of a title drawn from 10 to 50.
    const double top = r.y() + r.height() - (b + t.height()) / 2;
    const double bottom = r.y() + b / 2;
    QPainterPath path;
    path.moveTo(r.x() + 8, top);
    path.lineTo(r.x() + b / 2, top);
    path.lineTo(r.x() + b / 2, bottom);
    path.lineTo(r.x() + r.width() - b / 2, bottom);
    path.lineTo(r.x() + r.width() - b / 2, top);
    path.lineTo(r.x() + t.width() + 12, top);
    return path;
}

void TitledBox::setBorderColor(std::optional<QColor> colour)
{
    m_borderColor = colour;
    update();
}

void TitledBox::setTitle(const QString& title, const QFont& font, const QColor& colour)
{
    m_title = title;
    m_titleFont = font;
    m_titleColour = colour;
    m_titleSize = measuredText(font, title);
    updateEnclosedMargin();
    update();
}

void TitledBox::setEnclosedLayout(QLayout* layout)
{
    m_enclosed = layout;
    updateEnclosedMargin();
}

void TitledBox::updateEnclosedMargin()
{
    // Empty until a layout is set and again once that layout is destroyed, so the title and the
    // layout may be set in either order.
    if (!m_enclosed) return;
    QMargins m = m_enclosed->contentsMargins();
    m.setTop(int(std::lround(m_titleSize.height() + 8)));
    m_enclosed->setContentsMargins(m);
}

void TitledBox::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    if (m_borderColor) {
        QPen pen(*m_borderColor, borderWidth);
        p.strokePath(titledBoxFrame(bounds, borderWidth, m_titleSize), pen);
    }
    if (m_title.isEmpty()) return;
    p.setPen(m_titleColour);
    const double bottom = bounds.height() - m_titleSize.height();
    // The two title heights cancel: y growing upwards, the text sits one ascent below the box's
    // top edge.
    drawTextUp(p, m_titleFont, m_title, 10, bottom + m_titleSize.height() - QFontMetricsF(m_titleFont).ascent());
}

SourceListShortcutCell::SourceListShortcutCell(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)),
      m_shortcut(new ArtworkButton(ArtworkKind::removeShortcut, this))
{
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_shortcut);
    m_shortcut->setFixedSize(16, 16);
    m_showButtons = std::make_unique<RoomToggle>(m_shortcut, RoomToggle::kCollapsed);
    m_iconVisible = std::make_unique<RoomToggle>(m_icon, RoomToggle::kGivesRoom);
}

bool SourceListShortcutCell::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        retestPointer();
        break;
    default:
        break;
    }
    return handled;
}

void SourceListShortcutCell::retestPointer()
{
    // The position comes from the cursor, since a move or resize event does not say where the
    // pointer is.
    const bool over = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (over == m_showButtons->givesRoom()) return;
    m_showButtons->setPriority(over ? RoomToggle::kGivesRoom : RoomToggle::kCollapsed);
}

}  // namespace Corvelane::Ui
