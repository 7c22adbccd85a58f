// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/LocalText.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QAccessible>
#include <QFocusEvent>
#include <QCursor>
#include <QPainter>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <iterator>
#include <optional>

namespace Corvelane::Ui {

using Playlists::OutlineMove;
using Playlists::PlaylistsItem;
using Playlists::PlaylistTreeNode;
using Data::PlaylistType;

namespace {

constexpr int kHeightRole = Qt::UserRole + 2;

bool renamable(PlaylistType type)
{
    return type == PlaylistType::normal || type == PlaylistType::smart || type == PlaylistType::folder ||
           type == PlaylistType::streamingNormal;
}

// Whether `event` is the title editor `editor` losing the keyboard to a click on a button that
// takes none (the panel's add buttons, which switch a new playlist's kind while its title is
// typed; the window's content takes the keyboard then): the editor keeps the title and takes
// the keyboard back once the click is over, and the event goes no further.
bool keepsTitleThroughButtonClick(QWidget& editor, const QEvent& event)
{
    if (event.type() != QEvent::FocusOut || static_cast<const QFocusEvent&>(event).reason() != Qt::MouseFocusReason)
        return false;
    const auto* pressed = qobject_cast<const QAbstractButton*>(QApplication::widgetAt(QCursor::pos()));
    if (!pressed || (pressed->focusPolicy() & Qt::ClickFocus)) return false;
    QMetaObject::invokeMethod(&editor, [&editor] { editor.setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return true;
}

}  // namespace

int playlistsCellShift(int x)
{
    if (x - 9 >= 8) return 9;
    if (x - 8 >= 0) return x - 8;
    return 0;
}

PlaylistRowPlaces playlistRowPlaces(const QRect& cell, bool largeFont, bool disclosure, bool buttons, bool create)
{
    const double left = cell.x() - playlistsCellShift(cell.x());
    const double middle = cell.y() + cell.height() / 2.0;
    const double icon = largeFont ? 20 : 16;
    const double button = largeFont ? 18 : 14;
    constexpr double kDisclosure = 12;
    PlaylistRowPlaces places;
    double x = left;
    if (disclosure) places.disclosure = QRectF(x, middle - kDisclosure / 2, kDisclosure, kDisclosure);
    // Rows without a button keep its room, so that icons line up down the outline.
    x += kDisclosure + 2;
    places.icon = QRectF(x, middle - icon / 2, icon, icon);
    x += icon + 4;
    double right = cell.right() + 1 - 2;
    if (create) {
        places.create = QRectF(right - button, middle - button / 2, button, button);
        right = places.create.left() - 4;
    } else if (buttons) {
        places.remove = QRectF(right - button, middle - button / 2, button, button);
        places.shortcut = QRectF(right - 2 * button - 2, middle - button / 2, button, button);
        right = places.shortcut.left() - 4;
    }
    places.title = QRectF(x, cell.y(), std::max(0.0, right - x), cell.height());
    return places;
}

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

// Draws each row moved into the room of the missing triangle, on a clear background: its
// disclosure button, the icon of its kind, its title and, under the pointer, its shortcut and
// delete buttons.
struct PlaylistsOutline::Delegate final : public QStyledItemDelegate {
    Delegate(PlaylistsOutline* outline) : QStyledItemDelegate(outline), m_outline(outline) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RowPaint row = m_outline->m_rowPaint(index, option.rect);
        const bool dark = Theme::darkModeEnabled();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The tree's own triangle is drawn at a fixed 10 points, centred 8 points in from its
        // frame's left and top edges: a 16-point frame centred on the button's place.
        if (!row.places.disclosure.isEmpty())
            drawFaceIn(*painter, QRectF(row.places.disclosure.center() - QPointF(8, 8), QSizeF(16, 16)),
                       {"drawPlaylistDisclosure", {}, {dark, true, false, row.expanded}});
        if (row.look.serviceLogo && row.service) {
            const QRectF icon = row.places.icon;
            const QPixmap logo = artworkPixmap(streamingSmallLogo(int(*row.service), icon.width(), icon.height(), true, false),
                                               painter->device()->devicePixelRatioF());
            if (!logo.isNull()) painter->drawPixmap(icon, logo, QRectF(logo.rect()));
        } else if (*row.look.drawing) {
            drawFaceIn(*painter, row.places.icon, {row.look.drawing, {}, {dark, true, false, row.selected}});
        }
        const bool group = !Playlists::isSelectableRow(row.type);
        const double size = Theme::largeFontEnabled() ? 15.5 : 11.5;
        const QFont font = faceFont(row.creating ? "Rubik-Italic" : "Rubik-Regular", size);
        painter->setFont(font);
        painter->setPen(qColor(row.selected && !group ? Theme::Colour::highlightedText : Theme::Colour::secondaryText));
        const QString title = QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideRight,
                                                             row.places.title.width());
        painter->drawText(row.places.title, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (!row.places.create.isEmpty())
            drawFaceIn(*painter, row.places.create, {"drawSourcePlusButton", {}, {dark, true, false, false}});
        if (row.hovered && row.buttons.shown) {
            drawFaceIn(*painter, row.places.shortcut,
                       {"drawPlaylistsShortcut", {}, {dark, row.buttons.shortcutEnabled, false, row.shortcut}});
            drawFaceIn(*painter, row.places.remove, {"drawPlaylistsDelete", {}, {dark, row.buttons.deleteEnabled, false, false}});
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant height = index.data(kHeightRole);
        return QSize(option.rect.width(), height.isValid() ? int(height.toDouble()) : 18);
    }
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PlaylistTreeNode* node = m_outline->nodeAt(index);
        m_outline->m_editingRef = node ? std::optional(node->ref) : std::nullopt;
        m_outline->m_editingCreation = !node && index.data(kCreatingRole).toBool();
        // A reader walks a tree view's rows, never the widgets on its viewport: the editor sits
        // over the view, in the panel, where the reader finds it focused and named.
        QWidget* editor = QStyledItemDelegate::createEditor(m_outline->m_editorParent(), option, index);
        if (editor) {
            editor->setAccessibleName(QStringLiteral("Playlist Name"));
            editor->raise();
        }
        return editor;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The name is edited where it is drawn, beside the icon.
        const QRect title = m_outline->m_rowPaint(index, option.rect).places.title.toAlignedRect();
        const QWidget* viewport = m_outline->viewport();
        const QWidget* holder = editor->parentWidget();
        if (holder == viewport) return editor->setGeometry(title);
        const QRect place(viewport->mapTo(holder, title.topLeft()), title.size());
        editor->setGeometry(place);
        // Over the panel nothing clips the editor to the rows in sight, as the viewport does its
        // own children: only its part inside the outline shows. A row scrolled wholly away keeps
        // its editor, and the keyboard, with nothing of it shown (an empty mask is no mask).
        const QRect shown = QRect(viewport->mapTo(holder, QPoint(0, 0)), viewport->size()).intersected(place);
        if (shown == place)
            editor->clearMask();
        else
            editor->setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown.translated(-place.topLeft())));
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Return hands the name over at once. Qt's own handling posts it to the next turn, and
        // a rebuild of the tree in between (a playlist made or renamed elsewhere) took the
        // editor the post named: the name was opened again in an editor and never saved.
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && m_outline->m_editingCreation && keepsTitleThroughButtonClick(*editor, *event)) return true;
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The proposed title kept as it is changes no item, and only a change writes the
                // playlist being created: it is handed over here instead.
                const bool keptProposal = m_outline->m_editingCreation && m_outline->m_creatingTitle() == editor->text();
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (keptProposal) m_outline->m_createNamed(editor->text());
                return true;
            }
            // Escape on the playlist being created gives it up: its row is no playlist.
            if (key == Qt::Key_Escape && m_outline->m_editingCreation) {
                m_outline->m_editingCreation = false;
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                // Giving it up rebuilds the tree, which must not happen under the editor's event.
                QMetaObject::invokeMethod(
                    m_outline,
                    [weak = m_outline->m_presenter] {
                        if (const auto alive = weak.lock(); alive && alive->creatingPlaylist) alive->cancelPendingCreation();
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    PlaylistsOutline* m_outline;
};


PlaylistsOutline::PlaylistsOutline(QWidget* parent) : QTreeView(parent), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("playlistsOutline"));
    setAccessibleName(QStringLiteral("Playlists"));
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Rows open and close only by their own buttons, a folder's double click and the keys.
    setItemsExpandable(false);
    setUniformRowHeights(false);
    setIndentation(18);
    // The row under the pointer shows its buttons.
    setMouseTracking(true);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The panel's background shows through the rows.
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    // The chosen row shows by its title's colour and its icon's active look, never by a band.
    clear.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(clear);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { m_renamed(item); });
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A drop lands on the row under the pointer, never between two rows.
    setDropIndicatorShown(false);
}

