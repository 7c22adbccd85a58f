// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/TrackTableView.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "controller/lists/MenuItem.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/tracks/Track.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "ui/controls/IndexLetterColumn.h"
#include "ui/controls/ScrollViews.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TracksListScrolledView.h"
#include "ui/kit/EditTarget.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/pages/StackItem.h"
#include "ui/tracks/ShapedCellTexts.h"
#include "ui/tracks/TrackTableHeader.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace {

using Controller::TracksListModel;

constexpr int kRowHeight = 41;
constexpr int kHeaderHeight = 35;
constexpr int kCoverSide = 35;
// The leading column: more, favourite and play buttons in a row, the cover under the last.
constexpr int kLeadingWidth = 96;
constexpr int kMoreButton = 0;
constexpr int kFavouriteButton = 1;
constexpr int kPlayButton = 2;
constexpr int kStarsMaxSlot = 16;
// The index letters' distance from the table's right edge.
constexpr int kLettersTrailing = 5;
// Beside the dragged rows: which table they left, so that only its own rows move in it.
constexpr const char* kDragSourceType = "application/x-corvelane-track-table";

}  // namespace

TrackRowFrames trackRowFrames(const QRect& cell)
{
    const double c = cell.top() + cell.height() / 2.0;
    const double x = cell.left();
    return {QRectF(x, c - 10, 20, 20), QRectF(x + 28.5, c - 10, 20, 20), QRectF(x + 64.5, c - 10, 20, 20),
            QRectF(x + 57, c - 17.5, kCoverSide, kCoverSide)};
}

QRectF ratingStarsArea(const QRect& cell)
{
    const double slot = std::clamp((cell.width() - 8) / 5.0, 0.0, double(kStarsMaxSlot));
    return {cell.left() + 4.0, cell.top() + (cell.height() - slot) / 2.0, 5 * slot, slot};
}

int ratingStarsAt(const QRect& cell, double x)
{
    const QRectF area = ratingStarsArea(cell);
    if (area.width() <= 0 || x <= area.left()) return 0;
    return std::clamp(static_cast<int>(std::ceil((x - area.left()) / (area.width() / 5))), 0, 5);
}

namespace {

// Where the pointer is over a table: the row it hovers and the button or stars held down.
struct TablePointer {
    int hoveredRow = -1;
    int pressedRow = -1;
    int pressedButton = -1;
    int ratingRow = -1;
    int ratingColumn = -1;
    int linkRow = -1;
    int linkColumn = -1;
};

// The rows and columns of one list as Qt's views read them. The row count is the one of the
// last reset, so Qt never asks beyond what it was told; every read checks the list again.
// A cell as a reader says it: the stars of a rating in words, an empty cell as empty rather
// than nothing (which reads as an unnamed control).
QString cellAccessibleText(const Data::Track& track, int columnId, const std::string& localeId)
{
    if (columnId == int(Controller::TrackListColumn::Rating)) {
        return starsReaderText(track.rating ? std::clamp(*track.rating / 20, 0, 5) : 0);
    }
    const std::string shown = Controller::trackCellContent(track, columnId, localeId);
    return shown.empty() ? QStringLiteral("Empty") : QString::fromStdString(shown);
}

class TrackTableAdapter final : public QAbstractTableModel {
public:
    explicit TrackTableAdapter(TracksListModel* model) : m_model(model) { m_snapshot(); }

