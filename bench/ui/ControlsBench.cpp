// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn controls' cost, in one run with the ratios printed:
// - painting the controls gallery's first 200 controls into a reused image at device pixel ratio
//   1 and 2, beside 100 QPushButtons and 100 QComboBoxes of the Fusion style painted the same way
//   (target: at most 2 times);
// - the QFont objects the theme makes per full repaint once the first has made them (target 0);
// - with the gallery shown and the pointer resting, the main thread's voluntary context switches
//   (its wakeups) over a minute, read from /proc (target: at most 2 a second). Only with a display
//   (run it under xvfb-run); the seconds can be given as --wakeup-seconds=N.
// The font is pinned (QT_FONT_DPI=96, QT_SCALE_FACTOR=1); the paints run offscreen otherwise.

#include "bench/support/PinnedDisplay.h"
#include "bench/support/RunTimes.h"
#include "bench/support/Wakeups.h"
#include "tools/GallerySheet.h"
#include "ui/controls/PopupButtons.h"
#include "ui/kit/Button.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane;

namespace {

constexpr int kControls = 200;

// The gallery's drawn controls, in the sheet's order.
std::vector<QWidget*> drawnControls(QWidget* sheet)
{
    std::vector<QWidget*> out;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        const bool drawn = dynamic_cast<Ui::Button*>(w) || dynamic_cast<Ui::View*>(w) ||
                           dynamic_cast<Ui::PopupButtonBase*>(w) || dynamic_cast<QSlider*>(w);
        if (drawn && w->width() > 0 && int(out.size()) < kControls) out.push_back(w);
    }
    return out;
}

struct Side {
    std::unique_ptr<QWidget> owner;
    std::vector<QWidget*> controls;
};

Side ours()
{
    Gallery::Sheet g = Gallery::buildSheet();
    Side s{std::unique_ptr<QWidget>(g.sheet), {}};
    g.sheet->show();
    s.controls = drawnControls(g.sheet);
    return s;
}

Side fusion()
{
    Side s{std::make_unique<QWidget>(), {}};
    auto* column = new QVBoxLayout(s.owner.get());
    for (int i = 0; i < kControls; ++i) {
        QWidget* w = nullptr;
        if (i % 2 == 0) {
            w = new QPushButton(QStringLiteral("Continue"));
        } else {
            auto* combo = new QComboBox;
            combo->addItems({QStringLiteral("Album artist"), QStringLiteral("Title")});
            w = combo;
        }
        column->addWidget(w);
        s.controls.push_back(w);
    }
    s.owner->show();
    return s;
}

// One full repaint: every control rendered into the image, as a paint event would draw it.
void paintAll(const std::vector<QWidget*>& controls, QImage& image)
{
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (QWidget* w : controls) w->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
}

void repaint(benchmark::State& state, const Side* side, double ratio)
{
    QImage image(int(300 * ratio), int(160 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        paintAll(side->controls, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["controls"] = double(side->controls.size());
}

}  // namespace

int main(int argc, char** argv)
{
    const bool display = Corvelane::Bench::pinDisplay();
    const int seconds = Corvelane::Bench::wakeupSeconds(argc, argv);
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);

    const Side drawn = ours();
    const Side peer = fusion();
    for (const double ratio : {1.0, 2.0}) {
        const std::string suffix = ratio == 1 ? "/1x" : "/2x";
        benchmark::RegisterBenchmark(("Repaint/ours" + suffix).c_str(), repaint, &drawn, ratio);
        benchmark::RegisterBenchmark(("Repaint/fusion" + suffix).c_str(), repaint, &peer, ratio);
    }
    benchmark::Initialize(&argc, argv);
    Corvelane::Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nA full repaint of %zu drawn controls beside %zu Fusion push buttons and combo boxes (target <= 2):\n",
                drawn.controls.size(), peer.controls.size());
    for (const char* suffix : {"/1x", "/2x"}) {
        const auto a = collector.times.find(std::string("Repaint/ours") + suffix);
        const auto b = collector.times.find(std::string("Repaint/fusion") + suffix);
        if (a != collector.times.end() && b != collector.times.end())
            std::printf("  device pixel ratio %s: ours %.0f ns, Fusion %.0f ns, ratio %.2f\n", suffix + 1, a->second,
                        b->second, a->second / std::max(b->second, 1e-9));
    }

    QImage image(300, 160, QImage::Format_ARGB32_Premultiplied);
    paintAll(drawn.controls, image);
    const int before = Ui::themeFontsMade();
    paintAll(drawn.controls, image);
    std::printf("Theme fonts made by a full repaint after the first: %d (target 0)\n", Ui::themeFontsMade() - before);

    if (!display || seconds <= 0) {
        std::printf("Wakeups at rest: not measured (no display; run under xvfb-run)\n");
        benchmark::Shutdown();
        return 0;
    }
    // The gallery shown alone, nothing moving: count the main thread's sleeps and wakeups.
    drawn.owner->hide();
    peer.owner->hide();
    Gallery::Sheet shown = Gallery::buildSheet();
    // The sheet itself holds the keyboard: a text field's blinking caret is the toolkit's timer,
    // not a control's.
    shown.sheet->setFocusPolicy(Qt::StrongFocus);
    shown.sheet->show();
    shown.sheet->setFocus();
    Corvelane::Bench::printWakeupsAtRest(app, seconds, "the gallery at rest");
    delete shown.sheet;
    benchmark::Shutdown();
    return 0;
}
