// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/AlertButton.h"

#include "ui/kit/StyleKitCalls.h"

namespace Corvelane::Ui {

AlertButton::AlertButton(const QString& title, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setAccessibleName(title);
    setToolTip(title);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

// The alert's colour is the same in both appearances: only a press changes it.
Artwork::Face AlertButton::face() const
{
    return Artwork::Face{"drawAlertButton", boundsOf(*this), {false, true, isHighlighted()}};
}

void AlertButton::drawButton(QPainter& painter)
{
    drawFace(painter, face());
}

}  // namespace Corvelane::Ui
