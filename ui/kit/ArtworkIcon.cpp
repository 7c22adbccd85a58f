// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ArtworkIcon.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "presenters/theme/ServiceLogo.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <atomic>
#include <map>
#include <string>
#include <tuple>

namespace Corvelane::Ui {

namespace {

// Turns named drawings into icons and pixmaps. The icon functions look a drawing up and wrap it in
// an ArtworkIconEngine, or return an empty icon when the name is unknown. Qt then has the engine
// paint directly through a canvas or asks it for a pixmap, which comes from images the engine
// keeps; both ways take the drawing and flags from face(), so they agree. Dark mode is read at
// each request, so an existing icon follows a change the next time it is drawn. This counter is
// shared by all engines.
std::atomic<int> g_renderings{0};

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
        // The flip uses the rectangle's own height, so the painter must already have been moved to
        // its corner. The save and restore around it keep both changes from the caller's later
        // painting.
        Artwork::PainterCanvas::beginUpFlipped(*painter, rect.height());
        Artwork::PainterCanvas canvas(*painter);
        draw(canvas, rect.width(), rect.height(), mode, state);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    // `size` is in device pixels: the icon asks for its size times the screen's ratio. Each
    // (size, ratio, face and flags) is one image of the drawing, rendered once and kept.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Also keeps the divisions below from a zero ratio.
        if (size.isEmpty() || scale <= 0) return {};
        const auto [row, flags] = face(mode, state);
        // Back from device pixels to the drawing's units: 48 pixels at a ratio of 1.5 are a
        // drawing 32 wide, rendered at 1.5.
        const double w = size.width() / scale, h = size.height() / scale;
        // Everything that face() can vary must be in the key, or one look would be returned for
        // another. The pressed flag is left out because face() gives false for it in both cases.
        const Key key{row, w, h, scale, flags.darkMode, flags.enabled, flags.active};
        auto found = m_images.find(key);
        if (found == m_images.end()) found = m_images.emplace(key, Artwork::imageOf(*row, w, h, flags)).first;
        // The image's own count, taken before and after, shows whether this call really rendered.
        // A reused rendering leaves it unchanged and is neither counted nor logged.
        const int before = Artwork::renderingsMade(found->second);
        QImage image = Artwork::renderedImage(found->second, scale);
        if (Artwork::renderingsMade(found->second) != before) {
            ++g_renderings;
            logMessage("Artwork rendering: " + std::string(row->name) + " " + std::to_string(size.width()) + "x" +
                                 std::to_string(size.height()) + " ratio " + std::to_string(scale) + " dark " +
                                 std::to_string(flags.darkMode) + " enabled " + std::to_string(flags.enabled) +
                                 " active " + std::to_string(flags.active),
                             Util::LogDebug);
        }
        return QPixmap::fromImage(std::move(image));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy starts with an empty m_images and renders its own pixmaps again.
    QIconEngine* clone() const override { return new ArtworkIconEngine(m_off, m_on, m_onIsActive, m_alwaysActive); }
    QString key() const override { return QStringLiteral("CorvelaneArtwork"); }

private:
    // The drawing and flags of a mode and state, in the appearance of the moment.
    std::pair<const Artwork::DrawingInfo*, Artwork::Flags> face(QIcon::Mode mode, QIcon::State state) const
    {
        const bool on = state == QIcon::On;
        // Mode and state are ignored here, so such an icon is not drawn as disabled even when Qt
        // asks for that.
        if (m_alwaysActive) return {&m_off, {Theme::darkModeEnabled(), true, false, true}};
        // Only Disabled changes the look; the other modes are drawn as Normal. A toggle that is on
        // and disabled gives m_on with enabled false and active true.
        return {on ? &m_on : &m_off, {Theme::darkModeEnabled(), mode != QIcon::Disabled, false, on && m_onIsActive}};
    }

    void draw(Artwork::Canvas& c, double w, double h, QIcon::Mode mode, QIcon::State state) const
    {
        const auto [row, flags] = face(mode, state);
        Artwork::drawRow(*row, c, {0, 0, w, h}, flags);
    }

    using Key = std::tuple<const Artwork::DrawingInfo*, double, double, double, bool, bool, bool>;
    std::map<Key, Artwork::Image> m_images;

    // References, not copies: the drawings must outlive the engine and its clones.
    const Artwork::DrawingInfo& m_off;
    const Artwork::DrawingInfo& m_on;
    bool m_onIsActive;
    bool m_alwaysActive;
};

}  // namespace

Artwork::Image streamingSmallLogo(std::int32_t service, double width, double height, bool enabled, bool pressed)
{
    const auto logo = Theme::serviceSmallLogo(service, enabled, pressed);
    if (!logo) return {};
    // The last branch takes every remaining art value, so a new one needs its own case before it.
    const char* builder = logo->art == Theme::ServiceLogoArt::qobuz          ? "SourceQobuz"
                          : logo->art == Theme::ServiceLogoArt::hraStreaming ? "SourceHraStreaming"
                                                                             : "SourceTidal";
    return Artwork::imageNamed(builder, width, height, {logo->darkMode, logo->enabled, logo->pressed, false});
}

QPixmap artworkPixmap(const Artwork::Image& image, double ratio, double opacity)
{
    QImage rendered = Artwork::renderedImage(image, ratio);
    if (rendered.isNull()) return {};
    if (opacity < 1) {
        QImage faded(rendered.size(), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the rendering and the copy have the same logical size: 64
        // pixels at a ratio of 2 cover 32 units in both.
        faded.setDevicePixelRatio(rendered.devicePixelRatio());
        // A new QImage has uninitialised pixels, which would show through the faded drawing.
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(0, 0), rendered);
        // The painter must let go of the image before it is moved from.
        painter.end();
        rendered = std::move(faded);
    }
    return QPixmap::fromImage(std::move(rendered));
}

int artworkIconRenderings()
{
    return g_renderings.load();
}

QIcon artworkIcon(std::string_view drawing)
{
    const auto* row = Artwork::findDrawing(drawing);
    if (!row) return {};
    // The QIcon takes ownership of the engine. Both states use the same drawing, and the on state
    // differs by its active flag.
    return QIcon(new ArtworkIconEngine(*row, *row, true));
}

QIcon artworkToggleIcon(std::string_view off, std::string_view on)
{
    const auto* a = Artwork::findDrawing(off);
    const auto* b = Artwork::findDrawing(on);
    // Both drawings are needed, since the engine holds a reference to each; one missing name gives
    // an empty icon.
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
