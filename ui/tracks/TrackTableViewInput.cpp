// SPDX-License-Identifier: GPL-3.0-or-later
// The track table widget's input: the pointer over its buttons, stars and links, the keyboard,
// the Edit menu's commands, its context menu, and the drags and drops of its rows.
#include "ui/tracks/TrackTableView.h"
#include "ui/tracks/TrackTableViewParts.h"

#include "ui/kit/KeyboardItems.h"

namespace Corvelane::Ui::TrackTables {

// The data of a drag of `rows`: the list's tracks and rows, and this table's mark; null
// when no row stands for a track.
std::unique_ptr<QMimeData> TrackTableWidget::dragData(const std::vector<std::size_t>& rows)
{
    auto* model = m_adapter->model();
    if (!model) return nullptr;
    auto data = std::make_unique<QMimeData>();
    MimePasteboard board(*data);
    if (!Controller::writeTableDrag(*model, rows, board)) return nullptr;
    board.setText(kDragSourceType, m_dragTag);
    return data;
}

// Cut, Copy, Paste and Remove are the list's own edit entries, on the general pasteboard.
bool TrackTableWidget::canEdit(Command command) const
{
    auto* model = m_adapter->model();
    if (!model) return false;
    if (command == Command::SelectAll) return m_adapter->rowCount() > 0;
    if (command == Command::PlayNext)
        return model->offersQueueEntries() && (m_playNextRow() >= 0 || selectionModel()->hasSelection());
    const auto entries = model->editEntries();
    const auto at = static_cast<std::size_t>(command);
    return at < entries.size() && entries[at].enabled();
}

// The row the menu bar's Play Next takes without a selection: the current one; -1 for none.
int TrackTableWidget::m_playNextRow() const
{
    const QModelIndex current = keyboardItem(*this);
    return current.isValid() && (m_adapter->flags(current) & Qt::ItemIsSelectable) ? current.row() : -1;
}

// As the row menu's Play Next: the current row joins the selection for it when none is
// chosen, and is let go again after.
void TrackTableWidget::m_playNextFromMenuBar()
{
    auto* model = m_adapter->model();
    const int row = m_playNextRow();
    const bool selectedHere = !selectionModel()->hasSelection() && row >= 0;
    if (selectedHere) m_selectRowAlone(row);
    // No rows would put every track next.
    if (const std::vector<std::size_t> rows = model ? model->selectedIndexes() : std::vector<std::size_t>{}; !rows.empty())
        model->playNext(rows);
    if (selectedHere && m_adapter->model()) clearSelection();
}

void TrackTableWidget::edit(Command command)
{
    auto* model = m_adapter->model();
    if (!model) return;
    if (command == Command::SelectAll) {
        // One change of the selection, handed to the list once.
        selectAll();
        return;
    }
    if (command == Command::PlayNext) return m_playNextFromMenuBar();
    const auto entries = model->editEntries();
    const auto at = static_cast<std::size_t>(command);
    if (at >= entries.size() || !entries[at].enabled() || !entries[at].action) return;
    m_keepPlaceAcross(entries[at].rowEdit);
    entries[at].action();
}

void TrackTableWidget::m_keepPlaceAcross(Controller::MenuItem::RowEdit edit)
{
    using RowEdit = Controller::MenuItem::RowEdit;
    if (edit == RowEdit::takesSelection) {
        std::vector<int> taken;
        for (const QModelIndex& index : selectionModel()->selectedRows()) taken.push_back(index.row());
        editPlace.removing(std::move(taken), keyboardItem(*this).row(), m_adapter->rowCount());
    } else if (edit == RowEdit::pastes) {
        if (auto* model = m_adapter->model()) editPlace.pasting(model->selectedIndexes(), m_adapter->rowCount());
    }
}

bool TrackTableWidget::event(QEvent* event)
{
    // Space plays or pauses the table's row before the window's own Space can.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && m_spaceRow() >= 0) {
            event->accept();
            return true;
        }
        // The edit keys are the table's while it holds the focus, the toolkit's own copy
        // of a cell's text included.
        for (const EditKey& edit : kEditKeys)
            if (key->matches(edit.key)) {
                event->accept();
                return true;
            }
    }
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) m_followPage();
    return QTableView::event(event);
}

