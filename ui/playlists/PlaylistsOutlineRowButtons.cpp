// SPDX-License-Identifier: GPL-3.0-or-later
// A row's buttons (disclosure, shortcut, delete and a group's create) and the pointer over the
// rows: which part of a row it is on, the row it shows the buttons of, its presses and tooltips.
#include "ui/playlists/PlaylistsOutline.h"

#include "foundation/log/Log.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/LocalText.h"

#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <iterator>

namespace Corvelane::Ui {

using Playlists::PlaylistsItem;
using Playlists::PlaylistTreeNode;
using Data::PlaylistType;

void PlaylistsOutline::discloseRow(const QModelIndex& index)
{
    const PlaylistTreeNode* node = nodeAt(index);
    const auto presenter = m_locked();
    if (!node || !presenter) return;
    const bool open = !isExpanded(index);
    const PlaylistTreeNode copy = *node;
    setExpanded(index, open);
    // The presenter keeps the state for the next rebuild and the next start.
    if (copy.type == PlaylistType::sourceGroup) {
        for (auto& root : presenter->roots)
            if (root.type == PlaylistType::sourceGroup && root.ref.isStreaming == copy.ref.isStreaming &&
                (!copy.ref.isStreaming || root.ref.service == copy.ref.service))
                root.expanded = open;
    } else if (copy.type == PlaylistType::iTunesRoot) {
        for (auto& root : presenter->roots)
            if (root.type == PlaylistType::iTunesRoot) {
                root.expanded = open;
                break;
            }
    } else if (!copy.ref.isStreaming && (copy.ref.localId >= 0 || copy.ref.isItunes)) {
        // An iTunes/Music folder's id is its persistent id, which may read as negative.
        Controller::PlaylistRef ref;
        ref.localId = copy.ref.localId;
        ref.isItunes = copy.ref.isItunes;
        presenter->setNodeExpanded(ref, open);
    }
    if (placesLogged()) logMessage("Playlists row " + copy.name + (open ? " opened" : " closed"), Util::LogDebug);
    update(index);
}

void PlaylistsOutline::toggleRowShortcut(const QModelIndex& index)
{
    const PlaylistTreeNode* node = nodeAt(index);
    const auto presenter = m_locked();
    if (!node || !presenter || index.data(kCreatingRole).toBool()) return;
    const PlaylistTreeNode copy = *node;
    // Either call rebuilds the tree: the node goes as a copy.
    if (presenter->hasPlaylistShortcut(copy.ref))
        presenter->removePlaylistShortcut(copy);
    else
        presenter->addPlaylistShortcut(copy);
    viewport()->update();
}

void PlaylistsOutline::deleteRow(const QModelIndex& index)
{
    const PlaylistTreeNode* node = nodeAt(index);
    const auto presenter = m_locked();
    if (!node || !presenter) return;
    if (!Playlists::rowButtons(node->type, index.data(kCreatingRole).toBool()).deleteEnabled) return;
    // Its place, for the keyboard once the row is gone: the row below, else the one above.
    m_placeAfterDelete.reset();
    if (index == currentIndex()) {
        const auto rows = m_visibleRows();
        const auto at = std::find(rows.begin(), rows.end(), index);
        const auto selectable = [this](const QModelIndex& row) {
            const PlaylistTreeNode* other = nodeAt(row);
            return other && Playlists::isSelectableRow(other->type);
        };
        if (at != rows.end()) {
            const auto below = std::find_if(at + 1, rows.end(), selectable);
            if (below != rows.end()) m_placeAfterDelete = nodeAt(*below)->ref;
            else if (const auto above = std::find_if(std::make_reverse_iterator(at), rows.rend(), selectable);
                     above != rows.rend())
                m_placeAfterDelete = nodeAt(*above)->ref;
        }
    }
    // The presenter asks first, unless the user said not to, and keeps the undo.
    presenter->deletePlaylist(PlaylistTreeNode(*node));
}

void PlaylistsOutline::createInGroup(const QModelIndex& index)
{
    const PlaylistTreeNode* node = nodeAt(index);
    const auto presenter = m_locked();
    if (!node || !presenter) return;
    const PlaylistsItem group = playlistsItemOf(PlaylistTreeNode{node->ref, node->name, node->type, false, {}});
    const Streaming::Service service = node->ref.service;
    // Each call rebuilds the tree.
    switch (Playlists::groupCreateAction(group, presenter->creatingPlaylist)) {
    case Playlists::GroupCreateAction::cancel: presenter->cancelPendingCreation(); break;
    case Playlists::GroupCreateAction::createStreaming: presenter->createStreamingPlaylist(service); break;
    case Playlists::GroupCreateAction::createLocal: presenter->startCreation(std::string(), PlaylistType::normal, false); break;
    case Playlists::GroupCreateAction::nothing: break;
    }
}

PlaylistsOutline::RowHit PlaylistsOutline::m_hit(const QPoint& point, QModelIndex* index) const
{
    *index = indexAt(point);
    if (!index->isValid()) return RowHit::none;
    const RowPaint row = m_rowPaint(*index, visualRect(*index));
    const QPointF at(point);
    if (row.places.disclosure.contains(at)) return RowHit::disclosure;
    if (row.places.create.contains(at)) return RowHit::create;
    if (row.hovered && row.buttons.shown) {
        if (row.places.shortcut.contains(at)) return row.buttons.shortcutEnabled ? RowHit::shortcut : RowHit::disabled;
        if (row.places.remove.contains(at)) return row.buttons.deleteEnabled ? RowHit::remove : RowHit::disabled;
    }
    if (row.places.icon.contains(at)) return RowHit::icon;
    return RowHit::row;
}

void PlaylistsOutline::m_setHovered(const QModelIndex& index)
{
    if (QModelIndex(m_hovered) == index) return;
    const QModelIndex before = m_hovered;
    m_hovered = index;
    if (before.isValid()) update(before);
    if (index.isValid()) update(index);
}

void PlaylistsOutline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && state() != QAbstractItemView::EditingState) {
        QModelIndex index;
        m_setHovered(indexAt(event->position().toPoint()));
        switch (m_hit(event->position().toPoint(), &index)) {
        case RowHit::disclosure: event->accept(); return discloseRow(index);
        case RowHit::shortcut: event->accept(); return toggleRowShortcut(index);
        case RowHit::remove: event->accept(); return deleteRow(index);
        case RowHit::create: event->accept(); return createInGroup(index);
        case RowHit::disabled: event->accept(); return;
        default: break;
        }
    }
    const QModelIndex before = currentIndex();
    QTreeView::mousePressEvent(event);
    // A click on the row the keyboard already stands on changes no current row, so nothing
    // opens by that: the page shown may be another all the same (left for a page that is no
    // playlist, or another playlist come to from the sidebar), and the click opens the row's.
    if (event->button() != Qt::LeftButton || state() == QAbstractItemView::EditingState) return;
    const QModelIndex clicked = indexAt(event->position().toPoint());
    const PlaylistTreeNode* node = nodeAt(clicked);
    if (!clicked.isValid() || clicked != before || clicked != currentIndex() || !node ||
        !Playlists::isSelectableRow(node->type) || clicked.data(kCreatingRole).toBool())
        return;
    QMetaObject::invokeMethod(
        this, [weak = m_presenter, copy = *node] {
            if (const auto alive = weak.lock()) alive->openNode(copy);
        },
        Qt::QueuedConnection);
}

