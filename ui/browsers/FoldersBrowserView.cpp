// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browsers/FoldersBrowserView.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "foundation/log/Log.h"
#include "presenters/lists/FolderItemsListModel.h"
#include "presenters/lists/ports/FoldersBrowseViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/theme/Palette.h"
#include "ui/browsers/FolderOutlineRules.h"
#include "ui/grids/GridView.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/SplitView.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"
#include "ui/pages/PageFill.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Ui {

namespace {

using Controller::FolderItemsListModel;
using Controller::FolderLocation;
using Controller::FolderTreeItem;

// Shows folders or genres as a tree on the left and the chosen one's table or grid on the right,
// or a placeholder when there is neither. A reload copies the controller's tree into items the
// outline reads, then restores the open rows, the choice and the scroll position. Clicks and keys
// go the other way: the outline passes them to the browser through callbacks, and a new choice
// reaches the controller in a queued call. A reload asked for while hidden is owed until the next
// show. After detach the widget stays but no longer calls the controller.
constexpr int kGenresBrowseKind = 52;
// The room an outline keeps at the left of its rows for a disclosure triangle this one does
// not draw; the cell moved left over it starts with the row's own button.
constexpr double kTriangleRoom = 17;
// Side of the square button; it also sets where the icon and name start, so painting and hit
// testing move together when it changes.
constexpr double kDisclosureSize = 14;
constexpr int kOutlineMinimumWidth = 40;
constexpr int kContentMinimumWidth = 100;

// One row of the outline: what the model's node says, copied, so that a tree the model
// rebuilds never leaves the outline reading freed nodes.
struct OutlineItem {
    FolderLocation location;
    std::string name;
    double cellHeight = 21.0;
    bool expanded = false;
    // Gives the row's name the highlight colour and takes part in the choice of its icon. It is
    // separate from the outline's own selection, which draws the band.
    bool childSelected = false;
    std::vector<OutlineItem> children;
    // Points into the tree held by OutlineModel and is null at the top level. It is set by
    // linkOutline and valid until the next setItems.
    OutlineItem* parent = nullptr;
    int row = 0;
};

// Copies the controller's nodes depth first. Only the first call passes top as true, so the
// outermost rows get topRowHeight (18, or 24 with the large font) and all deeper ones
// nestedRowHeight (21 or 26). Parent and row stay unset here, because the items still move while
// the vectors are being built.
std::vector<OutlineItem> outlineItems(const std::vector<FolderTreeItem>& nodes, const FolderRowSizes& sizes, bool top)
{
    std::vector<OutlineItem> items;
    items.reserve(nodes.size());
    for (const FolderTreeItem& node : nodes) {
        OutlineItem item;
        item.location = node.folderId;
        item.name = node.name;
        item.cellHeight = top ? sizes.topRowHeight : sizes.nestedRowHeight;
        item.expanded = node.expanded;
        item.childSelected = node.childSelected;
        item.children = outlineItems(node.children, sizes, false);
        items.push_back(std::move(item));
    }
    return items;
}

// Must run once the tree is in its final place: it stores addresses of vector elements, and
// adding, removing or moving an element afterwards would leave its children with a stale parent
// pointer.
void linkOutline(std::vector<OutlineItem>& items, OutlineItem* parent)
{
    for (std::size_t at = 0; at < items.size(); ++at) {
        items[at].parent = parent;
        items[at].row = int(at);
        linkOutline(items[at].children, &items[at]);
    }
}

// Depth-first search in display order, closed folders included. The first match wins, and null
// means that the location is not in the tree.
OutlineItem* findOutlineItem(std::vector<OutlineItem>& items, const FolderLocation& location)
{
    for (OutlineItem& item : items) {
        if (item.location == location) return &item;
        if (OutlineItem* below = findOutlineItem(item.children, location)) return below;
    }
    return nullptr;
}

// Presents the item tree to Qt with one column. Each index carries the address of its OutlineItem,
// so a lookup from index to item costs nothing, but the tree must not change shape outside
// setItems.
class OutlineModel final : public QAbstractItemModel {
public:
    void setItems(std::vector<OutlineItem> items)
    {
        // The reset makes the view drop its indexes, selection and open rows, since they refer to
        // the items being replaced. Whoever calls this has to put the selection and the open rows
        // back.
        beginResetModel();
        m_items = std::move(items);
        linkOutline(m_items, nullptr);
        endResetModel();
    }
    std::vector<OutlineItem>& items() { return m_items; }
    static OutlineItem* itemOf(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<OutlineItem*>(index.internalPointer()) : nullptr;
    }
    QModelIndex indexOf(const OutlineItem* item) const
    {
        // Builds the same row, column and pointer as index() does, so both give equal indexes for
        // one item. A null item gives the invalid index, which lets callers pass on a failed
        // search unchecked.
        return item ? createIndex(item->row, 0, const_cast<OutlineItem*>(item)) : QModelIndex();
    }
    void redraw(const OutlineItem& item)
    {
        const QModelIndex at = indexOf(&item);
        // Repaints one row after its flags changed in place; open rows, selection and scroll
        // position stay as they are, unlike after a reset.
        emit dataChanged(at, at);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        const std::vector<OutlineItem>* list = &m_items;
        if (parent.isValid()) list = &itemOf(parent)->children;
        // Out-of-range requests give an invalid index. Callers rely on this for an empty outline,
        // where index(0, 0) is invalid and row walks end before they begin.
        if (column != 0 || row < 0 || row >= int(list->size())) return {};
        return createIndex(row, 0, const_cast<OutlineItem*>(&(*list)[std::size_t(row)]));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        const OutlineItem* item = itemOf(child);
        // A top-level item has a null parent, which indexOf turns into the invalid index Qt
        // expects for the root.
        return item ? indexOf(item->parent) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.column() > 0) return 0;
        return int(parent.isValid() ? itemOf(parent)->children.size() : m_items.size());
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const OutlineItem* item = itemOf(index);
        if (!item) return {};
        // The name alone is offered here, for Qt's keyboard search and for accessibility; the
        // delegate reads the rest straight from the item.
        if (role == Qt::DisplayRole) return QString::fromStdString(item->name);
        return {};
    }

private:
    std::vector<OutlineItem> m_items;
};

