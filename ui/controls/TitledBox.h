// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A box whose frame leaves a gap for its title in the top line, and the sidebar cell that shows
// its shortcut button while the pointer is over it. The box keeps its content below the title: the
// enclosed layout's top margin is the title's height plus 8, updated when the title is set (never
// while painting, which would relayout from inside a paint). Main thread.

#include "ui/kit/RoomToggle.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLayout;
class QAbstractButton;
class QLabel;

namespace Corvelane::Ui {

// The open frame in y-up `bounds` for border width `b` and a title of `titleSize`: from 8 points in
// along the top line to the left edge, down, across the bottom, up the right edge and back along
// the top to 12 points past the title's width.
QPainterPath titledBoxFrame(const QRectF& bounds, double b, QSizeF titleSize);

class TitledBox final : public View {
public:
    explicit TitledBox(QWidget* parent = nullptr) : View(parent) {}

    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> colour);  // repaints
    double borderWidth = 1;

    QString title() const { return m_title; }
    // The title in its own font and colour; the enclosed layout's top margin follows at once.
    void setTitle(const QString& title, const QFont& font, const QColor& colour);
    QSizeF titleSize() const { return m_titleSize; }
    // The layout of the content the title's band keeps clear of.
    void setEnclosedLayout(QLayout* layout);

protected:
    void drawView(QPainter& painter) override;

private:
    void updateEnclosedMargin();

    std::optional<QColor> m_borderColor;
    QString m_title;
    QFont m_titleFont;
    QColor m_titleColour;
    QSizeF m_titleSize;
    QPointer<QLayout> m_enclosed;
};

// The sidebar's shortcut cell: its shortcut button shows, and gets its room, only while the
// pointer is over the cell, tested again after every move and resize (a scroll under a resting
// pointer sends no enter).
class SourceListShortcutCell final : public QWidget {
public:
    explicit SourceListShortcutCell(QWidget* parent = nullptr);
    QLabel* iconView() const { return m_icon; }
    QLabel* textField() const { return m_text; }
    QAbstractButton* shortcutButton() const { return m_shortcut; }
    RoomToggle& showButtonsConstraint() { return *m_showButtons; }
    RoomToggle& iconVisible() { return *m_iconVisible; }

protected:
    bool event(QEvent* event) override;

private:
    void retestPointer();

    QLabel* m_icon;
    QLabel* m_text;
    QAbstractButton* m_shortcut;
    std::unique_ptr<RoomToggle> m_showButtons;
    std::unique_ptr<RoomToggle> m_iconVisible;
};

}  // namespace Corvelane::Ui
