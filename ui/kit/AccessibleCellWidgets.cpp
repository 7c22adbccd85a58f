// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets laid over table cells, read by a reader as the cells' own text. Main thread.
#include "ui/kit/AccessibleViews.h"

#include <QAccessible>
#include <QTableWidget>

namespace Corvelane::Ui {

QWidget* tableCellWidget(const QTableView& table, const QModelIndex& index)
{
    if (!index.isValid()) return nullptr;
    if (QWidget* own = table.indexWidget(index)) return own;
    // A cell a span covers reads as the widget of the span's first cell in its row.
    for (int column = index.column() - 1; column >= 0; --column) {
        QWidget* first = table.indexWidget(index.sibling(index.row(), column));
        if (first && table.columnSpan(index.row(), column) > index.column() - column) return first;
    }
    return nullptr;
}

QString cellWidgetAccessibleText(const QWidget* widget)
{
    QAccessibleInterface* read = widget ? QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget)) : nullptr;
    if (!read) return {};
    const QString name = read->text(QAccessible::Name);
    const QString value = read->text(QAccessible::Value);
    if (name.isEmpty()) return value;
    if (value.isEmpty() || value == name) return name;
    return name + QStringLiteral(" ") + value;
}

namespace {

// The item under a cell widget, or under the span of one: what the reader reads of the cell
// is the widget's words now.
class WidgetCellItem final : public QTableWidgetItem {
public:
    QVariant data(int role) const override
    {
        if (role == Qt::AccessibleTextRole && tableWidget())
            return cellWidgetAccessibleText(tableCellWidget(*tableWidget(), tableWidget()->model()->index(row(), column())));
        return QTableWidgetItem::data(role);
    }
    QTableWidgetItem* clone() const override { return new WidgetCellItem(*this); }
};

}  // namespace

void setAccessibleCellWidget(QTableWidget& table, int row, int column, QWidget* widget)
{
    const int span = table.columnSpan(row, column);
    for (int covered = 0; covered < span; ++covered) table.setItem(row, column + covered, new WidgetCellItem);
    table.setCellWidget(row, column, widget);
}

}  // namespace Corvelane::Ui
