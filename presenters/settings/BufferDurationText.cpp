// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/BufferDurationText.h"

#include "foundation/util/Strings.h"
#include "presenters/settings/AudioSettingsTexts.h"

#include <array>

namespace Corvelane::Settings {

namespace {

// The longest a half of the line may be, in bytes.
constexpr std::size_t kDurationHalfLimit = 63;

}  // namespace

std::string shortDurationText(std::uint64_t seconds)
{
    const std::array<std::uint64_t, 3> values = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    const std::array<const char*, 3> units = {" h", " min", " s"};
    std::string text;
    int shown = 0;
    for (std::size_t i = 0; i < values.size() && shown < 2; ++i) {
        if (values[i] == 0) continue;
        text += (shown ? " " : "") + std::to_string(values[i]) + units[i];
        ++shown;
    }
    return shown ? text : "0 s";
}

std::string loadingBufferDurationText(std::uint64_t bufferMebibytes, std::uint32_t channelCount,
                                      std::uint32_t deviceRate, std::uint32_t bitsPerSample)
{
    // The two play slots share the buffer: each holds half of it, in whole MiB.
    const std::uint64_t halfBytes = bufferMebibytes / 2 * 1048576;
    // Before the audio system starts the device reports no channels: a division by zero.
    const std::uint64_t perChannel = halfBytes / (channelCount == 0 ? 2 : channelCount);
    const std::uint32_t rate = deviceRate == 0 ? 96000 : deviceRate;
    const std::uint64_t bytesPerSample = bitsPerSample / 8 == 0 ? 2 : bitsPerSample / 8;
    const std::string atStandardRate = shortDurationText(perChannel / 44100 / bytesPerSample) + " @44.1kHz";
    const std::string atDeviceRate =
        " - " + shortDurationText(perChannel / rate / bytesPerSample) + " @" + audioRateKilohertzText(rate) + "kHz";
    return Util::utf8Prefix(atStandardRate, kDurationHalfLimit) + Util::utf8Prefix(atDeviceRate, kDurationHalfLimit);
}

}  // namespace Corvelane::Settings
