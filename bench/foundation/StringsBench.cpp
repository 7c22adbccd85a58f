// SPDX-License-Identifier: GPL-3.0-or-later
// The text functions run over every path, address and tag the library reads.

#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Corvelane::Util;

// Times path and address conversion, UTF-8 checking and prefix removal on one sample path, whose
// two-byte letters, spaces and brackets give the conversions more than plain ASCII letters to
// handle.
const std::string kPath = "/home/listener/Music/Artist \xC3\xA9t\xC3\xA9/Album (Remaster) [24-96]/01 - Title.flac";

void BM_PathToFileUrl(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(pathToFileUrl(kPath));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPath.size()));
}
BENCHMARK(BM_PathToFileUrl);

void BM_FileUrlToPath(benchmark::State& state)
{
    // Converted once outside the loop, so only the way back is timed; the throughput counts the
    // address's bytes, not the path's.
    const std::string address = pathToFileUrl(kPath);
    for (auto _ : state) benchmark::DoNotOptimize(fileUrlToPath(address));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(address.size()));
}
BENCHMARK(BM_FileUrlToPath);

void BM_EnsureUtf8(benchmark::State& state)
{
    // Whole copies of the 74-byte path are appended, so no two-byte letter is cut and the text may
    // overshoot: a request for 100 gives 148 bytes.
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += kPath;
    for (auto _ : state) benchmark::DoNotOptimize(ensureUtf8(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EnsureUtf8)->Arg(100)->Arg(200 * 1024);

void BM_RelativePathUnder(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(relativePathUnder(kPath, "/home/listener/Music", false));
}
BENCHMARK(BM_RelativePathUnder);

}  // namespace
