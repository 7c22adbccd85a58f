// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid over 10,000 tiles opened in a 900 x 700 page, model to first painted frame,
// without a screen reader and with one attached: under a session bus and the accessibility bus
// (grid-accessibility-bench.sh) the toolkit's bridge is on, and after each opening the reader
// looks at the window as a reader does when a page appears: every widget's interface, name and
// role, the grid's number of items, the item with the keyboard and the items that show, found by
// their place on the screen. The grid makes an item's interface only when it is asked for, so
// the reader's look costs the shown items, not the 10,000 (target ratio <= 1.2). One run prints
// the ratio, and whether the toolkit reported its accessibility active.

#include "bench/support/OffscreenRun.h"
#include "bench/ui/AlbumsGridList.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "ui/grids/GridView.h"
#include "ui/pages/PageView.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
using namespace Corvelane::Controller;

constexpr int kTiles = 10000;
constexpr QSize kPage(900, 700);


// What a reader reads of the window once a page shows; the number of texts it read.
int readerLooks(QWidget& window)
{
    int read = 0;
    std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&window)};
    while (!todo.empty()) {
        QAccessibleInterface* at = todo.back();
        todo.pop_back();
        if (!at) continue;
        read += at->text(QAccessible::Name).size() > 0 ? 1 : 0;
        (void)at->role();
        (void)at->state();
        if (at->role() == QAccessible::List) {
            // The items: how many, the one with the keyboard, and those under the page's view.
            (void)at->childCount();
            if (QAccessibleInterface* focus = at->focusChild()) read += focus->text(QAccessible::Name).size() > 0;
            const QRect shown = window.geometry();
            for (int y = shown.top() + 40; y < shown.bottom(); y += 170)
                for (int x = shown.left() + 60; x < shown.right(); x += 170)
                    if (QAccessibleInterface* item = at->childAt(x, y); item && item->object() == nullptr)
                        read += item->text(QAccessible::Name).size() > 0;
            continue;
        }
        for (int index = 0; index < at->childCount(); ++index) todo.push_back(at->child(index));
    }
    return read;
}

bool g_bridgeOn = false;

void openGrid(benchmark::State& state, bool reader)
{
    // With a reader the toolkit's accessibility is active: every change of the window is an
    // event the bridge hands on, as it is while a reader runs.
    QAccessible::setActive(reader);
    if (reader) g_bridgeOn = QAccessible::isActive();
    int read = 0;
    for (auto _ : state) {
        Bench::AlbumsGridList model(kTiles);
        model.itemSize = 150;
        model.viewFactory = Ui::makeWindowListViewFactory();
        QWidget window;
        window.resize(kPage);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new QScrollArea(&window);
        page->setWidgetResizable(true);
        column->addWidget(page);
        model.createView();
        QWidget* grid = Ui::gridViewWidget(*model.view->grid);
        page->setWidget(grid);
        window.show();
        model.view->grid->reloadAll();
        QApplication::processEvents();
        Bench::paintOnce(window);
        if (reader) read += readerLooks(window);
        benchmark::DoNotOptimize(read);
        model.destroyView();
    }
    state.counters["texts read"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
    QAccessible::setActive(false);
}

}  // namespace

int main(int argc, char** argv)
{
    bool bridge = false;
    const auto times = Bench::runOffscreen(
        argc, argv,
        [] {
            // The bridge joins the accessibility bus once the bus has answered.
            QElapsedTimer waited;
            waited.start();
            while (std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") && !QAccessible::isActive() && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            benchmark::RegisterBenchmark("GridOpen/withoutReader", [](benchmark::State& s) { openGrid(s, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("GridOpen/withReader", [](benchmark::State& s) { openGrid(s, true); })
                ->Unit(benchmark::kMillisecond);
        },
        [&bridge](QApplication&, const std::map<std::string, double>&) { bridge = g_bridgeOn; });
    const auto without = times.find("GridOpen/withoutReader");
    const auto with = times.find("GridOpen/withReader");
    if (without == times.end() || with == times.end() || without->second <= 0) return 1;
    std::printf("accessibility bridge %s; opening a %d-album grid with a reader / without: %.2f (target <= 1.2)\n",
                bridge ? "on" : "off", kTiles, with->second / without->second);
    return 0;
}
