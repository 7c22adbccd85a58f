// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/TableButton.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace Corvelane::Ui {

// Replaces the push button's look while leaving its click behaviour to the base class. Each paint
// asks drawnTitle for the text, place and colour choice, which the Controller function works out
// from the current size, title and pressed state, and then draws them over the bezel.
TableButton::TableButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

Controller::TableButtonTitle TableButton::drawnTitle() const
{
    const QFont f = font();
    // The two callbacks do the font work, so the Controller function handles only plain strings
    // and numbers. They hold f by reference and must not outlive this call. The line height
    // ignores the title because it depends on the font alone.
    return Controller::tableButtonTitle(
        {0, 0, double(width()), double(height())}, text().toStdString(), isDown(),
        [&f](const std::string& title, double maxWidth) {
            return truncatedText(QString::fromStdString(title), f, maxWidth).toStdString();
        },
        [&f](const std::string&) { return QFontMetricsF(f).height(); });
}

void TableButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bezel;
    bezel.addRoundedRect(QRectF(rect()), Controller::kTableButtonCornerRadius, Controller::kTableButtonCornerRadius);
    painter.fillPath(bezel, qColor(Theme::Colour::settingsControlBg));
    const auto title = drawnTitle();
    const QRectF at(title.rect.x, title.rect.y, title.rect.width, title.rect.height);
    painter.setClipRect(QRectF(rect()));
    painter.setFont(font());
    painter.setPen(qColor(title.primaryColour ? Theme::Colour::text : Theme::Colour::secondaryText));
    painter.drawText(at, Qt::AlignCenter, QString::fromStdString(title.text));
}

}  // namespace Corvelane::Ui
