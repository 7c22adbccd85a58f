// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "foundation/log/Log.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/MimePasteboard.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>

// The outline's drags and drops: a playlist row dragged out, and playlists and tracks dropped
// on rows. Only our own drag types are read.

namespace Corvelane::Ui {

using Playlists::PlaylistsItem;
using Playlists::PlaylistTreeNode;
using Data::PlaylistType;

namespace {

// Ctrl (or a drag that offers nothing else) asks for a copy.
bool copyOnly(const QDropEvent& event)
{
    return event.modifiers().testFlag(Qt::ControlModifier) || !(event.possibleActions() & Qt::MoveAction);
}

// Where the presenter lets a dragged playlist go.
Playlists::PlaylistDropChecks dropChecks(const std::shared_ptr<Playlists::PlaylistsPanelPresenter>& presenter)
{
    Playlists::PlaylistDropChecks checks;
    checks.canMove = [presenter](std::int64_t id, bool streaming, std::optional<std::int64_t> to) {
        return presenter->canMovePlaylist(id, streaming, to);
    };
    checks.canCopy = [presenter](std::int64_t id, bool streaming, std::optional<std::int64_t> to) {
        return presenter->canCopyPlaylist(id, streaming, to);
    };
    return checks;
}

Qt::DropAction dropActionOf(Playlists::DragOperation operation)
{
    switch (operation) {
    case Playlists::DragOperation::move: return Qt::MoveAction;
    case Playlists::DragOperation::copy: return Qt::CopyAction;
    case Playlists::DragOperation::none: break;
    }
    return Qt::IgnoreAction;
}

}  // namespace

// --- drags out and drops in ------------------------------------------------------------------

Playlists::PlaylistsItem PlaylistsOutline::m_itemAt(const QModelIndex& index) const
{
    const PlaylistTreeNode* node = nodeAt(index);
    if (!node) return {};
    PlaylistsItem item = playlistsItemOf(*node);
    item.children.clear();
    // The row of a playlist being named stands for nothing yet.
    const auto presenter = m_locked();
    item.isCreatingPlaylist = presenter && presenter->creatingPlaylist && node->ref.localId < 0 &&
                              !node->ref.isStreaming && node->name == presenter->pendingTitle;
    return item;
}

QMimeData* PlaylistsOutline::rowDragData(const QModelIndex& index) const
{
    const PlaylistsItem item = m_itemAt(index);
    if (!nodeAt(index) || item.isCreatingPlaylist || item.type == PlaylistType::sourceGroup) return nullptr;
    Controller::DraggedPlaylist dragged;
    dragged.type = int(item.type);
    dragged.playlistId = item.playlistId;
    if (item.streamingService) dragged.streamingService = int(*item.streamingService);
    dragged.streamingId = item.streamingId;
    auto* data = new QMimeData;
    MimePasteboard pasteboard(*data);
    Controller::writePlaylistDrag(dragged, pasteboard);
    return data;
}

QMimeData* PlaylistsOutline::beginRowDrag(const QModelIndex& index)
{
    QMimeData* data = rowDragData(index);
    if (!data) return nullptr;
    m_dragged = m_itemAt(index);
    m_draggedPath = m_model->data(index, kPathRole).value<QList<int>>();
    return data;
}

void PlaylistsOutline::endRowDrag()
{
    // However it ended, a later drag from elsewhere must not be taken for this one.
    m_dragged.reset();
    m_draggedPath.clear();
    m_setDropRow({});
}

void PlaylistsOutline::startDrag(Qt::DropActions)
{
    QMimeData* data = beginRowDrag(currentIndex());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Scripts move the pointer on to the target only once the drag runs, and wait for its end.
    if (placesLogged()) logMessage("Playlists drag started", Util::LogDebug);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (placesLogged()) logMessage("Playlists drag ended", Util::LogDebug);
    endRowDrag();
}

Playlists::DropDecision PlaylistsOutline::m_judgeDrop(const QDropEvent& event, QModelIndex* target) const
{
    *target = indexAt(event.position().toPoint());
    const auto presenter = m_locked();
    const PlaylistTreeNode* node = nodeAt(*target);
    const QMimeData* data = event.mimeData();
    if (!presenter || !node || !data) return {};
    const PlaylistsItem item = m_itemAt(*target);
    if (item.isCreatingPlaylist) return {};
    if (data->hasFormat(Controller::kDraggedPlaylistType) && m_dragged) {
        // The dragged row itself, or a row below it, takes no drop.
        const auto path = m_model->data(*target, kPathRole).value<QList<int>>();
        const bool inside = path.size() >= m_draggedPath.size() && path.mid(0, m_draggedPath.size()) == m_draggedPath;
        return Playlists::decidePlaylistDrop(*m_dragged, item, inside, copyOnly(event), dropChecks(presenter));
    }
    if (const auto text = droppedTracksText(data)) {
        const bool shown = presenter->selection && *presenter->selection == node->ref;
        return Playlists::decideTracksDrop(item, shown, [&presenter, &text](const Controller::PlaylistRef& ref) {
            return presenter->validateTracksDrop(ref, *text);
        });
    }
    return {};
}

void PlaylistsOutline::m_setDropRow(const QModelIndex& row)
{
    if (QModelIndex(m_dropRow) == row) return;
    m_dropRow = row;
    // Scripts that drop on a row wait for its mark before they release: a release before the
    // drag has reached the row drops nothing.
    if (row.isValid() && placesLogged()) logMessage("Playlists drop mark on " + m_itemAt(row).name, Util::LogDebug);
    viewport()->update();
}

void PlaylistsOutline::dragEnterEvent(QDragEnterEvent* event)
{
    // Only our own playlist and track drags are looked at; anything else is refused unread.
    const QMimeData* data = event->mimeData();
    const bool ours = data && ((data->hasFormat(Controller::kDraggedPlaylistType) && m_dragged) ||
                               data->hasFormat(Controller::kDraggedTracksType));
    if (!ours || !m_locked()) {
        event->ignore();
        return;
    }
    event->accept();
}

void PlaylistsOutline::dragMoveEvent(QDragMoveEvent* event)
{
    QModelIndex target;
    const auto decision = m_judgeDrop(*event, &target);
    if (decision.updatesMark)
        m_setDropRow(decision.operation != Playlists::DragOperation::none ? target : QModelIndex());
    if (decision.operation == Playlists::DragOperation::none) {
        event->ignore();
        return;
    }
    event->setDropAction(dropActionOf(decision.operation));
    event->accept();
}

void PlaylistsOutline::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_setDropRow({});
    event->accept();
}

