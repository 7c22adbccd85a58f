// SPDX-License-Identifier: GPL-3.0-or-later
// Collation keys and diacritic folding, the per-row costs of every key the library writes.

#include "foundation/text/TextFolding.h"
#include "platform/icu/IcuCollator.h"
#include "platform/icu/IcuTransliterator.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::string>& names()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        const char* samples[] = {"Beyoncé Knowles", "Antonín Dvořák", "Sigur Rós", "Motörhead", "Björk",
                                 "Glenn Gould", "Track 10", "Les Misérables", "Mötley Crüe", "Zoë Keating"};
        for (int i = 0; i < 1000; ++i) out.push_back(std::string(samples[i % 10]) + " " + std::to_string(i));
        return out;
    }();
    return list;
}

void BM_CollationKey(benchmark::State& state)
{
    auto collator = Corvelane::Platform::IcuCollator::create("en_US", Corvelane::Platform::IcuCollator::Kind::NumericSort);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Corvelane::Util::collationKey(names()[i++ % names().size()], collator.get()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollationKey);

// Our folding: normalisation, with the nonspacing marks left out between its two steps.
void BM_RemoveDiacritics(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Corvelane::Util::removeDiacritics(names()[i++ % names().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoveDiacritics);

// The same folding through a transliterator kept for the thread, as it was done before.
void BM_RemoveDiacriticsKeptTransliterator(benchmark::State& state)
{
    const Corvelane::Platform::IcuTransliterator kept("NFD; [:Mn:] Remove; NFC");
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept.transliterate(names()[i++ % names().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoveDiacriticsKeptTransliterator);

// The same folding with a transliterator made for every call, for comparison.
void BM_RemoveDiacriticsFreshTransliterator(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        Corvelane::Platform::IcuTransliterator fresh("NFD; [:Mn:] Remove; NFC");
        benchmark::DoNotOptimize(fresh.transliterate(names()[i++ % names().size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoveDiacriticsFreshTransliterator);

void BM_TitleSimilarity(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Corvelane::Util::titleSimilarity(names()[i % names().size()], names()[(i * 7 + 3) % names().size()]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TitleSimilarity);

}  // namespace
