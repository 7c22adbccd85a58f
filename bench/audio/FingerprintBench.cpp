// SPDX-License-Identifier: GPL-3.0-or-later
// Fingerprinting a library's files, as the identification worker does: one context, one
// thread, one file after the other, each decoded whole ("-length 0"). The files are those of
// CVL_FINGERPRINT_DIR (compare-fingerprint.sh makes them and warms the page cache); the
// figure is tracks per second ("items_per_second").

#include "audio/fingerprint/FingerprintContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> libraryFiles()
{
    std::vector<std::string> files;
    const char* folder = std::getenv("CVL_FINGERPRINT_DIR");
    if (!folder)
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".flac")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void BM_FingerprintLibrary(benchmark::State& state)
{
    const std::vector<std::string> files = libraryFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_FINGERPRINT_DIR names no folder of FLAC files");
        return;
    }
    Corvelane::Online::FingerprintContext context;
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        for (const std::string& file : files) {
            const auto result = context.compute(file, 0, 0, stop);
            if (result.fingerprint.empty()) {
                state.SkipWithError(("no fingerprint for " + file).c_str());
                return;
            }
            benchmark::DoNotOptimize(result.fingerprint.data());
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}
BENCHMARK(BM_FingerprintLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
