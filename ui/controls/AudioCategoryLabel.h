// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A category title of the audio settings written bottom to top on a vertical line: the line (in
// the artwork's highlight blue in the dark theme, its settings line colour in the light one) runs
// 30 points inside both ends and only when the label is taller than 60 points; the text
// interrupts it on a patch of the page's background, in the middle of the part of the label the
// window shows (a page scrolled past half of a tall label still shows the whole text). Main
// thread.

#include "ui/kit/View.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

namespace Corvelane::Ui {

class AudioCategoryLabel final : public View {
public:
    explicit AudioCategoryLabel(QWidget* parent = nullptr) : View(parent) {}
    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);

    // The text's height across, its width plus 10 along.
    QSizeF intrinsicSize() const;
    QSize sizeHint() const override;
    // The system font at 14 points.
    static const QFont& labelFont();
    // The vertical line in y-up `bounds`; empty at 60 points high or lower.
    static QRectF lineRect(const QRectF& bounds);
    static QColor lineColour();
    static QColor patchColour();

protected:
    void drawView(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_text;
    bool m_followsScrolling = false;
};

}  // namespace Corvelane::Ui