    void detach()
    {
        beginResetModel();
        m_model = nullptr;
        m_snapshot();
        endResetModel();
    }
    void resetAll()
    {
        beginResetModel();
        m_snapshot();
        endResetModel();
    }
    // The cover a row shows: asked of the list once per row and reset; null until it comes,
    // and for a row without one.
    const QPixmap* coverOf(int row)
    {
        if (!m_model || !m_model->showTrackImages || row < 0 || row >= m_rows) return nullptr;
        if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        if (m_coversAsked.insert(row).second) {
            const auto trackIndex = m_model->trackForRow(static_cast<std::size_t>(row));
            if (trackIndex) m_model->loadCoverImage(*trackIndex);
            // The list may have answered at once.
            if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        }
        return nullptr;
    }
    void setCover(std::size_t row, const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, double scale)
    {
        if (row >= static_cast<std::size_t>(m_rows)) return;
        const int at = static_cast<int>(row);
        QImage image;
        if (bytes && !bytes->empty()) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        if (image.isNull()) {
            // A row without a cover that showed none looks the same: no frame for it.
            if (m_covers.erase(at) == 0) return;
        } else {
            const int side = static_cast<int>(kCoverSide * scale + 0.5);
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(scale);
            m_covers[at] = std::move(pixmap);
        }
        rowChanged(row);
    }
    void rowChanged(std::size_t row)
    {
        if (row >= static_cast<std::size_t>(m_rows) || m_columns.empty()) return;
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
    TracksListModel* model() const { return m_model; }
    // The list's column entry shown in table column `column`; null for the leading column.
    const Controller::TrackListColumnEntry* entryOf(int column) const
    {
        if (!m_model || column < 0 || column >= static_cast<int>(m_columns.size())) return nullptr;
        const auto modelColumn = m_columns[static_cast<std::size_t>(column)];
        if (!modelColumn || *modelColumn >= m_model->columns.size()) return nullptr;
        return &m_model->columns[*modelColumn];
    }
    bool hasLeadingColumn() const { return !m_columns.empty() && !m_columns.front(); }
    // The kind of a table row (group 0, disc 1, track 2); none beyond the list.
    std::optional<int> rowKind(int row) const
    {
        if (!m_model || row < 0 || static_cast<std::size_t>(row) >= m_model->tableRowCount()) return std::nullopt;
        if (m_model->tableRows.empty()) return TracksListModel::kTrackRow;
        return m_model->tableRows[static_cast<std::size_t>(row)].kind;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const auto kind = rowKind(index.row());
        if (!kind) return Qt::NoItemFlags;
        // A disc header is a caption between tracks, never part of a selection.
        if (*kind == TracksListModel::kDiscRow) return Qt::ItemIsEnabled;
        // Draggable: the view starts a drag only from rows that say so, and drags what the
        // list writes for the selection.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != kColumnIdentifierRole)) return {};
        const auto* entry = entryOf(section);
        if (!entry) return QString();
        return QString::fromStdString(role == kColumnIdentifierRole ? entry->identifier : entry->headerTitle);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto kind = rowKind(index.row());
        if (!kind || index.column() >= columnCount()) return {};
        const std::size_t row = static_cast<std::size_t>(index.row());
        const auto* entry = entryOf(index.column());
        if (*kind != TracksListModel::kTrackRow) {
            // A header row is one cell across the table, which Qt reads from its first column.
            if (role == Qt::DisplayRole && index.column() == 0) return QString::fromStdString(m_model->tableRows[row].title);
            if (role == Qt::ForegroundRole) return qColor(Theme::Colour::text);
            if (role == Qt::FontRole) {
                QFont font = themeFont(0);
                font.setBold(true);
                return font;
            }
            return {};
        }
        const auto trackIndex = m_model->trackForRow(row);
        if (!trackIndex || *trackIndex >= m_model->rows.size()) return {};
        if (role == Qt::DisplayRole && TracksListModel::rowNeedsFetch(m_model->rows[*trackIndex])) {
            // The list widens the window around the row by its own margins.
            m_model->fetchTracksAround(*trackIndex, *trackIndex);
            if (*trackIndex >= m_model->rows.size()) return {};
        }
        const Data::Track& track = *m_model->rows[*trackIndex];
        switch (role) {
        case Qt::DisplayRole:
            if (!entry) return {};
            return QString::fromStdString(Controller::trackCellContent(track, entry->id, m_localeId));
        case Qt::AccessibleTextRole: {
            // The leading cell shows no text of its own (the row's buttons, the cover): a reader
            // names it by the row's track.
            if (!entry) return QString::fromStdString(track.title);
            return cellAccessibleText(track, entry->id, m_localeId);
        }
        case Qt::ForegroundRole:
            if (m_model->playingRow == row) return qColor(Theme::Colour::highlightedText);
            return qColor(track.isPlayable ? Theme::Colour::text : Theme::Colour::tertiaryText);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
        default: return {};
        }
    }

private:
    void m_snapshot()
    {
        // Other rows, other covers.
        m_covers.clear();
        m_coversAsked.clear();
        m_rows = m_model ? static_cast<int>(std::min<std::size_t>(m_model->tableRowCount(), INT32_MAX)) : 0;
        m_columns.clear();
        if (!m_model) return;
        const int kind = m_model->tableKind();
        const std::size_t tableColumns =
            m_model->columns.size() + (kind == Controller::kTrackListTypeWithoutLeadingColumn ? 0 : 1);
        for (std::size_t column = 0; column < tableColumns; ++column)
            m_columns.push_back(Controller::modelColumnOfTableColumn(kind, column));
    }

    TracksListModel* m_model;
    int m_rows = 0;
    std::unordered_map<int, QPixmap> m_covers;
    std::unordered_set<int> m_coversAsked;
    std::vector<std::optional<std::size_t>> m_columns;
    std::string m_localeId = Util::currentLocaleId();
};

// The leading column: the cover, the row's buttons while the pointer is over it (the heart of
// a favourite always), and the playing row's mark, a triangle while playing, two bars while
// paused.
class LeadingCellDelegate final : public QStyledItemDelegate {
public:
    LeadingCellDelegate(TrackTableAdapter* adapter, const TablePointer* pointer, QObject* parent)
        : QStyledItemDelegate(parent), m_adapter(adapter), m_pointer(pointer)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        auto* model = m_adapter->model();
        if (!model || !m_adapter->hasLeadingColumn() || m_adapter->rowKind(index.row()) != TracksListModel::kTrackRow)
            return;
        const std::size_t row = static_cast<std::size_t>(index.row());
        const bool playing = model->playingRow == row;
        const bool hovered = m_pointer->hoveredRow == index.row();
        const TrackRowFrames frames = trackRowFrames(option.rect);
        if (const QPixmap* cover = m_adapter->coverOf(index.row())) {
            painter->save();
            // Dimmed behind the buttons while the pointer is over the row.
            if (hovered) painter->setOpacity(0.2);
            painter->drawPixmap(frames.cover, *cover, QRectF(QPointF(0, 0), QSizeF(cover->size())));
            painter->restore();
            // The playing mark stays readable over the cover.
            if (playing && !hovered) painter->fillRect(frames.cover, QColor(0, 0, 0, 110));
        }
        const bool favourite = model->isFavoriteAtRow(row);
        const bool canFavourite = model->canFavoriteAtRow(row);
        m_paintButtons(*painter, option.rect, hovered, favourite && canFavourite, canFavourite, playing, index.row());
        if (!playing || hovered) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(qColor(Theme::Colour::highlightedText));
        QRectF mark(QPointF(0, 0), QSizeF(10, 12));
        mark.moveCenter(frames.play.center());
        if (model->paused) {
            painter->drawRect(QRectF(mark.left(), mark.top(), 3.5, mark.height()));
            painter->drawRect(QRectF(mark.right() - 3.5, mark.top(), 3.5, mark.height()));
        } else {
            const QPointF points[3] = {mark.topLeft(), mark.bottomLeft(), QPointF(mark.right(), mark.center().y())};
            painter->drawPolygon(points, 3);
        }
        painter->restore();
    }

private:
    void m_paintButtons(QPainter& painter, const QRect& cell, bool hovered, bool favourite, bool canFavourite,
                        bool playing, int row) const
    {
        const double h = cell.height();
        const Artwork::TrackRowSlots places{{0, 0, 20, h}, {28.5, 0, 20, h}, {64.5, 0, 20, h}};
        const int pressed = m_pointer->pressedRow == row ? m_pointer->pressedButton : -1;
        const bool paused = m_adapter->model()->paused;
        auto faces = Artwork::trackRowFaces(places, hovered, favourite, playing, paused, pressed, Theme::darkModeEnabled());
        // A row that cannot be a favourite shows no heart.
        if (!canFavourite)
            faces.erase(std::remove_if(faces.begin(), faces.end(),
                                       [](const Artwork::Face& face) { return face.drawing.find("Favorite") != std::string_view::npos; }),
                        faces.end());
        if (faces.empty()) return;
        painter.save();
        painter.translate(cell.topLeft());
        Artwork::PainterCanvas::beginUpFlipped(painter, h);
        for (const auto& face : faces) drawFace(painter, face);
        painter.restore();
    }

    TrackTableAdapter* m_adapter;
    const TablePointer* m_pointer;
};

// The cells of the other columns: the text of each, and the stars of the rating column for a
// track that can be rated.
class TrackCellDelegate final : public QStyledItemDelegate {
public:
    TrackCellDelegate(TrackTableAdapter* adapter, const TablePointer* pointer, QObject* parent)
        : QStyledItemDelegate(parent), m_adapter(adapter), m_pointer(pointer)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* entry = m_adapter->entryOf(index.column());
        auto* model = m_adapter->model();
        if (!model || !entry || entry->id != static_cast<int>(Controller::TrackListColumn::Rating)) {
            // A linked cell shows its link under the pointer.
            if (model && entry && m_pointer->hoveredRow == index.row() &&
                !model->linkOfCell(static_cast<std::size_t>(index.row()), entry->id).empty()) {
                QStyleOptionViewItem linked = option;
                linked.font.setUnderline(true);
                m_paintText(painter, linked, index);
                return;
            }
            m_paintText(painter, option, index);
            return;
        }
        // The row's background and selection without the text, which the stars stand for.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const std::size_t row = static_cast<std::size_t>(index.row());
        if (!model->canRateRow(row)) return;
        const auto track = model->trackForRow(row);
        const auto& record = *model->rows[*track];
        const double value = record.rating ? std::clamp(*record.rating / 20, 0, 5) : 0;
        const QRectF area = ratingStarsArea(option.rect);
        const bool held = m_pointer->ratingRow == index.row() && m_pointer->ratingColumn == index.column();
        painter->save();
        painter->translate(area.topLeft());
        if (!record.isPlayable) painter->setOpacity(0.4);
        Artwork::PainterCanvas::beginUpFlipped(*painter, area.height());
        for (const auto& star : Artwork::levelIndicatorStarFaces({0, 0, area.width(), area.height()}, 0, 5, value,
                                                                  Theme::darkModeEnabled(), held))
            drawFace(*painter, star);
        painter->restore();
    }

private:
    // What QStyledItemDelegate::paint draws, with the cell's text laid out once and kept
    // (ShapedCellTexts) rather than elided and shaped again by the style every frame.
    void m_paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (opt.text.isEmpty() || (opt.features & QStyleOptionViewItem::WrapText)) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        const QString text = std::exchange(opt.text, QString());
        const QRect textRect = m_textRect(opt, style, widget);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // The style's look of an item's text: its margins, colours and vertical alignment.
        const bool dark = Theme::darkModeEnabled();
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        const QFont tableFont = widget ? widget->font() : QFont();
        if (dark != m_lookDark || ratio != m_lookRatio || tableFont != m_lookFont) {
            m_lookDark = dark;
            m_lookRatio = ratio;
            m_lookFont = tableFont;
            m_texts.useLook(QString::number(int(dark)) + QLatin1Char(' ') + QString::number(ratio) + QLatin1Char(' ')
                            + tableFont.toString());
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = textRect.adjusted(margin, 0, -margin, 0);
        const auto& shaped = m_texts.shaped(text, opt.font, area.width(), opt.displayAlignment, opt.direction,
                                            opt.textElideMode);
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
        const QRect lines = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask,
                                                QSize(area.width(), int(shaped.height)), area);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
        shaped.layout.draw(painter, QPointF(area.x(), lines.top()));
        painter->restore();
    }

    // Where the style puts a cell's one line of text. It never depends on the text, only on the
    // cell's size, font and features, but the style shapes the text to find it out: the place
    // is asked once with a stand-in of one letter and kept for every cell alike.
    QRect m_textRect(const QStyleOptionViewItem& opt, QStyle* style, const QWidget* widget) const
    {
        for (const TextPlace& place : m_textPlaces)
            if (place.style == style && place.size == opt.rect.size() && place.features == opt.features &&
                place.direction == opt.direction && place.decorationPosition == opt.decorationPosition &&
                place.decorationSize == opt.decorationSize && place.font == opt.font)
                return place.inCell.translated(opt.rect.topLeft());
        QStyleOptionViewItem probe = opt;
        probe.text = QStringLiteral("x");
        const QRect found = style->subElementRect(QStyle::SE_ItemViewItemText, &probe, widget);
        // A few sizes a table (its columns, its header rows): more means its columns changed.
        if (m_textPlaces.size() >= 64) m_textPlaces.clear();
        m_textPlaces.push_back({style, opt.rect.size(), opt.features, opt.direction, opt.decorationPosition,
                                opt.decorationSize, opt.font, found.translated(-opt.rect.topLeft())});
        return found;
    }
    struct TextPlace {
        const QStyle* style;
        QSize size;
        QStyleOptionViewItem::ViewItemFeatures features;
        Qt::LayoutDirection direction;
        QStyleOptionViewItem::Position decorationPosition;
        QSize decorationSize;
        QFont font;
        QRect inCell;
    };

    TrackTableAdapter* m_adapter;
    const TablePointer* m_pointer;
    mutable std::vector<TextPlace> m_textPlaces;
    mutable ShapedCellTexts m_texts;
    // The look the kept texts were shaped in, told to them when it changes.
    mutable bool m_lookDark = false;
    mutable qreal m_lookRatio = 0;
    mutable QFont m_lookFont;
};

