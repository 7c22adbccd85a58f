// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor's filter columns: the page's columns read back from it (a criterion, the
// button of the chosen values, a remove button, a row that adds one), and the values popup
// that drops under a column's button.
#include "ui/filters/FiltersEditorParts.h"

#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/pages/StackPage.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/TableButton.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

namespace Corvelane::Ui::FiltersEditorParts {

std::shared_ptr<Controller::StackPage> FiltersEditorPanel::m_page() const
{
    return m_links.currentPage ? m_links.currentPage() : nullptr;
}

// The filter columns of the page, numbered after the rules.
void FiltersEditorPanel::m_reloadFilters(FiltersEditorPresenter& presenter, const Controller::RulesPanelSizes& sizes)
{
    const auto page = m_page();
    const auto names = page ? page->filterCriteriaNames() : std::vector<Data::FilterCriteriaName>{};
    const bool enabled = !names.empty();
    const bool single = names.size() == 1;
    const auto& columns = presenter.filterColumns;
    m_filters->setEnabled(enabled);
    m_filters->clearContents();
    m_filters->clearSpans();
    m_filters->setRowCount(int(columns.size()) + (single ? 0 : 1));
    m_filters->setColumnWidth(FilterIndexColumn, int(sizes.indexWidth));
    m_filters->setColumnWidth(FilterCriteriaColumn, int(sizes.keyWidth) + 40);
    m_filters->setColumnWidth(FilterRemoveColumn, 28);
    // The values column is as wide as its values read (the popup takes its button's width):
    // the table, and with it the editor, is never narrower.
    const QFontMetricsF valueFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 15 : 11));
    std::vector<double> nameWidths;
    for (const auto& column : columns)
        for (const auto& value : column.values) nameWidths.push_back(valueFont.horizontalAdvance(QString::fromStdString(value.name)));
    const int valuesWidth = int(std::ceil(Controller::filterValuesButtonWidth(nameWidths)));
    m_filters->setMinimumWidth(int(sizes.indexWidth) + int(sizes.keyWidth) + 40 + valuesWidth + 28 + 2 * m_filters->frameWidth());
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const int at = int(index);
        m_filters->setRowHeight(at, int(sizes.rowHeight) + 4);
        auto* number = new QTableWidgetItem(
            QString::number(Controller::filterRowNumber(index, presenter.ruleRows.size())));
        number->setTextAlignment(Qt::AlignCenter);
        m_filters->setItem(at, FilterIndexColumn, number);
        auto* criteria = new QComboBox;
        criteria->setObjectName(QStringLiteral("filterCriteriaPopup"));
        int selected = -1;
        for (std::size_t entry = 0; entry < names.size(); ++entry) {
            criteria->addItem(QString::fromStdString(names[entry].name), qlonglong(names[entry].criteria));
            if (columns[index].criteria && *columns[index].criteria == names[entry].criteria) selected = int(entry);
        }
        criteria->setCurrentIndex(selected);
        criteria->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_ListCriteria"));
        // Named for what it chooses and for its column: unnamed, a reader took the item chosen
        // for its name.
        criteria->setAccessibleName(QStringLiteral("Criterion, filter %1").arg(at + 1));
        QObject::connect(criteria, &QComboBox::activated, m_frame, [this, index, criteria](int chosen) {
            m_criterionChosen(index, chosen < 0 ? std::nullopt : std::optional(criteria->itemData(chosen).toLongLong()));
        });
        setAccessibleCellWidget(*m_filters, at, FilterCriteriaColumn, criteria);
        auto* values = new TableButton(QString::fromStdString(columns[index].valuesTitle));
        values->setObjectName(QStringLiteral("filterValuesButton"));
        values->setEnabled(enabled);
        values->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_ValueSelection"));
        QObject::connect(values, &QPushButton::clicked, m_frame, [this, index, values] { m_openValues(index, values); });
        // A page of one criterion has no column to remove: the values take the remove
        // button's cell too, which left empty read to a reader as a cell with no name.
        if (single) m_filters->setSpan(at, FilterValuesColumn, 1, FilterColumnCount - FilterValuesColumn);
        setAccessibleCellWidget(*m_filters, at, FilterValuesColumn, values);
        if (!single) {
            auto* remove = new QPushButton(QStringLiteral("\u2212"));
            remove->setObjectName(QStringLiteral("filterRemoveButton"));
            remove->setAccessibleName(QStringLiteral("Remove"));
            remove->setFlat(true);
            remove->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_Trash"));
            QObject::connect(remove, &QPushButton::clicked, m_frame, [this, index] { m_removeColumn(index); });
            setAccessibleCellWidget(*m_filters, at, FilterRemoveColumn, remove);
        }
    }
    if (single) return;
    const int addRow = int(columns.size());
    m_filters->setRowHeight(addRow, int(sizes.rowHeight) + 4);
    auto* add = new QPushButton(QStringLiteral("+  ") + text("FiltersAddFilter"));
    add->setObjectName(QStringLiteral("filtersAddButton"));
    add->setFlat(true);
    add->setEnabled(enabled);
    QObject::connect(add, &QPushButton::clicked, m_frame, [this] { m_addColumn(); });
    m_filters->setSpan(addRow, 0, 1, FilterColumnCount);
    setAccessibleCellWidget(*m_filters, addRow, 0, add);
}

