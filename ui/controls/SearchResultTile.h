// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clickable tile of one search result: its title darkens while a press that began on the
// tile is over it, and a release over the tile reports the result; Tab reaches it and Return
// reports it as a click does; a right click (or the menu key) asks for the result's menu at a
// point on the screen, and the Edit menu's Play Next runs `playNext` while the tile has the
// keyboard. A reader sees a list item named by the tile's accessible name.
// Main thread.

#include "ui/kit/EditTarget.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace Corvelane::Ui {

class SearchResultTile final : public QWidget, public EditTarget {
public:
    explicit SearchResultTile(QWidget* parent = nullptr);

    // The title the tile colours; owned by whoever laid the tile out.
    QPointer<QLabel> titleLabel;
    std::function<void()> searchResultPressed;
    std::function<void(const QPoint& globalPosition)> menuRequested;
    // Unset for a result that is not put next (an album, an artist): the Edit menu's entry is
    // then off.
    std::function<void()> playNext;
    bool canEdit(Command command) const override { return command == Command::PlayNext && playNext; }
    void edit(Command command) override
    {
        if (canEdit(command)) playNext();
    }
    bool mouseInside() const { return m_inside; }
    bool mousePressed() const { return m_pressed; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setInside(bool inside);
    void colourTitle(bool pressedLook);

    bool m_inside = false;
    bool m_pressed = false;
};

}  // namespace Corvelane::Ui
