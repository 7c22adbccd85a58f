// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform overview of native DSD: ten seconds of stereo DSD64 (and DSD128) in the
// quarter-second reads the loader hands it, through the DSD-to-PCM conversion to 176.4 kHz
// the overview was once drawn from, and through the overview's own filter at the stride a
// 10-minute track gets (8) and at every frame (1). Bytes per second of the input are
// reported; a 10-minute DSD64 track is 60 times the input here.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "audio/conversion/DsdOverviewFilter.h"
#include "audio/conversion/DsdToPcmConverter.h"

using namespace Corvelane::Audio;

namespace {

constexpr std::uint32_t Channels = 2, Seconds = 10;

std::vector<std::uint8_t> randomDsd(std::uint32_t dsdRate)
{
    std::vector<std::uint8_t> dsd(std::size_t(dsdRate) / 8 * Seconds * Channels);
    std::mt19937 generator(5);
    for (auto& byte : dsd)
        byte = std::uint8_t(generator());
    return dsd;
}

void convertForOverview(benchmark::State& state, std::uint32_t dsdRate)
{
    const std::vector<std::uint8_t> dsd = randomDsd(dsdRate);
    const std::size_t chunk = std::size_t(dsdRate) / 32 * Channels;
    DsdToPcmConverter converter;
    std::vector<double> out;
    for (auto _ : state) {
        if (converter.init(Channels, dsdRate, 176400) != 0) {
            state.SkipWithError("the converter refused the rates");
            return;
        }
        out.resize(converter.maxOutput(chunk));
        std::size_t written = 0;
        for (std::size_t at = 0; at < dsd.size(); at += chunk)
            written += converter.convert(dsd.data() + at, std::min(chunk, dsd.size() - at), out.data());
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(dsd.size()));
}

void BM_OverviewConversionDsd64(benchmark::State& state) { convertForOverview(state, 2822400); }
void BM_OverviewConversionDsd128(benchmark::State& state) { convertForOverview(state, 5644800); }
BENCHMARK(BM_OverviewConversionDsd64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewConversionDsd128)->Unit(benchmark::kMillisecond);

void filterForOverview(benchmark::State& state, std::uint32_t dsdRate)
{
    const std::vector<std::uint8_t> dsd = randomDsd(dsdRate);
    const std::size_t chunk = std::size_t(dsdRate) / 32 * Channels;
    DsdOverviewFilter filter;
    std::vector<double> out;
    for (auto _ : state) {
        if (filter.init(Channels, dsdRate, std::uint32_t(state.range(0))) != 0) {
            state.SkipWithError("the filter refused the rate");
            return;
        }
        out.resize(filter.maxOutput(chunk));
        std::size_t written = 0;
        for (std::size_t at = 0; at < dsd.size(); at += chunk)
            written += filter.filter(dsd.data() + at, std::min(chunk, dsd.size() - at), out.data());
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(dsd.size()));
}

void BM_OverviewFilterDsd64(benchmark::State& state) { filterForOverview(state, 2822400); }
void BM_OverviewFilterDsd128(benchmark::State& state) { filterForOverview(state, 5644800); }
BENCHMARK(BM_OverviewFilterDsd64)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewFilterDsd128)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
