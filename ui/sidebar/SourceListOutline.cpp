// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebar/SourceListOutline.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "artwork/stylekit/StyleKit.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/log/Log.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <map>

namespace Corvelane::Ui {

using Data::SourceListKind;
using Data::SourceListSpecialType;

namespace {

constexpr int kIndentation = 32;
constexpr int kIcon = 16;
constexpr int kButton = 20;

// The faces the rows ask for, each made once per face and size.
const QFont& rowFont(const std::string& face, double size, bool kerned)
{
    static std::map<std::string, QFont> fonts;
    const std::string key = face + "/" + std::to_string(size) + (kerned ? "/k" : "");
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        QFont font = faceFont(face, size);
        if (kerned) font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
        found = fonts.emplace(key, font).first;
    }
    return found->second;
}

// A drawing of the artwork in `rect`, in its y-up space.
void paintFace(QPainter& painter, const QRect& rect, const Artwork::Face& face)
{
    painter.save();
    painter.translate(rect.topLeft());
    beginUpSpace(painter, rect.height(), false);
    drawFace(painter, face);
    painter.restore();
}

Artwork::Rect boundsOf(const QRect& rect)
{
    return {0, 0, double(rect.width()), double(rect.height())};
}

std::optional<std::string_view> sectionDrawing(const SourceListRow& row)
{
    switch (row.type) {
    case SourceListKind::myMusic: return "drawSourceMyMusic";
    case SourceListKind::radios: return "drawSourceRadios";
    case SourceListKind::podcasts: return "drawSourcePodcasts";
    case SourceListKind::localLibrary: return "drawSourceLocalLibrary";
    case SourceListKind::streaming:
        if (!row.streamingService) return std::nullopt;
        switch (*row.streamingService) {
        case Streaming::Service::Qobuz: return "drawSourceQobuz";
        case Streaming::Service::TIDAL: return "drawSourceTidal";
        case Streaming::Service::HRA: return "drawSourceHraStreaming";
        }
        return std::nullopt;
    case SourceListKind::playQueue:
    case SourceListKind::history: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string_view> entryDrawing(Data::SourceListIcon icon)
{
    switch (icon) {
    case Data::SourceListIcon::playQueue: return "drawSourcePlayqueue";
    case Data::SourceListIcon::history: return "drawSourceHistory";
    case Data::SourceListIcon::favorite: return "drawSourceFavorite";
    case Data::SourceListIcon::playlists: return "drawSourcePlaylist";
    case Data::SourceListIcon::none: return std::nullopt;
    }
    return std::nullopt;
}

// The parts of a row in the row's rectangle: the content band is the row's last 24 points
// (the spacing above it separates the sections), the buttons sit at its right end.
struct RowParts {
    QRect band, icon, title, disclosure, accessory, searchToggle, shortcutButton;
};

RowParts partsOf(const SourceListRow& row, const QRect& rect, bool showsSearch)
{
    RowParts parts;
    const int bandHeight = std::min(rect.height(), 24);
    parts.band = QRect(rect.left(), rect.bottom() - bandHeight + 1, rect.width(), bandHeight);
    const int middle = parts.band.center().y();
    const auto square = [middle](int x, int side) { return QRect(x, middle - side / 2, side, side); };
    int right = rect.right() - 4;
    const auto takeRight = [&right, &square](int side) {
        const QRect r = square(right - side + 1, side);
        right -= side + 2;
        return r;
    };
    const SourceListRowKind kind = sourceListRowKind(row);
    int left = rect.left() + (row.topLevel ? 8 : 0);
    if (kind == SourceListRowKind::section) parts.disclosure = takeRight(kButton);
    if (kind == SourceListRowKind::shortcut) parts.shortcutButton = takeRight(kIcon);
    if (kind != SourceListRowKind::shortcut && row.accessoryButton != Data::SourceListAccessoryButton::none)
        parts.accessory = takeRight(kButton);
    if (kind == SourceListRowKind::section && showsSearch) parts.searchToggle = takeRight(kButton);
    parts.icon = square(left, kIcon);
    left += kIcon + 6;
    const double titleBox = sourceListRowText(Theme::largeFontEnabled()).titleBox;
    parts.title = QRect(left, middle - int(titleBox) / 2, std::max(0, right - left), int(titleBox));
    return parts;
}

// A row's name in the debug lines: its section's "kind[-service]", then ".entry" for an entry
// (entries carry no kind of their own).
std::string rowName(const SourceListRows& rows, const SourceListRowRef& ref)
{
    if (ref.rootIndex >= rows.items.size()) return {};
    const SourceListRow& section = rows.items[ref.rootIndex];
    std::string name(Data::sourceListKindName(section.type));
    if (section.streamingService) name += "-" + std::string(Streaming::serviceWord(*section.streamingService));
    return ref.child ? name + "." + std::to_string(*ref.child) : name;
}

bool searchSourceOn(const Controller::SourceListPresenter& presenter, const SourceListRow& row)
{
    const auto key = searchSourceKey(row.type, row.streamingService);
    const auto& active = presenter.activeSearchSources;
    return std::find(active.begin(), active.end(), key) != active.end();
}

}  // namespace

// --- the item model: rows found by section and entry ----------------------------------------

struct SourceListOutline::Model final : public QAbstractItemModel {
    explicit Model(const SourceListRows& rows) : m_rows(rows) {}

    static SourceListRowRef refOf(const QModelIndex& index)
    {
        if (index.internalId() == 0) return {std::size_t(index.row()), std::nullopt};
        return {std::size_t(index.internalId() - 1), std::size_t(index.row())};
    }
    QModelIndex indexOf(const SourceListRowRef& ref) const
    {
        if (ref.rootIndex >= m_rows.items.size()) return {};
        if (!ref.child) return createIndex(int(ref.rootIndex), 0, quintptr(0));
        if (*ref.child >= m_rows.items[ref.rootIndex].children.size()) return {};
        return createIndex(int(*ref.child), 0, quintptr(ref.rootIndex + 1));
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (column != 0 || row < 0) return {};
        if (!parent.isValid()) return indexOf({std::size_t(row), std::nullopt});
        if (parent.internalId() != 0) return {};
        return indexOf({std::size_t(parent.row()), std::size_t(row)});
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0) return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid()) return int(m_rows.items.size());
        if (parent.internalId() != 0 || std::size_t(parent.row()) >= m_rows.items.size()) return 0;
        return int(m_rows.items[std::size_t(parent.row())].children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const SourceListRow* row = rowOf(index);
        if (!row) return {};
        switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(row->displayName);
        case Qt::ToolTipRole: return row->toolTip.empty() ? QVariant() : QString::fromStdString(row->toolTip);
        case Qt::SizeHintRole: return QSize(0, int(row->cellHeight));
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Selectable for the reader's sake: the row of the page shown is the view's selection.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled : Qt::ItemIsDropEnabled;
    }
    const SourceListRow* rowOf(const QModelIndex& index) const
    {
        if (!index.isValid()) return nullptr;
        const auto ref = refOf(index);
        if (ref.rootIndex >= m_rows.items.size()) return nullptr;
        const SourceListRow& section = m_rows.items[ref.rootIndex];
        if (!ref.child) return &section;
        return *ref.child < section.children.size() ? &section.children[*ref.child] : nullptr;
    }
    void reset(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    // The rows changed in place, as many in each section as before: the views keep their items,
    // a reader the rows it holds, which a reset would take from it.
    void refresh(const std::function<void()>& change)
    {
        change();
        const int sections = rowCount({});
        if (sections == 0) return;
        emit dataChanged(index(0, 0, {}), index(sections - 1, 0, {}));
        for (int section = 0; section < sections; ++section) {
            const QModelIndex parent = index(section, 0, {});
            if (const int entries = rowCount(parent); entries > 0)
                emit dataChanged(index(0, 0, parent), index(entries - 1, 0, parent));
        }
    }
    // Whether `next` has as many sections as the rows now, each with as many entries.
    bool sameShape(const SourceListRows& next) const
    {
        if (next.items.size() != m_rows.items.size()) return false;
        for (std::size_t section = 0; section < next.items.size(); ++section)
            if (next.items[section].children.size() != m_rows.items[section].children.size()) return false;
        return true;
    }

private:
    const SourceListRows& m_rows;
};

// --- the painting of every row ----------------------------------------------------------------

struct SourceListOutline::Delegate final : public QStyledItemDelegate {
    explicit Delegate(SourceListOutline& outline) : QStyledItemDelegate(&outline), m_outline(outline) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const SourceListRow* row = m_outline.m_model->rowOf(index);
        return QSize(0, row ? int(row->cellHeight) : 0);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const SourceListRow* row = m_outline.m_model->rowOf(index);
        if (!row) return;
        const SourceListRowRef ref = row->ref();
        const bool dark = Theme::darkModeEnabled();
        const bool large = Theme::largeFontEnabled();
        const SourceListRowText sizes = sourceListRowText(large);
        const auto& selected = m_outline.m_rows.selected;
        const bool isSelected = selected && *selected == ref;
        const bool showsSearch = m_outline.m_presenter && m_outline.m_presenter->showsSearchSources();
        const RowParts parts = partsOf(*row, option.rect, showsSearch);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_outline.m_dropTarget && *m_outline.m_dropTarget == ref) {
            const auto tint = m_outline.m_dropVerdict != 0
                                  ? (dark ? Artwork::StyleKit::activeColorDark() : Artwork::StyleKit::activeColorLight())
                                  : (dark ? Artwork::StyleKit::playlists_bgdark() : Artwork::StyleKit::playlists_bglight());
            painter->fillRect(QRect(0, option.rect.top(), m_outline.viewport()->width(), option.rect.height()),
                              qColor(tint));
        }
        QFont font;
        Theme::Colour colour = Theme::Colour::secondaryText;
        QString title = QString::fromStdString(row->displayName);
        switch (sourceListRowKind(*row)) {
        case SourceListRowKind::shortcut: {
            const bool created = row->specialType == SourceListSpecialType::newlyCreatedPlaylist;
            font = rowFont(created ? "Rubik-Italic" : "Rubik-Regular", sizes.shortcutSize, false);
            if (isSelected) colour = Theme::Colour::highlightedText;
            if (!created)
                paintFace(*painter, parts.icon,
                          {"drawSourceShortcut", boundsOf(parts.icon), {dark, true, false, isSelected}});
            // The shortcut's button shows under the pointer only.
            if (m_outline.m_hovered && *m_outline.m_hovered == ref)
                paintFace(*painter, parts.shortcutButton,
                          {"drawSourceRemoveShortcut", boundsOf(parts.shortcutButton), {dark, true, false, false}});
            break;
        }
        case SourceListRowKind::section: {
            // A section is active while one of its entries shows the page.
            const bool active = selected && selected->rootIndex == row->rootIndex && !isSelected;
            font = rowFont("Rubik-Medium", sizes.sectionSize, true);
            title = title.toUpper();
            if (active) colour = Theme::Colour::text;
            if (const auto drawing = sectionDrawing(*row))
                paintFace(*painter, parts.icon, {*drawing, boundsOf(parts.icon), {dark, true, active, false}});
            paintFace(*painter, parts.disclosure,
                      Artwork::sourceDisclosureFace(boundsOf(parts.disclosure), dark, true, row->expanded ? 1 : 0, false,
                                                    false));
            if (showsSearch)
                paintFace(*painter, parts.searchToggle,
                          Artwork::sourceSearchFace(boundsOf(parts.searchToggle), dark,
                                                    searchSourceOn(*m_outline.m_presenter, *row) ? 1 : 0, false));
            break;
        }
        case SourceListRowKind::entry:
            font = rowFont(isSelected ? "Rubik-Medium" : "Rubik-Regular", sizes.entrySize, false);
            if (isSelected) colour = Theme::Colour::highlightedText;
            if (const auto drawing = entryDrawing(row->iconType))
                paintFace(*painter, parts.icon, {*drawing, boundsOf(parts.icon), {dark, true, false, isSelected}});
            break;
        }
        if (!parts.accessory.isEmpty())
            paintFace(*painter, parts.accessory,
                      Artwork::sourceAccessoryFace(boundsOf(parts.accessory), int(row->accessoryButton),
                                                   !row->children.empty(), large, dark, true, false, isSelected));
        painter->setFont(font);
        painter->setPen(qColor(colour));
        painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
                          truncatedText(title, font, parts.title.width()));
        if ((option.state & QStyle::State_HasFocus) && m_outline.hasFocus())
            drawFocusRing(*painter, QRectF(option.rect).adjusted(4, 1, -4, -1), 4);
        painter->restore();
    }

