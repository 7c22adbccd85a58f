// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text shown as a badge: centred on a filled rectangle with corners of radius 4 in
// controlHighlighted, white when enabled and controlDisabled when not, in the field's own font.
// It is square by its size (the wider of the text's height + 8 and its width + 12, both ways) and
// a text wider than the field less 8 is cut with the ellipsis. Drawn y-up. Main thread.

#include "ui/kit/View.h"

#include <QSizeF>
#include <QString>

namespace Corvelane::Ui {

// The side of the square a text of that measured size asks for.
double filledTextFieldSide(const QSizeF& textSize);

class FilledTextField final : public View {
public:
    explicit FilledTextField(const QString& text = {}, QWidget* parent = nullptr);
    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);  // repaints and asks for a new size
    // The text as drawn: cut to the bounds less 8 when it is wider.
    QString shownText() const;
    QSizeF intrinsicSize() const;
    // From the top edge: half the intrinsic height, half a point, less the (negative) descender.
    double firstBaseline() const;
    QSize sizeHint() const override;

protected:
    void drawView(QPainter& painter) override;

private:
    QString m_text;
};

}  // namespace Corvelane::Ui
