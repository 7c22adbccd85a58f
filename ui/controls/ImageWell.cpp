// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ImageWell.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/vips/VipsPicture.h"
#include "ui/kit/ThemeAdapters.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// The picture types a drop carries as data, before file names.
const char* const kImageTypes[] = {"image/tiff", "image/png", "image/jpeg"};

// A regular file of at most the cap: told from its entry, without opening it (a FIFO would
// wait for a writer).
bool droppableFile(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file passes. The test against zero refuses empty
    // files and runs before the cast, where a negative size would turn into a huge unsigned one. A
    // file of exactly 67108864 bytes is still taken.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
           std::uint64_t(info.st_size) <= kMaxDroppedPictureBytes;
}

// The file's bytes, never more than the cap; the file is opened without waiting and must still
// be a regular file once open. Any thread.
std::vector<std::uint8_t> readCapped(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    // droppableFile() looked at this path earlier, and something else may lie there by now.
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info {};
    // fstat asks about the open descriptor, not the name, so the file tested is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::uint8_t chunk[65536];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
            // Counted while reading, because the file may have grown since its size was checked.
            // Clearing gives the empty result that decodePicture() takes for no picture, rather
            // than a cut-off one.
            if (bytes.size() + std::size_t(n) > kMaxDroppedPictureBytes) {
                bytes.clear();
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    return bytes;
}

// The picture through the picture layer's caps (kinds, pixels, sides, time), as JPEG. Any
// thread.
std::vector<std::uint8_t> decodePicture(const std::vector<std::uint8_t>& bytes, int quality)
{
    if (bytes.empty()) return {};
    try {
        return Platform::VipsPicture::decode(bytes.data(), bytes.size()).encodeJpeg(quality);
    } catch (const Platform::VipsError& error) {
        // A refused picture ends as empty bytes, like an unreadable file, so the callbacks have
        // one failure case to handle.
        logMessage(std::string("Dropped picture refused: ") + error.what(), Util::LogInfo);
        return {};
    }
}

}  // namespace

// False means `decoded` is never called. True only means that the entry looked readable and the
// work was queued: `decoded` may still get empty bytes.
bool decodePictureFile(const std::string& path, int quality, std::function<void(std::vector<std::uint8_t>)> decoded)
{
    if (path.empty() || !droppableFile(path)) return false;
    // The task runs after this function may have returned, so it holds its own copy of the path.
    Dispatch::runAsync([path, quality, decoded = std::move(decoded)] { decoded(decodePicture(readCapped(path), quality)); });
    return true;
}

bool decodeDroppedPicture(const QMimeData& data, int quality, std::function<void(std::vector<std::uint8_t>)> decoded)
{
    // Stays unset until a type with usable data is found; unset afterwards means that the file
    // names are tried.
    std::function<std::vector<std::uint8_t>()> read;
    for (const char* type : kImageTypes) {
        QByteArray bytes = data.data(type);
        if (bytes.isEmpty()) continue;
        // Data above the cap ends the search through the types with `read` still unset, so the
        // first file name is tried next.
        if (std::uint64_t(bytes.size()) > kMaxDroppedPictureBytes) break;
        // The closure owns the bytes, so the drop's data may go away once this returns; the copy
        // into a vector is left to the worker.
        read = [bytes = std::move(bytes)] { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); };
        break;
    }
    if (!read) {
        // File names: the first one. Nothing to read answers no (an empty list, a pasteboard
        // without data, a FIFO, a folder, a file above the cap).
        const QList<QUrl> urls = data.urls();
        // Only the first URL counts: a local file listed after a remote one is not tried.
        const std::string path = !urls.isEmpty() && urls.front().isLocalFile() ? urls.front().toLocalFile().toStdString() : "";
        return decodePictureFile(path, quality, std::move(decoded));
    }
    Dispatch::runAsync([read = std::move(read), quality, decoded = std::move(decoded)] { decoded(decodePicture(read(), quality)); });
    return true;
}