private:
    SourceListOutline& m_outline;
};

// --- the outline --------------------------------------------------------------------------------

SourceListOutline::SourceListOutline(Navigate navigate, QWidget* parent)
    : QTreeView(parent), m_navigate(std::move(navigate)), m_model(std::make_unique<Model>(m_rows))
{
    setObjectName(QStringLiteral("sourceList"));
    setModel(m_model.get());
    setItemDelegate(new Delegate(*this));
    setHeaderHidden(true);
    setIndentation(kIndentation);
    // The sections' own disclosure buttons open them: no system triangles, no double-click.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    // The row of the page shown is the view's one selection, so that a reader hears it
    // selected; clicks and keys never select (selectionCommand), the reload does.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A row is its one item. Selecting rows, the toolkit's toggle of an entry (a reader's press)
    // selected the row at the entry's place among its section's as if it were a place among all
    // the rows: a section's, or another section's entry.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setAccessibleName(QStringLiteral("Sidebar"));
    // Tab reaches the rows; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The gradient is painted under the rows.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

SourceListOutline::~SourceListOutline()
{
    // A presenter that outlives the window must not call a view that is gone.
    if (m_presenter && m_presenter->view().get() == this) m_presenter->attachView(nullptr);
    // The model reads the rows: it goes before them.
    setModel(nullptr);
}

void SourceListOutline::setPresenter(Controller::SourceListPresenter* presenter)
{
    m_presenter = presenter;
    m_hovered.reset();
    m_pressed.reset();
    m_setDropTarget(std::nullopt, 0);
    if (!presenter) {
        m_model->reset([this] { m_rows = {}; });
        return;
    }
    reloadOutline();
}

void SourceListOutline::reloadOutline()
{
    // The last row in view stays in view when it still exists.
    const QModelIndex lastShown = indexAt(QPoint(1, viewport()->height() - 1));
    const bool keepRow = lastShown.isValid();
    const SourceListRowRef keep = keepRow ? Model::refOf(lastShown) : SourceListRowRef{};
    // The keyboard's row stays through the rebuild, which loses it: on the row chosen, whose
    // page the rebuild follows, or on the row it was on. Without it the next Down starts again
    // at the top, and a reader hears no row at all.
    const QModelIndex keyboard = keyboardItem(*this);
    const bool hadCurrent = keyboard.isValid();
    const SourceListRowRef current = hadCurrent ? Model::refOf(keyboard) : SourceListRowRef{};
    const bool onChosen = hadCurrent && m_rows.selected && *m_rows.selected == current;
    // Expanding the sections again reports each one: nothing listens to our own changes.
    const QSignalBlocker quiet(this);
    SourceListRows next =
        m_presenter ? buildSourceListRows(m_presenter->entries, m_presenter->selectedNavItem()) : SourceListRows{};
    // Most rebuilds (each page shown selects its row so) change no row's place.
    if (m_model->sameShape(next)) m_model->refresh([this, &next] { m_rows = std::move(next); });
    else m_model->reset([this, &next] { m_rows = std::move(next); });
    m_hovered.reset();
    m_dropTarget.reset();
    for (std::size_t root = 0; root < m_rows.items.size(); ++root)
        setExpanded(m_model->indexOf({root, std::nullopt}),
                    std::find(m_rows.expandedRoots.begin(), m_rows.expandedRoots.end(), root) != m_rows.expandedRoots.end());
    m_selectShown();
    if (hadCurrent) {
        const QModelIndex again = m_model->indexOf(onChosen && m_rows.selected ? *m_rows.selected : current);
        if (again.isValid()) setKeyboardItem(*this, again);
    }
    if (keepRow) {
        const QModelIndex again = m_model->indexOf(keep);
        if (again.isValid()) scrollTo(again);
    }
    m_logPlaces();
}

QItemSelectionModel::SelectionFlags SourceListOutline::selectionCommand(const QModelIndex&, const QEvent*) const
{
    return QItemSelectionModel::NoUpdate;
}

void SourceListOutline::m_selectShown()
{
    const QScopedValueRollback own(m_selecting, true);
    if (m_rows.selected)
        selectionModel()->select(m_model->indexOf(*m_rows.selected), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

void SourceListOutline::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (m_selecting) return;
    // The toggle on another row clears the selection, then selects that row; on the row of the
    // page shown it takes the selection off. Its press is the row it selected, else the one it
    // took the selection off.
    const QModelIndexList chosen = selected.indexes();
    const QModelIndexList left = deselected.indexes();
    if (!chosen.isEmpty()) {
        m_readerPress = {QPersistentModelIndex(chosen.front()), true};
    } else if (!left.isEmpty() && !m_readerPress.first.isValid()) {
        m_readerPress = {QPersistentModelIndex(left.front()), false};
    }
    if (m_readerPressQueued) return;
    m_readerPressQueued = true;
    // On the next turn, once the toolkit's toggle is over: opening a page builds the rows again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readerPressQueued = false;
            const auto [pressed, chosen] = std::exchange(m_readerPress, {});
            // The page shown's row stays the one selected until another page shows, as after a click.
            m_selectShown();
            if (!pressed.isValid()) return;
            const SourceListRowRef ref = Model::refOf(pressed);
            // The selection taken off a row that was not the page shown's is no press of it.
            if (!chosen && !(m_rows.selected && *m_rows.selected == ref)) return;
            const SourceListRow* row = m_row(ref);
            if (!row) return;
            if (sourceListRowKind(*row) == SourceListRowKind::section) return m_disclose(ref);
            m_open(ref);
        },
        Qt::QueuedConnection);
}

