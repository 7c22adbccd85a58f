// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small question-mark button beside settings, editors and panels: pressed, it opens a
// floating popup with the help text of its key, beside the window that holds it (pushed left
// to stay on the screen) or centred on the screen. At most one popup per button; it closes with
// its close button, with the window that holds the button, and (unless centred) when the button
// is hidden. Main thread.

#include "ui/kit/Button.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Ui {

// Where the popup goes, in screen coordinates (y down). `layout` gives the laid-out popup's
// size for a width and a cap on its text's height (none: the text's natural height). Beside a
// window: a quarter of the main window's width, right of the window, centred on it vertically;
// a popup taller than fits gets its text capped so it fits around the window's centre, less
// 100; then it is pushed left to end at the screen's right edge. Centred: a quarter of the
// screen's width, centred, its text capped at the screen's height less 100 when taller.
struct HelpPlacement {
    QRect frame;
    std::optional<int> textHeightCap;
};
HelpPlacement placeHelpPopup(bool screenCentred, const QRect& window, const QRect& visible, int mainWindowWidth,
                             const std::function<QSize(int width, std::optional<int> textHeightCap)>& layout);

class HelpButton final : public Button {
public:
    explicit HelpButton(QWidget* parent = nullptr);
    ~HelpButton() override;

    // The help table's key of the text; empty: the button opens nothing.
    std::string helpResource;
    bool popupScreenCentred = false;
    // The main window whose width sizes a popup beside a window; null: width 0.
    std::function<QWidget*()> mainWindow;

    // The open popup's window; null while none is open.
    QWidget* popup() const { return m_popup; }
    void closePopup();
    // Run once an open popup has closed (not when the button itself goes).
    std::function<void()> popupClosed;
    QSizeF intrinsicSize() const override { return {16, 16}; }

protected:
    void drawButton(QPainter& painter) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when nothing opened: a popup is showing, there is no key or no text.
    bool openPopup();

    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_watchedWindow;
};

}  // namespace Corvelane::Ui
