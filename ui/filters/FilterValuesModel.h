// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values of one filter column as its popup lists them. The column is read once; a search
// narrows a list of indexes into it and tells the view to read the rows again, so a keystroke
// costs one pass over the names and no row objects, however many values the column has (a
// library's artists run to tens of thousands). Each row is a check box: the all-values entry
// and the chosen values show checked. Main thread.

#include "library/predicates/FilterBrowserColumn.h"

#include <QAbstractListModel>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Ui {

class FilterValuesModel final : public QAbstractListModel {
public:
    explicit FilterValuesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // A new column (or the same one read again): its values under the current search.
    void setColumn(Data::FilterBrowserColumn column);
    const Data::FilterBrowserColumn& column() const { return m_column; }
    // Keeps the values whose names hold `search` (ASCII letters without regard to case).
    void setSearch(const std::string& search);
    // The rows' height, for every row alike.
    void setRowHeight(int height) { m_rowHeight = height; }

    // The index into the column's values of each row shown, in order.
    const std::vector<std::size_t>& shown() const { return m_shown; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A check box the user turned: handed to `checked` with the row and the new state; the
    // model itself stays as it is until the column is set again.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    std::function<void(int row, bool on)> checked;

private:
    void m_filter(bool narrowing);

    Data::FilterBrowserColumn m_column;
    std::string m_search;
    std::vector<std::size_t> m_shown;
    int m_rowHeight = 17;
};

}  // namespace Corvelane::Ui
