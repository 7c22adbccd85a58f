// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's sidebar with 200 playlist shortcuts in My Music:
// - reloadOutline and the first frame painted, beside a plain QTreeView over a
//   QStandardItemModel holding the same sections and entries, opened the same way (target <= 1.5);
// - with a display, the main thread's wakeups over a minute (--wakeup-seconds=N) with the
//   pointer resting on a shortcut row, moved there by xdotool (target: at most 2 a second).
// Run it under xvfb-run (bench/ui/sidebar-search-bench.sh), font pinned; one run prints both.

#include "bench/support/OffscreenRun.h"
#include "bench/support/Wakeups.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "ui/sidebar/SourceListOutline.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
using Controller::SourceListPresenter;
using Data::SourceListItem;

constexpr int kShortcuts = 200;
constexpr QSize kPane(240, 900);

// The sidebar as the program starts it (My Music, Local Library, Radios, Podcasts) with the
// shortcuts pinned to My Music, sorted by name as pinning keeps them.
struct Sidebar {
    std::shared_ptr<Controller::AppController> app =
        Controller::AppController::create(std::make_unique<Testing::RecordingPopupDisplay>(), nullptr);
    std::shared_ptr<SourceListPresenter> presenter;

    Sidebar()
    {
        app->services = std::make_unique<Controller::Services>();
        presenter = SourceListPresenter::create(*app, [] { return nullptr; });
        presenter->setShortcutTargets({});
        app->services->sourceList = presenter;
        presenter->setUp();
        app->addRadioAndPodcastSections();
        auto& myMusic = presenter->entries.at(*Controller::indexOfTopLevelKind(presenter->entries,
                                                                                 Data::SourceListKind::myMusic));
        for (int i = 0; i < kShortcuts; ++i) {
            SourceListItem shortcut;
            char name[32];
            std::snprintf(name, sizeof name, "Playlist %03d", i);
            shortcut.displayName = name;
            shortcut.navItem.name = name;
            shortcut.navItem.viewType = Data::NavViewType::playlistDetails;
            shortcut.navItem.integerId = i + 1;
            shortcut.specialType = Data::SourceListSpecialType::playlistShortcut;
            myMusic.children.insert(myMusic.children.begin() + i, shortcut);
        }
    }
    ~Sidebar()
    {
        app->services.reset();
        presenter.reset();
    }
};

Sidebar& sidebar()
{
    static Sidebar made;
    return made;
}

void sourceListOutline(benchmark::State& state)
{
    auto& presenter = *sidebar().presenter;
    for (auto _ : state) {
        auto outline = std::make_shared<Ui::SourceListOutline>([](const Data::NavItem&) {});
        outline->resize(kPane);
        outline->show();
        // Attaching hands the view its presenter, which reloads the outline.
        presenter.attachView(outline);
        Bench::paintOnce(*outline);
        presenter.attachView(nullptr);
    }
}

void plainTreeView(benchmark::State& state)
{
    const auto& entries = sidebar().presenter->entries;
    for (auto _ : state) {
        QStandardItemModel rows;
        for (const auto& section : entries) {
            auto* item = new QStandardItem(QString::fromStdString(section.displayName));
            for (const auto& entry : section.children)
                item->appendRow(new QStandardItem(QString::fromStdString(entry.displayName)));
            rows.appendRow(item);
        }
        QTreeView view;
        view.setHeaderHidden(true);
        view.setModel(&rows);
        view.resize(kPane);
        view.show();
        for (int row = 0; row < rows.rowCount(); ++row)
            if (entries[std::size_t(row)].expanded) view.setExpanded(rows.index(row, 0), true);
        Bench::paintOnce(view);
    }
}

// Runs the event loop until `done` holds, woken by the events that may make it hold.
template <typename Done>
void waitFor(Done done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void wakeupsOverShortcut(QApplication& app, int seconds)
{
    auto& presenter = *sidebar().presenter;
    auto outline = std::make_shared<Ui::SourceListOutline>([](const Data::NavItem&) {});
    outline->resize(kPane);
    outline->move(0, 0);
    outline->show();
    presenter.attachView(outline);
    waitFor([&] { return outline->windowHandle() && outline->windowHandle()->isExposed(); });
    const std::size_t myMusic = *Controller::indexOfTopLevelKind(presenter.entries, Data::SourceListKind::myMusic);
    const Ui::SourceListRowRef shortcut{myMusic, 0};
    const QPoint at = outline->viewport()->mapToGlobal(outline->rowRect(shortcut).center());
    const std::string move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
    if (std::system(move.c_str()) != 0) {
        std::printf("Wakeups over a shortcut: not measured (xdotool failed)\n");
        presenter.attachView(nullptr);
        return;
    }
    waitFor([&] { return outline->hoveredRow() == shortcut; });
    Bench::printWakeupsAtRest(app, seconds, "the pointer resting on a sidebar shortcut");
    presenter.attachView(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = Bench::wakeupSeconds(argc, argv);
    Bench::runOffscreen(
        argc, argv,
        [] {
            benchmark::RegisterBenchmark("FirstPaint/sourceListOutline", sourceListOutline)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("FirstPaint/plainTreeView", plainTreeView)->Unit(benchmark::kMillisecond);
        },
        [seconds](QApplication& app, const std::map<std::string, double>& times) {
            const double ours = times.count("FirstPaint/sourceListOutline") ? times.at("FirstPaint/sourceListOutline") : 0;
            const double plain = times.count("FirstPaint/plainTreeView") ? times.at("FirstPaint/plainTreeView") : 0;
            if (ours > 0 && plain > 0)
                std::printf("sidebar with %d shortcuts: %.2f ms to reload and paint its first frame, plain QTreeView "
                            "%.2f ms, ratio %.2f (target <= 1.5)\n",
                            kShortcuts, ours, plain, ours / plain);
            std::fflush(stdout);
            if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
                std::printf("Wakeups over a shortcut: not measured (no display; run under xvfb-run)\n");
                return;
            }
            wakeupsOverShortcut(app, seconds);
        });
    return 0;
}
