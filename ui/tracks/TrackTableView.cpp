// SPDX-License-Identifier: GPL-3.0-or-later
// The track table: where its buttons and stars lie in a row, how its cells are painted, the port
// the list model drives it through, and the table made for a list.
#include "ui/tracks/TrackTableView.h"
#include "ui/tracks/TrackTableViewParts.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "controller/lists/MenuItem.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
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
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/EditTarget.h"
#include "ui/kit/KeyboardItems.h"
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

using namespace TrackTables;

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

namespace TrackTables {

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
        // library's re-sync after them) puts it back on that track, wherever it now is, and one
        // on a disc or grouping header back on that header, so that Down still goes on to the
        // header's first track.
        const Controller::TrackRow current = m_currentTrack;
        const std::optional<Controller::TrackListRow> currentHeader = m_currentHeader;
        const QModelIndex keyboard = keyboardItem(*m_widget);
        const int currentColumn = keyboard.isValid() ? keyboard.column() : 1;
        m_adapter->resetAll();
        // The page gives the table the height of its rows.
        m_widget->updateGeometry();
        if (auto* item = dynamic_cast<StackItem*>(m_widget->parentWidget())) item->setIsExpanded(item->isExpanded());
        m_setUpColumns();
        m_setUpSpans();
        m_showSelection();
        const bool removal = m_table()->editPlace.waitsForRemoval();
        if (const auto placed = m_table()->editPlace.afterReload(m_adapter->rowCount())) {
            m_placeAfterEdit(*placed, currentColumn);
            if (removal) m_chooseAfterRemoval(*placed);
        } else {
            m_showCurrent(current, currentHeader, currentColumn,
                          keyboard.isValid() ? std::optional<int>(keyboard.row()) : std::nullopt);
            // The table's own Cut or Delete took every row: no row is left to tell, and the
            // keyboard may go on to another control, so the list's emptiness is told instead.
            if (removal && m_adapter->rowCount() == 0) m_tellEmptied();
        }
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
        if (!m_widget || !m_adapter) return;
        if (const auto placed = m_table()->editPlace.afterSelection(rows, m_adapter->rowCount())) {
            const QModelIndex keyboard = keyboardItem(*m_widget);
            m_placeAfterEdit(*placed, keyboard.isValid() ? keyboard.column() : 1);
        }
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
        // The count of tracks the keys left selected, told a reader: the row told alone says
        // nothing of how many are taken.
        static_cast<TrackTableWidget*>(table)->selectionChangedByKeys = [this](std::size_t before) {
            const QModelIndexList selected = m_widget->selectionModel()->selectedRows();
            if (std::size_t(selected.size()) == before) return;
            std::size_t tracks = 0;
            for (const QModelIndex& index : selected)
                if (m_adapter->rowKind(index.row()) == TracksListModel::kTrackRow) ++tracks;
            const std::string text = tracks == 0   ? Util::localizedString("TableNoTrackSelected")
                                     : tracks == 1 ? Util::localizedString("Table1TrackSelected")
                                                   : Util::fillPlaceholders(Util::localizedString("TableTracksSelected"),
                                                                            {std::to_string(tracks)});
            if (QWidget* window = m_widget->window()) announceToReader(*window, QString::fromStdString(text));
        };
        QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, table,
                         [this](const QModelIndex& index) {
                             m_noteCurrent(index);
                             m_table()->editPlace.forget();
                         });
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
        auto* table = static_cast<TrackTableWidget*>(m_widget.data());
        if (!table || !m_adapter) return;
        // Before the table has its width its resize fits the columns again, and a fit at the
        // width a table has before it is placed would only be undone.
        if (!table->hasItsWidth()) return;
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
            const int leastWidth = int(std::ceil(entry->minWidth));
            // A column whose header and cells are a picture (the file's source as a pin) shows
            // it whole at its least width: the room goes to the texts, not to empty cells
            // beside a pin at the table's right edge.
            const bool picture = Artwork::columnHeaderIconFace(entry->identifier, {}, 0, 1, false).has_value();
            wanted.push_back(picture ? leastWidth
                                     : std::max(title, int(std::lround(std::clamp(entry->width, entry->minWidth,
                                                                                   entry->maxWidth)))));
            least.push_back(leastWidth);
        }
        // The same columns at the same width fit as before: a reload of rows sets no width.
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
        auto* table = static_cast<TrackTableWidget*>(m_widget.data());
        m_settingUp = true;
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            const auto* entry = m_adapter->entryOf(column);
            if (!entry) {
                // The leading column: the playing mark and the row's buttons.
                if (table->columnWidth(column) != kLeadingWidth) table->setColumnWidth(column, kLeadingWidth);
                if (table->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Fixed)
                    table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
                continue;
            }
            if (table->isColumnHidden(column) == entry->visible) table->setColumnHidden(column, !entry->visible);
            // A table that has its width takes the fitted widths below straight away; one not yet
            // placed holds the list's own until its width comes.
            const int stored = static_cast<int>(std::clamp(entry->width, entry->minWidth, entry->maxWidth));
            if (!table->hasItsWidth() && table->columnWidth(column) != stored) table->setColumnWidth(column, stored);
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
    // The header row (disc or grouping) at `index`; none for a track's row or no row.
    std::optional<Controller::TrackListRow> m_headerAt(const QModelIndex& index) const
    {
        auto* model = m_adapter ? m_adapter->model() : nullptr;
        if (!model || !index.isValid() || std::size_t(index.row()) >= model->tableRows.size()) return std::nullopt;
        const auto& row = model->tableRows[std::size_t(index.row())];
        if (row.kind == TracksListModel::kTrackRow) return std::nullopt;
        return row;
    }
    // What the keyboard's row at `index` stands for, taken as it comes there.
    void m_noteCurrent(const QModelIndex& index)
    {
        m_currentTrack = m_trackAt(index);
        m_currentHeader = m_headerAt(index);
    }
    // The current row back on `track` after a reload, the selection left as it is; or back on
    // the header row `header` stood for (the same kind and caption, the nearest to where it
    // was), from which the arrows go on as before it. None when the keyboard was on no row.
    // `formerRow`: where the keyboard was before the reload; a row no longer listed (a track or
    // header removed) leaves the keyboard at that place, on the row that took it, not back at
    // the top.
    void m_showCurrent(const Controller::TrackRow& track, const std::optional<Controller::TrackListRow>& header,
                       int column, std::optional<int> formerRow = std::nullopt)
    {
        m_currentTrack = {};
        m_currentHeader.reset();
        auto* model = m_adapter->model();
        if ((!track && !header) || !model) return;
        std::optional<std::size_t> row;
        for (std::size_t i = 0; track && i < model->rows.size() && !row; ++i)
            if (model->rows[i] && model->rows[i]->isSameItem(*track)) row = model->rowForTrack(i);
        if (header) {
            const std::size_t near = std::size_t(std::max(0, formerRow.value_or(0)));
            const auto distance = [near](std::size_t at) { return at > near ? at - near : near - at; };
            for (std::size_t i = 0; i < model->tableRows.size(); ++i) {
                const auto& candidate = model->tableRows[i];
                if (candidate.kind != header->kind || candidate.title != header->title) continue;
                if (!row || distance(i) < distance(*row)) row = i;
            }
        }
        if (!row && formerRow && m_adapter->rowCount() > 0)
            row = std::size_t(std::clamp(*formerRow, 0, m_adapter->rowCount() - 1));
        if (!row) return;
        column = std::clamp(column, 0, std::max(0, m_adapter->columnCount() - 1));
        const QModelIndex index = m_adapter->index(static_cast<int>(*row), column);
        // Quietly: the keyboard did not move, and a reader told of a new current cell would
        // take it for the keyboard's place even while another control has it.
        setKeyboardItem(*m_widget, index);
        m_noteCurrent(index);
        m_widget->viewport()->update();
    }
    TrackTableWidget* m_table() const { return static_cast<TrackTableWidget*>(m_widget.data()); }
    // The keyboard goes to `row` after the table's own edit of its rows, quietly as after any
    // reload, and a reader is told the row it is on then: the key alone said nothing of it.
    void m_placeAfterEdit(int row, int column)
    {
        if (row < 0 || row >= m_adapter->rowCount()) return;
        const QModelIndex index = m_adapter->index(row, std::clamp(column, 0, std::max(0, m_adapter->columnCount() - 1)));
        setKeyboardItem(*m_widget, index);
        m_noteCurrent(index);
        m_widget->viewport()->update();
        // Once the list has finished with the edit (its selection comes after the rows).
        QMetaObject::invokeMethod(m_widget, [this] { m_tellKeyboardRow(); }, Qt::QueuedConnection);
    }
    // The rows taken away took the selection with them, in the table and in its list: the row
    // the keyboard came to is chosen in their place, so that the next Delete or Cut acts on it
    // as on any row the arrows come to.
    void m_chooseAfterRemoval(int row)
    {
        auto* model = m_adapter->model();
        if (!model || !(m_adapter->flags(m_adapter->index(row, 0)) & Qt::ItemIsSelectable)) return;
        m_selected = {static_cast<std::size_t>(row)};
        m_showSelection();
        model->setSelectedIndexes(m_selected);
    }
    void m_tellKeyboardRow()
    {
        if (!m_widget || !m_widget->hasFocus()) return;
        const Controller::TrackRow track = m_trackAt(keyboardItem(*m_widget));
        if (!track) return;
        const std::string locale = Util::currentLocaleId();
        QString told = QString::fromStdString(Controller::trackCellContent(*track, int(Controller::TrackListColumn::Title), locale));
        const std::string artists = Controller::trackCellContent(*track, int(Controller::TrackListColumn::Artist), locale);
        if (!artists.empty()) told += QStringLiteral(", ") + QString::fromStdString(artists);
        if (QWidget* window = m_widget->window()) announceToReader(*window, told);
    }
    void m_tellEmptied()
    {
        const QString told = QString::fromStdString(Util::infoLineTracks(0));
        QMetaObject::invokeMethod(
            m_widget,
            [widget = m_widget, told] {
                if (QWidget* window = widget ? widget->window() : nullptr) announceToReader(*window, told);
            },
            Qt::QueuedConnection);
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
    // The track of the current row, or the header row it is, taken when it becomes current: by
    // a reload the list's rows already show the new tracks.
    Controller::TrackRow m_currentTrack;
    std::optional<Controller::TrackListRow> m_currentHeader;
    bool m_showingSelection = false;
    bool m_settingUp = false;
};

}  // namespace TrackTables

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
