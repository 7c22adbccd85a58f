// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text button drawn as an underlined italic link: the system font at 14 points, the highlight
// blue while held, else white in the dark theme and black in the light one; the title centred
// vertically and wrapped within the width; a pointing hand over it while enabled. Main thread.

#include <QAbstractButton>
#include <QFont>

namespace Corvelane::Ui {

class UnderlinedButton final : public QAbstractButton {
public:
    explicit UnderlinedButton(QWidget* parent = nullptr);
    // The title's font and colour as it is drawn now.
    static QFont titleFont();
    QColor titleColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace Corvelane::Ui
