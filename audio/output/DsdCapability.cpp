// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/DsdCapability.h"

#include "audio/output/AudioDeviceDescription.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvelane::Audio {

namespace {

// Converters that take DSD over PCM 1.0, matched against the model UID.
constexpr std::array<std::string_view, 8> kDopModels{
    "MytekDiceDrv:Dice II EVM", "com_mytek_digital_Device:STEREO192-DSD DAC", "TAD-USB2D", "Schiit Audio DSD",
    "MATRIX DSD Audio", "Devialet USB Audio 2.0:28D4:0008", "Luxman DA-06", "com_mytek_digital_Device:Manhattan DAC"};
// The same, matched against the device UID.
constexpr std::array<std::string_view, 8> kDopDevices{
    "D & M Holdings Inc.:DA-300USB", "D & M Holdings Inc.:PM7005", "exD :exD USB-DSD Audio:DSD_DoP",
    "Cypress:EZ_USB(UDA)", "Cypress:EZ_USB(UDA3)", "DiDiT High-End:DAC212", "Wadia Digital:di122",
    "TEAC Corporation:NT-503"};
// Devices that fail above 192 kHz whatever they announce, matched against the device UID.
constexpr std::array<std::string_view, 2> k192kDevices{"D & M Holdings Inc.:DA-300USB", "D & M Holdings Inc.:PM7005"};

// Case-sensitive match anywhere in the text, so a UID with more text around the entry still
// matches. The closing bracket counts: "Cypress:EZ_USB(UDA)" does not match a UDA3 device, hence
// its own entry in the table.
bool contains(const std::string& text, std::string_view entry) { return text.find(entry) != std::string::npos; }

template <std::size_t N>
bool matchesAny(const std::string& text, const std::array<std::string_view, N>& table)
{
    return std::any_of(table.begin(), table.end(), [&](std::string_view entry) { return contains(text, entry); });
}

// Indexed by the user's maxPcmSampleRate setting. Index 0 means no limit, and both users check for
// 1 to 8 before they index, so a stored value out of range also means no limit.
constexpr std::uint32_t kLimitRates[] = {0, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

}  // namespace

// Besides `none`, the two 16-bit raw values have no text and come out empty.
std::string_view dsdCapabilityText(DsdCapability capability)
{
    switch (capability) {
    case DsdCapability::twoBytesIn32BitPcm: return "2bytes in 32bit PCM";
    case DsdCapability::playbackDesigns: return "PlaybackDesigns";
    case DsdCapability::dcsScheme1: return "dCS Scheme 1";
    case DsdCapability::dop10: return "DSD via PCM 1.0";
    case DsdCapability::dop11: return "DSD via PCM 1.1";
    case DsdCapability::rawMsbFirst: return "Raw DSD (msb)";
    case DsdCapability::rawLsbFirst: return "Raw DSD (lsb)";
    case DsdCapability::raw8Bit: return "Raw DSD (8bit)";
    case DsdCapability::raw32BitMsb: return "Raw DSD (32bit MSB)";
    case DsdCapability::raw32BitLsb: return "Raw DSD (32bit LSB)";
    default: return {};
    }
}

// The first rule that answers wins: the native flag, then a native format of the first stream,
// then the user's choice, then the model and device names. The order matters, since a user's
// choice never replaces a native format and the name tables are only a fallback.
DsdCapability AudioDeviceDescription::dsdCapability(bool useUserOverride) const
{
    if (supportsNativeDsd && kind != 0)
        return DsdCapability::rawMsbFirst;
    if (!streams.empty()) {
        // 2822400 is the DSD64 bit rate, 64 x 44100.
        if (const StreamFormat* chosen = preferredNativeDsdFormat(streams.front().virtualFormats, 2822400)) {
            const bool big = chosen->has(StreamFormat::bigEndian);
            // Byte order and word width together pick the value; a width other than 8, 16 or 32
            // gives raw8Bit whatever the byte order.
            switch (chosen->validBits) {
            case 8: return big ? DsdCapability::rawMsbFirst : DsdCapability::rawLsbFirst;
            case 16: return big ? DsdCapability::raw16BitMsb : DsdCapability::raw16BitLsb;
            case 32: return big ? DsdCapability::raw32BitMsb : DsdCapability::raw32BitLsb;
            default: return DsdCapability::raw8Bit;
            }
        }
    }
    // Asking for conversion to PCM returns `none` at once, so a device listed below is then not
    // offered DSD. A setting without a case here falls through to the tables.
    if (useUserOverride) {
        switch (settings.nativeDsdCapability) {
        case NativeDsdCapability::dsdToPcmConversion: return DsdCapability::none;
        case NativeDsdCapability::olddCSMethod: return DsdCapability::dcsScheme1;
        case NativeDsdCapability::doP_1_0: return DsdCapability::dop10;
        case NativeDsdCapability::doP_1_1: return DsdCapability::dop11;
        default: break;
        }
    }
    // These three are also in kDopModels, so this test must come first or they would be taken as
    // dop10. With three channels or fewer they do fall through to dop10.
    if ((contains(modelUid, "MytekDiceDrv:Dice II EVM") ||
         contains(modelUid, "com_mytek_digital_Device:STEREO192-DSD DAC") ||
         contains(modelUid, "com_mytek_digital_Device:Manhattan DAC")) &&
        channelCount > 3)
        return DsdCapability::dop11;
    if (matchesAny(modelUid, kDopModels))
        return DsdCapability::dop10;
    if (!uid.empty() && matchesAny(uid, kDopDevices))
        return DsdCapability::dop10;
    if (contains(modelUid, "MytekDiceDrv:DICE Device"))
        return DsdCapability::dop11;
    if (contains(modelUid, "dCS Debussy"))
        return DsdCapability::dop10;
    if (contains(modelUid, "exD USB Audio 2.0"))
        return DsdCapability::twoBytesIn32BitPcm;
    // The maker's own format needs 352800 Hz with 8 bits on the first stream; without it the
    // device is treated as dop10.
    if (contains(manufacturer, "Playback Designs"))
        return !streams.empty() && streams.front().hasFormat(352800, 8) ? DsdCapability::playbackDesigns
                                                                        : DsdCapability::dop10;
    return DsdCapability::none;
}

// `multiple` is the DSD rate as a multiple of 44100 Hz, 64 for DSD64. A native device answers from
// its UPnP setting alone; for others the highest PCM rate must be able to carry the bits.
bool AudioDeviceDescription::supportsDsdRate(std::uint32_t multiple) const
{
    if (supportsNativeDsd)
        return settings.upnp.maxDsdRate >= multiple;
    const std::uint64_t max = maxOfRates(sampleRates);
    const std::uint64_t m = multiple;
    switch (dsdCapability(true)) {
    case DsdCapability::twoBytesIn32BitPcm:
    case DsdCapability::dop10:
        // A PCM sample carries 16 DSD bits, so the rate needed is multiple x 44100 / 16, with
        // 2756.25 rounded down. DSD64 needs 176384, which 176400 meets; DSD128 needs 352768, which
        // 352800 meets.
        return max >= m * 2756;
    case DsdCapability::playbackDesigns:
        if (streams.empty())
            return false;
        // 352800 x 8 bits is exactly the DSD64 rate and 352800 x 16 bits the DSD128 rate; other
        // multiples have no format here.
        if (multiple == 64)
            return streams.front().hasFormat(352800, 8);
        if (multiple == 128)
            return streams.front().hasFormat(352800, 16);
        return false;
    case DsdCapability::dcsScheme1:
        return multiple == 64 && max >= 176400;
    case DsdCapability::dop11:
        if (max >= m * 2756)
            return true;
        // With four channels or more, half the PCM rate is enough: DSD64 then needs 64 x 1378 =
        // 88192, which 88200 meets.
        return max >= m * 1378 && channelCount >= 4;
    case DsdCapability::rawMsbFirst:
    case DsdCapability::rawLsbFirst:
    case DsdCapability::raw8Bit:
        // For raw DSD the device's rates are compared as bit rates, so DSD64 needs a listed rate
        // of at least 2822400.
        return max >= m * 44100;
    case DsdCapability::raw16BitMsb:
    case DsdCapability::raw16BitLsb:
        if (max < m * 44100)
            return false;
        // A device without streams passes for 16-bit words but fails for 32-bit ones below.
        return streams.empty() || streams.front().maxValidBits() >= 16;
    case DsdCapability::raw32BitMsb:
    case DsdCapability::raw32BitLsb:
        if (max < m * 44100 || streams.empty())
            return false;
        return streams.front().maxValidBits() >= 32;
    default:
        return false;
    }
}

// The highest listed rate within the user's limit and the device caps, or 0 when none fits. `low`
// is the cap for one model only: a limit of 352800 (index 7) gives high 352800 and low 192000,
// while 96000 (index 4) sets both to 96000. Rates that come from a renderer skip the user's limit,
// but the caps by name still apply.
std::uint32_t AudioDeviceDescription::maxSupportedSampleRate() const
{
    std::uint32_t low = 192000;
    std::uint32_t high = 2000000;
    const auto limitIndex = static_cast<std::int32_t>(settings.maxPcmSampleRate);
    if (!ratesFromRenderer && limitIndex >= 1 && limitIndex <= 8) {
        high = kLimitRates[limitIndex];
        low = limitIndex >= 7 ? 192000 : high;
    }
    std::uint32_t limit = contains(modelUid, "exD USB Audio 2.0") ? low : high;
    if (matchesAny(uid, k192kDevices))
        limit = std::min<std::uint32_t>(limit, 192000);
    if (contains(modelUid, "TEAC Corporation:NT-503"))
        limit = std::min<std::uint32_t>(limit, 384000);
    std::uint32_t best = 0;
    for (auto rate : sampleRates)
        if (rate <= limit && rate > best)
            best = rate;
    return best;
}

// The rate must be listed exactly; nothing is rounded to a neighbour. With needRealtimeFormat the
// first stream must also have a realtime PCM or float format at that rate, so a device without
// streams fails.
bool AudioDeviceDescription::supportsSampleRate(std::uint32_t rate, bool applyLimits, bool needRealtimeFormat) const
{
    if (applyLimits && !ratesFromRenderer) {
        const auto limitIndex = static_cast<std::int32_t>(settings.maxPcmSampleRate);
        if (limitIndex >= 1 && limitIndex <= 8 && rate > kLimitRates[limitIndex])
            return false;
        if (contains(modelUid, "exD USB Audio 2.0") && rate > 192000)
            return false;
        if (matchesAny(uid, k192kDevices) && rate > 192000)
            return false;
    }
    if (std::find(sampleRates.begin(), sampleRates.end(), rate) == sampleRates.end())
        return false;
    if (!needRealtimeFormat)
        return true;
    if (streams.empty())
        return false;
    const auto& formats = streams.front().virtualFormats;
    return std::any_of(formats.begin(), formats.end(),
                       [&](const StreamFormat& f) { return f.isPcmOrFloat() && f.realtime && f.sampleRate == rate; });
}

}  // namespace Corvelane::Audio