PlaylistsOutline::~PlaylistsOutline()
{
    // A presenter that outlives the window must not call a view that is gone.
    if (const auto presenter = m_presenter.lock(); presenter && presenter->view().get() == this)
        presenter->attachView(nullptr);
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

PlaylistsOutline::RowPaint PlaylistsOutline::m_rowPaint(const QModelIndex& index, const QRect& cell) const
{
    RowPaint row;
    const PlaylistTreeNode* node = nodeAt(index);
    const auto presenter = m_locked();
    if (!node && index.data(kCreatingRole).toBool() && presenter) {
        // The placeholder: the pending kind's icon, an italic title, buttons that do nothing.
        row.type = presenter->pendingKind;
        row.creating = true;
        row.look = Playlists::rowLook(row.type, false, false);
        row.buttons = Playlists::rowButtons(row.type, true);
        row.hovered = QModelIndex(m_hovered) == index;
        row.places = playlistRowPlaces(cell, Theme::largeFontEnabled(), row.look.disclosure, row.hovered, false);
        return row;
    }
    if (!node) return row;
    row.type = node->type;
    row.expanded = isExpanded(index);
    row.creating = index.data(kCreatingRole).toBool();
    if (node->ref.isStreaming) row.service = node->ref.service;
    row.look = Playlists::rowLook(node->type, row.expanded, node->ref.isStreaming);
    row.buttons = Playlists::rowButtons(node->type, row.creating);
    row.selected = presenter && presenter->selection && *presenter->selection == node->ref &&
                   Playlists::isSelectableRow(node->type);
    row.hovered = QModelIndex(m_hovered) == index;
    row.shortcut = !row.creating && row.buttons.shown && presenter && presenter->hasPlaylistShortcut(node->ref);
    // The library's and each service's group make a playlist there; the iTunes/Music one none.
    row.create = node->type == PlaylistType::sourceGroup;
    row.places = playlistRowPlaces(cell, Theme::largeFontEnabled(), row.look.disclosure, row.buttons.shown && row.hovered,
                                   row.create);
    return row;
}

void PlaylistsOutline::reloadOutline()
{
    const auto presenter = m_locked();
    if (m_box && presenter) m_box->setExpanded(presenter->selectedBoxExpanded(), false);
    // A row being renamed keeps its editor, and what was typed so far, through the rebuild:
    // the page a click opens rebuilds the tree, and on a busy machine the double click that
    // opened the editor is often taken before that, the name then typed into no editor.
    struct Renaming {
        Controller::PlaylistRef ref;
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    std::optional<Renaming> renaming;
    if (state() == QAbstractItemView::EditingState && m_editingRef)
        for (auto* editor : m_nameEditors())
            if (editor->isVisible())
                renaming = Renaming{*m_editingRef, editor->text(), editor->cursorPosition(), editor->selectionStart(),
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
    if (renaming) m_editAgain(renaming->ref, renaming->text, renaming->cursor, renaming->selectionStart,
                              renaming->selectionLength);
    else m_editAwaitedTitle();
}

void PlaylistsOutline::m_editAgain(const Controller::PlaylistRef& ref, const QString& text, int cursor,
                                   int selectionStart, int selectionLength)
{
    const QModelIndex index = indexOf(ref);
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable)) return;
    edit(index);
    for (auto* editor : m_nameEditors()) {
        if (!editor->isVisible()) continue;
        editor->setText(text);
        if (selectionStart >= 0 && selectionLength > 0) editor->setSelection(selectionStart, selectionLength);
        else editor->setCursorPosition(cursor);
    }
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

QString PlaylistsOutline::m_creatingTitle() const
{
    const auto found = m_model->match(m_model->index(0, 0), kCreatingRole, true, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QString() : found.front().data(Qt::DisplayRole).toString();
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

std::vector<QModelIndex> PlaylistsOutline::m_visibleRows() const
{
    std::vector<QModelIndex> rows;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index)) rows.push_back(index);
    return rows;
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

// --- a row's buttons ---------------------------------------------------------------------------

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
    QTreeView::mousePressEvent(event);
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

void PlaylistsOutline::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (m_dropRow.isValid()) {
        // The drop target: its row framed by a 2-point line.
        QPainter painter(viewport());
        painter.setPen(QPen(qColor(Theme::Colour::highlightedText), 2));
        const QRect row = visualRect(m_dropRow);
        painter.drawRect(QRectF(0, row.top(), viewport()->width(), row.height()).adjusted(1, 1, -1, -1));
    }
    m_logPlaces();
}

// Scripts that drive the window on a display click rows where this line says they are, in the
// window's coordinates: "name x,y wxh;", written again only when they moved.
void PlaylistsOutline::m_logPlaces()
{
    if (!placesLogged()) return;
    std::string line = "Playlists rows:";
    // The icon each row shows and the buttons it has: "name icon;", "name disclosure x,y wxh;",
    // and for the row under the pointer "name shortcut x,y wxh; name delete x,y wxh;".
    std::string parts = "Playlists row parts:";
    const auto inWindow = [this](const QRectF& place) {
        const QRect rect = place.toAlignedRect();
        return QRect(viewport()->mapTo(window(), rect.topLeft()), rect.size());
    };
    for (const QModelIndex& index : m_visibleRows()) {
        const QRect rect = visualRect(index);
        if (rect.isEmpty() || !viewport()->rect().intersects(rect)) continue;
        const std::string name = index.data().toString().toStdString();
        line += placeText(name, QRect(viewport()->mapTo(window(), rect.topLeft()), rect.size()));
        const RowPaint row = m_rowPaint(index, rect);
        parts += " " + name + " " +
                 (row.look.serviceLogo ? std::string("serviceLogo") : *row.look.drawing ? row.look.drawing : "none") + " " +
                 std::to_string(rect.height()) + (row.selected ? " selected" : "") + ";";
        if (!row.places.disclosure.isEmpty()) parts += placeText(name + " disclosure", inWindow(row.places.disclosure));
        if (!row.places.create.isEmpty()) parts += placeText(name + " create", inWindow(row.places.create));
        if (row.hovered && row.buttons.shown) {
            parts += placeText(name + (row.shortcut ? " shortcutOn" : " shortcut"), inWindow(row.places.shortcut));
            parts += placeText(name + " delete", inWindow(row.places.remove));
        }
    }
    line += "\n" + parts;
    if (line == m_loggedPlaces) return;
    m_loggedPlaces = line;
    logMessage(line.substr(0, line.find('\n')), Util::LogDebug);
    logMessage(parts, Util::LogDebug);
}

void PlaylistsOutline::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = rowContextMenu(indexAt(event->pos()));
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace Corvelane::Ui
