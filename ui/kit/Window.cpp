// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Window.h"

#include "platform/x11/FullScreenSupport.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <optional>
#include <utility>

namespace Corvelane::Ui {

Artwork::Rect flippedRect(const Artwork::Rect& rect, double screenHeight)
{
    return {rect.x, screenHeight - rect.y - rect.height, rect.width, rect.height};
}

void FakeWindow::setFrame(const Artwork::Rect& frame)
{
    m_frame = frame;
    if (fixedSize) {
        m_frame.width = fixedSize->first;
        m_frame.height = fixedSize->second;
    }
}

void FakeWindow::finishFullScreenChange()
{
    if (!fullScreenPending) return;
    fullScreenPending = false;
    fullScreen = !fullScreen;
    fullScreenChanged(fullScreen);
}

namespace {

double primaryHeight()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0.0;
}

Artwork::Rect upRect(const QRect& r)
{
    return flippedRect({double(r.x()), double(r.y()), double(r.width()), double(r.height())}, primaryHeight());
}

// Tells the window's full-screen changes once the window manager carried them out.
class StateWatch final : public QObject {
public:
    StateWatch(QWidget* widget, Window& window) : QObject(widget), m_window(window), m_fullScreen(widget->isFullScreen())
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            const bool now = static_cast<QWidget*>(watched)->isFullScreen();
            if (now != m_fullScreen) {
                m_fullScreen = now;
                m_window.fullScreenChanged(now);
            }
        }
        return false;
    }

private:
    Window& m_window;
    bool m_fullScreen;
};

class WidgetWindow final : public Window {
public:
    explicit WidgetWindow(QWidget* widget) : m_widget(widget), m_watch(new StateWatch(widget, *this)) {}
    ~WidgetWindow() override { delete m_watch.data(); }

    // The frame without the window manager's decorations: the mini player has none.
    Artwork::Rect frame() const override { return upRect(m_widget->geometry()); }
    void setFrame(const Artwork::Rect& frame) override
    {
        const Artwork::Rect down = flippedRect(frame, primaryHeight());
        m_widget->setGeometry(int(std::lround(down.x)), int(std::lround(down.y)), int(std::lround(down.width)),
                              int(std::lround(down.height)));
        // A hidden window shown again is placed anew by the window manager unless its place was
        // asked for; the place it already had is no change to the widget, which then asks for none.
        if (QWindow* handle = m_widget->windowHandle(); handle && !m_widget->isVisible())
            handle->setGeometry(m_widget->geometry());
    }
    Artwork::Rect visibleScreenFrame() const override
    {
        const QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
        return screen ? upRect(screen->availableGeometry()) : Artwork::Rect{};
    }
    WindowMargins margins() const override
    {
        const QRect inner = m_widget->geometry();
        const QRect outer = m_widget->frameGeometry();
        return {double(inner.left() - outer.left()), double(inner.top() - outer.top()),
                double(outer.right() - inner.right()), double(outer.bottom() - inner.bottom())};
    }
    bool isZoomed() const override { return m_widget->isMaximized(); }
    void setZoomed(bool zoomed) override { zoomed ? m_widget->showMaximized() : m_widget->showNormal(); }
    bool isFullScreen() const override { return m_placeBeforeFullScreen.has_value() || m_widget->isFullScreen(); }
    void toggleFullScreen() override
    {
        if (m_placeBeforeFullScreen) {
            m_widget->setGeometry(*std::exchange(m_placeBeforeFullScreen, std::nullopt));
            fullScreenChanged(false);
            return;
        }
        if (m_widget->isFullScreen()) return m_widget->showNormal();
        // On a display without a window manager nobody carries a request for full screen out:
        // the window covers the screen itself, and takes its place again when it leaves.
        const QScreen* screen = m_widget->screen();
        if (screen && Platform::fullScreenSupport() == Platform::FullScreenSupport::none) {
            m_placeBeforeFullScreen = m_widget->geometry();
            m_widget->setGeometry(screen->geometry());
            m_widget->raise();
            fullScreenChanged(true);
            return;
        }
        m_widget->showFullScreen();
    }
    bool isVisible() const override { return m_widget->isVisible(); }
    void orderOut() override { m_widget->hide(); }
    void makeKeyAndOrderFront() override
    {
        m_widget->show();
        m_widget->raise();
        m_widget->activateWindow();
    }

private:
    QWidget* m_widget;
    QPointer<StateWatch> m_watch;
    // Where the window was before it covered the screen by itself.
    std::optional<QRect> m_placeBeforeFullScreen;
};

}  // namespace

std::unique_ptr<Window> makeWidgetWindow(QWidget* widget)
{
    return std::make_unique<WidgetWindow>(widget);
}

}  // namespace Corvelane::Ui