// The Edit menu's commands and their keys, in the order of the list's edit entries.
struct EditKey {
    EditTarget::Command command;
    QKeySequence::StandardKey key;
};
constexpr EditKey kEditKeys[] = {{EditTarget::Command::Cut, QKeySequence::Cut},
                                 {EditTarget::Command::Copy, QKeySequence::Copy},
                                 {EditTarget::Command::Paste, QKeySequence::Paste},
                                 {EditTarget::Command::Remove, QKeySequence::Delete},
                                 {EditTarget::Command::SelectAll, QKeySequence::SelectAll}};

// The table widget: Enter and a double click play from the row.
// Its own scroll view, which the page freezes while the table's section is not expanded.
class TrackTableWidget final : public NoScrollView<QTableView>, public EditTarget {
public:
    explicit TrackTableWidget(TrackTableAdapter* adapter) : m_adapter(adapter)
    {
        static std::uint64_t tables = 0;
        m_dragTag = std::to_string(++tables);
        setMouseTracking(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(true);
        // Tab leaves the table for the next control; the arrows move between the rows.
        setTabKeyNavigation(false);
        // The table's own scroller, when it scrolls alone.
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
        // The horizontal scroller came or went: the table's height follows it.
        QObject::connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
            const bool shown = m_showsAcrossScroller();
            if (shown == m_acrossShown) return;
            m_acrossShown = shown;
            updateGeometry();
        });
        m_letters = new IndexLetterColumn(QStringLiteral("tableIndexLetter"), "Table index letters:", 0, this);
        m_letters->setObjectName(QStringLiteral("tableIndexLetters"));
    }
    const TablePointer* pointer() const { return &m_pointer; }
    IndexLetterColumn* letters() const { return m_letters; }

    // The letters of the list that fit the height of rows that shows, beside the rows.
    void rebuildLetters()
    {
        m_letters->rebuild(m_adapter->model(), m_shownRowsHeight());
        m_placeLetters();
    }
    // Brings `row` into what shows: at the top under the header, or centred. Inside a page the
    // page scrolls, as the table is as high as its rows there.
    void scrollToRow(int row, bool centred)
    {
        if (row < 0 || row >= m_adapter->rowCount()) return;
        if (!m_page || !m_page->widget()) {
            QTableView::scrollTo(m_adapter->index(row, 0), centred ? PositionAtCenter : PositionAtTop);
            return;
        }
        const int top = viewport()->mapTo(m_page->widget(), QPoint(0, rowViewportPosition(row))).y();
        const int value =
            centred ? top + rowHeight(row) / 2 - m_page->viewport()->height() / 2 : top - m_columnHeaderHeight();
        m_page->verticalScrollBar()->setValue(value);
    }

    // The data of a drag of `rows`: the list's tracks and rows, and this table's mark; null
    // when no row stands for a track.
    std::unique_ptr<QMimeData> dragData(const std::vector<std::size_t>& rows)
    {
        auto* model = m_adapter->model();
        if (!model) return nullptr;
        auto data = std::make_unique<QMimeData>();
        MimePasteboard board(*data);
        if (!Controller::writeTableDrag(*model, rows, board)) return nullptr;
        board.setText(kDragSourceType, m_dragTag);
        return data;
    }

    // Cut, Copy, Paste and Remove are the list's own edit entries, on the general pasteboard.
    bool canEdit(Command command) const override
    {
        auto* model = m_adapter->model();
        if (!model) return false;
        if (command == Command::SelectAll) return m_adapter->rowCount() > 0;
        if (command == Command::PlayNext)
            return model->offersQueueEntries() && (m_playNextRow() >= 0 || selectionModel()->hasSelection());
        const auto entries = model->editEntries();
        const auto at = static_cast<std::size_t>(command);
        return at < entries.size() && entries[at].enabled();
    }
    // The row the menu bar's Play Next takes without a selection: the current one; -1 for none.
    int m_playNextRow() const
    {
        const QModelIndex current = currentIndex();
        return current.isValid() && (m_adapter->flags(current) & Qt::ItemIsSelectable) ? current.row() : -1;
    }
    // As the row menu's Play Next: the current row joins the selection for it when none is
    // chosen, and is let go again after.
    void m_playNextFromMenuBar()
    {
        auto* model = m_adapter->model();
        const int row = m_playNextRow();
        const bool selectedHere = !selectionModel()->hasSelection() && row >= 0;
        if (selectedHere) selectRow(row);
        // No rows would put every track next.
        if (const std::vector<std::size_t> rows = model ? model->selectedIndexes() : std::vector<std::size_t>{}; !rows.empty())
            model->playNext(rows);
        if (selectedHere && m_adapter->model()) clearSelection();
    }
    void edit(Command command) override
    {
        auto* model = m_adapter->model();
        if (!model) return;
        if (command == Command::SelectAll) {
            // One change of the selection, handed to the list once.
            selectAll();
            return;
        }
        if (command == Command::PlayNext) return m_playNextFromMenuBar();
        const auto entries = model->editEntries();
        const auto at = static_cast<std::size_t>(command);
        if (at < entries.size() && entries[at].enabled() && entries[at].action) entries[at].action();
    }

    // As high as its rows: the page scrolls the table with its other sections. The horizontal
    // scroller, while it shows, adds its own height, or the rows would scroll by it in the
    // table before the page moved.
    QSize sizeHint() const override
    {
        const qint64 rows = m_adapter->rowCount();
        const qint64 across = m_showsAcrossScroller() ? horizontalScrollBar()->sizeHint().height() : 0;
        const qint64 height = 2 * frameWidth() + m_columnHeaderHeight() + rows * kRowHeight + across;
        return {QTableView::sizeHint().width(), static_cast<int>(std::min<qint64>(height, 16000000))};
    }
    // The part of the rows that shows on screen: the table's own viewport, clipped by the
    // page that scrolls it.
    QRect shownRows() const { return viewport()->visibleRegion().boundingRect(); }
    // How far the column header sits below its own place: while the page has scrolled the
    // table's top out of sight, the header stays at the top of what shows, above the rows.
    int headerOffset() const { return m_headerOffset; }
    // A section of fixed height among others shows its rows without the column header; the
    // table, as high as what it shows, comes up by the header's height.
    void showColumnHeader(bool shown)
    {
        if (horizontalHeader()->isHidden() != shown) return;
        horizontalHeader()->setVisible(shown);
        updateGeometry();
        m_placeHeader();
        m_placeLetters();
    }

    // After every move of the page or of the table's own scroller: the header follows, and the
    // list fetches its next page once its last rows show.
    void scrolled()
    {
        m_placeHeader();
        m_placeLetters();
        auto* model = m_adapter->model();
        if (model && !model->loading) model->loadMoreIfNeeded(true);
    }