void PlaylistsOutline::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && state() != QAbstractItemView::EditingState) {
        QModelIndex index;
        const RowHit hit = m_hit(event->position().toPoint(), &index);
        const PlaylistTreeNode* node = nodeAt(index);
        // The second click on a button is one more press of it.
        if (hit == RowHit::disclosure || hit == RowHit::shortcut || hit == RowHit::remove || hit == RowHit::create ||
            hit == RowHit::disabled)
            return mousePressEvent(event);
        if (node && Playlists::doubleClickDiscloses(node->type)) {
            event->accept();
            return discloseRow(index);
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
    // Scripts that drive the window learn that the row's name is being edited.
    if (state() == QAbstractItemView::EditingState && placesLogged())
        if (const PlaylistTreeNode* node = nodeAt(keyboardItem(*this)))
            logMessage("Playlists row " + node->name + " renaming", Util::LogDebug);
}

void PlaylistsOutline::mouseMoveEvent(QMouseEvent* event)
{
    m_setHovered(indexAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

bool PlaylistsOutline::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave: m_setHovered({}); break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        QModelIndex index;
        const RowHit hit = m_hit(help->pos(), &index);
        const PlaylistTreeNode* node = nodeAt(index);
        const char* key = nullptr;
        if (hit == RowHit::shortcut) key = "Tooltip_PlaylistEditor_Browser_Shortcut";
        else if (hit == RowHit::remove) key = "Tooltip_PlaylistEditor_Browser_Trash";
        else if (hit == RowHit::create) key = "Tooltip_PlaylistEditor_Toolbar_NewPlaylist";
        else if (hit == RowHit::icon && node) key = Playlists::rowLook(node->type, isExpanded(index), node->ref.isStreaming).tooltipKey;
        if (key)
            QToolTip::showText(help->globalPos(), inAppHelpText(key), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    default: break;
    }
    return QTreeView::viewportEvent(event);
}

}  // namespace Corvelane::Ui
