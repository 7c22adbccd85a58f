// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Image views that take the mouse: the image well a picture is dropped on (a thin cross while it
// is empty), the view that hands every picture on to a second one, and the picture that acts on
// a click ending inside it. A dropped file is checked where it lies (a regular file, not too
// large) before the drop is answered; its bytes are read and decoded off the main thread with
// the picture layer's caps, and the well changes only once a picture came out. Main thread.

#include "ui/kit/View.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace Corvelane::Ui {

// The most bytes a dropped picture may have; larger ones are refused unread.
inline constexpr std::uint64_t kMaxDroppedPictureBytes = 64ull << 20;

// Reads the picture a drop carries (its picture data, else its first local file, checked where
// it lies) and decodes it through the picture layer's caps off the main thread; `decoded` gets
// it there as JPEG at `quality`, empty when no picture came out. False at once, nothing read,
// when the drop carries nothing to read.
bool decodeDroppedPicture(const QMimeData& data, int quality, std::function<void(std::vector<std::uint8_t> jpeg)> decoded);
// The same for a file chosen by name: false at once, nothing read, when it is not a regular
// file within the cap.
bool decodePictureFile(const std::string& path, int quality, std::function<void(std::vector<std::uint8_t> jpeg)> decoded);

class ImageWell : public QWidget, public ThemeFollower {
public:
    explicit ImageWell(QWidget* parent = nullptr);
    ~ImageWell() override;

    virtual void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setReadOnlyImage(bool on) { m_readOnly = on; }
    bool readOnlyImage() const { return m_readOnly; }
    // Kept for the owner; not drawn.
    QString placeholderString;
    // After each drop, paste or load taken, once its bytes were decoded: true when its picture
    // replaced the image.
    std::function<void(bool)> dropFinished;
    // The quality of the JPEG a dropped, pasted or loaded picture is encoded to.
    int jpegQuality = 95;
    // The user changed the picture: the new one as JPEG at `jpegQuality`, or empty bytes when
    // the picture was removed (Delete or Backspace while the well has the keyboard). Not
    // called for setImage().
    std::function<void(std::vector<std::uint8_t> jpeg)> pictureChanged;
    // Shows the picture file at `path` once it decoded off the main thread and reports it as
    // a change; a file that is not a readable picture changes nothing. False when the file
    // could not even be read.
    bool loadFile(const std::string& path);
    // The two strokes of the empty well's cross, in widget points.
    static QLineF crossStroke(const QRectF& bounds, bool vertical);
    void reloadTheme() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool takesDrags() const { return isEnabled() && !m_readOnly; }
    // Decodes off the main thread; the well follows when it still exists. False when the drop
    // carries nothing to read.
    bool decodeLater(const QMimeData& data);
    // What becomes of a decoded picture on the main thread.
    std::function<void(std::vector<std::uint8_t>)> m_whenDecoded();

    QImage m_image;
    bool m_readOnly = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class DoubleImageView final : public ImageWell {
public:
    using ImageWell::ImageWell;
    void setImage(const QImage& image) override;
    QPointer<ImageWell> otherImageView;
};

class ClickableImage final : public ImageWell {
public:
    explicit ClickableImage(QWidget* parent = nullptr);
    std::function<void()> action;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace Corvelane::Ui
