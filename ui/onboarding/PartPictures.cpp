// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/onboarding/PartPictures.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace Corvelane::Ui {

// Answers the paint events of registered widgets with kept images, by way of an event filter. A
// copying repaint needs prepare(), then setCopying(true), the paints, then setCopying(false).
// prepare() walks m_entries in the order of add(), so a ground's current picture is at the front
// before the parts inside it are compared or drawn. An inner picture's look holds its ground's
// serial, so a redrawn ground makes it miss.
void PartPictures::add(QWidget* part, Key key, int kept)
{
    Entry entry;
    entry.part = part;
    entry.key = std::move(key);
    // At least one, since prepare() drops the last picture once `kept` is reached, and with 0
    // would do so on an empty vector.
    entry.kept = std::max(1, kept);
    m_entries.push_back(std::move(entry));
    part->installEventFilter(this);
}

PartPictures::Look PartPictures::m_lookOf(const Entry& entry)
{
    const QWidget* part = entry.part;
    Look look;
    look.size = part->size();
    look.ratio = part->devicePixelRatioF();
    look.enabled = part->isEnabled();
    look.palette = part->palette().cacheKey();
    look.font = part->font();
    if (const auto* label = qobject_cast<const QLabel*>(part)) {
        look.text = label->text();
        // The shift frees bit 0 for the flag: left and top (0x21, 33) with wrapping gives 67.
        look.state = int(label->alignment()) << 1 | int(label->wordWrap());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(part)) {
        look.text = button->text();
        look.state = int(button->isDown()) << 1 | int(button->isChecked());
    }
    if (entry.key) look.key = entry.key();
    // Inside another part: over that part's look at this place.
    if (const Entry* ground = m_entry(part->parentWidget()); ground && !ground->pictures.empty()) {
        look.at = part->pos();
        // A ground that comes back to a kept picture brings back its old serial, so inner pictures
        // drawn over it match again.
        look.ground = ground->pictures.front().serial;
    }
    return look;
}

QImage PartPictures::m_draw(const Entry& entry)
{
    QWidget* part = entry.part;
    const qreal ratio = part->devicePixelRatioF();
    QImage image((QSizeF(part->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // render() sends the part a paint event that passes through eventFilter(); without this flag
    // the filter would drop the very pictures being prepared.
    m_drawing = true;
    const Entry* ground = m_entry(part->parentWidget());
    if (ground && ground->part) {
        ground->part->render(&image, QPoint(), QRegion(part->geometry()), QWidget::RenderFlags());
        // Text blends onto opaque ground otherwise than onto a transparent picture: over
        // anything not opaque the part paints itself.
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; })) {
                m_drawing = false;
                // The null picture is stored under its look like any other, so the attempt is not
                // repeated until the look changes.
                return {};
            }
        }
        // All opaque: the same pixels as an opaque picture, which is copied without blending.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    // The part alone: its children are painted as themselves.
    part->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    m_drawing = false;
    return image;
}

void PartPictures::prepare()
{
    for (Entry& entry : m_entries) {
        entry.ready = false;
        QWidget* part = entry.part;
        if (!part || !part->isVisible() || part->size().isEmpty()) continue;
        Look look = m_lookOf(entry);
        auto& pictures = entry.pictures;
        auto found = std::find_if(pictures.begin(), pictures.end(), [&look](const Picture& p) { return p.look == look; });
        if (found == pictures.end()) {
            // The last is the one longest unused, as a hit moves to the front: with [A, B, C],
            // finding C gives [C, A, B].
            if (int(pictures.size()) >= entry.kept) pictures.pop_back();
            pictures.insert(pictures.begin(), Picture{std::move(look), m_draw(entry), ++m_serial});
        } else if (found != pictures.begin()) {
            std::rotate(pictures.begin(), found, found + 1);
        }
        entry.ready = !pictures.front().image.isNull();
    }
}

void PartPictures::setCopying(bool on)
{
    m_copying = on;
    if (!on)
        for (Entry& entry : m_entries) entry.ready = false;
}

bool PartPictures::copied(const QWidget* part) const
{
    for (const Entry& entry : m_entries)
        if (entry.part == part) return entry.copied;
    return false;
}

PartPictures::Entry* PartPictures::m_entry(const QObject* part)
{
    // A destroyed part leaves an entry with a null pointer, which a null argument would otherwise
    // match.
    if (!part) return nullptr;
    for (Entry& entry : m_entries)
        if (entry.part == part) return &entry;
    return nullptr;
}

bool PartPictures::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_drawing) return false;
    Entry* entry = m_entry(watched);
    if (!entry) return false;
    if (!m_copying) {
        // Painted by itself: its look may have changed in a way no key shows.
        entry->pictures.clear();
        entry->copied = false;
        return false;
    }
    if (!entry->ready) {
        entry->copied = false;
        return false;
    }
    const QImage& picture = entry->pictures.front().image;
    QPainter painter(entry->part);
    const qreal ratio = picture.devicePixelRatio();
    // One rectangle at a time: a copy clipped to a rectangle is a plain copy of memory.
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
        painter.setClipRect(r);
        // The source is in device pixels: at ratio 2, a 30 by 40 rectangle at (10, 20) reads 60 by
        // 80 at (20, 40).
        painter.drawImage(r, picture, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }
    entry->copied = true;
    // The event stops here, so the widget's own painting does not run over the copy.
    return true;
}

}  // namespace Corvelane::Ui