protected:
    bool event(QEvent* event) override
    {
        // Space plays or pauses the table's row before the window's own Space can.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && m_spaceRow() >= 0) {
                event->accept();
                return true;
            }
            // The edit keys are the table's while it holds the focus, the toolkit's own copy
            // of a cell's text included.
            for (const EditKey& edit : kEditKeys)
                if (key->matches(edit.key)) {
                    event->accept();
                    return true;
                }
        }
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) m_followPage();
        return QTableView::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            playRow(currentIndex().row());
            return;
        }
        for (const EditKey& key : kEditKeys)
            if (event->matches(key.key)) {
                if (canEdit(key.command)) edit(key.command);
                return;
            }
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            const int row = m_spaceRow();
            if (row >= 0) {
                // The selection stays as it is.
                auto* model = m_adapter->model();
                if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                    logMessage("Table Space on row " + std::to_string(row) +
                                   (model->playingRow == static_cast<std::size_t>(row) ? ", the playing one" : ""),
                               Util::LogDebug);
                model->playOrPause(static_cast<std::size_t>(row));
                return;
            }
        }
        QTableView::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && m_buttonAt(index, event->position()) < 0) {
            playRow(index.row());
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            const QModelIndex index = indexAt(event->pos());
            // A press on a row button or on the stars is theirs: the selection stays.
            if (const int button = m_buttonAt(index, event->position()); button >= 0) {
                m_pointer.pressedRow = index.row();
                m_pointer.pressedButton = button;
                m_repaintRow(index.row());
                return;
            }
            if (m_isLinkText(index, event->position())) {
                m_pointer.linkRow = index.row();
                m_pointer.linkColumn = index.column();
                return;
            }
            if (m_isStarsCell(index)) {
                m_pointer.ratingRow = index.row();
                m_pointer.ratingColumn = index.column();
                m_repaintRow(index.row());
                return;
            }
        }
        QTableView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (m_pointer.pressedButton >= 0) {
            // Released inside the button it was pressed in, on the same row: its action.
            const int button = m_pointer.pressedButton;
            const int row = m_pointer.pressedRow;
            m_pointer.pressedButton = m_pointer.pressedRow = -1;
            m_repaintRow(row);
            if (index.row() == row && m_buttonAt(index, event->position()) == button)
                m_runButton(button, row, event->globalPosition().toPoint());
            return;
        }
        if (m_pointer.linkRow >= 0) {
            const int row = m_pointer.linkRow;
            const int column = m_pointer.linkColumn;
            m_pointer.linkRow = m_pointer.linkColumn = -1;
            auto* model = m_adapter->model();
            const auto* entry = m_adapter->entryOf(column);
            // Released on the link it was pressed on: its page.
            if (model && entry && index.row() == row && index.column() == column && m_isLinkText(index, event->position())) {
                const bool opened = model->openLinkOfCell(static_cast<std::size_t>(row), entry->id);
                if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                    logMessage("Table link of row " + std::to_string(row) + (opened ? " opened" : " refused"), Util::LogDebug);
            }
            return;
        }
        if (m_pointer.ratingRow >= 0) {
            const int row = m_pointer.ratingRow;
            const int column = m_pointer.ratingColumn;
            m_pointer.ratingRow = m_pointer.ratingColumn = -1;
            m_repaintRow(row);
            auto* model = m_adapter->model();
            if (model && index.row() == row && index.column() == column) {
                const int stars = ratingStarsAt(visualRect(index), event->position().x());
                const bool written = model->setRatingAtRow(static_cast<std::size_t>(row), stars);
                if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
                    logMessage("Table rating of row " + std::to_string(row) + ": " + std::to_string(stars) +
                                   (written ? " stars" : " stars refused"),
                               Util::LogDebug);
            }
            return;
        }
        QTableView::mouseReleaseEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_hover(indexAt(event->pos()).row());
        // A held row button or star is no drag over the rows: the selection stays.
        if (m_pointer.pressedButton >= 0 || m_pointer.ratingRow >= 0 || m_pointer.linkRow >= 0) return;
        QTableView::mouseMoveEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_page && watched == m_page->viewport()) rebuildLetters();
        if (event->type() == QEvent::Move) logGeometry();
        return QTableView::eventFilter(watched, event);
    }
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Leave) m_hover(-1);
        return QTableView::viewportEvent(event);
    }
    void startDrag(Qt::DropActions) override
    {
        std::vector<std::size_t> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(std::size_t(index.row()));
        std::sort(rows.begin(), rows.end());
        auto data = dragData(rows);
        if (!data) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        // Scripts that drag rows on a display wait for this before they drop.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Table drag of " + std::to_string(rows.size()) + " rows started", Util::LogDebug);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Tested at each move: what a drop takes depends on the row under it.
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        QTableView::dragMoveEvent(event);
        const auto action = m_dropAction(*event);
        if (!action) {
            event->ignore();
            return;
        }
        event->setDropAction(*action);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        auto* model = m_adapter->model();
        const auto action = m_dropAction(*event);
        bool taken = false;
        if (model && action && event->mimeData()) {
            Controller::TracksListModel& list = *model;
            TracksModelDropTarget target(list);
            target.isOwnDrag = [this](const Controller::Pasteboard& board) { return board.text(kDragSourceType) == m_dragTag; };
            taken = target.acceptDrop(MimePasteboard(*event->mimeData()), m_dropRow(*event));
        }
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Table drop at row " + std::to_string(m_dropRow(*event)) +
                           (taken ? " taken" : " refused"),
                       Util::LogDebug);
        setState(NoState);
        viewport()->update();
        if (!taken) {
            event->ignore();
            return;
        }
        event->setDropAction(*action);
        event->accept();
    }
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        m_placeHeader();
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The event reaches the table through its viewport, in the viewport's coordinates:
        // mapped again, the point lands a header's height higher, on the row above.
        const QModelIndex index = indexAt(event->pos());
        showMoreMenu(index.isValid() ? index.row() : -1, event->globalPos());
    }

