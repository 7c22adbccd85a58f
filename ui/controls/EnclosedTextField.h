// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A settings text field that lights up the border of the BorderView it sits in while it is being
// edited: the highlighted colour with width 1 while it has the keyboard, the normal colour once it
// lets go of it, is disabled or made read-only. Main thread.

#include <QColor>
#include <QLineEdit>

namespace Corvelane::Ui {

class EnclosedTextField final : public QLineEdit {
public:
    explicit EnclosedTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}
    QColor borderColor;
    QColor borderHighlightedColor;

    // Editable is the opposite of read-only; a field made read-only shows the normal border.
    void setEditable(bool on);
    // The enclosing border back to borderColor.
    void setNormalBorder();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setEnclosingBorder(const QColor& colour);
};

}  // namespace Corvelane::Ui
