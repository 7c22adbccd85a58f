// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/EnclosedTextField.h"

#include "ui/controls/BorderView.h"

#include <QEvent>
#include <QFocusEvent>

namespace Corvelane::Ui {

void EnclosedTextField::setEditable(bool on)
{
    setReadOnly(!on);
    if (!on) setNormalBorder();
}

void EnclosedTextField::setNormalBorder()
{
    setEnclosingBorder(borderColor);
}

void EnclosedTextField::setEnclosingBorder(const QColor& colour)
{
    // A container other than a BorderView has no border of its own to light (the toolkit's
    // widgets carry no layer border): the field is meant to sit in one.
    auto* box = dynamic_cast<BorderView*>(parentWidget());
    if (!box) return;
    box->borderWidth = 1;
    box->setBorderColor(colour);
}

void EnclosedTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    setEnclosingBorder(borderHighlightedColor);
}

void EnclosedTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setNormalBorder();
}

void EnclosedTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setNormalBorder();
}

}  // namespace Corvelane::Ui
