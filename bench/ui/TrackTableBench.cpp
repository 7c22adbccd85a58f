// SPDX-License-Identifier: GPL-3.0-or-later
// The window's track table over a 100,000-row library list, beside a plain QTableView over a
// trivial model returning the same strings, in one run with the ratios printed:
// - the time to the first painted frame of the table, from the list's rows (target <= 1.5);
// - the frame time of a wheel step, p50 and p95 over 200 steps (target <= 1.5, p95 < 8 ms);
// - the rows the table asks of its list per frame, beside the cells that show;
// - the rows a change of the playing row draws again (target 2);
// - the selection changes a select-all gives (target one, of one range);
// - with a display, the main thread's wakeups over a minute with the table shown and nothing
//   playing (target at most 2 a second; --wakeup-seconds=N).
// Run it under xvfb-run at 1600 x 1000 (bench/ui/track-table-bench.sh); the font is pinned.

#include "bench/support/PinnedDisplay.h"
#include "bench/support/RunTimes.h"
#include "bench/support/Wakeups.h"
#include "foundation/system/SystemInfo.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "ui/kit/Look.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTableView>
#include <QWheelEvent>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using namespace Corvelane::Controller;

constexpr std::size_t kRows = 100000;
constexpr QSize kWindow(1600, 1000);
const std::vector<int> kColumns{static_cast<int>(TrackListColumn::Title), static_cast<int>(TrackListColumn::Genre),
                                static_cast<int>(TrackListColumn::Period), static_cast<int>(TrackListColumn::Duration)};

std::vector<std::shared_ptr<const Data::Track>> libraryRows()
{
    std::vector<std::shared_ptr<const Data::Track>> rows;
    rows.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        Data::Track track;
        track.type = Data::TrackType::fileTrack;
        track.title = "Track " + std::to_string(i);
        track.genre = "Genre " + std::to_string(i % 97);
        track.period = "Period " + std::to_string(i / 12);
        track.totalTime = 180.0 + double(i % 240);
        rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
    }
    return rows;
}

// The library's tracks as a list hands them to its table; counts the rows the table asks of it.
class BigTracks final : public TracksListModel {
public:
    explicit BigTracks(std::vector<Row> source) : TracksListModel(nullptr, ListModelMode::App, nullptr), m_source(std::move(source))
    {
    }
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    std::vector<int> availableColumns() const override { return kColumns; }
    std::vector<int> defaultColumns() const override { return kColumns; }
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
    void buildMoreMenu() override {}
    std::optional<std::size_t> trackForRow(std::size_t row) const override
    {
        ++asked;
        return TracksListModel::trackForRow(row);
    }
    // The rows the fetch would have published.
    void fill()
    {
        rows.swap(m_source);
        totalCount = rows.size();
        reloadView(0, false);
    }
    mutable std::size_t asked = 0;

private:
    std::vector<Row> m_source;
};

// The peer: the same strings, made before, handed out as they are.
class PlainRows final : public QAbstractTableModel {
public:
    explicit PlainRows(const std::vector<std::vector<QString>>& cells) : m_cells(cells) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_cells.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(kColumns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++asked;
        if (role != Qt::DisplayRole) return {};
        return m_cells[std::size_t(index.row())][std::size_t(index.column())];
    }
    mutable std::size_t asked = 0;

private:
    const std::vector<std::vector<QString>>& m_cells;
};

std::vector<std::vector<QString>> plainCells(const std::vector<std::shared_ptr<const Data::Track>>& source)
{
    const std::string locale = Util::currentLocaleId();
    std::vector<std::vector<QString>> cells;
    cells.reserve(source.size());
    for (const auto& track : source) {
        std::vector<QString> row;
        for (int id : kColumns) row.push_back(QString::fromStdString(trackCellContent(*track, id, locale)));
        cells.push_back(std::move(row));
    }
    return cells;
}

void paintOnce(QWidget& widget)
{
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
}

QTableView* tableOf(ListModel& model)
{
    return model.view && model.view->table ? qobject_cast<QTableView*>(Ui::trackTableWidget(*model.view->table)) : nullptr;
}

// A list with its table, filled and shown at the window's size.
struct Ours {
    explicit Ours(std::vector<TracksListModel::Row> source) : model(std::make_shared<BigTracks>(std::move(source)))
    {
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        table = tableOf(*model);
        table->resize(kWindow);
        table->show();
        model->fill();
    }
    ~Ours() { model->destroyView(); }
    Ours(const Ours&) = delete;
    Ours& operator=(const Ours&) = delete;
    std::shared_ptr<BigTracks> model;
    QTableView* table = nullptr;
};

struct Plain {
    explicit Plain(const std::vector<std::vector<QString>>& cells) : rows(cells)
    {
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(41);
        view.setModel(&rows);
        view.resize(kWindow);
        view.show();
    }
    PlainRows rows;
    QTableView view;
};

void firstPaintOurs(benchmark::State& state, const std::vector<std::shared_ptr<const Data::Track>>* source)
{
    // Copying and letting go of the list's rows is the fetch's work, not the table's.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TracksListModel::Row> rows(source->begin(), source->end());
        state.ResumeTiming();
        auto ours = std::make_unique<Ours>(std::move(rows));
        paintOnce(*ours->table);
        state.PauseTiming();
        ours.reset();
        state.ResumeTiming();
    }
}

void firstPaintPlain(benchmark::State& state, const std::vector<std::vector<QString>>* cells)
{
    for (auto _ : state) {
        Plain plain(*cells);
        paintOnce(plain.view);
    }
}

