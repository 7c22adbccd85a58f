// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An image view that scales its image to fill its bounds, cropping what overflows (aspect
// fill), or to fit inside them (aspect fit), centred either way. A change of the mode takes
// effect with the next image. Main thread.

#include <QImage>
#include <QWidget>

namespace Corvelane::Ui {

class AspectFillImageView final : public QWidget {
public:
    explicit AspectFillImageView(QWidget* parent = nullptr);

    bool isAspectFill() const { return m_aspectFill; }
    void setIsAspectFill(bool fill) { m_aspectFill = fill; }
    // A null image clears the view.
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // The rectangle the image is drawn into, in the view's coordinates (it may overflow the
    // bounds when filling); empty without an image.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_aspectFill = true;
    // The mode the shown image was set with.
    bool m_shownFill = true;
};

// The metadata panels' header pictures: the artwork blurred over the whole header (placed by
// its owner) and the artwork itself, fitted into 72 points.
struct PanelHeaderImages {
    AspectFillImageView* background;
    AspectFillImageView* cover;
};
PanelHeaderImages makePanelHeaderImages(QWidget* header);

}  // namespace Corvelane::Ui