public:
    // The list's more menu at `at`. The clicked row joins the selection unless it is in it
    // already, as the menu acts on the selection; a row the menu selected alone is let go
    // again when it closes.
    void showMoreMenu(int row, const QPoint& at)
    {
        auto* model = m_adapter->model();
        if (!model) return;
        const QModelIndex index = m_adapter->index(row, 0);
        bool selectedHere = false;
        // Any of the row's cells counts: hidden columns are never selected with the row.
        if (index.isValid() && !selectionModel()->rowIntersectsSelection(row, {}) &&
            (m_adapter->flags(index) & Qt::ItemIsSelectable)) {
            selectRow(row);
            selectedHere = true;
        }
        model->buildMoreMenu();
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("trackTableMoreMenu"));
        fillMenu(menu, model->moreMenu, "Table menu entry done:");
        MenuPlaces places(menu, "Table more menu:");
        if (!menu.isEmpty()) menu.exec(at);
        if (selectedHere && m_adapter->model()) clearSelection();
    }
    // After every change of the table's width: the columns are fitted to it again.
    std::function<void()> resized;

    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        if (resized && event->size().width() != event->oldSize().width()) resized();
        rebuildLetters();
        logGeometry();
    }
    // The page moves the table without resizing it when a section above it grows.
    void moveEvent(QMoveEvent* event) override
    {
        QTableView::moveEvent(event);
        logGeometry();
    }
    // Scripts that click rows on a display find the table's place on the screen here.
    void logGeometry()
    {
        if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !isVisible()) return;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        logMessage("Table geometry: " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                       std::to_string(width()) + " " + std::to_string(height()),
                   Util::LogDebug);
        logColumnPlaces();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        if (m_adapter->rowCount() == 0 || Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        // Every frame with where its rows start: the scrolling benchmark counts the frames drawn
        // for its wheel steps.
        logMessage("Table frame at " + std::to_string(shownRows().top()), Util::LogDebug);
        // The first frame that shows rows after a reload: the window benchmarks time a click to it.
        if (!m_paintToLog) return;
        m_paintToLog = false;
        logMessage("Table painted: " + std::to_string(m_adapter->rowCount()) + " rows", Util::LogDebug);
    }

public:
    // The next frame with rows logs itself.
    void logNextPaint() { m_paintToLog = true; }
    // Where each shown column starts in the table and how wide it is, for the same scripts.
    void logColumnPlaces()
    {
        if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !isVisible()) return;
        std::string line = "Table columns:";
        const int left = frameWidth();
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            if (isColumnHidden(column)) continue;
            const auto* entry = m_adapter->entryOf(column);
            line += " " + (entry ? entry->identifier : std::string("Leading")) + " " +
                    std::to_string(left + columnViewportPosition(column)) + " " + std::to_string(columnWidth(column)) + ";";
        }
        logMessage(line, Util::LogDebug);
    }

private:
    void playRow(int row)
    {
        auto* model = m_adapter->model();
        if (!model || row < 0) return;
        const bool started = model->playFrom(static_cast<std::size_t>(row), true);
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Table play from row " + std::to_string(row) + (started ? "" : " refused"), Util::LogDebug);
    }
    // The row a drop goes before: where the line the table draws stands. Over the lower half
    // of a track's row the line is drawn under it, so the drop goes after that track (before
    // the next track row, past any disc header between, or at the end); over its upper half,
    // before it. A drop on a header row, or past the last row, keeps that row.
    int m_dropRow(const QDropEvent& event) const
    {
        const int y = event.position().toPoint().y();
        const int row = rowAt(y);
        if (row < 0 || m_adapter->rowKind(row) != TracksListModel::kTrackRow) return row;
        if (y < visualRect(m_adapter->index(row, 0)).center().y()) return row;
        const int rows = m_adapter->rowCount();
        for (int next = row + 1; next < rows; ++next)
            if (m_adapter->rowKind(next) == TracksListModel::kTrackRow) return next;
        return rows;
    }
    // What a drop over the pointer's row would do: its own rows move, anything else is a copy;
    // none when the list takes nothing of it there.
    std::optional<Qt::DropAction> m_dropAction(const QDropEvent& event) const
    {
        auto* model = m_adapter->model();
        if (!model || !event.mimeData()) return std::nullopt;
        const MimePasteboard board(*event.mimeData());
        TracksModelDropTarget target(*model);
        const std::string tag = m_dragTag;
        target.isOwnDrag = [tag](const Controller::Pasteboard& pasteboard) { return pasteboard.text(kDragSourceType) == tag; };
        if (!target.validateDrop(board, m_dropRow(event))) return std::nullopt;
        return board.text(kDragSourceType) == m_dragTag ? Qt::MoveAction : Qt::CopyAction;
    }
    // The row Space acts on: the focused one, else the first selected; none without a track.
    int m_spaceRow() const
    {
        if (!hasFocus() || !m_adapter->model()) return -1;
        int row = currentIndex().isValid() ? currentIndex().row() : -1;
        if (row < 0 && selectionModel() && !selectionModel()->selectedRows().isEmpty())
            row = selectionModel()->selectedRows().front().row();
        return m_adapter->rowKind(row) ? row : -1;
    }
    // The button of the leading cell under `at`: only on the hovered track row, the heart only
    // where the row's tracks can be favourites.
    int m_buttonAt(const QModelIndex& index, const QPointF& at) const
    {
        auto* model = m_adapter->model();
        if (!model || !index.isValid() || index.column() != 0 || !m_adapter->hasLeadingColumn()) return -1;
        if (index.row() != m_pointer.hoveredRow || m_adapter->rowKind(index.row()) != TracksListModel::kTrackRow) return -1;
        const TrackRowFrames frames = trackRowFrames(visualRect(index));
        if (frames.play.contains(at)) return kPlayButton;
        if (frames.more.contains(at)) return kMoreButton;
        if (frames.favourite.contains(at) && model->canFavoriteAtRow(static_cast<std::size_t>(index.row())))
            return kFavouriteButton;
        return -1;
    }
    // Whether `at` is on the text of a cell that links to a page (not the empty rest of it,
    // where a click selects the row as anywhere else).
    bool m_isLinkText(const QModelIndex& index, const QPointF& at) const
    {
        auto* model = m_adapter->model();
        const auto* entry = m_adapter->entryOf(index.column());
        if (!model || !entry || !index.isValid()) return false;
        if (model->linkOfCell(static_cast<std::size_t>(index.row()), entry->id).empty()) return false;
        const QString text = m_adapter->data(index, Qt::DisplayRole).toString();
        const QRect cell = visualRect(index);
        const int textEnd = cell.left() + 6 + fontMetrics().horizontalAdvance(text);
        return at.x() >= cell.left() && at.x() <= std::min(textEnd, cell.right());
    }
    bool m_isStarsCell(const QModelIndex& index) const
    {
        auto* model = m_adapter->model();
        const auto* entry = m_adapter->entryOf(index.column());
        if (!model || !entry || entry->id != static_cast<int>(Controller::TrackListColumn::Rating)) return false;
        const std::size_t row = static_cast<std::size_t>(index.row());
        if (!model->canRateRow(row)) return false;
        const auto track = model->trackForRow(row);
        return model->rows[*track]->isPlayable;
    }
    void m_runButton(int button, int row, const QPoint& at)
    {
        auto* model = m_adapter->model();
        if (!model) return;
        const auto shown = static_cast<std::size_t>(row);
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Table row button " + std::to_string(button) + " of row " + std::to_string(row), Util::LogDebug);
        if (button == kPlayButton) model->playOrPause(shown);
        else if (button == kFavouriteButton) model->switchFavoriteAtRow(shown);
        else showMoreMenu(row, at);
    }
    void m_hover(int row)
    {
        if (row == m_pointer.hoveredRow) return;
        const int was = m_pointer.hoveredRow;
        m_pointer.hoveredRow = row;
        m_repaintRow(was);
        m_repaintRow(row);
    }
    void m_repaintRow(int row)
    {
        if (row < 0 || row >= m_adapter->rowCount()) return;
        viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
    }
    int m_columnHeaderHeight() const { return horizontalHeader()->isHidden() ? 0 : kHeaderHeight; }
    bool m_showsAcrossScroller() const
    {
        return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && horizontalScrollBar()->maximum() > 0;
    }
    // The page's scroll area around the table, whose scrolling moves the rows.
    void m_followPage()
    {
        QScrollArea* page = nullptr;
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if ((page = qobject_cast<QScrollArea*>(up))) break;
        // A section above the table that grows moves the table's own section, not the table;
        // the page's scrolling moves only its content, which is not watched.
        for (const QPointer<QWidget>& holder : m_holders)
            if (holder) holder->removeEventFilter(this);
        m_holders.clear();
        QWidget* const content = page ? page->widget() : nullptr;
        for (QWidget* up = parentWidget(); up && up != content && up != page; up = up->parentWidget()) {
            up->installEventFilter(this);
            m_holders.emplace_back(up);
        }
        QScrollBar* bar = page ? page->verticalScrollBar() : nullptr;
        if (bar == m_pageBar) return;
        QObject::disconnect(m_pageScrolled);
        if (m_page && m_page->viewport()) m_page->viewport()->removeEventFilter(this);
        m_page = page;
        m_pageBar = bar;
        if (bar) m_pageScrolled = QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { scrolled(); });
        // A shorter page fits fewer letters.
        if (page && page->viewport()) page->viewport()->installEventFilter(this);
        rebuildLetters();
    }
    // The height of rows that shows: the table's own, or the page's while it is shorter.
    int m_shownRowsHeight() const
    {
        const int own = viewport()->height();
        if (m_page && m_page->viewport()) return std::min(own, m_page->viewport()->height() - m_columnHeaderHeight());
        return own;
    }
    // The letter column at the rows' right edge, under the header where it shows.
    void m_placeLetters()
    {
        if (m_letters->isHidden()) return;
        const int right = viewport()->geometry().right() + 1;
        m_letters->move(right - kLettersTrailing - m_letters->width(), horizontalHeader()->geometry().bottom() + 1);
        m_letters->raise();
        m_letters->logPlaces();
    }
    void m_placeHeader()
    {
        QHeaderView* header = horizontalHeader();
        int offset = 0;
        if (m_page && m_page->viewport()) {
            const int top = mapTo(m_page->viewport(), QPoint(0, 0)).y();
            offset = std::clamp(-top, 0,
                                std::max(0, height() - 2 * frameWidth() - m_columnHeaderHeight() - kRowHeight));
        }
        m_headerOffset = offset;
        // Once the table's top has left the page, the header's top is the page's top: below
        // it by the frame, the rows scrolling under it would show a strip above it.
        const int y = std::max(frameWidth(), offset);
        if (header->y() != y) {
            header->move(header->x(), y);
            header->raise();
        }
    }

    TrackTableAdapter* m_adapter;
    TablePointer m_pointer;
    QPointer<QScrollArea> m_page;
    std::vector<QPointer<QWidget>> m_holders;
    QPointer<QScrollBar> m_pageBar;
    QMetaObject::Connection m_pageScrolled;
    int m_headerOffset = 0;
    std::string m_dragTag;
    IndexLetterColumn* m_letters = nullptr;
    bool m_paintToLog = false;
    bool m_acrossShown = false;
};