void SourceListOutline::reloadTopLevelItems()
{
    // Only the sections' look changed (their search toggles): they are drawn again.
    for (std::size_t root = 0; root < m_rows.items.size(); ++root) update(m_model->indexOf({root, std::nullopt}));
}

const SourceListRow* SourceListOutline::m_row(const SourceListRowRef& ref) const
{
    return m_model->rowOf(m_model->indexOf(ref));
}

QRect SourceListOutline::rowRect(const SourceListRowRef& row) const
{
    const QModelIndex index = m_model->indexOf(row);
    return index.isValid() ? visualRect(index) : QRect();
}

QRect SourceListOutline::partRect(const SourceListRowRef& ref, Part part) const
{
    const SourceListRow* row = m_row(ref);
    const QRect rect = rowRect(ref);
    if (!row || rect.isEmpty()) return {};
    const RowParts parts = partsOf(*row, rect, m_presenter && m_presenter->showsSearchSources());
    switch (part) {
    case Part::title: return parts.title;
    case Part::disclosure: return parts.disclosure;
    case Part::accessory: return parts.accessory;
    case Part::searchToggle: return parts.searchToggle;
    case Part::shortcutButton: return parts.shortcutButton;
    }
    return {};
}

std::optional<SourceListRowRef> SourceListOutline::m_rowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return std::nullopt;
    return Model::refOf(index);
}

