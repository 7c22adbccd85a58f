// SPDX-License-Identifier: GPL-3.0-or-later
// The track table widget's life and geometry: made, its height fitted to its rows inside a page,
// its header and index letters placed, scrolled to a row, and its places logged.
#include "ui/tracks/TrackTableView.h"
#include "ui/tracks/TrackTableViewParts.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace Corvelane::Ui::TrackTables {

TrackTableWidget::TrackTableWidget(TrackTableAdapter* adapter) : m_adapter(adapter)
{
    static std::uint64_t tables = 0;
    m_dragTag = std::to_string(++tables);
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    // Tab leaves the table for the next control; the arrows move between the rows.
    setTabKeyNavigation(false);
    // The table's own scroller, when it scrolls alone.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    // The horizontal scroller came or went: the table's height follows it.
    QObject::connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        const bool shown = m_showsAcrossScroller();
        if (shown == m_acrossShown) return;
        m_acrossShown = shown;
        updateGeometry();
    });
    m_letters = new IndexLetterColumn(QStringLiteral("tableIndexLetter"), "Table index letters:", 0, this);
    m_letters->setObjectName(QStringLiteral("tableIndexLetters"));
}

// The letters of the list that fit the height of rows that shows, beside the rows.
void TrackTableWidget::rebuildLetters()
{
    m_letters->rebuild(m_adapter->model(), m_shownRowsHeight());
    m_placeLetters();
}

// Brings `row` into what shows: at the top under the header, or centred. Inside a page the
// page scrolls, as the table is as high as its rows there.
void TrackTableWidget::scrollToRow(int row, bool centred)
{
    if (row < 0 || row >= m_adapter->rowCount()) return;
    if (!m_page || !m_page->widget()) {
        QTableView::scrollTo(m_adapter->index(row, 0), centred ? PositionAtCenter : PositionAtTop);
        return;
    }
    const int top = viewport()->mapTo(m_page->widget(), QPoint(0, rowViewportPosition(row))).y();
    const int value =
        centred ? top + rowHeight(row) / 2 - m_page->viewport()->height() / 2 : top - m_columnHeaderHeight();
    m_page->verticalScrollBar()->setValue(value);
}

// Inside a page the table is as high as its rows, so its own scrolling moves nothing: the page
// scrolls until the row shows whole below the column header, which stays at the top of what
// shows once the table's top has left it.
void TrackTableWidget::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Across, the table scrolls itself.
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !m_page || !m_page->widget() || !m_page->viewport()) return;
    if (hint != EnsureVisible) return scrollToRow(index.row(), hint == PositionAtCenter);
    const int top = viewport()->mapTo(m_page->widget(), QPoint(0, rowViewportPosition(index.row()))).y();
    const int bottom = top + rowHeight(index.row());
    QScrollBar* bar = m_page->verticalScrollBar();
    const int shownTop = bar->value() + m_columnHeaderHeight();
    const int shownBottom = bar->value() + m_page->viewport()->height();
    if (top < shownTop)
        bar->setValue(top - m_columnHeaderHeight());
    else if (bottom > shownBottom)
        bar->setValue(bottom - m_page->viewport()->height());
}

// Page Down and Page Up move by the rows that show: inside a page the table's own viewport
// holds every row, and a page of it went to the last row or the first.
QModelIndex TrackTableWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if ((action != MovePageDown && action != MovePageUp) || !m_page || !current.isValid())
        return QTableView::moveCursor(action, modifiers);
    const int rows = m_adapter->rowCount();
    if (rows <= 0) return {};
    const int step = std::max(1, m_shownRowsHeight() / std::max(1, rowHeight(current.row())));
    const int row = std::clamp(current.row() + (action == MovePageDown ? step : -step), 0, rows - 1);
    return m_adapter->index(row, current.column());
}

// As high as its rows: the page scrolls the table with its other sections. The horizontal
// scroller, while it shows, adds its own height, or the rows would scroll by it in the
// table before the page moved.
QSize TrackTableWidget::sizeHint() const
{
    const qint64 rows = m_adapter->rowCount();
    const qint64 across = m_showsAcrossScroller() ? horizontalScrollBar()->sizeHint().height() : 0;
    const qint64 height = 2 * frameWidth() + m_columnHeaderHeight() + rows * kRowHeight + across;
    return {QTableView::sizeHint().width(), static_cast<int>(std::min<qint64>(height, 16000000))};
}

// A section of fixed height among others shows its rows without the column header; the
// table, as high as what it shows, comes up by the header's height.
void TrackTableWidget::showColumnHeader(bool shown)
{
    if (horizontalHeader()->isHidden() != shown) return;
    horizontalHeader()->setVisible(shown);
    updateGeometry();
    m_placeHeader();
    m_placeLetters();
}

// After every move of the page or of the table's own scroller: the header follows, and the
// list fetches its next page once its last rows show.
void TrackTableWidget::scrolled()
{
    m_placeHeader();
    m_placeLetters();
    auto* model = m_adapter->model();
    if (model && !model->loading) model->loadMoreIfNeeded(true);
}

void TrackTableWidget::updateGeometries()
{
    QTableView::updateGeometries();
    m_placeHeader();
}