// Where a row's parts go inside the rectangle the outline gives the row's cell.
struct FolderRowParts {
    QRectF disclosure;
    QRectF icon;
    QRectF text;
};

// The one source of a row's geometry, used by painting and by hit testing, so a press lands on the
// button where it is drawn. For a cell at x 0 with the normal font, 0 + 17 is shifted to 8: the
// button spans 8 to 22, the icon 24 to 45, and the name starts at 49. One level deeper the cell
// starts at 16, and 33 is shifted to 24.
FolderRowParts folderRowParts(const QRect& cell, const FolderRowSizes& sizes)
{
    const double left = shiftedCellLeft(cell.x() + kTriangleRoom);
    const double middle = cell.y() + cell.height() / 2.0;
    FolderRowParts parts;
    parts.disclosure = QRectF(left, middle - kDisclosureSize / 2, kDisclosureSize, kDisclosureSize);
    const double iconLeft = left + kDisclosureSize + 2;
    parts.icon = QRectF(iconLeft, middle - sizes.textHeight / 2, sizes.iconWidth, sizes.textHeight);
    const double textLeft = iconLeft + sizes.iconWidth + 4;
    // A pane narrower than the name's start would give a negative width; it is held at 0.
    parts.text = QRectF(textLeft, middle - sizes.textHeight / 2, std::max(0.0, cell.right() - textLeft), sizes.textHeight);
    return parts;
}

