// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sorting/SortEditorPopup.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPage.h"
#include "presenters/sorting/SortCriteriaEdits.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/HeaderView.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/HoverRows.h"
#include "ui/controls/PopupButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace Corvelane::Ui {

namespace {

using Controller::PageSortCriterion;

// The pasteboard type of dragged criteria rows.
const QString kRowsType = QStringLiteral("com.corvelane.librarysortdescindexesitemtype");
// Used for the default and minimum height of the table's rows and for the table's own minimum
// height.
constexpr int kRowHeight = 20;
// The values are the model's column numbers; ColumnCount must stay last, as it gives the number of
// columns and the width of the add row's span.
enum Column { IndexColumn, CriteriaColumn, AscendingColumn, RemoveColumn, ColumnCount };

QString text(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

QString helpText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

// The criteria rows and, unless the page takes a single criterion, the add row after them.
// Only the index column carries text; the other cells are controls the popup puts there.
class CriteriaModel final : public QAbstractTableModel {
public:
    // Gets the dragged rows and the row they go before, both counted in the order before the move.
    // The model changes nothing itself; the popup works out the new order.
    std::function<void(std::vector<std::size_t> rows, std::size_t dropRow)> moved;
    // The widget the view lays over a cell (a menu, a button), which the cell reads as.
    std::function<QWidget*(const QModelIndex&)> widgetAt;

    // A model reset makes the view let go of the widgets laid over its cells, so the popup has to
    // put its controls in again after each call.
    void reset(std::vector<PageSortCriterion> criteria, bool addRow, bool draggable)
    {
        beginResetModel();
        m_criteria = std::move(criteria);
        m_addRow = addRow;
        m_draggable = draggable;
        endResetModel();
    }
    std::size_t criteriaCount() const { return m_criteria.size(); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no child rows, hence 0 for a valid parent. Three criteria with the add row
        // give 4, and without it 3.
        return parent.isValid() ? 0 : int(m_criteria.size()) + (m_addRow ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Comes before the check against the criteria, because the add row lies past them and its
        // button must be readable too.
        if (index.isValid() && role == Qt::AccessibleTextRole && widgetAt)
            if (QWidget* widget = widgetAt(index)) return cellWidgetAccessibleText(widget);
        if (!index.isValid() || std::size_t(index.row()) >= m_criteria.size()) return {};
        // Rows count from 0, the numbers shown from 1.
        if (index.column() == IndexColumn && role == Qt::DisplayRole) return QString::number(index.row() + 1);
        if (index.column() == IndexColumn && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (index.column() == IndexColumn && role == Qt::ToolTipRole)
            return helpText("Tooltip_SortingEditor_SortingSection_Grab");
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Drops are allowed for an invalid index as well, which is how the view asks about the
        // empty space below the rows. The add row can be dropped on but not dragged or selected.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        if (index.isValid() && std::size_t(index.row()) < m_criteria.size() && m_draggable)
            flags |= Qt::ItemIsDragEnabled | Qt::ItemIsSelectable;
        return flags;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return m_draggable ? Qt::MoveAction : Qt::IgnoreAction; }
    QStringList mimeTypes() const override { return {kRowsType}; }
    // The view hands over an index for each cell of the selected row, so only the index column is
    // counted and the row is written once. Dragging the third row gives "2". The caller owns the
    // data.
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QStringList rows;
        for (const QModelIndex& index : indexes)
            if (index.column() == IndexColumn) rows << QString::number(index.row());
        auto* data = new QMimeData;
        data->setData(kRowsType, rows.join(QLatin1Char(',')).toLatin1());
        return data;
    }
    // The position does not matter here; the format keeps out drags that do not carry criteria
    // rows, and a table that is not draggable takes none.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const override
    {
        return m_draggable && action == Qt::MoveAction && data && data->hasFormat(kRowsType);
    }
    // Dropped on a row, the rows go before it; below the rows, to the end.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override
    {
        if (!canDropMimeData(data, action, row, column, parent)) return false;
        std::vector<std::size_t> rows;
        for (const QByteArray& part : data->data(kRowsType).split(',')) {
            bool ok = false;
            const uint value = part.toUInt(&ok);
            // One part that is no number refuses the whole drop, and nothing is moved. Empty data
            // splits into a single empty part and is refused here as well.
            if (!ok) return false;
            rows.push_back(value);
        }
        // Qt gives a row of 0 or more for a drop between rows, and -1 with the row as parent for a
        // drop on it. Between the second and third rows gives 2, on the second row gives 1. Below
        // everything it is rowCount(), which includes the add row: with three criteria it is 4, so
        // the receiver must accept a target past the last criterion.
        const int target = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
        if (moved) moved(std::move(rows), std::size_t(std::max(0, target)));
        // The page's new order comes back through the presenter; Qt removes nothing itself.
        return false;
    }

private:
    // A copy of the page's criteria as of the last reset; an edit reaches it only through the next
    // one.
    std::vector<PageSortCriterion> m_criteria;
    bool m_addRow = false;
    bool m_draggable = false;
};

// The popup draws what showState hands it and keeps no sort order of its own beyond the model's
// copy. An edit reads the criteria from the current stack's page, builds a changed list, applies
// it there and asks the presenter to reload, so a control shows the page's state again even when
// an edit did not take. The frame is a child of the window and can go before this object, which is
// why it is held by a QPointer and tested before use.
class SortEditorPopup final : public SortEditorPopupView {
public:
    // Builds the whole popup once, hidden. The controls are children of the frame and go with it;
    // the rows' controls are made later, in m_reloadTable.
    SortEditorPopup(QWidget& window, SortEditorLinks links) : m_links(std::move(links))
    {
        m_frame = new QFrame(&window);
        m_frame->setObjectName(QStringLiteral("sortEditorPopup"));
        m_frame->setFrameShape(QFrame::StyledPanel);
        m_frame->setAutoFillBackground(true);
        // A popup over the page: a reader meets a dialog named by its title (the page's sort),
        // not a window's nameless frame.
        exposeAccessibleDialog(*m_frame);
        // A child that was not hidden explicitly would appear together with its window.
        m_frame->hide();
        auto* column = new QVBoxLayout(m_frame);
        column->setContentsMargins(12, 8, 12, 12);

        // The header band: the page's sort title, the help that shows while the pointer is over
        // the band, and the close button.
        m_header = new HeaderView(m_frame);
        m_header->setObjectName(QStringLiteral("sortEditorHeader"));
        m_header->setBackgroundColour(Theme::Colour::panelHeaderBackground);
        auto* header = new QHBoxLayout(m_header);
        header->setContentsMargins(0, 0, 0, 0);
        m_title = new QLabel(text("SortNoSettingPossible"), m_header);
        m_title->setObjectName(QStringLiteral("sortCategoryTitle"));
        // The name is a copy of the title's text, so showState has to renew it whenever the title
        // changes.
        m_frame->setAccessibleName(m_title->text());
        m_help = new HelpButton(m_header);
        m_help->setObjectName(QStringLiteral("sortEditorHelpButton"));
        m_help->helpResource = "InAppHelp_AudioSettings_Sorting";
        // Looked up on each call, since the frame may be gone by then.
        m_help->mainWindow = [this]() -> QWidget* { return m_frame ? m_frame->window() : nullptr; };
        m_help->setFixedSize(16, 16);
        auto* close = new QPushButton(QStringLiteral("\u00d7"), m_header);
        close->setObjectName(QStringLiteral("sortEditorCloseButton"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setFlat(true);
        close->setToolTip(helpText("Tooltip_SortingEditor_Toolbar_Close"));
        // The frame is the context of this and the other connections: they end with it, and the
        // destructor deletes it, so no handler runs on a destroyed popup.
        QObject::connect(close, &QPushButton::clicked, m_frame, [this] { m_closePopup(); });
        header->addWidget(m_title, 1);
        header->addWidget(m_help);
        header->addWidget(close);
        m_header->setHelpButton(m_help);
        column->addWidget(m_header);

        m_table = new QTableView(m_frame);
        m_table->setObjectName(QStringLiteral("sortCriteriaTable"));
        m_table->setAccessibleName(QStringLiteral("Sort Criteria"));
        m_table->setModel(&m_model);
        // The model can outlive the table, as the window may delete the frame first, so the table
        // is held weakly here.
        m_model.widgetAt = [table = QPointer<QTableView>(m_table)](const QModelIndex& index) {
            return table ? tableCellWidget(*table, index) : nullptr;
        };
        m_table->horizontalHeader()->hide();
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        // Same as the default, so no row gets lower than the height the table's minimum below is
        // reckoned with.
        m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
        m_table->setShowGrid(false);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setDragDropMode(QAbstractItemView::DragDrop);
        m_table->setDefaultDropAction(Qt::MoveAction);
        // Without overwriting, the view offers the places between the rows, which dropMimeData
        // receives as a row of 0 or more.
        m_table->setDragDropOverwriteMode(false);
        m_table->setDropIndicatorShown(true);
        // This column takes what the fixed ones leave: of the 440 wide frame, 24 go to the margins
        // and 28 + 110 + 28 = 166 to the others, which leaves 250 less the table's border and any
        // scroll bar.
        m_table->horizontalHeader()->setSectionResizeMode(CriteriaColumn, QHeaderView::Stretch);
        m_table->setColumnWidth(IndexColumn, 28);
        m_table->setColumnWidth(AscendingColumn, 110);
        m_table->setColumnWidth(RemoveColumn, 28);
        // Five rows and 4 pixels more: 20 * 5 + 4 = 104.
        m_table->setMinimumHeight(kRowHeight * 5 + 4);
        m_hover = new HoverRows(m_table);
        // The row numbers in their framed squares, which turn into the moving handle under the pointer.
        m_hover->setFramedNumbers(true);
        m_model.moved = [this](std::vector<std::size_t> rows, std::size_t dropRow) {
            const auto stack = m_stack();
            // The page may have gone during the drag; a reload then shows what is there now.
            if (!stack || !stack->page()) return m_reloadView();
            // No order comes back when there is nothing to apply; the page is then left alone and
            // no reload follows.
            if (const auto order = Controller::moveCriteria(stack->page()->sortCriteria, std::move(rows), dropRow))
                m_apply(*order);
        };
        column->addWidget(m_table, 1);

        m_option = new QCheckBox(m_frame);
        m_option->setObjectName(QStringLiteral("sortOptionButton"));
        // clicked comes from the user's click and not from setChecked, so showState can set the
        // box without starting another change.
        QObject::connect(m_option, &QCheckBox::clicked, m_frame, [this](bool on) {
            const auto stack = m_stack();
            if (!stack || !stack->page()) {
                if (on) m_reloadView();
                return;
            }
            // The stack's answer decides whether the popup is drawn again.
            if (stack->setSortOptionActive(on)) m_reloadView();
        });
        m_group = new QCheckBox(m_frame);
        m_group->setObjectName(QStringLiteral("groupByFirstKeyButton"));
        // Works as the option box above, but for the grouping by the first key.
        QObject::connect(m_group, &QCheckBox::clicked, m_frame, [this](bool on) {
            const auto stack = m_stack();
            if (!stack || !stack->page()) {
                if (on) m_reloadView();
                return;
            }
            if (stack->setSortGroupingActive(on)) m_reloadView();
        });
        column->addWidget(m_option);
        column->addWidget(m_group);

        auto* buttons = new QHBoxLayout;
        m_saveForAll = new QPushButton(text("SettingsSortSaveForAllButton"), m_frame);
        m_saveForAll->setObjectName(QStringLiteral("saveForAllButton"));
        QObject::connect(m_saveForAll, &QPushButton::clicked, m_frame, [this] {
            const auto stack = m_stack();
            // Hands the page its own criteria back; the flag is true here, while m_apply passes
            // false for an ordinary edit.
            if (stack && stack->page()) stack->applySortCriteria(stack->page()->sortCriteria, true);
            m_reloadView();
        });
        m_revert = new QPushButton(text("SettingsSortRevertButton"), m_frame);
        m_revert->setObjectName(QStringLiteral("revertButton"));
        QObject::connect(m_revert, &QPushButton::clicked, m_frame, [this] {
            if (const auto stack = m_stack()) {
                stack->revertSortChanges();
                // Reverting does not pass through m_apply, so the order is logged here, read after
                // the revert.
                if (stack->page()) m_logCriteria(stack->page()->sortCriteria);
            }
            m_reloadView();
        });
        m_bake = new QPushButton(text("SettingsSortReorderButton"), m_frame);
        m_bake->setObjectName(QStringLiteral("bakeButton"));
        QObject::connect(m_bake, &QPushButton::clicked, m_frame, [this] {
            // The label and the disabled state hold until the next showState, which sets both from
            // the presenter's state.
            m_bake->setText(text("SettingsSortBakingButton"));
            m_bake->setEnabled(false);
            if (const auto stack = m_stack()) stack->bakeSortOrder();
            m_reloadView();
        });
        buttons->addWidget(m_saveForAll);
        buttons->addWidget(m_revert);
        buttons->addStretch(1);
        buttons->addWidget(m_bake);
        column->addLayout(buttons);
        // With the width fixed, adjustSize in m_place changes only the height.
        m_frame->setFixedWidth(440);
        reloadTheme();
    }
    // If the window has already deleted the frame, the pointer is null and this does nothing.
    // Otherwise the table goes here, before the members and thus before the model it shows.
    ~SortEditorPopup() override { delete m_frame.data(); }
    SortEditorPopup(const SortEditorPopup&) = delete;
    SortEditorPopup& operator=(const SortEditorPopup&) = delete;

    bool viewAppeared() const override { return m_appeared; }
    void setViewAppeared(bool appeared) override { m_appeared = appeared; }
    // Turns false once the window has deleted the frame, although this object still exists.
    bool isViewLoaded() const override { return m_frame != nullptr; }
    // Only sets a mark; the next setOpen(true) reloads and clears it, so several calls while
    // closed cost one reload.
    void setNeedToReloadView() override { m_needReload = true; }
    QWidget* widget() const override { return m_frame; }

    // Opening again while open places and raises the popup anew. The presenter is not told here;
    // m_closePopup does that for the close button.
    void setOpen(bool open, QWidget* anchor) override
    {
        if (!m_frame) return;
        if (!open) {
            m_frame->hide();
            m_appeared = false;
            return;
        }
        // Placed before it is shown, so that it does not appear in one spot and jump to another.
        m_place(anchor);
        m_frame->show();
        m_frame->raise();
        m_appeared = true;
        // The mark is cleared before the reload runs, so one set during the reload is kept for the
        // next opening.
        if (std::exchange(m_needReload, false)) m_reloadView();
    }

    void showState(const Controller::SortEditorState& state) override
    {
        if (!m_frame) return;
        // Stored first, because m_reloadTable at the end reads criteriaEnabled from the member.
        m_state = state;
        m_title->setText(QString::fromStdString(state.categoryTitle));
        setAccessibleText(*m_frame, m_title->text());
        m_option->setVisible(!state.sortOptionHidden);
        m_option->setText(QString::fromStdString(state.sortOptionTitle));
        m_option->setChecked(state.sortOptionOn);
        m_group->setVisible(!state.groupByFirstKeyHidden);
        m_group->setText(QString::fromStdString(state.groupByFirstKeyTitle));
        m_group->setChecked(state.groupByFirstKeyOn);
        m_bake->setVisible(!state.bakeHidden);
        m_bake->setEnabled(state.bakeEnabled);
        // An empty title stands for the button's usual label, which also replaces the baking label
        // after a run.
        m_bake->setText(QString::fromStdString(state.bakeTitle.empty() ? Util::localizedString("SettingsSortReorderButton")
                                                                       : state.bakeTitle));
        m_saveForAll->setEnabled(state.saveAndRevertEnabled);
        m_revert->setEnabled(state.saveAndRevertEnabled);
        // Rebuilds the rows from the page itself, as the state carries no criteria.
        m_reloadTable();
        // Scripts that drive the window read where the rows and buttons are once laid out.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            QMetaObject::invokeMethod(m_frame, [this] { m_logPlaces(); }, Qt::QueuedConnection);
    }

private:
    // Asked afresh for each action, since another stack may have become current. The shared
    // pointer returned keeps the stack alive while the caller uses it; null when there is no link
    // or no stack.
    std::shared_ptr<Controller::MainStackPresenter> m_stack() const
    {
        return m_links.currentStack ? m_links.currentStack() : nullptr;
    }
    // A presenter that is gone counts as not fixed.
    bool m_singleCriterion() const
    {
        const auto presenter = m_links.presenter.lock();
        return presenter && presenter->fixedCriteria;
    }
    void m_reloadView()
    {
        // The presenter is held weakly, so once it is gone a reload does nothing.
        if (const auto presenter = m_links.presenter.lock()) presenter->reloadView();
    }
    // Page, lists, the page's first-sort popup, then this popup again.
    void m_apply(const std::vector<PageSortCriterion>& criteria)
    {
        // Without a stack nothing is applied, but the reload still follows and puts the controls
        // back to the presenter's state.
        if (const auto stack = m_stack()) stack->applySortCriteria(criteria, false);
        m_logCriteria(criteria);
        m_reloadView();
    }
    // Scripts that drive the window read the page's order from the log.
    static void m_logCriteria(const std::vector<PageSortCriterion>& criteria)
    {
        if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        std::string order;
        for (const auto& criterion : criteria)
            order += " " + std::to_string(criterion.criteriaIndex) + (criterion.ascending ? "+" : "-");
        // Criterion 3 ascending followed by criterion 0 descending reads "Sort editor: criteria 3+
        // 0-".
        logMessage("Sort editor: criteria" + order, Util::LogDebug);
    }
    void m_closePopup()
    {
        const auto presenter = m_links.presenter.lock();
        // Only a panel the presenter counts as visible is closed, so closed is not reported for
        // one already shut.
        if (!presenter || !presenter->panelVisible()) return;
        // The order matters to the listener: when closed runs, the popup is hidden and the
        // presenter knows it.
        setOpen(false, nullptr);
        presenter->setPanelVisible(false);
        if (m_links.closed) m_links.closed();
    }

    // Rebuilds the table as a whole: state and columns first, then the model, then the controls,
    // which a model reset would remove if they were put in earlier.
    void m_reloadTable()
    {
        const auto stack = m_stack();
        const auto page = stack ? stack->page() : nullptr;
        // Needs both a page and the state's consent; m_fillRow reads the result back from the
        // table.
        const bool enabled = page && m_state.criteriaEnabled;
        const bool single = m_singleCriterion();
        m_table->setEnabled(enabled);
        m_hover->setReorderable(enabled && !single);
        // A page of one criterion offers no removal: no empty cell ends its row, which a reader
        // would land on and hear nothing.
        m_table->setColumnHidden(RemoveColumn, single);
        // The add row's span is tied to its row number. With two criteria it lies on row 2; after
        // a third is added, that row is a criterion and its cells would still be merged.
        m_table->clearSpans();
        // The add row appears for any page without a fixed criterion, even while editing is
        // disabled; dragging also needs editing enabled.
        m_model.reset(page ? page->sortCriteria : std::vector<PageSortCriterion>{}, page && !single, enabled && !single);
        // Without a page the table stays empty and disabled.
        if (!page) return;
        const std::vector<std::string> names = page->availableSortCriteria();
        const auto criteria = page->sortCriteria;
        for (std::size_t row = 0; row < criteria.size(); ++row) m_fillRow(int(row), criteria[row], names, single);
        // The row after the last criterion, which is row 0 for a page without any.
        const int addRow = int(criteria.size());
        if (!single) {
            auto* add = new QPushButton(QStringLiteral("+  ") + text("SettingsSortAddCriteria"));
            add->setObjectName(QStringLiteral("sortAddCriteriaButton"));
            add->setFlat(true);
            add->setEnabled(enabled);
            QObject::connect(add, &QPushButton::clicked, m_frame, [this] {
                const auto stack = m_stack();
                if (!stack || !stack->page()) return;
                // Reads the page at the time of the click, not the criteria this row was built
                // from; the second argument is how many criteria the page offers.
                m_apply(Controller::addCriterion(stack->page()->sortCriteria, stack->page()->availableSortCriteria().size()));
            });
            // Merges the row's four cells so the button gets the full width. The view takes
            // ownership of the button through setIndexWidget, so it is made without a parent.
            m_table->setSpan(addRow, 0, 1, ColumnCount);
            m_table->setIndexWidget(m_model.index(addRow, 0), add);
        }
    }

    // Lays the controls over one criterion's cells. The handlers keep only the row number and look
    // the criterion up again when used, checking the range, because the page's list may have
    // become shorter since.
    void m_fillRow(int row, const PageSortCriterion& criterion, const std::vector<std::string>& names, bool single)
    {
        // The cells' pop-ups are the window's outlined kind.
        auto* which = new PopUpButton;
        which->setObjectName(QStringLiteral("sortCriteriaPopup"));
        for (const auto& name : names) which->addItem(QString::fromStdString(name));
        // An index beyond the names selects nothing: with five names, criterion 7 shows an empty
        // pop-up rather than a wrong name.
        which->setCurrentIndex(criterion.criteriaIndex < names.size() ? int(criterion.criteriaIndex) : -1);
        which->setToolTip(helpText("Tooltip_SortingEditor_SortingSection_Criteria"));
        // activated comes only from the user's choice, so setting the current index above applies
        // nothing.
        QObject::connect(which, &QComboBox::activated, m_frame, [this, row](int chosen) {
            const auto stack = m_stack();
            if (!stack || !stack->page() || chosen < 0) return;
            const auto& current = stack->page()->sortCriteria;
            // Choosing the criterion already set is no edit, and the page is not sorted again for
            // it.
            if (std::size_t(row) >= current.size() || current[std::size_t(row)].criteriaIndex == std::uint64_t(chosen))
                return;
            // A copy of the whole criterion, so the direction stays as it was when only the key
            // changes.
            auto changed = current[std::size_t(row)];
            changed.criteriaIndex = std::uint64_t(chosen);
            m_apply(Controller::changeCriterion(current, std::size_t(row), changed));
        });
        auto* order = new PopUpButton;
        order->setObjectName(QStringLiteral("sortAscendingPopup"));
        order->addItems({text("SettingsSortOrderAscending"), text("SettingsSortOrderDescending")});
        // Item 0 is ascending and item 1 descending, in the order added above; the handler below
        // relies on it.
        order->setCurrentIndex(criterion.ascending ? 0 : 1);
        order->setToolTip(helpText("Tooltip_SortingEditor_SortingSection_Order"));
        QObject::connect(order, &QComboBox::activated, m_frame, [this, row](int chosen) {
            const auto stack = m_stack();
            if (!stack || !stack->page()) return;
            const auto& current = stack->page()->sortCriteria;
            // For an ascending criterion, choosing item 0 compares true with true and stops; item
            // 1 compares true with false and goes on.
            if (std::size_t(row) >= current.size() || current[std::size_t(row)].ascending == (chosen == 0)) return;
            auto changed = current[std::size_t(row)];
            changed.ascending = chosen == 0;
            m_apply(Controller::changeCriterion(current, std::size_t(row), changed));
        });
        for (auto* control : std::initializer_list<QWidget*>{which, order}) control->setEnabled(m_table->isEnabled());
        m_table->setIndexWidget(m_model.index(row, CriteriaColumn), which);
        m_table->setIndexWidget(m_model.index(row, AscendingColumn), order);
        // A page of one criterion offers no way to remove it.
        if (single) return;
        auto* remove = new QPushButton(QStringLiteral("\u2212"));
        remove->setObjectName(QStringLiteral("sortRemoveButton"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        remove->setFlat(true);
        remove->setEnabled(m_table->isEnabled());
        remove->setToolTip(helpText("Tooltip_SortingEditor_SortingSection_Delete"));
        QObject::connect(remove, &QPushButton::clicked, m_frame, [this, row] {
            const auto stack = m_stack();
            if (!stack || !stack->page() || std::size_t(row) >= stack->page()->sortCriteria.size()) return;
            // The rows below move up, and their handlers' numbers are renewed by the reload that
            // m_apply ends with.
            m_apply(Controller::removeCriterion(stack->page()->sortCriteria, std::size_t(row)));
        });
        m_table->setIndexWidget(m_model.index(row, RemoveColumn), remove);
    }

    void m_logPlaces() const
    {
        // Runs queued after showState, so the popup may have been closed or deleted in between; a
        // hidden one has no places to report.
        if (!m_frame || !m_frame->isVisible()) return;
        QWidget* window = m_frame->window();
        // Gives a rectangle in the window's coordinates as "x,y WxH", for example "40,120 28x20".
        // The rectangle must be in the given widget's own coordinates, which is why cells pass the
        // viewport.
        const auto place = [window](const QWidget* widget, QRect rect) {
            const QPoint at = widget->mapTo(window, rect.topLeft());
            return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(rect.width()) + "x" +
                   std::to_string(rect.height());
        };
        // Which control draws each cell, for the scripts that check the window's controls.
        std::vector<QWidget*> cells = {m_header, m_help};
        // The index column has no widget over it, so its place in the list is null; so is the
        // remove column's on a page of one criterion.
        for (int row = 0; row < int(m_model.criteriaCount()); ++row)
            for (const int column : {int(IndexColumn), int(CriteriaColumn), int(AscendingColumn), int(RemoveColumn)})
                cells.push_back(m_table->indexWidget(m_model.index(row, column)));
        logMessage(classesLine("Sort editor controls:", cells), Util::LogDebug);
        std::string line = "Sort editor places:";
        for (int row = 0; row < int(m_model.criteriaCount()); ++row) {
            line += " row" + std::to_string(row) + " " +
                    place(m_table->viewport(), m_table->visualRect(m_model.index(row, IndexColumn))) + ";";
            line += " pick" + std::to_string(row) + " " +
                    place(m_table->viewport(), m_table->visualRect(m_model.index(row, CriteriaColumn))) + ";";
        }
        // The model has more rows than criteria only when the add row is there.
        if (m_model.rowCount() > int(m_model.criteriaCount()))
            line += " add " +
                    place(m_table->viewport(), m_table->visualRect(m_model.index(int(m_model.criteriaCount()), 0))) + ";";
        for (const QPushButton* button : {m_saveForAll, m_revert})
            line += " " + button->objectName().toStdString() + " " + place(button, button->rect()) + ";";
        if (m_group->isVisible())
            line += " " + m_group->objectName().toStdString() + " " + place(m_group, m_group->rect()) + ";";
        logMessage(line, Util::LogDebug);
    }

    // Under the anchor, kept inside the window.
    void m_place(QWidget* anchor)
    {
        QWidget* window = m_frame->parentWidget();
        // The height depends on which boxes and buttons are visible, so the size is settled before
        // the position is worked out.
        m_frame->adjustSize();
        // Without an anchor the popup goes to the top right, 8 pixels from both edges: in a window
        // 1000 wide, x is 1000 - 440 - 8 = 552.
        QPoint at(window->width() - m_frame->width() - 8, 8);
        if (anchor) {
            const QPoint below = anchor->mapTo(window, QPoint(anchor->width() / 2, anchor->height() + 2));
            // Centred under the anchor: with its middle at 920, x is 920 - 220 = 700, which the
            // clamp below brings back to 560 in a window 1000 wide.
            at = QPoint(below.x() - m_frame->width() / 2, below.y());
        }
        // In a window narrower than the popup the upper bound would be negative and below the
        // lower one, which std::clamp does not allow; the max makes it 0.
        at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - m_frame->width())));
        m_frame->move(at);
    }

    void reloadTheme()
    {
        const bool large = Theme::largeFontEnabled();
        m_title->setFont(faceFont("Rubik-Regular", large ? 16 : 12));
        for (QWidget* control : std::initializer_list<QWidget*>{m_saveForAll, m_revert, m_bake, m_table})
            control->setFont(faceFont("Rubik-Regular", large ? 15 : 11));
        for (QWidget* box : std::initializer_list<QWidget*>{m_option, m_group})
            box->setFont(faceFont("Rubik-Regular", large ? 16 : 12));
        QPalette palette = m_frame->palette();
        // The frame paints this colour itself because its background is filled automatically.
        palette.setColor(QPalette::Window, qColor(Theme::Colour::panelHeaderBackground));
        m_frame->setPalette(palette);
    }

    SortEditorLinks m_links;
    // The frame has two possible ends, the window's and this object's destructor; the pointer
    // turns null by itself in the first case.
    QPointer<QFrame> m_frame;
    // This and the other plain pointers below are descendants of the frame and hold only while
    // m_frame is not null.
    HeaderView* m_header = nullptr;
    HelpButton* m_help = nullptr;
    QLabel* m_title = nullptr;
    QTableView* m_table = nullptr;
    CriteriaModel m_model;
    HoverRows* m_hover = nullptr;
    QCheckBox* m_option = nullptr;
    QCheckBox* m_group = nullptr;
    QPushButton* m_saveForAll = nullptr;
    QPushButton* m_revert = nullptr;
    QPushButton* m_bake = nullptr;
    // The last state shown, kept for the table's rebuild.
    Controller::SortEditorState m_state;
    bool m_appeared = false;
    bool m_needReload = false;
};

}  // namespace

// The frame is placed in the window at once but stays hidden until setOpen; dropping the last
// reference removes it from the window.
std::shared_ptr<SortEditorPopupView> makeSortEditorPopup(QWidget& window, SortEditorLinks links)
{
    return std::make_shared<SortEditorPopup>(window, std::move(links));
}

}  // namespace Corvelane::Ui
