// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/OffscreenRun.h"

#include "bench/support/PinnedDisplay.h"
#include "bench/support/RunTimes.h"
#include "ui/kit/Look.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace Corvelane::Bench {

// Sets the display variables before QApplication, which reads them as it is constructed, then
// applies the look before add() registers anything. The afterRuns callback gets the application
// while it still lives; the times are returned by value.
std::map<std::string, double> runOffscreen(int argc, char** argv, const std::function<void()>& add,
                                           const AfterRuns& afterRuns)
{
    pinDisplay();
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    add();
    benchmark::Initialize(&argc, argv);
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (afterRuns) afterRuns(app, collector.times);
    return collector.times;
}

void paintOnce(QWidget& widget)
{
    // Declared before the painter, so that painting ends before the image is destroyed.
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
}

}  // namespace Corvelane::Bench