// Draws a whole row itself: band, button, icon, name and focus ring. Fonts, colours and the genre
// question are read anew at each paint, so a repaint is enough to show a new theme.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(QObject* parent, std::function<bool()> isGenre) : QStyledItemDelegate(parent), m_isGenre(std::move(isGenre)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const OutlineItem* item = OutlineModel::itemOf(index);
        if (!item) return;
        // The chosen row's name and icon take the highlight colour: its band stays faint so
        // that they show on it (at 0.16 the light appearance's name read below 4.5:1).
        if (option.state & QStyle::State_Selected) {
            QColor band = qColor(Theme::Colour::highlightedText);
            band.setAlphaF(0.1);
            painter->fillRect(option.rect, band);
        }
        const FolderRowSizes sizes = folderRowSizes(Theme::largeFontEnabled());
        const FolderRowParts parts = folderRowParts(option.rect, sizes);
        const bool dark = Theme::darkModeEnabled();
        painter->setRenderHint(QPainter::Antialiasing);
        // A row without children gets no button, and m_pressed refuses presses there by the same
        // test. The space stays empty, so names on one level line up.
        if (!item->children.empty())
            drawFaceIn(*painter, parts.disclosure, {"drawDisclosure", {}, {dark, true, false, item->expanded}});
        drawFaceIn(*painter, parts.icon,
                   Artwork::folderItemIconFace({}, item->expanded, item->childSelected, m_isGenre(), dark));
        const QFont font = faceFont("Rubik-Regular", sizes.nameFontSize);
        painter->setFont(font);
        painter->setPen(qColor(item->childSelected ? Theme::Colour::highlightedText : Theme::Colour::text));
        // Shortened with the font that draws it, so that the ellipsis falls within the text
        // rectangle.
        const QString name = QFontMetricsF(font).elidedText(QString::fromStdString(item->name), Qt::ElideRight,
                                                            parts.text.width());
        painter->drawText(parts.text, Qt::AlignLeft | Qt::AlignVCenter, name);
        // The row the keyboard is on, while the outline has it.
        if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus())
            drawFocusRing(*painter, QRectF(option.rect).adjusted(2, 1, -2, -1), 4);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const OutlineItem* item = OutlineModel::itemOf(index);
        // The height was stored in the item when the outline was built, so a different row height
        // needs a rebuild, not just a repaint.
        return QSize(option.rect.width(), item ? int(item->cellHeight) : 0);
    }

private:
    std::function<bool()> m_isGenre;
};

// A tree view that turns presses and keys into callbacks and leaves their meaning to its owner. It
// knows neither the controller nor the button's geometry.
class FoldersOutline final : public QTreeView {
public:
    explicit FoldersOutline(QWidget* parent) : QTreeView(parent)
    {
        setObjectName(QStringLiteral("foldersOutline"));
        setAccessibleName(QStringLiteral("Folders"));
        setHeaderHidden(true);
        // No triangles of the toolkit's own: each row draws its button, and only the rules
        // below open and close rows.
        setRootIsDecorated(false);
        // Stops the toolkit from opening and closing rows on user input; calls to expand and
        // collapse from code still work, and the browser uses those.
        setItemsExpandable(false);
        setExpandsOnDoubleClick(false);
        setUniformRowHeights(false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // A row is its one item. Selecting rows, the toolkit's toggle of a folder (a reader's
        // press) chose the row at the folder's place among its parent's as if it were a place
        // among all the rows shown: another folder's contents loaded.
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setAnimated(true);
        // Each level moves the cell 16 further right, and folderRowParts takes the cell's position
        // from there.
        setIndentation(16);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Receives the moves and the open and close commands; space and standard keys are handled
    // before it is called. The event counts as accepted even when no callback is set.
    std::function<void(OutlineKey)> onKey;
    // A press on a row's disclosure button: true when it took the press.
    std::function<bool(const QModelIndex&, const QPoint&)> onPress;

protected:
    bool event(QEvent* event) override
    {
        // The space bar is the window's play/pause: the outline lets its shortcut have it.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            // Qt asks with this event whether the focused widget wants the key for itself. Leaving
            // it ignored lets the shortcut run, and returning true keeps the base class from
            // claiming it.
            event->ignore();
            return true;
        }
        return QTreeView::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers held = event->modifiers();
        // Only these four modifiers are carried over. Other flags, such as the keypad one, are
        // dropped, so Control with an arrow that also has the keypad flag still counts as Control
        // alone.
        KeyModifiers modifiers;
        modifiers.shift = held & Qt::ShiftModifier;
        modifiers.control = held & Qt::ControlModifier;
        modifiers.alt = held & Qt::AltModifier;
        modifiers.meta = held & Qt::MetaModifier;
        ArrowOrOther key = ArrowOrOther::other;
        switch (event->key()) {
        case Qt::Key_Up: key = ArrowOrOther::up; break;
        case Qt::Key_Down: key = ArrowOrOther::down; break;
        case Qt::Key_Left: key = ArrowOrOther::left; break;
        case Qt::Key_Right: key = ArrowOrOther::right; break;
        case Qt::Key_Space: key = ArrowOrOther::space; break;
        default: break;
        }
        const OutlineKey command = outlineKey(key, modifiers);
        if (command == OutlineKey::standard) {
            // Letters, Home, End, Page Up and the like keep the tree view's behaviour. A selection
            // they change still reaches the browser, through the selection model's signal.
            QTreeView::keyPressEvent(event);
            return;
        }
        if (command == OutlineKey::space) {
            // Never a type-select search: the window's command has the key.
            event->ignore();
            return;
        }
        event->accept();
        if (onKey) onKey(command);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space) {
            // Accepted, so the release does not travel on to the parent widgets.
            event->accept();
            return;
        }
        QTreeView::keyReleaseEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        // When the button takes the press, the base class never sees it, so opening a folder
        // leaves the selection and the shown content alone.
        if (at.isValid() && onPress && onPress(at, event->position().toPoint())) {
            event->accept();
            return;
        }
        QTreeView::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // A double click selects like a single one; on a button it is its second press.
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid() && onPress && onPress(at, event->position().toPoint())) {
            event->accept();
            return;
        }
        // Goes to the press handler on purpose, not to the base class's double-click handler, so
        // the second click acts like another single one.
        QTreeView::mousePressEvent(event);
    }
    // The rows' own buttons replace the branch lines.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

