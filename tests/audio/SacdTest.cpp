// SPDX-License-Identifier: GPL-3.0-or-later
// SACD disc images built here, sector by sector: the reader lists each area's tracks with
// their texts and times, and hands out each track's DSD exactly as it was packed into audio
// packets, in both sector layouts, plain and DST-coded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <cstdlib>
#include <map>
#include <random>

#include "audio/loaders/SacdIsoReader.h"
#include "audio/source/SacdTextTables.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DstEncoder.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_SacdTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Sector = std::array<std::uint8_t, 2048>;
// One frame lasts 1/75 s, so 2822400 one-bit samples a second / 8 / 75 gives 4704 bytes.
constexpr std::size_t FrameBytes = 4704;  // per channel

// Big-endian, high byte first: 0x1234 is stored as 12 34. Bits above the low 16 are dropped.
void put16(std::uint8_t* p, std::uint32_t v) { p[0] = std::uint8_t(v >> 8), p[1] = std::uint8_t(v); }
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}
// Minutes, seconds and frames take one byte each, at 75 frames a second and 4500 a minute: 4576
// frames become 1, 1, 1.
void putTime(std::uint8_t* p, std::uint32_t frames)
{
    p[0] = std::uint8_t(frames / 4500), p[1] = std::uint8_t(frames / 75 % 60), p[2] = std::uint8_t(frames % 75);
}

// The length of trackFrames sets the number of tracks. The titles and genres lists may be shorter:
// a track without a title gets no text entry, one without a genre gets code 0.
struct AreaSpec {
    unsigned channels = 2;
    std::vector<std::uint32_t> trackFrames;  // each track's length in frames
    std::vector<std::string> titles;
    std::vector<std::uint8_t> genres;  // per track, in the genre table
    bool timeList = true;
    bool dst = false;  // frames DST-coded by the test encoder
    // The tests compare what the reader returns with these bytes, which is why buildImage takes
    // its spec by non-const reference.
    Bytes payload{};  // filled by the builder: the area's DSD, channels interleaved
};

struct ImageSpec {
    std::uint32_t sectorSize = 2048;
    std::uint8_t versionMinor = 20;
    // Where the first area's audio starts: small images (fuzz seeds) pack it close to the tables.
    std::uint32_t firstAudioSector = 700;
    // The index decides an area's signature and its slot in the master table, so a disc with
    // multichannel audio alone still needs an entry at [0].
    std::vector<AreaSpec> areas;  // [0] stereo, [1] multichannel (optional)
};

// Packs frames into audio sectors from `next`: packets of at most 2047 bytes, a frame start
// flagged on its first packet, a supplementary (non-audio) packet in every third sector.
struct Packer {
    // The image's own sector map, held by reference: flush() adds finished sectors to it directly.
    std::map<std::uint32_t, Sector>& sectors;
    // The number the pending sector will get. It moves on in flush(), so buildImage has to flush
    // before it reads a track's end from here.
    std::uint32_t next;
    struct Packet {
        bool start;
        std::uint8_t type;
        Bytes data;
    };
    // Packets waiting for the current sector. An empty list means that no sector has been begun,
    // and frame() then calls open().
    std::vector<Packet> packets;
    bool dst = false;  // DST sectors: a flag in the header, 4-byte frame entries