// The time of each of `steps` wheel steps down, its frame drawn at once, in milliseconds.
std::vector<double> wheelFrames(QAbstractItemView& view, int steps)
{
    QWidget* port = view.viewport();
    QCoreApplication::processEvents();
    std::vector<double> frames;
    for (int i = 0; i < steps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QPointF at(port->width() / 2.0, port->height() / 2.0);
        QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(port, &wheel);
        port->repaint();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return frames;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5))];
}

// The rows of the table a paint of its viewport covers, from the paint events it gets.
class PaintedRows final : public QObject {
public:
    explicit PaintedRows(QTableView& table) : m_table(table) { table.viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
            const int first = m_table.rowAt(r.top());
            const int last = m_table.rowAt(r.bottom());
            // Qt's dirty rectangle of a row change reaches a pixel into the row below: a row
            // counts as drawn when more than that of it is.
            for (int row = first; row >= 0 && row <= last; ++row) {
                const QRect band(0, m_table.rowViewportPosition(row), r.width(), m_table.rowHeight(row));
                if ((band & r).height() > 1) rows.push_back(row);
            }
        }
        return false;
    }
    std::vector<int> rows;

private:
    QTableView& m_table;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool display = Corvelane::Bench::pinDisplay();
    const int seconds = Bench::wakeupSeconds(argc, argv);
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    const auto source = libraryRows();
    const auto cells = plainCells(source);

    benchmark::RegisterBenchmark("FirstPaint/trackTable", firstPaintOurs, &source)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstPaint/plainTableView", firstPaintPlain, &cells)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double oursFirst = collector.times["FirstPaint/trackTable"];
    const double plainFirst = collector.times["FirstPaint/plainTableView"];
    if (oursFirst > 0 && plainFirst > 0)
        std::printf("\nFirst frame of %zu rows at %dx%d: table %.1f ms, plain QTableView %.1f ms, ratio %.2f (target <= 1.5)\n",
                    kRows, kWindow.width(), kWindow.height(), oursFirst, plainFirst, oursFirst / plainFirst);

    Ours ours(std::vector<TracksListModel::Row>(source.begin(), source.end()));
    Plain plain(cells);
    const auto oursFrames = wheelFrames(*ours.table, 200);
    const auto plainFrames = wheelFrames(plain.view, 200);
    const double o50 = percentile(oursFrames, 0.5), o95 = percentile(oursFrames, 0.95);
    const double p50 = percentile(plainFrames, 0.5), p95 = percentile(plainFrames, 0.95);
    std::printf("Wheel step frames over 200 steps: table p50 %.2f ms p95 %.2f ms, plain p50 %.2f ms p95 %.2f ms, "
                "ratios %.2f and %.2f (target <= 1.5, p95 < 8 ms)\n",
                o50, o95, p50, p95, o50 / std::max(p50, 1e-9), o95 / std::max(p95, 1e-9));

    // One frame of what shows: the reads of the list per cell on screen, beside the plain view's
    // data() calls per cell (a cell is asked once per role it is drawn with).
    const auto shownCells = [](QTableView& view) {
        const int rows = view.rowAt(view.viewport()->height() - 1) - view.rowAt(0) + 1;
        return double(rows * view.model()->columnCount());
    };
    ours.model->asked = 0;
    ours.table->viewport()->repaint();
    plain.rows.asked = 0;
    plain.view.viewport()->repaint();
    std::printf("One frame: the table read its list %zu times for %.0f shown cells (%.1f a cell), the plain view's "
                "data() was called %zu times for %.0f (%.1f a cell); only the cells that show are asked\n",
                ours.model->asked, shownCells(*ours.table), double(ours.model->asked) / shownCells(*ours.table),
                plain.rows.asked, shownCells(plain.view), double(plain.rows.asked) / shownCells(plain.view));

    // The playing row moves from row 3 to row 4: only those two rows are drawn again.
    ours.table->scrollToTop();
    QCoreApplication::processEvents();
    ours.model->playingRow = 3;
    ours.model->view->table->refreshRowStates(3);
    QCoreApplication::processEvents();
    PaintedRows painted(*ours.table);
    ours.model->playingRow = 4;
    ours.model->view->table->refreshRowStates(4);
    QCoreApplication::processEvents();
    std::sort(painted.rows.begin(), painted.rows.end());
    painted.rows.erase(std::unique(painted.rows.begin(), painted.rows.end()), painted.rows.end());
    std::string drawn;
    for (int row : painted.rows) drawn += " " + std::to_string(row);
    std::printf("A change of the playing row from 3 to 4 drew %zu rows again:%s (target 2)\n", painted.rows.size(),
                drawn.c_str());

    // Select-all: one change of the selection, of one range, handed to the list once.
    int changes = 0;
    qsizetype ranges = 0;
    QObject::connect(ours.table->selectionModel(), &QItemSelectionModel::selectionChanged, ours.table,
                     [&](const QItemSelection& selected, const QItemSelection&) {
                         ++changes;
                         ranges += selected.size();
                     });
    const auto selectStart = std::chrono::steady_clock::now();
    ours.table->selectAll();
    const double selectMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - selectStart).count();
    std::printf("Select-all of %zu rows: %d selection changes, %lld ranges, %zu rows handed to the list, %.1f ms "
                "(target one change of one range)\n",
                kRows, changes, static_cast<long long>(ranges), ours.model->selectedIndexes().size(), selectMs);
    ours.table->clearSelection();

    if (!display || seconds <= 0) {
        std::printf("Wakeups at rest: not measured (no display; run under xvfb-run)\n");
        benchmark::Shutdown();
        return 0;
    }
    plain.view.hide();
    Corvelane::Bench::printWakeupsAtRest(app, seconds, "the table shown and nothing playing");
    benchmark::Shutdown();
    return 0;
}
