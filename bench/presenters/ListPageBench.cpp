// SPDX-License-Identifier: GPL-3.0-or-later
// Remote pages of a track table of 100,000 rows: pages of 50 and 500 rows at offsets 0,
// 50,000 and 99,950 (the last 50 rows), beside RapidJSON writing the same page from a document already built.
// Both sides run in interleaved repetitions; the counters hold their medians and the ratio.

#include "bench/library/LibraryBench.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksListModel.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Measures how fast a track list model writes a page of JSON, beside RapidJSON writing that page
// again from its parsed form. One generated table is loaded on first use and shared by the
// argument sets, so filling it is not part of the timing. For each set a page is written and
// parsed once, checked for its number of items, and then both writers take turns.
constexpr std::size_t kRows = 100000;

// A table whose fetch publishes generated rows at once.
class GeneratedTracks final : public TracksListModel {
public:
    GeneratedTracks() : TracksListModel(nullptr, ListModelMode::RemoteRequest, nullptr) {}
    int contentKind() const override { return 42; }
    bool isLocalContent() const override { return true; }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void setSortCriteria(const std::vector<SortCriterion>&) override {}
    // Answers before it returns, without a thread or a queue. loadedModel() and ourPage() depend
    // on that, since they read their result straight after asking for the page.
    void fetchTracks(std::function<void(bool)> done) override
    {
        rows.clear();
        rows.reserve(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            auto track = std::make_shared<Data::Track>();
            // Ids start at 1 and titles at 0, so the row at offset 50,000 has id 50,001 and the
            // title "Track number 50000".
            track->track_id = static_cast<std::int64_t>(i + 1);
            track->title = "Track number " + std::to_string(i);
            track->genre = "Genre " + std::to_string(i % 40);
            track->trackNumber = static_cast<std::int32_t>(i % 20 + 1);
            track->discNumber = 1;
            track->year = static_cast<std::int32_t>(1960 + i % 60);
            track->totalTime = 180.5 + double(i % 300);
            rows.push_back(std::move(track));
        }
        totalDuration = 0;
        for (const auto& row : rows) totalDuration += row->totalTime;
        done(true);
    }
};

std::shared_ptr<GeneratedTracks> loadedModel()
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    // Loaded on the first call and kept afterwards. If the check below throws, the static stays
    // uninitialised and the next call tries again.
    static std::shared_ptr<GeneratedTracks> model = [] {
        auto m = std::make_shared<GeneratedTracks>();
        bool answered = false;
        // Asking for a single row makes the model load its whole table. The flag is captured by
        // reference, which relies on the answer coming before this lambda ends.
        m->writePageJson(0, 1, [&answered](const std::string&) { answered = true; }, false);
        if (!answered || m->rows.size() != kRows) throw std::runtime_error("the generated table did not load");
        return m;
    }();
    return model;
}

std::string ourPage(GeneratedTracks& model, std::size_t offset, std::size_t limit)
{
    std::string page;
    // The text is copied out in the callback; if the callback had not run by the return, the page
    // would be an empty string.
    model.writePageJson(offset, limit, [&page](const std::string& text) { page = text; }, false);
    return page;
}

// `pages` pages written by the model, and the same page written by RapidJSON alone from a
// parsed document of it, in interleaved repetitions.
void ListPage(benchmark::State& state)
{
    const auto limit = static_cast<std::size_t>(state.range(0));
    const auto offset = static_cast<std::size_t>(state.range(1));
    // Small pages are repeated more often, so that one timing covers a similar number of rows: 20
    // * 500 and 200 * 50 are both 10,000.
    const int pages = limit >= 500 ? 20 : 200;
    auto model = loadedModel();
    const std::string page = ourPage(*model, offset, limit);
    rapidjson::Document document;
    document.Parse(page.data(), page.size());
    // The last page may be short: limit 500 at offset 99,950 leaves min(500, 50) = 50 items. The
    // offset must not exceed kRows, as the unsigned subtraction would wrap around.
    const std::size_t items = std::min(limit, kRows - offset);
    // The order of the tests matters: members can be looked up only in a document that parsed, and
    // "items" can be read only if it is there.
    if (document.HasParseError() || !document.HasMember("items") || document["items"].Size() != items) {
        state.SkipWithError("the model's page is not a full page of JSON");
        return;
    }
    for (auto _ : state) {
        // The two functions are timed in 15 repetitions, and each returns its mean seconds per
        // page.
        Bench::Interleaved timing;
        timing.run(
            15,
            [&] {
                const auto start = Bench::Clock::now();
                for (int p = 0; p < pages; ++p) benchmark::DoNotOptimize(ourPage(*model, offset, limit));
                return Bench::secondsSince(start) / pages;
            },
            [&] {
                const auto start = Bench::Clock::now();
                for (int p = 0; p < pages; ++p) {
                    rapidjson::StringBuffer buffer;
                    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                    document.Accept(writer);
                    // The buffer is copied into a string so that this side, like the model's, ends
                    // with a std::string of its own.
                    benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
                }
                return Bench::secondsSince(start) / pages;
            });
        timing.report(state, "ours_ms", "rapidjson_ms");
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
// The sets with offset 99,950 both yield 50 items, whichever limit is asked for; they differ in
// the limit and in the number of pages per timing, 200 against 20.
BENCHMARK(ListPage)
    ->ArgNames({"limit", "offset"})
    ->Args({50, 0})
    ->Args({50, 50000})
    ->Args({50, 99950})
    ->Args({500, 0})
    ->Args({500, 50000})
    ->Args({500, 99950})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
