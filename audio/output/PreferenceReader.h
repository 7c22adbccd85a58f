// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The typed preference getters the output engine reads: the user defaults, or a map that a
// test binds.

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Audio {

class PreferenceReader {
public:
    virtual ~PreferenceReader() = default;
    // 0 for a key never set and not registered. Any thread.
    virtual std::int64_t getInteger(const std::string& key) const = 0;
    // 0.0 for a key never set and not registered. Any thread.
    virtual double getDouble(const std::string& key) const = 0;
};

// The reader in use; never null. Any thread.
const PreferenceReader& preferences();
// Replaces the reader (null restores the user defaults). Main thread, before the engine starts.
void setPreferences(std::shared_ptr<const PreferenceReader> reader);

// Buffer memory per slot in MiB: "MaxAudioBufferSize" when at least 128, else half the
// memory beyond 3 GiB, between 128 and 2048.
std::uint64_t maxAudioBufferMiB();

// For 44100·2^k and 48000·2^k (k 0..3) the preference "CustomSrc<rate>", else the rate itself.
std::uint32_t customUpsamplingTarget(std::uint32_t sampleRate);

}  // namespace Corvelane::Audio