// The page refilters from `start`; the panel reads the columns back from it.
void FiltersEditorPanel::m_columnsChanged(std::size_t start, bool reload)
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter) return;
    if (const auto page = m_page()) page->applyFilterValues(presenter->filterColumns, start, reload);
    presenter->reload();
}

void FiltersEditorPanel::m_addColumn()
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter) return;
    const auto page = m_page();
    const std::size_t offered = page ? page->filterCriteriaNames().size() : 0;
    Data::FilterBrowserColumn column;
    column.criteria = Controller::nextFilterCriterion(presenter->filterColumns, offered);
    presenter->filterColumns.push_back(column);
    m_focusAfterReload = {m_filters, int(presenter->filterColumns.size()) - 1, FilterCriteriaColumn};
    // Kept on the page: the panel reads its columns back from there at once.
    m_columnsChanged(presenter->filterColumns.size() - 1, true);
}

void FiltersEditorPanel::m_removeColumn(std::size_t index)
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter || index >= presenter->filterColumns.size()) return;
    presenter->filterColumns.erase(presenter->filterColumns.begin() + std::ptrdiff_t(index));
    m_focusAfterReload = {m_filters, int(index), index < presenter->filterColumns.size() ? int(FilterRemoveColumn) : 0};
    m_columnsChanged(Controller::filterStartAfterRemoving(index), true);
}

void FiltersEditorPanel::m_criterionChosen(std::size_t index, std::optional<std::int64_t> criterion)
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter || !criterion || index >= presenter->filterColumns.size()) return;
    auto& column = presenter->filterColumns[index];
    if (column.criteria == criterion) return;
    column.criteria = criterion;
    column.selection.clear();
    m_columnsChanged(index, true);
}

// A popup already open closes first: only one stands under the panel at a time.
void FiltersEditorPanel::m_openValues(std::size_t index, QWidget* button)
{
    m_closePopup();
    // Named by the column's criterion; a column of none yet offers bare values.
    const auto* criteria = qobject_cast<QComboBox*>(m_filters->cellWidget(int(index), FilterCriteriaColumn));
    const QString title = criteria && !criteria->currentText().isEmpty() ? criteria->currentText() : text("FilterValuesListTitle");
    m_popup = new ValuesPopup(m_links.presenter, index, button, title);
    m_popup->escaped = [this, index] {
        m_popup = nullptr;
        // The button the popup opened from may have been made again since.
        m_focusAfterReload = {m_filters, int(index), FilterValuesColumn};
        m_focusWanted();
    };
}

void FiltersEditorPanel::m_closePopup()
{
    if (m_popup) m_popup->closeWindow();
    m_popup = nullptr;
}

}  // namespace Corvelane::Ui::FiltersEditorParts
