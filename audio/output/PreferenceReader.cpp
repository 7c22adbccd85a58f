#include "audio/output/PreferenceReader.h"

#include <atomic>
#include <mutex>

namespace Corvelane::Audio {

namespace {

class EmptyPreferences final : public PreferenceReader {
public:
    std::int64_t getInteger(const std::string&) const override { return 0; }
    double getDouble(const std::string&) const override { return 0.0; }
};

std::mutex& readerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const PreferenceReader>& readerSlot()
{
    static std::shared_ptr<const PreferenceReader> reader = std::make_shared<EmptyPreferences>();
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
    readerSlot() = reader ? std::move(reader) : std::make_shared<EmptyPreferences>();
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
