// The albums grid over 10,000 tiles beside a plain QListView in icon mode over the same rows,
// offscreen with the interface font pinned, both in a 900 x 700 page: the time from the model to
// the first painted frame (target ratio <= 1.5), the frame time of 200 wheel steps, each step
// handled and painted, at the median and the 95th percentile (target ratio <= 1.5), and the
// widgets alive below each view at any time (the grid paints its tiles: it holds none per
// tile). Neither side draws pictures: both paint the same placeholder, so the figure is the
// grid's own layout and painting. One run prints the ratios.

#include "library/tracks/Track.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "ui/grids/GridView.h"
#include "ui/kit/Look.h"
#include "ui/pages/PageView.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Clock = std::chrono::steady_clock;

constexpr int kTiles = 10000;
constexpr int kSteps = 200;
constexpr int kFirstPaintRuns = 5;
constexpr QSize kPage(900, 700);

class BenchGrid final : public VignettesListModel {
public:
    BenchGrid() : VignettesListModel(nullptr, ListModelMode::App)
    {
        for (int index = 0; index < kTiles; ++index) {
            VignetteItem tile;
            tile.albumId = index + 1;
            tile.title = "Album " + std::to_string(index);
            tile.subtitle = "Artist " + std::to_string(index % 700);
            items.push_back(std::move(tile));
        }
    }
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    void fetchItemTracks(std::size_t, TracksAnswer answer) override { answer({}); }
    void reload(bool) override { reloadView(0, false); }
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void paintOnce(QWidget& widget)
{
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
}

// One view in its page, made from its rows and painted once; `scrolled` then runs the steps.
struct Shown {
    QAbstractScrollArea* page = nullptr;
    QWidget* wheelTarget = nullptr;
    std::function<int()> widgetsAlive;
};

struct Figures {
    double firstPaint = 1e300;
    std::vector<double> frames;
    int mostWidgets = 0;
};

Figures measure(const std::function<Shown(QWidget& top)>& make)
{
    Figures figures;
    for (int run = 0; run < kFirstPaintRuns; ++run) {
        QWidget top;
        top.resize(kPage);
        const auto start = Clock::now();
        Shown shown = make(top);
        top.show();
        paintOnce(top);
        figures.firstPaint = std::min(figures.firstPaint, msSince(start));
        if (run + 1 < kFirstPaintRuns) continue;
        for (int step = 0; step < kSteps; ++step) {
            const QPointF at(kPage.width() / 2.0, kPage.height() / 2.0);
            QWheelEvent wheel(at, shown.wheelTarget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            const auto frame = Clock::now();
            QApplication::sendEvent(shown.wheelTarget, &wheel);
            paintOnce(top);
            figures.frames.push_back(msSince(frame));
            figures.mostWidgets = std::max(figures.mostWidgets, shown.widgetsAlive());
        }
        // Both sides must really have moved: a view that ignores the wheel paints nothing new.
        std::printf("scrolled to %d of %d\n", shown.page->verticalScrollBar()->value(),
                    shown.page->verticalScrollBar()->maximum());
    }
    std::sort(figures.frames.begin(), figures.frames.end());
    return figures;
}

double percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * double(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    auto grid = std::make_shared<BenchGrid>();
    grid->itemSize = 150;
    grid->viewFactory = Ui::makeWindowListViewFactory();

    const Figures ours = measure([&](QWidget& top) {
        grid->destroyView();
        grid->createView();
        QWidget* widget = Ui::gridViewWidget(*grid->view->grid);
        auto* page = new QScrollArea(&top);
        page->setWidgetResizable(true);
        page->resize(kPage);
        page->setWidget(widget);
        grid->reload(false);
        return Shown{page, page->viewport(), [widget] { return int(widget->findChildren<QWidget*>().size()); }};
    });

    QPixmap placeholder(150, 150);
    placeholder.fill(Qt::darkGray);
    const QIcon icon(placeholder);
    const Figures plain = measure([&](QWidget& top) {
        auto* rows = new QStandardItemModel(&top);
        for (int index = 0; index < kTiles; ++index)
            rows->appendRow(new QStandardItem(icon, QStringLiteral("Album %1\nArtist %2").arg(index).arg(index % 700)));
        auto* list = new QListView(&top);
        list->setViewMode(QListView::IconMode);
        list->setUniformItemSizes(true);
        list->setIconSize(QSize(150, 150));
        list->setGridSize(QSize(170, 240));
        list->setResizeMode(QListView::Adjust);
        list->setModel(rows);
        list->resize(kPage);
        return Shown{list, list->viewport(), [list] { return int(list->findChildren<QWidget*>().size()); }};
    });

    std::printf("albums grid of %d tiles: first paint %.1f ms, QListView %.1f ms, ratio %.2f (target <= 1.5)\n", kTiles,
                ours.firstPaint, plain.firstPaint, ours.firstPaint / plain.firstPaint);
    for (const double share : {0.5, 0.95}) {
        const double a = percentile(ours.frames, share);
        const double b = percentile(plain.frames, share);
        std::printf("scroll frame p%.0f over %d wheel steps: grid %.2f ms, QListView %.2f ms, ratio %.2f (target <= 1.5)\n",
                    share * 100, kSteps, a, b, a / std::max(b, 1e-6));
    }
    std::printf("widgets alive under the view at most: grid %d, QListView %d\n", ours.mostWidgets, plain.mostWidgets);
    grid->destroyView();
    return 0;
}