void TrackTableWidget::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        playRow(currentIndex().row());
        return;
    }
    for (const EditKey& key : kEditKeys)
        if (event->matches(key.key)) {
            if (canEdit(key.command)) edit(key.command);
            return;
        }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const int row = m_spaceRow();
        if (row >= 0) {
            // The selection stays as it is.
            auto* model = m_adapter->model();
            if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                logMessage("Table Space on row " + std::to_string(row) +
                               (model->playingRow == static_cast<std::size_t>(row) ? ", the playing one" : ""),
                           Util::LogDebug);
            model->playOrPause(static_cast<std::size_t>(row));
            return;
        }
    }
    // A selection grown or cut by the keys (Shift with an arrow, Ctrl+Space) is told with its
    // count once the key is done; a plain arrow's selection is the row a reader hears anyway.
    const bool telling = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    const std::optional<std::size_t> before =
        telling ? std::optional<std::size_t>(selectionModel()->selectedRows().size()) : std::nullopt;
    QTableView::keyPressEvent(event);
    if (before && selectionChangedByKeys) selectionChangedByKeys(*before);
}

void TrackTableWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && m_buttonAt(index, event->position()) < 0) {
        playRow(index.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TrackTableWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->pos());
        // A press on a row button or on the stars is theirs: the selection stays.
        if (const int button = m_buttonAt(index, event->position()); button >= 0) {
            m_pointer.pressedRow = index.row();
            m_pointer.pressedButton = button;
            m_repaintRow(index.row());
            return;
        }
        if (m_isLinkText(index, event->position())) {
            m_pointer.linkRow = index.row();
            m_pointer.linkColumn = index.column();
            return;
        }
        if (m_isStarsCell(index)) {
            m_pointer.ratingRow = index.row();
            m_pointer.ratingColumn = index.column();
            m_repaintRow(index.row());
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TrackTableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (m_pointer.pressedButton >= 0) {
        // Released inside the button it was pressed in, on the same row: its action.
        const int button = m_pointer.pressedButton;
        const int row = m_pointer.pressedRow;
        m_pointer.pressedButton = m_pointer.pressedRow = -1;
        m_repaintRow(row);
        if (index.row() == row && m_buttonAt(index, event->position()) == button)
            m_runButton(button, row, event->globalPosition().toPoint());
        return;
    }
    if (m_pointer.linkRow >= 0) {
        const int row = m_pointer.linkRow;
        const int column = m_pointer.linkColumn;
        m_pointer.linkRow = m_pointer.linkColumn = -1;
        auto* model = m_adapter->model();
        const auto* entry = m_adapter->entryOf(column);
        // Released on the link it was pressed on: its page.
        if (model && entry && index.row() == row && index.column() == column && m_isLinkText(index, event->position())) {
            const bool opened = model->openLinkOfCell(static_cast<std::size_t>(row), entry->id);
            if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                logMessage("Table link of row " + std::to_string(row) + (opened ? " opened" : " refused"), Util::LogDebug);
        }
        return;
    }
    if (m_pointer.ratingRow >= 0) {
        const int row = m_pointer.ratingRow;
        const int column = m_pointer.ratingColumn;
        m_pointer.ratingRow = m_pointer.ratingColumn = -1;
        m_repaintRow(row);
        auto* model = m_adapter->model();
        if (model && index.row() == row && index.column() == column) {
            const int stars = ratingStarsAt(visualRect(index), event->position().x());
            const bool written = model->setRatingAtRow(static_cast<std::size_t>(row), stars);
            if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                logMessage("Table rating of row " + std::to_string(row) + ": " + std::to_string(stars) +
                               (written ? " stars" : " stars refused"),
                           Util::LogDebug);
        }
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TrackTableWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_hover(indexAt(event->pos()).row());
    // A held row button or star is no drag over the rows: the selection stays.
    if (m_pointer.pressedButton >= 0 || m_pointer.ratingRow >= 0 || m_pointer.linkRow >= 0) return;
    QTableView::mouseMoveEvent(event);
}

bool TrackTableWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_page && watched == m_page->viewport()) rebuildLetters();
    if (event->type() == QEvent::Move) logGeometry();
    return QTableView::eventFilter(watched, event);
}

bool TrackTableWidget::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) m_hover(-1);
    return QTableView::viewportEvent(event);
}

void TrackTableWidget::startDrag(Qt::DropActions)
{
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(std::size_t(index.row()));
    std::sort(rows.begin(), rows.end());
    auto data = dragData(rows);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // Scripts that drag rows on a display wait for this before they drop.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Table drag of " + std::to_string(rows.size()) + " rows started", Util::LogDebug);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void TrackTableWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Tested at each move: what a drop takes depends on the row under it.
    event->acceptProposedAction();
}

