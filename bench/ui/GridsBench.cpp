// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid over 10,000 tiles with their covers beside a plain QListView in icon mode over
// the same rows and pictures, on the display it is given (else offscreen) with the interface
// font pinned, both in a 900 x 700 page: the time from the model to the first painted frame
// that shows every cover in view (target ratio <= 1.5), the frame time of 200 wheel steps, each
// step handled, its pending work (pictures asked and decoded pictures landing) run and painted,
// at the median and the 95th percentile (target ratio <= 1.5), and the widgets alive below each
// view at any time (the grid paints its tiles: it holds none per tile).
//
// Every cover is a JPEG already in memory, so the grid's picture source answers at once, as it
// does from a filled cache; the grid still goes its real way: asks its list, which keeps the
// bytes in its cover cache, decodes them on the pool and paints them. The QListView gets the
// same covers decoded beforehand, as QIcons of QPixmaps.
//
// Then the pictures the grid asks for while its tiles are resized live (target 0), counted by
// the picture source, and the main thread's wakeups while the grid rests on screen for 60 s
// (--wakeup-seconds=N; target <= 2 a second). One run prints the figures.

#include "bench/support/PinnedDisplay.h"
#include "bench/ui/AlbumsGridList.h"
#include "bench/ui/GridCovers.h"
#include "bench/support/Wakeups.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "ui/grids/GridView.h"
#include "ui/kit/Application.h"
#include "ui/kit/Look.h"
#include "ui/pages/PageView.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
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
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Bench;
using Clock = std::chrono::steady_clock;

constexpr int kTiles = 10000;
constexpr int kSteps = 200;
constexpr int kFirstPaintRuns = 5;
constexpr int kTileSize = 150;
constexpr QSize kPage(900, 700);

// The covers as bytes for the grid, and decoded beforehand as icons for the QListView.
struct Covers {
    std::vector<Data::ImageBytes> jpegs;
    std::vector<QIcon> icons;
};