// Turns theme, show, hide and resize events into callbacks, so the browser need not be a widget
// itself. Each callback may be empty.
class FoldersBrowserRoot final : public QWidget, public ThemeFollower {
public:
    std::function<void()> onReloadTheme;
    std::function<void()> onShown;
    std::function<void()> onHidden;
    std::function<void()> onFirstWidth;
    void reloadTheme() override
    {
        if (onReloadTheme) onReloadTheme();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (onShown) onShown();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (onHidden) onHidden();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Runs once, at the first resize that gives a real width. The callback is taken out before
        // it is called, so a resize caused by the callback itself cannot start it again.
        if (width() > 0 && onFirstWidth) std::exchange(onFirstWidth, nullptr)();
    }
};

// Joins the controller's list model to the outline and the content pane. Widgets that others may
// delete are held through QPointer, and the entry points test the root or the model before using
// them.
class FoldersBrowser final : public Controller::FoldersBrowseViewPort {
public:
    explicit FoldersBrowser(FolderItemsListModel& model) : m_model(&model)
    {
        // Read once: it places the divider at the first real width and answers treeWidth when the
        // root widget is gone.
        m_initialWidth = model.treeViewWidth();
        m_root = new FoldersBrowserRoot;
        m_root->setObjectName(QStringLiteral("foldersBrowser"));
        auto* column = new QVBoxLayout(m_root);
        column->setContentsMargins(0, 0, 0, 0);
        m_split = std::make_unique<SplitView>(m_root);
        m_split->widget()->setObjectName(QStringLiteral("foldersSplit"));
        column->addWidget(m_split->widget());

        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("foldersListPane"));
        list->setAutoFillBackground(true);
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        m_outline = new FoldersOutline(list);
        // Must come before the selection connection below: setModel gives the view a new selection
        // model, and a connection made to an earlier one would hear nothing.
        m_outline->setModel(&m_items);
        // The delegate asks through this function at paint time, so it needs no pointer to the
        // controller's model and gets false after detach.
        m_outline->setItemDelegate(new RowDelegate(m_outline, [this] { return m_isGenre(); }));
        listColumn->addWidget(m_outline, 1);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(4, 2, 4, 2);
        m_moreButton = new QToolButton(list);
        m_moreButton->setObjectName(QStringLiteral("foldersMoreButton"));
        m_moreButton->setText(QStringLiteral("\u2026"));
        m_moreButton->setAutoRaise(true);
        buttons->addWidget(m_moreButton);
        buttons->addStretch(1);
        listColumn->addLayout(buttons);
        // Only the folders browser has a more menu.
        m_moreButton->setVisible(model.contentKind() != kGenresBrowseKind);

        m_contentPane = new QWidget;
        m_contentPane->setObjectName(QStringLiteral("foldersContentPane"));
        m_contentColumn = new QVBoxLayout(m_contentPane);
        m_contentColumn->setContentsMargins(0, 0, 0, 0);
        m_split->addPane(list, kOutlineMinimumWidth);
        m_split->addPane(m_contentPane, kContentMinimumWidth);
        // Comes after the outline is made, because creating the placeholder applies the theme,
        // which uses the outline's palette and viewport.
        m_showPlaceholder();

