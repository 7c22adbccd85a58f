// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/format/DisplayFormatters.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/icu/IcuNumberSymbols.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Corvelane::Format {

std::string durationText(std::int64_t seconds)
{
    // The magnitude as unsigned, so the most negative value does not overflow.
    const std::uint64_t m = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    const std::uint64_t minutes = m / 60, rest = m % 60;
    // Tables format thousands of these per scroll: digits by hand, no format parsing.
    char buffer[32];
    char* out = buffer;
    if (seconds < 0) *out++ = '-';
    if (minutes < 10) *out++ = '0';
    out = std::to_chars(out, buffer + sizeof buffer - 4, minutes).ptr;
    *out++ = ':';
    *out++ = static_cast<char>('0' + rest / 10);
    *out++ = static_cast<char>('0' + rest % 10);
    return std::string(buffer, out);
}

std::string trackNumberText(std::int32_t number)
{
    return number == 0 ? std::string() : std::to_string(number);
}

std::string sampleRateText(double hertz, const std::string& localeId)
{
    if (!std::isfinite(hertz)) return {};
    if (hertz >= 2822400.0)
        return "DSD" + std::to_string(static_cast<std::uint64_t>(std::floor(hertz)) / 44100);
    const double whole = std::floor(hertz);
    char buffer[64];
    const bool kiloWhole = std::fmod(whole, 1000.0) == 0.0;
    std::snprintf(buffer, sizeof buffer, kiloWhole ? "%.0f" : "%.1f", hertz / 1000.0);
    std::string text = buffer;
    // snprintf writes "." whatever the C locale is here; the user's locale decides.
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, Platform::icuDecimalSeparator(localeId));
    return text + "kHz";
}

std::string channelsText(std::int64_t channels)
{
    if (channels == 1) return Util::localizedString("TransportChannelsMono");
    if (channels == 2) return Util::localizedString("TransportChannelsStereo");
    return std::to_string(channels) + " ch.";
}

std::string bitrateText(std::int64_t kilobits)
{
    return Util::fillPlaceholders(Util::localizedString("%lli kbps"), {std::to_string(kilobits)});
}

}  // namespace Corvelane::Format
