// SPDX-License-Identifier: GPL-3.0-or-later
// What every track list does on the main thread, on 100,000 generated tracks held in memory.
//
// PageAt50000: one remote page (offset 50,000, limit 100) beside RapidJSON writing the same
// 100 records as a bare array. IndexLetters: the letters of 100,000 titles beside folding
// their first characters alone. KeepSelection: a reload that moves every selected track (the
// rows come back reversed) with 1,000, 10,000 and 100,000 rows selected: it should grow
// linearly. Interleaved repetitions; the counters hold the medians and the ratio (targets:
// 1.5 for the page, 1.3 for the letters).

#include "bench/library/LibraryBench.h"
#include "foundation/text/TextFolding.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/IndexLetters.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Must stay at 50,100 or more for the page bench, which indexes rows 50,000 to 50,099 directly,
// and at no less than the largest KeepSelection argument, or the stride there becomes 0 and row 0
// is picked over and over.
constexpr std::size_t kBenchTracks = 100000;

// 28 first letters in mixed case, two of them two-byte UTF-8, so that folding meets more than
// ASCII. benchTrack has the count written as 28: change both together.
const char* const kBenchInitials[] = {"A", "b", "\xc3\x89", "c", "D", "e", "F", "g", "\xc3\x96", "h", "I", "j",
                                      "K", "l", "M", "n", "O", "p", "Q", "r", "S", "t", "U", "v", "W", "x", "Y", "z"};

// Depends on nothing but i, so each run measures the same list and a title names its own row.
Data::Track benchTrack(std::size_t i)
{
    Data::Track track;
    track.type = Data::TrackType::streamingTrack;
    track.service = Streaming::Service::Qobuz;
    track.locationDevOrStreamingId = "s" + std::to_string(i);
    // Integer division cuts the list into 28 runs of neighbours sharing an initial: rows 0 to
    // 3,571 give index 0, row 3,572 gives 100,016 / 100,000 = 1, and row 99,999 gives 27, the last
    // entry.
    track.title = std::string(kBenchInitials[(i * 28) / kBenchTracks]) + "title " + std::to_string(i);
    track.totalTime = 180.0 + static_cast<double>(i % 60);
    track.sampleRate = 44100;
    track.bitdepth = 16;
    return track;
}

// A list model whose source is a vector set by the bench: put rows into next, then let the model
// fetch.
class BenchTracks final : public TracksListModel {
public:
    explicit BenchTracks(ListModelMode mode) : TracksListModel(nullptr, mode, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return false; }
    void updatePlayingItem(std::optional<bool>) override {}
    // KeepSelection turns this off so that its reload time holds no letter work.
    bool showsIndexLetters() const override { return letters; }
    std::string indexTextOfTrack(const Data::Track& track) const override { return track.title; }
    // Answers before it returns, so a caller's clock around the load covers the fetch with no
    // wait. The rows are copied as shared pointers, not tracks, and next keeps its own for a later
    // fetch.
    void fetchTracks(std::function<void(bool)> done) override
    {
        rows = next;
        // Both counts are set before done runs, so that whoever is called back finds the list
        // complete.
        totalCount = requestedCount = rows.size();
        done(true);
    }
    std::vector<Row> next;
    bool letters = true;
};

// A table that draws nothing and reports row 0 as the first visible, which keeps view work out of
// the reload times.
struct BenchTable final : TableViewPort {
    void detach() override {}
    void reloadAll() override {}
    void reloadRow(std::size_t) override {}
    std::optional<std::size_t> firstVisibleRow() const override { return 0; }
    void scrollTo(std::size_t, bool) override {}
    double backingScaleFactor() const override { return 1.0; }
};

struct BenchTables final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return std::make_shared<BenchTable>(); }
};

// Made on the first call and shared by the three benches. They call it before starting a clock, so
// the building is never timed, and the tracks are const, so no bench can change another's input.
const std::vector<TracksListModel::Row>& benchRows()
{
    static const std::vector<TracksListModel::Row> made = [] {
        std::vector<TracksListModel::Row> rows;
        rows.reserve(kBenchTracks);
        for (std::size_t i = 0; i < kBenchTracks; ++i) rows.push_back(std::make_shared<const Data::Track>(benchTrack(i)));
        return rows;
    }();
    return made;
}

