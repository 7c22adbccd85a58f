// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filters/FilterValuesModel.h"

#include "presenters/filters/RulesPanelRules.h"

#include <QSize>

namespace Corvelane::Ui {

// Filters a column's values by a search and serves the matches to a view as check box rows.
// Setting the column or the search rebuilds the index list inside a model reset, and the row
// methods read the values through that list. A new column needs the full pass, since the old
// indexes mean nothing in it.
void FilterValuesModel::setColumn(Data::FilterBrowserColumn column)
{
    beginResetModel();
    m_column = std::move(column);
    m_filter(false);
    endResetModel();
}

void FilterValuesModel::setSearch(const std::string& search)
{
    if (search == m_search) return;
    // A search that holds the previous one keeps a part of what that one kept: only those
    // rows are looked at again.
    const bool narrowing = search.find(m_search) != std::string::npos;
    // Replaced only after the comparison above, which needs the previous search: "ab" after "a"
    // narrows, "a" after "ab" looks at every value again.
    m_search = search;
    beginResetModel();
    m_filter(narrowing);
    endResetModel();
}

void FilterValuesModel::m_filter(bool narrowing)
{
    const auto& values = m_column.values;
    if (narrowing) {
        std::size_t kept = 0;
        // Compacts the list in place: the write position never passes the read position, so the
        // order holds. If 2 no longer matches, {0, 2, 5} becomes {0, 5}.
        for (const std::size_t index : m_shown)
            if (index < values.size() && Controller::filterValueMatches(values[index].name, m_search))
                m_shown[kept++] = index;
        m_shown.resize(kept);
        return;
    }
    m_shown.clear();
    for (std::size_t index = 0; index < values.size(); ++index)
        if (Controller::filterValueMatches(values[index].name, m_search)) m_shown.push_back(index);
}

int FilterValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant FilterValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= m_shown.size()) return {};
    // A row is a place in the shown list, not in the column: with {0, 2, 5} shown, row 1 is value
    // 2.
    const auto& value = m_column.values[m_shown[std::size_t(index.row())]];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(value.name);
    case Qt::CheckStateRole: return Controller::filterValueChecked(m_column, value) ? Qt::Checked : Qt::Unchecked;
    case Qt::SizeHintRole: return QSize(0, m_rowHeight);
    default: return {};
    }
}

Qt::ItemFlags FilterValuesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

bool FilterValuesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || std::size_t(index.row()) >= m_shown.size()) return false;
    const bool on = value.toInt() == Qt::Checked;
    // The row passed counts shown rows, so it leads to its value only through shown().
    if (checked) checked(index.row(), on);
    return true;
}

}  // namespace Corvelane::Ui
