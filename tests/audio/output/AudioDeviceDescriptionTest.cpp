// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/DeviceControl.h"
#include "tests/audio/output/TestPreferences.h"

#include <gtest/gtest.h>

namespace Corvelane::Audio {
namespace TestFile_audio_output_AudioDeviceDescriptionTest {
namespace {

// Builds audio device descriptions and stream infos in memory, sets the public fields a case
// needs, and checks what the lookups, limits and diagnostic texts derive from them. No device is
// opened: where a control object is needed, a recording one stands in and notes what it was told.
// Most tests walk a table with non-fatal checks, so a failing row is reported by name and the
// later rows still run. Order matters where one step feeds another: USB ids are parsed before the
// key is made, and streams are filled in before settings are applied to them.
constexpr auto kNonMixable = StreamFormat::nonMixable;

// The argument order differs from makePcm: container bits and valid bits come before the channel
// count here. With the defaults, pcm(44100, 32, 24) is a stereo, non-mixable integer format with
// 24 valid bits in a 32-bit container.
StreamFormat pcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t valid, std::uint16_t channels = 2,
                 bool isFloat = false, std::uint32_t flags = kNonMixable)
{
    return StreamFormat::makePcm(rate, channels, bits, valid, isFloat, flags);
}

TEST(AudioDeviceDescription, KeysAndBufferSizes)
{
    struct UidCase {
        int kind;
        std::uint32_t transport;
        const char* modelUid;
        const char* expected;
    };
    // The short USB key needs both the USB transport and four-digit hex ids at the end of the
    // model UID, and its hex digits come out in lower case. Five digits, as in 12345, or another
    // transport keep the whole model UID under local/other. A kind outside the known ones still
    // yields a key, under unknown/.
    const std::vector<UidCase> uids = {
        {0, kTransportUsb, "Some DAC:1234:ABCD", "local/usb/vid=1234,pid=abcd"},
        {0, kTransportUsb, "Some DAC:12345:ABCD", "local/other/Some DAC:12345:ABCD"},
        {0, 0, "Internal:1234:ABCD", "local/other/Internal:1234:ABCD"},
        {1, 0, "renderer-1", "upnp/renderer-1"},
        {2, 0, "cast-1", "chromecast/cast-1"},
        {7, 0, "x", "unknown/x"},
    };
    for (const auto& c : uids) {
        AudioDeviceDescription d;
        d.kind = c.kind;
        d.transportType = c.transport;
        d.modelUid = c.modelUid;
        // The ids have to be parsed out of the model UID first, as the USB form of the key is made
        // of them.
        d.parseUsbIds();
        EXPECT_EQ(d.makeUid(), c.expected) << c.modelUid;
    }

    // Each row is minimum, maximum, expected. The maximum is preferred but held to 4096 frames, so
    // 14..5000 gives 4096. When the minimum is already above that, as in 4097..5000, a cap would
    // fall outside the device's range and the maximum is used as it is. An empty range gives 0.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> buffers = {
        {14, 4096, 4096}, {14, 5000, 4096}, {4097, 5000, 5000}, {0, 1, 1}, {0, 0, 0}};
    for (const auto& [min, max, expected] : buffers) {
        AudioDeviceDescription d;
        d.minBufferFrames = min;
        d.maxBufferFrames = max;
        EXPECT_EQ(d.preferredBufferFrames(), expected) << min << ".." << max;
    }
}

TEST(AudioDeviceDescription, ReadsChannelLayouts)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        ChannelLayout layout;
        bool stereoOnly;
        std::uint64_t bitmap;
        // The index is a speaker position, which is also the bit number in the bitmap; the value
        // is the device channel that feeds it, or -1 for none. Only the positions listed are
        // compared, so a row may stop early.
        std::vector<std::int32_t> firstPositions;
    };
    // A description label n stands for position n - 1: labels 1, 2, 10 and 11 set bits 0, 1, 9 and
    // 10, which is 0x603, and channels 2 and 3 land at positions 9 and 10. A bitmap hands out
    // channels in ascending bit order: 0x13 has bits 0, 1 and 4, so position 4 takes channel 2.
    // The 7.0 layout is not in bit order: position 2 takes channel 4, while positions 4 and 5 take
    // channels 2 and 3.
    const std::vector<Case> cases = {
        {"2 channels ignore the layout", 2, {ChannelLayout::mpeg51A, 0, {}}, false, 0x3, {0, 1, -1}},
        {"5.1", 6, {ChannelLayout::mpeg51A, 0, {}}, false, 0x3F, {0, 1, 2, 3, 4, 5}},
        {"unknown tag gives identity", 3, {0x12345678, 0, {}}, false, 0x7, {0, 1, 2, -1}},
        {"stereo only", 6, {ChannelLayout::mpeg51A, 0, {}}, true, 0x3, {0, 1, -1}},
        {"descriptions", 4, {ChannelLayout::useChannelDescriptions, 0, {1, 2, 10, 11}}, false, 0x603,
         {0, 1, -1, -1, -1, -1, -1, -1, -1, 2, 3}},
        {"label 0 falls back to stereo", 4, {ChannelLayout::useChannelDescriptions, 0, {1, 0, 3, 4}}, false, 0x3,
         {0, 1, -1, -1}},
        {"bitmap", 3, {ChannelLayout::useChannelBitmap, 0x13, {}}, false, 0x13, {0, 1, -1, -1, 2}},
        {"audio unit 7.0", 7, {ChannelLayout::audioUnit70, 0, {}}, false, 0x637, {0, 1, 4, -1, 2, 3}},
    };
    for (const auto& c : cases) {
        AudioDeviceDescription d;
        d.channelCount = c.channels;
        d.settings.useAsStereoOnly = c.stereoOnly;
        d.readChannelLayout(c.layout);
        EXPECT_EQ(d.channelBitmap, c.bitmap) << c.name;
        // The map must reach at least the last listed position, since at() throws on a shorter
        // one.
        for (std::size_t i = 0; i < c.firstPositions.size(); ++i)
            EXPECT_EQ(d.channelMap.at(i), c.firstPositions[i]) << c.name << " position " << i;
    }
}

