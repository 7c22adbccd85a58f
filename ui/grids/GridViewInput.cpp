// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does to the grid: the pointer over, pressing and clicking the tiles, their veil
// buttons and the group headings, the keyboard moving between tiles and opening one, a tile
// dragged away and a picture dropped on a cover.
#include "ui/grids/GridViewParts.h"

#include "controller/app/AppController.h"
#include "controller/lists/ListModel.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksDocument.h"
#include "ui/controls/ImageWell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Corvelane::Ui::Grids {

std::unique_ptr<QMimeData> GridView::dragData(std::size_t index)
{
    if (!m_source || index >= m_source->count()) return nullptr;
    return m_source->dragData(index);
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    m_setHovered(m_pictureAt(at));
    // A tile pressed (not on a veil button) and carried far enough is dragged: its tracks go
    // with it, and the press opens nothing afterwards.
    if (!m_pressed || m_pressedButton || !(event->buttons() & Qt::LeftButton) || !m_source) return;
    if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    const std::size_t tile = *m_pressed;
    m_pressed.reset();
    auto data = dragData(tile);
    if (!data) return;
    if (Util::debugLogging()) logMessage("Grid drags tile " + std::to_string(tile), Util::LogDebug);
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction);
    if (Util::debugLogging()) logMessage("Grid drag of tile " + std::to_string(tile) + " ended", Util::LogDebug);
}

void GridView::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    m_setHovered(std::nullopt);
}

bool GridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) m_setHovered(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}

void GridView::wheelEvent(QWheelEvent* event)
{
    // A scroll moves the tiles from under the pointer, and the user has the place now.
    m_setHovered(std::nullopt);
    m_pendingScroll.reset();
    NoScrollView::wheelEvent(event);
}

void GridView::dropEvent(QDropEvent* event)
{
    const auto tile = m_coverTileAt(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    if (!tile || !data) return event->ignore();
    const std::string key = m_source->coverKey(*tile);
    std::weak_ptr<bool> alive = m_alive;
    GridView* self = this;
    const std::size_t index = *tile;
    // The picture is read and decoded off the main thread, as JPEG at 0.85.
    const bool reading = decodeDroppedPicture(*data, 85, [alive, self, index, key](std::vector<std::uint8_t> jpeg) {
        Dispatch::runOnMain([alive, self, index, key, jpeg = std::move(jpeg)] {
            const auto live = alive.lock();
            if (live && *live && self->m_source) self->m_source->coverDropped(index, key, jpeg);
        });
    });
    if (!reading) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard comes back to the tile it left, else to the first selected one or the first.
    if (!m_current && m_source && m_source->count() > 0) m_current = m_firstKeyboardTile();
    if (m_current) {
        reloadTile(*m_current);
        announceItemFocusOnArrival(*this, static_cast<int>(*m_current));
    }
}

void GridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_current) reloadTile(*m_current);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // The keyboard moves the place from here on.
    m_pendingScroll.reset();
    if (!m_source || m_source->count() == 0 || (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)))
        return QAbstractScrollArea::keyPressEvent(event);
    const std::size_t from = m_current.value_or(0);
    std::optional<std::size_t> to;
    switch (event->key()) {
    case Qt::Key_Left: to = m_neighbour(from, -1, 0); break;
    case Qt::Key_Right: to = m_neighbour(from, 1, 0); break;
    case Qt::Key_Up: to = m_neighbour(from, 0, -1); break;
    case Qt::Key_Down: to = m_neighbour(from, 0, 1); break;
    case Qt::Key_Home: to = m_neighbour(0, 1, 0, true); break;
    case Qt::Key_End: to = m_neighbour(0, -1, 0, true); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current && *m_current < m_source->count()) {
            if (Util::debugLogging()) logMessage("Grid opens tile " + std::to_string(*m_current), Util::LogDebug);
            m_source->open(*m_current);
        }
        return event->accept();
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
    if (!m_current) to = to.value_or(0);
    if (to) m_moveCurrent(*to);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    m_pressed.reset();
    m_pressedButton.reset();
    if (!m_source || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    m_lastPressTime = event->timestamp();
    const QPoint at = event->position().toPoint();
    m_pressed = m_tileAt(at);
    m_pressAt = at;
    m_pressedHeading = m_headingAt(at);
    if (!m_pressed) return;
    m_pressedButton = m_veilButtonAt(*m_pressed, at);
    m_current = m_pressed;
    if (m_source->selects()) {
        m_selectAlone(*m_pressed);
        announceItemSelection(*this, static_cast<int>(*m_pressed));
    }
    viewport()->update();
}

// The toolkit calls a press a double click when the press before it came at the same place
// within the interval, wherever that one went. Back from an album's page, the first press on
// its tile again is such a one when it comes quickly: the first half was on the tile of the
// grid shown before, the album page in between. A press whose first half this grid never took
// is a press. The second half of a double click on the grid itself adds nothing: its first
// press already opened the tile, played or folded.
void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const bool ownFirstHalf = m_lastPressTime && event->timestamp() >= *m_lastPressTime
                              && event->timestamp() - *m_lastPressTime
                                     <= static_cast<quint64>(QApplication::doubleClickInterval());
    if (event->button() == Qt::LeftButton && !ownFirstHalf) return mousePressEvent(event);
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// The tile's menu, as its veil's menu button gives it: the menu key and Shift+F10 open the
// keyboard's tile's, a right click the tile's under it.
void GridView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_source || !m_source->hasVeilButtons()) return QAbstractScrollArea::contextMenuEvent(event);
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const auto tile = keyboard ? m_current : m_tileAt(event->pos());
    event->accept();
    if (!tile || *tile >= m_source->count()) return;
    const QRect button = m_veilButtonRect(*tile, VeilButton::more).translated(0, -verticalScrollBar()->value());
    m_source->veilPressed(VeilButton::more, *tile, keyboard ? viewport()->mapToGlobal(button.center()) : event->globalPos());
}


void GridView::mouseReleaseEvent(QMouseEvent* event)
{
    const auto pressed = m_pressed;
    const auto button = m_pressedButton;
    const auto heading = m_pressedHeading;
    m_pressed.reset();
    m_pressedButton.reset();
    m_pressedHeading.reset();
    if (!m_source || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // A click on a folding group's heading, its button or its title, folds or unfolds it.
    if (heading && m_headingAt(at) == heading) return m_toggleGroup(*heading);
    if (!pressed) return;
    // A press carried off its tile, or off its button, does nothing.
    if (m_tileAt(at) != pressed) return;
    if (button) {
        if (m_veilButtonAt(*pressed, at) == button) m_source->veilPressed(*button, *pressed, event->globalPosition().toPoint());
        return;
    }
    if (Util::debugLogging()) logMessage("Grid opens tile " + std::to_string(*pressed), Util::LogDebug);
    m_source->open(*pressed);
}

// The tile that shows nearest `from` one step along x or y; a tile of another row for a step
// up or down, the next or previous shown tile for a step sideways. `ends` looks past the
// last (or before the first) tile for the first (or last) one shown.
std::optional<std::size_t> GridView::m_neighbour(std::size_t from, int dx, int dy, bool ends) const
{
    const std::size_t count = m_source->count();
    if (dx != 0) {
        // Signed steps: one before the first tile ends a step to the left.
        const auto last = static_cast<std::ptrdiff_t>(count) - 1;
        for (std::ptrdiff_t index = ends ? (dx > 0 ? 0 : last) : static_cast<std::ptrdiff_t>(from) + dx;
             index >= 0 && index <= last; index += dx)
            if (!m_layout.itemRect(std::size_t(index)).isNull()) return std::size_t(index);
        return std::nullopt;
    }
    const QRect here = m_layout.itemRect(from);
    if (here.isNull()) return std::nullopt;
    std::optional<std::size_t> best;
    int bestRow = 0;
    int bestDistance = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const QRect there = m_layout.itemRect(index);
        if (there.isNull() || (dy > 0 ? there.top() <= here.top() : there.top() >= here.top())) continue;
        const int row = std::abs(there.top() - here.top());
        const int distance = std::abs(there.left() - here.left());
        if (!best || row < bestRow || (row == bestRow && distance < bestDistance)) {
            best = index;
            bestRow = row;
            bestDistance = distance;
        }
    }
    return best;
}

void GridView::m_moveCurrent(std::size_t index)
{
    if (!m_source || index >= m_source->count()) return;
    const auto before = m_current;
    m_current = index;
    if (before) reloadTile(*before);
    reloadTile(index);
    if (m_source->selects()) {
        m_selectAlone(index);
        viewport()->update();
    }
    m_showTile(index);
    announceItemFocus(*this, static_cast<int>(index));
    if (m_source->selects()) announceItemSelection(*this, static_cast<int>(index));
    if (Util::debugLogging()) logMessage("Grid keyboard on tile " + std::to_string(index), Util::LogDebug);
}

// The grid's tiles and the list's may differ for a moment (a reload the list has taken and
// not yet told the grid): the user chose the tile drawn where the gesture landed.
void GridView::m_selectAlone(std::size_t index)
{
    const auto at = m_source->listIndex(index);
    m_source->list().setSelectedIndexes(at ? std::vector<std::size_t>{*at} : std::vector<std::size_t>{});
    m_source->list().selectionDidChange();
}

bool GridView::canEdit(Command command) const
{
    if (!m_source || !m_source->selects()) return false;
    const Controller::ListModel& list = m_source->list();
    const bool pasteboard = list.appController && list.appController->pasteboard;
    switch (command) {
    case Command::Copy: return pasteboard && list.canCopy();
    case Command::Cut: return pasteboard && list.canCut();
    case Command::Remove: return list.canDelete();
    case Command::PlayNext: return list.hasSelection();
    case Command::Paste:
    case Command::SelectAll: return false;
    }
    return false;
}

void GridView::edit(Command command)
{
    if (!canEdit(command)) return;
    Controller::ListModel& list = m_source->list();
    switch (command) {
    case Command::Copy: return Controller::copyToPasteboard(list, *list.appController->pasteboard);
    case Command::Cut: return Controller::cutToPasteboard(list, *list.appController->pasteboard);
    case Command::Remove: return list.deleteSelection(false);
    case Command::PlayNext: list.playNext(list.selectedIndexes()); return;
    case Command::Paste:
    case Command::SelectAll: return;
    }
}

// The tile is brought into what the page (or the grid) shows.
void GridView::m_showTile(std::size_t index)
{
    const QRect frame = m_layout.itemRect(index);
    if (frame.isNull()) return;
    if (auto* page = m_pageScroll(); page && page->widget()) {
        const QPoint at = viewport()->mapTo(page->widget(), frame.center() - QPoint(0, verticalScrollBar()->value()));
        page->ensureVisible(at.x(), at.y(), frame.width() / 2 + kMargin, frame.height() / 2 + kMargin);
        return;
    }
    const int top = frame.top() - kMargin;
    const int bottom = frame.bottom() + kMargin - viewport()->height();
    const int scroll = verticalScrollBar()->value();
    if (top < scroll) verticalScrollBar()->setValue(top);
    else if (bottom > scroll) verticalScrollBar()->setValue(bottom);
}

// After a reload the keyboard stays on a tile that still exists.
std::size_t GridView::m_firstKeyboardTile() const
{
    const auto selected = m_source->selects() ? m_source->list().selectedIndexes() : std::vector<std::size_t>{};
    if (selected.empty()) return 0;
    if (m_source->listIndex(selected.front()) == selected.front()) return selected.front();
    for (std::size_t index = 0; index < m_source->count(); ++index)
        if (m_source->listIndex(index) == selected.front()) return index;
    return 0;
}

std::string GridView::m_currentKey() const
{
    return m_current && m_source && *m_current < m_source->count() ? m_source->itemKey(*m_current) : std::string();
}

void GridView::m_keepCurrent(const std::string& key)
{
    if (!m_current) return;
    const std::size_t count = m_source ? m_source->count() : 0;
    if (!key.empty()) {
        if (*m_current < count && m_source->itemKey(*m_current) == key) return;
        m_current.reset();
        for (std::size_t index = 0; index < count && !m_current; ++index)
            if (m_source->itemKey(index) == key) m_current = index;
        // The focus ring goes with it.
        viewport()->update();
        return;
    }
    if (*m_current >= count) m_current.reset();
}

// It goes there as it would have on coming, or Return and the arrows would act on nothing.
void GridView::m_keyboardToFirstTile()
{
    if (!hasFocus() || m_current || !m_source || m_source->count() == 0) return;
    m_current = m_firstKeyboardTile();
    reloadTile(*m_current);
    announceItemFocus(*this, static_cast<int>(*m_current));
    if (Util::debugLogging()) logMessage("Grid keyboard on tile " + std::to_string(*m_current), Util::LogDebug);
}

void GridView::m_toggleGroup(std::size_t section)
{
    if (section >= m_layout.sections.size()) return;
    const auto& shown = m_layout.sections[section];
    if (!m_source->collapseGroup(shown.group, !shown.collapsed)) return;
    if (Util::debugLogging())
        logMessage("Grid group " + std::to_string(shown.group) + (shown.collapsed ? " unfolded" : " folded"), Util::LogDebug);
    m_hovered.reset();
    m_relayout();
}

// The tile whose cover is under the point and takes a dropped picture.
std::optional<std::size_t> GridView::m_coverTileAt(const QPoint& inViewport) const
{
    const auto tile = m_pictureAt(inViewport);
    return tile && m_source && m_source->takesCover(*tile) ? tile : std::nullopt;
}

void GridView::m_answerDrag(QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    const bool picture = data && (data->hasImage() || data->hasUrls() || data->hasFormat(QStringLiteral("image/png")) ||
                                  data->hasFormat(QStringLiteral("image/jpeg")) || data->hasFormat(QStringLiteral("image/tiff")));
    if (!picture || !m_coverTileAt(event.position().toPoint()) || !(event.possibleActions() & Qt::CopyAction))
        return event.ignore();
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

void GridView::m_setHovered(std::optional<std::size_t> index)
{
    if (index == m_hovered) return;
    const auto before = m_hovered;
    m_hovered = index;
    if (before) reloadTile(*before);
    if (index) reloadTile(*index);
    // The veil going is said as well: a pointer that leaves a tile and comes back may reach
    // the grid as one move, and whoever follows the log could not tell it from a stay.
    if (Util::debugLogging() && before && !index && m_source && m_source->hasVeilButtons())
        logMessage("Grid veil off tile" + std::to_string(*before), Util::LogDebug);
    if (Util::debugLogging() && index && m_source && m_source->hasVeilButtons()) {
        const int scroll = verticalScrollBar()->value();
        const auto place = [&](VeilButton button) {
            const QRect r = m_veilButtonRect(*index, button).translated(0, -scroll);
            return placeText(viewport()->mapTo(window(), r.topLeft()), r.size());
        };
        logMessage("Grid veil on tile" + std::to_string(*index) + ": play " + place(VeilButton::play) + "; more " +
                       place(VeilButton::more) + ";",
                   Util::LogDebug);
    }
}

}  // namespace Corvelane::Ui::Grids
