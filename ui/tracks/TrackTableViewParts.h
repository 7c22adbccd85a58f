// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the track table share: its measures, where the pointer is over it, the rows
// and columns as Qt's views read them, the Edit menu's keys, and the table widget's class itself.
// Only the table's own files include it.
#pragma once

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "controller/lists/MenuItem.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/tracks/Track.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "ui/controls/IndexLetterColumn.h"
#include "ui/controls/ScrollViews.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TracksListScrolledView.h"
#include "ui/kit/EditTarget.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/pages/StackItem.h"
#include "ui/tracks/ShapedCellTexts.h"
#include "ui/tracks/TableEditPlace.h"
#include "ui/tracks/TrackTableHeader.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Corvelane::Ui::TrackTables {

using Controller::TracksListModel;

constexpr int kRowHeight = 41;
constexpr int kHeaderHeight = 35;
constexpr int kCoverSide = 35;
// The leading column: more, favourite and play buttons in a row, the cover under the last.
constexpr int kLeadingWidth = 96;
constexpr int kMoreButton = 0;
constexpr int kFavouriteButton = 1;
constexpr int kPlayButton = 2;
constexpr int kStarsMaxSlot = 16;
// The index letters' distance from the table's right edge.
constexpr int kLettersTrailing = 5;
// Beside the dragged rows: which table they left, so that only its own rows move in it.
constexpr const char* kDragSourceType = "application/x-corvelane-track-table";

// Where the pointer is over a table: the row it hovers and the button or stars held down.
struct TablePointer {
    int hoveredRow = -1;
    int pressedRow = -1;
    int pressedButton = -1;
    int ratingRow = -1;
    int ratingColumn = -1;
    int linkRow = -1;
    int linkColumn = -1;
};

// A cell as a reader says it: the stars of a rating in words, an empty cell as empty rather
// than nothing (which reads as an unnamed control).
QString cellAccessibleText(const Data::Track& track, int columnId, const std::string& localeId);

// The rows and columns of one list as Qt's views read them. The row count is the one of the
// last reset, so Qt never asks beyond what it was told; every read checks the list again.
class TrackTableAdapter final : public QAbstractTableModel {
public:
    explicit TrackTableAdapter(TracksListModel* model) : m_model(model) { m_snapshot(); }