TEST(AudioDeviceDescription, FormatLookups)
{
    OutputStreamInfo s;
    s.channelCount = 2;
    // Three integer formats share 44.1 kHz and differ in valid bits, so the search has a real
    // choice there. At 96 kHz both formats have 32 valid bits, one integer and one float, which
    // leaves nothing to fall back to once 32-bit formats are barred.
    s.virtualFormats = {pcm(44100, 16, 16), pcm(44100, 32, 32), pcm(44100, 32, 24), pcm(96000, 32, 32),
                        pcm(96000, 32, 32, 2, true, 0), StreamFormat::makeDsd(2822400, 2, 8, StreamFormat::bigEndian)};
    StreamFormat found;
    ASSERT_TRUE(s.findIntegerFormat(found, 44100, 2, true));
    EXPECT_EQ(found.validBits, 32);
    EXPECT_FALSE(s.findIntegerFormat(found, 48000, 2, true));
    EXPECT_FALSE(s.findIntegerFormat(found, 44100, 3, true)) << "too few channels";
    // A DSD stream is looked up by its bit rate with a depth of 1, although the format packs its
    // bits into 8-bit containers.
    ASSERT_TRUE(s.findFormat(found, 2822400, 1, 2, true));
    EXPECT_TRUE(found.isNativeDsd());
    EXPECT_TRUE(s.hasFormat(96000, 32));
    EXPECT_EQ(s.maxValidBits(), 32u);

    // The bar goes by valid bits, not container size: the format with 24 valid bits in 32 still
    // qualifies and replaces the 32-bit one found above.
    s.allow32Bit = false;
    ASSERT_TRUE(s.findIntegerFormat(found, 44100, 2, true));
    EXPECT_EQ(found.validBits, 24) << "32-bit formats stay out when 24-bit ones exist";
    EXPECT_FALSE(s.findFormat(found, 96000, 32, 2, true));
    EXPECT_FALSE(s.hasFormat(96000, 32));
    EXPECT_EQ(s.maxValidBits(), 24u);

    OutputStreamInfo finite;
    // The only format is a real-time one, while the search below passes false to ask for a
    // finite-length one.
    auto f = pcm(48000, 32, 24);
    f.realtime = true;
    finite.virtualFormats = {f};
    EXPECT_TRUE(finite.findIntegerFormat(found, 48000, 2, false)) << "a finite-length search falls back";

    OutputStreamInfo floats;
    floats.virtualFormats = {pcm(48000, 16, 16), pcm(48000, 32, 32, 2, true, 0)};
    EXPECT_EQ(floats.maxValidBits(), 24u) << "a float raising the maximum counts as 24";

    // A listed format fits when rate and flags agree and it has at least the valid bits asked for;
    // 32 valid bits can carry 24.
    const std::vector<StreamFormat> list = {pcm(44100, 32, 32)};
    EXPECT_TRUE(hasCompatibleFormat(list, 44100, pcm(44100, 32, 24))) << "more valid bits are fine";
    EXPECT_FALSE(hasCompatibleFormat(list, 48000, pcm(48000, 32, 24)));
    EXPECT_FALSE(hasCompatibleFormat(list, 44100, pcm(44100, 32, 24, 2, false, 0))) << "flags differ";
}

