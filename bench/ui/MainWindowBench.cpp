// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's first frame: the window made, its root view built, shown and painted, with
// the playlists panel docked left, the filters editor docked right and a start page of six
// sections in the content, beside the bare window (root view only, no panel, no page) made
// and painted the same way (target: at most 50 ms more). Then a progress popup over the
// window updated ten times a second: the layout requests each update causes (target 0).
// Under the display it is given (xvfb-run), else offscreen, with the interface font pinned.
//   cvl_bench_ui_window [--progress-updates=N] [benchmark options]

#include "bench/support/OffscreenRun.h"
#include "bench/support/PinnedDisplay.h"
#include "bench/support/RunTimes.h"
#include "bench/ui/SixSectionPage.h"
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/ui/FakeWindowHost.h"
#include "ui/filters/FiltersEditorPanel.h"
#include "ui/kit/Look.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PopupView.h"
#include "ui/main/SidePanelHost.h"
#include "ui/pages/PageView.h"
#include "ui/playlists/PlaylistsOutline.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;

constexpr QSize kWindow(1280, 800);

std::vector<Playlists::PlaylistTreeNode> playlistsTree()
{
    Playlists::PlaylistTreeNode group;
    group.name = "Playlists";
    group.type = Data::PlaylistType::sourceGroup;
    group.expanded = true;
    for (int n = 0; n < 30; ++n) {
        Playlists::PlaylistTreeNode entry;
        entry.name = "Playlist " + std::to_string(n);
        entry.ref.localId = n + 1;
        group.children.push_back(std::move(entry));
    }
    return {group};
}

struct Shared {
    std::shared_ptr<Controller::AppController> app =
        Controller::AppController::create(std::make_unique<Testing::RecordingPopupDisplay>(), nullptr);
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> playlists = Playlists::PlaylistsPanelPresenter::create(*app);
    std::shared_ptr<Controller::FiltersEditorPresenter> filters;
    Shared()
    {
        playlists->roots = playlistsTree();
        Controller::FiltersEditorPresenter::Host host;
        host.fileTypes = {"FLAC", "MP3"};
        host.currentPage = [] { return std::shared_ptr<Controller::StackPage>(); };
        filters = std::make_shared<Controller::FiltersEditorPresenter>(host);
    }
};

Shared* g_shared = nullptr;

// The window with its root view, at the benchmark's size, not yet shown.
struct Window {
    Window()
    {
        window.buildRootView();
        window.widget()->resize(kWindow);
    }
    Testing::FakeWindowHost host;
    Ui::MainWindow window{host};
};

void bareWindow(benchmark::State& state)
{
    for (auto _ : state) {
        Window shown;
        shown.window.show();
        QApplication::processEvents();
        Bench::paintOnce(*shown.window.widget());
    }
}

void dockedWindow(benchmark::State& state)
{
    for (auto _ : state) {
        Window shown;
        Ui::MainWindow& window = shown.window;
        // The panels as the program docks them from their stored placements.
        auto* outline = new Ui::PlaylistsOutline;
        window.setPanelContent(Ui::SidePanel::playlists, outline);
        g_shared->playlists->attachView(
            std::shared_ptr<Playlists::PlaylistsPanelView>(outline, [](Playlists::PlaylistsPanelView*) {}));
        outline->setPresenter(g_shared->playlists);
        auto filters = Ui::makeFiltersEditorPanel(window.widget(), {g_shared->filters, {"FLAC", "MP3"}, [] {}, [] {
                                                      return std::shared_ptr<Controller::StackPage>();
                                                  }, {}});
        window.sidePanels()->setPanel(Ui::SidePanel::filters, filters->widget());
        const std::weak_ptr<Ui::FiltersEditorPanelView> shownFilters = filters;
        g_shared->filters->onReloadView = [shownFilters](bool, bool, bool keepValuesPopup) {
            if (const auto view = shownFilters.lock()) view->reloadView(keepValuesPopup);
        };
        filters->setPanelDocking(Ui::kPanelDockedRight);
        window.sidePanels()->place(Ui::SidePanel::playlists, Ui::kPanelDockedLeft);
        window.sidePanels()->place(Ui::SidePanel::filters, Ui::kPanelDockedRight);
        g_shared->filters->reload();
        // The start page loaded into the content.
        const auto page = Bench::loadSixSectionPage([&window](QWidget* shown) { window.showPage(shown); },
                                                    [&window] { window.show(); });
        QApplication::processEvents();
        Bench::paintOnce(*window.widget());
        g_shared->playlists->attachView({});
        outline->setPresenter({});
    }
}

// Counts the layout requests delivered anywhere in the program.
class LayoutRequests final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// A progress popup over the window, its bar moved and its line rewritten ten times a
// second, each update's posted events delivered before the next.
void progressLayouts(int updates)
{
    Window shown;
    Ui::MainWindow& window = shown.window;
    window.show();
    QApplication::processEvents();
    auto popup = Controller::ModalPopupPresenter::create(*g_shared->app);
    popup->type = Controller::ModalPopupType::progressOperation;
    popup->title = "Analysing the library";
    popup->progressTotal = std::uint32_t(updates);
    popup->progressText = "Starting";
    popup->buttons = {"Stop"};
    Ui::PopupView view(window.popupLayer(), popup, [](int) {});
    window.popupLayer()->show();
    view.place();
    QApplication::processEvents();
    LayoutRequests requests;
    qApp->installEventFilter(&requests);
    int done = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++done;
        popup->progressCurrent = std::uint32_t(done);
        popup->progressText = "Track " + std::to_string(done) + " of " + std::to_string(updates);
        view.updateProgress();
        if (done == updates) loop.quit();
    });
    tick.start();
    loop.exec();
    QApplication::processEvents();
    qApp->removeEventFilter(&requests);
    std::printf("a progress popup updated 10 times a second: %d layout requests over %d updates, %.2f per update "
                "(target 0)\n",
                requests.count, updates, double(requests.count) / updates);
}

int progressUpdates(int& argc, char** argv)
{
    int updates = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--progress-updates=", 19) == 0) {
            updates = std::max(1, std::atoi(argv[i] + 19));
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    return updates;
}

}  // namespace

int main(int argc, char** argv)
{
    const int updates = progressUpdates(argc, argv);
    const bool display = Bench::pinDisplay();
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    Shared shared;
    g_shared = &shared;
    benchmark::RegisterBenchmark("WindowFirstPaint/bare", bareWindow)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WindowFirstPaint/panelsDockedAndStartPage", dockedWindow)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double bare = collector.times["WindowFirstPaint/bare"];
    const double docked = collector.times["WindowFirstPaint/panelsDockedAndStartPage"];
    if (bare > 0 && docked > 0)
        std::printf("main window first paint (%s): panels docked and the start page %.2f ms, bare window %.2f ms, "
                    "%.2f ms more, ratio %.2f (target: at most 50 ms more)\n",
                    display ? "display" : "offscreen", docked, bare, docked - bare, docked / bare);
    progressLayouts(updates);
    g_shared = nullptr;
    return 0;
}