    // One byte of counts, two for each packet, and an entry for each frame start: two packets with
    // one start take 1 + 4 + 3 = 8 bytes plain, 9 with DST. The parameter hides the member of the
    // same name, so callers can ask about a packet not yet added.
    std::size_t headerBytes(std::size_t packets, std::size_t starts) const
    {
        return 1 + 2 * packets + (dst ? 4 : 3) * starts;
    }
    std::size_t starts() const
    {
        return std::size_t(std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.start; }));
    }
    std::size_t used() const
    {
        std::size_t n = 0;
        for (const auto& p : packets)
            n += p.data.size();
        return n;
    }
    // Writes the pending packets as one sector. With nothing pending it leaves `next` alone, so a
    // flush at a track's end cannot add an empty sector.
    void flush()
    {
        if (packets.empty())
            return;
        Sector s{};
        // Packet count in the top three bits, frame starts in the next three, the DST flag in bit
        // 0: three packets with one start in a DST sector give 96 + 4 + 1 = 0x65. Three bits are
        // why frame() stops at seven packets.
        s[0] = std::uint8_t(packets.size() << 5 | starts() << 2 | (dst ? 1 : 0));
        // The data begins behind the frame entries, whose bytes stay zero because nothing fills
        // them in.
        std::size_t at = headerBytes(packets.size(), starts());
        for (std::size_t k = 0; k < packets.size(); ++k) {
            const std::size_t len = packets[k].data.size();
            // The length has 11 bits, the upper three here and the rest in the next byte. A
            // starting packet of type 2 with 2040 bytes (0x7F8) is written as 0x97 0xF8.
            s[1 + 2 * k] = std::uint8_t((packets[k].start ? 0x80 : 0) | packets[k].type << 3 | len >> 8);
            s[2 + 2 * k] = std::uint8_t(len);
            std::memcpy(s.data() + at, packets[k].data.data(), len);
            at += len;
        }
        sectors[next++] = s;
        packets.clear();
    }
    // The filler goes in before any audio, so in these sectors the reader has to step over five
    // bytes of type 7 to find the first audio byte. Sector 700, the default start, is one of them
    // (700 % 3 = 1).
    void open()
    {
        if (next % 3 == 1)
            packets.push_back({false, 7, Bytes(5, 0xEE)});
    }
    // Splits one frame over as many sectors as it needs. The last sector stays pending, so the
    // next frame of the same track can start in the middle of it.
    void frame(const std::uint8_t* data, std::size_t bytes)
    {
        std::size_t offset = 0;
        while (offset < bytes) {
            if (packets.empty())
                open();
            const bool start = offset == 0;
            // Counts the packet about to be added, since it enlarges the header by two bytes, and
            // by a frame entry too if it starts a frame.
            const std::size_t header = headerBytes(packets.size() + 1, starts() + (start ? 1 : 0));
            // A sector is closed when it has seven packets or no room for even one more data byte.
            // The `continue` then retries the same offset in a fresh sector, where there is room,
            // so the loop always advances.
            if (packets.size() == 7 || header + used() + 1 > 2048) {
                flush();
                continue;
            }
            // A frame's first packet in a fresh plain sector holds 2048 - 6 = 2042 bytes. With the
            // filler packet before it the header is 8 bytes and 5 are used, which leaves 2035.
            const std::size_t len = std::min({2048 - header - used(), bytes - offset, std::size_t(2047)});
            packets.push_back({start, 2, Bytes(data + offset, data + offset + len)});
            offset += len;
        }
    }
};

