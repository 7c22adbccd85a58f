// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/DynamicsBatchTableView.h"

#include "foundation/log/Log.h"
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/LocalText.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/pages/StackItem.h"
#include "ui/tracks/TrackTableView.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QImage>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Ui {

namespace {

using Controller::DynamicsBatchAnalyzerListModel;

// Builds the batch page's widget: an explanation, two buttons and a table whose rows Qt reads
// through an adapter over the list's items. The list pushes changes in through the port's calls,
// which the adapter turns into model signals; ticks and button clicks go out to the list through
// setMarked and startAnalysis. Covers are pulled lazily: drawing a row asks for its cover, and the
// bytes come back through setRowImage. The list is borrowed, so detach has to come before it goes
// away; after that the table has no rows and the buttons do nothing.
constexpr int kBatchRowHeight = 36;
constexpr int kBatchHeaderHeight = 35;
constexpr int kTickColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kArtistsColumn = 2;
// Leaves 4 points free above and below the cover in a 36-point row.
constexpr int kBatchCoverSide = 28;

// The albums as Qt's view reads them. The row count is the one of the last reset, so Qt
// never asks beyond what it was told; every read checks the list again.
class BatchAlbumsAdapter final : public QAbstractTableModel {
public:
    // No reset signals are needed for this first count, since no view is attached yet.
    explicit BatchAlbumsAdapter(DynamicsBatchAnalyzerListModel* model) : m_model(model) { m_snapshot(); }

    DynamicsBatchAnalyzerListModel* model() const { return m_model; }
    // The reset signals bracket the change, so the view drops its rows and indexes in the same
    // step as the list pointer goes. From then on m_item finds nothing and reads answer empty.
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
    const QPixmap* coverOf(int row) const
    {
        if (!m_item(row)) return nullptr;
        // The pointer survives other covers being added, as an unordered_map doesn't move its
        // elements, but not a reset or an erase of this row. Use it at once, as data does by
        // copying the pixmap.
        if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        // The row is marked before the call: an answer given inside loadCover runs setCover, whose
        // dataChanged may bring Qt back here, and the failed insert then prevents a second
        // request. A row whose image could not be read stays marked too, so it isn't asked for
        // again until the next reset.
        if (m_coversAsked.insert(row).second) {
            m_model->loadCover(static_cast<std::size_t>(row));
            // The list may have answered at once.
            if (const auto found = m_covers.find(row); found != m_covers.end()) return &found->second;
        }
        return nullptr;
    }
    void setCover(std::size_t row, const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, double scale)
    {
        // An answer can arrive after a reset that left fewer rows; it is dropped here.
        if (row >= static_cast<std::size_t>(m_rows)) return;
        const int at = static_cast<int>(row);
        QImage image;
        if (bytes && !bytes->empty()) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        if (image.isNull()) {
            // An empty or unreadable answer also removes an earlier cover, so the row falls back
            // to showing none. Only bytes that fail to decode are logged; an empty answer just
            // means there is no cover.
            m_covers.erase(at);
            if (bytes && !bytes->empty())
                logMessage("Album vignette for Dynamics analyzer: discarding image for album " + std::to_string(row) +
                               " because of incorrect size",
                           Util::LogWarning);
        } else {
            // The side in device pixels, rounded to the nearest: at scale 1.1, 28 becomes 30.8,
            // then 31.3 with the half added, cut to 31. The shorter side of the image gets this
            // length, so 600x300 at scale 2 becomes 112x56.
            const int side = static_cast<int>(kBatchCoverSide * scale + 0.5);
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            // Without the ratio Qt would take the device pixels for points and treat the cover as
            // too large on a dense display.
            pixmap.setDevicePixelRatio(scale);
            m_covers[at] = std::move(pixmap);
        }
        rowChanged(row);
    }
    void rowChanged(std::size_t row)
    {
        if (row >= static_cast<std::size_t>(m_rows)) return;
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, kArtistsColumn));
    }

    // A valid parent means Qt is asking for the children of a cell, and a flat table has none.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!m_item(index.row())) return Qt::NoItemFlags;
        // Both flags are needed for a click to toggle the box: the delegate ignores clicks on a
        // cell that is disabled or not checkable. No cell is selectable.
        if (index.column() == kTickColumn) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
        return Qt::ItemIsEnabled;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section == kTitleColumn) return localText("AudioDynColumnTitle");
        if (section == kArtistsColumn) return localText("AudioDynColumnArtists");
        return QString();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* item = m_item(index.row());
        if (!item) return {};
        // The tick lives in the item's favorite flag. Returning a value for this role is what
        // makes the delegate draw a box.
        if (index.column() == kTickColumn && role == Qt::CheckStateRole)
            return item->favorite ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole && index.column() == kTitleColumn) return QString::fromStdString(item->title);
        if (role == Qt::DecorationRole && index.column() == kTitleColumn) {
            if (const QPixmap* cover = coverOf(index.row())) return *cover;
            return {};
        }
        if (role == Qt::DisplayRole && index.column() == kArtistsColumn) return QString::fromStdString(item->subtitle);
        if (role == Qt::ForegroundRole && index.column() != kTickColumn) return qColor(Theme::Colour::text);
        return {};
    }
    // A tick box clicked: the list keeps the mark, the row shows what it kept.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != kTickColumn || !m_item(index.row())) return false;
        const bool on = value.toInt() == Qt::Checked;
        if (Util::debugLogging())
            logMessage("Batch analysis tick of row " + std::to_string(index.row()) + (on ? ": on" : ": off"),
                       Util::LogDebug);
        // The list decides: its answer is handed to Qt as the result of the edit, and the adapter
        // keeps no tick of its own.
        return m_model->setMarked(static_cast<std::size_t>(index.row()), on);
    }

