// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's rows, made from the presenter's tree: each rebuild, the row of each node and the
// node of each row, and the selected playlist's box kept filled from them.
#include "ui/playlists/PlaylistsOutline.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/LocalText.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include <QCursor>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <optional>

namespace Corvelane::Ui {

using Playlists::PlaylistsItem;
using Playlists::PlaylistTreeNode;
using Data::PlaylistType;

namespace {

bool renamable(PlaylistType type)
{
    return type == PlaylistType::normal || type == PlaylistType::smart || type == PlaylistType::folder ||
           type == PlaylistType::streamingNormal;
}

}  // namespace

PlaylistsItem playlistsItemOf(const PlaylistTreeNode& node)
{
    PlaylistsItem item;
    item.type = node.type;
    item.name = node.name;
    item.expanded = node.expanded;
    if (node.ref.isStreaming) {
        item.streamingService = node.ref.service;
        item.streamingId = node.ref.streamingId;
    }
    if (node.ref.localId >= 0) item.playlistId = node.ref.localId;
    for (const auto& child : node.children) item.children.push_back(playlistsItemOf(child));
    return item;
}

void PlaylistsOutline::setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter)
{
    m_presenter = std::move(presenter);
    reloadOutline();
}

void PlaylistsOutline::setSelectedBox(SelectedPlaylistBoxView* box)
{
    m_box = box;
    if (!box) return;
    box->selectedNode = [this] { return selectedNode(); };
    box->focusOutline = [this] { setFocus(Qt::OtherFocusReason); };
}

std::optional<PlaylistTreeNode> PlaylistsOutline::selectedNode() const
{
    const auto presenter = m_locked();
    if (!presenter || !presenter->selection) return std::nullopt;
    if (const PlaylistTreeNode* node = nodeAt(indexOf(*presenter->selection))) return *node;
    return std::nullopt;
}

void PlaylistsOutline::reloadSelectedPlaylistBox()
{
    if (m_box) m_box->reload();
    viewport()->update();
}

void PlaylistsOutline::showSelectedPlaylistInfo(const std::string& info, bool shown)
{
    if (m_box) m_box->showInfo(info, shown);
}

std::shared_ptr<Playlists::PlaylistsPanelPresenter> PlaylistsOutline::m_locked() const
{
    return m_presenter.lock();
}

void PlaylistsOutline::m_fill(QStandardItem* parent, const std::vector<PlaylistTreeNode>& nodes, QList<int> path,
                              std::optional<PlaylistType> parentType)
{
    const auto presenter = m_locked();
    const bool large = Theme::largeFontEnabled();
    for (int i = 0; i < int(nodes.size()); ++i) {
        const auto& node = nodes[std::size_t(i)];
        auto* item = new QStandardItem(QString::fromStdString(node.name));
        QList<int> at = path;
        at.push_back(i);
        item->setData(QVariant::fromValue(at), kPathRole);
        item->setData(Playlists::outlineRowHeight(node.type, node.ref.isStreaming, parentType, i == 0, large), kHeightRole);
        item->setEditable(renamable(node.type));
        item->setSelectable(Playlists::isSelectableRow(node.type));
        // A reader hears the row's kind as a sighted user sees its icon.
        if (const auto look = Playlists::rowLook(node.type, node.expanded, node.ref.isStreaming); look.tooltipKey)
            item->setData(inAppHelpText(look.tooltipKey), Qt::AccessibleDescriptionRole);
        parent->appendRow(item);
        // The playlist being created shows first in its folder, or in the library's group.
        if (presenter && presenter->creatingPlaylist &&
            (presenter->pendingParent ? node.type == PlaylistType::folder && node.ref == *presenter->pendingParent
                                      : node.type == PlaylistType::sourceGroup && !node.ref.isStreaming))
            item->appendRow(m_placeholder(*presenter));
        m_fill(item, node.children, at, node.type);
    }
}

QStandardItem* PlaylistsOutline::m_placeholder(const Playlists::PlaylistsPanelPresenter& presenter) const
{
    // No place in the tree: it stands for nothing the presenter can act on until it is named.
    auto* item = new QStandardItem(QString::fromStdString(presenter.pendingTitle));
    item->setData(true, kCreatingRole);
    // It keeps an item's own height.
    item->setData(18.0, kHeightRole);
    item->setEditable(true);
    if (const auto look = Playlists::rowLook(presenter.pendingKind, false, false); look.tooltipKey)
        item->setData(inAppHelpText(look.tooltipKey), Qt::AccessibleDescriptionRole);
    return item;
}