// Writes the image; returns, per area, each track's start in bytes per channel.
void buildImage(const std::string& path, ImageSpec& spec)
{
    // Sparse and ordered by sector number: the numbers left out are written as zeros at the end,
    // and the highest key sets the image's length.
    std::map<std::uint32_t, Sector> sectors;
    Sector mtoc{};
    std::memcpy(mtoc.data(), "SACDMTOC", 8);
    mtoc[8] = 1, mtoc[9] = spec.versionMinor;
    // The track test expects the 2 back as the disc count, and the 2001 below as the year.
    put16(&mtoc[16], 2), put16(&mtoc[18], 1);
    mtoc[107] = 9;  // the disc's genre
    put16(&mtoc[120], 2001);
    mtoc[138] = 2;  // ISO 8859-1 texts
    Sector text{};
    std::memcpy(text.data(), "SACDText", 8);
    // Offsets of the album title and the album artist within this sector. Both texts end at the
    // zero bytes that already surround them.
    put16(&text[16], 64), put16(&text[18], 128);
    std::memcpy(&text[64], "Caf\xE9 album", 10);
    std::memcpy(&text[128], "The Band", 8);

    // First audio sector of the area being built, moved behind that area's audio at the end of
    // each round.
    std::uint32_t audio = spec.firstAudioSector;
    for (std::size_t a = 0; a < spec.areas.size(); ++a) {
        AreaSpec& area = spec.areas[a];
        // Area 0 has its tables in sectors 540 to 545, area 1 in 560 to 565, so audio must not
        // start before 566 when both are present.
        const std::uint32_t tocFirst = 540 + 20 * std::uint32_t(a);
        const std::uint32_t tocLength = 6;
        put32(&mtoc[64 + 8 * a], tocFirst);
        put16(&mtoc[84 + 2 * a], tocLength);
        std::uint32_t totalFrames = 0;
        for (auto f : area.trackFrames)
            totalFrames += f;
        // The tone is requested 0.01 s longer than the tracks, 3528 bytes per channel, and the
        // resize below trims it to whole frames. The random seed depends on the area, so data read
        // from the wrong area does not match.
        area.payload = area.dst ? dsdTone(1000.0, 0.5, 2822400, totalFrames / 75.0 + 0.01, area.channels)
                                : randomDsd(totalFrames * FrameBytes, area.channels, 40 + unsigned(a));
        area.payload.resize(std::size_t(totalFrames) * FrameBytes * area.channels);
        Sector toc{}, list1{}, list2{}, genres0{}, genres1{}, texts{};
        std::memcpy(toc.data(), a == 0 ? "TWOCHTOC" : "MULCHTOC", 8);
        put16(&toc[10], tocLength);
        toc[32] = std::uint8_t(area.channels);
        putTime(&toc[64], totalFrames);
        toc[69] = std::uint8_t(area.trackFrames.size());
        std::memcpy(list1.data(), "SACDTRL1", 8);
        std::memcpy(list2.data(), "SACDTRL2", 8);
        std::memcpy(genres0.data(), "SACD_IGL", 8);
        std::memcpy(texts.data(), "SACDTTxt", 8);
        // First audio sector of the area. Byte 76 gets the last one, inclusive, which is known
        // once all tracks are packed.
        put32(&toc[72], audio);
        Packer packer{sectors, audio, {}, area.dst};
        // Runs on across the area's tracks, so the start times in the second list count from the
        // area's start, and it also finds each frame in the payload.
        std::uint32_t frameAt = 0;
        std::size_t textAt = 256;
        for (std::size_t t = 0; t < area.trackFrames.size(); ++t) {
            // The packer holds nothing here, because the track before ended with a flush, so
            // `next` is the sector this track's first frame goes into.
            const std::uint32_t first = packer.next;
            put32(&list1[8 + 4 * t], first);
            // Starts begin at byte 8 and lengths at byte 1028, which leaves room for 255 entries
            // of four bytes between them. The first track list is laid out the same way, in
            // sectors.
            putTime(&list2[8 + 4 * t], frameAt);
            putTime(&list2[1028 + 4 * t], area.trackFrames[t]);
            for (std::uint32_t f = 0; f < area.trackFrames[t]; ++f, ++frameAt) {
                const std::uint8_t* frame = area.payload.data() + std::size_t(frameAt) * FrameBytes * area.channels;
                // Each frame is coded on its own, with its number as the seed, and the payload
                // keeps the uncoded bytes that the reader must give back.
                if (area.dst) {
                    DstEncoderOptions options;
                    options.seed = frameAt;
                    const Bytes coded = encodeDstFrame(Bytes(frame, frame + FrameBytes * area.channels),
                                                       int(area.channels), 64, options);
                    packer.frame(coded.data(), coded.size());
                } else {
                    packer.frame(frame, FrameBytes * area.channels);
                }
            }
            packer.flush();  // tracks start on a sector of their own
            // A length in sectors. It includes the partly filled last one because the flush came
            // first.
            put32(&list1[1028 + 4 * t], packer.next - first);
            // Counts through the two genre sectors as one block: track 1 is at 3075, byte 1027 of
            // the second sector.
            const std::size_t genreAt = 3075 + 4 * t;
            (genreAt < 2048 ? genres0[genreAt] : genres1[genreAt - 2048]) = t < area.genres.size() ? area.genres[t] : 0;
            if (t < area.titles.size()) {
                // Title, a skipped item of type 3 with padding after it, then the performer.
                put16(&texts[8 + 2 * t], std::uint32_t(textAt));
                // The number of items in this entry. They follow four bytes after its start.
                texts[textAt] = 3;
                std::size_t at = textAt + 4;
                // Writes a type byte, a byte left zero, the text and its closing zero, then moves
                // `at` on past the padding. "One" with no padding takes 2 + 3 + 1 = 6 bytes.
                auto item = [&](std::uint8_t type, const std::string& value, std::size_t pad) {
                    texts[at] = type;
                    std::memcpy(&texts[at + 2], value.data(), value.size());
                    at += 2 + value.size() + 1 + pad;
                };
                item(1, area.titles[t], 0);
                item(3, "skipped", 3);
                item(2, "Player " + std::to_string(t + 1), 0);
                // All entries of an area share this one sector from byte 256 on, so the titles
                // have to stay short enough for it.
                textAt = at + 8;
            }
        }
        // An area without tracks ends one sector before it starts, as its packer never moved.
        put32(&toc[76], packer.next - 1);
        // Leaves ten empty sectors between the audio of one area and the next.
        audio = packer.next + 10;
        sectors[tocFirst] = toc;
        sectors[tocFirst + 1] = list1;
        // Without a time list a blank sector takes its place, so the genres and texts keep their
        // positions.
        sectors[tocFirst + 2] = area.timeList ? list2 : Sector{};
        sectors[tocFirst + 3] = genres0;
        sectors[tocFirst + 4] = genres1;
        sectors[tocFirst + 5] = texts;
    }
    sectors[510] = mtoc;
    sectors[511] = text;
    std::ofstream out(path, std::ios::binary);
    // The map is never empty here, as the master table has just been added.
    const std::uint32_t last = sectors.rbegin()->first;
    const Sector empty{};
    for (std::uint32_t s = 0; s <= last; ++s) {
        const auto found = sectors.find(s);
        const Sector& data = found == sectors.end() ? empty : found->second;
        // In the larger layout each sector has 12 bytes before its 2048 data bytes and 4 after.
        // The explicit counts are needed because the literals consist of zeros.
        if (spec.sectorSize == 2064)
            out.write("\0\0\0\0\0\0\0\0\0\0\0\0", 12);
        out.write(reinterpret_cast<const char*>(data.data()), 2048);
        if (spec.sectorSize == 2064)
            out.write("\0\0\0\0", 4);
    }
}