class TrackTable final : public WidgetTablePort {
public:
    explicit TrackTable(TracksListModel& model)
    {
        m_adapter = new TrackTableAdapter(&model);
        m_widget = new TrackTableWidget(m_adapter);
        // The widget owns the adapter: whoever deletes the widget deletes both.
        m_adapter->setParent(m_widget);
    }
    TrackTable(const TrackTable&) = delete;
    TrackTable& operator=(const TrackTable&) = delete;
    ~TrackTable() override { delete m_widget.data(); }

    QWidget* widget() const override { return m_widget; }

    void detach() override
    {
        if (m_adapter) m_adapter->detach();
    }
    void reloadAll() override
    {
        if (!m_adapter || !m_widget) return;
        // The reset forgets the current row, which the keyboard's Return and the arrows act
        // on: a reload that still lists its track (a rating rewriting the album's files, the
        // library's re-sync after them) puts it back on that track, wherever it now is.
        const Controller::TrackRow current = m_currentTrack;
        const int currentColumn = m_widget->currentIndex().isValid() ? m_widget->currentIndex().column() : 1;
        m_adapter->resetAll();
        // The page gives the table the height of its rows.
        m_widget->updateGeometry();
        if (auto* item = dynamic_cast<StackItem*>(m_widget->parentWidget())) item->setIsExpanded(item->isExpanded());
        m_setUpColumns();
        m_setUpSpans();
        m_showSelection();
        m_showCurrent(current, currentColumn);
        m_logShown();
        static_cast<TrackTableWidget*>(m_widget.data())->logNextPaint();
        static_cast<TrackTableWidget*>(m_widget.data())->logColumnPlaces();
        static_cast<TrackTableWidget*>(m_widget.data())->rebuildLetters();
    }
    void reloadRow(std::size_t row) override
    {
        if (m_adapter) m_adapter->rowChanged(row);
    }
    void refreshRowStates(std::optional<std::size_t> playingRow) override
    {
        if (!m_adapter) return;
        // Only the rows that gain or lose the mark are drawn again.
        if (m_shownPlayingRow) m_adapter->rowChanged(*m_shownPlayingRow);
        if (playingRow && playingRow != m_shownPlayingRow) m_adapter->rowChanged(*playingRow);
        m_shownPlayingRow = playingRow;
    }
    std::optional<std::size_t> firstVisibleRow() const override
    {
        if (!m_widget || !m_adapter || m_adapter->rowCount() == 0) return std::nullopt;
        const QRect shown = m_shownRows();
        if (shown.isEmpty()) return std::nullopt;
        // Under the header, which covers the top of what shows while a page scrolls the table.
        const int top = std::max(shown.top(), static_cast<TrackTableWidget*>(m_widget.data())->headerOffset());
        const int row = m_widget->rowAt(top);
        if (row < 0) return std::nullopt;
        return static_cast<std::size_t>(row);
    }
    std::optional<std::size_t> lastVisibleRow() const override
    {
        const auto first = firstVisibleRow();
        if (!first) return std::nullopt;
        const int row = m_widget->rowAt(m_shownRows().bottom());
        // The rows end above the bottom of what shows.
        if (row < 0) return static_cast<std::size_t>(m_adapter->rowCount() - 1);
        return static_cast<std::size_t>(row);
    }
    void selectRows(const std::vector<std::size_t>& rows) override
    {
        m_selected = rows;
        m_showSelection();
    }
    void scrollTo(std::size_t row, bool centred) override
    {
        if (!m_widget || !m_adapter || row >= static_cast<std::size_t>(m_adapter->rowCount())) return;
        static_cast<TrackTableWidget*>(m_widget.data())->scrollToRow(static_cast<int>(row), centred);
    }
    double backingScaleFactor() const override { return m_widget ? m_widget->devicePixelRatioF() : 1.0; }
    // Frozen, the table leaves vertical wheels to the page; a list without a fixed section
    // height (an album's tracks) still scrolls its columns across under a sideways one. Frozen
    // or not, a section of fixed height on a page of several has no column header.
    void setScrollFrozen(bool frozen) override
    {
        auto* table = static_cast<TrackTableWidget*>(m_widget.data());
        auto* model = m_adapter ? m_adapter->model() : nullptr;
        if (!table) return;
        table->noScrolling = frozen;
        table->stillAllowHorizontalScrolling = model && model->viewHeight() <= 0;
        table->showColumnHeader(!(model && !model->isStandalone && model->viewHeight() > 0));
    }
    void setRowImage(std::size_t row, std::shared_ptr<const std::vector<std::uint8_t>> bytes) override
    {
        if (m_adapter) m_adapter->setCover(row, bytes, backingScaleFactor());
    }

