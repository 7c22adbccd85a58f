// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ViewWithBackground.h"

#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Corvelane::Ui {

// Paints a flat background and, for as long as the view lives, filters the application's events to
// catch word moves in fields inside it. A theme fill wins over the fixed colour whenever one is
// set. The double-click variant builds on the same mouse handlers and uses one flag to drop the
// release that follows its action, while the bordered view only strokes an outline.
ViewWithBackground::ViewWithBackground(QWidget* parent) : View(parent), m_fixed(Qt::lightGray)
{
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Keys reach the focused field before this view; the line keys are taken on their way there.
    qApp->installEventFilter(this);
}

ViewWithBackground::ViewWithBackground(Theme::Colour fill, QWidget* parent) : ViewWithBackground(parent)
{
    m_themeFill = fill;
}

ViewWithBackground::~ViewWithBackground()
{
    qApp->removeEventFilter(this);
}

QColor ViewWithBackground::backgroundColor() const
{
    return m_themeFill ? qColor(*m_themeFill) : m_fixed;
}

void ViewWithBackground::setBackgroundColor(const QColor& colour)
{
    m_fixed = colour;
    // Without this the theme fill would go on hiding the fixed colour.
    m_themeFill.reset();
    update();
}

void ViewWithBackground::setBackgroundColour(Theme::Colour fill)
{
    m_themeFill = fill;
    update();
}

void ViewWithBackground::setRoundCorners(bool on)
{
    m_roundCorners = on;
    // The area outside the rounded corners is not painted, so the view must stop telling Qt that
    // it covers all its pixels.
    if (on) setTransparent(true);
    update();
}

void ViewWithBackground::setTransparent(bool on)
{
    m_transparent = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
}

void ViewWithBackground::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    if (!m_roundCorners) return p.fillRect(bounds, backgroundColor());
    QPainterPath path;
    path.addRoundedRect(bounds, 6, 6);
    p.fillPath(path, backgroundColor());
}

void ViewWithBackground::mouseReleaseEvent(QMouseEvent* event)
{
    View::mouseReleaseEvent(event);
    // The base class handles the release first; after that, a release of any button clears the
    // focus.
    if (!isCancelingFocusView) return;
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
}

bool ViewWithBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    // Returning false lets the key go on as usual, as it does for read-only fields and fields
    // outside this view.
    if (!field || !isAncestorOf(field) || field->isReadOnly()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl alone (no Shift, Alt or Meta): Shift+Ctrl keeps its selecting meaning.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::ControlModifier) return false;
    if (key->key() == Qt::Key_Left) {
        // False moves the cursor without selecting.
        field->cursorWordBackward(false);
        return true;
    }
    if (key->key() == Qt::Key_Right) {
        field->cursorWordForward(false);
        return true;
    }
    return false;
}

void DoubleClickableView::mousePressEvent(QMouseEvent* event)
{
    // A fresh press starts a new click, so a flag left by a release that never came cannot swallow
    // this one's.
    m_swallowRelease = false;
    ViewWithBackground::mousePressEvent(event);
}

void DoubleClickableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!doubleClickAction || event->button() != Qt::LeftButton) return ViewWithBackground::mouseDoubleClickEvent(event);
    // Set before the action runs, so that a release arriving during it is dropped too. Passed on,
    // that release could clear the focus the action has just given.
    m_swallowRelease = true;
    event->accept();
    doubleClickAction(*this);
}

void DoubleClickableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    ViewWithBackground::mouseReleaseEvent(event);
}

void BorderedView::drawView(QPainter& p)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 2, 2);
    p.strokePath(path, QPen(qColor(Theme::Colour::separatorLine), 1));
}

}  // namespace Corvelane::Ui