ImageSpec twoAreas(std::uint32_t sectorSize)
{
    ImageSpec spec;
    spec.sectorSize = sectorSize;
    // Genre codes 1 and 30 lie just outside the table and 16 inside it, so both the disc's genre
    // and a track's own get tested.
    spec.areas.push_back({2, {3, 2, 4}, {"One", "Two", "Three"}, {1, 16, 30}});
    spec.areas.push_back({5, {2, 3}, {"Surround one", "Surround two"}, {12, 0}});
    return spec;
}

// Returns null when the reader refuses the image. The preference has to be set before open(),
// which chooses the area.
std::shared_ptr<SacdIsoReader> openImage(const std::string& path, bool multichannel, unsigned maxChannels = 6)
{
    auto reader = std::make_shared<SacdIsoReader>(fileUrl(path), maxChannels, "", false);
    reader->preferMultichannel = multichannel;
    return reader->open(reader->location) ? reader : nullptr;
}

}  // namespace

TEST(SacdIso, TracksListAndCarryTheirDsdExactly)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    struct Layout {
        std::uint32_t sectorSize;
        bool dst;
    };
    for (const Layout layout : {Layout{2048, false}, Layout{2064, false}, Layout{2048, true}, Layout{2064, true}}) {
        ImageSpec spec = twoAreas(layout.sectorSize);
        for (auto& area : spec.areas)
            area.dst = layout.dst;
        const std::string name = std::to_string(layout.sectorSize) + (layout.dst ? " DST" : " plain");
        const std::string path = dir.file("disc " + name + ".iso");
        buildImage(path, spec);
        for (const bool multichannel : {false, true}) {
            SCOPED_TRACE(name + (multichannel ? " multichannel" : " stereo"));
            const AreaSpec& area = spec.areas[multichannel ? 1 : 0];
            auto reader = openImage(path, multichannel);
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->sectorSize(), layout.sectorSize);
            EXPECT_EQ(reader->channels, area.channels);
            // 0x37 has five bits set, one for each channel, and leaves out bit 3; 3 has two.
            EXPECT_EQ(reader->channelMask, area.channels == 5 ? 0x37u : 3u);
            const auto tracks = reader->containedTracks();
            // An ASSERT, because the loop indexes the spec's lists by the reader's tracks.
            ASSERT_EQ(tracks.size(), area.trackFrames.size());
            std::uint64_t start = 0;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                SCOPED_TRACE("track " + std::to_string(t + 1));
                const auto& info = tracks[t];
                EXPECT_EQ(info.title, area.titles[t]);
                ASSERT_EQ(info.artists.size(), 1u);
                EXPECT_EQ(info.artists[0].name, "Player " + std::to_string(t + 1));
                ASSERT_TRUE(info.album);
                EXPECT_EQ(info.album->title, "Caf\xC3\xA9 album");
                ASSERT_EQ(info.albumArtists.size(), 1u);
                EXPECT_EQ(info.albumArtists[0].name, "The Band");
                EXPECT_EQ(info.discCount, 2);
                EXPECT_EQ(info.year, 2001);
                EXPECT_EQ(info.fileType, "SACD ISO");
                // Codes outside 2..29 fall back to the disc's genre.
                const std::uint8_t code = area.genres[t];
                EXPECT_EQ(*info.genre, code >= 2 && code <= 29 ? sacdGenreName(code) : sacdGenreName(9));
                // Counts one-bit samples per channel, not 1/75 s frames: three disc frames are 3 *
                // 4704 * 8 = 112896.
                const std::uint64_t frames = std::uint64_t(area.trackFrames[t]) * FrameBytes * 8;
                EXPECT_EQ(info.startFrame, start);
                EXPECT_EQ(info.lengthFrames, std::int64_t(frames));
                EXPECT_EQ(info.lastFrame, start + frames) << "the end is exclusive";
                EXPECT_DOUBLE_EQ(info.totalTime, area.trackFrames[t] / 75.0);

                // The track's DSD: whole, its last frame included, in one read past its end.
                const std::int64_t first = std::int64_t(start / 8);
                // The position is in bytes per channel from the area's start, hence the division
                // by 8. The result is the offset within the track found there, 0 at its first
                // byte.
                ASSERT_EQ(reader->seekRawDsd(first), 0);
                const std::size_t bytes = std::size_t(frames / 8);
                // Has room for 5000 bytes per channel more than the track holds, so a read that
                // ran into the next track would return too much instead of being cut off by the
                // buffer.
                Bytes got((bytes + 5000) * area.channels);
                ASSERT_EQ(reader->readRawDsd(got.data(), std::int64_t(bytes + 5000), 0), std::int64_t(bytes));
                got.resize(bytes * area.channels);
                // The payload is interleaved, so a position per channel is multiplied by the
                // channel count.
                const Bytes expected(area.payload.begin() + std::ptrdiff_t(first * area.channels),
                                     area.payload.begin() + std::ptrdiff_t((first + std::int64_t(bytes)) * area.channels));
                EXPECT_TRUE(got == expected);
                start += frames;
            }
        }
    }
}

