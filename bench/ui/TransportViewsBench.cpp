// SPDX-License-Identifier: GPL-3.0-or-later
// One position report on the transport bar and on the mini player's technical page, written
// through the real bridge and painted (the slider's repaint included), beside setting the same
// two texts on plain labels and painting them. Offscreen, with the interface font pinned; one
// run prints the ratios (target <= 3, each report under 1 ms) and the layout requests a report
// causes (target 0). Also the view writes of one second of play: ten notices, one set of texts.

#include "bench/support/OffscreenRun.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/playback/TransportView.h"
#include "ui/kit/Look.h"
#include "ui/player/MiniPlayerTechPage.h"
#include "ui/player/TransportBar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using namespace Corvelane;

// Counts the layout requests of a widget and its children.
struct LayoutCounter final : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++requests;
        return false;
    }
    void watch(QWidget* root)
    {
        root->installEventFilter(this);
        for (auto* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    long requests = 0;
};

std::map<std::string, double> g_layoutsPerReport;

template <class View>
void positionReport(benchmark::State& state, const char* name)
{
    View view(nullptr);
    view.resize(1280, 600);
    view.show();
    Controller::TransportBarBridge bridge(std::shared_ptr<Controller::TransportView>(&view, [](Controller::TransportView*) {}));
    bridge.viewState.frameRate = 44100;
    bridge.setTransportEnabled(63);
    bridge.setPlayState(1);
    bridge.setDuration(44100ull * 3600, 3600);
    bridge.setPosition(0);
    QApplication::processEvents();
    LayoutCounter counter;
    counter.watch(&view);
    std::uint64_t frame = 0;
    long reports = 0;
    for (auto _ : state) {
        // A whole second each time: both texts change, as at every second of play.
        frame += 44100;
        bridge.setPosition(frame);
        // What the report marked for repainting is painted, as the event loop would.
        QApplication::processEvents();
        ++reports;
    }
    g_layoutsPerReport[name] = double(counter.requests) / double(reports);
    state.counters["layouts/report"] = g_layoutsPerReport[name];
}

void barReport(benchmark::State& state)
{
    positionReport<Ui::TransportBar>(state, "bar");
}

void techPageReport(benchmark::State& state)
{
    positionReport<Ui::MiniPlayerTechPage>(state, "tech");
}

void plainLabels(benchmark::State& state)
{
    QWidget box;
    auto* row = new QHBoxLayout(&box);
    auto* position = new QLabel(QStringLiteral("00:00"), &box);
    auto* duration = new QLabel(QStringLiteral("-60:00"), &box);
    position->setMinimumWidth(48);
    duration->setMinimumWidth(56);
    row->addWidget(position);
    row->addWidget(duration);
    box.show();
    QApplication::processEvents();
    int second = 0;
    for (auto _ : state) {
        ++second;
        position->setText(QString::asprintf("%02d:%02d", second / 60 % 100, second % 60));
        duration->setText(QString::asprintf("-%02d:%02d", (3600 - second) / 60 % 100, (3600 - second) % 60));
        QApplication::processEvents();
    }
}

// What reaches the view in one second of play: ten engine notices.
struct CountingView final : Controller::TransportView {
    void setPositionText(const std::string&) override { ++texts; }
    void setDurationText(const std::string&) override { ++texts; }
    void setSliderValue(double) override { ++slider; }
    long texts = 0, slider = 0;
};

}  // namespace

// The figures are printed while the application still lives: the bridge's counting run needs it.
void printFigures(const std::map<std::string, double>& times)
{
    const auto t = [&](const char* name) {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    };
    const double plain = t("PositionReport/plainLabels");
    for (const char* view : {"transportBar", "technicalPage"}) {
        const double ours = t((std::string("PositionReport/") + view).c_str());
        if (plain > 0 && ours > 0)
            std::printf("%-14s %8.1f us per report, plain labels %8.1f us, ratio %.2f (target <= 3, under 1000 us)\n",
                        view, ours, plain, ours / plain);
    }
    for (const auto& [view, layouts] : g_layoutsPerReport)
        std::printf("%-14s %.2f layout requests per report (target 0)\n", view.c_str(), layouts);

    auto counting = std::make_shared<CountingView>();
    Controller::TransportBarBridge bridge(counting);
    bridge.viewState.frameRate = 44100;
    bridge.setDuration(44100ull * 60, 60);
    counting->texts = counting->slider = 0;
    for (int notice = 0; notice < 10; ++notice) bridge.setPosition(44100ull * 5 + 4410ull * notice);
    std::printf("one second of play, ten notices: %ld text writes (one set: at most 2), %ld slider moves\n", counting->texts,
                counting->slider);
}

int main(int argc, char** argv)
{
    Corvelane::Bench::runOffscreen(
        argc, argv,
        [] {
            benchmark::RegisterBenchmark("PositionReport/transportBar", barReport)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("PositionReport/technicalPage", techPageReport)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("PositionReport/plainLabels", plainLabels)->Unit(benchmark::kMicrosecond);
        },
        [](QApplication&, const std::map<std::string, double>& times) { printFigures(times); });
    return 0;
}
