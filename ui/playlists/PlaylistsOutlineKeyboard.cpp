// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/KeyboardItems.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

#include <algorithm>

// Where the keyboard is in the outline. A playlist's own row takes its title in place at the
// presenter's word (one just made under the proposed title): the panel's window takes the
// keyboard, and the row's editor holds the title selected, to be typed over. The rebuild that
// lists a new playlist comes with the library's change, after the word: the editor opens once
// the row is there. A rebuild puts the keyboard's row back as current, which while the keyboard
// is elsewhere (a page chosen in the main window) a reader would be told is focused beside the
// control that has it. The keys: the arrows skip the group rows, Left and Right close and open a
// row, Delete removes the row's playlist, and the space bar is left to the window.

namespace Corvelane::Ui {

using Playlists::OutlineMove;
using Playlists::PlaylistTreeNode;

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

void PlaylistsOutline::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // The keyboard back in the outline other than by Tab (a question answered, its window
    // active again): the toolkit tells a reader the outline alone, which it says as the tree
    // and not the row the keys act on. The row is told on the next turn, after the outline.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason || !QAccessible::isActive())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QModelIndex current = currentIndex();
            // The toolkit's own telling of a current row, without this outline's opening of it.
            if (hasFocus() && state() != QAbstractItemView::EditingState && current.isValid())
                QTreeView::currentChanged(current, current);
        },
        Qt::QueuedConnection);
}

void PlaylistsOutline::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    const PlaylistTreeNode* node = nodeAt(current);
    m_keyboardRow = node && Playlists::isSelectableRow(node->type) && !current.data(kCreatingRole).toBool()
                        ? std::optional(node->ref)
                        : std::nullopt;
    if (m_filling) return;
    // The keyboard moved on by itself.
    m_createdName.reset();
    const auto presenter = m_locked();
    if (!presenter || !node || !Playlists::isSelectableRow(node->type)) return;
    // Opening the page rebuilds the tree: the node goes as a copy, after this change.
    QMetaObject::invokeMethod(
        this, [weak = m_presenter, copy = *node] {
            if (const auto alive = weak.lock()) alive->openNode(copy);
        },
        Qt::QueuedConnection);
}

void PlaylistsOutline::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Only rows that can be chosen: a range may hold none (a group row's).
    const QModelIndexList rows = selected.indexes();
    if (m_filling || rows.isEmpty()) return;
    // A click and the keys make the row current as they select it; on the next turn a row
    // still selected and not current was selected by the toolkit's toggle alone.
    QMetaObject::invokeMethod(
        this,
        [this, chosen = QPersistentModelIndex(rows.front())] {
            if (!chosen.isValid() || chosen == currentIndex() || !selectionModel()->isSelected(chosen)) return;
            setCurrentIndex(chosen);
        },
        Qt::QueuedConnection);
}

void PlaylistsOutline::m_moveSelection(OutlineMove move)
{
    const auto rows = m_visibleRows();
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == currentIndex()) current = i;
    const auto next = Playlists::nextSelectableRow(rows.size(), current, move, [this, &rows](std::size_t row) {
        const auto* node = nodeAt(rows[row]);
        return node && Playlists::isSelectableRow(node->type);
    });
    if (next) setCurrentIndex(rows[*next]);
}

void PlaylistsOutline::keyPressEvent(QKeyEvent* event)
{
    if (state() == QAbstractItemView::EditingState) return QTreeView::keyPressEvent(event);
    // The space bar belongs to the window's commands (play and pause).
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool onlyControl = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: return m_moveSelection(onlyControl ? OutlineMove::toBeginning : OutlineMove::up);
    case Qt::Key_Down: return m_moveSelection(onlyControl ? OutlineMove::toEnd : OutlineMove::down);
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const QModelIndex index = currentIndex();
        const PlaylistTreeNode* node = nodeAt(index);
        if (!node || node->children.empty()) return;
        const bool open = event->key() == Qt::Key_Right;
        setExpanded(index, open);
        if (const auto presenter = m_locked()) presenter->setNodeExpanded(node->ref, open);
        return;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Where the Edit menu's Remove does not reach (the panel floats in a window of its own).
        if (modifiers) break;
        return edit(Command::Remove);
    default: break;
    }
    QTreeView::keyPressEvent(event);
}

bool PlaylistsOutline::canEdit(Command command) const
{
    if (command != Command::Remove) return false;
    const QModelIndex index = currentIndex();
    const PlaylistTreeNode* node = nodeAt(index);
    return node && Playlists::rowButtons(node->type, index.data(kCreatingRole).toBool()).deleteEnabled;
}

void PlaylistsOutline::edit(Command command)
{
    if (canEdit(command)) deleteRow(currentIndex());
}

void PlaylistsOutline::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState) {
        event->ignore();
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

}  // namespace Corvelane::Ui