TEST(SacdIso, SeeksLandInsideTheirTrack)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    for (const bool dst : {false, true}) {
        SCOPED_TRACE(dst ? "DST" : "plain");
        ImageSpec spec = twoAreas(2064);
        spec.areas[0].dst = dst;
        buildImage(dir.file("disc.iso"), spec);
        auto reader = openImage(dir.file("disc.iso"), false);
        ASSERT_TRUE(reader);
        const AreaSpec& area = spec.areas[0];
        // The stereo tracks have 3, 2 and 4 frames, so track 2 starts at 14112 and the area ends
        // at 42336.
        const std::int64_t second = 3 * FrameBytes;  // track 2's start, bytes per channel
        const std::int64_t areaBytes = 9 * FrameBytes;
        // inTrack is what the seek must return, readFrom the place in the area where the following
        // read must begin. They show separately that a seek snapped to a start also moves the
        // data.
        struct Case {
            std::int64_t position;
            std::int64_t inTrack;  // -1: refused
            std::int64_t readFrom;
        };
        // Offsets of 10 after and 40 before a start snap to it, while 100 after is taken as given.
        const std::vector<Case> cases = {
            {second + 10, 0, second},  // within the tolerance: the track's start
            {second + 100, 100, second + 100},
            {second + std::int64_t(FrameBytes) + 7, std::int64_t(FrameBytes) + 7, second + std::int64_t(FrameBytes) + 7},
            {second - 40, 0, second},  // just before a start, within the tolerance
            {5, 0, 0},
            {areaBytes + 1, -1, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.position);
            ASSERT_EQ(reader->seekRawDsd(c.position), c.inTrack);
            if (c.inTrack < 0)
                continue;
            Bytes got(300 * area.channels);
            ASSERT_EQ(reader->readRawDsd(got.data(), 300, 0), 300);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), area.payload.begin() + std::ptrdiff_t(c.readFrom * area.channels)));
        }
        // The least significant bit first: every byte reversed.
        ASSERT_EQ(reader->seekRawDsd(second), 0);
        Bytes got(16 * area.channels);
        ASSERT_EQ(reader->readRawDsd(got.data(), 16, 1), 16);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], dsdBitReversal()[area.payload[std::size_t(second) * area.channels + i]]);
    }
}

