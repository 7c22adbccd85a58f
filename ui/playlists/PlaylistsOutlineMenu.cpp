// SPDX-License-Identifier: GPL-3.0-or-later
// A row's context menu: its entries as the view's rules give them, each acting on the playlist
// it was opened on.
#include "ui/playlists/PlaylistsOutline.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/PageViewSpecs.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>

namespace Corvelane::Ui {

using Playlists::PlaylistsItem;
using Playlists::PlaylistTreeNode;

QMenu* PlaylistsOutline::rowContextMenu(const QModelIndex& index)
{
    const auto presenter = m_locked();
    const PlaylistTreeNode* node = nodeAt(index);
    if (!presenter || !node) return nullptr;
    const PlaylistsItem item = playlistsItemOf(*node);
    const auto entries = Playlists::rowMenu(item);
    if (entries.empty()) return nullptr;
    auto* menu = new QMenu(this);
    const Playlists::PlaylistsMenuContext context{true, presenter->selection};
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(QString::fromStdString(Util::localizedString(entry.titleKey)));
        action->setEnabled(Playlists::validateMenuAction(entry.action, &item, context));
        const PlaylistTreeNode copy = *node;
        switch (entry.action) {
        case Playlists::PlaylistsMenuAction::rename:
            // The tree may have been rebuilt while the menu was open (any change to the
            // library's playlists does that), which leaves no row behind the one clicked:
            // the playlist's row is looked up again when the item is chosen.
            connect(action, &QAction::triggered, this, [this, ref = copy.ref] {
                if (const QModelIndex target = indexOf(ref); target.isValid()) edit(target);
            });
            break;
        case Playlists::PlaylistsMenuAction::remove:
            connect(action, &QAction::triggered, this, [weak = m_presenter, copy] {
                if (const auto alive = weak.lock()) alive->deletePlaylist(copy);
            });
            break;
        case Playlists::PlaylistsMenuAction::exportPlaylist:
            connect(action, &QAction::triggered, this, [this, weak = m_presenter, copy] {
                const QString chosen = QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(copy.name));
                const auto alive = weak.lock();
                if (chosen.isEmpty() || !alive || copy.ref.localId < 0) return;
                alive->exportPlaylist(copy.ref.localId, Controller::exportPlaylistPath(chosen.toStdString()), false, false);
            });
            break;
        case Playlists::PlaylistsMenuAction::other: break;
        }
    }
    return menu;
}

void PlaylistsOutline::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = rowContextMenu(indexAt(event->pos()));
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace Corvelane::Ui