std::optional<SourceListOutline::Part> SourceListOutline::m_partAt(const SourceListRowRef& ref, const QPoint& point) const
{
    for (const Part part : {Part::disclosure, Part::accessory, Part::searchToggle, Part::shortcutButton}) {
        const QRect rect = partRect(ref, part);
        // The buttons take a little more than their figure, as the design's button frames do.
        if (!rect.isEmpty() && rect.adjusted(-2, -2, 2, 2).contains(point)) return part;
    }
    return std::nullopt;
}

void SourceListOutline::mousePressEvent(QMouseEvent* event)
{
    m_pressed.reset();
    if (event->button() != Qt::LeftButton) return;
    m_pressed = m_rowAt(event->position().toPoint());
    m_pressPoint = event->position().toPoint();
}

void SourceListOutline::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const auto under = m_rowAt(point);
    if (under != m_hovered) {
        if (m_hovered) update(m_model->indexOf(*m_hovered));
        m_hovered = under;
        if (m_hovered) update(m_model->indexOf(*m_hovered));
    }
    if (m_pressed && (event->buttons() & Qt::LeftButton) &&
        (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const auto dragged = *m_pressed;
        m_pressed.reset();
        startRowDrag(dragged);
    }
}

void SourceListOutline::mouseReleaseEvent(QMouseEvent* event)
{
    const auto pressed = std::exchange(m_pressed, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed) return;
    const auto released = m_rowAt(event->position().toPoint());
    // A press carried to another row clicks nothing.
    if (released != pressed) return;
    m_click(*released, event->position().toPoint());
}