TEST(SacdIso, ChoosesItsAreaAndRefusesWhatItCannotPlace)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    ImageSpec both = twoAreas(2048);
    buildImage(dir.file("both.iso"), both);
    // The empty stereo entry puts the other area in the multichannel slot. Its address is wiped
    // below, so the reader finds one area.
    ImageSpec multiOnly;
    multiOnly.areas.push_back({2, {}, {}, {}});
    multiOnly.areas.push_back({5, {2}, {"Only"}, {5}});
    buildImage(dir.file("multi.iso"), multiOnly);
    // Make area 1 unusable: no table at all.
    {
        // Opened for reading as well, because an output stream alone would empty the file.
        std::fstream f(dir.file("multi.iso"), std::ios::in | std::ios::out | std::ios::binary);
        // The address of area 0 in the master table, which buildImage wrote at byte 64 of sector
        // 510.
        f.seekp(510 * 2048 + 64);
        f.write("\0\0\0\0", 4);
    }
    ImageSpec noTimes = twoAreas(2048);
    noTimes.areas[0].timeList = false;
    // With no multichannel area to fall back on, the missing times must make open() fail.
    noTimes.areas.resize(1);
    buildImage(dir.file("notimes.iso"), noTimes);
    ImageSpec newer = twoAreas(2048);
    newer.versionMinor = 21;
    buildImage(dir.file("newer.iso"), newer);

    auto device = [](std::uint32_t outputs, bool stereoOnly) {
        AudioDeviceDescription d;
        d.channelCount = outputs;
        d.settings.useAsStereoOnly = stereoOnly;
        return d;
    };
    struct Case {
        const char* name;
        std::string file;
        AudioDeviceDescription device;
        bool multichannel;
        int channels;  // 0: refused
    };
    // Without a preference the device decides: five channels need enough outputs that are not
    // restricted to stereo. The preference gets the multichannel area even on two outputs, and so
    // does a disc that has no other.
    const std::vector<Case> cases = {
        {"stereo device", "both.iso", device(2, false), false, 2},
        {"six outputs", "both.iso", device(6, false), false, 5},
        {"six outputs used as stereo", "both.iso", device(6, true), false, 2},
        {"the library's scan", "both.iso", device(2, false), true, 5},
        {"only a multichannel area", "multi.iso", device(2, false), false, 5},
        {"track list without times", "notimes.iso", device(2, false), false, 0},
        {"version 1.21", "newer.iso", device(2, false), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not opened through openImage, since the device too must be set before open().
        auto reader = std::make_shared<SacdIsoReader>(fileUrl(dir.file(c.file)), 6, "", false);
        reader->device = c.device;
        reader->preferMultichannel = c.multichannel;
        const bool opened = reader->open(reader->location);
        EXPECT_EQ(opened, c.channels != 0);
        if (opened) {
            EXPECT_EQ(int(reader->channels), c.channels);
        }
    }

    struct Name {
        std::string file;
        bool sacd;
    };
    // The copies have the same valid contents, so the name alone makes the difference: the case of
    // the ending does not matter, but a further suffix does.
    std::filesystem::copy_file(dir.file("both.iso"), dir.file("UPPER.ISO"));
    std::filesystem::copy_file(dir.file("both.iso"), dir.file("both.iso.bak"));
    for (const Name& n : std::vector<Name>{{"both.iso", true}, {"UPPER.ISO", true}, {"both.iso.bak", false}, {"missing.iso", false}})
        EXPECT_EQ(SacdIsoReader::isSacdIso(fileUrl(dir.file(n.file))), n.sacd) << n.file;
}