// One device set-up with the capability it must be classed as. Each rate pair is a DSD multiple
// (64 is 64 x 44100 = 2822400 Hz) and whether it can be played; an empty list leaves the rates
// unchecked.
struct DsdCase {
    const char* name;
    std::function<void(AudioDeviceDescription&)> setUp;
    DsdCapability expected;
    std::vector<std::pair<std::uint32_t, bool>> dsdRates;
};

TEST(AudioDeviceDescription, ClassifiesDsdCapability)
{
    // Fills in the 44.1 kHz family up to and including max. The highest rate decides which DSD
    // multiples fit: DoP carries 16 DSD bits per sample, so DSD64 needs 2822400 / 16 = 176400 Hz
    // and DSD128 needs 352800 Hz.
    auto rates = [](AudioDeviceDescription& d, std::uint32_t max) {
        d.sampleRates.clear();
        for (std::uint32_t r : {44100u, 88200u, 176400u, 352800u, 705600u, 1411200u, 2822400u, 5644800u})
            if (r <= max)
                d.sampleRates.push_back(r);
    };
    const std::vector<DsdCase> cases = {
        {"network renderer with native DSD",
         [](AudioDeviceDescription& d) {
             d.kind = 1;
             d.supportsNativeDsd = true;
             d.modelUid = "TAD-USB2D";
             // For a renderer the limit is this setting and not a sample rate list, so 128 is
             // allowed and 256 is not.
             d.settings.upnp.maxDsdRate = 128;
         },
         DsdCapability::rawMsbFirst, {{64, true}, {128, true}, {256, false}}},
        {"local device with the native flag is not a renderer",
         [](AudioDeviceDescription& d) {
             // The kind is left at its default, so the native flag does not count and the model
             // alone decides the result.
             d.supportsNativeDsd = true;
             d.modelUid = "TAD-USB2D";
         },
         DsdCapability::dop10, {}},
        {"Manhattan, 2 channels", [](AudioDeviceDescription& d) { d.modelUid = "com_mytek_digital_Device:Manhattan DAC"; },
         DsdCapability::dop10, {}},
        {"Manhattan, 8 channels, DoP 1.1 over two pairs",
         [&](AudioDeviceDescription& d) {
             d.modelUid = "com_mytek_digital_Device:Manhattan DAC";
             d.channelCount = 8;
             // Spreading the signal over two channel pairs halves the rate each needs: DSD64 fits
             // in 88200 Hz, while DSD128 would need 176400 Hz, which is not listed.
             rates(d, 88200);
         },
         DsdCapability::dop11, {{64, true}, {128, false}}},
        {"native 32-bit big-endian stream wins over the override",
         [&](AudioDeviceDescription& d) {
             d.settings.nativeDsdCapability = NativeDsdCapability::doP_1_0;
             d.streams.resize(1);
             d.streams[0].virtualFormats = {StreamFormat::makeDsd(2822400, 2, 32, StreamFormat::bigEndian),
                                            pcm(705600, 32, 32)};
             // Raw DSD is checked against the full bit rate. DSD128 is 5644800 Hz and still
             // listed; DSD256 would be 11289600 Hz.
             rates(d, 5644800);
         },
         DsdCapability::raw32BitMsb, {{64, true}, {128, true}, {256, false}}},
        {"native 8-bit little-endian is lsb first",
         [&](AudioDeviceDescription& d) {
             d.streams.resize(1);
             d.streams[0].virtualFormats = {StreamFormat::makeDsd(2822400, 2, 8, 0)};
             rates(d, 2822400);
         },
         DsdCapability::rawLsbFirst, {{64, true}, {128, false}}},
        {"older dCS method by override",
         [&](AudioDeviceDescription& d) {
             d.settings.nativeDsdCapability = NativeDsdCapability::olddCSMethod;
             rates(d, 176400);
         },
         DsdCapability::dcsScheme1, {{64, true}, {128, false}}},
        {"DoP device table by UID",
         [&](AudioDeviceDescription& d) {
             d.uid = "D & M Holdings Inc.:PM7005:5";
             rates(d, 176400);
         },
         DsdCapability::dop10, {{64, true}, {128, false}}},
        {"Playback Designs packing",
         [&](AudioDeviceDescription& d) {
             d.manufacturer = "Playback Designs";
             d.streams.resize(1);
             // With 8 bits per sample, DSD64 takes 2822400 / 8 = 352800 Hz, the one format
             // offered; DSD128 would take 705600 Hz.
             d.streams[0].virtualFormats = {pcm(352800, 8, 8)};
         },
         DsdCapability::playbackDesigns, {{64, true}, {128, false}}},
        {"plain device", [&](AudioDeviceDescription& d) { rates(d, 384000); }, DsdCapability::none, {{64, false}}},
    };
    for (const auto& c : cases) {
        AudioDeviceDescription d;
        c.setUp(d);
        EXPECT_EQ(d.dsdCapability(true), c.expected) << c.name;
        for (const auto& [multiple, supported] : c.dsdRates)
            EXPECT_EQ(d.supportsDsdRate(multiple), supported) << c.name << " DSD" << multiple;
    }
}

