// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/AccessibleTable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace {

// The logical columns `view` shows, left to right.
std::vector<int> shownColumns(const QTableView& view)
{
    std::vector<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    const int count = view.model() ? view.model()->columnCount(view.rootIndex()) : 0;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        if (logical >= 0 && logical < count && !view.isColumnHidden(logical)) columns.push_back(logical);
    }
    return columns;
}

// The place of logical `column` among the shown ones; -1 for a hidden column.
int shownPlace(const QTableView& view, int column)
{
    const std::vector<int> columns = shownColumns(view);
    for (std::size_t place = 0; place < columns.size(); ++place)
        if (columns[place] == column) return int(place);
    return -1;
}

QAccessibleInterface* tableOf(QTableView* view)
{
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

QRect globalRect(const QWidget& in, QRect rect)
{
    if (rect.isNull()) return {};
    return QRect(in.mapToGlobal(rect.topLeft()), rect.size());
}

// A column's or a row's header: its title and place, read through the table's header view.
class HeaderCellAccessible final : public QAccessibleInterface {
public:
    HeaderCellAccessible(QTableView* view, int section, Qt::Orientation orientation)
        : m_view(view), m_section(section), m_orientation(orientation)
    {
    }

    bool isValid() const override { return m_view && m_view->model() && m_section >= 0; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) return {};
        const QAbstractItemModel* model = m_view->model();
        if (kind == QAccessible::Name) {
            QString text = model->headerData(m_section, m_orientation, Qt::AccessibleTextRole).toString();
            if (text.isEmpty()) text = model->headerData(m_section, m_orientation, Qt::DisplayRole).toString();
            return text;
        }
        if (kind == QAccessible::Description)
            return model->headerData(m_section, m_orientation, Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QHeaderView* header = m_header();
        if (!header || !header->isVisible()) return {};
        const int at = header->sectionViewportPosition(m_section);
        const int size = header->sectionSize(m_section);
        const QRect shown = m_orientation == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                            : QRect(0, at, header->width(), size);
        return globalRect(*header->viewport(), shown);
    }
    QAccessible::Role role() const override
    {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        QHeaderView* header = m_header();
        if (!header || !header->isVisible() || header->isSectionHidden(m_section)) state.invisible = true;
        return state;
    }

    int section() const { return m_section; }

private:
    QHeaderView* m_header() const
    {
        if (!m_view) return nullptr;
        return m_orientation == Qt::Horizontal ? m_view->horizontalHeader() : m_view->verticalHeader();
    }

    QPointer<QTableView> m_view;
    int m_section;
    Qt::Orientation m_orientation;
};

// One cell of a shown column. It holds its table weakly: a reader may keep a cell after the
// table went. It follows its row while rows come and go above it; once its row went, or the
// model was reset (a page's refill after the library's sync), it answers for the cell now at
// its place, and is no longer valid when that place is past the table's end.
class CellAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    CellAccessible(QTableView* view, const QModelIndex& index)
        : m_view(view), m_index(index), m_row(index.row()), m_column(index.column())
    {
    }

    bool isValid() const override { return m_view && m_view->model() && m_at().isValid(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) {
            QString text = m_at().data(Qt::AccessibleTextRole).toString();
            if (text.isEmpty()) text = m_at().data(Qt::DisplayRole).toString();
            return text;
        }
        if (kind == QAccessible::Description) return m_at().data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid()) return {};
        return globalRect(*m_view->viewport(), m_view->visualRect(m_at()));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) return state;
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        if (!shown.intersects(rect())) state.invisible = true;
        const QItemSelectionModel* selection = m_view->selectionModel();
        if (selection && selection->isSelected(m_at())) state.selected = true;
        if (selection && selection->currentIndex() == m_at()) state.focused = true;
        const QVariant check = m_at().data(Qt::CheckStateRole);
        if (check.toInt() == Qt::Checked) state.checked = true;
        const Qt::ItemFlags flags = m_at().flags();
        if ((flags & Qt::ItemIsUserCheckable) && check.isValid()) state.checkable = true;
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            if (m_view->selectionMode() == QAbstractItemView::MultiSelection) state.multiSelectable = true;
            if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection) state.extSelectable = true;
        }
        if (!(flags & Qt::ItemIsEnabled)) state.disabled = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The table cell interface.
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_at());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QList<QAccessibleInterface*> headers;
        if (QAccessibleInterface* table = tableOf(m_view); table && m_view->horizontalHeader()->isVisible())
            if (QAccessibleInterface* header = table->child(columnIndex() + (m_view->verticalHeader()->isVisible() ? 1 : 0)))
                headers << header;
        return headers;
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        QList<QAccessibleInterface*> headers;
        QAccessibleInterface* table = tableOf(m_view);
        if (!table || !m_view->verticalHeader()->isVisible()) return headers;
        const int columns = table->tableInterface() ? table->tableInterface()->columnCount() : 0;
        const int top = m_view->horizontalHeader()->isVisible() ? 1 : 0;
        if (QAccessibleInterface* header = table->child((rowIndex() + top) * (columns + 1))) headers << header;
        return headers;
    }
    int columnIndex() const override { return isValid() ? shownPlace(*m_view, m_at().column()) : -1; }
    int rowIndex() const override { return isValid() ? m_at().row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return tableOf(m_view); }

    // The action interface: a reader's toggle selects the cell's row, or takes it out of the
    // selection, as the table's own selection behaviour does it.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        if (name != toggleAction() || !isValid() || !m_view->selectionModel()) return;
        if (m_view->selectionMode() == QAbstractItemView::NoSelection) return;
        QItemSelectionModel::SelectionFlags flags = isSelected() ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
        if (m_view->selectionBehavior() == QAbstractItemView::SelectRows) flags |= QItemSelectionModel::Rows;
        if (m_view->selectionBehavior() == QAbstractItemView::SelectColumns) flags |= QItemSelectionModel::Columns;
        if (m_view->selectionMode() == QAbstractItemView::SingleSelection && !isSelected())
            m_view->clearSelection();
        m_view->selectionModel()->select(m_at(), flags);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool holds(const QModelIndex& index) const { return m_at() == index; }
    int modelColumn() const { return m_at().column(); }