void PlaylistsOutline::reloadOutline()
{
    const auto presenter = m_locked();
    if (m_box && presenter) m_box->setExpanded(presenter->selectedBoxExpanded(), false);
    // A row being named keeps its editor, and what was typed so far, through the rebuild: a
    // playlist renamed (the page a click opens rebuilds the tree, and on a busy machine the
    // double click that opened the editor is often taken before that) and the playlist being
    // made (the start's changes to the library come while its title is offered), else the
    // name is then typed into no editor.
    struct Renaming {
        std::optional<Controller::PlaylistRef> ref;  // none: the playlist being created
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    std::optional<Renaming> renaming;
    if (state() == QAbstractItemView::EditingState && (m_editingRef || m_editingCreation))
        for (auto* editor : m_nameEditors())
            if (editor->isVisible())
                renaming = Renaming{m_editingCreation ? std::nullopt : m_editingRef, editor->text(),
                                    editor->cursorPosition(), editor->selectionStart(),
                                    int(editor->selectedText().size())};
    const std::optional<Controller::PlaylistRef> keyboardRow = m_keyboardRow;
    m_filling = true;
    {
        // Rebuilding and selecting again is ours: it opens nothing.
        const QSignalBlocker quietSelection(selectionModel());
        m_model->clear();
        if (presenter) m_fill(m_model->invisibleRootItem(), presenter->roots, {}, std::nullopt);
        // Open rows as the presenter keeps them, parents first.
        std::vector<QModelIndex> pending{QModelIndex()};
        while (!pending.empty()) {
            const QModelIndex parent = pending.back();
            pending.pop_back();
            for (int row = 0; row < m_model->rowCount(parent); ++row) {
                const QModelIndex index = m_model->index(row, 0, parent);
                const PlaylistTreeNode* node = nodeAt(index);
                if (node && node->expanded) setExpanded(index, true);
                pending.push_back(index);
            }
        }
        if (presenter && presenter->selection) {
            const QModelIndex selected = indexOf(*presenter->selection);
            if (selected.isValid()) {
                setCurrentIndex(selected);
                // Where the keyboard comes back to, while it is elsewhere.
                setKeyboardItem(*this, selected);
            }
        }
        // The rows were made anew, which left the keyboard on none and the next Down at the top:
        // it stays on its playlist's row (renamed, wherever the new name sorts it), unless the
        // rebuild came with another playlist chosen.
        const bool chosenAnew = presenter && presenter->selection && presenter->selection != m_shownSelection;
        m_shownSelection = presenter ? presenter->selection : std::nullopt;
        const QModelIndex kept = keyboardRow ? indexOf(*keyboardRow) : QModelIndex();
        if (kept.isValid() && !chosenAnew) selectionModel()->setCurrentIndex(kept, QItemSelectionModel::NoUpdate);
        // Its playlist deleted: the row that took its place, whatever is chosen now.
        if (keyboardRow && !kept.isValid()) {
            if (const QModelIndex place = m_placeAfterDelete ? indexOf(*m_placeAfterDelete) : QModelIndex(); place.isValid())
                selectionModel()->setCurrentIndex(place, QItemSelectionModel::NoUpdate);
            m_placeAfterDelete.reset();
        }
        // The view hears none of this (the selection's signals are held): the row it ends on.
        const PlaylistTreeNode* current = nodeAt(currentIndex());
        m_keyboardRow = current && Playlists::isSelectableRow(current->type) ? std::optional(current->ref) : std::nullopt;
    }
    // The playlist just made, once the rebuild shows it: the keyboard stays on its row, which
    // took the place of the row its name was typed into. A reader hears it, and the arrows go
    // on from there rather than from the top.
    if (m_createdName && presenter && !presenter->selection) {
        const auto found = m_model->match(m_model->index(0, 0), Qt::DisplayRole, *m_createdName, -1,
                                          Qt::MatchExactly | Qt::MatchRecursive);
        for (const QModelIndex& index : found) {
            const PlaylistTreeNode* node = nodeAt(index);
            if (!node || !Playlists::isSelectableRow(node->type) || index.data(kCreatingRole).toBool()) continue;
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_createdName.reset();
            break;
        }
    }
    m_currentWithTheKeyboard();
    m_filling = false;
    m_tellRename();
    // The rows were made anew: the one under the pointer shows its buttons without waiting for
    // the pointer to move.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    m_hovered = isVisible() && viewport()->rect().contains(pointer) ? indexAt(pointer) : QModelIndex();
    viewport()->update();
    if (!renaming || !m_editAgain(renaming->ref ? indexOf(*renaming->ref) : m_creatingRow(), renaming->text,
                                  renaming->cursor, renaming->selectionStart, renaming->selectionLength))
        m_editAwaitedTitle();
}

const PlaylistTreeNode* PlaylistsOutline::nodeAt(const QModelIndex& index) const
{
    const auto presenter = m_locked();
    if (!presenter || !index.isValid()) return nullptr;
    const auto path = m_model->data(index, kPathRole).value<QList<int>>();
    const std::vector<PlaylistTreeNode>* level = &presenter->roots;
    const PlaylistTreeNode* node = nullptr;
    for (int step : path) {
        if (step < 0 || std::size_t(step) >= level->size()) return nullptr;
        node = &(*level)[std::size_t(step)];
        level = &node->children;
    }
    return node;
}

QModelIndex PlaylistsOutline::indexOf(const Controller::PlaylistRef& ref) const
{
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = m_model->rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            pending.push_back(index);
        }
        if (parent.isValid())
            if (const auto* node = nodeAt(parent); node && node->ref == ref && Playlists::isSelectableRow(node->type))
                return parent;
    }
    return {};
}

std::vector<QModelIndex> PlaylistsOutline::m_visibleRows() const
{
    std::vector<QModelIndex> rows;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index)) rows.push_back(index);
    return rows;
}

}  // namespace Corvelane::Ui
