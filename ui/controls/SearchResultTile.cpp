// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SearchResultTile.h"

#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ThemeAdapters.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace Corvelane::Ui {

// Follows a mouse press from start to release and reports the result through the tile's callbacks.
// A left press sets the pressed state, moves then decide through setInside() whether the title
// looks pressed, and the release reports only if it lands on the tile. The activation keys and a
// reader's press call the same callback directly, without the pressed look. Callbacks are tested
// before use, so an unset one does nothing.
SearchResultTile::SearchResultTile(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    // A reader's press is a click's.
    exposeAccessibleItem(*this, AccessibleItemRole::listItem, [this] {
        if (searchResultPressed) searchResultPressed();
    });
}

void SearchResultTile::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        event->accept();
        if (searchResultPressed) searchResultPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchResultTile::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a handler the base class ignores the event, and Qt then offers it to the parent
    // widget.
    if (!menuRequested) return QWidget::contextMenuEvent(event);
    event->accept();
    menuRequested(event->globalPos());
}

void SearchResultTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFocusRingIfFocused(painter, *this);
}

void SearchResultTile::colourTitle(bool pressedLook)
{
    if (!titleLabel) return;
    QPalette p = titleLabel->palette();
    p.setColor(QPalette::WindowText, qColor(pressedLook ? Theme::Colour::text : Theme::Colour::secondaryText));
    titleLabel->setPalette(p);
}

void SearchResultTile::setInside(bool inside)
{
    // The place is recorded even without a press, but the title is recoloured only during one, so
    // plain hovering leaves it in the secondary colour.
    m_inside = inside;
    if (m_pressed) colourTitle(inside);
}

void SearchResultTile::enterEvent(QEnterEvent*)
{
    setInside(true);
}

void SearchResultTile::leaveEvent(QEvent*)
{
    setInside(false);
}

void SearchResultTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_inside = true;
    colourTitle(true);
}

// While the button is held the toolkit sends no enter or leave: the pointer's place decides.
void SearchResultTile::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) setInside(rect().contains(event->position().toPoint()));
}

void SearchResultTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool open = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    colourTitle(false);
    // Runs after the reset above, so a handler that asks mousePressed() gets false and finds the
    // title back in its resting colour.
    if (open && searchResultPressed) searchResultPressed();
}

}  // namespace Corvelane::Ui
