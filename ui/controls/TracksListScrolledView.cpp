// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/TracksListScrolledView.h"

#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TracksListModel.h"
#include "ui/kit/MimePasteboard.h"

#include <QDropEvent>
#include <QMimeData>

#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Ui {

namespace {

// Turns a drag over the empty band under a track table into a change of the track list. The view
// checks the pointer against the band and hands the pasteboard, with row -1, to a drop target it
// holds weakly. The model's target maps the row to a track index and chooses between moving rows,
// adding a playlist and importing files. Accepting repeats the validation before it touches the
// model.
std::vector<std::string> filesOf(const Controller::Pasteboard& pasteboard)
{
    if (const auto* mime = dynamic_cast<const MimePasteboard*>(&pasteboard)) return mime->filePaths();
    return {};
}

}  // namespace

std::vector<std::string> droppableFilePaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        struct stat status {};
        // stat follows symbolic links, so a link counts as what it points to and a dangling one is
        // dropped.
        if (::stat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0)) kept.push_back(path);
    }
    return kept;
}

std::optional<std::size_t> TracksModelDropTarget::trackIndexAt(int row) const
{
    const std::size_t tracks = m_model.rows.size();
    // With 5 tracks, row -1 gives index 5, one past the last track.
    if (row < 0 || tracks == 0) return tracks;
    if (const auto index = m_model.trackForRow(std::size_t(row)); index && *index < tracks) return *index;
    // Only the end takes a drop on no track.
    if (std::size_t(row) == m_model.tableRowCount()) return tracks;
    // With 5 tracks in 7 table rows, row 7 still gives 5, but a trackless row before it refuses
    // the drop.
    return std::nullopt;
}

bool TracksModelDropTarget::ownRows(const Controller::Pasteboard& pasteboard) const
{
    return !Controller::readDraggedRows(pasteboard).empty() && (!isOwnDrag || isOwnDrag(pasteboard));
}

bool TracksModelDropTarget::validateDrop(const Controller::Pasteboard& pasteboard, int row)
{
    if (!trackIndexAt(row)) return false;
    // Own rows settle the answer here, even when it is no; rows from another table fall through to
    // the playlist and file tests.
    if (ownRows(pasteboard)) return m_model.canReorderTracks();
    if (const auto playlist = Controller::readDraggedPlaylist(pasteboard))
        return playlist->playlistId && m_model.canDropPlaylist(*playlist->playlistId);
    return !filesOf(pasteboard).empty() && m_model.canDropFiles();
}

bool TracksModelDropTarget::acceptDrop(const Controller::Pasteboard& pasteboard, int row)
{
    if (!validateDrop(pasteboard, row)) return false;
    // validateDrop has just required an index for this row, so the optional holds one.
    const std::size_t at = *trackIndexAt(row);
    if (ownRows(pasteboard)) {
        std::vector<std::size_t> tracks;
        // The pasteboard carries table rows while the model reorders tracks, so each row is
        // translated and those without a track are skipped.
        for (std::size_t dragged : Controller::readDraggedRows(pasteboard))
            if (const auto index = m_model.trackForRow(dragged); index && *index < m_model.rows.size())
                tracks.push_back(*index);
        if (tracks.empty()) return false;
        m_model.reorderTracks(tracks, at);
        return true;
    }
    if (const auto playlist = Controller::readDraggedPlaylist(pasteboard)) {
        m_model.dropPlaylist(*playlist->playlistId, at);
        return true;
    }
    // What the drag named may have changed since, or never been a file.
    const auto paths = droppableFilePaths(filesOf(pasteboard));
    if (paths.empty()) return false;
    m_model.dropFiles(paths, at, false);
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
    // QRect's bottom is its last row inside. A table 100 high at the top of a view 300 high gives
    // a band from 100 to 299; a table that fills the view gives an invalid rectangle, which takes
    // refuses.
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
    // takes comes first because it fails when the target is gone, which keeps the null parent from
    // being used.
    if (!takes(*event) || !parent->acceptDrop(MimePasteboard(*event->mimeData()), -1)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

}  // namespace Corvelane::Ui
