// SPDX-License-Identifier: GPL-3.0-or-later
// One product tour step over the main window (the step's controls found, the box and popover
// placed, everything repainted) beside one repaint of the same main window. Offscreen, with the
// interface font pinned; one run prints the ratio (target <= 2).

#include "bench/support/OffscreenRun.h"
#include "tests/ui/FakeWindowHost.h"
#include "ui/kit/Look.h"
#include "ui/main/MainWindow.h"
#include "ui/onboarding/OnboardingOverlay.h"
#include "ui/onboarding/ProductTourLayer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;

struct Scene {
    Scene()
    {
        window.buildRootView();
        window.widget()->resize(1280, 800);
        window.show();
        QApplication::processEvents();
        auto* shell = qobject_cast<QMainWindow*>(window.widget());
        Ui::OnboardingLinks links;
        links.host = &host;
        view = Ui::makeOnboardingView(shell->centralWidget(), Ui::OnboardingStart::ProductTour, links, &overlay);
        overlay->press(Controller::OnboardingEvent::next);
        QApplication::processEvents();
    }
    Testing::FakeWindowHost host;
    Ui::MainWindow window{host};
    QPointer<Ui::OnboardingOverlay> overlay;
    std::shared_ptr<Controller::OnboardingView> view;
};

Scene* g_scene = nullptr;

void tourStep(benchmark::State& state)
{
    g_scene->overlay->show();
    int step = 0;
    for (auto _ : state) {
        // The header's chapter: five steps with different controls each time.
        // The placement waits one turn of the queue, then repaints what it moved.
        g_scene->overlay->tour()->showStep(1, step++ % 5);
        QApplication::processEvents();
        QApplication::processEvents();
    }
}

void windowRepaint(benchmark::State& state)
{
    g_scene->overlay->hide();
    QApplication::processEvents();
    for (auto _ : state) {
        g_scene->window.widget()->repaint();
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The scene lives while the application does: made once it exists, gone before it goes.
    std::unique_ptr<Scene> scene;
    Corvelane::Bench::runOffscreen(
        argc, argv,
        [&scene] {
            scene = std::make_unique<Scene>();
            g_scene = scene.get();
            benchmark::RegisterBenchmark("ProductTour/step", tourStep)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("ProductTour/windowRepaint", windowRepaint)->Unit(benchmark::kMicrosecond);
        },
        [&scene](QApplication&, const std::map<std::string, double>& times) {
            const double step = times.count("ProductTour/step") ? times.at("ProductTour/step") : 0;
            const double repaint = times.count("ProductTour/windowRepaint") ? times.at("ProductTour/windowRepaint") : 0;
            if (step > 0 && repaint > 0)
                std::printf("tour step %8.1f us, main window repaint %8.1f us, ratio %.2f (target <= 2)\n", step,
                            repaint, step / repaint);
            g_scene = nullptr;
            scene.reset();
        });
    return 0;
}
