// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/AccessibleViews.h"

// What the outline tells a reader beyond its rows: a playlist's new name, once the tree shows it.

namespace Corvelane::Ui {

void PlaylistsOutline::m_tellRename()
{
    if (!m_renameToTell) return;
    const QModelIndex row = indexOf(m_renameToTell->first);
    if (!row.isValid() || row.data(Qt::DisplayRole).toString() != m_renameToTell->second) return;
    m_renameToTell.reset();
    if (QWidget* shown = window(); shown && hasFocus()) announceToReader(*shown, row.data(Qt::DisplayRole).toString());
}

}  // namespace Corvelane::Ui