void TrackTableWidget::dragMoveEvent(QDragMoveEvent* event)
{
    QTableView::dragMoveEvent(event);
    const auto action = m_dropAction(*event);
    if (!action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void TrackTableWidget::dropEvent(QDropEvent* event)
{
    auto* model = m_adapter->model();
    const auto action = m_dropAction(*event);
    bool taken = false;
    if (model && action && event->mimeData()) {
        Controller::TracksListModel& list = *model;
        TracksModelDropTarget target(list);
        target.isOwnDrag = [this](const Controller::Pasteboard& board) { return board.text(kDragSourceType) == m_dragTag; };
        taken = target.acceptDrop(MimePasteboard(*event->mimeData()), m_dropRow(*event));
    }
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Table drop at row " + std::to_string(m_dropRow(*event)) +
                       (taken ? " taken" : " refused"),
                   Util::LogDebug);
    setState(NoState);
    viewport()->update();
    if (!taken) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void TrackTableWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The event reaches the table through its viewport, in the viewport's coordinates:
    // mapped again, the point lands a header's height higher, on the row above.
    const QModelIndex index = indexAt(event->pos());
    showMoreMenu(index.isValid() ? index.row() : -1, event->globalPos());
}

// The list's more menu at `at`. The clicked row joins the selection unless it is in it
// already, as the menu acts on the selection; a row the menu selected alone is let go
// again when it closes.
void TrackTableWidget::showMoreMenu(int row, const QPoint& at)
{
    auto* model = m_adapter->model();
    if (!model) return;
    const QModelIndex index = m_adapter->index(row, 0);
    bool selectedHere = false;
    // Any of the row's cells counts: hidden columns are never selected with the row.
    if (index.isValid() && !selectionModel()->rowIntersectsSelection(row, {}) &&
        (m_adapter->flags(index) & Qt::ItemIsSelectable)) {
        m_selectRowAlone(row);
        selectedHere = true;
    }
    model->buildMoreMenu();
    // The menu's Cut, Delete and Paste keep the keyboard's place as their keys do.
    std::vector<Controller::MenuItem> entries = model->moreMenu;
    bool rowsEdited = false;
    for (Controller::MenuItem& entry : entries)
        if (entry.rowEdit != Controller::MenuItem::RowEdit::none && entry.action)
            entry.action = [this, &rowsEdited, edit = entry.rowEdit, run = std::move(entry.action)] {
                rowsEdited = true;
                m_keepPlaceAcross(edit);
                run();
            };
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("trackTableMoreMenu"));
    fillMenu(menu, entries, "Table menu entry done:");
    MenuPlaces places(menu, "Table more menu:");
    if (!menu.isEmpty()) menu.exec(at);
    // After an edit the selection is the one the keyboard's new place gave, which the keys act
    // on next (a Delete after the menu's Delete): it stays.
    if (selectedHere && !rowsEdited && m_adapter->model()) clearSelection();
}

void TrackTableWidget::playRow(int row)
{
    auto* model = m_adapter->model();
    if (!model || row < 0) return;
    const bool started = model->playFrom(static_cast<std::size_t>(row), true);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Table play from row " + std::to_string(row) + (started ? "" : " refused"), Util::LogDebug);
}

// The row a drop goes before: where the line the table draws stands. Over the lower half
// of a track's row the line is drawn under it, so the drop goes after that track (before
// the next track row, past any disc header between, or at the end); over its upper half,
// before it. A drop on a header row, or past the last row, keeps that row.
int TrackTableWidget::m_dropRow(const QDropEvent& event) const
{
    const int y = event.position().toPoint().y();
    const int row = rowAt(y);
    if (row < 0 || m_adapter->rowKind(row) != TracksListModel::kTrackRow) return row;
    if (y < visualRect(m_adapter->index(row, 0)).center().y()) return row;
    const int rows = m_adapter->rowCount();
    for (int next = row + 1; next < rows; ++next)
        if (m_adapter->rowKind(next) == TracksListModel::kTrackRow) return next;
    return rows;
}