void PlaylistsOutline::dropEvent(QDropEvent* event)
{
    m_setDropRow({});
    QModelIndex target;
    const auto decision = m_judgeDrop(*event, &target);
    const auto presenter = m_locked();
    if (decision.operation == Playlists::DragOperation::none || !presenter) {
        event->ignore();
        return;
    }
    const PlaylistsItem item = m_itemAt(target);
    bool done = false;
    if (event->mimeData()->hasFormat(Controller::kDraggedPlaylistType) && m_dragged) {
        const PlaylistsItem dragged = *m_dragged;
        const auto action = Playlists::playlistDropAction(dragged, item, copyOnly(*event), dropChecks(presenter));
        const auto ref = Playlists::itemDropRef(dragged);
        using Kind = Playlists::PlaylistDropAction::Kind;
        if (action.kind == Kind::move)
            done = presenter->movePlaylist(dragged.playlistId.value_or(-1), dragged.streamingService.has_value(),
                                           action.destination);
        else if (action.kind == Kind::copy && ref)
            done = presenter->copyPlaylist(*ref, action.destination);
    } else if (const auto text = droppedTracksText(event->mimeData())) {
        if (const auto ref = Playlists::itemDropRef(item)) {
            presenter->acceptTracksDrop(*ref, *text);
            done = true;
        }
    }
    if (!done) {
        event->ignore();
        return;
    }
    event->setDropAction(dropActionOf(decision.operation));
    event->accept();
}

}  // namespace Corvelane::Ui
