// SPDX-License-Identifier: GPL-3.0-or-later
// A row's name typed in place: the playlist being created named in its own row, a rename handed
// to the presenter, and the name editor kept through a rebuild and a scroll.
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/LocalText.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace Corvelane::Ui {

using Playlists::PlaylistTreeNode;

bool PlaylistsOutline::m_editAgain(const QModelIndex& index, const QString& text, int cursor, int selectionStart,
                                   int selectionLength)
{
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable)) return false;
    edit(index);
    for (auto* editor : m_nameEditors()) {
        if (!editor->isVisible()) continue;
        editor->setText(text);
        if (selectionStart >= 0 && selectionLength > 0) editor->setSelection(selectionStart, selectionLength);
        else editor->setCursorPosition(cursor);
    }
    return true;
}

QWidget* PlaylistsOutline::m_editorParent() const
{
    return parentWidget() ? parentWidget() : viewport();
}

QList<QLineEdit*> PlaylistsOutline::m_nameEditors() const
{
    return m_editorParent()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
}

void PlaylistsOutline::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // The editor is not on the viewport, which moves only its own children.
    updateEditorGeometries();
}

void PlaylistsOutline::showNewPlaylistEditor(const std::string& title, std::size_t trackCount, double seconds)
{
    if (m_box) m_box->showNewPlaylist(title, trackCount, seconds);
    // The new playlist's row takes its name in place.
    const auto presenter = m_locked();
    if (!presenter) return;
    const auto found = m_model->match(m_model->index(0, 0), kCreatingRole, true, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return;
    const QModelIndex index = found.front();
    // Inside a closed folder it would be out of sight.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) setExpanded(up, true);
    setCurrentIndex(index);
    scrollTo(index);
    edit(index);
}

void PlaylistsOutline::showPendingKind()
{
    // The row is drawn with the pending kind's icon; only a reader's word for it is kept on the
    // item. No rebuild: that would close the editor holding the title typed so far.
    const auto presenter = m_locked();
    const auto found = m_model->match(m_model->index(0, 0), kCreatingRole, true, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (!presenter || found.isEmpty()) return;
    const auto look = Playlists::rowLook(presenter->pendingKind, false, false);
    // Quietly: the model's change signal would put the proposed title back into the editor (and
    // read it as a name given); a reader asks the item for its description when it reads it.
    {
        const QSignalBlocker quiet(m_model);
        m_model->setData(found.front(), look.tooltipKey ? inAppHelpText(look.tooltipKey) : QString(),
                         Qt::AccessibleDescriptionRole);
    }
    viewport()->update();
}

QModelIndex PlaylistsOutline::m_creatingRow() const
{
    const auto found = m_model->match(m_model->index(0, 0), kCreatingRole, true, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.front();
}

QString PlaylistsOutline::m_creatingTitle() const
{
    return m_creatingRow().data(Qt::DisplayRole).toString();
}

// The name given to the playlist being created writes it, on the next turn: the editor's
// event that gave it is still being handled.
void PlaylistsOutline::m_createNamed(const QString& title)
{
    m_createdName = title;
    QMetaObject::invokeMethod(
        this,
        [this, weak = m_presenter, text = title.toStdString()] {
            const auto alive = weak.lock();
            if (!alive || !alive->renameOrCreate(PlaylistTreeNode{}, text)) reloadOutline();
        },
        Qt::QueuedConnection);
}

void PlaylistsOutline::m_renamed(QStandardItem* item)
{
    if (m_filling || !item) return;
    if (item->data(kCreatingRole).toBool()) return m_createNamed(item->text());
    const PlaylistTreeNode* node = nodeAt(item->index());
    if (!node) return;
    const std::string text = item->text().toStdString();
    // The rename rebuilds the tree, which must not happen inside the model's own signal.
    QMetaObject::invokeMethod(
        this,
        [this, weak = m_presenter, copy = *node, text] {
            const auto alive = weak.lock();
            // A refused name shows the old one again; a name taken is told once the tree shows it.
            if (!alive || !alive->renameOrCreate(copy, text)) return reloadOutline();
            m_renameToTell = std::pair(copy.ref, QString::fromStdString(text));
            m_tellRename();
        },
        Qt::QueuedConnection);
}

}  // namespace Corvelane::Ui
