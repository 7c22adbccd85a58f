// SPDX-License-Identifier: GPL-3.0-or-later
// Our transforms beside FFTW3 (FFTW_MEASURE plans made outside the timed loop) on the same
// generated input, one benchmark per kind, precision, side and length:
// Fft/<complex|real|dct>/<float|double>/<ours|fftw>/<n>. compare-fft.sh prints the ratios.
// The cosine transform runs beside FFTW's REDFT10 (twice ours, the same work).

#include "analysis/fft/Fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Times the project's own Fourier and cosine transforms against FFTW on equal input. A static
// initialiser registers a benchmark for each combination of kind, precision, side and length, and
// each one calls a function that prepares its buffers, makes its plan and then times only the
// transform. input() gives both sides the same numbers, so their times can be compared by name.
// The lengths mix powers of two with others such as 44100, which is 2²·3²·5²·7².
const int kLengths[] = {1024, 4096, 65536, 44100, 1000, 48000};
// The cosine transforms are timed at powers of two only.
const int kDctLengths[] = {1024, 4096, 65536};

template <class T>
std::vector<T> input(std::size_t count)
{
    std::vector<T> x(count);
    // A fixed formula in place of random numbers, so every run and both sides see the same data.
    // For i = 100, 10000 % 7919 is 2081 and the sample is sin(2.081). The remainder keeps the
    // angle below 7.919, and the sine keeps samples within -1 and 1.
    for (std::size_t i = 0; i < count; ++i) x[i] = static_cast<T>(std::sin(0.001 * static_cast<double>(i * i % 7919)));
    return x;
}

template <class T>
void ours(benchmark::State& state, bool complex, int n)
{
    // A complex value takes two scalars side by side, so 1024 points need 2048 numbers; a real
    // transform needs 1024.
    const std::size_t count = complex ? 2 * static_cast<std::size_t>(n) : static_cast<std::size_t>(n);
    auto in = input<T>(count);
    std::vector<T> out(count);
    // The first call builds the plan, outside the timed loop as FFTW's planning is.
    if (complex)
        libfft::complexfft(in.data(), out.data(), n, 1, nullptr);
    else
        libfft::realfft(in.data(), out.data(), n, 1, nullptr);
    for (auto _ : state) {
        if (complex)
            libfft::complexfft(in.data(), out.data(), n, 1, nullptr);
        else
            libfft::realfft(in.data(), out.data(), n, 1, nullptr);
        // Together with the next call this makes the compiler treat the output as used and memory
        // as changed, so it can neither drop the transform nor move it out of the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void fftwDouble(benchmark::State& state, bool complex, int n)
{
    const std::size_t count = complex ? 2 * static_cast<std::size_t>(n) : static_cast<std::size_t>(n);
    auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * count));
    // One size serves both kinds. For n = 1024 it holds 2052 scalars: the complex transform writes
    // 2048, and the real one 1026, being n/2 + 1 complex values.
    auto* out = static_cast<double*>(fftw_malloc(sizeof(double) * 2 * (static_cast<std::size_t>(n) + 2)));
    fftw_plan plan = complex ? fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out),
                                                FFTW_FORWARD, FFTW_MEASURE)
                             : fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<fftw_complex*>(out), FFTW_MEASURE);
    const auto x = input<double>(count);
    // Must come after the planning: with FFTW_MEASURE the planner runs trial transforms that
    // overwrite both arrays. Filled earlier, the input would be lost.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        // Input and output are separate arrays and neither plan destroys its input, so each round
        // transforms the same data without a fresh copy inside the timing.
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Memory from fftw_malloc must go back through fftw_free, not free() or delete.
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// The single-precision twin of fftwDouble(). FFTW keeps a separate set of functions and plan types
// per precision, so plans, buffers and calls must all carry the fftwf_ prefix; only the flags are
// shared.
void fftwFloat(benchmark::State& state, bool complex, int n)
{
    const std::size_t count = complex ? 2 * static_cast<std::size_t>(n) : static_cast<std::size_t>(n);
    auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * count));
    auto* out = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * (static_cast<std::size_t>(n) + 2)));
    fftwf_plan plan = complex ? fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in),
                                                  reinterpret_cast<fftwf_complex*>(out), FFTW_FORWARD, FFTW_MEASURE)
                              : fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<fftwf_complex*>(out), FFTW_MEASURE);
    const auto x = input<float>(count);
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