// What a drop over the pointer's row would do: its own rows move, anything else is a copy;
// none when the list takes nothing of it there.
std::optional<Qt::DropAction> TrackTableWidget::m_dropAction(const QDropEvent& event) const
{
    auto* model = m_adapter->model();
    if (!model || !event.mimeData()) return std::nullopt;
    const MimePasteboard board(*event.mimeData());
    TracksModelDropTarget target(*model);
    const std::string tag = m_dragTag;
    target.isOwnDrag = [tag](const Controller::Pasteboard& pasteboard) { return pasteboard.text(kDragSourceType) == tag; };
    if (!target.validateDrop(board, m_dropRow(event))) return std::nullopt;
    return board.text(kDragSourceType) == m_dragTag ? Qt::MoveAction : Qt::CopyAction;
}

// `row` alone selected, whatever keys are held: the toolkit's own row selection reads the
// keyboard's modifiers, and with the Shift of Shift+F10 held it extended a selection from an
// anchor the keyboard never set, which selected nothing, so the menu took every row.
void TrackTableWidget::m_selectRowAlone(int row)
{
    const QModelIndex index = m_adapter->index(row, 0);
    if (!index.isValid() || !selectionModel()) return;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The row Space acts on: the focused one, else the first selected; none without a track.
int TrackTableWidget::m_spaceRow() const
{
    if (!hasFocus() || !m_adapter->model()) return -1;
    int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row < 0 && selectionModel() && !selectionModel()->selectedRows().isEmpty())
        row = selectionModel()->selectedRows().front().row();
    return m_adapter->rowKind(row) ? row : -1;
}

// The button of the leading cell under `at`: only on the hovered track row, the heart only
// where the row's tracks can be favourites.
int TrackTableWidget::m_buttonAt(const QModelIndex& index, const QPointF& at) const
{
    auto* model = m_adapter->model();
    if (!model || !index.isValid() || index.column() != 0 || !m_adapter->hasLeadingColumn()) return -1;
    if (index.row() != m_pointer.hoveredRow || m_adapter->rowKind(index.row()) != TracksListModel::kTrackRow) return -1;
    const TrackRowFrames frames = trackRowFrames(visualRect(index));
    if (frames.play.contains(at)) return kPlayButton;
    if (frames.more.contains(at)) return kMoreButton;
    if (frames.favourite.contains(at) && model->canFavoriteAtRow(static_cast<std::size_t>(index.row())))
        return kFavouriteButton;
    return -1;
}

// Whether `at` is on the text of a cell that links to a page (not the empty rest of it,
// where a click selects the row as anywhere else).
bool TrackTableWidget::m_isLinkText(const QModelIndex& index, const QPointF& at) const
{
    auto* model = m_adapter->model();
    const auto* entry = m_adapter->entryOf(index.column());
    if (!model || !entry || !index.isValid()) return false;
    if (model->linkOfCell(static_cast<std::size_t>(index.row()), entry->id).empty()) return false;
    const QString text = m_adapter->data(index, Qt::DisplayRole).toString();
    const QRect cell = visualRect(index);
    const int textEnd = cell.left() + 6 + fontMetrics().horizontalAdvance(text);
    return at.x() >= cell.left() && at.x() <= std::min(textEnd, cell.right());
}

bool TrackTableWidget::m_isStarsCell(const QModelIndex& index) const
{
    auto* model = m_adapter->model();
    const auto* entry = m_adapter->entryOf(index.column());
    if (!model || !entry || entry->id != static_cast<int>(Controller::TrackListColumn::Rating)) return false;
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (!model->canRateRow(row)) return false;
    const auto track = model->trackForRow(row);
    return model->rows[*track]->isPlayable;
}

void TrackTableWidget::m_runButton(int button, int row, const QPoint& at)
{
    auto* model = m_adapter->model();
    if (!model) return;
    const auto shown = static_cast<std::size_t>(row);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Table row button " + std::to_string(button) + " of row " + std::to_string(row), Util::LogDebug);
    if (button == kPlayButton) model->playOrPause(shown);
    else if (button == kFavouriteButton) model->switchFavoriteAtRow(shown);
    else showMoreMenu(row, at);
}

void TrackTableWidget::m_hover(int row)
{
    if (row == m_pointer.hoveredRow) return;
    const int was = m_pointer.hoveredRow;
    m_pointer.hoveredRow = row;
    m_repaintRow(was);
    m_repaintRow(row);
}

void TrackTableWidget::m_repaintRow(int row)
{
    if (row < 0 || row >= m_adapter->rowCount()) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

}  // namespace Corvelane::Ui::TrackTables
