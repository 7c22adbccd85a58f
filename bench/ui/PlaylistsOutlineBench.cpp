// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's outline over 2,000 playlists in 200 folders: the tree read from the
// presenter (reloadOutline) and the first frame painted, beside a plain QTreeView over a
// QStandardItemModel holding the same rows opened the same way. Offscreen, with the interface
// font pinned; one run prints the ratio (target <= 1.5).

#include "bench/support/OffscreenRun.h"
#include "controller/app/AppController.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "ui/playlists/PlaylistsOutline.h"

#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using Data::PlaylistType;
using Playlists::PlaylistTreeNode;

constexpr int kFolders = 200;
constexpr int kPerFolder = 10;
constexpr QSize kPanel(260, 700);

// Builds one open group holding the folders, each open with its playlists inside: 1 + 200 + 2,000
// = 2,201 rows. Both benchmarks call it before their timed loop, so making the names and nodes is
// in neither time.
std::vector<PlaylistTreeNode> bigTree()
{
    PlaylistTreeNode group;
    group.name = "Playlists";
    group.type = PlaylistType::sourceGroup;
    group.expanded = true;
    // One counter numbers folders and playlists alike, so no two nodes share a local id: folder 0
    // takes 1 and its playlists 2 to 11, folder 1 takes 12, and the last playlist takes 2200.
    std::int64_t id = 1;
    for (int folder = 0; folder < kFolders; ++folder) {
        PlaylistTreeNode made;
        made.name = "Folder " + std::to_string(folder);
        made.type = PlaylistType::folder;
        made.ref.localId = id++;
        made.expanded = true;
        for (int playlist = 0; playlist < kPerFolder; ++playlist) {
            PlaylistTreeNode entry;
            entry.name = "Playlist " + std::to_string(folder) + "." + std::to_string(playlist);
            entry.ref.localId = id++;
            made.children.push_back(std::move(entry));
        }
        group.children.push_back(std::move(made));
    }
    return {group};
}

// The presenter and its tree are made once and shared by the iterations; a new outline is made in
// each, so every pass starts from an empty widget.
void playlistsOutline(benchmark::State& state)
{
    auto app = Controller::AppController::create(std::make_unique<Testing::RecordingPopupDisplay>(), nullptr);
    auto presenter = Playlists::PlaylistsPanelPresenter::create(*app);
    presenter->roots = bigTree();
    for (auto _ : state) {
        Ui::PlaylistsOutline outline;
        outline.resize(kPanel);
        outline.show();
        outline.setPresenter(presenter);
        Bench::paintOnce(outline);
        // The presenter outlives the outline, which is destroyed at the end of this pass, so the
        // two are parted first. This and the destruction fall inside the timed loop.
        outline.setPresenter({});
    }
}

void plainTreeView(benchmark::State& state)
{
    const auto tree = bigTree();
    for (auto _ : state) {
        // Declared before the view so that it is destroyed after it: QTreeView does not own its
        // model. The items belong to the model once their group is appended.
        QStandardItemModel rows;
        auto* group = new QStandardItem(QString::fromStdString(tree.front().name));
        for (const auto& folder : tree.front().children) {
            auto* item = new QStandardItem(QString::fromStdString(folder.name));
            for (const auto& playlist : folder.children) item->appendRow(new QStandardItem(QString::fromStdString(playlist.name)));
            group->appendRow(item);
        }
        rows.appendRow(group);
        QTreeView view;
        view.setHeaderHidden(true);
        view.setModel(&rows);
        view.resize(kPanel);
        view.show();
        // Opens the group and every folder, matching the expanded flags in bigTree. It has to
        // follow setModel, since it acts on the rows of the current model.
        view.expandAll();
        Bench::paintOnce(view);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    auto times = Corvelane::Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("FirstPaint/playlistsOutline", playlistsOutline)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FirstPaint/plainTreeView", plainTreeView)->Unit(benchmark::kMillisecond);
    });
    // The keys must equal the registered names to the letter.
    const double ours = times["FirstPaint/playlistsOutline"];
    const double plain = times["FirstPaint/plainTreeView"];
    // Prints only when both were timed, which also keeps the division from a zero. The ratio is
    // reported, not enforced: the program returns 0 even above the target.
    if (ours > 0 && plain > 0)
        std::printf("playlists outline of %d playlists in %d folders: %.1f ms to its first frame, plain QTreeView %.1f "
                    "ms, ratio %.2f (target <= 1.5)\n",
                    kFolders * kPerFolder, kFolders, ours, plain, ours / plain);
    return 0;
}