template <class T>
void oursDct(benchmark::State& state, int n)
{
    auto in = input<T>(static_cast<std::size_t>(n));
    std::vector<T> out(in.size());
    // An untimed first call, as in ours(), so that one-time setup stays out of the measurement.
    libfft::realdct(in.data(), out.data(), n, 1, nullptr);
    for (auto _ : state) {
        libfft::realdct(in.data(), out.data(), n, 1, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void fftwDctDouble(benchmark::State& state, int n)
{
    auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n)));
    // A cosine transform of n real numbers gives n real numbers, so the output needs no extra room
    // here, unlike in the real Fourier case.
    auto* out = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n)));
    fftw_plan plan = fftw_plan_r2r_1d(n, in, out, FFTW_REDFT10, FFTW_MEASURE);
    const auto x = input<double>(static_cast<std::size_t>(n));
    // Copied after the planning for the same reason as in fftwDouble().
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// Same steps as fftwDctDouble() with the fftwf_ functions; a change to one belongs in the other,
// or the two precisions no longer measure the same thing.
void fftwDctFloat(benchmark::State& state, int n)
{
    auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)));
    auto* out = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)));
    fftwf_plan plan = fftwf_plan_r2r_1d(n, in, out, FFTW_REDFT10, FFTW_MEASURE);
    const auto x = input<float>(static_cast<std::size_t>(n));
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The variable exists for its initialiser, which registers the benchmarks during static
// initialisation: 2 kinds × 6 lengths × 4 and 3 cosine lengths × 4, 60 in all.
const bool registered = [] {
    for (bool complex : {true, false}) {
        const std::string kind = complex ? "complex" : "real";
        for (int n : kLengths) {
            const std::string suffix = "/" + std::to_string(n);
            // The lambda captures by value because it runs long after `complex` and `n` have gone
            // out of scope. A name comes out as "Fft/complex/float/ours/1024"; the two sides
            // differ in one part only.
            benchmark::RegisterBenchmark(("Fft/" + kind + "/float/ours" + suffix).c_str(),
                                         [=](benchmark::State& s) { ours<float>(s, complex, n); });
            benchmark::RegisterBenchmark(("Fft/" + kind + "/float/fftw" + suffix).c_str(),
                                         [=](benchmark::State& s) { fftwFloat(s, complex, n); });
            benchmark::RegisterBenchmark(("Fft/" + kind + "/double/ours" + suffix).c_str(),
                                         [=](benchmark::State& s) { ours<double>(s, complex, n); });
            benchmark::RegisterBenchmark(("Fft/" + kind + "/double/fftw" + suffix).c_str(),
                                         [=](benchmark::State& s) { fftwDouble(s, complex, n); });
        }
    }
    for (int n : kDctLengths) {
        const std::string suffix = "/" + std::to_string(n);
        // The cosine names follow the same pattern with "dct" as their kind, so they pair up in
        // the same way.
        benchmark::RegisterBenchmark(("Fft/dct/float/ours" + suffix).c_str(),
                                     [=](benchmark::State& s) { oursDct<float>(s, n); });
        benchmark::RegisterBenchmark(("Fft/dct/float/fftw" + suffix).c_str(),
                                     [=](benchmark::State& s) { fftwDctFloat(s, n); });
        benchmark::RegisterBenchmark(("Fft/dct/double/ours" + suffix).c_str(),
                                     [=](benchmark::State& s) { oursDct<double>(s, n); });
        benchmark::RegisterBenchmark(("Fft/dct/double/fftw" + suffix).c_str(),
                                     [=](benchmark::State& s) { fftwDctDouble(s, n); });
    }
    return true;
}();

} // namespace
