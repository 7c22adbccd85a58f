// SPDX-License-Identifier: GPL-3.0-or-later
// A stacked page of six sections painted whole (header, the six items in their scroll area)
// beside the sum of its six section items each painted alone, at a height that shows every
// section and no more, the two sides in turns. Under the display it is given (xvfb-run), else offscreen,
// with the interface font pinned; one run prints the ratio (target <= 1.2).

#include "bench/support/PinnedDisplay.h"
#include "bench/support/RunTimes.h"
#include "bench/ui/SixSectionPage.h"
#include "ui/kit/Look.h"
#include "ui/pages/StackItem.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStackedWidget>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace Corvelane;

struct Scene {
    QStackedWidget content;
    Bench::LoadedPage page;
    QList<Ui::StackItem*> items;
    Scene()
    {
        page = Bench::loadSixSectionPage(
            [this](QWidget* shown) {
                if (content.indexOf(shown) < 0) content.addWidget(shown);
                content.setCurrentWidget(shown);
            },
            [this] {
                content.resize(900, 1800);
                content.show();
            });
        QApplication::processEvents();
        items = content.currentWidget()->findChildren<Ui::StackItem*>(QStringLiteral("stackItem"));
        // Then just tall enough for the last section, so that the page paints no empty room
        // under its sections that the sections alone would not.
        int bottom = 0;
        for (auto* item : items)
            bottom = std::max(bottom, item->mapTo(content.currentWidget(), QPoint(0, item->height())).y());
        if (bottom > 0) content.resize(content.width(), bottom);
        QApplication::processEvents();
    }
    // The sections wholly inside the shown page.
    int sectionsShown() const
    {
        int shown = 0;
        const QRect page = content.currentWidget()->rect();
        for (auto* item : items)
            if (item->isVisible() && page.contains(QRect(item->mapTo(content.currentWidget(), QPoint()), item->size())))
                ++shown;
        return shown;
    }
};

Scene* g_scene = nullptr;

void paintInto(QWidget& widget, QImage& frame)
{
    QPainter painter(&frame);
    widget.render(&painter);
}

void wholePage(benchmark::State& state)
{
    QWidget& page = *g_scene->content.currentWidget();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintInto(page, frame);
}

void sectionsAlone(benchmark::State& state)
{
    std::vector<QImage> frames;
    for (auto* item : g_scene->items) frames.emplace_back(item->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        for (qsizetype i = 0; i < g_scene->items.size(); ++i) paintInto(*g_scene->items[i], frames[std::size_t(i)]);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool display = Bench::pinDisplay();
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    Scene scene;
    g_scene = &scene;
    std::printf("%lld sections, %d wholly shown in the %d x %d page\n", static_cast<long long>(scene.items.size()),
                scene.sectionsShown(), scene.content.width(), scene.content.height());
    // The two sides take turns, five times each, and the fastest of each side counts: a busy
    // machine then slows one side's run without tilting the ratio.
    constexpr int kTurns = 5;
    for (int turn = 0; turn < kTurns; ++turn) {
        benchmark::RegisterBenchmark(("StackedPage/wholePage/" + std::to_string(turn)).c_str(), wholePage)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("StackedPage/sectionsAlone/" + std::to_string(turn)).c_str(), sectionsAlone)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double whole = 0, alone = 0;
    for (const auto& [name, time] : collector.times) {
        double& side = name.rfind("StackedPage/wholePage/", 0) == 0 ? whole : alone;
        if (side == 0 || time < side) side = time;
    }
    if (whole > 0 && alone > 0)
        std::printf("a stacked page of six sections (%s, fastest of %d turns): %.1f us, its sections painted alone "
                    "%.1f us, ratio %.2f (target <= 1.2)\n",
                    display ? "display" : "offscreen", kTurns, whole, alone, whole / alone);
    g_scene = nullptr;
    return 0;
}