    void detach()
    {
        beginResetModel();
        m_model = nullptr;
        m_snapshot();
        endResetModel();
    }
    void resetAll()
    {
        beginResetModel();
        m_snapshot();
        endResetModel();
    }
    // The cover a row shows: asked of the list once per row and reset; null until it comes,
    // and for a row without one.
    const QPixmap* coverOf(int row)
    {
        if (!m_model || !m_model->showTrackImages || row < 0 || row >= m_rows) return nullptr;
        if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        if (m_coversAsked.insert(row).second) {
            const auto trackIndex = m_model->trackForRow(static_cast<std::size_t>(row));
            if (trackIndex) m_model->loadCoverImage(*trackIndex);
            // The list may have answered at once.
            if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        }
        return nullptr;
    }
    void setCover(std::size_t row, const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, double scale)
    {
        if (row >= static_cast<std::size_t>(m_rows)) return;
        const int at = static_cast<int>(row);
        QImage image;
        if (bytes && !bytes->empty()) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        if (image.isNull()) {
            // A row without a cover that showed none looks the same: no frame for it.
            if (m_covers.erase(at) == 0) return;
        } else {
            const int side = static_cast<int>(kCoverSide * scale + 0.5);
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(scale);
            m_covers[at] = std::move(pixmap);
        }
        rowChanged(row);
    }
    void rowChanged(std::size_t row)
    {
        if (row >= static_cast<std::size_t>(m_rows) || m_columns.empty()) return;
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
    TracksListModel* model() const { return m_model; }
    // The list's column entry shown in table column `column`; null for the leading column.
    const Controller::TrackListColumnEntry* entryOf(int column) const
    {
        if (!m_model || column < 0 || column >= static_cast<int>(m_columns.size())) return nullptr;
        const auto modelColumn = m_columns[static_cast<std::size_t>(column)];
        if (!modelColumn || *modelColumn >= m_model->columns.size()) return nullptr;
        return &m_model->columns[*modelColumn];
    }
    bool hasLeadingColumn() const { return !m_columns.empty() && !m_columns.front(); }
    // The kind of a table row (group 0, disc 1, track 2); none beyond the list.
    std::optional<int> rowKind(int row) const
    {
        if (!m_model || row < 0 || static_cast<std::size_t>(row) >= m_model->tableRowCount()) return std::nullopt;
        if (m_model->tableRows.empty()) return TracksListModel::kTrackRow;
        return m_model->tableRows[static_cast<std::size_t>(row)].kind;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const auto kind = rowKind(index.row());
        if (!kind) return Qt::NoItemFlags;
        // A disc header is a caption between tracks, never part of a selection.
        if (*kind == TracksListModel::kDiscRow) return Qt::ItemIsEnabled;
        // Draggable: the view starts a drag only from rows that say so, and drags what the
        // list writes for the selection.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != kColumnIdentifierRole)) return {};
        const auto* entry = entryOf(section);
        if (!entry) return QString();
        return QString::fromStdString(role == kColumnIdentifierRole ? entry->identifier : entry->headerTitle);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto kind = rowKind(index.row());
        if (!kind || index.column() >= columnCount()) return {};
        const std::size_t row = static_cast<std::size_t>(index.row());
        const auto* entry = entryOf(index.column());
        if (*kind != TracksListModel::kTrackRow) {
            // A header row is one cell across the table, which Qt reads from its first column.
            if (role == Qt::DisplayRole && index.column() == 0) return QString::fromStdString(m_model->tableRows[row].title);
            if (role == Qt::ForegroundRole) return qColor(Theme::Colour::text);
            if (role == Qt::FontRole) {
                QFont font = themeFont(0);
                font.setBold(true);
                return font;
            }
            return {};
        }
        const auto trackIndex = m_model->trackForRow(row);
        if (!trackIndex || *trackIndex >= m_model->rows.size()) return {};
        if (role == Qt::DisplayRole && TracksListModel::rowNeedsFetch(m_model->rows[*trackIndex])) {
            // The list widens the window around the row by its own margins.
            m_model->fetchTracksAround(*trackIndex, *trackIndex);
            if (*trackIndex >= m_model->rows.size()) return {};
        }
        const Data::Track& track = *m_model->rows[*trackIndex];
        switch (role) {
        case Qt::DisplayRole:
            if (!entry) return {};
            return QString::fromStdString(Controller::trackCellContent(track, entry->id, m_localeId));
        case Qt::AccessibleTextRole: {
            // The leading cell shows no text of its own (the row's buttons, the cover): a reader
            // names it by the row's track.
            if (!entry) return QString::fromStdString(track.title);
            return cellAccessibleText(track, entry->id, m_localeId);
        }
        case Qt::ForegroundRole:
            if (m_model->playingRow == row) return qColor(Theme::Colour::highlightedText);
            return qColor(track.isPlayable ? Theme::Colour::text : Theme::Colour::tertiaryText);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
        default: return {};
        }
    }

private:
    void m_snapshot()
    {
        // Other rows, other covers.
        m_covers.clear();
        m_coversAsked.clear();
        m_rows = m_model ? static_cast<int>(std::min<std::size_t>(m_model->tableRowCount(), INT32_MAX)) : 0;
        m_columns.clear();
        if (!m_model) return;
        const int kind = m_model->tableKind();
        const std::size_t tableColumns =
            m_model->columns.size() + (kind == Controller::kTrackListTypeWithoutLeadingColumn ? 0 : 1);
        for (std::size_t column = 0; column < tableColumns; ++column)
            m_columns.push_back(Controller::modelColumnOfTableColumn(kind, column));
    }

    TracksListModel* m_model;
    int m_rows = 0;
    std::unordered_map<int, QPixmap> m_covers;
    std::unordered_set<int> m_coversAsked;
    std::vector<std::optional<std::size_t>> m_columns;
    std::string m_localeId = Util::currentLocaleId();
};

// The Edit menu's commands and their keys, in the order of the list's edit entries.
struct EditKey {
    EditTarget::Command command;
    QKeySequence::StandardKey key;
};
constexpr EditKey kEditKeys[] = {{EditTarget::Command::Cut, QKeySequence::Cut},
                                 {EditTarget::Command::Copy, QKeySequence::Copy},
                                 {EditTarget::Command::Paste, QKeySequence::Paste},
                                 {EditTarget::Command::Remove, QKeySequence::Delete},
                                 {EditTarget::Command::SelectAll, QKeySequence::SelectAll}};

// The table widget: Enter and a double click play from the row.
// Its own scroll view, which the page freezes while the table's section is not expanded.
class TrackTableWidget final : public NoScrollView<QTableView>, public EditTarget {
public:
    // Its life, where its rows, header and letters lie, and the scrolling: TrackTableViewLayout.cpp.
    explicit TrackTableWidget(TrackTableAdapter* adapter);
    const TablePointer* pointer() const { return &m_pointer; }
    IndexLetterColumn* letters() const { return m_letters; }
    void rebuildLetters();
    void scrollToRow(int row, bool centred);
    // A row the keyboard or the toolkit brings into view: inside a page, the page scrolls.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QSize sizeHint() const override;
    // The part of the rows that shows on screen: the table's own viewport, clipped by the
    // page that scrolls it.
    QRect shownRows() const { return viewport()->visibleRegion().boundingRect(); }
    // How far the column header sits below its own place: while the page has scrolled the
    // table's top out of sight, the header stays at the top of what shows, above the rows.
    int headerOffset() const { return m_headerOffset; }
    void showColumnHeader(bool shown);
    void scrolled();
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void logGeometry();
    void paintEvent(QPaintEvent* event) override;
    // The next frame with rows logs itself.
    void logNextPaint() { m_paintToLog = true; }
    void logColumnPlaces();

