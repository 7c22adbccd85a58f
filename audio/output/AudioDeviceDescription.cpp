// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioDeviceDescription.h"

#include "audio/mqa/MqaDevice.h"
#include "audio/output/DeviceControl.h"
#include "audio/output/PreferenceReader.h"
#include "platform/dispatch/Dispatch.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <thread>

namespace Corvelane::Audio {

namespace {

// Gives a device record its settings key, volume bits, channel map, buffer size, MQA role and
// diagnostics text. The USB ids have to be parsed before the stored settings are looked up,
// because the key is built from them. The settings then feed back into the record: they decide the
// stereo-only rule of the channel map, the MQA role and the 24-bit limit of the streams, so a map
// read before they change can be out of date. The MQA poll shares a mutex-guarded state with a
// background task, which can outlive both the call and the record.
std::string hex4(std::uint16_t value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04x", value);
    return buffer;
}

// The caller has to make sure that four characters exist from `at` on. `out` may be written even
// when the result is false: "20g1" stores 0x20 and then fails the end check.
bool parseHex4(const std::string& text, std::size_t at, std::uint16_t& out)
{
    const char* first = text.data() + at;
    auto result = std::from_chars(first, first + 4, out, 16);
    return result.ec == std::errc() && result.ptr == first + 4;
}

const char* yesNo(bool value) { return value ? "Yes" : "No"; }

// Looked for anywhere in the model UID, case-sensitively, so a UID with a prefix or a ":VVVV:PPPP"
// ending still matches.
const char* const kFullLevelModels[] = {"exD USB Audio 2.0", "exD USB-DSD", "AMR USB Audio 2.0",
                                        "Meitner USB Audio 2.0", "MATRIX DSD Audio"};

const char* overrideText(MqaOverride value)
{
    switch (value) {
    case MqaOverride::notMqa: return ", user set to not MQA";
    case MqaOverride::renderer: return ", user set to MQA Renderer";
    case MqaOverride::decoder: return ", user set to MQA Decoder";
    }
    // Reached by a number outside the three names, which a preference can supply because
    // fromPreferences casts it without a range check.
    return "";
}

}  // namespace

AudioDeviceDescription AudioDeviceDescription::makeOffline()
{
    // Kind stays 0 and both control and mqaDevice stay null, so makeUid() gives a local key and
    // pollMqaStatus() returns at once.
    AudioDeviceDescription device;
    device.settings.fromPreferences(AudioDeviceType::local);
    return device;
}

std::string AudioDeviceDescription::makeUid() const
{
    switch (kind) {
    case 2: return "chromecast/" + modelUid;
    case 1: return "upnp/" + modelUid;
    case 0:
        // An id of zero counts as unknown, and then the model UID is the key. Ids 0x20b1 and
        // 0x0002 give "local/usb/vid=20b1,pid=0002". Stored settings are found by this exact text,
        // so a change of format orphans them.
        if (usbVendorId != 0 && usbProductId != 0)
            return "local/usb/vid=" + hex4(usbVendorId) + ",pid=" + hex4(usbProductId);
        return "local/other/" + modelUid;
    default: return "unknown/" + modelUid;
    }
}

void AudioDeviceDescription::parseUsbIds()
{
    const std::size_t length = modelUid.size();
    // Length 11 is one character of name plus the ten of ":VVVV:PPPP". In "X:20b1:0002" the colons
    // are at 1 and 6, the vendor starts at 11 - 9 = 2 and the product at 11 - 4 = 7. The length
    // test comes first because the subtractions would wrap on a shorter text.
    if (transportType != kTransportUsb || length < 11 || modelUid[length - 10] != ':' || modelUid[length - 5] != ':')
        return;
    // Parsed into locals so that the record gets both ids or neither; a bad product must not leave
    // a new vendor beside an old product.
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (parseHex4(modelUid, length - 9, vendor) && parseHex4(modelUid, length - 4, product)) {
        usbVendorId = vendor;
        usbProductId = product;
    }
}

std::uint64_t AudioDeviceDescription::preferredBufferFrames() const
{
    // Finds the largest power of two within the maximum by looking for its highest set bit. With a
    // range of 64 to 6000 that is 4096. With 1200 to 1500 it is 1024, below the minimum, so the
    // maximum 1500 is used as it is. A maximum of 0 or 1 has no bit in the loop and is returned
    // unchanged.
    for (int bit = 32; bit >= 1; --bit) {
        const std::uint64_t power = std::uint64_t{1} << bit;
        if (maxBufferFrames & power)
            return power >= minBufferFrames ? power : maxBufferFrames;
    }
    return maxBufferFrames;
}

void AudioDeviceDescription::setVolumeControl(std::uint32_t bits)
{
    // Without any volume bit the model table is skipped, and a full-level model's hardware is left
    // as it is.
    if (bits != 0) {
        for (const char* model : kFullLevelModels) {
            if (modelUid.find(model) == std::string::npos)
                continue;
            // These converters are meant to be driven at full level: take the volume away and
            // put the hardware at 100 %, unmuted. No other device's mixer is ever touched.
            volumeControl = 0;
            if (control) {
                // Bit 0 is the physical control and bit 1 the virtual one, as describe() prints
                // them. Each is set only if the device reported it, while the mute is cleared in
                // either case.
                if (bits & 1u)
                    control->setOutputVolumeScalar(1.0f);
                if (bits & 2u)
                    control->setVirtualMasterVolume(1.0f);
                control->setMute(false);
            }
            return;
        }
    }
    volumeControl = bits;
}

void AudioDeviceDescription::readChannelLayout(const ChannelLayout& layout)
{
    // The map is indexed by speaker position and holds the device channel that plays it, -1 for
    // none. The 32 entries made here also keep the look at positions 0 to 2 at the end of the
    // method in range.
    channelMap.assign(32, -1);
    channelBitmap = 0;
    auto map = [&](std::size_t position, std::int32_t channel) {
        if (position >= channelMap.size())
            channelMap.resize(position + 1, -1);
        channelMap[position] = channel;
    };
    auto stereoOnly = [&] {
        map(0, 0);
        map(1, 1);
        channelBitmap = 3;
    };
    // Four channels taking DoP 1.1 need all four, so this case overrides the stereo-only setting
    // and ignores the reported layout. usableChannelCount() makes the same exception; the two have
    // to agree, or the map would not fit the channels opened.
    const bool dop11Quad = channelCount == 4 && dsdCapability(true) == DsdCapability::dop11;
    if (settings.useAsStereoOnly && !dop11Quad) {
        stereoOnly();
        return;
    }
    if (dop11Quad) {
        for (int i = 0; i < 4; ++i)
            map(static_cast<std::size_t>(i), i);
        channelBitmap = 3;
        return;
    }
    // Two channels are taken as left and right whatever the layout's tag says.
    if (channelCount == 2) {
        stereoOnly();
        return;
    }

    // Each pair is {position, channel}: {4, 2} puts device channel 2 at position 4. The bitmap
    // beside a table has one bit per position, so positions 0, 1, 4 and 5 give 0x33. Change the
    // two together.
    auto mapList = [&](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto& [position, channel] : pairs)
            map(static_cast<std::size_t>(position), channel);
    };
    switch (layout.tag) {
    case ChannelLayout::useChannelDescriptions: {
        if (channelMap.size() < layout.channelLabels.size())
            channelMap.resize(layout.channelLabels.size(), -1);
        // Labels count from 1 and positions from 0. On a three-channel device the labels 3, 1, 2
        // set map[2] = 0, map[0] = 1 and map[1] = 2, with bitmap 0x7.
        for (std::size_t i = 0; i < layout.channelLabels.size(); ++i) {
            const std::uint32_t label = layout.channelLabels[i];
            // One zero label discards the whole description. The break leaves only the label loop;
            // stereoOnly() has by then replaced the bitmap collected so far.
            if (label == 0) {
                std::cout << "Bad channel layout description for device " << name << " => defaulting to stereo\n";
                for (std::uint32_t c = 0; c < channelCount && c < channelMap.size(); ++c)
                    channelMap[c] = -1;
                stereoOnly();
                break;
            }
            // A label beyond the map is dropped, not grown into: labels come from the device and
            // may be very large numbers.
            if (i < channelCount && label - 1 < channelMap.size()) {
                channelMap[label - 1] = static_cast<std::int32_t>(i);
                // Shifting a 64-bit value by 64 or more is undefined, so higher positions are in
                // the map but not in the bitmap.
                if (label - 1 < 64)
                    channelBitmap |= std::uint64_t{1} << (label - 1);
            }
        }
        break;
    }
    case ChannelLayout::useChannelBitmap: {
        std::int32_t count = 0;
        for (int i = 0; i < 32; ++i) {
            if (layout.bitmap & (1u << i)) {
                // Channels are handed out in ascending bit order: 0x33 maps positions 0, 1, 4 and
                // 5 to channels 0, 1, 2 and 3, the same as the quadraphonic table.
                map(static_cast<std::size_t>(i), count++);
                channelBitmap |= std::uint64_t{1} << i;
            }
        }
        break;
    }
    case ChannelLayout::mono:
        mapList({{2, 0}});
        channelBitmap |= 0x4;
        break;
    case ChannelLayout::stereo:
    case ChannelLayout::binaural:
        mapList({{0, 0}, {1, 1}});
        channelBitmap |= 0x3;
        break;
    case ChannelLayout::ambisonicBFormat:
    case ChannelLayout::quadraphonic:
        mapList({{0, 0}, {1, 1}, {4, 2}, {5, 3}});
        channelBitmap |= 0x33;
        break;
    case ChannelLayout::pentagonal:
    case ChannelLayout::mpeg50B:
        mapList({{0, 0}, {1, 1}, {4, 2}, {5, 3}, {2, 4}});
        channelBitmap |= 0x37;
        break;
    case ChannelLayout::hexagonal:
    case ChannelLayout::audioUnit60:
        mapList({{0, 0}, {1, 1}, {4, 2}, {5, 3}, {2, 4}, {8, 5}});
        channelBitmap |= 0x137;
        break;
    case ChannelLayout::mpeg51A:
        mapList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
        channelBitmap = 0x3F;
        break;
    case ChannelLayout::mpeg61A:
        mapList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8, 6}});
        channelBitmap = 0x13F;
        break;
    case ChannelLayout::mpeg71A:
        mapList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
        channelBitmap = 0xFF;
        break;
    case ChannelLayout::mpeg71C:
        mapList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {9, 6}, {10, 7}});
        channelBitmap = 0x63F;
        break;
    case ChannelLayout::audioUnit70:
        mapList({{0, 0}, {1, 1}, {2, 4}, {4, 2}, {5, 3}, {9, 5}, {10, 6}});
        channelBitmap = 0x637;
        break;
    default:
        break;
    }

    // Catches unknown tags and descriptions that gave nothing for the first three positions:
    // channel n then plays position n. Mono doesn't come here, as it has filled position 2.
    if (channelMap[0] == -1 && channelMap[1] == -1 && channelMap[2] == -1 && channelCount > 0) {
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            map(c, static_cast<std::int32_t>(c));
            if (c < 64)
                channelBitmap |= std::uint64_t{1} << c;
        }
    }
}

