// The artwork's drawing cost: every registry drawing at its design size, 1x and 2x, into a
// reused image, beside the same picture painted straight with QPainter from paths, pens and
// transformations made once (the cost of rebuilding the paths on every call, which the
// drawings do by design); and a palette accessor after its first use beside reading a plain
// static. One run; the ten slowest drawings and the palette are printed with their ratios
// (targets: drawings at most 1.5 times the prepared painting, the palette at most 1.1 times
// the static). Offscreen; no display needed.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/StyleKit.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane::Artwork;

namespace {

QImage imageFor(const DrawingInfo& row, double scale)
{
    QImage image(int(std::lround(row.designSize.width * scale)), int(std::lround(row.designSize.height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

void drawing(benchmark::State& state, const DrawingInfo* row, double scale)
{
    QImage image = imageFor(*row, scale);
    const Flags flags{true, true, false, true};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        paintIntoImage(image, [&](Canvas& c, double w, double h) { drawRow(*row, c, {0, 0, w, h}, flags); });
        benchmark::DoNotOptimize(image.constBits());
    }
}

void prepared(benchmark::State& state, const DrawingInfo* row, double scale)
{
    QImage image = imageFor(*row, scale);
    RecordingCanvas recording;
    drawRow(*row, recording, {0, 0, row->designSize.width, row->designSize.height}, {true, true, false, true});
    const PreparedPainting painting(recording);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PainterCanvas::beginUpFlipped(painter, row->designSize.height);
        painting.paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

const Colour g_plain{0.525, 0.514, 0.969, 1};

void paletteAccess(benchmark::State& state)
{
    benchmark::DoNotOptimize(StyleKit::highlightBlue());
    for (auto _ : state) {
        const Colour& c = StyleKit::highlightBlue();
        benchmark::DoNotOptimize(c.red);
    }
}

void plainStatic(benchmark::State& state)
{
    for (auto _ : state) {
        const Colour* c = &g_plain;
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(c->red);
    }
}

// Keeps every run's time per iteration, by name, and prints as the console does.
class Collector final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::vector<std::string> names;
    for (const auto& row : drawingRegistry())
        for (const double scale : {1.0, 2.0}) {
            const std::string name = std::string(row.name) + (scale == 1 ? "/1x" : "/2x");
            benchmark::RegisterBenchmark(("Drawing/" + name).c_str(), drawing, &row, scale);
            benchmark::RegisterBenchmark(("Prepared/" + name).c_str(), prepared, &row, scale);
            names.push_back(name);
        }
    benchmark::RegisterBenchmark("Palette/accessor", paletteAccess);
    benchmark::RegisterBenchmark("Palette/plainStatic", plainStatic);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    struct Line {
        std::string name;
        double ours, peer;
    };
    std::vector<Line> lines;
    for (const auto& name : names) {
        const auto a = collector.times.find("Drawing/" + name), b = collector.times.find("Prepared/" + name);
        if (a != collector.times.end() && b != collector.times.end()) lines.push_back({name, a->second, b->second});
    }
    std::sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) { return x.ours > y.ours; });
    std::printf("\nThe ten slowest drawings, beside the same picture from prepared paths (target ratio <= 1.5):\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(10, lines.size()); ++i)
        std::printf("  %-44s ours %9.0f ns  prepared %9.0f ns  ratio %.2f\n", lines[i].name.c_str(), lines[i].ours,
                    lines[i].peer, lines[i].ours / std::max(lines[i].peer, 1e-9));
    double worst = 0;
    for (const auto& l : lines) worst = std::max(worst, l.ours / std::max(l.peer, 1e-9));
    std::printf("  largest ratio over all %zu: %.2f\n", lines.size(), worst);
    const auto pa = collector.times.find("Palette/accessor"), ps = collector.times.find("Palette/plainStatic");
    if (pa != collector.times.end() && ps != collector.times.end())
        std::printf("Palette accessor after first use %.2f ns, plain static %.2f ns, ratio %.2f (target <= 1.1)\n",
                    pa->second, ps->second, pa->second / std::max(ps->second, 1e-9));
    benchmark::Shutdown();
    return 0;
}
