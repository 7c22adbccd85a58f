// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small frameless tool window anchored to a button: above the transport bar's buttons
// (centred on them), below a settings page's button. It closes on a press anywhere else in the
// program, which still reaches what was pressed, and when its button's window is left for
// another program's. Opened from a button that has the keyboard, it takes the keyboard; Escape
// closes it and gives the keyboard back to the button. A reader meets it as a dialog named by
// its title, which it shows nowhere: it comes up over the window as a popup does. Main thread.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Ui {

// Where a window of `size` goes beside `button` (screen places): 2 points below it, or 2
// points above it and centred on it; moved sideways to stay on the screen, and with
// `clampHeight` shortened to stay on it. Above its button it also stands 2 points above each
// of `keepClear` (the controls of the button's bar) it would otherwise lie over: a window
// centred on a small button is wider than it and reached over the bar's neighbouring buttons.
QRect anchoredWindowPlace(const QRect& button, const QSize& size, const QRect& screen, bool below, bool clampHeight,
                          const std::vector<QRect>& keepClear = {});

// `button` is disabled while the window it opens shows, and had the keyboard as it was pressed
// (`hadKeyboard`): the toolkit hands a disabled control's keyboard on to the next one (the
// header's Back), and the window opened from it takes the keyboard all the same. Said again
// with false once the button works again.
void keepKeyboardOpener(QWidget& button, bool hadKeyboard);

class AnchoredWindow : public QWidget {
public:
    AnchoredWindow();
    ~AnchoredWindow() override;

    // Called once, on the main queue, after the window closed (whatever closed it).
    std::function<void()> onClosed = [] {};

    // Shows the window beside `button`, watching for presses elsewhere; opened from the
    // keyboard, the keyboard goes to `keyboardStart` (one of its controls), else to its first
    // control.
    void showBeside(QWidget* button, bool below, bool clampHeight, QWidget* keyboardStart = nullptr);
    // Sized again to its content and placed again by its button, as showBeside placed it: a
    // window grown in place from its top would cover the button it stands above. Main thread.
    void fitToContent();
    // Hides the window, stops watching and lets it go (deleted later); once only. With
    // `keyboardBack` the button it opened from has the keyboard again, in its own window, once
    // whoever holds the window was told (and made the button work again).
    void closeWindow(bool keyboardBack = false);
    // Whether it took the keyboard as it opened.
    bool openedFromKeyboard() const { return m_fromKeyboard; }
    bool closing() const { return m_closing; }
    // With the debug log on: "<prefix> window x,y wxh; <name> x,y wxh; ..." of its named
    // buttons, sliders and menus at their places on the screen, for the scripts that drive the
    // program on a display.
    void logPlaces(const std::string& prefix) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void m_place();
    QRect m_placeFor(const QSize& size) const;
    QPointer<QWidget> m_button;
    QPointer<QWidget> m_buttonWindow;
    bool m_closing = false;
    bool m_below = false;
    bool m_clampHeight = true;
    bool m_placing = false;
    bool m_fromKeyboard = false;
};

}  // namespace Corvelane::Ui
