// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's set-up and how its rows are drawn: where a row's parts go, the row delegate
// that paints each row and holds its name editor over the panel, and the drop target's frame.
#include "ui/playlists/PlaylistsOutline.h"

#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QCursor>
#include <QPainter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegion>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

namespace Corvelane::Ui {

using Playlists::PlaylistTreeNode;
using Data::PlaylistType;

namespace {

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
    // A row is its one item: selecting rows, the toolkit's toggle of a playlist in a folder
    // selected the row at its place in the folder counted among all the rows.
    setSelectionBehavior(QAbstractItemView::SelectItems);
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

}  // namespace Corvelane::Ui