ImageWell::ImageWell(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

// Decode callbacks hold this flag weakly. One that reaches the main thread after this finds the
// well gone and does not touch it.
ImageWell::~ImageWell()
{
    *m_alive = false;
}

void ImageWell::setImage(const QImage& image)
{
    m_image = image;
    update();
}

// Each stroke reaches 0.15 of the shorter side either way from the centre. In a 100 by 60 well
// that is 9, so the horizontal one runs from (41, 30) to (59, 30).
QLineF ImageWell::crossStroke(const QRectF& b, bool vertical)
{
    const double l = 0.15 * std::min(b.width(), b.height());
    const QPointF c = b.center();
    return vertical ? QLineF(c.x(), c.y() - l, c.x(), c.y() + l) : QLineF(c.x() - l, c.y(), c.x() + l, c.y());
}

void ImageWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (!m_image.isNull()) {
        // Fits the whole picture and enlarges small ones too: 200 by 100 in a 100 by 100 well
        // becomes 100 by 50, drawn from (0, 25).
        const QSizeF size = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size), m_image);
        return;
    }
    p.setPen(QPen(qColor(Theme::Colour::tertiaryText), 1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(crossStroke(bounds, false));
    p.drawLine(crossStroke(bounds, true));
}

void ImageWell::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrags() && (event->possibleActions() & Qt::CopyAction)) {
        // Copy is named outright, because a source that proposed a move could remove its original
        // after the drop.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Builds a callback in two steps: the outer part runs where the decoding ran and unpacks the JPEG
// there, the inner part is queued for the main thread. `self` is a bare pointer, to be used only
// behind the flag test.
std::function<void(std::vector<std::uint8_t>)> ImageWell::m_whenDecoded()
{
    // The well is looked at again only on the main thread, once its flag says it still exists.
    std::weak_ptr<bool> alive = m_alive;
    ImageWell* self = this;
    return [alive, self](std::vector<std::uint8_t> jpeg) {
        QImage image = jpeg.empty() ? QImage() : QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
        Dispatch::runOnMain([image = std::move(image), jpeg = std::move(jpeg), alive, self]() mutable {
            const auto live = alive.lock();
            if (!live || !*live) return;
            if (!image.isNull()) {
                // Virtual, so a DoubleImageView hands the picture on as well. The image is set
                // before pictureChanged runs, so a handler reading image() sees the new one;
                // dropFinished comes last.
                self->setImage(image);
                if (self->pictureChanged) self->pictureChanged(std::move(jpeg));
            }
            if (self->dropFinished) self->dropFinished(!image.isNull());
        });
    };
}

bool ImageWell::decodeLater(const QMimeData& data)
{
    return decodeDroppedPicture(data, jpegQuality, m_whenDecoded());
}

// Does not ask takesDrags(): a disabled or read-only well still takes a picture loaded this way.
bool ImageWell::loadFile(const std::string& path)
{
    return decodePictureFile(path, jpegQuality, m_whenDecoded());
}

void ImageWell::keyPressEvent(QKeyEvent* event)
{
    if (!takesDrags()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // The answer is dropped: with nothing usable on the clipboard the key is still consumed
        // and dropFinished is not called.
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) decodeDroppedPicture(*data, jpegQuality, m_whenDecoded());
        return;
    }
    // On an empty well these keys go on to the base class, so no removal is reported twice.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !m_image.isNull()) {
        setImage(QImage());
        if (pictureChanged) pictureChanged({});
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageWell::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // decodeLater() stands last because it starts the work. The drop is accepted once that is
    // queued, before anyone knows whether a picture comes out.
    if (!takesDrags() || !data || !decodeLater(*data)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DoubleImageView::setImage(const QImage& image)
{
    ImageWell::setImage(image);
    // The QPointer turns null when the other view is destroyed. The views must not form a ring,
    // since each one calls the next.
    if (otherImageView) otherImageView->setImage(image);
}

ClickableImage::ClickableImage(QWidget* parent) : ImageWell(parent)
{
    // Undoes what the ImageWell constructor switched on.
    setAcceptDrops(false);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, wherever the pointer is by then, so
    // moving off before letting go cancels the click.
    if (!image().isNull() && isVisible() && rect().contains(event->position().toPoint()) && action) action();
}

}  // namespace Corvelane::Ui
