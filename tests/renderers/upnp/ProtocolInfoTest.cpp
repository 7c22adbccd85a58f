// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/ProtocolInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_ProtocolInfoTest {
namespace {

// Rate and valid bits of each format, and whether it is a raw entry.
std::vector<std::tuple<std::uint32_t, std::uint16_t, bool>> protoShape(const ProtocolInfoResult& r)
{
    // Keeps the order of the formats, so comparing two of these lists checks their order and
    // number as well as their contents.
    std::vector<std::tuple<std::uint32_t, std::uint16_t, bool>> out;
    for (const auto& f : r.formats)
        out.emplace_back(f.sampleRate, f.validBits, (f.flags & Audio::StreamFormat::rawPcm) != 0);
    return out;
}

// Offers the same audio both in a container and as raw PCM, for the cases where the raw entry may
// be dropped and the container must remain.
const std::string kWavAndL16 = "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=44100;channels=2:*";

// The sink list, settings and probe result go in; the fields from kind onward are what must come
// out.
struct ProtoCase {
    const char* name;
    std::string sink;
    ProtocolInfoSettings settings;
    // What the probe callback answers: 0 keeps the raw entries and 1 drops them. A 2 ends the
    // parsing with an exception, which a separate test covers.
    ActionResult probe;
    ContainerKind kind;
    std::string formatMime;
    std::string rawMime;
    // Not the same as having a rawMime: after a refused probe the raw MIME type is empty, yet this
    // stays true. With raw PCM avoided by the settings it is false.
    bool rawOffered;
    std::vector<std::tuple<std::uint32_t, std::uint16_t, bool>> formats;
};

// The defaults leave raw PCM allowed and DSD off, so a case names just what it changes. The device
// name is fixed because an error message is later searched for it.
ProtocolInfoSettings protoSettings(std::uint32_t rate, std::uint32_t bits, bool avoidRaw = false, std::uint32_t dsd = 0)
{
    ProtocolInfoSettings s;
    s.maxPcmRate = rate;
    s.maxPcmBitdepth = bits;
    s.avoidRawPcm = avoidRaw;
    s.maxDsdRate = dsd;
    s.deviceName = "Room";
    return s;
}

TEST(ProtocolInfo, SinkListsBecomeFormats)
{
    // Raw entries come first and keep the rate and depth the list gives: the 96000 Hz L24 entry
    // stays although the PCM limit is 48000. Container formats are generated instead, the 44100
    // family before the 48000 family, with 16 bits before 24 at each rate. A limit of 48000 and 24
    // bits thus gives 44100/16, 44100/24, 48000/16 and 48000/24. DSD entries follow, doubling from
    // 2822400 (64 * 44100) up to the maximum, so 256 gives three.
    const std::vector<ProtoCase> cases = {
        {"wav and raw L16 kept after the probe", kWavAndL16, protoSettings(48000, 16), 0, ContainerKind::wave, "audio/wav", "audio/L", true,
         {{44100, 16, true}, {44100, 16, false}, {48000, 16, false}}},
        {"avoid raw PCM: no raw entry", kWavAndL16, protoSettings(48000, 16, true), 0, ContainerKind::wave, "audio/wav", "", false,
         {{44100, 16, false}, {48000, 16, false}}},
        {"probe refused drops the raw entries", kWavAndL16, protoSettings(44100, 16), 1, ContainerKind::wave, "audio/wav", "", true,
         {{44100, 16, false}}},
        {"only raw L16", "http-get:*:audio/L16;rate=44100;channels=2:*", protoSettings(192000, 24), 0, ContainerKind::rawPcm,
         "audio/L", "audio/L", true, {{44100, 16, true}}},
        {"capital WAV pattern found", "HTTP-GET:*:AUDIO/X-WAV:*", protoSettings(44100, 16), 0, ContainerKind::wave, "audio/x-wav", "",
         false, {{44100, 16, false}}},
        {"capital raw pattern is not", "http-get:*:audio/wav:*,HTTP-GET:*:AUDIO/L16;rate=44100;channels=2:*", protoSettings(44100, 16),
         0, ContainerKind::wave, "audio/wav", "", false, {{44100, 16, false}}},
        {"mono raw entry ignored", "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=44100;channels=1:*", protoSettings(44100, 16), 0,
         ContainerKind::wave, "audio/wav", "", false, {{44100, 16, false}}},
        {"rate=abc ends the raw reading", "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=abc;channels=2:*", protoSettings(44100, 16),
         0, ContainerKind::wave, "audio/wav", "", false, {{44100, 16, false}}},
        {"L24 with the LPCM suffix beside a container", "http-get:*:audio/aiff:*,http-get:*:audio/L24;rate=96000;channels=2:DLNA.ORG_PN=LPCM",
         protoSettings(48000, 24), 0, ContainerKind::aiff, "audio/aiff", "audio/L", true,
         {{96000, 24, true}, {44100, 16, false}, {44100, 24, false}, {48000, 16, false}, {48000, 24, false}}},
        {"the container order of rates and depths",
         "http-get:*:audio/x-wav:*", protoSettings(192000, 24), 0, ContainerKind::wave, "audio/x-wav", "", false,
         {{44100, 16, false}, {44100, 24, false}, {88200, 16, false}, {88200, 24, false}, {176400, 16, false}, {176400, 24, false},
          {48000, 16, false}, {48000, 24, false}, {96000, 16, false}, {96000, 24, false}, {192000, 16, false}, {192000, 24, false}}},
        {"DSD up to 256", "http-get:*:audio/wav:*,http-get:*:audio/x-dsd:*", protoSettings(44100, 16, false, 256), 0, ContainerKind::wave,
         "audio/wav", "", false, {{44100, 16, false}, {2822400, 8, false}, {5644800, 8, false}, {11289600, 8, false}}},
    };
    for (const auto& c : cases) {
        // The probe ignores its argument and gives the case's fixed answer, so no device is
        // contacted.
        const auto r = upnpParseProtocolInfo(c.sink, c.settings, [&](const std::string&) { return c.probe; });
        EXPECT_EQ(r.streamFormat, c.kind) << c.name;
        EXPECT_EQ(r.formatMime, c.formatMime) << c.name;
        EXPECT_EQ(r.rawPcmMime, c.rawMime) << c.name;
        EXPECT_EQ(r.rawOffered, c.rawOffered) << c.name;
        EXPECT_EQ(protoShape(r), c.formats) << c.name;
    }
}

TEST(ProtocolInfo, DsdEntriesFollowTheDsdSubtype)
{
    // The list has no raw entry, so the null probe is enough here. The limit of 64 allows a single
    // DSD rate.
    const auto r = upnpParseProtocolInfo("http-get:*:audio/wav:*,http-get:*:audio/dff:*", protoSettings(44100, 16, false, 64), nullptr);
    EXPECT_EQ(r.dsdMime, "audio/dff");
    // Must stop the test on a mismatch, since the lines below index the second format.
    ASSERT_EQ(r.formats.size(), 2u);
    EXPECT_TRUE(r.formats[1].isNativeDsd());
    EXPECT_EQ(r.formats[1].framesPerBlock, 8u);
    // Two channels of one-bit samples at 2822400 Hz: 64 * 88200 / 8 = 705600 bytes per second. One
    // byte holds 8 samples of a channel, hence the 8 frames per block.
    EXPECT_EQ(r.formats[1].avgBytesPerSecond, 64u * 88200 / 8);
}

TEST(ProtocolInfo, NothingPlayableOrAnUnreachableProbeThrow)
{
    EXPECT_THROW(upnpParseProtocolInfo("http-get:*:video/mp4:*", protoSettings(192000, 24), nullptr), std::runtime_error);
    try {
        // The only entry is raw, so a refused probe leaves nothing to play, and that must throw
        // instead of returning an empty list.
        upnpParseProtocolInfo("http-get:*:audio/L16;rate=44100;channels=2:*", protoSettings(192000, 24),
                              [](const std::string&) { return ActionResult{1}; });
        // Reached only when nothing was thrown; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no format left";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Room"), std::string::npos) << error.what();
    }
    try {
        // This list also has a WAVE entry that would survive a refusal. A probe answer of 2 must
        // still throw, because it tells of the device and not of the raw format.
        upnpParseProtocolInfo(kWavAndL16, protoSettings(44100, 16), [](const std::string&) { return ActionResult{2}; });
        FAIL() << "unreachable";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UPnP device disconnected");
    }
}

TEST(ProtocolInfo, TheManufacturerQuirkLooksAtThisRenderersContainer)
{
    // The limit is 24 bits, so the L24 entry of the sink list falls within the settings.
    auto settings = protoSettings(44100, 24);
    settings.manufacturer = "ATOLL ELECTRONIQUE";
    // Raw-only list with a 24-bit entry: the quirk turns it into WAVE.
    const std::string sink = "http-get:*:audio/L16;rate=44100;channels=2:*,http-get:*:audio/L24;rate=44100;channels=2:DLNA.ORG_PN=LPCM";
    // The earlier container is an input of the parsing. Without the manufacturer and this value,
    // the table above expects a raw-only list to stay rawPcm with "audio/L" as its MIME type.
    settings.previousStreamFormat = ContainerKind::wave;
    const auto r = upnpParseProtocolInfo(sink, settings, [](const std::string&) { return ActionResult{0}; });
    EXPECT_EQ(r.streamFormat, ContainerKind::wave);
    EXPECT_EQ(r.formatMime, "audio/wav");
}

TEST(ProtocolInfo, PeerTextInTheLogIsCutAndClean)
{
    // The line break and the escape character each become one space, so the length stays at 8 and
    // the text can't start a new log line or colour a terminal.
    EXPECT_EQ(upnpLogSafe("a\nb\x1b[31m", 100), "a b [31m");
    // Without a second argument the cut falls at 2048 characters.
    EXPECT_EQ(upnpLogSafe(std::string(5000, 'x')).size(), 2048u);
}

}  // namespace
}  // namespace TestFile_renderers_upnp_ProtocolInfoTest
}  // namespace Corvelane::Renderers