    // The pointer, the keyboard, the Edit menu, drags and drops: TrackTableViewInput.cpp.
    std::unique_ptr<QMimeData> dragData(const std::vector<std::size_t>& rows);
    bool canEdit(Command command) const override;
    int m_playNextRow() const;
    void m_playNextFromMenuBar();
    void edit(Command command) override;
    void showMoreMenu(int row, const QPoint& at);

    // After every change of the table's width: the columns are fitted to it again.
    std::function<void()> resized;
    // After a key that may have grown or cut the selection, with the rows selected before it.
    std::function<void(std::size_t)> selectionChangedByKeys;
    // Whether the table's size is the one it has been told of: not while it is made, nor
    // after a resize while hidden, until its resize event comes (at the latest when shown).
    bool hasItsWidth() const { return m_resizing || !testAttribute(Qt::WA_PendingResizeEvent); }
    // The Edit menu's and the more menu's Cut, Remove and Paste asked here: where their rows
    // leave the keyboard.
    TableEditPlace editPlace;

protected:
    // Its life, where its rows, header and letters lie, and the scrolling: TrackTableViewLayout.cpp.
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

    // The pointer, the keyboard, the Edit menu, drags and drops: TrackTableViewInput.cpp.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Noted before an edit of the rows runs: where the keyboard goes once they show.
    void m_keepPlaceAcross(Controller::MenuItem::RowEdit edit);
    // Its life, where its rows, header and letters lie, and the scrolling: TrackTableViewLayout.cpp.
    int m_columnHeaderHeight() const { return horizontalHeader()->isHidden() ? 0 : kHeaderHeight; }
    bool m_showsAcrossScroller() const;
    void m_followPage();
    int m_shownRowsHeight() const;
    void m_placeLetters();
    void m_placeHeader();

    // The pointer, the keyboard, the Edit menu, drags and drops: TrackTableViewInput.cpp.
    void playRow(int row);
    int m_dropRow(const QDropEvent& event) const;
    std::optional<Qt::DropAction> m_dropAction(const QDropEvent& event) const;
    int m_spaceRow() const;
    void m_selectRowAlone(int row);
    int m_buttonAt(const QModelIndex& index, const QPointF& at) const;
    bool m_isLinkText(const QModelIndex& index, const QPointF& at) const;
    bool m_isStarsCell(const QModelIndex& index) const;
    void m_runButton(int button, int row, const QPoint& at);
    void m_hover(int row);
    void m_repaintRow(int row);

    TrackTableAdapter* m_adapter;
    TablePointer m_pointer;
    QPointer<QScrollArea> m_page;
    std::vector<QPointer<QWidget>> m_holders;
    QPointer<QScrollBar> m_pageBar;
    QMetaObject::Connection m_pageScrolled;
    int m_headerOffset = 0;
    std::string m_dragTag;
    IndexLetterColumn* m_letters = nullptr;
    bool m_paintToLog = false;
    bool m_acrossShown = false;
    // Inside its resize event: Qt clears the pending mark only once the event is handled.
    bool m_resizing = false;
};

}  // namespace Corvelane::Ui::TrackTables
