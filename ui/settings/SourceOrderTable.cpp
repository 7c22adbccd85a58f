// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/SourceOrderTable.h"

#include "presenters/settings/SourceOrderDrop.h"
#include "ui/controls/HoverRows.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <set>

namespace Corvelane::Ui {

// Shows the sources as numbered rows and turns a drag inside the table into a call of onDrop,
// without moving a row itself. A drag carries its row numbers under a private type; the drag
// handlers check the type and the origin, and the drop decodes the numbers and hands them on with
// the target row. A new order appears once setSources is called with it.
SourceOrderTable::SourceOrderTable(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setObjectName(QStringLiteral("sourceOrderTable"));
    setAccessibleName(QStringLiteral("Sidebar Order"));
    // Tab leaves the table for the page's next control; the arrows move inside it.
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    setColumnWidth(0, 36);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A copy, not a move: the view would take the dragged rows out itself after a move.
    setDefaultDropAction(Qt::CopyAction);
    m_hover = new HoverRows(this);
}

void SourceOrderTable::setSources(const std::vector<std::string>& names)
{
    setRowCount(int(names.size()));
    for (int row = 0; row < rowCount(); ++row) {
        setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        setItem(row, 1, new QTableWidgetItem(QString::fromStdString(names[std::size_t(row)])));
    }
    // Tall enough for all rows, taking the first row's height for each: 5 rows of 30 with a frame
    // of 1 give 150 + 2 + 4 = 156. An empty table has no row 0 to ask.
    setFixedHeight((rowCount() ? rowCount() * rowHeight(0) : 0) + 2 * frameWidth() + 4);
    m_hover->setReorderable(isEnabled() && rowCount() > 1);
    m_hover->updateTracking();
}

void SourceOrderTable::selectRows(const std::vector<int>& rows)
{
    // Rows out of range are skipped; if none is left, the present selection stays.
    QItemSelection rowsSelected;
    for (const int row : rows)
        if (row >= 0 && row < rowCount()) rowsSelected.select(model()->index(row, 0), model()->index(row, columnCount() - 1));
    if (rowsSelected.isEmpty()) return;
    // NoUpdate moves the keyboard's place without touching the selection, which the next call
    // replaces as a whole.
    selectionModel()->setCurrentIndex(rowsSelected.first().topLeft(), QItemSelectionModel::NoUpdate);
    selectionModel()->select(rowsSelected, QItemSelectionModel::ClearAndSelect);
}

QStringList SourceOrderTable::mimeTypes() const
{
    return {QString::fromLatin1(kSourceOrderDragType)};
}

QMimeData* SourceOrderTable::mimeData(const QList<QTableWidgetItem*>& items) const
{
    // The view passes one item per cell, so two for each row. The set keeps each row once and in
    // ascending order: rows 3 and 1 travel as 1, 3.
    std::set<int> rows;
    for (const auto* item : items)
        if (item) rows.insert(item->row());
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kSourceOrderDragType),
                  QByteArray::fromStdString(Settings::sourceOrderDragData({rows.begin(), rows.end()})));
    return data;
}

bool SourceOrderTable::m_accepts(const QDropEvent* event) const
{
    // A drag from another application has no source here, so it fails even if it offers the same
    // type.
    return event->source() == this && event->mimeData() &&
           event->mimeData()->hasFormat(QString::fromLatin1(kSourceOrderDragType));
}

void SourceOrderTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_accepts(event)) return event->ignore();
    QTableWidget::dragEnterEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SourceOrderTable::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_accepts(event)) return event->ignore();
    // Runs first because the base class updates the drop indicator and may ignore the event; the
    // lines after it have the last word.
    QTableWidget::dragMoveEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SourceOrderTable::dropEvent(QDropEvent* event)
{
    if (!m_accepts(event)) return event->ignore();
    const auto rows = Settings::sourceOrderDraggedRows(
        event->mimeData()->data(QString::fromLatin1(kSourceOrderDragType)).toStdString());
    // Data that cannot be decoded ends the drop before onDrop is called.
    if (!rows) return event->ignore();
    // The table moves nothing itself: the new order comes back from the presenter.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const int row = rowAt(event->position().toPoint().y());
    if (onDrop) onDrop(*rows, row);
}

}  // namespace Corvelane::Ui
