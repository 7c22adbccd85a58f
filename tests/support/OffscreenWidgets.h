// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the interface's tests share: one application on Qt's offscreen platform with the font
// pinned (96 dots per inch, scale 1), a counter of the paints a widget receives, what a window
// shows on the screen, and colour and image comparisons with a tolerance for antialiased edges.
// Main thread.

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QObject>
#include <QWidget>

#include <cstdlib>

namespace Corvelane::Testing {

inline QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

// The paints a widget receives and the area they cover.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    void clear() { paints = 0, area = 0; }
    int paints = 0;
    qint64 area = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) area += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

// What a window shows: its backing store, as the offscreen screen hands it out.
inline QImage onScreen(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels of which a channel differs by more than `tolerance`; every pixel and one more
// when the sizes differ.
inline int differingPixels(const QImage& a, const QImage& b, int tolerance = 0)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    const QImage p = a.convertToFormat(QImage::Format_RGB32);
    const QImage q = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            if (std::abs(qRed(left[x]) - qRed(right[x])) > tolerance ||
                std::abs(qGreen(left[x]) - qGreen(right[x])) > tolerance ||
                std::abs(qBlue(left[x]) - qBlue(right[x])) > tolerance)
                ++count;
    }
    return count;
}

// Every channel within `tolerance`.
inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace Corvelane::Testing