private:
    // Checks both bounds, because the list may change before the reset that tells Qt. With m_rows
    // at 10 and 8 items left, rows 8 and 9 read as empty; with 12 items, the last two stay out of
    // reach until the reset. The pointer goes into the list's own items, so don't keep it across a
    // change of them.
    const Controller::VignetteItem* m_item(int row) const
    {
        if (!m_model || row < 0 || row >= m_rows || static_cast<std::size_t>(row) >= m_model->items.size())
            return nullptr;
        return &m_model->items[static_cast<std::size_t>(row)];
    }
    void m_snapshot()
    {
        // The cap keeps the cast to int in range. Covers are keyed by row number, so they are
        // dropped with the old count: after a reset the same number may be another album.
        m_rows = m_model ? static_cast<int>(std::min<std::size_t>(m_model->items.size(), 1u << 30)) : 0;
        m_covers.clear();
        m_coversAsked.clear();
    }

    DynamicsBatchAnalyzerListModel* m_model;
    int m_rows = 0;
    // Shown covers by row; the rows whose cover was asked of the list since the last reset.
    std::unordered_map<int, QPixmap> m_covers;
    // Mutable because data is const, yet reading a cover has to record the request.
    mutable std::unordered_set<int> m_coversAsked;
};

// The tick boxes: the style draws a box's edge a shade darker than the window colour, which on
// the dark page's background is all but invisible; the edge takes the secondary text's colour.
class TickDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The style's edge is the window colour darkened by 140 %: lighten it as much first.
        option->palette.setColor(QPalette::Window, qColor(Theme::Colour::secondaryText).lighter(140));
        option->palette.setColor(QPalette::Base, qColor(Theme::Colour::mainViewBackground));
    }
};

// As high as its rows: the page scrolls the table with the texts above it.
class BatchAlbumsTable final : public QTableView {
public:
    // Runs after each resize and each drawing of the rows: the page moves the table and its
    // buttons without resizing them, and scripts that click on a display need the new places.
    std::function<void()> resized = [] {};
    // Where the first row's tick box is drawn, in the viewport's coordinates.
    QPoint firstTickCentre() const
    {
        QStyleOptionViewItem option;
        option.initFrom(viewport());
        option.rect = QRect(0, 0, columnWidth(kTickColumn), kBatchRowHeight);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        // The style decides where a box sits in its cell, so it is asked instead of taking the
        // cell's middle. The rectangle is that of row 0 with the table itself unscrolled.
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this).center();
    }
    QSize sizeHint() const override
    {
        const qint64 rows = model() ? model()->rowCount() : 0;
        // Ten rows need 35 + 10 * 36 = 395 points plus the frame on both sides. The sum is 64-bit
        // because the largest row count times 36 overflows an int; the cap below stays under Qt's
        // widget size limit of 16777215.
        const qint64 height = 2 * frameWidth() + kBatchHeaderHeight + rows * kBatchRowHeight;
        return {QTableView::sizeHint().width(), static_cast<int>(std::min<qint64>(height, 16000000))};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        resized();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        resized();
    }
};

// Everything, the adapter included, hangs from m_root, which the page may delete while the list
// still holds this port. The port's calls therefore check their guarded pointers first and do
// nothing, or answer empty, once the widgets are gone.
class DynamicsBatchTable final : public WidgetTablePort {
public:
    explicit DynamicsBatchTable(DynamicsBatchAnalyzerListModel& model)
    {
        m_root = new QWidget;
        m_root->setObjectName(QStringLiteral("batchAnalysisPage"));
        m_adapter = new BatchAlbumsAdapter(&model);
        m_adapter->setParent(m_root);
        // The widgets have to exist before the theme is applied, which uses them without checking.
        m_build();
        m_applyTheme();
    }
    DynamicsBatchTable(const DynamicsBatchTable&) = delete;
    DynamicsBatchTable& operator=(const DynamicsBatchTable&) = delete;
    // Deletes nothing if the page deleted the root first, as the guarded pointer is null by then.
    ~DynamicsBatchTable() override { delete m_root.data(); }

