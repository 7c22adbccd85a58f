// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/PreferenceReader.h"

#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/system/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Corvelane::Audio {

namespace {

class UserDefaultsReader final : public PreferenceReader {
public:
    std::int64_t getInteger(const std::string& key) const override { return Util::UserDefaults::getInteger(key); }
    double getDouble(const std::string& key) const override { return Util::UserDefaults::getDouble(key); }
};

std::mutex& readerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const PreferenceReader>& readerSlot()
{
    static std::shared_ptr<const PreferenceReader> reader = std::make_shared<UserDefaultsReader>();
    return reader;
}

}  // namespace

const PreferenceReader& preferences()
{
    // The slot is replaced only at launch and in tests; keep the old reader alive for
    // callers that still hold a reference by never freeing replaced readers early.
    static thread_local std::shared_ptr<const PreferenceReader> held;
    std::lock_guard<std::mutex> lock(readerMutex());
    held = readerSlot();
    return *held;
}

void setPreferences(std::shared_ptr<const PreferenceReader> reader)
{
    std::lock_guard<std::mutex> lock(readerMutex());
    readerSlot() = reader ? std::move(reader) : std::make_shared<UserDefaultsReader>();
}

std::uint64_t maxAudioBufferMiB()
{
    const std::int64_t stored = preferences().getInteger("MaxAudioBufferSize");
    const std::uint64_t size = Settings::Prefs::maxAudioBufferSizeFor(stored, Util::physicalMemorySize());
    if (stored >= 128)
        return size;
    // The engine takes the derived size, but never more than 2 GiB per slot: pages are only
    // touched as they fill, yet an overcommitted reservation of many gigabytes per slot
    // helps nobody on a desktop.
    return std::min<std::uint64_t>(size, 2048);
}

std::uint32_t customUpsamplingTarget(std::uint32_t sampleRate)
{
    switch (sampleRate) {
    case 44100: case 48000: case 88200: case 96000:
    case 176400: case 192000: case 352800: case 384000:
        return static_cast<std::uint32_t>(
            preferences().getInteger("CustomSrc" + std::to_string(sampleRate)));
    default:
        return sampleRate;
    }
}

}  // namespace Corvelane::Audio