void SourceListOutline::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: a search toggle makes its source the only one;
    // anywhere else it is a press like the first.
    const QPoint point = event->position().toPoint();
    const auto ref = m_rowAt(point);
    if (event->button() == Qt::LeftButton && ref && m_partAt(*ref, point) == Part::searchToggle) {
        m_pressed.reset();
        m_toggleSearch(*ref, true);
        return;
    }
    mousePressEvent(event);
}

void SourceListOutline::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    if (!m_hovered) return;
    update(m_model->indexOf(*m_hovered));
    m_hovered.reset();
}

void SourceListOutline::m_click(const SourceListRowRef& ref, const QPoint& point)
{
    if (!m_presenter) return;
    const SourceListRow* row = m_row(ref);
    if (!row) return;
    if (const auto part = m_partAt(ref, point)) {
        switch (*part) {
        case Part::disclosure: m_disclose(ref); return;
        case Part::accessory: m_runAccessory(ref); return;
        case Part::searchToggle: m_toggleSearch(ref, false); return;
        case Part::shortcutButton: m_removeShortcut(ref); return;
        case Part::title: break;
        }
    }
    if (sourceListRowKind(*row) == SourceListRowKind::section) return;
    m_open(ref);
}

void SourceListOutline::keyPressEvent(QKeyEvent* event)
{
    const SourceListRow* row = currentIndex().isValid() ? m_row(Model::refOf(currentIndex())) : nullptr;
    const bool section = row && sourceListRowKind(*row) == SourceListRowKind::section;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!row) break;
        if (section) {
            m_disclose(row->ref());
        } else {
            m_open(row->ref());
        }
        return event->accept();
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (section && row->expanded == (event->key() == Qt::Key_Left)) m_disclose(row->ref());
        return event->accept();
    default: break;
    }
    QTreeView::keyPressEvent(event);
}

