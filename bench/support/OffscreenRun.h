#pragma once
// The run of an interface benchmark with a main of its own: Qt's offscreen platform, the font
// pinned at 96 dots per inch and the dark look, the benchmarks that `add` registers run once,
// and their times per iteration handed back by name for the ratios the program prints.

#include "bench/support/RunTimes.h"
#include "ui/kit/Look.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <map>
#include <string>

namespace Corvelane::Bench {

template <typename Add>
std::map<std::string, double> runOffscreen(int argc, char** argv, Add add)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    add();
    benchmark::Initialize(&argc, argv);
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    return collector.times;
}

}  // namespace Corvelane::Bench
