// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar of the main window: the presenter's sections and entries in one outline, every
// row drawn by one delegate (no widget per row). A click on an entry opens its page through
// the navigation and runs the entry's action; the outline keeps no selection of its own, the
// presenter tells it which row shows the page. Sections open and close by their disclosure,
// the accessory buttons run their actions, the search-source toggles show during a search, a
// shortcut drags out as its playlist, and dragged tracks drop on the entries that take them.
// Main thread.

#include "presenters/sidebar/SourceListPresenter.h"
#include "ui/sidebar/SourceListRows.h"

#include <QPersistentModelIndex>
#include <QTreeView>

class QMimeData;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Ui {

class SourceListOutline final : public QTreeView, public Controller::SourceListView {
public:
    // Opens a page in the content area and records it in the history.
    using Navigate = std::function<void(const Data::NavItem& item)>;

    explicit SourceListOutline(Navigate navigate, QWidget* parent = nullptr);
    ~SourceListOutline() override;

    void reloadOutline() override;
    void reloadTopLevelItems() override;
    void setPresenter(Controller::SourceListPresenter* presenter) override;

    // The parts of a row a click can hit.
    enum class Part { title, disclosure, accessory, searchToggle, shortcutButton };
    const SourceListRows& rows() const { return m_rows; }
    // Where the row (or a part of it) is in the viewport; empty when it is not shown.
    QRect rowRect(const SourceListRowRef& row) const;
    QRect partRect(const SourceListRowRef& row, Part part) const;
    // The row under the pointer (the shortcut showing its button).
    std::optional<SourceListRowRef> hoveredRow() const { return m_hovered; }
    // The row tinted as a drop target and whether it takes the drop.
    std::optional<SourceListRowRef> dropTargetRow() const { return m_dropTarget; }
    bool dropTargetAccepts() const { return m_dropVerdict != 0; }
    // Whether a drag of one of these rows is on its way.
    bool draggingOwnRow() const { return m_draggingOwnRow; }
    // What a drag of the row carries (the caller owns it): a shortcut's playlist; null for
    // any other row.
    QMimeData* rowDragData(const SourceListRowRef& row) const;
    // The drag of a shortcut row: false, starting nothing, for any other row. It returns once
    // the drag ended.
    bool startRowDrag(const SourceListRowRef& row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Up and Down move between the rows, Enter opens the row's page (or a section's entries),
    // Left and Right close and open a section.
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    // Only a reader changes the selection besides the outline itself (its toggle, the one
    // action the toolkit gives a row): that is its press on the row, which opens what a click
    // on the row opens (a section opens or closes, as with Return), and the selection stays the
    // page shown's.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    struct Model;
    struct Delegate;
    friend struct Delegate;

    const SourceListRow* m_row(const SourceListRowRef& ref) const;
    std::optional<SourceListRowRef> m_rowAt(const QPoint& point) const;
    std::optional<Part> m_partAt(const SourceListRowRef& ref, const QPoint& point) const;
    void m_click(const SourceListRowRef& ref, const QPoint& point);
    void m_open(const SourceListRowRef& ref);
    void m_disclose(const SourceListRowRef& ref);
    void m_runAccessory(const SourceListRowRef& ref);
    void m_removeShortcut(const SourceListRowRef& ref);
    void m_toggleSearch(const SourceListRowRef& ref, bool solo);
    // The drop's verdict at the point, tinting its row; 0 for anything else.
    int m_dropAt(const QPoint& point, const std::string& tracksJson, std::optional<SourceListRowRef>* target);
    void m_setDropTarget(std::optional<SourceListRowRef> target, int verdict);
    void m_logPlaces();
    // The selection set to the row of the page shown, or to none.
    void m_selectShown();

    Navigate m_navigate;
    Controller::SourceListPresenter* m_presenter = nullptr;
    SourceListRows m_rows;
    std::unique_ptr<Model> m_model;
    std::optional<SourceListRowRef> m_hovered;
    std::optional<SourceListRowRef> m_pressed;
    QPoint m_pressPoint;
    std::optional<SourceListRowRef> m_dropTarget;
    int m_dropVerdict = 0;
    bool m_draggingOwnRow = false;
    // While the outline sets its selection itself.
    bool m_selecting = false;
    // The row a reader's toggle pressed, and whether it selected it, for the next turn.
    std::pair<QPersistentModelIndex, bool> m_readerPress;
    bool m_readerPressQueued = false;
    std::string m_loggedPlaces;
};

}  // namespace Corvelane::Ui