namespace {

// Finds a data byte of a sector in either layout: byte 64 of sector 510 is at 1044544 with
// 2048-byte sectors and at 1052716 with 2064.
std::size_t sectorOffset(std::uint32_t sectorSize, std::uint32_t sector, std::size_t byte)
{
    return std::size_t(sector) * sectorSize + (sectorSize == 2064 ? 12 : 0) + byte;
}

Bytes readImage(const std::string& path)
{
    const std::string text = Corvelane::Testing::readFile(path);
    return Bytes(text.begin(), text.end());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    // Truncates, so a short image leaves no tail of a longer one written earlier under the same
    // name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A compact disc image: both areas, tables and audio close together.
ImageSpec compactImage(std::uint32_t sectorSize, bool dst)
{
    ImageSpec spec = twoAreas(sectorSize);
    // The closest round start behind the second area's texts in sector 565.
    spec.firstAudioSector = 570;
    for (auto& area : spec.areas)
        area.dst = dst;
    return spec;
}

}  // namespace

// Damaged images: each is refused at open or plays what it can, and every read ends with no
// more than the track holds; no crash, no endless read.
TEST(SacdIso, DamagedImagesFailCleanly)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    // With `either`, open() may succeed or fail, and just the limits on the reads are checked.
    enum class Outcome { refused, opens, either };
    using Mutation = std::function<void(Bytes&, std::uint32_t sectorSize)>;
    struct Case {
        const char* name;
        bool dst;
        Mutation mutate;
        Outcome outcome;
        int tracks = -1;  // tracks listed when it opens; -1: any
    };
    // Area 0's tables start at sector 540: its table, track list, times, genres, texts.
    constexpr std::uint32_t Toc = 540, List1 = 541, List2 = 542, Texts = 545, Audio = 570;
    // Gives null past the image's end. The two setters below write through the result directly, so
    // their targets have to lie inside the image.
    auto at = [](Bytes& image, std::uint32_t size, std::uint32_t sector, std::size_t byte) -> std::uint8_t* {
        const std::size_t offset = sectorOffset(size, sector, byte);
        return offset < image.size() ? image.data() + offset : nullptr;
    };
    // The returned function copies all it needs, as it runs long after this call has ended.
    auto set32 = [at](std::uint32_t sector, std::size_t byte, std::uint32_t value) {
        return [=](Bytes& image, std::uint32_t size) { put32(at(image, size, sector, byte), value); };
    };
    auto set8 = [at](std::uint32_t sector, std::size_t byte, std::uint8_t value) {
        return [=](Bytes& image, std::uint32_t size) { *at(image, size, sector, byte) = value; };
    };
    // Keeps what lies before the given byte: cutAt(510, 100) leaves 100 bytes of the master table.
    auto cutAt = [](std::uint32_t sector, std::size_t byte) {
        return [=](Bytes& image, std::uint32_t size) { image.resize(sectorOffset(size, sector, byte)); };
    };
    // Flips 64 single bits in the data of sectors first to last, both included. The fixed seed
    // repeats the same damage from run to run, so a failure can be reproduced.
    auto scramble = [](std::uint32_t first, std::uint32_t last, unsigned seed) {
        return [=](Bytes& image, std::uint32_t size) {
            std::mt19937 random(seed);
            for (int i = 0; i < 64; ++i) {
                const std::size_t offset = sectorOffset(size, first + random() % (last - first + 1), random() % 2048);
                image[offset] ^= std::uint8_t(1u << (random() % 8));
            }
        };
    };
    const std::vector<Case> cases = {
        {"cut inside the master table", false, cutAt(510, 100), Outcome::refused},
        {"cut after the tables", false, cutAt(Audio, 0), Outcome::either},
        {"cut inside the audio", false, cutAt(Audio + 12, 700), Outcome::opens},
        {"area tables past the end", false,
         [](Bytes& image, std::uint32_t size) {
             // Both areas are hit, or the reader could fall back on the intact one and open the
             // disc.
             for (int a = 0; a < 2; ++a)
                 put32(&image[sectorOffset(size, 510, 64 + 8 * a)], 0x7FFFFFF0);
         },
         Outcome::refused},
        {"area table of no sectors", false,
         [](Bytes& image, std::uint32_t size) {
             for (int a = 0; a < 2; ++a)
                 put16(&image[sectorOffset(size, 510, 84 + 2 * a)], 0);
         },
         Outcome::either},
        // Entries that do not follow their predecessor inside the audio area end the list.
        {"255 tracks in a list of three", false, set8(Toc, 69, 255), Outcome::opens, 3},
        {"no channels", false, set8(Toc, 32, 0), Outcome::either},
        {"255 channels", false, set8(Toc, 32, 255), Outcome::either},
        {"track starting past the audio", false, set32(List1, 8, 0xFFFFFFF0), Outcome::either},
        {"track starting inside the tables", false, set32(List1, 12, 3), Outcome::opens, 1},
        {"track of four billion sectors", false, set32(List1, 1028, 0xFFFFFFFF), Outcome::either},
        {"audio area ending before it starts", false, set32(Toc, 76, Audio - 1), Outcome::either},
        {"audio area reaching past the end", false, set32(Toc, 76, 0xFFFFFFFE), Outcome::either},
        {"times past the area", false, set32(List2, 8 + 4, 0x63FFFFFF), Outcome::opens, 1},
        {"seven packets of 2047 bytes", false,
         [](Bytes& image, std::uint32_t size) {
             // Each packet claims 2047 bytes, together 14329 in a sector of 2048, so the lengths
             // have to be checked against the sector.
             std::uint8_t* header = &image[sectorOffset(size, Audio + 1, 0)];
             header[0] = 7 << 5 | 1 << 2;
             for (int k = 0; k < 7; ++k)
                 header[1 + 2 * k] = 0x80 | 2 << 3 | 7, header[2 + 2 * k] = 0xFF;
         },
         Outcome::opens},
        {"more frame starts than packets", false, set8(Audio + 1, 0, 1 << 5 | 7 << 2), Outcome::opens},
        {"no packets in a sector", false, set8(Audio + 2, 0, 0), Outcome::opens},
        {"text offsets past the sector", false,
         [](Bytes& image, std::uint32_t size) {
             // An entry at 2040 has eight bytes left before the sector ends.
             for (int t = 0; t < 3; ++t)
                 put16(&image[sectorOffset(size, Texts, 8 + 2 * t)], 2040 + t);
         },
         Outcome::opens},
        {"texts without an end", false,
         [](Bytes& image, std::uint32_t size) {
             // Fills both text sectors to their last byte, so no closing zero is found before the
             // end. The item count of the first track's entry is overwritten too.
             std::fill_n(&image[sectorOffset(size, 511, 64)], 2048 - 64, 'A');
             std::fill_n(&image[sectorOffset(size, Texts, 256)], 2048 - 256, 'B');
         },
         Outcome::opens},
        {"damaged tables 1", false, scramble(510, Texts, 1), Outcome::either},
        {"damaged tables 2", false, scramble(510, Texts, 2), Outcome::either},
        {"damaged audio headers", false, scramble(Audio, Audio + 30, 3), Outcome::either},
        {"damaged DST frames", true, scramble(Audio, Audio + 30, 4), Outcome::either},
        {"DST frame cut short", true, cutAt(Audio + 5, 1000), Outcome::opens},
    };
    for (const std::uint32_t sectorSize : {2048u, 2064u}) {
        // Built once per layout; the cases work on copies of these two.
        Bytes plain, dst;
        for (const bool coded : {false, true}) {
            ImageSpec spec = compactImage(sectorSize, coded);
            const std::string path = dir.file("base.iso");
            buildImage(path, spec);
            (coded ? dst : plain) = readImage(path);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sectorSize == 2064 ? " (2064)" : " (2048)"));
            // A fresh copy, so no case sees the damage of the one before.
            Bytes image = c.dst ? dst : plain;
            c.mutate(image, sectorSize);
            const std::string path = dir.file("damaged.iso");
            writeFile(path, image);
            auto reader = std::make_shared<SacdIsoReader>(fileUrl(path), 6, "", false);
            const bool opened = reader->open(reader->location);
            if (c.outcome != Outcome::either) {
                EXPECT_EQ(opened, c.outcome == Outcome::opens);
            }
            if (!opened)
                continue;
            const auto tracks = reader->containedTracks();
            if (c.tracks >= 0) {
                EXPECT_EQ(tracks.size(), std::size_t(c.tracks));
            }
            const std::int64_t areaBytes = reader->totalFrames / 8;  // before a track narrows it
            for (const auto& track : tracks) {
                reader->applyTrackSourceInfo(track);
                // A refused seek is a valid answer to damage, and the next track is tried.
                if (reader->seekRawDsd(std::int64_t(track.startFrame / 8)) < 0)
                    continue;
                // A bounded number of reads must reach the end: one more than the rest of the
                // area needs (a track whose successor was dropped runs to the area's end).
                constexpr std::int64_t Chunk = 4096;
                const std::int64_t length = areaBytes - std::int64_t(track.startFrame / 8);
                // Room for at least one channel, as a damaged table may leave the reader with
                // none.
                Bytes buffer(std::size_t(Chunk) * std::max(reader->channels, 1u));
                std::int64_t total = 0;
                bool ended = false;
                // With 10000 bytes left, 10000 / 4096 = 2 allows four reads: three for the data
                // and one that must report the end.
                for (std::int64_t i = 0; i <= length / Chunk + 1 && !ended; ++i) {
                    const std::int64_t got = reader->readRawDsd(buffer.data(), Chunk, 0);
                    // Zero is the end and a negative count an error. Either one stops the loop,
                    // and errors add nothing to the total.
                    ended = got <= 0;
                    total += std::max<std::int64_t>(got, 0);
                }
                EXPECT_TRUE(ended) << "reads go on past the area: " << total << " of " << length;
                EXPECT_LE(total, length);
            }
            // Lets go of damaged.iso before the next case writes it again.
            reader->close();
        }
    }
}

