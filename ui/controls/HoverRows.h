// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of a list the user reorders by dragging (the sort editor's criteria, the settings'
// order of the sidebar sources): while the pointer rests on a row, the row's first cell shows a
// grip of three short lines in place of its text, telling that the row can be dragged. The
// pointer is tested again at each tracking update (it moved, entered or left the list, the
// list scrolled, its rows changed), so a row made or scrolled under a resting pointer shows
// its grip, and one scrolled away hides it. Main thread.

#include <QObject>
#include <QRectF>

class QAbstractItemView;
class QColor;
class QPainter;
class QWidget;

namespace Corvelane::Ui {

class HoverRows final : public QObject {
public:
    // Follows `view`'s viewport, rows and scrolling and draws the first column's cells;
    // `view` owns the object, named "hoverRows" among its children. Made once the view has
    // its model.
    explicit HoverRows(QAbstractItemView* view);

    // Off while the list cannot be reordered (disabled, a single criterion): no row shows
    // a grip, and the rows only redraw.
    void setReorderable(bool on);
    bool reorderable() const { return m_reorderable; }
    // The first column's cells show their text in a small framed square (a TextInEllipse laid
    // over the cell, named "rowNumber"), whose moving handle of three lines stands for the grip
    // on the hovered row (the sort editor's row numbers); off, the text is the cell's plain
    // text and the grip the short one below.
    void setFramedNumbers(bool on);
    bool framedNumbers() const { return m_framed; }
    // The row that shows its grip; -1 for none.
    int hoveredRow() const { return m_reorderable ? m_hovered : -1; }
    // The row under the pointer, whether or not it shows a grip; -1 for none.
    int rowUnderPointer() const { return m_hovered; }

    // The tracking update: the pointer's place is read again and tested against the rows.
    void updateTracking();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void m_testPoint(const QPoint& viewportPoint, bool inside);
    void m_updateLater();
    void m_placeNumbers();
    void m_showHandle();
    bool m_viewAlive() const;

    QAbstractItemView* m_view;
    // The same view as a widget, and its viewport: while the view is destroyed its viewport
    // still gets events (the window's deactivation, the pointer leaving), when only the
    // widget part of the view is left to ask.
    QWidget* m_viewWidget;
    QWidget* m_viewport;
    int m_hovered = -1;
    bool m_reorderable = true;
    bool m_framed = false;
    bool m_updateQueued = false;
};

// The grip centred in `cell`: three lines 10 points long, 3 apart.
void drawGrip(QPainter& painter, const QRectF& cell, const QColor& colour);

}  // namespace Corvelane::Ui
