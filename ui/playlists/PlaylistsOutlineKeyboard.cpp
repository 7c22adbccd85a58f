// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/KeyboardItems.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QStandardItemModel>

#include <algorithm>

// Where the keyboard is in the outline. A playlist's own row takes its title in place at the
// presenter's word (one just made under the proposed title): the panel's window takes the
// keyboard, and the row's editor holds the title selected, to be typed over. The rebuild that
// lists a new playlist comes with the library's change, after the word: the editor opens once
// the row is there. A rebuild puts the keyboard's row back as current, which while the keyboard
// is elsewhere (a page chosen in the main window) a reader would be told is focused beside the
// control that has it.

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

void PlaylistsOutline::m_currentWithTheKeyboard()
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) return;
    const auto editors = m_nameEditors();
    if (focus && std::any_of(editors.begin(), editors.end(), [focus](const QLineEdit* editor) { return editor == focus; }))
        return;
    // A rebuild already set the chosen row aside, leaving no current one: it is kept.
    if (!currentIndex().isValid()) return;
    setKeyboardItem(*this, currentIndex());
}

}  // namespace Corvelane::Ui