Covers makeCovers()
{
    Covers covers;
    covers.jpegs = makeCoverJpegs(kTiles);
    for (const auto& jpeg : covers.jpegs) {
        const QImage decoded = QImage::fromData(jpeg->data(), int(jpeg->size()));
        covers.icons.emplace_back(QPixmap::fromImage(
            decoded.scaled(kTileSize, kTileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return covers;
}

using BenchGrid = Bench::AlbumsGridList;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QImage paintOnce(QWidget& widget)
{
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
    return frame;
}

// Whether every tile of `grid` in view shows its cover in `frame`.
bool coversInView(GridViewPort& grid, const QImage& frame)
{
    const auto shown = codesShown(frame);
    for (std::size_t index : grid.visibleItemIndexes())
        if (!shown.count(int(index % kCodes))) return false;
    return true;
}

// Paints `top` until `complete` holds for a frame, waiting for events between frames; the time
// spent painting and handling events, without the looks at the frames.
double paintUntil(QWidget& top, const std::function<bool(const QImage&)>& complete)
{
    double spent = 0;
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&gaveUp] { gaveUp = true; });
    guard.start(30000);
    for (;;) {
        const auto start = Clock::now();
        const QImage frame = paintOnce(top);
        spent += msSince(start);
        if (complete(frame)) return spent;
        if (gaveUp) {
            std::printf("the covers in view never all showed\n");
            std::exit(1);
        }
        const auto wait = Clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        spent += msSince(wait);
    }
}

// One view in its page, made from its rows and painted once; `scrolled` then runs the steps.
struct Shown {
    QAbstractScrollArea* page = nullptr;
    QWidget* wheelTarget = nullptr;
    std::function<int()> widgetsAlive;
    // Whether a frame is the finished one: every picture in view drawn.
    std::function<bool(const QImage&)> complete = [](const QImage&) { return true; };
    // Before the wheel steps, once laid out: both sides move the same distance a step.
    std::function<void()> beforeSteps = [] {};
    // What the last frame of the steps shows, printed.
    std::function<void(const QImage&)> afterSteps = [](const QImage&) {};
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
        const double made = msSince(start);
        figures.firstPaint = std::min(figures.firstPaint, made + paintUntil(top, shown.complete));
        if (run + 1 < kFirstPaintRuns) continue;
        shown.beforeSteps();
        for (int step = 0; step < kSteps; ++step) {
            const QPointF at(kPage.width() / 2.0, kPage.height() / 2.0);
            QWheelEvent wheel(at, shown.wheelTarget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            const auto frame = Clock::now();
            QApplication::sendEvent(shown.wheelTarget, &wheel);
            // What the step left for the loop (pictures to ask, decoded ones landing) is part
            // of the frame, as it is on a screen.
            QCoreApplication::processEvents();
            const QImage painted = paintOnce(top);
            figures.frames.push_back(msSince(frame));
            figures.mostWidgets = std::max(figures.mostWidgets, shown.widgetsAlive());
            if (step + 1 == kSteps) shown.afterSteps(painted);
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

// The grid of `grid` in a page of `top`.
QScrollArea* showGrid(BenchGrid& grid, QWidget& top)
{
    grid.destroyView();
    grid.createView();
    QWidget* widget = Ui::gridViewWidget(*grid.view->grid);
    auto* page = new QScrollArea(&top);
    page->setWidgetResizable(true);
    page->resize(kPage);
    page->setWidget(widget);
    grid.reload(false);
    return page;
}

}  // namespace

int main(int argc, char** argv)
{
    Bench::pinDisplay();
    const int restSeconds = Bench::wakeupSeconds(argc, argv);
    QApplication app(argc, argv);
    const auto mainQueue = Ui::driveMainQueueFromEventLoop();
    Ui::applyLook(Ui::Appearance::Dark, false);
    const Covers covers = makeCovers();
    auto asked = std::make_shared<int>(0);
    auto grid = std::make_shared<BenchGrid>(kTiles);
    grid->itemSize = kTileSize;
    grid->viewFactory = Ui::makeWindowListViewFactory();
    grid->coverFetch = coverSource(covers.jpegs, asked);

    const Figures ours = measure([&](QWidget& top) {
        QScrollArea* page = showGrid(*grid, top);
        QWidget* widget = page->widget();
        Shown shown{page, page->viewport(), [widget] { return int(widget->findChildren<QWidget*>().size()); },
                    [&](const QImage& frame) { return coversInView(*grid->view->grid, frame); }};
        shown.afterSteps = [&](const QImage& frame) {
            const auto codes = codesShown(frame);
            const auto inView = grid->view->grid->visibleItemIndexes();
            const auto drawn = std::count_if(inView.begin(), inView.end(),
                                             [&](std::size_t index) { return codes.count(int(index % kCodes)) > 0; });
            std::printf("covers in the grid's last scrolled frame: %d of %d tiles in view\n", int(drawn), int(inView.size()));
        };
        return shown;
    });

    const Figures plain = measure([&](QWidget& top) {
        auto* rows = new QStandardItemModel(&top);
        for (int index = 0; index < kTiles; ++index)
            rows->appendRow(new QStandardItem(covers.icons[std::size_t(index)],
                                              QStringLiteral("Album %1\nArtist %2").arg(index).arg(index % 700)));
        auto* list = new QListView(&top);
        list->setViewMode(QListView::IconMode);
        list->setUniformItemSizes(true);
        list->setIconSize(QSize(kTileSize, kTileSize));
        list->setGridSize(QSize(kTileSize + 20, kTileSize + 90));
        list->setResizeMode(QListView::Adjust);
        list->setModel(rows);
        list->resize(kPage);
        Shown shown{list, list->viewport(), [list] { return int(list->findChildren<QWidget*>().size()); }};
        // The icon mode steps a whole row of the grid size, bounded by the page; the grid's page
        // steps 20 points a line, as the QScrollArea does.
        shown.beforeSteps = [list] {
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            list->verticalScrollBar()->setSingleStep(20);
        };
        return shown;
    });
    grid->destroyView();

    std::printf("albums grid of %d tiles with covers: first paint %.1f ms, QListView %.1f ms, ratio %.2f (target <= 1.5)\n",
                kTiles, ours.firstPaint, plain.firstPaint, ours.firstPaint / plain.firstPaint);
    for (const double share : {0.5, 0.95}) {
        const double a = percentile(ours.frames, share);
        const double b = percentile(plain.frames, share);
        std::printf("scroll frame p%.0f over %d wheel steps: grid %.2f ms, QListView %.2f ms, ratio %.2f (target <= 1.5)\n",
                    share * 100, kSteps, a, b, a / std::max(b, 1e-6));
    }
    std::printf("widgets alive under the view at most: grid %d, QListView %d\n", ours.mostWidgets, plain.mostWidgets);

    // A live resize from large tiles to small ones on a list that has fetched nothing yet: the
    // smaller tiles bring new ones into view, which must wait for the end of the resize.
    auto resized = std::make_shared<BenchGrid>(kTiles);
    resized->itemSize = 300;
    resized->viewFactory = Ui::makeWindowListViewFactory();
    auto resizeAsked = std::make_shared<int>(0);
    resized->coverFetch = coverSource(covers.jpegs, resizeAsked);
    QWidget top;
    top.resize(kPage);
    showGrid(*resized, top);
    top.show();
    paintUntil(top, [&](const QImage& frame) { return coversInView(*resized->view->grid, frame); });
    const int before = *resizeAsked;
    int steps = 0;
    for (double size = 295; size >= 100; size -= 5, ++steps) {
        resized->setItemSize(true, size);
        QCoreApplication::processEvents();
        paintOnce(top);
    }
    const int during = *resizeAsked - before;
    resized->setItemSize(false, 100);
    paintUntil(top, [&](const QImage& frame) { return coversInView(*resized->view->grid, frame); });
    std::printf("pictures asked during a live resize of %d steps (300 to 100 points): %d (target 0); "
                "at its end %d for the tiles then in view\n",
                steps, during, *resizeAsked - before - during);

    // The grid at rest with its covers.
    Bench::printWakeupsAtRest(app, restSeconds, "the albums grid shown with its covers");
    resized->destroyView();
    grid->destroyView();
    Dispatch::MainQueue::instance().clear();
    return 0;
}
