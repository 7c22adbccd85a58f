#include "ui/kit/ArtworkIcon.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "presenters/theme/Palette.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace Corvelane::Ui {

namespace {

class ArtworkIconEngine final : public QIconEngine {
public:
    ArtworkIconEngine(const Artwork::DrawingInfo& off, const Artwork::DrawingInfo& on, bool onIsActive,
                      bool alwaysActive = false)
        : m_off(off), m_on(on), m_onIsActive(onIsActive), m_alwaysActive(alwaysActive)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->save();
        painter->translate(rect.topLeft());
        Artwork::PainterCanvas::beginUpFlipped(*painter, rect.height());
        Artwork::PainterCanvas canvas(*painter);
        draw(canvas, rect.width(), rect.height(), mode, state);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    // `size` is in device pixels: the icon asks for its size times the screen's ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (size.isEmpty() || scale <= 0) return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        Artwork::paintIntoImage(image, [&](Artwork::Canvas& c, double w, double h) { draw(c, w, h, mode, state); });
        return QPixmap::fromImage(std::move(image));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ArtworkIconEngine(m_off, m_on, m_onIsActive, m_alwaysActive); }
    QString key() const override { return QStringLiteral("CorvelaneArtwork"); }

private:
    void draw(Artwork::Canvas& c, double w, double h, QIcon::Mode mode, QIcon::State state) const
    {
        const bool on = state == QIcon::On;
        if (m_alwaysActive) {
            Artwork::drawRow(m_off, c, {0, 0, w, h}, {Theme::darkModeEnabled(), true, false, true});
            return;
        }
        const Artwork::Flags flags{Theme::darkModeEnabled(), mode != QIcon::Disabled, false, on && m_onIsActive};
        Artwork::drawRow(on ? m_on : m_off, c, {0, 0, w, h}, flags);
    }

    const Artwork::DrawingInfo& m_off;
    const Artwork::DrawingInfo& m_on;
    bool m_onIsActive;
    bool m_alwaysActive;
};

}  // namespace

QIcon artworkIcon(std::string_view drawing)
{
    const auto* row = Artwork::findDrawing(drawing);
    if (!row) return {};
    return QIcon(new ArtworkIconEngine(*row, *row, true));
}

QIcon artworkToggleIcon(std::string_view off, std::string_view on)
{
    const auto* a = Artwork::findDrawing(off);
    const auto* b = Artwork::findDrawing(on);
    if (!a || !b) return {};
    return QIcon(new ArtworkIconEngine(*a, *b, true));
}

QIcon artworkMarkIcon(std::string_view drawing)
{
    const auto* row = Artwork::findDrawing(drawing);
    if (!row) return {};
    return QIcon(new ArtworkIconEngine(*row, *row, true, true));
}

}  // namespace Corvelane::Ui
