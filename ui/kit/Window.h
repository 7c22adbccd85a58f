// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A top-level window as the player windows handle it: its frame and its screen's visible
// frame in y-up points (origin at the bottom left of the primary screen, as the window
// placement rules count), the zoomed and full-screen states, ordering out and to the front.
// The Qt adapter converts to and from Qt's y-down coordinates here, once; the fake keeps the
// state for tests and finishes a full-screen change when told, as a window manager does
// later. Main thread.

#include "artwork/draw/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace Corvelane::Ui {

// What a window manager's decorations (title bar, borders) add round a window's frame, in
// points on each side.
struct WindowMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const WindowMargins&) const = default;
};

class Window {
public:
    virtual ~Window() = default;

    virtual Artwork::Rect frame() const = 0;
    // The window may keep a size of its own (a page that imposes one): frame() says where it
    // ended up.
    virtual void setFrame(const Artwork::Rect& frame) = 0;
    // The visible part of the window's screen (without the desktop's panels); zero without one.
    virtual Artwork::Rect visibleScreenFrame() const = 0;
    // The decorations round frame() while the window shows; none without a window manager.
    virtual WindowMargins margins() const { return {}; }
    virtual bool isZoomed() const = 0;
    virtual void setZoomed(bool zoomed) = 0;
    virtual bool isFullScreen() const = 0;
    // Enters or leaves full screen; fullScreenChanged runs once the change is complete. Where
    // no window manager carries full screen out, the window covers the screen itself.
    virtual void toggleFullScreen() = 0;
    virtual bool isVisible() const = 0;
    virtual void orderOut() = 0;
    virtual void makeKeyAndOrderFront() = 0;

    std::function<void(bool fullScreen)> fullScreenChanged = [](bool) {};
};

// The window of `widget` (a top-level widget that outlives the adapter).
std::unique_ptr<Window> makeWidgetWindow(QWidget* widget);

// A y-down rectangle of the desktop whose primary screen is `screenHeight` high, in the
// y-up space; the conversion is its own inverse.
Artwork::Rect flippedRect(const Artwork::Rect& rect, double screenHeight);

class FakeWindow final : public Window {
public:
    Artwork::Rect frame() const override { return m_frame; }
    void setFrame(const Artwork::Rect& frame) override;
    Artwork::Rect visibleScreenFrame() const override { return screen; }
    WindowMargins margins() const override { return decorations; }
    bool isZoomed() const override { return zoomed; }
    void setZoomed(bool on) override { zoomed = on; }
    bool isFullScreen() const override { return fullScreen; }
    void toggleFullScreen() override { fullScreenPending = true; }
    bool isVisible() const override { return visible; }
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override { visible = true; }
    // The window manager completes the change asked last.
    void finishFullScreenChange();

    Artwork::Rect screen{0, 0, 1440, 900};
    WindowMargins decorations;
    // A size (width, height) the window keeps whatever it is given.
    std::optional<std::pair<double, double>> fixedSize;
    bool zoomed = false;
    bool fullScreen = false;
    bool fullScreenPending = false;
    bool visible = false;

private:
    Artwork::Rect m_frame;
};

}  // namespace Corvelane::Ui
