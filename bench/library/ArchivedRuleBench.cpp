// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the older edition's archived rules on 10,000 small archives written by
// Python's property-list writer, beside the time plistlib itself takes to parse the same
// archives (reported, no target). Ours decodes the Base64 text, reads the property list,
// resolves the archive and converts the rule; plistlib only parses.

#include "platform/process/BuildPaths.h"
#include "library/predicates/ArchivedPredicate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;

void BM_ArchivedRules(benchmark::State& state)
{
    const auto file = std::filesystem::temp_directory_path() / "cvl-bench-archived-rules.txt";
    const std::string command = "/usr/bin/python3 '" + std::string(Corvelane::Platform::BuildPaths::sourceDir()) +
                                "/tests/support/write_archived_rules.py' --bench 10000 '" + file.string() + "'";
    double plistlibSeconds = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &plistlibSeconds) != 1) plistlibSeconds = 0;
        pclose(pipe);
    }
    std::vector<std::string> archives;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) archives.push_back(line);
    std::filesystem::remove(file);
    if (archives.size() != 10000 || plistlibSeconds <= 0) {
        state.SkipWithError("the archives could not be written");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t converted = 0;
        for (const auto& text : archives) {
            try {
                benchmark::DoNotOptimize(Data::decodeArchivedPredicate(text));
                ++converted;
            } catch (const std::runtime_error&) {
            }
        }
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["ours_s"] = ours;
        state.counters["plistlib_s"] = plistlibSeconds;
        state.counters["ratio"] = ours / plistlibSeconds;
        std::printf("10000 archives (%zu converted): ours %.3f s, plistlib parse %.3f s, ratio %.2f\n", converted, ours,
                    plistlibSeconds, ours / plistlibSeconds);
    }
}

}  // namespace

BENCHMARK(BM_ArchivedRules)->Iterations(1)->Unit(benchmark::kMillisecond);
