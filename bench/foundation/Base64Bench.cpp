// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 throughput on artwork-sized data (covers travel base64-encoded in JSON).

#include "foundation/util/Base64.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times base64 encoding, decoding and strict decoding on pseudo-random bytes made before the timed
// loop. The generator's fixed seed gives the same input on every run, and each byte is the low
// eight bits of one draw.
std::string randomBytes(std::size_t size)
{
    std::mt19937 gen(11);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen());
    return bytes;
}

void Base64Encode(benchmark::State& state)
{
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvelane::Audio::base64Encode(bytes));
    // Encoding throughput counts the raw input bytes, not the longer text produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Base64Encode)->Arg(64 << 10)->Arg(1 << 20);

void Base64Decode(benchmark::State& state)
{
    const auto text = Corvelane::Audio::base64Encode(randomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvelane::Audio::base64Decode(text));
    // Decoding throughput counts the encoded characters: with standard padding, 65,536 bytes
    // become 87,384 characters, so its rate is not directly comparable with the encoder's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Base64Decode)->Arg(64 << 10)->Arg(1 << 20);

void Base64DecodeStrict(benchmark::State& state)
{
    const auto text = Corvelane::Audio::base64Encode(randomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvelane::Audio::base64DecodeStrict(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Base64DecodeStrict)->Arg(1 << 20);

}  // namespace
