#include "ui/tracks/TrackTableView.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

using Controller::TracksListModel;

constexpr int kRowHeight = 41;
constexpr int kHeaderHeight = 35;

// The rows and columns of one list as Qt's views read them. The row count is the one of the
// last reset, so Qt never asks beyond what it was told; every read checks the list again.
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
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        const auto* entry = entryOf(section);
        return entry ? QString::fromStdString(entry->headerTitle) : QString();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto kind = rowKind(index.row());
        if (!kind || index.column() >= columnCount()) return {};
        const std::size_t row = static_cast<std::size_t>(index.row());
        const auto* entry = entryOf(index.column());
        if (*kind != TracksListModel::kTrackRow) {
            // A header row shows its title in the title column only.
            const bool titleColumn = entry && entry->id == static_cast<int>(Controller::TrackListColumn::Title);
            if (role == Qt::DisplayRole && titleColumn) return QString::fromStdString(m_model->tableRows[row].title);
            if (role == Qt::FontRole) {
                QFont font = themeFont(0);
                font.setBold(true);
                return font;
            }
            return {};
        }
        const auto trackIndex = m_model->trackForRow(row);
        if (!trackIndex || *trackIndex >= m_model->rows.size()) return {};
        if (m_model->rows[*trackIndex].isLight() && role == Qt::DisplayRole) {
            // The list widens the window around the row by its own margins.
            m_model->fetchTracksAround(*trackIndex, *trackIndex);
            if (*trackIndex >= m_model->rows.size()) return {};
        }
        const Data::Track& track = *m_model->rows[*trackIndex];
        switch (role) {
        case Qt::DisplayRole:
            if (!entry) return {};
            return QString::fromStdString(Controller::trackCellContent(track, entry->id, m_localeId));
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
    std::vector<std::optional<std::size_t>> m_columns;
    std::string m_localeId = Util::currentLocaleId();
};

// The leading column: the playing row's mark, a triangle while playing, two bars while paused.
class LeadingCellDelegate final : public QStyledItemDelegate {
public:
    LeadingCellDelegate(TrackTableAdapter* adapter, QObject* parent) : QStyledItemDelegate(parent), m_adapter(adapter) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const auto* model = m_adapter->model();
        if (!model || model->playingRow != static_cast<std::size_t>(index.row())) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(qColor(Theme::Colour::highlightedText));
        const QRectF box(QPointF(0, 0), QSizeF(10, 12));
        QRectF mark = box;
        mark.moveCenter(QRectF(option.rect).center());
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
    TrackTableAdapter* m_adapter;
};

// The table widget: Enter and a double click play from the row.
class TrackTableWidget final : public QTableView {
public:
    explicit TrackTableWidget(TrackTableAdapter* adapter) : m_adapter(adapter) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            playRow(currentIndex().row());
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            playRow(index.row());
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        // Scripts that click rows on a display find the table's place on the screen here.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !isVisible()) return;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        logMessage("Table geometry: " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                       std::to_string(width()) + " " + std::to_string(height()),
                   Util::LogDebug);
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
    TrackTableAdapter* m_adapter;
};

class TrackTable final : public Controller::TableViewPort {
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

    QWidget* widget() const { return m_widget; }

    void detach() override
    {
        if (m_adapter) m_adapter->detach();
    }
    void reloadAll() override
    {
        if (!m_adapter || !m_widget) return;
        m_adapter->resetAll();
        m_setUpColumns();
        m_setUpSpans();
        m_showSelection();
        m_logShown();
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
        const int row = m_widget->rowAt(0);
        if (row < 0) return std::nullopt;
        return static_cast<std::size_t>(row);
    }
    std::optional<std::size_t> lastVisibleRow() const override
    {
        const auto first = firstVisibleRow();
        if (!first) return std::nullopt;
        const int row = m_widget->rowAt(m_widget->viewport()->height() - 1);
        // The rows end above the bottom of the viewport.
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
        m_widget->scrollTo(m_adapter->index(static_cast<int>(row), 0),
                           centred ? QAbstractItemView::PositionAtCenter : QAbstractItemView::PositionAtTop);
    }
    double backingScaleFactor() const override { return m_widget ? m_widget->devicePixelRatioF() : 1.0; }

    void setUp()
    {
        auto* table = m_widget.data();
        table->setObjectName(QStringLiteral("trackTable"));
        table->setModel(m_adapter);
        table->setItemDelegateForColumn(0, new LeadingCellDelegate(m_adapter, table));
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
        table->horizontalHeader()->setHighlightSections(false);
        table->horizontalHeader()->setSectionsMovable(true);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setFont(themeFont(0));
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
        });
        m_setUpColumns();
        m_setUpSpans();
    }

private:
    void m_setUpColumns()
    {
        auto* table = m_widget.data();
        for (int column = 0; column < m_adapter->columnCount(); ++column) {
            const auto* entry = m_adapter->entryOf(column);
            if (!entry) {
                // The leading column: the playing mark and the row's buttons.
                table->setColumnWidth(column, kRowHeight);
                table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
                continue;
            }
            table->setColumnHidden(column, !entry->visible);
            table->setColumnWidth(column, static_cast<int>(std::clamp(entry->width, entry->minWidth, entry->maxWidth)));
        }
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
    bool m_showingSelection = false;
};

}  // namespace

std::shared_ptr<Controller::TableViewPort> makeTrackTableView(Controller::TracksListModel& model)
{
    auto table = std::make_shared<TrackTable>(model);
    table->setUp();
    return table;
}

QWidget* trackTableWidget(Controller::TableViewPort& table)
{
    auto* ours = dynamic_cast<TrackTable*>(&table);
    return ours ? ours->widget() : nullptr;
}

}  // namespace Corvelane::Ui