void PageAt50000(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto model = std::make_shared<BenchTracks>(ListModelMode::RemoteRequest);
    model->next = benchRows();
    // The first page loads the list; the measured ones are answered at once.
    std::string page;
    model->writePageJson(0, 1, [&page](const std::string& text) { page = text; }, false);
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            31,
            [&] {
                const auto start = Bench::Clock::now();
                model->writePageJson(50000, 100, [&page](const std::string& text) { page = text; }, false);
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                rapidjson::StringBuffer buffer;
                Data::JsonWriter writer(buffer);
                writer.StartArray();
                for (std::size_t i = 50000; i < 50100; ++i) {
                    // The shared row is const, so a copy is written; its cost counts in the raw
                    // side's time.
                    Data::Track track = *benchRows()[i];
                    track.toJson(writer, false, true);
                }
                writer.EndArray();
                benchmark::DoNotOptimize(buffer.GetSize());
                return Bench::secondsSince(start);
            });
        // Manual time makes the framework show the median of our side alone, where its own clock
        // would add up both sides and the rounds.
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // page still holds the last text handed to the callback, so this is the size of a 100-track
    // page and not of the one-track page that loaded the list.
    state.counters["bytes"] = static_cast<double>(page.size());
}
BENCHMARK(PageAt50000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void IndexLetters(benchmark::State& state)
{
    std::vector<std::string> texts;
    texts.reserve(kBenchTracks);
    // Copied ahead of the timing, so both sides walk the same strings and neither pays for reading
    // the tracks.
    for (const auto& row : benchRows()) texts.push_back(row->title);
    std::size_t letters = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                const auto start = Bench::Clock::now();
                letters = indexLettersOfTexts(texts).size();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                // The result is otherwise unused; without DoNotOptimize the compiler could drop
                // the folding.
                for (const auto& text : texts) benchmark::DoNotOptimize(Util::foldedInitial(text));
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    state.counters["letters"] = static_cast<double>(letters);
}
BENCHMARK(IndexLetters)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void KeepSelection(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto selected = static_cast<std::size_t>(state.range(0));
    auto model = std::make_shared<BenchTracks>(ListModelMode::App);
    // Only the fetch and the selection: no letters to file.
    model->letters = false;
    // Set before open, so that a table the model asks for from then on is the empty one above.
    model->viewFactory = std::make_shared<BenchTables>();
    model->open(190.0);
    const auto& forward = benchRows();
    // The track at row i of forward stands at row 99,999 - i here. The count is even, so no track
    // keeps its row.
    const std::vector<TracksListModel::Row> backward(forward.rbegin(), forward.rend());
    model->next = forward;
    model->reload(false);
    Dispatch::MainQueue::instance().runPending();
    bool reversed = false;
    std::vector<double> times;
    for (auto _ : state) {
        std::vector<std::size_t> rows;
        rows.reserve(selected);
        // Spreads the selection evenly: 1,000 rows are 100 apart (0, 100, up to 99,900), and
        // 100,000 are the whole list.
        for (std::size_t i = 0; i < selected; ++i) rows.push_back(i * (kBenchTracks / selected));
        model->setSelectedIndexes(rows);
        // Turning the order round in each iteration makes each reload a real move; the same order
        // twice would leave the selected tracks where they were.
        reversed = !reversed;
        model->next = reversed ? backward : forward;
        const auto start = Bench::Clock::now();
        model->reload(false);
        const double seconds = Bench::secondsSince(start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        // Work the reload left on the main queue runs after the clock has stopped, and before the
        // check and the next selection.
        Dispatch::MainQueue::instance().runPending();
        // Compares the number of rows only, not which tracks they are.
        if (model->selectedIndexes().size() != selected) state.SkipWithError("the selection was not kept");
    }
    state.counters["median_ms"] = Bench::median(times) * 1000;
    // Stays about level across the three arguments if the cost grows linearly with the selection.
    state.counters["us_per_selected_row"] = Bench::median(times) * 1e6 / static_cast<double>(selected);
}
BENCHMARK(KeepSelection)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
