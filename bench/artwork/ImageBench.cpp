// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork's images: the tall Qobuz logo at the service popup's 186 x 150 at 2x (target under
// 2 ms), building a named image (allocation only, under 1 us), drawing a cached image beside
// QPainter::drawImage of a plain QImage of the same pixels (ratio at most 1.2) and an image
// rendered anew each time (reported), and one frame of an album grid of 60 tiles, each with the
// missing cover, a badge and a hover overlay, drawn from their images at 2x (under 2 ms).
// One run; the ratios are printed. Offscreen; no display needed.

#include "bench/support/RunTimes.h"
#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/ImageBuilders.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Corvelane::Artwork;

namespace {

constexpr double kPopupWidth = 150 * 515.0 / 416.0;

void qobuzTallAtThePopupsSize(benchmark::State& state)
{
    const DrawingInfo& row = *findDrawing("drawQobuzLogoTall");
    QImage image(int(kPopupWidth * 2 + 0.5), 300, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        paintIntoImage(image, [&](Canvas& c, double w, double h) { drawRow(row, c, {0, 0, w, h}, {true, true}); });
        benchmark::DoNotOptimize(image.constBits());
    }
}

void buildingAnImage(benchmark::State& state)
{
    for (auto _ : state) {
        Image image = imageNamed("QobuzLogoTall", kPopupWidth, 150, {true, true});
        benchmark::DoNotOptimize(image);
    }
}

// The image drawn at 2x into a destination of its size, its rendering kept from the first draw.
void cachedImage(benchmark::State& state)
{
    const Image image = imageNamed("AlbumMissingCover", 150, 150, {true, true});
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRectF(0, 0, 150, 150), renderedImage(image, 2));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void plainImage(benchmark::State& state)
{
    const QImage pixels = renderedImage(imageNamed("AlbumMissingCover", 150, 150, {true, true}), 2);
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRectF(0, 0, 150, 150), pixels);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void uncachedImage(benchmark::State& state)
{
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        const Image image = imageNamed("AlbumMissingCover", 150, 150, {true, true});
        QPainter painter(&target);
        painter.drawImage(QRectF(0, 0, 150, 150), renderedImage(image, 2));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Ten tiles across, six down, of 150 points: the cover, a badge and the hover veil on each.
void albumGridFrame(benchmark::State& state)
{
    const Image cover = imageNamed("AlbumMissingCover", 150, 150, {true, true});
    const Image badge = imageNamed("HiResLogo", 28, 14, {true, true});
    const Image veil = imageNamed("AlbumOverlay", 150, 150, {true, true});
    QImage frame(2 * 10 * 160, 2 * 6 * 160, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::transparent);
    // The tiles cover what the frame before left: no clearing between frames.
    for (auto _ : state) {
        QPainter painter(&frame);
        for (int i = 0; i < 60; ++i) {
            const double x = (i % 10) * 160.0, y = (i / 10) * 160.0;
            painter.drawImage(QRectF(x, y, 150, 150), renderedImage(cover, 2));
            painter.drawImage(QRectF(x + 116, y + 4, 28, 14), renderedImage(badge, 2));
            painter.drawImage(QRectF(x, y, 150, 150), renderedImage(veil, 2));
        }
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("Logo/qobuzTall186x150at2x", qobuzTallAtThePopupsSize)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Image/build", buildingAnImage);
    benchmark::RegisterBenchmark("Image/cached", cachedImage);
    benchmark::RegisterBenchmark("Image/plainQImage", plainImage);
    benchmark::RegisterBenchmark("Image/uncached", uncachedImage);
    benchmark::RegisterBenchmark("Grid/60tilesAt2x", albumGridFrame)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Corvelane::Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto time = [&](const char* name) {
        const auto found = collector.times.find(name);
        return found == collector.times.end() ? -1.0 : found->second;
    };
    std::printf("\nQobuz tall logo at 186 x 150, 2x: %.3f ms (target < 2 ms)\n", time("Logo/qobuzTall186x150at2x"));
    std::printf("Building an image: %.1f ns (target < 1000 ns)\n", time("Image/build"));
    const double cached = time("Image/cached"), plain = time("Image/plainQImage"), uncached = time("Image/uncached");
    std::printf("Cached image %.0f ns, plain QImage %.0f ns, ratio %.2f (target <= 1.2); uncached %.0f ns, ratio %.2f\n", cached,
                plain, cached / plain, uncached, uncached / plain);
    std::printf("Album grid frame, 60 tiles with cover, badge and veil at 2x: %.3f ms (target < 2 ms)\n",
                time("Grid/60tilesAt2x"));
    benchmark::Shutdown();
    return 0;
}