    QWidget* widget() const override { return m_root; }

    void detach() override
    {
        if (m_adapter) m_adapter->detach();
    }
    void reloadAll() override
    {
        if (!m_adapter || !m_table) return;
        // The reset comes first: the table's size hint is computed from the adapter's row count,
        // so asking for a new layout earlier would use the old height.
        m_adapter->resetAll();
        m_table->updateGeometry();
        // The page gives the section the height of its rows.
        if (auto* item = dynamic_cast<StackItem*>(m_root->parentWidget())) item->setIsExpanded(item->isExpanded());
        if (Util::debugLogging())
            logMessage("Batch analysis table shown: " + std::to_string(m_adapter->rowCount()) + " albums", Util::LogDebug);
        m_logPlaces();
    }
    void reloadRow(std::size_t row) override
    {
        if (m_adapter) m_adapter->rowChanged(row);
    }
    std::optional<std::size_t> firstVisibleRow() const override
    {
        if (!m_table || !m_adapter || m_adapter->rowCount() == 0) return std::nullopt;
        // The page does the scrolling, so the table's own scroll position says nothing; the
        // visible region is what the widgets around it leave uncovered. If its top is at 100 in
        // the viewport, the first row is 100 / 36, so row 2. A hidden table has an empty region
        // and gives no row.
        const QRect shown = m_table->viewport()->visibleRegion().boundingRect();
        if (shown.isEmpty()) return std::nullopt;
        const int row = m_table->rowAt(shown.top());
        if (row < 0) return std::nullopt;
        return static_cast<std::size_t>(row);
    }
    void scrollTo(std::size_t row, bool centred) override
    {
        if (!m_table || !m_adapter || row >= static_cast<std::size_t>(m_adapter->rowCount())) return;
        m_table->scrollTo(m_adapter->index(static_cast<int>(row), 0),
                          centred ? QAbstractItemView::PositionAtCenter : QAbstractItemView::PositionAtTop);
    }
    double backingScaleFactor() const override { return m_root ? m_root->devicePixelRatioF() : 1.0; }
    void setRowImage(std::size_t row, std::shared_ptr<const std::vector<std::uint8_t>> bytes) override
    {
        if (m_adapter) m_adapter->setCover(row, bytes, backingScaleFactor());
    }

private:
    void m_build()
    {
        auto* column = new QVBoxLayout(m_root);
        column->setContentsMargins(0, 0, 0, 0);
        m_explanation = new QLabel(localText("AudioDynExplanation"), m_root);
        m_explanation->setObjectName(QStringLiteral("batchAnalysisExplanation"));
        m_explanation->setWordWrap(true);
        column->addWidget(m_explanation);

        auto* buttons = new QHBoxLayout;
        m_selectAll = new QPushButton(localText("AudioDynSelectAll"), m_root);
        m_selectAll->setObjectName(QStringLiteral("batchAnalysisSelectAll"));
        m_start = new QPushButton(localText("AudioDynStartButton"), m_root);
        m_start->setObjectName(QStringLiteral("batchAnalysisStart"));
        buttons->addWidget(m_selectAll);
        buttons->addStretch(1);
        buttons->addWidget(m_start);
        column->addLayout(buttons);

        auto* table = new BatchAlbumsTable;
        m_table = table;
        m_table->setParent(m_root);
        m_table->setObjectName(QStringLiteral("batchAnalysisTable"));
        m_table->setModel(m_adapter);
        m_table->setItemDelegateForColumn(kTickColumn, new TickDelegate(m_table));
        m_table->setSelectionMode(QAbstractItemView::NoSelection);
        // This rules out text editors only. Ticking still works, since the delegate handles clicks
        // on a check box itself.
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setWordWrap(false);
        m_table->setIconSize(QSize(kBatchCoverSide, kBatchCoverSide));
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Lowered so that a style's own minimum can't stand above the fixed row height, on which
        // the size hint relies.
        m_table->verticalHeader()->setMinimumSectionSize(1);
        m_table->verticalHeader()->setDefaultSectionSize(kBatchRowHeight);
        m_table->horizontalHeader()->setFixedHeight(kBatchHeaderHeight);
        m_table->horizontalHeader()->setHighlightSections(false);
        m_table->horizontalHeader()->setSectionResizeMode(kTickColumn, QHeaderView::Fixed);
        m_table->horizontalHeader()->resizeSection(kTickColumn, kBatchRowHeight);
        m_table->horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
        m_table->horizontalHeader()->setSectionResizeMode(kArtistsColumn, QHeaderView::Stretch);
        column->addWidget(m_table, 1);
        // Capturing this is sound because the destructor deletes the root and the table with it,
        // so the callback can't outlive the object. Until this line the callback is an empty
        // function, so early resizes are harmless.
        table->resized = [this] { m_logPlaces(); };

        QObject::connect(m_selectAll, &QPushButton::clicked, m_root, [this] {
            auto* model = m_adapter ? m_adapter->model() : nullptr;
            if (!model) return;
            // All rows are marked first and the table is reset once at the end, which also picks
            // up the new ticks.
            for (std::size_t row = 0; row < model->items.size(); ++row) model->setMarked(row, true);
            reloadAll();
        });
        QObject::connect(m_start, &QPushButton::clicked, m_root, [this] {
            auto* model = m_adapter ? m_adapter->model() : nullptr;
            if (!model) return;
            const bool started = model->startAnalysis();
            if (Util::debugLogging())
                logMessage("Batch analysis start of " + std::to_string(model->markedAlbumIds().size()) + " albums: " +
                               (started ? "started" : "refused"),
                           Util::LogDebug);
        });
    }