    void setUp()
    {
        auto* table = m_widget.data();
        table->setObjectName(QStringLiteral("trackTable"));
        table->setAccessibleName(QStringLiteral("Tracks"));
        table->setHorizontalHeader(new TrackTableHeader(table));
        table->setModel(m_adapter);
        const TablePointer* pointer = static_cast<TrackTableWidget*>(table)->pointer();
        table->setItemDelegate(new TrackCellDelegate(m_adapter, pointer, table));
        table->setItemDelegateForColumn(0, new LeadingCellDelegate(m_adapter, pointer, table));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        table->horizontalHeader()->setFixedHeight(kHeaderHeight);
        // The header's viewport fills all of it with the header's colour: while a page scrolls
        // the table, the header moves down over the rows at every step, and the rows under it,
        // never seen, were drawn again each time.
        table->horizontalHeader()->setAttribute(Qt::WA_OpaquePaintEvent);
        table->horizontalHeader()->setHighlightSections(false);
        table->horizontalHeader()->setSectionsMovable(true);
        // Every width is the user's: none is stretched, so the stored widths are those they chose.
        table->horizontalHeader()->setStretchLastSection(false);
        table->setFont(themeFont(0));
        // The rows lie on the page's own background, in the theme's colours.
        QPalette colours = table->palette();
        colours.setColor(QPalette::Base, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::AlternateBase, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::Window, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::Text, qColor(Theme::Colour::text));
        colours.setColor(QPalette::WindowText, qColor(Theme::Colour::listHeaderText));
        colours.setColor(QPalette::Button, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::ButtonText, qColor(Theme::Colour::listHeaderText));
        table->setPalette(colours);
        QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [this] {
            if (m_showingSelection) return;
            auto* model = m_adapter->model();
            if (!model) return;
            std::vector<std::size_t> rows;
            for (const QModelIndex& index : m_widget->selectionModel()->selectedRows())
                rows.push_back(static_cast<std::size_t>(index.row()));
            std::sort(rows.begin(), rows.end());
            m_selected = rows;
            model->setSelectedIndexes(rows);
            if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
                std::string line = "Table selection:";
                for (const std::size_t row : rows) line += " " + std::to_string(row);
                logMessage(line, Util::LogDebug);
            }
        });
        QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, table,
                         [this](const QModelIndex& index) { m_currentTrack = m_trackAt(index); });
        QHeaderView* header = table->horizontalHeader();
        header->setSortIndicatorShown(false);
        header->setSectionsClickable(true);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(header, &QHeaderView::sectionClicked, table, [this](int column) { m_sortBy(column); });
        QObject::connect(header, &QHeaderView::sectionResized, table, [this](int column, int, int width) {
            if (m_settingUp) return;
            if (auto* entry = m_entry(column)) entry->width = std::clamp(double(width), entry->minWidth, entry->maxWidth);
        });
        QObject::connect(header, &QHeaderView::sectionMoved, table, [this](int, int, int) { m_takeOrder(); });
        QObject::connect(header, &QHeaderView::customContextMenuRequested, table,
                         [this](const QPoint& at) { m_showColumnsMenu(at); });
        // A letter scrolls its first track to the top.
        static_cast<TrackTableWidget*>(table)->letters()->onLetter = [this](std::size_t track) {
            auto* model = m_adapter ? m_adapter->model() : nullptr;
            if (!model) return;
            const auto row = model->rowForTrack(track);
            if (row) scrollTo(*row, false);
            if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
                const auto first = firstVisibleRow();
                logMessage("Table index letter to row " + (row ? std::to_string(*row) : std::string("none")) +
                               ", first row shown " + (first ? std::to_string(*first) : std::string("none")),
                           Util::LogDebug);
            }
        };
        static_cast<TrackTableWidget*>(table)->resized = [this] { m_fitColumns(); };
        m_setUpColumns();
        m_setUpSpans();
    }

