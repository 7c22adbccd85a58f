// SPDX-License-Identifier: GPL-3.0-or-later
// The TIDAL readers beside the work they cannot avoid, in the same run:
// - a 50-track page read by tidalTrackFromJson, beside parsing the same bytes alone
//   ("ratio": ours over the parse; target 3 or less);
// - tidalLinksToHtml over 100 KB holding 1,000 links, beside one replaceAll pass over the
//   same text ("ratio": ours over the pass; target 5 or less).

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/tidal/TidalLinks.h"
#include "streaming/tidal/TidalRecords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace Corvelane;

namespace {

// Builds two synthetic texts in memory, a JSON page and a text with link markup, and times the
// reader of each beside a cheaper reference pass over the same bytes. Each benchmark iteration
// sends a reference batch and then a reader batch through secondsPerRun, and the summed averages
// are divided after the loop. The time the library reports per iteration covers both batches, so
// the result is in the counters.
std::string trackPage()
{
    std::string items;
    for (int i = 0; i < 50; ++i) {
        if (i) items += ",";
        items += R"({"id":)" + std::to_string(100000 + i) + R"(,"title":"Track number )" + std::to_string(i) +
                 R"(","version":"Remastered","duration":241,"volumeNumber":1,"trackNumber":)" + std::to_string(i + 1) +
                 R"(,"replayGain":-7.5,"peak":0.98,"streamReady":true,"dateAdded":"2021-03-04T10:20:30.000+0000",)"
                 R"("mediaMetadata":{"tags":["LOSSLESS","HIRES_LOSSLESS"]},)"
                 R"("artists":[{"id":77,"name":"The Quartet","type":"MAIN"},{"id":78,"name":"Guest","type":"FEATURED"}],)"
                 R"("album":{"id":5555,"title":"The Album","cover":"ab12-cd34-ef56","releaseDate":"2001-02-03"}})";
    }
    return R"({"limit":50,"offset":0,"totalNumberOfItems":50,"items":[)" + items + "]}";
}

// The loop stops only when both the 1,000 links and the 100 KB are in. A link sentence takes 96 to
// 98 bytes, so the links end at 97,890 bytes and 68 plain sentences of 67 bytes bring the text to
// 102,446, inside the reserved 112,640.
std::string linkText()
{
    std::string text;
    text.reserve(110 * 1024);
    for (int i = 0; text.size() < 100 * 1024 || i < 1000; ++i) {
        if (i < 1000)
            text += "Some words of the biography before [wimpLink artistId=\"" + std::to_string(1000 + i) +
                    "\"]The Artist " + std::to_string(i) + "[/wimpLink] and after. ";
        else
            text += "More plain words of the biography without any link in them at all. ";
    }
    return text;
}

// Mean wall time of one call; runs must be above zero, as it divides. The callable is copied, but
// the lambdas passed here capture by reference, so their counts still reach the caller.
template <typename Work>
double secondsPerRun(Work work, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void TidalTrackPage(benchmark::State& state)
{
    const std::string page = trackPage();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
    std::size_t read = 0;
    auto parseOnly = [&] {
        const Streaming::ReplyDocument document(bytes, page.size());
        benchmark::DoNotOptimize(document.object());
    };
    auto parseAndRead = [&] {
        // Parses again as parseOnly does, so the ratio includes the parse: a ratio of 3 means that
        // reading the tracks costs twice the parse.
        const Streaming::ReplyDocument document(bytes, page.size());
        const Data::JsonValue* items = Data::jsonMember(*document.object(), "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            auto track = Streaming::tidalTrackFromJson(Data::jsonArrayElement(*items, i));
            benchmark::DoNotOptimize(track);
            ++read;
        }
    };
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += secondsPerRun(parseOnly, 20);
        ours += secondsPerRun(parseAndRead, 20);
    }
    state.counters["ratio"] = ours / reference;
    // With 10 iterations of 20 runs over 50 items this comes to 10,000; a lower count means items
    // were missed.
    state.counters["tracks"] = static_cast<double>(read);
}
BENCHMARK(TidalTrackPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void TidalLinkRewriting(benchmark::State& state)
{
    const std::string text = linkText();
    auto ours = [&] { benchmark::DoNotOptimize(Streaming::tidalLinksToHtml(text)); };
    auto pass = [&] {
        // replaceAll edits in place, so each run needs a fresh copy, and the reference time
        // includes making it.
        std::string copy = text;
        Util::replaceAll(copy, "[/wimpLink]", "</a>");
        benchmark::DoNotOptimize(copy);
    };
    double oursSeconds = 0, passSeconds = 0;
    for (auto _ : state) {
        passSeconds += secondsPerRun(pass, 10);
        oursSeconds += secondsPerRun(ours, 10);
    }
    state.counters["ratio"] = oursSeconds / passSeconds;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(TidalLinkRewriting)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