    void m_applyTheme()
    {
        const bool large = Theme::largeFontEnabled();
        const QFont text = faceFont("Rubik-Regular", large ? 16 : 12);
        const QFont cells = faceFont("Rubik-Light", large ? 16 : 12);
        m_explanation->setFont(text);
        m_explanation->setStyleSheet(QStringLiteral("color: %1;").arg(qColor(Theme::Colour::tertiaryText).name()));
        m_selectAll->setFont(text);
        m_start->setFont(text);
        m_table->setFont(cells);
        m_table->horizontalHeader()->setFont(text);
        QPalette colours = m_table->palette();
        colours.setColor(QPalette::Base, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::Window, qColor(Theme::Colour::mainViewBackground));
        colours.setColor(QPalette::Text, qColor(Theme::Colour::text));
        colours.setColor(QPalette::Button, qColor(Theme::Colour::mainViewBackground));
        // The header draws its sections with the button colours, so these two set its background
        // and text.
        colours.setColor(QPalette::ButtonText, qColor(Theme::Colour::listHeaderText));
        // The grid is drawn in the palette's mid colour.
        QColor grid = qColor(Theme::Colour::separatorLine);
        grid.setAlphaF(0.3f);
        colours.setColor(QPalette::Mid, grid);
        m_table->setPalette(colours);
        m_table->horizontalHeader()->setPalette(colours);
        // The texts and buttons lie on the page's own background.
        QPalette page = m_root->palette();
        page.setColor(QPalette::Window, qColor(Theme::Colour::mainViewBackground));
        m_root->setPalette(page);
        m_root->setAutoFillBackground(true);
    }

    // The screen places of the first row's tick box and of the start button, for scripts.
    void m_logPlaces()
    {
        // A table not yet on screen has no useful places; its first drawing calls this again.
        if (!Util::debugLogging() || !m_table || !m_start || !m_table->isVisible()) return;
        // The cast holds because m_build puts nothing but a BatchAlbumsTable into m_table.
        auto* table = static_cast<BatchAlbumsTable*>(m_table.data());
        const QPoint tick = table->viewport()->mapToGlobal(table->firstTickCentre());
        const QPoint start = m_start->mapToGlobal(m_start->rect().center());
        const std::string line = "Batch analysis places: tick " + std::to_string(tick.x()) + "," +
                                 std::to_string(tick.y()) + " start " + std::to_string(start.x()) + "," +
                                 std::to_string(start.y());
        // Written again only when something moved: the rows are drawn often.
        if (line == m_loggedPlaces) return;
        m_loggedPlaces = line;
        logMessage(line, Util::LogDebug);
    }

    QPointer<QWidget> m_root;
    // All go with the root widget, which a page may delete first.
    QPointer<BatchAlbumsAdapter> m_adapter;
    QPointer<QTableView> m_table;
    QPointer<QLabel> m_explanation;
    QPointer<QPushButton> m_selectAll;
    QPointer<QPushButton> m_start;
    std::string m_loggedPlaces;
};

}  // namespace

// The returned port owns the widget, which has no parent until a page takes it in.
std::shared_ptr<Controller::TableViewPort> makeDynamicsBatchTableView(Controller::DynamicsBatchAnalyzerListModel& model)
{
    return std::make_shared<DynamicsBatchTable>(model);
}

}  // namespace Corvelane::Ui