        m_outline->onKey = [this](OutlineKey key) { m_keyPressed(key); };
        m_outline->onPress = [this](const QModelIndex& at, const QPoint& point) { return m_pressed(at, point); };
        QObject::connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, m_outline,
                         [this] { m_selectionChanged(); });
        QObject::connect(m_moreButton, &QToolButton::clicked, m_moreButton, [this] { m_showMoreMenu(); });
        m_root->onReloadTheme = [this] { m_applyTheme(); };
        m_root->onShown = [this] { m_appeared(); };
        m_root->onHidden = [this] { m_shown = false; };
        m_root->onFirstWidth = [this] {
            QSplitter* split = m_split->widget();
            const int first = int(m_initialWidth);
            // The tree gets its stored width and the content the rest: a root 1000 wide, a tree of
            // 150 and a handle of 4 leave 846. The floor of 1 matters in a narrow root, since a
            // splitter collapses a pane of size 0.
            split->setSizes({first, std::max(1, m_root->width() - first - split->handleWidth())});
        };
        m_applyTheme();
    }
    ~FoldersBrowser() override
    {
        // The content's own view is its model's: it leaves the page before the page goes.
        if (m_root) m_takeOutContent();
        // The root may already be gone with its Qt parent; the pointer is then null and nothing is
        // deleted. Deleting it here, in the body, also takes the outline away before the item
        // model it reads, which is a member.
        delete m_root.data();
    }
    FoldersBrowser(const FoldersBrowser&) = delete;
    FoldersBrowser& operator=(const FoldersBrowser&) = delete;

    QWidget* widget() const { return m_root; }

    // Brings the view up to date with the controller. The content pane is refreshed each time;
    // keepTree leaves the outline's rows as they are, for a change that concerns the content
    // alone.
    void reload(bool keepTree) override
    {
        if (!m_model || !m_root || !m_outline) return;
        // One outline shows either: a reader hears which.
        m_outline->setAccessibleName(m_isGenre() ? QStringLiteral("Genres") : QStringLiteral("Folders"));
        if (!m_shown) {
            // Done when the page appears: a whole reload then.
            m_owedReload = true;
            return;
        }
        m_showContent();
        if (keepTree) return;
        m_rebuildOutline();
    }
    void moveMarks(const std::optional<FolderLocation>& previous, const FolderLocation& current) override
    {
        if (!m_root) return;
        // Works on the outline's own copies and repaints the rows reported back. With no reset,
        // open folders and the scroll position survive the change.
        Controller::moveFolderMarks(previous, std::optional<FolderLocation>(current), m_items.items(),
                                    &OutlineItem::location, [this](OutlineItem& item) { m_items.redraw(item); });
    }
    void placeIn(std::shared_ptr<Controller::SectionWrapperPort> section) override
    {
        // Kept even if embedding fails below. A failed embedding leaves the page's size untouched.
        m_section = std::move(section);
        if (!m_root || !m_section || !embedInSection(m_section.get(), m_root)) return;
        fillScrollingPage(m_root, 240);
    }
    double treeWidth() const override { return m_root ? m_split->dividerPosition(0) : m_initialWidth; }
    // The controller's model is held by a plain pointer, so this has to be called before the model
    // goes. Afterwards reloads, keys, button presses and the menu do nothing, while the rows can
    // still be painted from their copies.
    void detach() override
    {
        m_model = nullptr;
        m_owedReload = false;
    }

