// SPDX-License-Identifier: GPL-3.0-or-later
// The filter values popup's list at each keystroke over a column of 50,000 names: the search
// typed letter by letter, then taken back, each step narrowing (or widening) the list and
// painting one frame of it. Ours is the popup's list model under a QListView; beside it a
// QSortFilterProxyModel with a fixed-string filter over a QStringListModel of the same names,
// and a QListWidget rebuilt at each keystroke as the popup once did. Offscreen, with the
// interface font pinned; one run prints the times per keystroke and the ratio to the proxy
// model (target <= 1.5, and under 16 ms).

#include "bench/support/OffscreenRun.h"
#include "ui/filters/FilterValuesModel.h"
#include "tests/ui/FilterColumnFixture.h"

#include <benchmark/benchmark.h>

#include <QListView>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;

constexpr int kNames = 50000;
constexpr QSize kPopup(220, 400);
// Typed one letter at a time, then taken back the same way.
const std::vector<std::string> kKeystrokes = {"p", "pr", "pro", "prog", "progr", "prog", "pro", "pr", "p", ""};

std::vector<std::string> names()
{
    const char* words[] = {"Progressive", "Rock", "Jazz", "Blues", "Folk", "Ambient", "Soul", "Punk"};
    std::vector<std::string> made;
    made.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        made.push_back(std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " artist " + std::to_string(i));
    return made;
}

void popupModel(benchmark::State& state)
{
    const auto values = Testing::filterColumnOf(names());
    Ui::FilterValuesModel model;
    model.setColumn(values);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(kPopup);
    view.show();
    for (auto _ : state)
        for (const auto& typed : kKeystrokes) {
            model.setSearch(typed);
            Bench::paintOnce(view);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kKeystrokes.size()));
}

void proxyModel(benchmark::State& state)
{
    QStringList all;
    all.append(QStringLiteral("All"));
    for (const auto& name : names()) all.append(QString::fromStdString(name));
    QStringListModel source(all);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&proxy);
    view.resize(kPopup);
    view.show();
    for (auto _ : state)
        for (const auto& typed : kKeystrokes) {
            proxy.setFilterFixedString(QString::fromStdString(typed));
            Bench::paintOnce(view);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kKeystrokes.size()));
}

void rebuiltListWidget(benchmark::State& state)
{
    const auto values = Testing::filterColumnOf(names());
    QListWidget view;
    view.resize(kPopup);
    view.show();
    for (auto _ : state)
        for (const auto& typed : kKeystrokes) {
            view.clear();
            Ui::FilterValuesModel matching;
            matching.setColumn(values);
            matching.setSearch(typed);
            for (const std::size_t index : matching.shown()) {
                auto* item = new QListWidgetItem(QString::fromStdString(values.values[index].name), &view);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                item->setSizeHint(QSize(0, 17));
            }
            Bench::paintOnce(view);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kKeystrokes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    auto times = Corvelane::Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("Keystrokes/popupModel", popupModel)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Keystrokes/proxyModel", proxyModel)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Keystrokes/rebuiltListWidget", rebuiltListWidget)->Unit(benchmark::kMillisecond);
    });
    const double keys = double(kKeystrokes.size());
    const double ours = times["Keystrokes/popupModel"] / keys;
    const double proxy = times["Keystrokes/proxyModel"] / keys;
    const double rebuilt = times["Keystrokes/rebuiltListWidget"] / keys;
    if (ours > 0 && proxy > 0)
        std::printf("values popup over %d names: %.2f ms per keystroke, QSortFilterProxyModel %.2f ms, ratio %.2f "
                    "(target <= 1.5 and under 16 ms); a QListWidget rebuilt per keystroke %.2f ms\n",
                    kNames, ours, proxy, ours / proxy, rebuilt);
    return 0;
}
