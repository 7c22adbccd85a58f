// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard goes in the filters editor: its tables' cell controls as the stops in
// reading order, and the control that takes the keyboard after a reload; and the places of
// the rules' and the columns' controls that the debug log gives the scripts that drive it.
#include "ui/filters/FiltersEditorParts.h"

#include "foundation/log/Log.h"
#include "ui/kit/DebugPlaces.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace Corvelane::Ui::FiltersEditorParts {

// A table of controls is no stop of its own: Tab walks its cells' controls in reading
// order instead (a table's own Tab moves an invisible current cell, and a current cell
// left behind would still say it is focused).
void FiltersEditorPanel::m_cellControlsOnly(QTableWidget& table)
{
    table.setTabKeyNavigation(false);
    table.setFocusPolicy(Qt::NoFocus);
}

// The controls that take the keyboard in a cell: the cell's widget, or those inside it.
void FiltersEditorPanel::m_cellStops(QWidget* cell, std::vector<QWidget*>& stops)
{
    if (!cell) return;
    if (cell->focusPolicy() & Qt::TabFocus) stops.push_back(cell);
    for (auto* inner : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) m_cellStops(inner, stops);
}

// The cells' controls are made after the rest of the panel: Tab takes them right after
// the compound buttons, row by row, the rules' before the filters'.
void FiltersEditorPanel::m_orderTabStops()
{
    std::vector<QWidget*> stops;
    for (auto* button : m_compound->buttons()) stops.push_back(button);
    for (QTableWidget* table : {m_rules, m_filters})
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) m_cellStops(table->cellWidget(row, column), stops);
    for (std::size_t at = 1; at < stops.size(); ++at) QWidget::setTabOrder(stops[at - 1], stops[at]);
}

FiltersEditorPanel::FocusPlace FiltersEditorPanel::m_focusedCell() const
{
    // The panel's window keeps its control while another window is active: the keyboard comes
    // back to it, or to its successor, once the panel's window is active again.
    QWidget* focused = m_frame ? m_frame->window()->focusWidget() : nullptr;
    for (QTableWidget* table : {m_rules, m_filters})
        for (int row = 0; focused && row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QWidget* cell = table->cellWidget(row, column); cell && (cell == focused || cell->isAncestorOf(focused)))
                    return {table, row, column};
    return {};
}

// After a row is added or removed its controls are new: the keyboard goes to the new row's
// first control, or stays at the place of the row removed, never to nowhere.
void FiltersEditorPanel::m_focusWanted()
{
    const auto wanted = std::exchange(m_focusAfterReload, {});
    if (!wanted.table) return;
    const int row = std::min(wanted.row, wanted.table->rowCount() - 1);
    QWidget* cell = row >= 0 ? wanted.table->cellWidget(row, wanted.column) : nullptr;
    std::vector<QWidget*> stops;
    m_cellStops(cell, stops);
    if (!stops.empty() && stops.front()->isEnabled()) stops.front()->setFocus(Qt::TabFocusReason);
}

void FiltersEditorPanel::m_logPlaces(std::size_t count) const
{
    QWidget* window = m_frame->window();
    std::string line = "Filters editor places:";
    // Each rule's criterion and value, and the button that adds a rule.
    for (std::size_t index = 0; index < count; ++index)
        for (const auto& [column, name] : {std::pair{int(KeyColumn), "key"}, std::pair{int(ValueColumn), "value"}})
            if (m_rules->cellWidget(int(index), column)) {
                const QRect cell = m_rules->visualRect(m_rules->model()->index(int(index), column));
                line += placeText(name + std::to_string(index),
                                  QRect(m_rules->viewport()->mapTo(window, cell.topLeft()), cell.size()));
            }
    if (m_rules->isEnabled() && m_rules->rowCount() > int(count)) {
        const QRect cell = m_rules->visualRect(m_rules->model()->index(int(count), 0));
        line += placeText("rulesAdd", QRect(m_rules->viewport()->mapTo(window, cell.topLeft()), cell.size()));
    }
    // The filter columns' values buttons and the button that adds a column.
    for (int row = 0; row < m_filters->rowCount(); ++row)
        if (m_filters->cellWidget(row, FilterValuesColumn)) {
            // The cell's place: its widget is put there only when the table lays out next.
            const QRect cell = m_filters->visualRect(m_filters->model()->index(row, FilterValuesColumn));
            line += placeText("filterValues" + std::to_string(row),
                              QRect(m_filters->viewport()->mapTo(window, cell.topLeft()), cell.size()));
        }
    if (auto* add = m_filters->findChild<QPushButton*>(QStringLiteral("filtersAddButton")))
        line += placeText("filtersAdd", QRect(add->mapTo(window, QPoint(0, 0)), add->size()));
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui::FiltersEditorParts
