#include "bench/support/OffscreenRun.h"

#include "bench/support/RunTimes.h"
#include "ui/kit/Look.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace Corvelane::Bench {

std::map<std::string, double> runOffscreen(int argc, char** argv, const std::function<void()>& add)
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