// Sections are not selected; entries are, and their page opens.
void SourceListOutline::m_open(const SourceListRowRef& ref)
{
    const SourceListRow* row = m_row(ref);
    if (!m_presenter || !row || sourceListRowKind(*row) == SourceListRowKind::section) return;
    if (placesLogged()) logMessage("Sidebar click: " + rowName(m_rows, ref), Util::LogDebug);
    const auto previous = m_rows.selected;
    m_rows.selected = ref;
    if (previous) update(m_model->indexOf(*previous));
    viewport()->update();
    const Data::SourceListItem* record = recordOf(m_presenter->entries, ref);
    if (!record || !ref.child) return;
    // Copies: the navigation reloads the outline and the presenter's sections with it.
    const Data::NavItem item = record->navItem;
    const auto action = record->action;
    if (m_navigate) m_navigate(item);
    if (action) action();
}

void SourceListOutline::m_disclose(const SourceListRowRef& ref)
{
    if (!m_presenter || ref.child || ref.rootIndex >= m_rows.items.size()) return;
    SourceListRow& row = m_rows.items[ref.rootIndex];
    const bool open = !row.expanded;
    auto& entries = m_presenter->entries;
    const auto same = std::find_if(entries.begin(), entries.end(), [&row](const Data::SourceListItem& entry) {
        return entry.type == row.type && entry.service == row.streamingService;
    });
    if (same != entries.end()) same->expanded = open;
    row.expanded = open;
    const QSignalBlocker quiet(this);
    setExpanded(m_model->indexOf(ref), open);
    m_logPlaces();
}

