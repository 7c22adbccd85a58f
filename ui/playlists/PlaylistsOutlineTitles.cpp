// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/KeyboardItems.h"

#include <QMetaObject>
#include <QStandardItemModel>

// A playlist's own row takes its title in place at the presenter's word (one just made under
// the proposed title): the panel's window takes the keyboard, and the row's editor holds the
// title selected, to be typed over. The rebuild that lists a new playlist comes with the
// library's change, after the word: the editor opens once the row is there.

namespace Corvelane::Ui {

void PlaylistsOutline::editPlaylistTitle(const Controller::PlaylistRef& playlist)
{
    m_titleToEdit = playlist;
    // On a later turn: the new playlist's page opening and its filters editor showing, which
    // the same turn brings, would take the keyboard from an editor opened before them.
    QMetaObject::invokeMethod(this, [this] { m_editAwaitedTitle(); }, Qt::QueuedConnection);
}

void PlaylistsOutline::m_editAwaitedTitle()
{
    if (!m_titleToEdit || !isVisible()) return;
    const QModelIndex index = indexOf(*m_titleToEdit);
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable)) return;
    m_titleToEdit.reset();
    // A floating panel's window is not the one the menu was chosen in.
    if (QWidget* panel = window(); !panel->isActiveWindow()) {
        panel->raise();
        panel->activateWindow();
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) setExpanded(up, true);
    // The keyboard comes back to the row once its title is given.
    setKeyboardItem(*this, index);
    scrollTo(index);
    edit(index);
}

}  // namespace Corvelane::Ui
