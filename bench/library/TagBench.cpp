// SPDX-License-Identifier: GPL-3.0-or-later
// Tag reading over a corpus of every file class, and a ratings write on a large FLAC.
// compare-tags.sh makes the corpus, runs these beside mutagen and metaflac on the same
// files and prints the ratios. CVL_BENCH_DIR names the corpus folder; CVL_BENCH_FLAC the
// large file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/tags/TrackFileInfo.h"

using namespace Corvelane::Tags;

namespace {

std::vector<std::string> corpus(const char* suffix)
{
    std::vector<std::string> files;
    const char* dir = std::getenv("CVL_BENCH_DIR");
    if (!dir)
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && (!suffix || entry.path().extension() == suffix))
            files.push_back(entry.path().string());
    return files;
}

// Bytes this process has read so far through read(2) and friends.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

void readAll(benchmark::State& state, const char* suffix)
{
    const auto files = corpus(suffix);
    if (files.empty()) {
        state.SkipWithError("CVL_BENCH_DIR holds no files");
        return;
    }
    long long bytes = 0;
    std::size_t read = 0;
    for (auto _ : state) {
        const long long before = bytesRead();
        for (const std::string& path : files) {
            TrackFileInfo info(path);
            benchmark::DoNotOptimize(info.read());
        }
        bytes += bytesRead() - before;
        read += files.size();
    }
    state.counters["files_per_s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
    state.counters["bytes_per_file"] = double(bytes) / double(read);
}

void BM_ReadTagsCorpus(benchmark::State& state)
{
    readAll(state, nullptr);
}
BENCHMARK(BM_ReadTagsCorpus)->Unit(benchmark::kMillisecond);

void BM_ReadTagsFlac(benchmark::State& state)
{
    readAll(state, ".flac");
}
BENCHMARK(BM_ReadTagsFlac)->Unit(benchmark::kMillisecond);

void BM_WriteRatingFlac(benchmark::State& state)
{
    const char* path = std::getenv("CVL_BENCH_FLAC");
    if (!path) {
        state.SkipWithError("CVL_BENCH_FLAC is not set");
        return;
    }
    TrackFileInfo info(path);
    if (!info.read()) {
        state.SkipWithError("the FLAC file does not read");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        info.rating = 20 * (1 + step++ % 5);
        benchmark::DoNotOptimize(info.write(TagWriteScope::ratingsOnly));
    }
}
BENCHMARK(BM_WriteRatingFlac)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
