// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/AspectFillImageView.h"

#include <QGraphicsBlurEffect>
#include <QPainter>

namespace Corvelane::Ui {

// Draws one image centred and scaled to the widget, and builds the pair of such views used by a
// panel header. setImage fixes the fill mode for that image and schedules a repaint; paintEvent
// then asks imageRect for the place, worked out afresh from the current size.
AspectFillImageView::AspectFillImageView(QWidget* parent) : QWidget(parent) {}

void AspectFillImageView::setImage(const QImage& image)
{
    m_image = image;
    m_shownFill = m_aspectFill;
    update();
}

QRectF AspectFillImageView::imageRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) return {};
    // A 200 by 100 image in a 72 by 72 view becomes 144 by 72 at (-36, 0) when filling, 72 by 36
    // at (0, 18) when fitting.
    const QSizeF scaled = QSizeF(m_image.size())
                              .scaled(QSizeF(size()), m_shownFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void AspectFillImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    p.drawImage(imageRect(), m_image);
}

PanelHeaderImages makePanelHeaderImages(QWidget* header)
{
    // Made before the cover, so that the cover is stacked above it.
    auto* background = new AspectFillImageView(header);
    background->setObjectName(QStringLiteral("metadataBackgroundImage"));
    auto* blur = new QGraphicsBlurEffect(background);
    blur->setBlurRadius(24);
    background->setGraphicsEffect(blur);
    auto* cover = new AspectFillImageView(header);
    cover->setObjectName(QStringLiteral("metadataHeaderImage"));
    cover->setIsAspectFill(false);
    cover->setFixedSize(72, 72);
    return {background, cover};
}

}  // namespace Corvelane::Ui