int AudioDeviceDescription::mqaRole() const
{
    // A definite detection (0 renderer, 1 decoder) wins over the user's override. The override
    // counts only for a detected role of 2, undetermined; any other number gives 2 whatever the
    // user set.
    if (detectedMqaRole == 0 || detectedMqaRole == 1)
        return detectedMqaRole;
    if (detectedMqaRole != 2)
        return 2;
    switch (settings.mqaOverride) {
    case MqaOverride::renderer: return 0;
    case MqaOverride::decoder: return 1;
    default: return 2;
    }
}

void AudioDeviceDescription::pollMqaStatus(int expectedKind, std::uint32_t expectedRate)
{
    if (!mqaDevice)
        return;
    std::int32_t previousBudget = 0;
    {
        // The lock covers only the exchange of shared values, since a running task takes the same
        // mutex on the main thread.
        std::lock_guard<std::mutex> lock(mqaPoll->mutex);
        previousBudget = mqaPoll->budget;
        mqaPoll->expectedKind = expectedKind;
        mqaPoll->budget = 50;
    }
    // With budget left from an earlier call no second task is started; the new kind and the
    // refilled budget are already in the state that a running task reads on each pass.
    if (previousBudget > 0)
        return;
    // The task owns what it reads, never the list entry that started it.
    auto poll = mqaPoll;
    auto device = mqaDevice;
    auto callback = onMqaStatus;
    Dispatch::runAsync([poll, device, callback, expectedRate] {
        std::optional<MqaDevices::MqaStreamStatus> last;
        bool done = false;
        while (!done) {
            // The device and the callback are used on the main thread only. Capturing locals by
            // reference is sound because this call waits for the block to end.
            Dispatch::runOnMainAndWait([&] {
                auto status = device->currentStreamStatus();
                if (!status || !status->valid) {
                    done = true;
                    return;
                }
                const int indication = status->indication;
                const int rate = status->sampleRate;
                {
                    std::lock_guard<std::mutex> lock(poll->mutex);
                    // An indication counts only once the device reports the expected rate; before
                    // that it may still describe the previous stream.
                    if (rate == static_cast<int>(expectedRate)) {
                        switch (poll->expectedKind) {
                        case 0: done = indication != 2 && indication != 3; break;
                        case 1: done = indication == 2; break;
                        case 2: done = indication == 3; break;
                        default: break;
                        }
                    }
                    bool spend = false;
                    // A rate below 1 means no stream rate yet, so it takes back a match made
                    // above, which an expected rate of 0 could cause.
                    if (rate < 1) {
                        done = false;
                        spend = true;
                    } else if (done) {
                        poll->budget = 0;
                    } else {
                        spend = true;
                    }
                    if (spend) {
                        // A budget of 50 allows 50 unsuccessful passes, and with 100 ms between
                        // them the task gives up after about five seconds. It leaves the budget at
                        // 0, so that the next call starts a new task.
                        if (poll->budget <= 1) {
                            poll->budget = 0;
                            done = true;
                        } else {
                            --poll->budget;
                        }
                    }
                }
                // Reports the first status and then only changes, also on the last pass. The mutex
                // is released by now, so a callback may call pollMqaStatus() without locking it
                // twice.
                if (!last || last->sampleRate != rate || last->indication != indication) {
                    last = status;
                    if (callback) {
                        const int state = status->state >= 1 && status->state <= 3 ? status->state : 0;
                        // Turns the indication into the numbering of expectedKind: 3 becomes 2, 2
                        // becomes 1, anything else 0.
                        const int mqaKind = indication == 3 ? 2 : indication == 2 ? 1 : 0;
                        callback(state, mqaKind, rate);
                    }
                }
            });
            if (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }, Dispatch::Priority::Default);
}

void AudioDeviceDescription::applyUserSettings(
    const std::function<std::optional<AudioDeviceSettings>(const std::string&)>& lookup)
{
    std::optional<AudioDeviceSettings> stored;
    if (lookup)
        stored = lookup(makeUid());
    if (stored) {
        settings = *stored;
    } else {
        // Starts from a new object because fromPreferences() leaves some fields alone, such as
        // disableVolumeControl; they would otherwise keep the values of the settings before. The
        // cast below needs kind and AudioDeviceType to use the same numbers.
        settings = AudioDeviceSettings();
        settings.fromPreferences(static_cast<AudioDeviceType>(kind));
    }
    // Runs for stored and default settings alike, and sets the flag both ways, so lifting the
    // limit gives the streams their 32 bits back.
    for (auto& stream : streams)
        stream.allow32Bit = !settings.bitdepthMaxTo24bit;
}

std::string AudioDeviceDescription::describe() const
{
    std::string text = name + "\n\tManufacturer: " + manufacturer + "\n\tModel name: " + modelName +
                       "\n\tModel UID: " + modelUid + "\n\tUID: " + uid;
    if (usbVendorId != 0 && usbProductId != 0)
        text += "\n\tUSB Vendor ID: 0x" + hex4(usbVendorId) + "\n\tUSB Product ID: 0x" + hex4(usbProductId);
    if (kind == 1)
        text += "\n\tUPnP device at " + networkAddress;
    text += "\n\tID 0x" + hexDigits(deviceId) + " ";
    text += "\n\n" + std::to_string(sampleRates.size()) + " available sample rates up to " +
            std::to_string(maxOfRates(sampleRates)) + "Hz";
    for (auto rate : sampleRates)
        text += "\n\t" + std::to_string(rate);
    if (kind != 0) {
        text += std::string("\n\nVolume control: ") + yesNo(volumeControl != 0);
    } else {
        text += "\nAudio buffer frame size : " + std::to_string(minBufferFrames) + " to " +
                std::to_string(maxBufferFrames) + " frames";
        text += "\nCurrent I/O buffer frame size : " + std::to_string(control ? control->currentBufferFrames() : 0);
        text += "\n\nVolume Control";
        text += std::string("\n\tPhysical: ") + yesNo(volumeControl & 1u);
        text += std::string("\n\tVirtual: ") + yesNo(volumeControl & 2u);
    }
    text += std::string("\n\tMax volume alert: ") + (settings.disableMaxVolumeAlert ? "Disabled" : "Enabled") + "\n";
    text += std::string("\nMQA capability\n\tAuto-detect MQA devices: ") +
            yesNo(preferences().getInteger("MqaAutodetectDevices") != 0);
    if (mqaDevice) {
        if (detectedMqaRole == 0)
            text += "\n\tMQA Renderer device";
        else if (detectedMqaRole == 1)
            text += "\n\tMQA Decoder device";
        else if (detectedMqaRole == 2)
            text += std::string("\n\tMQA undetermined device") + overrideText(settings.mqaOverride);
    } else {
        text += std::string("\n\tNot automatically detected") + overrideText(settings.mqaOverride);
    }
    text += "\n\nDSD capability\n\t";
    // An empty text stands for a device without DSD output, whose DSD is converted to PCM with the
    // gain shown.
    const std::string_view dsdText = dsdCapabilityText(dsdCapability(true));
    if (dsdText.empty())
        text += "Unhandled (PCM conversion) with boost gain of " +
                std::to_string(preferences().getInteger("DSD2PCMBoostGain")) + "dB";
    else
        text += dsdText;

    if (networkAddress.empty() && transportType == kTransportAirPlay && control) {
        std::vector<std::pair<std::uint32_t, std::string>> named;
        // Sources that give no name are left out, so the count printed below can be smaller than
        // dataSources.
        for (auto id : dataSources)
            if (auto sourceName = control->dataSourceName(id))
                named.emplace_back(id, *sourceName);
        const auto selected = control->selectedDataSources();
        text += "\n" + std::to_string(named.size()) + " Airplay connected device(s):";
        for (const auto& [id, sourceName] : named) {
            bool used = false;
            for (auto s : selected)
                used = used || s == id;
            text += "\n\t" + sourceName + " : " + (used ? "Used" : "Not used");
        }
    }

    text += "\n\nDevice audio channels";
    if (channelCount > 2)
        text += "\n\tMultichannel: " + std::to_string(channelCount) + " channels";
    text += "\n\tPreferred stereo channels L:" + std::to_string(preferredStereo[0]) +
            " R:" + std::to_string(preferredStereo[1]);
    text += "\n\tChannel bitmap: Ox" + hexDigits(channelBitmap) + ", layout:";
    for (std::uint32_t i = 0; i < channelCount; ++i) {
        // The sign is tested before the cast, as -1 would become a huge unsigned number.
        if (i < channelMap.size() && channelMap[i] >= 0 && static_cast<std::uint32_t>(channelMap[i]) < channelCount)
            text += "\n\t\tChannel " + std::to_string(i) + " mapped to " + std::to_string(channelMap[i]);
        else
            text += "\n\t\tChannel " + std::to_string(i) + " unused";
    }

    if (kind == 1) {
        text += "\n\nUPnP set capabilities";
        text += "\n\tMaximum PCM frequency set: " + std::to_string(settings.upnp.maxPcmRate) + "Hz";
        text += "\n\tMaximum PCM bitdepth set: " + std::to_string(settings.upnp.maxPcmBitdepth);
        if (supportsNativeDsd)
            text += "\n\tMaximum DSD rate set: " +
                    (settings.upnp.maxDsdRate ? "DSD" + std::to_string(settings.upnp.maxDsdRate) : std::string("Disabled"));
        else
            text += "\n\tNot native DSD capable";
        text += std::string("\n\tAvoid RAW PCM streams: ") + yesNo(settings.upnp.avoidRawPcm);
        text += std::string("\n\tUnwanted playback stop workaround: ") + yesNo(settings.upnp.bufferCutWorkaround);
        text += "\n\nUPnP / DLNA supported protocols : ";
        if (protocolInfo.empty())
            text += "Need to start playback to retrieved them";
        for (const auto& entry : protocolInfo)
            text += "\n\t" + entry;
    }
    return text;
}

std::uint32_t AudioDeviceDescription::usableChannelCount() const
{
    // An eight-channel device set to stereo only gives 2; a four-channel one taking DoP 1.1 still
    // gives 4.
    if (settings.useAsStereoOnly && !(channelCount == 4 && dsdCapability(true) == DsdCapability::dop11))
        return 2;
    return channelCount;
}

}  // namespace Corvelane::Audio
