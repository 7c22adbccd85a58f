// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two small pieces drawn from the artwork in the current theme: the disclosure button of a box
// (on when the box is open, pressed while held down) on the box's border colour, and the small
// logo of a streaming service that a streaming page's header shows beside its title.

#include "ui/kit/Button.h"

#include <QImage>
#include <QSize>

#include <cstdint>

namespace Corvelane::Ui {

class BoxExpandButton final : public Button {
public:
    explicit BoxExpandButton(QWidget* parent = nullptr);
    QSizeF intrinsicSize() const override { return {16, 16}; }

protected:
    void drawButton(QPainter& painter) override;
};

// Service 0, 1 or 2 (the stored numbering) at `size`, on a clear ground; a null image for any
// other number, negative ones included.
QImage serviceSmallLogoImage(std::int32_t service, QSize size, bool enabled, bool pressed);

}  // namespace Corvelane::Ui