TEST(AudioDeviceDescription, UsableChannelsOfAStereoOnlyDevice)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        bool stereoOnly;
        NativeDsdCapability dsd;
        std::uint32_t usable;
    };
    // Stereo-only use leaves two channels, except with DoP 1.1 on exactly four, where the stereo
    // signal is spread over both pairs and needs them all. Six channels do not get that exception.
    const std::vector<Case> cases = {
        {"six channels", 6, false, NativeDsdCapability::autoDetection, 6},
        {"six channels used as stereo", 6, true, NativeDsdCapability::autoDetection, 2},
        {"four channels used as stereo", 4, true, NativeDsdCapability::autoDetection, 2},
        {"four channels used as stereo, DoP 1.1 over both pairs", 4, true, NativeDsdCapability::doP_1_1, 4},
        {"four channels used as stereo, DoP 1.0", 4, true, NativeDsdCapability::doP_1_0, 2},
        {"six channels used as stereo, DoP 1.1", 6, true, NativeDsdCapability::doP_1_1, 2},
    };
    for (const auto& c : cases) {
        AudioDeviceDescription d;
        d.channelCount = c.channels;
        d.settings.useAsStereoOnly = c.stereoOnly;
        d.settings.nativeDsdCapability = c.dsd;
        EXPECT_EQ(d.usableChannelCount(), c.usable) << c.name;
    }
}

