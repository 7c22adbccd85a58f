// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/AppDetails.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"

#include <charconv>

namespace Corvelane::Util {

namespace {

// The lowest DSD rate, 64 × 44.1 kHz.
constexpr std::uint32_t kDsd64Rate = 2'822'400;

}  // namespace

// Builds short texts about the program and its audio output: the version with its build number,
// the path of the settings file, and the description of an audio format. Each text is put together
// anew on every call.
std::string appVersionText()
{
    return std::string(CORVELANE_VERSION) + " (" + CORVELANE_BUILD_NUMBER + ")";
}

std::string iniFilePath()
{
    return applicationSupportFolder() + "/corvelane-forge.ini";
}

std::string audioFormatText(std::uint32_t bitsPerSample, std::uint32_t sampleRate, std::uint32_t channels,
                            bool hasLowFrequencyChannel)
{
    if (bitsPerSample == 0 || sampleRate == 0 || channels == 0) return localizedString("TransportDacNoDevice");

    std::string text;
    // One bit alone is not enough: below the DSD64 rate the format is written as bits and kHz. At
    // 5,644,800 Hz the division by 44,100 gives 128, hence "DSD128".
    if (bitsPerSample == 1 && sampleRate >= kDsd64Rate) {
        text = "DSD" + formatDecimal(sampleRate / 44'100, 0) + " ";
    } else if (sampleRate % 1000 == 0) {
        text = std::to_string(bitsPerSample) + "/" + std::to_string(sampleRate / 1000) + "kHz ";
    } else {
        // Computed in single precision, so a rate shows as the transport bar always showed it.
        const float kilohertz = static_cast<float>(sampleRate) * 0.001f;
        char buffer[64];
        // to_chars ignores the locale, so the decimal sign is always a point, and it writes no
        // terminating null, so r.ptr marks the end. 16 bits at 44,100 Hz give "16/44.1kHz ".
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(kilohertz),
                                     std::chars_format::fixed, 1);
        text = std::to_string(bitsPerSample) + "/" + std::string(buffer, r.ptr) + "kHz ";
    }

    if (channels == 2) return text + localizedString("TransportChannelsStereo");
    if (channels == 1) return text + localizedString("TransportChannelsMono");
    // The low-frequency channel is part of the count: 6 channels read "5.1 ch." with it and "6
    // ch." without. One or two channels have returned already, whatever the flag says.
    if (hasLowFrequencyChannel) return text + std::to_string(channels - 1) + ".1 ch.";
    return text + std::to_string(channels) + " ch.";
}

}  // namespace Corvelane::Util