void SourceListOutline::m_runAccessory(const SourceListRowRef& ref)
{
    if (!m_presenter) return;
    const Data::SourceListItem* record = recordOf(m_presenter->entries, ref);
    if (!record || !record->accessoryAction) return;
    const auto action = record->accessoryAction;
    action();
}

void SourceListOutline::m_removeShortcut(const SourceListRowRef& ref)
{
    if (!m_presenter || !ref.child) return;
    const Data::SourceListItem* found = recordOf(m_presenter->entries, ref);
    if (!found) return;
    const Data::SourceListItem record = *found;
    if (record.specialType == SourceListSpecialType::playlistShortcut) {
        m_presenter->removePlaylistShortcut(record, true);
        return;
    }
    if (record.specialType != SourceListSpecialType::newlyCreatedPlaylist) return;
    const auto myMusic = Controller::indexOfTopLevelKind(m_presenter->entries, SourceListKind::myMusic);
    if (!myMusic) return;
    auto& children = m_presenter->entries[*myMusic].children;
    const auto match = std::find_if(children.begin(), children.end(), [&record](const Data::SourceListItem& child) {
        return child.specialType == SourceListSpecialType::newlyCreatedPlaylist &&
               child.navItem.integerId == record.navItem.integerId && child.navItem.service == record.navItem.service &&
               child.navItem.stringId == record.navItem.stringId;
    });
    if (match == children.end()) return;
    children.erase(match);
    m_presenter->reloadOutline();
}

void SourceListOutline::m_toggleSearch(const SourceListRowRef& ref, bool solo)
{
    if (!m_presenter || !m_presenter->showsSearchSources() || ref.child) return;
    const SourceListRow* row = m_row(ref);
    if (!row) return;
    const SearchSource source = decodeSearchSourceKey(searchSourceKey(row->type, row->streamingService));
    const bool on = !searchSourceOn(*m_presenter, *row);
    m_presenter->setSearchSourceActive(source.type, source.service, solo || on, solo);
    reloadTopLevelItems();
}

// --- drags out and drops in ------------------------------------------------------------------

QMimeData* SourceListOutline::rowDragData(const SourceListRowRef& row) const
{
    if (!m_presenter) return nullptr;
    const auto playlist = draggedShortcut(m_presenter->entries, row);
    if (!playlist) return nullptr;
    auto* data = new QMimeData;
    MimePasteboard pasteboard(*data);
    Controller::writePlaylistDrag(*playlist, pasteboard);
    return data;
}

bool SourceListOutline::startRowDrag(const SourceListRowRef& row)
{
    QMimeData* data = rowDragData(row);
    if (!data) return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    m_draggingOwnRow = true;
    drag->exec(Qt::CopyAction);
    // However the drag ended, later drops of tracks are judged again, without a tint left.
    m_draggingOwnRow = false;
    m_setDropTarget(std::nullopt, 0);
    return true;
}

void SourceListOutline::m_setDropTarget(std::optional<SourceListRowRef> target, int verdict)
{
    if (target == m_dropTarget && verdict == m_dropVerdict) return;
    if (m_dropTarget) update(m_model->indexOf(*m_dropTarget));
    m_dropTarget = target;
    m_dropVerdict = target ? verdict : 0;
    if (m_dropTarget) update(m_model->indexOf(*m_dropTarget));
    viewport()->update();
}

