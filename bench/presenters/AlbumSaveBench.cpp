// SPDX-License-Identifier: GPL-3.0-or-later
// The file phase of an album save (two tags changed) and of its undo over a folder of FLAC
// files. compare-album-save.sh makes 150 and 1,000 copies of one file, runs these beside a
// metaflac loop on the same files and prints the ratios. CVL_BENCH_DIR names the folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "presenters/metadata/AlbumFileTags.h"

using namespace Corvelane::Controller::Editor;

namespace {

std::vector<std::string> flacFiles()
{
    std::vector<std::string> files;
    if (const char* dir = std::getenv("CVL_BENCH_DIR"))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".flac") files.push_back(entry.path().string());
    return files;
}

AlbumTagValues valuesOf(int round)
{
    AlbumTagValues values;
    values.title = "Album";
    values.albumArtists = std::vector<Corvelane::Tags::SortableName>{{"Artist", std::nullopt}};
    // The label and the rating change from one round to the next.
    values.label = "Label " + std::to_string(round);
    values.albumRatingChanged = true;
    values.albumRating = 20 * (1 + round % 4);
    return values;
}

void BM_AlbumSaveFiles(benchmark::State& state)
{
    const auto files = flacFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_BENCH_DIR holds no FLAC files");
        return;
    }
    // Every repetition writes other values: a save of values the files already hold leaves
    // them alone and would time nothing.
    static int round = 0;
    for (auto _ : state) {
        const AlbumFileWrite result = writeAlbumFileTags(files, valuesOf(++round));
        if (result.failures > 0) state.SkipWithError("a file failed");
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_AlbumSaveFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AlbumSaveUndoFiles(benchmark::State& state)
{
    const auto files = flacFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_BENCH_DIR holds no FLAC files");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const AlbumFileWrite saved = writeAlbumFileTags(files, valuesOf(7));
        state.ResumeTiming();
        const AlbumFileWrite undone = rewriteFileTags(saved.tagsBefore, false);
        if (undone.failures > 0) state.SkipWithError("a file failed");
    }
}
BENCHMARK(BM_AlbumSaveUndoFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