private:
    QRect m_shownRows() const { return static_cast<TrackTableWidget*>(m_widget.data())->shownRows(); }
    // The list's own entry of a table column, to change; null for the leading column.
    Controller::TrackListColumnEntry* m_entry(int column) const
    {
        return m_adapter ? const_cast<Controller::TrackListColumnEntry*>(m_adapter->entryOf(column)) : nullptr;
    }
    void m_showSortIndicator()
    {
        auto* model = m_adapter ? m_adapter->model() : nullptr;
        if (!model || !m_widget) return;
        QHeaderView* header = m_widget->horizontalHeader();
        const QSignalBlocker quiet(header);
        const auto sorted = model->sortColumn();
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            const auto* entry = m_adapter->entryOf(column);
            if (entry && sorted && entry->id == *sorted) {
                header->setSortIndicatorShown(true);
                header->setSortIndicator(column, model->sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
                return;
            }
        }
        header->setSortIndicatorShown(false);
    }
    // A click on a header sorts by its column, the other way round on a second click; a
    // column the list cannot sort by leaves the indicator where the list says it is.
    void m_sortBy(int column)
    {
        auto* model = m_adapter ? m_adapter->model() : nullptr;
        const auto* entry = m_adapter ? m_adapter->entryOf(column) : nullptr;
        if (!model || !entry) return;
        const bool ascending = model->sortColumn() == entry->id ? !model->sortAscending() : true;
        model->setSortColumn(entry->id, ascending);
        m_showSortIndicator();
    }
    // The order the user dragged the columns into becomes the list's positions; the leading
    // column stays first.
    void m_takeOrder()
    {
        if (m_settingUp || !m_adapter || !m_widget) return;
        QHeaderView* header = m_widget->horizontalHeader();
        const bool leading = m_adapter->hasLeadingColumn();
        if (leading && header->visualIndex(0) != 0) {
            const QSignalBlocker quiet(header);
            header->moveSection(header->visualIndex(0), 0);
        }
        for (int column = 0; column < m_adapter->columnCount(); ++column)
            if (auto* entry = m_entry(column)) entry->position = header->visualIndex(column) - (leading ? 1 : 0);
        std::stable_sort(m_adapter->model()->columns.begin(), m_adapter->model()->columns.end(),
                         [](const auto& a, const auto& b) { return a.position < b.position; });
        // The table's columns follow the list's order again, once the header has finished the
        // move (the widget goes before this table does, and the call with it).
        QMetaObject::invokeMethod(m_widget, [this] { reloadAll(); }, Qt::QueuedConnection);
    }
    // The header's menu: every column the list offers, by title, checked when shown; the
    // title column always shows.
    void m_showColumnsMenu(const QPoint& at)
    {
        if (!m_adapter || !m_widget || !m_adapter->model()) return;
        std::vector<std::pair<std::string, int>> entries;
        for (int column = 0; column < m_adapter->columnCount(); ++column)
            if (const auto* entry = m_adapter->entryOf(column)) entries.emplace_back(entry->menuTitle, column);
        std::sort(entries.begin(), entries.end());
        QMenu menu(m_widget);
        menu.setObjectName(QStringLiteral("trackTableColumnsMenu"));
        for (const auto& [title, column] : entries) {
            auto* entry = m_entry(column);
            QAction* action = menu.addAction(QString::fromStdString(title));
            action->setCheckable(true);
            action->setChecked(entry->visible);
            action->setEnabled(entry->id != static_cast<int>(Controller::TrackListColumn::Title));
            const int id = entry->id;
            QObject::connect(action, &QAction::toggled, &menu, [this, id](bool shown) { m_showColumn(id, shown); });
        }
        menu.exec(m_widget->horizontalHeader()->mapToGlobal(at));
    }
    void m_showColumn(int id, bool shown)
    {
        if (!m_adapter || !m_widget) return;
        for (int column = 0; column < m_adapter->columnCount(); ++column)
            if (auto* entry = m_entry(column); entry && entry->id == id) {
                entry->visible = shown;
                m_widget->setColumnHidden(column, !shown);
            }
        m_fitColumns();
    }
    // The shown columns at their own widths when the table has room for them, else cut as
    // the width rule says; the lists keep their own widths, so a wider table gives them back.
    void m_fitColumns()
    {
        auto* table = m_widget.data();
        if (!table || !m_adapter) return;
        auto* header = dynamic_cast<TrackTableHeader*>(table->horizontalHeader());
        std::vector<int> columns, wanted, least;
        int fixed = 0;
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            if (table->isColumnHidden(column)) continue;
            const auto* entry = m_adapter->entryOf(column);
            if (!entry) {
                fixed += table->columnWidth(column);
                continue;
            }
            columns.push_back(column);
            // A column narrower than its title ("Bit Depth" at its stored 34) asks for the
            // title's width while the table has room for it.
            const int title = header ? header->wholeTitleWidth(column) : 0;
            wanted.push_back(std::max(title, int(std::lround(std::clamp(entry->width, entry->minWidth, entry->maxWidth)))));
            least.push_back(int(std::ceil(entry->minWidth)));
        }
        const auto widths = Controller::fittedColumnWidths(wanted, least, table->viewport()->width() - fixed);
        const bool settingUp = std::exchange(m_settingUp, true);
        int cut = 0;
        for (std::size_t at = 0; at < columns.size(); ++at) {
            if (table->columnWidth(columns[at]) != widths[at]) table->setColumnWidth(columns[at], widths[at]);
            cut += header && widths[at] < header->wholeTitleWidth(columns[at]);
        }
        m_settingUp = settingUp;
        // Scripts that drive the window read whether every title shows whole at this width.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0 && table->isVisible())
            logMessage("Table titles cut: " + std::to_string(cut) + " at " + std::to_string(table->viewport()->width()),
                       Util::LogDebug);
    }

    void m_setUpColumns()
    {
        auto* table = m_widget.data();
        m_settingUp = true;
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            const auto* entry = m_adapter->entryOf(column);
            if (!entry) {
                // The leading column: the playing mark and the row's buttons.
                table->setColumnWidth(column, kLeadingWidth);
                table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
                continue;
            }
            table->setColumnHidden(column, !entry->visible);
            table->setColumnWidth(column, static_cast<int>(std::clamp(entry->width, entry->minWidth, entry->maxWidth)));
        }
        m_fitColumns();
        // A moved column came back to its list position with the reset.
        QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < m_adapter->columnCount(); ++column)
            if (header->visualIndex(column) != column) header->moveSection(header->visualIndex(column), column);
        m_settingUp = false;
        m_showSortIndicator();
    }
    void m_setUpSpans()
    {
        auto* table = m_widget.data();
        table->clearSpans();
        const int columns = m_adapter->columnCount();
        if (columns < 2) return;
        for (int row = 0; row < m_adapter->rowCount(); ++row) {
            const auto kind = m_adapter->rowKind(row);
            // Group and disc captions run across the table.
            if (kind && *kind != TracksListModel::kTrackRow) table->setSpan(row, 0, 1, columns);
            if (!kind) break;
            if (m_adapter->model()->tableRows.empty()) break;
        }
    }
    void m_showSelection()
    {
        if (!m_widget || !m_adapter) return;
        m_showingSelection = true;
        QItemSelection selection;
        const int rows = m_adapter->rowCount();
        const int last = m_adapter->columnCount() - 1;
        for (std::size_t row : m_selected)
            if (row < static_cast<std::size_t>(rows) && last >= 0)
                selection.select(m_adapter->index(static_cast<int>(row), 0), m_adapter->index(static_cast<int>(row), last));
        m_widget->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        m_showingSelection = false;
    }
    // The track of the row at `index`; none for a header row or no row.
    Controller::TrackRow m_trackAt(const QModelIndex& index) const
    {
        auto* model = m_adapter ? m_adapter->model() : nullptr;
        if (!model || !index.isValid()) return {};
        const auto track = model->trackForRow(static_cast<std::size_t>(index.row()));
        return track && *track < model->rows.size() ? model->rows[*track] : Controller::TrackRow();
    }
    // The current row back on `track` after a reload, the selection left as it is; none when
    // the list no longer holds it.
    void m_showCurrent(const Controller::TrackRow& track, int column)
    {
        m_currentTrack = {};
        auto* model = m_adapter->model();
        if (!track || !model) return;
        std::optional<std::size_t> row;
        for (std::size_t i = 0; i < model->rows.size() && !row; ++i)
            if (model->rows[i] && model->rows[i]->isSameItem(*track)) row = model->rowForTrack(i);
        if (!row) return;
        column = std::clamp(column, 0, std::max(0, m_adapter->columnCount() - 1));
        const QModelIndex index = m_adapter->index(static_cast<int>(*row), column);
        {
            // Quietly: the keyboard did not move, and a reader told of a new current cell would
            // take it for the keyboard's place even while another control has it.
            const QSignalBlocker quiet(m_widget->selectionModel());
            m_widget->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        m_currentTrack = m_trackAt(index);
        m_widget->viewport()->update();
    }
    // Scripts that drive the window on a display read what the table shows from the log.
    void m_logShown()
    {
        if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        std::string line = "Table shown: " + std::to_string(m_adapter->rowCount()) + " rows; header:";
        for (int column = 0; column < m_adapter->columnCount(); ++column)
            if (const auto* entry = m_adapter->entryOf(column); entry && entry->visible) line += " \"" + entry->headerTitle + "\"";
        line += "; first rows:";
        for (int row = 0; row < std::min(m_adapter->rowCount(), 3); ++row)
            for (int column = 0; column < m_adapter->columnCount(); ++column)
                if (const auto* entry = m_adapter->entryOf(column);
                    entry && entry->id == static_cast<int>(Controller::TrackListColumn::Title))
                    line += " \"" + m_adapter->data(m_adapter->index(row, column), Qt::DisplayRole).toString().toStdString() + "\"";
        logMessage(line, Util::LogDebug);
    }

    QPointer<QTableView> m_widget;
    // Both go with the widget, which a page may delete first.
    QPointer<TrackTableAdapter> m_adapter;
    std::optional<std::size_t> m_shownPlayingRow;
    std::vector<std::size_t> m_selected;
    // The track of the current row, taken when it becomes current: by a reload the list's rows
    // already show the new tracks.
    Controller::TrackRow m_currentTrack;
    bool m_showingSelection = false;
    bool m_settingUp = false;
};

}  // namespace

std::shared_ptr<Controller::TableViewPort> makeTrackTableView(Controller::TracksListModel& model)
{
    auto table = std::make_shared<TrackTable>(model);
    table->setUp();
    return table;
}

std::unique_ptr<QMimeData> trackTableDragData(Controller::TableViewPort& table, const std::vector<std::size_t>& rows)
{
    auto* ours = dynamic_cast<TrackTable*>(&table);
    auto* widget = ours ? static_cast<TrackTableWidget*>(ours->widget()) : nullptr;
    return widget ? widget->dragData(rows) : nullptr;
}

QWidget* trackTableWidget(Controller::TableViewPort& table)
{
    auto* ours = dynamic_cast<WidgetTablePort*>(&table);
    return ours ? ours->widget() : nullptr;
}

}  // namespace Corvelane::Ui
