// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One fuzz entry point, built two ways from the same source: with clang as the libFuzzer
// entry of its own program (CORVELANE_LIBFUZZER), and with any compiler into the replay
// test, where each entry registers under its name so the test can feed it the corpus.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Corvelane::Fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// Every entry linked into the program, by name. Any thread after static initialisation.
std::map<std::string, Entry>& registeredEntries();

inline bool registerEntry(const char* name, Entry entry)
{
    registeredEntries()[name] = entry;
    return true;
}

}  // namespace Corvelane::Fuzz

#ifdef CORVELANE_LIBFUZZER
#define CORVELANE_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define CORVELANE_FUZZ_TARGET(name)                                                                       \
    static int fuzzEntry_##name(const std::uint8_t* data, std::size_t size);                              \
    [[maybe_unused]] static const bool fuzzRegistered_##name =                                            \
        ::Corvelane::Fuzz::registerEntry(#name, fuzzEntry_##name);                                        \
    static int fuzzEntry_##name(const std::uint8_t* data, std::size_t size)
#endif
