// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid of 10,000 albums grouped by artist, five albums each, in a 900 x 700 page with
// every cover in view shown: the time to draw one section (its heading and its five tiles with
// their covers) beside the time a change to one album of that section takes to be on screen
// again, through the list's reload (its section reloaded: its covers asked again, decoded and
// that section drawn; target <= 2x the section's drawing) and, as the grid did before, through
// a reload of the whole grid (every cover in view asked again and the page drawn). Medians over
// 30 changes; one run prints the figures (covers are fetched through the list's cache, which
// holds them all after the first paint: what a reload costs is asking, decoding and drawing).

#include "bench/support/PinnedDisplay.h"
#include "bench/ui/AlbumsGridList.h"
#include "bench/ui/GridCovers.h"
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
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using namespace Corvelane::Bench;
using Clock = std::chrono::steady_clock;

constexpr int kAlbums = 10000;
constexpr int kPerArtist = 5;
constexpr int kTileSize = 150;
constexpr int kRuns = 30;
constexpr QSize kPage(900, 700);
// The artist whose section is at the top of the page: its section is 1 + this.
constexpr int kArtist = 40;
// The grid's layout at this size: margin 20, headings 60, one row of 150-point tiles with
// their 70 points of texts and 20 of spacing per section.
constexpr int kSectionTop = 20;
constexpr int kSectionHeight = 60 + kTileSize + 70 + 20;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QImage render(QWidget& widget, const QRect& area)
{
    QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    widget.render(&painter, QPoint(), QRegion(area));
    return frame;
}

// Whether `frame` shows the covers of tiles [first, end).
bool showsCovers(const QImage& frame, std::size_t first, std::size_t end)
{
    const auto codes = codesShown(frame);
    for (std::size_t index = first; index < end; ++index)
        if (!codes.count(int(index % kCodes))) return false;
    return true;
}

// Draws `area` of `widget` until it shows the covers of [first, end), waiting for events
// between the frames; the time spent drawing and handling events, without the looks.
double drawUntil(QWidget& widget, const QRect& area, std::size_t first, std::size_t end)
{
    double spent = 0;
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&gaveUp] { gaveUp = true; });
    guard.start(30000);
    for (;;) {
        const auto start = Clock::now();
        const QImage frame = render(widget, area);
        spent += msSince(start);
        if (showsCovers(frame, first, end)) return spent;
        if (gaveUp) {
            std::printf("the covers never all showed again\n");
            std::exit(1);
        }
        const auto wait = Clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        spent += msSince(wait);
    }
}

// The albums grouped by artist, kPerArtist each.
std::shared_ptr<AlbumsGridList> byArtist()
{
    auto grid = std::make_shared<AlbumsGridList>(kAlbums);
    for (int artist = 0; artist < kAlbums / kPerArtist; ++artist)
        grid->sections.push_back({artist * kPerArtist, (artist + 1) * kPerArtist, "Artist " + std::to_string(artist)});
    return grid;
}

}  // namespace

int main(int argc, char** argv)
{
    pinDisplay();
    QApplication app(argc, argv);
    const auto mainQueue = Ui::driveMainQueueFromEventLoop();
    Ui::applyLook(Ui::Appearance::Dark, false);
    const auto covers = makeCoverJpegs(kAlbums);
    auto asked = std::make_shared<int>(0);
    auto grid = byArtist();
    grid->itemSize = kTileSize;
    grid->viewFactory = Ui::makeWindowListViewFactory();
    grid->coverFetch = coverSource(covers, asked);

    QWidget top;
    top.resize(kPage);
    grid->createView();
    QWidget* widget = Ui::gridViewWidget(*grid->view->grid);
    auto* page = new QScrollArea(&top);
    page->setWidgetResizable(true);
    page->resize(kPage);
    page->setWidget(widget);
    top.show();
    grid->reload(false);
    QCoreApplication::processEvents();
    const int sectionTop = kSectionTop + kArtist * kSectionHeight;
    page->verticalScrollBar()->setValue(sectionTop);
    const std::size_t first = std::size_t(kArtist) * kPerArtist;
    const std::size_t end = first + kPerArtist;
    const QRect section(0, sectionTop, widget->width(), kSectionHeight);
    const QRect pageArea(QPoint(0, 0), kPage);
    const auto inView = grid->view->grid->visibleItemIndexes();
    const auto [lowest, highest] = std::minmax_element(inView.begin(), inView.end());
    drawUntil(top, pageArea, *lowest, *highest + 1);

    // The section drawn with its covers in place.
    std::vector<double> draws;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        render(*widget, section);
        draws.push_back(msSince(start));
    }

    const auto change = [&](int run) {
        grid->items.edit()[first + 2].title = "Album " + std::to_string(first + 2) + (run % 2 ? " (Remastered)" : "");
    };
    // The list's reload after the change: the grid redraws the album's section.
    std::vector<double> partial;
    int askedByPartial = 0;
    for (int run = 0; run < kRuns; ++run) {
        change(run);
        const int before = *asked;
        const auto start = Clock::now();
        grid->reload(false);
        const double reloaded = msSince(start);
        partial.push_back(reloaded + drawUntil(*widget, section, first, end));
        askedByPartial = *asked - before;
    }
    // The whole grid reloaded for the same change, as before: every cover in view again.
    std::vector<double> whole;
    int askedByWhole = 0;
    for (int run = 0; run < kRuns; ++run) {
        change(run);
        const int before = *asked;
        const auto start = Clock::now();
        grid->view->grid->reloadAll();
        const double reloaded = msSince(start);
        whole.push_back(reloaded + drawUntil(top, pageArea, *lowest, *highest + 1));
        askedByWhole = *asked - before;
    }

    const double drawn = median(draws);
    std::printf("albums grid of %d albums in %d sections, %d tiles in view\n", kAlbums,
                int(grid->sections.size()) + 1, int(inView.size()));
    std::printf("one section drawn with its covers: %.2f ms\n", drawn);
    std::printf("a change to one album, its section reloaded: %.2f ms, %d covers fetched, ratio %.2f (target <= 2)\n",
                median(partial), askedByPartial, median(partial) / std::max(drawn, 1e-6));
    std::printf("the same change, the whole grid reloaded: %.2f ms, %d covers fetched, ratio %.2f\n", median(whole),
                askedByWhole, median(whole) / std::max(drawn, 1e-6));
    grid->destroyView();
    Dispatch::MainQueue::instance().clear();
    return 0;
}
