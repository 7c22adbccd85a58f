// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/PlayingTexts.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"

#include <cstdio>
#include <optional>

namespace Corvelane::Controller {

namespace {

// Turns rates, signal stages and frame counts into short display texts, and reads finished time
// texts back into seconds for the screen reader. The small formatters for kHz, DSD and PCM feed
// both the device-input and the signal-path texts, so a rate looks the same in each. Time runs
// both ways: elapsedTimeText and remainingTimeText write through minutesSeconds, and the two
// positionReading functions parse such texts with secondsOf. Nothing is kept between calls;
// besides their arguments the functions read only the user defaults and one localised string.
constexpr std::uint32_t kDsdBase = 44100;

// A DSD stream sent as DoP carries 16 DSD bits per PCM frame on each channel: its bit rate
// is at least eight times the frame rate that carries it.
std::string dsdOverPcmText(std::uint32_t dsdRate, std::uint32_t carrierRate)
{
    std::string text = dsdRateText(dsdRate);
    // DSD64 over DoP: 2822400 against 8 * 176400 = 1411200, so the mark is added. A stream whose
    // carrier rate equals its DSD rate fails the test and stays unmarked. The product is taken in
    // 64 bits so that a high carrier rate can't wrap.
    if (static_cast<std::uint64_t>(dsdRate) >= 8ull * carrierRate)
        text += "\n(DoP)";
    return text;
}

std::string pcmText(const std::string& bits, std::uint32_t rate)
{
    return "PCM\n" + bits + " / " + kiloHertzText(rate);
}

std::string minutesSeconds(std::uint64_t seconds)
{
    // Large enough for any input: 2^64 / 60 has 18 digits, and the colon, two digits and the
    // terminator follow.
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Seconds of "mm:ss" or "hh:mm:ss" (minutes may pass 59); none for any other text.
std::optional<std::uint64_t> secondsOf(const std::string& text)
{
    std::uint64_t total = 0;
    std::uint64_t field = 0;
    int digits = 0;
    int colons = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Nine digits a field at most, leading zeros included, so neither the field nor the
            // total can overflow.
            if (++digits > 9) return std::nullopt;
            field = field * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == ':' && digits > 0 && colons < 2) {
            // Each colon moves what was read up by a factor of 60: "01:02:05" goes 1, then 62,
            // then 62 * 60 + 5 = 3725. A leading or doubled colon has no digits before it and is
            // refused, as is a third colon.
            total = total * 60 + field;
            field = 0;
            digits = 0;
            ++colons;
        } else {
            return std::nullopt;
        }
    }
    // Refuses an empty text, a bare number such as "65" and a text that ends in a colon.
    if (digits == 0 || colons == 0) return std::nullopt;
    return total * 60 + field;
}

}  // namespace

