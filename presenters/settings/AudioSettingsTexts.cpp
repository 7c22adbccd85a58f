// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioSettingsTexts.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

#include <algorithm>
#include <cstdio>

namespace Corvelane::Settings {

namespace {

// Order and duplicates in the list do not matter, and an empty list makes every rate unlisted.
bool audioTextsListed(const std::vector<std::uint32_t>& rates, std::uint32_t rate)
{
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

// "%.1f" in the C locale's digits whatever the process locale says: the page is JSON text
// and a decimal comma would make "44,1" out of the rate.
std::string audioTextsOneDecimal(double value)
{
    // Works in whole tenths and rounds halves away from zero: 44.1 gives 441 tenths, -1.25 gives
    // -13. The cast truncates toward zero, so the half added must carry the value's sign.
    const long long tenths = static_cast<long long>(value * 10.0 + (value < 0 ? -0.5 : 0.5));
    const long long whole = tenths / 10;
    const long long part = tenths % 10 < 0 ? -(tenths % 10) : tenths % 10;
    // From -0.9 to -0.1 the whole part is 0 and has no sign of its own, so the minus is added by
    // hand: -5 tenths gives "-0.5".
    return (tenths < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(part);
}

}  // namespace

std::string audioRateKilohertzText(std::uint32_t rate)
{
    if (rate % 1000 != 0) return audioTextsOneDecimal(static_cast<double>(static_cast<float>(rate) * 0.001f));
    return std::to_string(rate / 1000);
}

std::string audioTargetRateText(std::uint32_t rate)
{
    return audioRateKilohertzText(rate) + " kHz";
}

std::string audioPcmRateSummary(const std::vector<std::uint32_t>& supported, std::uint32_t deviceMaxRate)
{
    std::string text = "PCM";
    // The size counts every entry, also rates of neither family, which the loop does not write.
    const bool longList = supported.size() > 8;
    const std::uint32_t ceiling = std::max<std::uint32_t>(deviceMaxRate, 192000);
    int written = 0;
    bool cut = false;
    // Each pass takes one rate of both families, so the text rises whatever order the list has.
    // The 64-bit counters cannot wrap below a 32-bit ceiling.
    for (std::uint64_t a = 44100, b = 48000; !cut; a *= 2, b *= 2) {
        if (audioTextsListed(supported, static_cast<std::uint32_t>(a))) {
            text += " " + audioRateKilohertzText(static_cast<std::uint32_t>(a));
            // Stops once the sixth rate is written: ten rates up to 768000 give "PCM 44.1 48 88.2
            // 96 176.4 192 ... 768".
            if (longList && ++written > 5) break;
        }
        if (b <= ceiling && audioTextsListed(supported, static_cast<std::uint32_t>(b))) {
            text += " " + std::to_string(b / 1000);
            if (longList && ++written > 5) break;
        }
        // With a ceiling of 352800 the last pass writes 352.8, and the test on b above leaves out
        // 384. A short list returns here without the tail.
        if (a * 2 > ceiling) {
            if (!longList) return text;
            cut = true;
        }
    }
    return text + " ... " + audioRateKilohertzText(deviceMaxRate);
}

std::string audioDsdRateSummary(const std::vector<std::uint32_t>& supported)
{
    std::string text = "DSD";
    // Keeps the caller's order and duplicates; an empty list gives "DSD" alone.
    for (const auto multiple : supported)
        text += " " + std::to_string(multiple);
    return text;
}

std::vector<AudioRateRun> audioPcmRateRuns(const std::vector<std::uint32_t>& supported, std::uint32_t deviceMaxRate)
{
    std::vector<AudioRateRun> runs;
    const std::uint64_t bound = std::max<std::uint32_t>(deviceMaxRate, 192000);
    // Testing r is enough because s can pass the bound only in the last pass.
    for (std::uint64_t r = 44100, s = 48000; r <= bound; r *= 2, s *= 2) {
        const auto first = static_cast<std::uint32_t>(r);
        runs.push_back({(runs.empty() ? "" : " ") + audioTextsOneDecimal(first / 1000.0), first,
                        audioTextsListed(supported, first)});
        if (s > bound) continue;
        const auto second = static_cast<std::uint32_t>(s);
        runs.push_back({" " + std::to_string(second / 1000), second, audioTextsListed(supported, second)});
    }
    return runs;
}

std::vector<AudioRateRun> audioDsdRateRuns(const std::vector<std::uint32_t>& supported)
{
    std::vector<AudioRateRun> runs;
    std::uint32_t bound = 1024;
    for (const auto multiple : supported)
        bound = std::max(bound, multiple);
    // A 32-bit counter could double to 0 and loop forever under a very large bound. A listed
    // multiple that is not 64 times a power of two may raise the bound but gets no run.
    for (std::uint64_t multiple = 64; multiple <= bound; multiple *= 2) {
        const auto value = static_cast<std::uint32_t>(multiple);
        runs.push_back({(runs.empty() ? "" : " ") + std::to_string(value), value, audioTextsListed(supported, value)});
    }
    return runs;
}

std::uint64_t audioBufferSliderMaximum(std::uint64_t memoryMebibytes)
{
    constexpr std::uint64_t smallest = 256;
    // Compares before subtracting, so a small unsigned size cannot wrap: 1281 gives 257, 1280
    // gives 256.
    return memoryMebibytes >= smallest + 1 + 1024 ? memoryMebibytes - 1024 : smallest;
}

std::uint64_t audioBufferClamped(std::uint64_t mebibytes, std::uint64_t memoryMebibytes)
{
    // std::clamp needs its lower bound not above the upper one, which the slider maximum keeps by
    // staying at 256 or more. With 16384 MiB of memory, 20000 becomes 15360.
    return std::clamp<std::uint64_t>(mebibytes, 256, audioBufferSliderMaximum(memoryMebibytes));
}

std::string audioMemorySizeText(std::uint64_t memoryBytes)
{
    constexpr std::uint64_t partOfGibibyte = 0x3FF00000;  // bits 20 to 29
    // These bits hold the MiB beyond the last whole GiB: 1536 MiB sets one and gives "1.5". A
    // remainder below 1 MiB is ignored.
    if ((memoryBytes & partOfGibibyte) != 0)
        return audioTextsOneDecimal(static_cast<double>(static_cast<float>(memoryBytes >> 20) * (1.0f / 1024.0f)));
    return std::to_string(memoryBytes >> 30);
}

std::string audioTransportName(int deviceKind, std::uint32_t transportType)
{
    if (deviceKind == 1) return "UPnP";
    if (deviceKind == 2) return "Chromecast";
    // Packs the first character into the top byte, so "usb " is 0x75736220. The array type takes
    // only four characters and the terminator, hence the trailing blank in shorter codes.
    const auto code = [](const char (&text)[5]) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
    };
    const struct {
        std::uint32_t type;
        const char* name;
    } names[] = {
        {code("1394"), "Firewire"}, {code("airp"), "Airplay"}, {code("blea"), "Bluetooth"}, {code("blue"), "Bluetooth"},
        {code("bltn"), "Built-in"}, {code("dprt"), "Display"}, {code("eavb"), "AVB"},       {code("grup"), "Aggregate"},
        {code("hdmi"), "HDMI"},     {code("pci "), "PCI"},     {code("thun"), "T.Bolt"},    {code("usb "), "USB"},
        {code("virt"), "Virtual"},
    };
    for (const auto& entry : names)
        if (entry.type == transportType) return entry.name;
    return "Local";
}

}  // namespace Corvelane::Settings
