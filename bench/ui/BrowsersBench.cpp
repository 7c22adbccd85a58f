// SPDX-License-Identifier: GPL-3.0-or-later
// The folders browser's outline painted for the first time over 10,000 folders (100 open roots
// of 99 sub-folders each), from the model's tree to the first painted frame, beside a plain
// QTreeView over a QStandardItemModel of the same rows opened the same way. Offscreen, with
// the interface font pinned; one run prints the ratio (target <= 1.5).

#include "bench/support/OffscreenRun.h"
#include "presenters/lists/FolderItemsListModel.h"
#include "presenters/lists/ports/FoldersBrowseViewPort.h"
#include "ui/browsers/FoldersBrowserView.h"
#include "ui/kit/Look.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace Corvelane;
using namespace Corvelane::Controller;

// Times two outlines of the same shape up to one painted frame, with new widgets in every
// iteration. The browser's side copies a tree built once, ahead of the timed loop, into a
// BigBrowser, while the plain side builds its items inside the loop. main registers both through
// runOffscreen and then looks up their times by name, so the registered names and the lookups must
// stay equal.
constexpr int kRoots = 100;
constexpr int kChildren = 99;
constexpr QSize kPage(900, 700);

std::vector<FolderTreeItem> bigTree()
{
    std::vector<FolderTreeItem> roots;
    for (int root = 0; root < kRoots; ++root) {
        FolderTreeItem item;
        item.name = "Volume folder " + std::to_string(root);
        item.folderId = FolderLocation("vol-" + std::to_string(root), "");
        item.expanded = true;
        for (int child = 0; child < kChildren; ++child) {
            FolderTreeItem sub;
            sub.name = "Album folder " + std::to_string(child);
            // Child names repeat under every root; the root's deviceUuid in the location is what
            // tells them apart.
            sub.folderId = FolderLocation(item.folderId.deviceUuid, sub.name);
            item.children.push_back(std::move(sub));
        }
        roots.push_back(std::move(item));
    }
    roots.front().childSelected = true;
    return roots;
}

class BigBrowser final : public FolderItemsListModel {
public:
    BigBrowser() : FolderItemsListModel(nullptr, ListModelMode::App, nullptr)
    {
        // Gives no list for any section, so no content list made here adds to the outline's time.
        makeContent = [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; };
    }
    int contentKind() const override { return 49; }
    bool isLocalContent() const override { return true; }
    void reload(bool) override { reloadView(0, false); }
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    double treeViewWidth() const override { return 260; }
    void setTreeViewWidth(double) override {}
    void startObservingLibrary() override {}
    Data::StackSection contentSection() const override { return {}; }
};

void foldersOutline(benchmark::State& state)
{
    const std::vector<FolderTreeItem> tree = bigTree();
    for (auto _ : state) {
        auto model = std::make_shared<BigBrowser>();
        // A copy for each iteration, so every model starts from the same tree; the copying is
        // timed.
        model->tree = tree;
        model->selected = tree.front().folderId;
        auto view = Ui::makeFoldersBrowseView(*model);
        model->foldersView = view;
        QWidget* page = Ui::foldersBrowseWidget(*view);
        page->resize(kPage);
        page->show();
        model->reload(false);
        Corvelane::Bench::paintOnce(*page);
        // Still inside the timed loop, so the figure holds the teardown as well as the first
        // frame. The plain side likewise pays for its destructors.
        model->destroyView();
    }
}

void plainTreeView(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the page, so the page and its tree view are destroyed first and the view
        // never outlives its model. The model owns the appended items and deletes them.
        QStandardItemModel rows;
        for (int root = 0; root < kRoots; ++root) {
            auto* item = new QStandardItem(QStringLiteral("Volume folder %1").arg(root));
            for (int child = 0; child < kChildren; ++child)
                item->appendRow(new QStandardItem(QStringLiteral("Album folder %1").arg(child)));
            rows.appendRow(item);
        }
        QWidget page;
        page.resize(kPage);
        auto* tree = new QTreeView(&page);
        tree->setHeaderHidden(true);
        tree->setModel(&rows);
        tree->setGeometry(0, 0, 260, kPage.height());
        page.show();
        // Has to follow setModel, since a view drops its expanded state when it gets a model.
        tree->expandAll();
        tree->setCurrentIndex(rows.index(0, 0));
        Corvelane::Bench::paintOnce(page);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    auto times = Corvelane::Bench::runOffscreen(argc, argv, [] {
        // Both benchmarks must keep the millisecond unit: the collected times are in the
        // registered unit, and the line printed below calls them ms.
        benchmark::RegisterBenchmark("FirstPaint/foldersOutline", foldersOutline)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FirstPaint/plainTreeView", plainTreeView)->Unit(benchmark::kMillisecond);
    });
    // operator[] yields 0 for a name that did not run, for example under --benchmark_filter, and
    // the check below then prints no ratio and avoids dividing by zero.
    const double ours = times["FirstPaint/foldersOutline"];
    const double plain = times["FirstPaint/plainTreeView"];
    if (ours > 0 && plain > 0)
        std::printf("folders outline of %d nodes: %.1f ms to its first frame, plain QTreeView %.1f ms, ratio %.2f "
                    "(target <= 1.5)\n",
                    kRoots * (kChildren + 1), ours, plain, ours / plain);
    return 0;
}
