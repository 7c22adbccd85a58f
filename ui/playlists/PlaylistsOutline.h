// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists panel's tree: the library's folders and playlists, the iTunes/Music ones and
// each service's, as the presenter keeps them. No disclosure triangles: the cells move into
// their room, and each folder and group row draws its own disclosure button beside the icon of
// its kind. Choosing a row opens its playlist; a double click renames it, or opens or closes a
// folder; the row under the pointer shows its shortcut and delete buttons; the arrow keys
// skip the group rows; each row has its own context menu. A playlist dragged onto a folder or
// the library's group row moves there (or is copied, with Ctrl or when it cannot move); tracks
// dragged onto a playlist are added to it. Only our own drag types are read. Main thread.

#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/PlaylistsItem.h"
#include "presenters/playlists/PlaylistsViewLogic.h"
#include "ui/kit/EditTarget.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTreeView>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QStandardItemModel;
class QStandardItem;
class QLineEdit;
class QMenu;
class QMimeData;

namespace Corvelane::Ui {

// How far a cell at `x` moves left into the room of the missing triangle: 9 points, but
// never to the left of 8; a cell left of 8 stays.
int playlistsCellShift(int x);

// Where a row's parts go inside the cell the outline gives it: the disclosure button (empty
// for a row without one), the icon, the title and the hover buttons (empty while hidden).
struct PlaylistRowPlaces {
    QRectF disclosure;
    QRectF icon;
    QRectF title;
    QRectF shortcut;
    QRectF remove;
    QRectF create;  // a group row's button that makes a playlist in it
};
PlaylistRowPlaces playlistRowPlaces(const QRect& cell, bool largeFont, bool disclosure, bool buttons, bool create = false);

// A tree node as the view's rules read it.
Playlists::PlaylistsItem playlistsItemOf(const Playlists::PlaylistTreeNode& node);

class SelectedPlaylistBoxView;

class PlaylistsOutline final : public QTreeView, public Playlists::PlaylistsPanelView, public EditTarget {
public:
    explicit PlaylistsOutline(QWidget* parent = nullptr);
    ~PlaylistsOutline() override;

    // The presenter the outline reads and tells; none detaches it.
    void setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter);
    // The box the outline keeps filled for the selection; none leaves the box alone.
    void setSelectedBox(SelectedPlaylistBoxView* box);
    // The tree node of the presenter's selection; none without one.
    std::optional<Playlists::PlaylistTreeNode> selectedNode() const;

    void reloadOutline() override;
    void reloadSelectedPlaylistBox() override;
    void showSelectedPlaylistInfo(const std::string& info, bool shown) override;
    void showNewPlaylistEditor(const std::string& title, std::size_t trackCount, double seconds) override;
    void showPendingKind() override;
    void editPlaylistTitle(const Controller::PlaylistRef& playlist) override;

    // The node of a row of the view; null for none or a row gone from the tree.
    const Playlists::PlaylistTreeNode* nodeAt(const QModelIndex& index) const;
    // The row of the first node whose reference is `ref`.
    QModelIndex indexOf(const Controller::PlaylistRef& ref) const;
    // The context menu of the row, built afresh (the caller owns it); null below the rows.
    QMenu* rowContextMenu(const QModelIndex& index);

    // The drag data of the row's playlist; null for a row that cannot be dragged.
    QMimeData* rowDragData(const QModelIndex& index) const;
    // A drag of the row starts here: its data (the caller owns it; null for a row that cannot
    // be dragged), the row remembered until `endRowDrag`.
    QMimeData* beginRowDrag(const QModelIndex& index);
    void endRowDrag();
    // A row's disclosure button: the row opens or closes, and the presenter keeps it so.
    void discloseRow(const QModelIndex& index);
    // A row's shortcut button: the playlist is pinned to the sidebar's My Music, or unpinned.
    void toggleRowShortcut(const QModelIndex& index);
    // A row's delete button: the presenter deletes the playlist (asking first as it does). Once
    // it is gone the keyboard, if it was on that row, goes to the row that took its place.
    void deleteRow(const QModelIndex& index);

    // The Edit menu's Remove (the Delete key): the playlist of the row with the keyboard.
    bool canEdit(Command command) const override;
    void edit(Command command) override;
    using QTreeView::edit;
    // A group row's create button: a new playlist there, or, while one is pending, no more.
    void createInGroup(const QModelIndex& index);
    // The row under the pointer, whose buttons show; invalid for none.
    QModelIndex hoveredRow() const { return m_hovered; }