private:
    bool m_isGenre() const { return m_model && m_model->contentKind() == kGenresBrowseKind; }

    void m_appeared()
    {
        // Set before the reload, which would otherwise find the page hidden and owe itself again.
        m_shown = true;
        if (m_owedReload && m_model) {
            m_owedReload = false;
            reload(false);
        }
        m_outline->setFocus(Qt::OtherFocusReason);
    }

    // The widget of the content list's own view, when it has one.
    static QWidget* m_contentWidgetOf(Controller::ListModel& list)
    {
        if (!list.view) return nullptr;
        if (list.view->table) return trackTableWidget(*list.view->table);
        if (list.view->grid) return gridViewWidget(*list.view->grid);
        return nullptr;
    }

    void m_showContent()
    {
        const std::shared_ptr<Controller::ListModel> content = m_model ? m_model->content : nullptr;
        QWidget* next = content ? m_contentWidgetOf(*content) : nullptr;
        // The same widget is already in place: taking it out and putting it back would gain
        // nothing. A null widget goes on, so that the former content is removed and the
        // placeholder shown.
        if (next && next == m_content) return;
        m_takeOutContent();
        if (!next) {
            m_showPlaceholder();
            return;
        }
        if (m_placeholder) m_placeholder->hide();
        m_content = next;
        // Held weakly, so the pane does not keep a list alive that the controller has dropped.
        // m_takeOutContent uses it to learn whether the widget still has an owner.
        m_contentModel = content;
        if (content->view->grid) {
            // A grid is as high as its tiles: the pane scrolls it.
            if (!m_gridScroll) {
                m_gridScroll = new QScrollArea(m_contentPane);
                m_gridScroll->setObjectName(QStringLiteral("foldersContentScroll"));
                m_gridScroll->setWidgetResizable(true);
                m_gridScroll->setFrameShape(QFrame::NoFrame);
                m_contentColumn->addWidget(m_gridScroll);
            }
            // The scroll area takes ownership of the widget and would delete one it already holds;
            // m_takeOutContent has released the former grid by now.
            m_gridScroll->setWidget(next);
            m_gridScroll->show();
        } else {
            next->setParent(m_contentPane);
            m_contentColumn->addWidget(next);
        }
        next->show();
        // Tab from the outline goes on to the content.
        QWidget::setTabOrder(m_outline, next);
    }
    // The former content leaves the pane: still its list's view, it is only taken out; its
    // list gone, nobody else would delete it.
    void m_takeOutContent()
    {
        // The members are cleared first and the rest works on local copies, so the browser no
        // longer refers to the widget whichever way it ends. Calling this with no content just
        // hides the grid's scroll area.
        QWidget* old = m_content;
        m_content = nullptr;
        const auto model = m_contentModel.lock();
        m_contentModel.reset();
        if (m_gridScroll) {
            // takeWidget hands ownership back without deleting, which has to happen before the
            // choice below between keeping and deleting.
            if (old && m_gridScroll->widget() == old) m_gridScroll->takeWidget();
            m_gridScroll->hide();
        }
        if (!old) return;
        // The widget is spared only if its list is alive and still shows this very widget. It then
        // loses its parent, so deleting the pane cannot delete it too. If the list is gone or has
        // another widget, this one is deleted here.
        if (model && m_contentWidgetOf(*model) == old) {
            old->hide();
            m_contentColumn->removeWidget(old);
            old->setParent(nullptr);
        } else {
            delete old;
        }
    }
    void m_showPlaceholder()
    {
        if (!m_placeholder) {
            m_placeholder = new QLabel(m_contentPane);
            m_placeholder->setObjectName(QStringLiteral("foldersEmptyItem"));
            m_placeholder->setAlignment(Qt::AlignCenter);
            m_contentColumn->addWidget(m_placeholder);
            // The label is made on first need, so an earlier theme change could not have reached
            // it.
            m_applyTheme();
        }
        m_placeholder->show();
    }

    // Replaces every row and then restores what the reset dropped. The order matters: the scroll
    // value is read before the reset, rows are opened before it is put back, and m_quiet covers it
    // all. Needs a model, which reload has checked.
    void m_rebuildOutline()
    {
        const FolderRowSizes sizes = folderRowSizes(Theme::largeFontEnabled());
        const int scroll = m_outline->verticalScrollBar()->value();
        // Rows the outline opens, chooses and scrolls to here are its own doing, not the user's.
        m_quiet = true;
        const bool animated = m_outline->isAnimated();
        // Without animation the rows open at once, so the scroll value is restored against the
        // full height and not a half-opened tree.
        m_outline->setAnimated(false);
        m_items.setItems(outlineItems(m_model->tree, sizes, true));
        m_expandSaved(m_items.items());
        // If the controller has no choice, or its choice is not in the tree, this stays null and
        // the index invalid: no row is selected and no scrolling is queued.
        OutlineItem* chosen = m_model->selected ? findOutlineItem(m_items.items(), *m_model->selected) : nullptr;
        const QModelIndex chosenIndex = m_items.indexOf(chosen);
        if (chosenIndex.isValid())
            m_outline->selectionModel()->select(chosenIndex, QItemSelectionModel::ClearAndSelect);
        setKeyboardItem(*m_outline, chosenIndex);
        m_outline->verticalScrollBar()->setValue(scroll);
        m_outline->setAnimated(animated);
        m_quiet = false;
        if (chosenIndex.isValid()) {
            // Once the outline has laid its rows out.
            QMetaObject::invokeMethod(
                m_outline.data(),
                [outline = QPointer<QTreeView>(m_outline.data()), at = QPersistentModelIndex(chosenIndex)] {
                    if (outline && at.isValid()) outline->scrollTo(at);
                },
                Qt::QueuedConnection);
        }
        m_logShown();
    }
    void m_expandSaved(std::vector<OutlineItem>& items)
    {
        for (OutlineItem& item : items) {
            // Folders inside closed ones are opened too, so a parent opened later shows its
            // children as they were left.
            if (item.expanded) m_outline->expand(m_items.indexOf(&item));
            m_expandSaved(item.children);
        }
    }

    // Reports a user's choice, by mouse or key, to the controller. Choices made by a rebuild are
    // held back by m_quiet; otherwise each rebuild would ask for another load.
    void m_selectionChanged()
    {
        if (m_quiet || !m_model) return;
        const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
        if (rows.isEmpty()) return;
        const OutlineItem* item = OutlineModel::itemOf(rows.front());
        if (!item) return;
        // The model rebuilds the outline it is told from: after the selection's own signal.
        QMetaObject::invokeMethod(
            m_outline.data(),
            [this, guard = QPointer<QTreeView>(m_outline.data()), location = item->location] {
                if (guard && m_model) m_model->reloadFolderItems(location);
            },
            Qt::QueuedConnection);
    }

    // Opens or closes one row: the outline and the row follow, the model records it.
    void m_setExpanded(OutlineItem& item, bool expanded)
    {
        const QModelIndex at = m_items.indexOf(&item);
        // Three records must agree: the item's flag, which painting and the next toggle read, the
        // view's open state, and the controller's tree, from which the next rebuild copies.
        // Setting one alone would show a button that contradicts its rows.
        item.expanded = expanded;
        if (expanded) m_outline->expand(at);
        else m_outline->collapse(at);
        if (m_model) m_model->findItem(item.location, expanded);
        m_items.redraw(item);
        m_logShown();
    }
    // Returns false for a press outside the button, which then selects the row as usual. In an 18
    // high cell at the origin the button covers x 8 to 22 and y 2 to 16: a press at (15, 9)
    // toggles the folder, one at (30, 9) selects it.
    bool m_pressed(const QModelIndex& at, const QPoint& point)
    {
        OutlineItem* item = OutlineModel::itemOf(at);
        if (!m_model || !item || item->children.empty()) return false;
        const FolderRowParts parts = folderRowParts(m_outline->visualRect(at), folderRowSizes(Theme::largeFontEnabled()));
        if (!parts.disclosure.contains(point)) return false;
        m_setExpanded(*item, !item->expanded);
        return true;
    }
    // Carries out a command relative to the selected row. With nothing selected, up, collapse and
    // expand do nothing and down chooses the first row.
    void m_keyPressed(OutlineKey key)
    {
        if (!m_model) return;
        const QModelIndex current = m_selectedIndex();
        QModelIndex target;
        switch (key) {
        case OutlineKey::up:
            if (current.isValid()) target = m_outline->indexAbove(current);
            break;
        case OutlineKey::down: target = current.isValid() ? m_outline->indexBelow(current) : m_items.index(0, 0); break;
        case OutlineKey::beginning: target = m_items.index(0, 0); break;
        case OutlineKey::end: target = m_lastRow(); break;
        case OutlineKey::collapse:
        case OutlineKey::expand: {
            OutlineItem* item = OutlineModel::itemOf(current);
            const bool opening = key == OutlineKey::expand;
            // Nothing happens on a row without children or one already in the wanted state; the
            // selection does not step to the parent or into the children.
            if (item && !item->children.empty() && item->expanded != opening) m_setExpanded(*item, opening);
            return;
        }
        default: return;
        }
        // Up on the first row, down on the last, or any move in an empty outline ends here with
        // the selection unchanged.
        if (!target.isValid()) return;
        // One row alone, never a wider selection; the user chose it.
        m_outline->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        m_outline->scrollTo(target);
    }
    QModelIndex m_selectedIndex() const
    {
        const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
        return rows.isEmpty() ? QModelIndex() : rows.front();
    }
    QModelIndex m_lastRow()
    {
        QModelIndex last;
        // Walks the rows as shown, so the children of closed folders are passed over and the end
        // is the lowest row the user can see. The cost grows with the number of shown rows.
        for (QModelIndex at = m_items.index(0, 0); at.isValid(); at = m_outline->indexBelow(at)) last = at;
        return last;
    }

    void m_showMoreMenu()
    {
        if (!m_model) return;
        QMenu menu(m_moreButton);
        // Each entry holds its own copy of the model's action, which holds the model weakly.
        fillMenu(menu, m_model->moreMenu);
        // From under its button, as a page's menu drops: opened from the keyboard, a menu at
        // the pointer showed wherever the pointer was left.
        menu.exec(menuPlaceUnder(*m_moreButton, menu));
    }

    void m_applyTheme()
    {
        if (!m_root) return;
        QPalette palette = m_outline->palette();
        // Base fills the outline's rows area and Window the pane around it, including the strip
        // with the button; both get one colour so that no seam shows.
        palette.setColor(QPalette::Base, qColor(Theme::Colour::mainViewBackground));
        palette.setColor(QPalette::Window, qColor(Theme::Colour::mainViewBackground));
        m_outline->setPalette(palette);
        if (QWidget* list = m_outline->parentWidget()) list->setPalette(palette);
        if (m_placeholder) {
            const FolderRowSizes sizes = folderRowSizes(Theme::largeFontEnabled());
            m_placeholder->setFont(faceFont("Rubik-Regular", sizes.emptyFontSize));
            m_placeholder->setStyleSheet(QStringLiteral("color: %1;").arg(qColor(Theme::Colour::tertiaryText).name()));
        }
        // Row colours are read while painting, so a repaint is all the rows need.
        m_outline->viewport()->update();
    }

    // Scripts that drive the window on a display read the outline's rows from the log, as a
    // user sees them: each row's name, whether it is open or can be opened, and the chosen one.
    void m_logShown()
    {
        // Tested first, so that normal runs do not walk the rows after each toggle and rebuild.
        if (!Util::debugLogging()) return;
        std::string line = "Folders outline:";
        // Lists shown rows only. An open folder with one chosen row below it gives: Folders
        // outline: "Rock" open; "Live" chosen;
        for (QModelIndex at = m_items.index(0, 0); at.isValid(); at = m_outline->indexBelow(at)) {
            const OutlineItem* item = OutlineModel::itemOf(at);
            line += " \"" + item->name + "\"";
            // A row drawn with its button shut says so: the keyboard can open it.
            if (item->expanded) line += " open";
            else if (!item->children.empty()) line += " closed";
            if (m_outline->selectionModel()->isSelected(at)) line += " chosen";
            line += ";";
        }
        logMessage(line, Util::LogDebug);
    }

    // Not owned, and null after detach; each use through a callback or queued call tests it first.
    FolderItemsListModel* m_model;
    double m_initialWidth = 150;
    QPointer<FoldersBrowserRoot> m_root;
    std::unique_ptr<SplitView> m_split;
    OutlineModel m_items;
    QPointer<FoldersOutline> m_outline;
    QToolButton* m_moreButton = nullptr;
    QWidget* m_contentPane = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    QPointer<QLabel> m_placeholder;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_gridScroll;
    std::weak_ptr<Controller::ListModel> m_contentModel;
    std::shared_ptr<Controller::SectionWrapperPort> m_section;
    bool m_shown = false;
    bool m_owedReload = false;
    // True only while m_rebuildOutline changes the selection itself.
    bool m_quiet = false;
};

}  // namespace

std::shared_ptr<Controller::FoldersBrowseViewPort> makeFoldersBrowseView(Controller::FolderItemsListModel& model)
{
    // The view keeps a plain pointer to the model, so the model must outlive it or call detach
    // first.
    return std::make_shared<FoldersBrowser>(model);
}

QWidget* foldersBrowseWidget(Controller::FoldersBrowseViewPort& view)
{
    // A port of another class gives null instead of a wrong cast, and so does a browser whose root
    // widget has been deleted.
    auto* browser = dynamic_cast<FoldersBrowser*>(&view);
    return browser ? browser->widget() : nullptr;
}

}  // namespace Corvelane::Ui