void TrackTableWidget::resizeEvent(QResizeEvent* event)
{
    // The columns take the new width before the table sets its scrollers' ranges: set the
    // other way round, a narrower table showed its horizontal scroller until the columns
    // shrank, and the page gave it the scroller's height for that moment, which took the
    // page's own scroller away, which widened the table again, round and round.
    const bool resizing = std::exchange(m_resizing, true);
    if (resized && event->size().width() != event->oldSize().width()) {
        // The header's word of each column's new width would have the table draw its rows again
        // on a later turn of the loop, after the paint this resize brings had drawn them at the
        // new widths already: a second paint of every row at every step of a window's resize.
        // The rows are drawn anew in that one paint, and the scrollers take the new widths
        // right below.
        const QSignalBlocker quiet(horizontalHeader());
        resized();
        viewport()->update();
    }
    m_resizing = resizing;
    QTableView::resizeEvent(event);
    rebuildLetters();
    logGeometry();
}

// The page moves the table without resizing it when a section above it grows.
void TrackTableWidget::moveEvent(QMoveEvent* event)
{
    QTableView::moveEvent(event);
    logGeometry();
}

// Scripts that click rows on a display find the table's place on the screen here.
void TrackTableWidget::logGeometry()
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !isVisible()) return;
    const QPoint at = mapToGlobal(QPoint(0, 0));
    logMessage("Table geometry: " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                   std::to_string(width()) + " " + std::to_string(height()),
               Util::LogDebug);
    logColumnPlaces();
}

void TrackTableWidget::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_adapter->rowCount() == 0 || Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    // Every frame with where its rows start: the scrolling benchmark counts the frames drawn
    // for its wheel steps.
    logMessage("Table frame at " + std::to_string(shownRows().top()), Util::LogDebug);
    // The first frame that shows rows after a reload: the window benchmarks time a click to it.
    if (!m_paintToLog) return;
    m_paintToLog = false;
    logMessage("Table painted: " + std::to_string(m_adapter->rowCount()) + " rows", Util::LogDebug);
}

// Where each shown column starts in the table and how wide it is, for the same scripts.
void TrackTableWidget::logColumnPlaces()
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !isVisible()) return;
    std::string line = "Table columns:";
    const int left = frameWidth();
    for (int column = 0; column < m_adapter->columnCount(); ++column) {
        if (isColumnHidden(column)) continue;
        const auto* entry = m_adapter->entryOf(column);
        line += " " + (entry ? entry->identifier : std::string("Leading")) + " " +
                std::to_string(left + columnViewportPosition(column)) + " " + std::to_string(columnWidth(column)) + ";";
    }
    logMessage(line, Util::LogDebug);
}

bool TrackTableWidget::m_showsAcrossScroller() const
{
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && horizontalScrollBar()->maximum() > 0;
}

// The page's scroll area around the table, whose scrolling moves the rows.
void TrackTableWidget::m_followPage()
{
    QScrollArea* page = nullptr;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if ((page = qobject_cast<QScrollArea*>(up))) break;
    // A section above the table that grows moves the table's own section, not the table;
    // the page's scrolling moves only its content, which is not watched.
    for (const QPointer<QWidget>& holder : m_holders)
        if (holder) holder->removeEventFilter(this);
    m_holders.clear();
    QWidget* const content = page ? page->widget() : nullptr;
    for (QWidget* up = parentWidget(); up && up != content && up != page; up = up->parentWidget()) {
        up->installEventFilter(this);
        m_holders.emplace_back(up);
    }
    QScrollBar* bar = page ? page->verticalScrollBar() : nullptr;
    if (bar == m_pageBar) return;
    QObject::disconnect(m_pageScrolled);
    if (m_page && m_page->viewport()) m_page->viewport()->removeEventFilter(this);
    m_page = page;
    m_pageBar = bar;
    if (bar) m_pageScrolled = QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    // A shorter page fits fewer letters.
    if (page && page->viewport()) page->viewport()->installEventFilter(this);
    rebuildLetters();
}

// The height of rows that shows: the table's own, or the page's while it is shorter.
int TrackTableWidget::m_shownRowsHeight() const
{
    const int own = viewport()->height();
    if (m_page && m_page->viewport()) return std::min(own, m_page->viewport()->height() - m_columnHeaderHeight());
    return own;
}

// The letter column at the rows' right edge, under the header where it shows.
void TrackTableWidget::m_placeLetters()
{
    if (m_letters->isHidden()) return;
    const int right = viewport()->geometry().right() + 1;
    m_letters->move(right - kLettersTrailing - m_letters->width(), horizontalHeader()->geometry().bottom() + 1);
    m_letters->raise();
    m_letters->logPlaces();
}

void TrackTableWidget::m_placeHeader()
{
    QHeaderView* header = horizontalHeader();
    int offset = 0;
    if (m_page && m_page->viewport()) {
        const int top = mapTo(m_page->viewport(), QPoint(0, 0)).y();
        offset = std::clamp(-top, 0,
                            std::max(0, height() - 2 * frameWidth() - m_columnHeaderHeight() - kRowHeight));
    }
    m_headerOffset = offset;
    // Once the table's top has left the page, the header's top is the page's top: below
    // it by the frame, the rows scrolling under it would show a strip above it.
    const int y = std::max(frameWidth(), offset);
    if (header->y() != y) {
        header->move(header->x(), y);
        header->raise();
    }
}

}  // namespace Corvelane::Ui::TrackTables