std::string kiloHertzText(std::uint32_t hz)
{
    // Whole kilohertz are settled in integers, so 48000 gives "48" and not "48.0".
    if (hz % 1000 == 0)
        return std::to_string(hz / 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", hz * 0.001);
    return text;
}

std::string dsdRateText(std::uint32_t rate)
{
    // Integer division: 11289600 / 44100 gives "DSD256", and a rate that is no exact multiple is
    // rounded down.
    return "DSD" + std::to_string(rate / kDsdBase);
}

std::string fileTypeText(const std::string& fileType, int bitrateKbps)
{
    // rfind from position 0 is a prefix test, so "AAC LC" matches too, while "MP3" has to match
    // whole.
    if (fileType == "MP3" || fileType.rfind("AAC", 0) == 0)
        return fileType + " " + std::to_string(bitrateKbps) + " kbps";
    return fileType;
}

DeviceInputTexts deviceInputTexts(std::uint32_t outputRate, std::uint32_t deviceRate, int deviceBits,
                                  int streamFormat, int mqaStatus)
{
    // DSD is decided before mqaStatus is looked at. Both texts then show the device rate, and more
    // than one bit per sample means the DSD travels inside PCM frames.
    if (streamFormat == 1) {
        std::string signal = dsdRateText(deviceRate);
        if (deviceBits > 1)
            signal += "\n(DoP)";
        return {signal, dsdRateText(deviceRate)};
    }
    // Stays empty for a streamFormat outside 0 to 3 without an MQA status; the text then starts
    // with the line break.
    std::string kind;
    if (mqaStatus == 1 || mqaStatus == 2 || streamFormat == 2 || streamFormat == 3)
        kind = "MQA";
    else if (streamFormat == 0)
        kind = "PCM";
    const std::string bits = std::to_string(deviceBits);
    return {kind + "\n" + bits + " / " + kiloHertzText(outputRate), kind + "\n" + bits + " / " + kiloHertzText(deviceRate)};
}

SignalPathTexts signalPathTexts(const SignalPath& path, const SignalPathSettings& settings)
{
    SignalPathTexts texts;
    // The flags hold in every case: with no float stage nothing in between is shown active.
    texts.processingActive = path.processingFloat && settings.effectsOn;
    texts.upsamplingActive = path.processingFloat && settings.deviceUpsamplingType != 0;
    texts.volumeLevellingActive = path.processingFloat && settings.replayGainOn;
    // Depends on the setting and on what the loader can do, not on processingFloat as the three
    // flags above do.
    texts.softwareVolumeActive = settings.volumeControlType >= 2 && path.softwareVolumeCapable;
    if (!path.hasTrack) {
        texts.loading = Util::localizedString("SettingsNoTrackPlaying");
        texts.processing = texts.upsampling = texts.volumeLevelling = texts.volumeControl = "-- / --";
        return texts;
    }
    // True only when DSD goes in and comes out. DSD decoded to PCM, or PCM turned into DSD, shows
    // PCM for the loading result and the processing step.
    const bool dsdThrough = path.outputKind == 1 && path.sourceBits == 1;
    const auto sourceRate = path.sourceRate;

    texts.loading = path.fileType;
    if (path.sourceMqaKind == 1 || path.sourceMqaKind == 2)
        texts.loading += " MQA";
    if (path.sourceBits == 1)
        texts.loading += "\n" + dsdRateText(sourceRate);
    else
        texts.loading += "\n" + std::to_string(path.sourceBits) + " / " + kiloHertzText(sourceRate);
    // A 24-bit FLAC at 96000 Hz decoded to float reads "FLAC", "24 / 96", "> PCM", "64 / 96" on
    // four lines.
    texts.loading += "\n> ";
    texts.loading += dsdThrough ? dsdOverPcmText(sourceRate, path.decodedRate)
                                : pcmText(std::to_string(path.decodedFloat ? 64 : path.sourceBits), path.decodedRate);

    texts.processing = dsdThrough ? dsdOverPcmText(sourceRate, path.decodedRate)
                                  : pcmText(path.processingFloat ? "64" : std::to_string(path.processingBits),
                                            path.decodedRate);
    // Asks for the output kind alone, not dsdThrough: from this step on, a PCM source converted to
    // DSD is shown as DSD, with finalRate as its rate and upsampledRate as the carrier.
    texts.upsampling = path.outputKind == 1
                           ? dsdOverPcmText(path.finalRate, path.upsampledRate)
                           : pcmText(path.decodedFloat ? "64" : std::to_string(path.processingBits), path.upsampledRate);
    texts.volumeLevelling = texts.upsampling;
    // In PCM this last step shows the integer processingBits even where the earlier steps show 64.
    texts.volumeControl = path.outputKind == 1 ? texts.upsampling
                                               : pcmText(std::to_string(path.processingBits), path.upsampledRate);
    return texts;
}

SignalPathSettings signalPathSettings(int deviceUpsamplingType)
{
    SignalPathSettings settings;
    settings.effectsOn = Util::UserDefaults::getInteger("AUUseAudioUnits") != 0;
    settings.deviceUpsamplingType = deviceUpsamplingType;
    settings.replayGainOn = Util::UserDefaults::getInteger("CVLReplayGainNormalization") != 0;
    settings.volumeControlType = static_cast<int>(Util::UserDefaults::getInteger("VolumeControlType"));
    return settings;
}

std::string elapsedTimeText(std::uint64_t frames, std::uint32_t frameRate)
{
    if (frameRate == 0)
        return "--:--";
    // Whole seconds, rounded down: 44099 frames at 44100 are still "00:00".
    return minutesSeconds(frames / frameRate);
}

std::string remainingTimeText(std::uint64_t durationFrames, std::uint64_t positionFrames, std::uint32_t frameRate)
{
    if (frameRate == 0)
        return "--:--";
    // The values are unsigned, so a position past the end would wrap to a huge remainder without
    // this test.
    const std::uint64_t left = durationFrames > positionFrames ? durationFrames - positionFrames : 0;
    return "-" + minutesSeconds(left / frameRate);
}

namespace {

std::string counted(std::uint64_t count, const char* unit)
{
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

std::string spokenTime(std::uint64_t seconds)
{
    if (seconds < 60) return counted(seconds, "second");
    const std::string minutes = counted(seconds / 60, "minute");
    // No hours are spoken: 3725 seconds become "62 minutes 5 seconds".
    return seconds % 60 == 0 ? minutes : minutes + " " + counted(seconds % 60, "second");
}

}  // namespace

std::string positionReadingWords(const std::string& elapsed, const std::string& duration)
{
    const auto played = secondsOf(elapsed);
    // An unreadable elapsed time gives an empty text even when the length is known.
    if (!played) return {};
    const bool remaining = !duration.empty() && duration.front() == '-';
    // The minus has to go first, as secondsOf refuses it. "--:--" loses one dash, still fails to
    // parse and so counts as an unknown length.
    const auto length = secondsOf(remaining ? duration.substr(1) : duration);
    if (!length) return spokenTime(*played);
    // "01:05" with "-03:15" is 65 + 195 = 260 seconds, so "1 minute 5 seconds of 4 minutes 20
    // seconds". Both parts were rounded down, so the sum can be one second under the real length.
    return spokenTime(*played) + " of " + spokenTime(remaining ? *played + *length : *length);
}

std::string positionReadingText(const std::string& elapsed, const std::string& duration)
{
    const auto played = secondsOf(elapsed);
    if (!played) return {};
    // The sign is handled as in positionReadingWords; the two must agree, or the spoken and the
    // written position would differ.
    const bool remaining = !duration.empty() && duration.front() == '-';
    const auto length = secondsOf(remaining ? duration.substr(1) : duration);
    if (!length) return minutesSeconds(*played);
    return minutesSeconds(*played) + " of " + minutesSeconds(remaining ? *played + *length : *length);
}

}  // namespace Corvelane::Controller