// Writes the seeds of the disc-image fuzz entry point: the image from its master table on,
// behind a byte that names the sector layout. Run by hand with CORVELANE_SEED_DIR set.
TEST(SacdIso, DISABLED_WritesFuzzSeeds)
{
    Audio::Testing::PreferencesScope prefs;
    // GoogleTest skips tests with the DISABLED_ prefix unless told to run them. If the variable is
    // not set, the assertion ends the test before the null pointer reaches std::string.
    const char* folder = std::getenv("CORVELANE_SEED_DIR");
    ASSERT_TRUE(folder);
    TempDir dir;
    struct Seed {
        const char* name;
        std::uint32_t sectorSize;
        bool dst;
    };
    // Two seeds are enough to have each layout and each coding once.
    for (const Seed seed : {Seed{"plain-2048", 2048, false}, Seed{"dst-2064", 2064, true}}) {
        ImageSpec spec = compactImage(seed.sectorSize, seed.dst);
        // One short track per area keeps the seed small.
        spec.areas[0].trackFrames = {1, 1};
        // The spec keeps its longer title and genre lists, which does no harm: buildImage goes by
        // trackFrames and ignores the surplus.
        spec.areas[1].trackFrames = {1};
        buildImage(dir.file("seed.iso"), spec);
        const Bytes image = readImage(dir.file("seed.iso"));
        Bytes input{std::uint8_t(seed.sectorSize == 2064 ? 1 : 0)};
        // Leaves out the 510 blank sectors before the master table. The cut is at a whole sector,
        // so in the larger layout its 12 leading bytes are kept.
        input.insert(input.end(), image.begin() + std::ptrdiff_t(510 * std::size_t(seed.sectorSize)), image.end());
        // The folder must already exist, since opening an output file does not create it.
        writeFile(std::string(folder) + "/" + seed.name + ".bin", input);
    }
}

}  // namespace TestFile_audio_SacdTest
