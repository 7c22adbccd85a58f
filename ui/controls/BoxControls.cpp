// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/BoxControls.h"

#include "presenters/theme/Palette.h"
#include "presenters/theme/ServiceLogo.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>

namespace Corvelane::Ui {

BoxExpandButton::BoxExpandButton(QWidget* parent) : Button(ButtonType::pushOnPushOff, parent) {}

void BoxExpandButton::drawButton(QPainter& painter)
{
    // The whole bounds, whatever part needs drawing.
    const Artwork::Rect bounds = boundsOf(*this);
    // The box's border colour behind the triangle: a shade above the dark panels; the light
    // one is near black, a black square round a grey triangle on a light panel, so there the
    // triangle stands on the panel's own ground.
    if (Theme::darkModeEnabled())
        painter.fillRect(QRectF(bounds.x, bounds.y, bounds.width, bounds.height), qColor(Theme::Colour::boxBorder));
    drawFace(painter, {"drawBoxDisclosure", bounds, {Theme::darkModeEnabled(), isEnabled(), isHighlighted(), state() == 1}});
}

QImage serviceSmallLogoImage(std::int32_t service, QSize size, bool enabled, bool pressed)
{
    const auto logo = Theme::serviceSmallLogo(service, enabled, pressed);
    if (!logo || size.isEmpty()) return {};
    const char* drawing = logo->art == Theme::ServiceLogoArt::qobuz          ? "drawSourceQobuz"
                          : logo->art == Theme::ServiceLogoArt::hraStreaming ? "drawSourceHraStreaming"
                                                                             : "drawSourceTidal";
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(painter, size.height(), false);
    drawFace(painter, {drawing, {0, 0, double(size.width()), double(size.height())},
                       {logo->darkMode, logo->enabled, logo->pressed, false}});
    return image;
}

}  // namespace Corvelane::Ui