private:
    QModelIndex m_at() const
    {
        if (m_index.isValid() || !m_view || !m_view->model()) return m_index;
        return m_view->model()->index(m_row, m_column, m_view->rootIndex());
    }

    QPointer<QTableView> m_view;
    QPersistentModelIndex m_index;
    int m_row;
    int m_column;
};

// The table: its header row when the column header shows, then a row of cells for each row of
// the model, each led by its row header when the row header shows.
class TableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~TableAccessible() override { m_drop(); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        switch (m_view()->selectionMode()) {
        case QAbstractItemView::MultiSelection: state.multiSelectable = true; break;
        case QAbstractItemView::ExtendedSelection:
        case QAbstractItemView::ContiguousSelection: state.extSelectable = true; break;
        default: break;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return m_childCount(m_across(columnCount())); }
    // The shown columns found once for the answer: a reader walking a table asks for each child
    // in turn, and a track table has thousands.
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<int> shown = m_model() ? shownColumns(*m_view()) : std::vector<int>();
        const int columns = m_across(int(shown.size()));
        if (index < 0 || columns == 0) return nullptr;
        // Past the cells this table gives, the index is the toolkit's own, which its table
        // view tells its current cell by.
        if (index >= m_childCount(columns)) return cellOfToolkitIndex(index);
        const int row = index / columns - m_columnHeader();
        const int place = index % columns - m_rowHeader();
        if (row < 0 && place < 0) return nullptr;
        if (row < 0) return m_header(shown[std::size_t(place)], Qt::Horizontal);
        if (place < 0) return m_header(row, Qt::Vertical);
        return m_cell(row, shown[std::size_t(place)]);
    }
    // From the child's own place, not a search of the children made: a reader asks it of every
    // object it meets, and a walk of a long table makes thousands.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* asked = const_cast<QAccessibleInterface*>(child);
        if (!asked || asked->parent() != this) return -1;
        // The shown columns found once, for the count and the child's place among them.
        const std::vector<int> shown = shownColumns(*m_view());
        const auto placeOf = [&shown](int column) {
            const auto found = std::find(shown.begin(), shown.end(), column);
            return found == shown.end() ? -1 : int(found - shown.begin());
        };
        const int columns = m_across(int(shown.size()));
        // Only this table's cells and headers have it as their parent.
        if (asked->role() == QAccessible::Cell) {
            const auto* cell = static_cast<const CellAccessible*>(child);
            const int place = cell->isValid() ? placeOf(cell->modelColumn()) : -1;
            if (place < 0 || cell->rowIndex() < 0) return -1;
            return (cell->rowIndex() + m_columnHeader()) * columns + place + m_rowHeader();
        }
        const auto* header = static_cast<const HeaderCellAccessible*>(child);
        if (asked->role() == QAccessible::ColumnHeader) {
            const int place = placeOf(header->section());
            return place < 0 || !m_columnHeader() ? -1 : place + m_rowHeader();
        }
        if (asked->role() == QAccessible::RowHeader && m_rowHeader())
            return (header->section() + m_columnHeader()) * columns;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QTableView* view = m_view();
        const QPoint global(x, y);
        QHeaderView* top = view->horizontalHeader();
        if (top->isVisible() && QRect(top->mapToGlobal(QPoint(0, 0)), top->size()).contains(global)) {
            const int section = top->logicalIndexAt(top->mapFromGlobal(global));
            return section >= 0 && !view->isColumnHidden(section) ? m_header(section, Qt::Horizontal) : nullptr;
        }
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(global));
        return index.isValid() ? m_cell(index.row(), index.column()) : nullptr;
    }
    // The current cell while the table has the keyboard: a reader entering the table reads it.
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = m_view()->currentIndex();
        if (!m_view()->hasFocus() || !current.isValid() || m_view()->isColumnHidden(current.column())) return nullptr;
        return m_cell(current.row(), current.column());
    }

    // The table interface, its columns the shown ones.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const std::vector<int> columns = shownColumns(*m_view());
        if (row < 0 || row >= rowCount() || column < 0 || std::size_t(column) >= columns.size()) return nullptr;
        return m_cell(row, columns[std::size_t(column)]);
    }
    // Counted without making an interface for each selected cell: a reader asks at every
    // change of a selection that may hold every row.
    int selectedCellCount() const override
    {
        const QItemSelectionModel* selection = m_view()->selectionModel();
        if (!selection) return 0;
        const QModelIndexList indexes = selection->selectedIndexes();
        return int(std::count_if(indexes.begin(), indexes.end(),
                                 [this](const QModelIndex& index) { return !m_view()->isColumnHidden(index.column()); }));
    }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const QItemSelectionModel* selection = m_view()->selectionModel();
        if (!selection) return cells;
        for (const QModelIndex& index : selection->selectedIndexes())
            if (!m_view()->isColumnHidden(index.column()))
                if (QAccessibleInterface* cell = m_cell(index.row(), index.column())) cells << cell;
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const std::vector<int> columns = shownColumns(*m_view());
        if (column < 0 || std::size_t(column) >= columns.size()) return {};
        return m_model()->headerData(columns[std::size_t(column)], Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rowCount() ? m_model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return m_model() ? int(shownColumns(*m_view()).size()) : 0; }
    int rowCount() const override { return m_model() ? m_model()->rowCount(m_view()->rootIndex()) : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        const QItemSelectionModel* selection = m_view()->selectionModel();
        if (!selection) return columns;
        for (const QModelIndex& index : selection->selectedColumns())
            if (const int place = shownPlace(*m_view(), index.column()); place >= 0) columns << place;
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const QItemSelectionModel* selection = m_view()->selectionModel();
        if (!selection) return rows;
        for (const QModelIndex& index : selection->selectedRows()) rows << index.row();
        return rows;
    }
    // The one column asked of the selection, not every selected column found and searched.
    bool isColumnSelected(int column) const override
    {
        const QItemSelectionModel* selection = m_view()->selectionModel();
        if (!selection || !m_model() || column < 0 || rowCount() == 0) return false;
        const std::vector<int> shown = shownColumns(*m_view());
        return std::size_t(column) < shown.size() &&
               selection->isColumnSelected(shown[std::size_t(column)], m_view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        const QItemSelectionModel* selection = m_view()->selectionModel();
        return selection && row >= 0 && selection->isRowSelected(row, m_view()->rootIndex());
    }
    bool selectRow(int row) override { return m_selectLine(row, -1, QItemSelectionModel::Select | QItemSelectionModel::Rows); }
    bool selectColumn(int column) override
    {
        return m_selectLine(-1, column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override { return m_selectLine(row, -1, QItemSelectionModel::Deselect | QItemSelectionModel::Rows); }
    bool unselectColumn(int column) override
    {
        return m_selectLine(-1, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
    }
    // Rows or columns came or went: the cells the reader holds are dropped and made again when
    // asked. A reset keeps those still in the table, each answering for the cell at its place.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset) {
            std::erase_if(m_children, [](const auto& held) {
                QAccessibleInterface* made = QAccessible::accessibleInterface(held.second);
                if (made && made->isValid()) return false;
                QAccessible::deleteAccessibleInterface(held.second);
                return true;
            });
        } else if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            m_drop();
        }
    }

    // The cell the toolkit's index `index` stands for: rows of every model column and the row
    // header, under the column headers' row.
    QAccessibleInterface* cellOfToolkitIndex(int index) const
    {
        const int columns = (m_model() ? m_model()->columnCount(m_view()->rootIndex()) : 0) + 1;
        const int row = index / columns - 1;
        const int column = index % columns - 1;
        if (row < 0 || column < 0 || row >= rowCount() || m_view()->isColumnHidden(column)) return nullptr;
        return m_cell(row, column);
    }

private:
    QTableView* m_view() const { return static_cast<QTableView*>(widget()); }
    QAbstractItemModel* m_model() const { return m_view()->model(); }
    int m_columnHeader() const { return m_view()->horizontalHeader()->isVisible() ? 1 : 0; }
    int m_rowHeader() const { return m_view()->verticalHeader()->isVisible() ? 1 : 0; }
    // The children across a row for `columns` shown columns, and the children for that many.
    int m_across(int columns) const { return columns + m_rowHeader(); }
    int m_childCount(int across) const { return across == 0 ? 0 : (rowCount() + m_columnHeader()) * across; }

    // Cells by (row, logical column), headers by (-1, column) and (row, -1); each registered with
    // the toolkit, which owns it.
    template <typename Make>
    QAccessibleInterface* m_child(std::pair<int, int> key, Make make, const QModelIndex& index) const
    {
        if (const auto found = m_children.find(key); found != m_children.end()) {
            QAccessibleInterface* made = QAccessible::accessibleInterface(found->second);
            // A cell whose row moved under it (rows inserted above) is made anew for its place.
            const bool current = made && made->isValid() &&
                                 (!index.isValid() || static_cast<CellAccessible*>(made)->holds(index));
            if (current) return made;
            QAccessible::deleteAccessibleInterface(found->second);
            m_children.erase(found);
        }
        QAccessibleInterface* made = make();
        m_children.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    QAccessibleInterface* m_cell(int row, int column) const
    {
        const QModelIndex index = m_model() ? m_model()->index(row, column, m_view()->rootIndex()) : QModelIndex();
        if (!index.isValid()) return nullptr;
        return m_child({row, column}, [&] { return new CellAccessible(m_view(), index); }, index);
    }
    QAccessibleInterface* m_header(int section, Qt::Orientation orientation) const
    {
        const std::pair<int, int> key = orientation == Qt::Horizontal ? std::pair(-1, section) : std::pair(section, -1);
        return m_child(key, [&] { return new HeaderCellAccessible(m_view(), section, orientation); }, QModelIndex());
    }
    bool m_selectLine(int row, int column, QItemSelectionModel::SelectionFlags flags)
    {
        QItemSelectionModel* selection = m_view()->selectionModel();
        const std::vector<int> columns = shownColumns(*m_view());
        if (!selection || m_view()->selectionMode() == QAbstractItemView::NoSelection) return false;
        if (column >= 0 && std::size_t(column) >= columns.size()) return false;
        const QModelIndex index = m_model()->index(row >= 0 ? row : 0, column >= 0 ? columns[std::size_t(column)] : 0,
                                                   m_view()->rootIndex());
        if (!index.isValid()) return false;
        if (m_view()->selectionMode() == QAbstractItemView::SingleSelection && (flags & QItemSelectionModel::Select))
            selection->clearSelection();
        selection->select(index, flags);
        return true;
    }
    void m_drop()
    {
        auto children = std::move(m_children);
        m_children.clear();
        for (const auto& [key, id] : children) QAccessible::deleteAccessibleInterface(id);
    }

    mutable std::map<std::pair<int, int>, QAccessible::Id> m_children;
};

}  // namespace

QAccessibleInterface* tableAccessible(QObject* object)
{
    auto* view = qobject_cast<QTableView*>(object);
    return view ? new TableAccessible(view) : nullptr;
}

QAccessibleInterface* tableEventTarget(const QAccessibleEvent& event)
{
    // Only events of the plain kind are told again for the cell: the others (a state, a value,
    // a text change) carry their change in a subclass the bridge reads, which a plain copy
    // would not hold.
    switch (event.type()) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        break;
    default:
        return nullptr;
    }
    auto* view = qobject_cast<QTableView*>(event.object());
    if (!view || event.child() < 0) return nullptr;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(view);
    // Only the interface above: a dynamic_cast is safe here, the object being a table view of ours.
    auto* table = dynamic_cast<TableAccessible*>(read);
    if (!table) return nullptr;
    QAccessibleInterface* cell = table->cellOfToolkitIndex(event.child());
    return cell ? cell : read;
}

}  // namespace Corvelane::Ui
