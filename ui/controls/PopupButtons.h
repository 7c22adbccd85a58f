// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Choice controls drawn in the interface's style: a rounded frame, a separator before a small
// chevron, and the selected title cut to the room left. PopUpButton is the window's kind
// (outlined), SettingsPopupButton the settings pages' kind (filled, centred title, the regular
// face at 11 or 15 points). Both are combo boxes, so the list, the keyboard and the accessible
// choice stay the toolkit's; only the painting and the sizes are ours. They draw y-down, the
// toolkit's own space. Colours are read from the theme at each paint. SettingsPopUpButton, the
// detailed audio settings' kind, leaves its whole face (box, title, arrow) to the artwork's
// settings pop-up drawing. CustPopupButton is a plain button drawn like the outlined kind: its
// click opens a choice of its owner's (the output devices), not a list of its own. Main thread.

#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"
#include "ui/kit/View.h"

#include <QComboBox>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <cmath>
#include <optional>

namespace Corvelane::Ui {

// The chevron's three points (one open path, line width 1) in an arrow box of side `h` whose
// left edge is `left` and whose vertical centre is `cy`, y growing downwards.
std::array<QPointF, 3> popupChevron(double left, double cy, double h);

struct PopupLook {
    bool enabled = true, highlighted = false, dimmedBorder = false;
};
struct PopupColours {
    std::optional<Theme::Colour> border;  // frame and separator; none for the filled kind
    std::optional<Theme::Colour> fill;
    Theme::Colour chevron = Theme::Colour::controlBorder;
    Theme::Colour title = Theme::Colour::control;
    bool operator==(const PopupColours&) const = default;
};
PopupColours popUpButtonColours(const PopupLook& look);
PopupColours settingsPopupColours(const PopupLook& look);

class PopupButtonBase : public QComboBox, public ThemeFollower {
public:
    explicit PopupButtonBase(QWidget* parent = nullptr);
    // Pressed: the list is open or the mouse is down on the button.
    bool isHighlighted() const;
    virtual QSizeF intrinsicSize() const = 0;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void reloadTheme() override;
    // The selected title as drawn: cut with the ellipsis to the room before the chevron.
    QString shownTitle() const;

protected:
    // The width the title may take.
    virtual double titleRoom() const = 0;
    virtual void drawButton(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showPopup() override;
    void hidePopup() override;
    // The selected item's title measured on one line: (advance, line height); zero without one.
    QSizeF selectedTitleSize(const QFont& font) const;

private:
    bool m_mouseDown = false;
    bool m_listOpen = false;
};

class PopUpButton final : public PopupButtonBase {
public:
    explicit PopUpButton(QWidget* parent = nullptr) : PopupButtonBase(parent) {}
    bool dimmedBorder() const { return m_dimmedBorder; }
    void setDimmedBorder(bool on);
    PopupColours colours() const;
    // (tw + 12 + th, th + 4): the arrow box is as wide as the text is tall.
    QSizeF intrinsicSize() const override;

protected:
    double titleRoom() const override { return width() - 8 - height(); }
    void drawButton(QPainter& painter) override;

private:
    bool m_dimmedBorder = false;
};

class SettingsPopupButton final : public PopupButtonBase {
public:
    explicit SettingsPopupButton(QWidget* parent = nullptr);
    // Kept for the layouts that ask; the chevron is always drawn inside.
    bool arrowOutside = false;
    PopupColours colours() const;
    QSizeF intrinsicSize() const override;
    double firstBaseline() const;
    void reloadTheme() override;

protected:
    double titleRoom() const override { return width() - height() - 10; }
    void drawButton(QPainter& painter) override;
};

// The plain button's colours: the frame ignores the enabled state (only the dimmed border greys
// it), the chevron lights while held down, the title greys when disabled.
PopupColours custPopupColours(const PopupLook& look);

class CustPopupButton final : public Button {
public:
    explicit CustPopupButton(const QString& title = {}, QWidget* parent = nullptr);
    bool dimmedBorder() const { return m_dimmedBorder; }
    void setDimmedBorder(bool on);
    PopupColours colours() const;
    // The title as drawn: cut with the ellipsis to the room before the separator.
    QString shownTitle() const;
    // The outlined kind's measure: (tw + 12 + th, th + 4).
    QSizeF intrinsicSize() const override;

protected:
    void drawButton(QPainter& painter) override;

private:
    bool m_dimmedBorder = false;
};

// The artwork's width for a base width (the outlined kind's measure of the selected title):
// w × 20/17 + 398/17, so a base of 100 gives about 141.06.
double settingsPopUpWidth(double baseWidth);

class SettingsPopUpButton final : public PopupButtonBase {
public:
    explicit SettingsPopUpButton(QWidget* parent = nullptr);
    QSizeF intrinsicSize() const override;
    void reloadTheme() override;

protected:
    // The drawing's text box: from 10 points in, 0.78667 of the width less 7.37.
    double titleRoom() const override { return std::floor(0.78667 * width() - 7.3667); }
    void drawButton(QPainter& painter) override;
};

}  // namespace Corvelane::Ui