TEST(AudioDeviceDescription, PcmRateLimits)
{
    AudioDeviceDescription d;
    d.sampleRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    d.streams.resize(1);
    // The only stream format is at 44.1 kHz, so a listed rate such as 48 kHz can pass the rate
    // list and still fail when a real-time format is asked for as well.
    d.streams[0].virtualFormats = {pcm(44100, 32, 32)};
    d.settings.maxPcmSampleRate = MaxPcmSampleRate::max352_8;
    // The setting admits 352.8 kHz itself, so the answer is the highest listed rate not above it,
    // and 384 kHz drops out.
    EXPECT_EQ(d.maxSupportedSampleRate(), 352800u);
    EXPECT_FALSE(d.supportsSampleRate(384000, true, false));
    EXPECT_TRUE(d.supportsSampleRate(384000, false, false)) << "no limits: any listed rate";
    EXPECT_TRUE(d.supportsSampleRate(44100, true, true));
    EXPECT_FALSE(d.supportsSampleRate(48000, true, true)) << "no real-time format at 48 kHz";
    EXPECT_FALSE(d.supportsSampleRate(22050, false, false));

    // Some models carry a limit of their own, and the lower limit wins: 192 kHz here although the
    // setting still allows 352.8 kHz.
    d.modelUid = "exD USB Audio 2.0:x";
    EXPECT_EQ(d.maxSupportedSampleRate(), 192000u);
    // The model UID and the setting's limit are cleared so that the next limit can only come from
    // the device UID.
    d.modelUid.clear();
    d.settings.maxPcmSampleRate = MaxPcmSampleRate::noLimit;
    d.uid = "D & M Holdings Inc.:PM7005";
    EXPECT_EQ(d.maxSupportedSampleRate(), 192000u);
    EXPECT_FALSE(d.supportsSampleRate(352800, true, false));
    d.ratesFromRenderer = true;
    d.uid.clear();
    d.settings.maxPcmSampleRate = MaxPcmSampleRate::max44_1;
    EXPECT_EQ(d.maxSupportedSampleRate(), 384000u) << "a renderer's own rates are not limited";
}

// Keeps each call as text, in the order made. std::to_string prints six decimals, hence "volume
// 1.000000" in the expected lists. The fixed 512 frames show up again in the diagnostic text.
class RecordingControl final : public DeviceControl {
public:
    std::vector<std::string> calls;
    void setOutputVolumeScalar(float v) override { calls.push_back("volume " + std::to_string(v)); }
    void setVirtualMasterVolume(float v) override { calls.push_back("master " + std::to_string(v)); }
    void setMute(bool m) override { calls.push_back(m ? "mute" : "unmute"); }
    std::uint32_t currentBufferFrames() override { return 512; }
};

TEST(AudioDeviceDescription, VolumeControlTouchesOnlyTheFullLevelModels)
{
    struct Case {
        const char* modelUid;
        std::uint32_t bits;
        std::uint32_t expected;
        std::vector<std::string> calls;
    };
    // An ordinary model keeps the requested bits and its controls are left alone. For the
    // full-level model, a request of 3 is turned into 0 and both volumes are set to 1 before the
    // mute is lifted, in just that order.
    const std::vector<Case> cases = {
        {"Generic USB DAC", 1, 1, {}},
        {"Vendor:MATRIX DSD Audio:1", 3, 0, {"volume 1.000000", "master 1.000000", "unmute"}},
        {"Meitner USB Audio 2.0", 0, 0, {}},
    };
    for (const auto& c : cases) {
        AudioDeviceDescription d;
        auto control = std::make_shared<RecordingControl>();
        d.control = control;
        d.modelUid = c.modelUid;
        d.setVolumeControl(c.bits);
        EXPECT_EQ(d.volumeControl, c.expected) << c.modelUid;
        EXPECT_EQ(control->calls, c.calls) << c.modelUid;
    }
}