    // The row shown as the drop target; invalid for none.
    QModelIndex dropTargetRow() const { return m_dropRow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The toolkit's toggle of a row, a reader's press, selects it without making it current, as
    // a click or a key does: the row selected so is made current, which opens it as a click does.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;
    // Each row draws its own disclosure button: the toolkit's branch marks and their
    // selection band stay away.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The item data of a row: its place in the presenter's tree (none for the row of a
    // playlist being created), its height and the placeholder's mark.
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kHeightRole = Qt::UserRole + 2;
    static constexpr int kCreatingRole = Qt::UserRole + 3;
    struct Delegate;
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> m_locked() const;
    void m_fill(QStandardItem* parent, const std::vector<Playlists::PlaylistTreeNode>& nodes, QList<int> path,
                std::optional<Data::PlaylistType> parentType);
    // The row of the playlist being created.
    QStandardItem* m_placeholder(const Playlists::PlaylistsPanelPresenter& presenter) const;
    // What a row draws and where, in `cell`.
    struct RowPaint {
        Data::PlaylistType type = Data::PlaylistType::normal;
        bool expanded = false;
        bool creating = false;
        bool selected = false;
        bool hovered = false;
        bool shortcut = false;
        bool create = false;
        std::optional<Streaming::Service> service;
        Playlists::RowLook look;
        Playlists::RowButtons buttons;
        PlaylistRowPlaces places;
    };
    RowPaint m_rowPaint(const QModelIndex& index, const QRect& cell) const;
    enum class RowHit { none, row, icon, disclosure, shortcut, remove, create, disabled };
    RowHit m_hit(const QPoint& point, QModelIndex* index) const;
    void m_setHovered(const QModelIndex& index);
    void m_renamed(QStandardItem* item);
    // Opens the editor of row `index` again, holding `text` with its cursor or selection;
    // false when the row is gone or takes no name.
    bool m_editAgain(const QModelIndex& index, const QString& text, int cursor, int selectionStart,
                     int selectionLength);
    // The name editor of the row awaited by editPlaylistTitle, once the outline shows the row.
    void m_editAwaitedTitle();
    // The current row stays current only while the keyboard is in the outline or a row's name
    // editor (a reader is told the current row is focused); elsewhere it is kept aside for the
    // keyboard's return.
    void m_currentWithTheKeyboard();
    // A reader is told a playlist's new name once the tree shows it under it (the row keeps the
    // keyboard, so its name change alone is not read out).
    void m_tellRename();
    // The row of the playlist being created, named by its proposed title; none when none is.
    QModelIndex m_creatingRow() const;
    // The proposed title of the playlist being created, as its row shows it; empty for none.
    QString m_creatingTitle() const;
    // Writes the playlist being created under `title` (on the next turn).
    void m_createNamed(const QString& title);
    // Where a row's name editor lives, and the editors open there.
    QWidget* m_editorParent() const;
    QList<QLineEdit*> m_nameEditors() const;
    void m_moveSelection(Playlists::OutlineMove move);
    std::vector<QModelIndex> m_visibleRows() const;
    void m_logPlaces();
    Playlists::PlaylistsItem m_itemAt(const QModelIndex& index) const;
    // What a drop at `point` does: the target row and the decision for it.
    Playlists::DropDecision m_judgeDrop(const QDropEvent& event, QModelIndex* target) const;
    void m_setDropRow(const QModelIndex& row);

    std::weak_ptr<Playlists::PlaylistsPanelPresenter> m_presenter;
    QStandardItemModel* m_model = nullptr;
    bool m_filling = false;
    std::string m_loggedPlaces;
    // The row whose name editor was opened last, taken when it opened: a rebuild replaces the
    // presenter's rows before the tree's, so the tree's rows cannot name it then.
    std::optional<Controller::PlaylistRef> m_editingRef;
    // The open name editor is the playlist being created, which has no row of its own.
    bool m_editingCreation = false;
    // The playlist whose row's name editor is to open, until the outline shows its row.
    std::optional<Controller::PlaylistRef> m_titleToEdit;
    // The name given to the playlist being created, until a rebuild shows the playlist made.
    std::optional<QString> m_createdName;
    // The playlist whose row has the keyboard, taken as the keyboard came to it (a rebuild
    // replaces the presenter's rows before the tree's): a rebuild puts the keyboard back there.
    std::optional<Controller::PlaylistRef> m_keyboardRow;
    // The row below the one being deleted (above it, for the last): the keyboard goes there
    // once a rebuild shows the playlist gone.
    std::optional<Controller::PlaylistRef> m_placeAfterDelete;
    // The playlist renamed and its new name, until the tree shows it so.
    std::optional<std::pair<Controller::PlaylistRef, QString>> m_renameToTell;
    // The presenter's selection as the last rebuild showed it: a rebuild that comes with another
    // one puts the keyboard on that one instead.
    std::optional<Controller::PlaylistRef> m_shownSelection;
    // The drag that started here: its row's item and place in the tree, until it ends.
    std::optional<Playlists::PlaylistsItem> m_dragged;
    QList<int> m_draggedPath;
    QPersistentModelIndex m_dropRow;
    QPersistentModelIndex m_hovered;
    QPointer<SelectedPlaylistBoxView> m_box;
};

}  // namespace Corvelane::Ui
