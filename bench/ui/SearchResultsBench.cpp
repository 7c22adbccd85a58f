// SPDX-License-Identifier: GPL-3.0-or-later
// The global search's results page filled for all seven categories: three sources' best
// results, and five rows under each category's header, 45 items in all, laid out and painted
// once, beside one QListView filled with the same 45 texts and painted (target <= 2). Under
// xvfb-run (bench/ui/sidebar-search-bench.sh) or offscreen, font pinned; one run prints the ratio.

#include "bench/support/OffscreenRun.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "tests/ui/SearchResultsFixture.h"
#include "ui/pages/PageView.h"
#include "ui/search/GlobalSearchPage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLayout>
#include <QListView>
#include <QStandardItemModel>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using Controller::GlobalSearchModel;
using Data::SearchResultItem;
using Data::SearchResultType;

constexpr int kItems = 45;

std::vector<SearchResultItem> results(SearchResultType type, Data::ObjectSource source, const std::string& stem)
{
    auto list = Testing::searchResults(type, Ui::GlobalSearchPage::kRowsPerCategory, stem);
    for (auto& result : list) result.objectSource = source;
    return list;
}

// A search model that searches nothing, its results set here, its page made by the window's
// factory and parented as the window's scrolling page parents it.
struct SearchPage {
    std::shared_ptr<GlobalSearchModel> model;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    SearchPage()
    {
        model = std::make_shared<GlobalSearchModel>(nullptr, Controller::ListModelMode::App, "band",
                                                    std::vector<std::uint32_t>{}, GlobalSearchModel::Sources{});
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        page().widget()->setParent(host.get());
        host->show();
        using Data::ObjectSource;
        model->resultTracks = results(SearchResultType::track, ObjectSource::library, "Song");
        model->resultAlbums = results(SearchResultType::album, ObjectSource::library, "Record");
        model->resultArtists = results(SearchResultType::artist, ObjectSource::library, "Artist");
        model->resultComposers = results(SearchResultType::artist, ObjectSource::library, "Composer");
        for (auto& composer : model->resultComposers) composer.artistIsComposer = true;
        model->resultPlaylists = results(SearchResultType::playlist, ObjectSource::library, "Mix");
        model->resultRadios = results(SearchResultType::album, ObjectSource::radio, "Station");
        model->resultPodcasts = results(SearchResultType::album, ObjectSource::podcast, "Show");
        model->topResults[2000] = model->resultTracks.front();
        model->topResults[3000] = model->resultRadios.front();
        model->topResults[6000] = model->resultAlbums.front();
    }
    ~SearchPage()
    {
        model->destroyView();
        host.reset();
    }
    Ui::GlobalSearchPage& page() const { return dynamic_cast<Ui::GlobalSearchPage&>(*model->view()); }

    // The texts of what the page shows: the best results, then each category's title and rows.
    std::vector<QString> texts() const
    {
        std::vector<QString> shown;
        for (const auto& [root, result] : model->topResults) shown.push_back(QString::fromStdString(result.title));
        for (const auto* category : {&model->resultTracks, &model->resultAlbums, &model->resultArtists,
                                     &model->resultComposers, &model->resultPlaylists, &model->resultRadios,
                                     &model->resultPodcasts}) {
            shown.push_back(QStringLiteral("CATEGORY"));
            for (const auto& result : *category) shown.push_back(QString::fromStdString(result.title));
        }
        return shown;
    }
};

void resultsPage(benchmark::State& state)
{
    SearchPage search;
    QWidget& widget = *search.page().widget();
    for (auto _ : state) {
        search.model->reloadView(0, false);
        // The cells replaced go on the next turn of the event loop.
        QCoreApplication::processEvents();
        widget.layout()->activate();
        widget.resize(widget.sizeHint());
        Bench::paintOnce(widget);
    }
    std::size_t shown = search.page().cells(Controller::SearchResultCategory::topResults).size();
    for (const auto category : search.page().activeCategories())
        shown += 1 + search.page().cells(category).size();
    if (int(shown) != kItems) state.SkipWithError("the page does not show the 45 items");
}

void plainListView(benchmark::State& state)
{
    const std::vector<QString> texts = SearchPage().texts();
    QListView view;
    view.resize(580, 20 * kItems);
    view.show();
    for (auto _ : state) {
        auto rows = std::make_unique<QStandardItemModel>();
        for (const auto& text : texts) rows->appendRow(new QStandardItem(text));
        view.setModel(rows.get());
        // As the page's turn of the event loop: the view is shown, so it paints there too.
        QCoreApplication::processEvents();
        Bench::paintOnce(view);
        view.setModel(nullptr);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const auto times = Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("Filled/resultsPage", resultsPage)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Filled/plainListView", plainListView)->Unit(benchmark::kMillisecond);
    });
    const auto time = [&](const char* name) { return times.count(name) ? times.at(name) : 0.0; };
    const double ours = time("Filled/resultsPage"), plain = time("Filled/plainListView");
    if (ours > 0 && plain > 0)
        std::printf("results page of 7 categories (%d items): %.2f ms filled and painted, one QListView of the same "
                    "items %.2f ms, ratio %.2f (target <= 2)\n",
                    kItems, ours, plain, ours / plain);
    return 0;
}