TEST(AudioDeviceDescription, StoredSettingsAndDiagnostics)
{
    // The boost gain reaches the diagnostic text from the preferences, not from the device or its
    // stored record.
    Testing::PreferencesScope prefs({{"DSD2PCMBoostGain", 6}});
    AudioDeviceDescription d;
    d.name = "USB DAC";
    d.manufacturer = "Maker";
    d.modelName = "Maker USB DAC";
    d.modelUid = "USB DAC:20B1:3008";
    d.uid = "alsa:DAC:0";
    d.transportType = kTransportUsb;
    d.parseUsbIds();
    d.deviceId = 0x2a;
    d.sampleRates = {44100, 96000};
    d.minBufferFrames = 64;
    d.maxBufferFrames = 8192;
    d.control = std::make_shared<RecordingControl>();
    d.streams.resize(1);
    d.streams[0].virtualFormats = {pcm(44100, 32, 32)};
    // The lookup answers to one key only, made from the parsed vendor and product ids in lower
    // case. Any other key would find no record, and the 24-bit check below would fail.
    d.applyUserSettings([](const std::string& key) -> std::optional<AudioDeviceSettings> {
        if (key != "local/usb/vid=20b1,pid=3008")
            return std::nullopt;
        AudioDeviceSettings s;
        s.bitdepthMaxTo24bit = true;
        s.disableMaxVolumeAlert = true;
        return s;
    });
    EXPECT_FALSE(d.streams[0].allow32Bit);
    EXPECT_EQ(d.describe(),
              "USB DAC\n\tManufacturer: Maker\n\tModel name: Maker USB DAC\n\tModel UID: USB DAC:20B1:3008"
              "\n\tUID: alsa:DAC:0\n\tUSB Vendor ID: 0x20b1\n\tUSB Product ID: 0x3008\n\tID 0x2a "
              "\n\n2 available sample rates up to 96000Hz\n\t44100\n\t96000"
              "\nAudio buffer frame size : 64 to 8192 frames\nCurrent I/O buffer frame size : 512"
              "\n\nVolume Control\n\tPhysical: No\n\tVirtual: No\n\tMax volume alert: Disabled\n"
              "\nMQA capability\n\tAuto-detect MQA devices: No\n\tNot automatically detected, user set to not MQA"
              "\n\nDSD capability\n\tUnhandled (PCM conversion) with boost gain of 6dB"
              "\n\nDevice audio channels\n\tPreferred stereo channels L:0 R:1\n\tChannel bitmap: Ox3, layout:"
              "\n\t\tChannel 0 mapped to 0\n\t\tChannel 1 mapped to 1");

    // Applying settings again starts afresh: without a lookup, the 24-bit limit from the earlier
    // record does not linger on the streams.
    d.applyUserSettings(nullptr);
    EXPECT_TRUE(d.streams[0].allow32Bit) << "no stored record: preference defaults";

    OutputStreamInfo s;
    s.streamId = 0x10;
    s.channelCount = 2;
    s.startingChannel = 1;
    s.virtualFormats = {pcm(44100, 32, 24, 2, false, kNonMixable | StreamFormat::alignedLow)};
    StreamFormat dsd = StreamFormat::makeDsd(2822400, 2, 8, 0);
    dsd.subFormat1 = 0x44534420;  // not PCM: printed as its four characters
    s.physicalFormats = {pcm(352800, 16, 16, 2, false, 0), dsd};
    // Clearing this flag adds "finite length" to the line. The container size is printed only
    // where it differs from the valid bits: "24 ... in 32bit", but plain 16.
    s.physicalFormats[0].realtime = false;
    EXPECT_EQ(s.describeFormats(),
              "\n\nStream ID 0x10 2 channels starting at 1\n1 virtual formats:"
              "\n\t2 ch Non-mixable linear PCM Interleaved 24 little endian Signed Integer aligned low in 32bit 44.1kHz"
              "\n\n2 physical formats"
              "\n\t2 ch Mixable linear PCM Interleaved 16 little endian Signed Integer 352.8kHz finite length"
              "\n\tNon-PCM format: DSD ");
}

}  // namespace
}  // namespace TestFile_audio_output_AudioDeviceDescriptionTest
}  // namespace Corvelane::Audio
