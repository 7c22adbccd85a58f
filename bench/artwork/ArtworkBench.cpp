// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork's drawing cost: every registry drawing at its design size, 1x and 2x, into a
// reused image, beside the same picture painted straight with QPainter from paths, pens and
// transformations made once (the cost of rebuilding the paths on every call, which the
// drawings do by design); and a palette accessor after its first use beside reading a plain
// static. One run; the ten slowest drawings and the palette are printed with their ratios
// (targets: drawings at most 1.5 times the prepared painting, the palette at most 1.1 times
// the static). Beside them: a push button with a 20-character title at 2x against the same face
// from prepared paths and QPainter::drawText of the title in the same rectangle (at most 1.5),
// and a track list's frame of 40 rows of row glyphs and H D badges at 2x (under 2 ms); the MQA
// emblem and the wordmark at 2x (under 0.2 ms each) and the lettering tables' first use (under
// 1 ms: they are constant data, turned into paths on the first drawing).
// Offscreen; no display needed.

#include "bench/support/RunTimes.h"
#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/draw/Text.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/Lettering.h"
#include "artwork/stylekit/StyleKit.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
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

constexpr const char* kTitle = "Connect to a service";  // 20 characters

void titledFace(benchmark::State& state)
{
    const DrawingInfo& row = *findDrawing("drawPushButton");
    QImage image = imageFor(row, 2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        paintIntoImage(image, [&](Canvas& c, double w, double h) { drawRow(row, c, {0, 0, w, h}, {true, true}, kTitle); });
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same picture by hand: the face's paths made once, the title drawn by the toolkit in the
// text rectangle the face clips to, in the same font.
void titledFacePeer(benchmark::State& state)
{
    const DrawingInfo& row = *findDrawing("drawPushButton");
    QImage image = imageFor(row, 2);
    RecordingCanvas recording;
    drawRow(row, recording, {0, 0, row.designSize.width, row.designSize.height}, {true, true}, kTitle);
    const PreparedPainting face(recording);
    const auto texts = recording.callsOf(RecordingCanvas::Kind::text);
    const Rect t = recording.callsOf(RecordingCanvas::Kind::clip).front().rect;
    const Rect d = texts.front().rect;
    QFont font(QString::fromStdString(texts.front().font.family));
    font.setPixelSize(int(texts.front().font.size));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QString title = QString::fromLatin1(kTitle);
    const double h = row.designSize.height;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        PainterCanvas::beginUpFlipped(painter, h);
        face.paint(painter);
        painter.resetTransform();
        painter.setClipRect(QRectF(t.x, h - t.maxY(), t.width, t.height));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(d.x, h - d.maxY(), d.width, d.height), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         title);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// One frame of a track list: 40 rows of 24 points, each with its three row buttons and a badge.
void trackListFrame(benchmark::State& state)
{
    const DrawingInfo* glyphs[] = {findDrawing("drawPlayTrackOverlay"), findDrawing("drawFavoriteTrackOverlay"),
                                   findDrawing("drawMoreTrackOverlay")};
    const DrawingInfo& badge = *findDrawing("drawHiResLogo");
    QImage image(2 * 600, 2 * 40 * 24, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        paintIntoImage(image, [&](Canvas& c, double, double) {
            for (int i = 0; i < 40; ++i) {
                const double y = i * 24 + 2;
                for (int k = 0; k < 3; ++k) drawRow(*glyphs[k], c, {400.0 + 24 * k, y, 20, 20}, {true, true, false, i == 3});
                drawRow(badge, c, {500, y + 3, 14, 14}, {true, true});
            }
        });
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

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // Before anything else touches them: the lettered marks' outlines made into paths once.
    double letteringFirstUse = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        Path p;
        for (const auto* mark : {&Lettering::kWordmark, &Lettering::kBetaLogo, &Lettering::kSignalAuditWordmark,
                                 &Lettering::kMqaLetters})
            Lettering::appendMark(p, {0, 0, 100, 20}, *mark);
        benchmark::DoNotOptimize(p.elements().data());
        letteringFirstUse = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::vector<std::string> names;
    for (const auto& row : drawingRegistry())
        for (const double scale : {1.0, 2.0}) {
            const std::string name = std::string(row.name) + (scale == 1 ? "/1x" : "/2x");
            benchmark::RegisterBenchmark(("Drawing/" + name).c_str(), drawing, &row, scale);
            benchmark::RegisterBenchmark(("Prepared/" + name).c_str(), prepared, &row, scale);
            names.push_back(name);
        }
    benchmark::RegisterBenchmark("Titled/pushButton2x", titledFace);
    benchmark::RegisterBenchmark("Titled/preparedFaceAndDrawText2x", titledFacePeer);
    benchmark::RegisterBenchmark("TrackList/40rows2x", trackListFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Palette/accessor", paletteAccess);
    benchmark::RegisterBenchmark("Palette/plainStatic", plainStatic);
    benchmark::Initialize(&argc, argv);
    Corvelane::Bench::RunTimes collector;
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
    const auto ta = collector.times.find("Titled/pushButton2x"), tb = collector.times.find("Titled/preparedFaceAndDrawText2x");
    if (ta != collector.times.end() && tb != collector.times.end())
        std::printf("Push button with a 20-character title at 2x %.0f ns, prepared face and drawText %.0f ns, ratio %.2f "
                    "(target <= 1.5)\n",
                    ta->second, tb->second, ta->second / std::max(tb->second, 1e-9));
    const auto tl = collector.times.find("TrackList/40rows2x");
    if (tl != collector.times.end())
        std::printf("Track list frame, 40 rows of row glyphs and badges at 2x: %.3f ms (target < 2 ms)\n", tl->second);
    for (const char* mark : {"drawMqaSmallLogoBlack", "drawMqaLogo", "drawCorvelaneLogo"}) {
        const auto t = collector.times.find(std::string("Drawing/") + mark + "/2x");
        if (t != collector.times.end()) std::printf("%s at 2x: %.3f ms (target < 0.2 ms)\n", mark, t->second / 1e6);
    }
    std::printf("Lettering tables at first use, all four marks: %.3f ms (target < 1 ms)\n", letteringFirstUse);
    benchmark::Shutdown();
    return 0;
}