int SourceListOutline::m_dropAt(const QPoint& point, const std::string& tracksJson,
                                std::optional<SourceListRowRef>* target)
{
    target->reset();
    if (!m_presenter) return 0;
    const auto proposed = m_rowAt(point);
    if (!proposed) return 0;
    *target = sourceListDropTarget(m_rows.items, *proposed, -1);
    if (!*target) return 0;
    return sourceListDropVerdict(*m_presenter, *proposed, **target, m_rows.selected, m_draggingOwnRow, tracksJson);
}

void SourceListOutline::dragEnterEvent(QDragEnterEvent* event)
{
    // Only our own dragged tracks are looked at; anything else is refused unread.
    if (!m_presenter || !event->mimeData() || !event->mimeData()->hasFormat(Controller::kDraggedTracksType)) {
        event->ignore();
        return;
    }
    event->accept();
}

void SourceListOutline::dragMoveEvent(QDragMoveEvent* event)
{
    const auto text = droppedTracksText(event->mimeData());
    std::optional<SourceListRowRef> target;
    const int verdict = text ? m_dropAt(event->position().toPoint(), *text, &target) : 0;
    m_setDropTarget(target, verdict);
    if (verdict == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SourceListOutline::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_setDropTarget(std::nullopt, 0);
    event->accept();
}

void SourceListOutline::dropEvent(QDropEvent* event)
{
    m_setDropTarget(std::nullopt, 0);
    const auto text = droppedTracksText(event->mimeData());
    std::optional<SourceListRowRef> target;
    if (!text || !m_presenter || m_dropAt(event->position().toPoint(), *text, &target) == 0 || !target) {
        event->ignore();
        return;
    }
    const Data::SourceListItem* record = sourceListDropRecord(m_presenter->entries, *target);
    if (!record) {
        event->ignore();
        return;
    }
    const Data::SourceListItem copy = *record;
    m_presenter->acceptDrop(copy, *text);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// --- the background and the places of the rows ------------------------------------------------

void SourceListOutline::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        QLinearGradient gradient(0, 0, 0, viewport()->height());
        const QColor top = qColor(Theme::Colour::sourceListBackgroundTop);
        gradient.setColorAt(0.0, top);
        gradient.setColorAt(0.33, top);
        gradient.setColorAt(1.0, qColor(Theme::Colour::sourceListBackgroundBtm));
        painter.fillRect(viewport()->rect(), gradient);
    }
    QTreeView::paintEvent(event);
}

void SourceListOutline::resizeEvent(QResizeEvent* event)
{
    // The one column spans the rows at the view's width (its scroller, come or gone, changes it
    // too). The header's word of the column's new width had the tree draw every row again on a
    // later turn, after the paint the new width brings had drawn them at it: the tree takes the
    // width here with the header quiet, in that one paint.
    {
        const QSignalBlocker quiet(header());
        QTreeView::resizeEvent(event);
    }
    if (header()->count() > 0 && header()->sectionSize(0) != viewport()->width()) {
        const QSignalBlocker quiet(header());
        header()->resizeSection(0, viewport()->width());
    }
    viewport()->update();
    m_logPlaces();
}

// Scripts that drive the window on a display click rows where this line says they are, in the
// window's coordinates: "kind[-service].entry x,y wxh;", written again only when they moved.
void SourceListOutline::m_logPlaces()
{
    if (!placesLogged() || !isVisible()) return;
    doItemsLayout();
    std::string line = "Sidebar rows:";
    for (const SourceListRow& section : m_rows.items) {
        const std::string name = rowName(m_rows, section.ref());
        const auto add = [&](const SourceListRowRef& ref, const std::string& label) {
            const QRect rect = rowRect(ref);
            if (rect.isEmpty() || !viewport()->rect().intersects(rect)) return;
            line += placeText(label, QRect(viewport()->mapTo(window(), rect.topLeft()), rect.size()));
        };
        add(section.ref(), name);
        if (!section.expanded) continue;
        for (const SourceListRow& child : section.children) add(child.ref(), rowName(m_rows, child.ref()));
    }
    if (line == m_loggedPlaces) return;
    m_loggedPlaces = line;
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui
