#include "ui/controls/TracksListScrolledView.h"

#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TracksListModel.h"
#include "ui/kit/MimePasteboard.h"

#include <QDropEvent>
#include <QMimeData>

namespace Corvelane::Ui {

namespace {

std::vector<std::string> filesOf(const Controller::Pasteboard& pasteboard)
{
    if (const auto* mime = dynamic_cast<const MimePasteboard*>(&pasteboard)) return mime->filePaths();
    return {};
}

}  // namespace

std::size_t TracksModelDropTarget::rowAt(int row) const
{
    return row < 0 ? m_model.tableRowCount() : std::size_t(row);
}

bool TracksModelDropTarget::validateDrop(const Controller::Pasteboard& pasteboard, int)
{
    if (!Controller::readDraggedRows(pasteboard).empty()) return m_model.canReorderTracks();
    if (const auto playlist = Controller::readDraggedPlaylist(pasteboard))
        return playlist->playlistId && m_model.canDropPlaylist(*playlist->playlistId);
    return !filesOf(pasteboard).empty() && m_model.canDropFiles();
}

bool TracksModelDropTarget::acceptDrop(const Controller::Pasteboard& pasteboard, int row)
{
    if (!validateDrop(pasteboard, row)) return false;
    const std::size_t at = rowAt(row);
    if (const auto rows = Controller::readDraggedRows(pasteboard); !rows.empty()) {
        m_model.reorderTracks(rows, at);
        return true;
    }
    if (const auto playlist = Controller::readDraggedPlaylist(pasteboard)) {
        m_model.dropPlaylist(*playlist->playlistId, at);
        return true;
    }
    m_model.dropFiles(filesOf(pasteboard), at, true);
    return true;
}

TracksListScrolledView::TracksListScrolledView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

QRect TracksListScrolledView::dropBand() const
{
    if (!m_table) return {};
    const QRect table = m_table->geometry();
    return QRect(QPoint(table.left(), table.bottom() + 1), QPoint(table.right(), height() - 1));
}

bool TracksListScrolledView::takes(QDropEvent& event) const
{
    const auto parent = m_parent.lock();
    if (!parent || !dropBand().isValid() || !dropBand().contains(event.position().toPoint()) || !event.mimeData())
        return false;
    return parent->validateDrop(MimePasteboard(*event.mimeData()), -1);
}

void TracksListScrolledView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entered anywhere: the band is tested at each move.
    event->acceptProposedAction();
}

void TracksListScrolledView::dragMoveEvent(QDragMoveEvent* event)
{
    if (takes(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TracksListScrolledView::dropEvent(QDropEvent* event)
{
    const auto parent = m_parent.lock();
    if (!takes(*event) || !parent->acceptDrop(MimePasteboard(*event->mimeData()), -1)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

}  // namespace Corvelane::Ui
