// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/Mp4SegmentParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace Corvelane::Audio {

namespace {

// Box payloads read whole into memory ("stbl" children, "esds", "traf"): far more than any
// real table, small enough that a hostile size cannot exhaust memory.
constexpr std::int64_t MaxTableBytes = std::int64_t(MaxSegmentPackets) * 8 + 64;

// The pointer carries no length, so the caller must have made sure that the bytes exist: Cursor
// does so through need(), the other callers by testing a size first. The same holds for the two
// wider reads below.
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p)
{
    // The bytes are widened to unsigned before the shift; promoted to plain int, a first byte of
    // 0x80 or more would be shifted into the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }

// The sampling frequencies of MPEG-4 audio by their four-bit index.
constexpr std::uint32_t SamplingRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};

// The sampling rate an AudioSpecificConfig gives after its object type: by index, or in 24
// bits after the index 15; 0 when the configuration is too short or the index unknown.
std::uint32_t audioSpecificConfigRate(const std::vector<std::uint8_t>& config)
{
    // Counts bits from the start of the configuration, most significant bit of each byte first;
    // every call of take() moves it on.
    std::size_t bit = 0;
    // The signed 64-bit result keeps -1 (configuration exhausted) apart from any value of up to 32
    // bits.
    const auto take = [&](unsigned count) -> std::int64_t {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= config.size())
                return -1;
            value = value << 1 | ((config[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return value;
    };
    // The object type is read just to get past it. The value 31 announces six more bits, which
    // have to be consumed too or the rate index would be taken from the wrong place.
    if (take(5) == 31 && take(6) < 0)
        return 0;
    // For the bytes 12 10 hex the bits run 00010 0100 ...: object type 2, then index 4, which is
    // 44100 Hz.
    const std::int64_t index = take(4);
    if (index == 15) {
        const std::int64_t rate = take(24);
        return rate > 0 ? std::uint32_t(rate) : 0;
    }
    return index >= 0 && index < 13 ? SamplingRates[index] : 0;
}

// Reads four bytes at p without a check; box types have no terminator, hence memcmp and not a
// string comparison.
bool isType(const std::uint8_t* p, const char* type) { return std::memcmp(p, type, 4) == 0; }

// A box met while walking the reader. Its positions are absolute in the input, so end() can be
// handed straight to seek(); boxes inside a payload already in memory are Child views instead.
struct Box {
    std::int64_t start = 0;
    std::int64_t size = 0;     // whole box, header included
    std::int64_t header = 8;   // 16 with a 64-bit size
    std::array<std::uint8_t, 4> type{};
    bool is(const char* t) const { return std::memcmp(type.data(), t, 4) == 0; }
    std::int64_t payloadStart() const { return start + header; }
    std::int64_t payloadSize() const { return size - header; }
    std::int64_t end() const { return start + size; }
};

// The header at the reader's position. A size of 0 (to the end of the input) is taken only
// where `toEnd` allows it; a box smaller than its own header would make the walk stand
// still, so it is an error. False on a short read.
bool readBoxHeader(ByteReader& reader, Box& box, bool toEnd)
{
    std::uint8_t head[8];
    // Taken before anything is read, since end() and a fragment's base position count from the
    // first byte of the header. On success the reader stands at the first payload byte, 8 or 16
    // bytes further on.
    box.start = reader.tell();
    if (!reader.readFully(head, 8))
        return false;
    std::memcpy(box.type.data(), head + 4, 4);
    const std::uint32_t size = be32(head);
    box.header = 8;
    // The size 1 is an escape: the real size follows the type as 64 bits and counts all 16 header
    // bytes, so less than 16 is impossible.
    if (size == 1) {
        std::uint8_t large[8];
        if (!reader.readFully(large, 8))
            return false;
        const std::uint64_t wide = be64(large);
        // The upper limit leaves room to add a start position to the size in end() without
        // overflowing a signed 64-bit value.
        if (wide < 16 || wide > std::uint64_t(INT64_MAX / 2))
            throw SegmentFormatError("MP4 box with an impossible 64-bit size");
        box.header = 16;
        box.size = std::int64_t(wide);
    } else if (size == 0) {
        if (!toEnd)
            throw SegmentFormatError("MP4 box of size 0 outside the media data");
        const std::int64_t length = reader.length();
        // A length of INT64_MAX is treated as unknown. The box is then given an end at INT64_MAX /
        // 2, far away but still fit for arithmetic.
        box.size = length == INT64_MAX ? INT64_MAX / 2 - box.start : length - box.start;
    } else if (size < 8) {
        throw SegmentFormatError("MP4 box smaller than its header");
    } else {
        box.size = size;
    }
    return true;
}

// The payload of a box (bounded), read from the reader's position just after its header.
std::vector<std::uint8_t> readPayload(ByteReader& reader, const Box& box)
{
    // Tested before the vector is sized, because the size is whatever the input claims. The limit
    // works out at 4194304 * 8 + 64 = 33554496 bytes.
    if (box.payloadSize() > MaxTableBytes)
        throw SegmentFormatError("MP4 table too large");
    std::vector<std::uint8_t> payload(std::size_t(box.payloadSize()));
    if (!payload.empty() && !reader.readFully(payload.data(), payload.size()))
        throw SegmentFormatError("MP4 box cut short");
    return payload;
}

// A bounds-checked view of an in-memory box payload.
struct Cursor {
    // Borrowed, not owned: the vector that holds the payload must outlive the cursor. Copying a
    // cursor copies its position as well, so functions that take one by value leave the caller's
    // where it was.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Compares with what is left instead of adding n to the position, so a huge n cannot wrap
    // around; the min() does the same for a position past the end.
    bool has(std::size_t n) const { return n <= size - std::min(at, size); }
    // Throws rather than returning a status, which lets the table readers run straight through.
    // The text names the box being read.
    void need(std::size_t n, const char* what) const
    {
        if (!has(n))
            throw SegmentFormatError(std::string("MP4 ") + what + " cut short");
    }
    std::uint8_t u8(const char* what) { need(1, what); return data[at++]; }
    std::uint32_t u16(const char* what) { need(2, what); at += 2; return be16(data + at - 2); }
    std::uint32_t u32(const char* what) { need(4, what); at += 4; return be32(data + at - 4); }
    std::uint64_t u64(const char* what) { need(8, what); at += 8; return be64(data + at - 8); }
    void skip(std::size_t n, const char* what) { need(n, what); at += n; }
    std::size_t left() const { return size - std::min(at, size); }
};

// The children of an in-memory payload, as (type, payload) views.
struct Child {
    // Points at the four type bytes inside the parent's payload, so it lives as long as those
    // bytes do.
    const std::uint8_t* type;
    Cursor payload;
};
// Lists one level only; a caller descends by calling it again on a child's payload. An empty
// payload gives an empty list.
std::vector<Child> childrenOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<Child> children;
    std::size_t at = 0;
    // Since no box may pass the end of its parent, `at` stays within `size` and the subtraction
    // cannot wrap. Fewer than 8 bytes left over cannot hold a header and are ignored.
    while (size - at >= 8) {
        std::uint64_t boxSize = be32(data + at);
        std::size_t header = 8;
        if (boxSize == 1) {
            if (size - at < 16)
                throw SegmentFormatError("MP4 box cut short");
            boxSize = be64(data + at + 8);
            header = 16;
        } else if (boxSize == 0) {
            // Inside a payload, size 0 means the rest of the parent, so such a child is the last
            // one.
            boxSize = size - at;
        }
        // Has to come before the payload length is formed below, where a size smaller than the
        // header would wrap to a huge number. It also makes each pass advance by at least 8 bytes.
        if (boxSize < header)
            throw SegmentFormatError("MP4 box smaller than its header");
        if (boxSize > size - at)
            throw SegmentFormatError("MP4 box larger than its parent");
        children.push_back({data + at + 4, Cursor{data + at + header, std::size_t(boxSize) - header}});
        at += std::size_t(boxSize);
    }
    return children;
}

// A copy, so a call on a temporary list is safe: the views point into the parent's bytes.
std::optional<Child> findChild(const std::vector<Child>& children, const char* type)
{
    // The first match in file order wins; further boxes of the same type are not looked at.
    for (const Child& child : children)
        if (isType(child.type, type))
            return child;
    return std::nullopt;
}

// An MPEG-4 descriptor length: one to four bytes of seven bits each.
std::size_t descriptorLength(Cursor& c)
{
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = c.u8("descriptor");
        // The top bit of a byte says that another follows. The bytes 81 05 hex give 1 * 128 + 5 =
        // 133, and the padded form 80 80 80 22 gives 34. A fourth byte with the top bit still set
        // is refused after the loop.
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return length;
    }
    throw SegmentFormatError("MP4 descriptor length too long");
}

// The elementary stream descriptor: the bit rate and the decoder-specific information.
void readEsds(Cursor c, Mp4Track& track)
{
    c.skip(4, "esds");  // version and flags
    if (c.u8("esds") != 3)
        throw SegmentFormatError("MP4 esds without a stream descriptor");
    descriptorLength(c);
    c.skip(2, "esds");  // stream id
    // Three flag bits announce optional fields before the next tag: two bytes, a string with its
    // length in front, and two bytes again, in this order.
    const std::uint8_t flags = c.u8("esds");
    if (flags & 0x80)
        c.skip(2, "esds");
    if (flags & 0x40)
        c.skip(c.u8("esds"), "esds");
    if (flags & 0x20)
        c.skip(2, "esds");
    if (c.u8("esds") != 4)
        throw SegmentFormatError("MP4 esds without a decoder configuration");
    const std::size_t configLength = descriptorLength(c);
    // Not checked against the box, because it is compared and never used to read; need() guards
    // the reads themselves.
    const std::size_t configEnd = c.at + configLength;
    // The two calls read successive bytes, and `||` fixes their order: object type 0x40 for MPEG-4
    // audio, then a stream type byte of 0x15 for an audio stream.
    if (c.u8("esds") != 0x40 || c.u8("esds") != 0x15)
        throw SegmentFormatError("MP4 esds not of MPEG-4 audio");
    c.skip(3 + 4, "esds");  // buffer size, largest bit rate
    const std::uint32_t average = c.u32("esds");
    // Bits per second to kbit/s, rounded down to a multiple of 8: 128000 gives 128, while 100000
    // gives 12 * 8 = 96. An average of 0 stays 0.
    track.bitRate = average / 8000 * 8;
    // A position at or past configEnd means that the decoder configuration ended without a nested
    // descriptor; the byte there belongs to something else.
    if (!c.has(1) || c.at >= configEnd || c.u8("esds") != 5)
        throw SegmentFormatError("MP4 esds without decoder-specific information");
    const std::size_t length = descriptorLength(c);
    c.need(length, "esds");
    track.cookie.assign(c.data + c.at, c.data + c.at + length);
}

// Fills the track's format fields and its cookie from the first entry; any further entries are
// ignored. Setting codecName also tells readMovie that a description was found.
void readSampleDescription(Cursor c, Mp4Track& track)
{
    c.skip(4, "stsd");
    if (c.u32("stsd") < 1)
        throw SegmentFormatError("MP4 sample description without entries");
    const std::uint32_t entrySize = c.u32("stsd");
    const std::uint8_t* format = c.data + c.at;
    c.need(4, "stsd");
    c.at += 4;
    // The 36 bytes are the 8 of size and format plus the 28 fixed bytes that follow. The cursor is
    // already past those 8, hence the `- 8` on the other side; after this test the reads at fixed
    // offsets below stay inside the entry.
    if (entrySize < 36 || entrySize - 8 > c.left())
        throw SegmentFormatError("MP4 sample entry cut short");
    const std::uint8_t* entry = c.data + c.at;  // past size and format
    track.channels = be16(entry + 16);
    track.bitsPerSample = be16(entry + 18);
    // The integer part of the 16.16 rate, with the two bytes before it (zero in valid files).
    track.sampleRate = be32(entry + 22);
    // Channels, sample size and rate lie within these 28 bytes; the boxes with the codec
    // configuration start right after them.
    const std::size_t childrenAt = 28;
    const std::size_t entryLeft = entrySize - 8;
    const auto children = childrenOf(entry + childrenAt, entryLeft > childrenAt ? entryLeft - childrenAt : 0);
    if (isType(format, "alac")) {
        track.alac = true;
        track.codecName = "Apple Lossless";
        const auto config = findChild(children, "alac");
        // The inner box has the same type as the entry. Its payload starts with 4 bytes of version
        // and flags, which are left out of the cookie, and needs 24 more.
        if (!config || config->payload.size < 4 + 24)
            throw SegmentFormatError("MP4 ALAC entry without its configuration");
        track.cookie.assign(config->payload.data + 4, config->payload.data + config->payload.size);
        // Anything after the 24 configuration bytes is dropped. The check above guarantees that
        // this shortens and never pads.
        track.cookie.resize(24);
        // The entry's 16.16 field cannot hold a rate above 65535 Hz (ffmpeg writes 0 there);
        // the configuration holds the rate in full.
        if (const std::uint32_t rate = be32(track.cookie.data() + 20))
            track.sampleRate = rate;
    } else if (isType(format, "mp4a")) {
        track.codecName = "AAC";
        // The esds box is needed for more than the bit rate: its decoder-specific information
        // becomes the cookie from which a missing sample rate is worked out below.
        const auto esds = findChild(children, "esds");
        if (!esds)
            throw SegmentFormatError("MP4 AAC entry without esds");
        readEsds(esds->payload, track);
        // The entry's 16.16 field cannot hold a rate above 65535 Hz (ffmpeg writes 0 there);
        // the decoder's configuration holds it.
        if (track.sampleRate == 0)
            track.sampleRate = audioSpecificConfigRate(track.cookie);
    } else {
        throw SegmentFormatError("MP4 sample format is neither AAC nor ALAC");
    }
}

// "stts" then "stsz" give each packet's frames and bytes; both counts are checked against
// their box before anything is sized from them.
void readSampleTables(const std::vector<Child>& tables, Mp4Track& track)
{
    // A fixed packet size is kept until all tables are read, because the packets it applies to may
    // not exist yet.
    std::uint32_t constantSize = 0;
    bool sizesGiven = false;
    for (const Child& table : tables) {
        Cursor c = table.payload;
        if (isType(table.type, "stts")) {
            c.skip(4, "stts");
            const std::uint32_t entries = c.u32("stts");
            // Each entry takes 8 bytes. Dividing what is left, instead of multiplying the count,
            // keeps the comparison free of overflow.
            if (entries > c.left() / 8)
                throw SegmentFormatError("MP4 stts count larger than its box");
            // A second "stts" replaces the first instead of adding to it.
            track.packets.clear();
            track.totalFrames = 0;
            for (std::uint32_t i = 0; i < entries; ++i) {
                const std::uint32_t count = c.u32("stts");
                const std::uint32_t delta = c.u32("stts");
                // Checked for each entry, as one 8-byte entry can claim four thousand million
                // packets. The list never exceeds the limit, so the subtraction cannot wrap.
                if (count > MaxSegmentPackets - track.packets.size())
                    throw SegmentFormatError("MP4 stts lists too many packets");
                // One entry stands for a run: count 3 and delta 1024 append three packets of 1024
                // frames and add 3072 to the total. The byte sizes remain 0 until "stsz" supplies
                // them.
                track.packets.insert(track.packets.end(), count, SegmentPacket{delta, 0});
                track.totalFrames += std::int64_t(count) * delta;
            }
        } else if (isType(table.type, "stsz")) {
            c.skip(4, "stsz");
            constantSize = c.u32("stsz");
            const std::uint32_t count = c.u32("stsz");
            sizesGiven = true;
            // With a constant size no list follows, so there is nothing more to read from this
            // table.
            if (constantSize != 0)
                continue;
            if (count > c.left() / 4)
                throw SegmentFormatError("MP4 stsz count larger than its box");
            // Individual sizes are written into packets that "stts" has already created, so here
            // "stts" must come first; the equal count also keeps the loop below in step with the
            // list.
            if (count != track.packets.size())
                throw SegmentFormatError("MP4 stsz and stts disagree on the packet count");
            for (auto& packet : track.packets)
                packet.bytes = c.u32("stsz");
        } else if (isType(table.type, "stsd")) {
            readSampleDescription(c, track);
        }
    }
    // A constant size holds for every packet, whichever of the two tables came first.
    if (sizesGiven && constantSize != 0)
        for (auto& packet : track.packets)
            packet.bytes = constantSize;
    // Runs after both ways of giving a size, so one check covers them all.
    for (const auto& packet : track.packets)
        if (packet.bytes > MaxPacketBytes)
            throw SegmentFormatError("MP4 packet larger than any AAC or ALAC packet");
}

// Collects what the movie box says into `track`, step by step: when it throws, some fields may
// already be set, and the caller has to discard the track.
void readMovie(const std::vector<std::uint8_t>& moov, Mp4Track& track)
{
    bool trackSeen = false;
    for (const Child& child : childrenOf(moov.data(), moov.size())) {
        if (isType(child.type, "mvex")) {
            // The presence of this box alone marks the file as fragmented; the duration inside it
            // is optional.
            track.fragmented = true;
            if (const auto mehd = findChild(childrenOf(child.payload.data, child.payload.size), "mehd")) {
                Cursor c = mehd->payload;
                const std::uint8_t version = c.u8("mehd");
                c.skip(3, "mehd");
                // Version 0 stores 32 bits, other versions are read as 64. The result is capped
                // before it becomes signed, so a huge value cannot turn negative.
                const std::uint64_t duration = version == 0 ? c.u32("mehd") : c.u64("mehd");
                track.totalFrames = std::int64_t(std::min<std::uint64_t>(duration, INT64_MAX / 2));
            }
        } else if (isType(child.type, "trak")) {
            // Packets are read back to back from the media data, which only a single track
            // lays out that way.
            if (trackSeen)
                throw SegmentFormatError("MP4 segment with more than one track");
            trackSeen = true;
            // Goes down one level per pass. The lists of children are temporary, but the cursor
            // points into `moov`, which outlives the loop.
            Cursor node = child.payload;
            for (const char* level : {"mdia", "minf", "stbl"}) {
                const auto next = findChild(childrenOf(node.data, node.size), level);
                if (!next)
                    throw SegmentFormatError(std::string("MP4 track without ") + level);
                node = next->payload;
            }
            readSampleTables(childrenOf(node.data, node.size), track);
        }
    }
    // The codec name is set by the sample description alone, so an empty one means that the track
    // had no "stsd".
    if (!trackSeen || track.codecName.empty())
        throw SegmentFormatError("MP4 movie without an audio track");
}

}  // namespace

int audioObjectType(const std::vector<std::uint8_t>& config)
{
    if (config.empty())
        return 0;
    // The type is the top five bits: 0x12 gives 2. With the escape, F9 40 hex has 001 and 010 as
    // its next six bits, 10 in all, and gives 42.
    const int type = config[0] >> 3;
    if (type != 31)
        return type;
    if (config.size() < 2)
        return 0;
    return 32 + (((config[0] & 7) << 3) | (config[1] >> 5));
}

Mp4Track parseMp4Container(ByteReader& reader)
{
    Mp4Track track;
    // The boxes may come in different orders, so these flags record what has been met and the
    // checks after the loop decide whether it is enough.
    bool brandSeen = false, movieSeen = false, dataSeen = false;
    if (reader.seek(0, ByteReader::Whence::start) != 0)
        throw SegmentFormatError("MP4 input cannot be read from its start");
    while (true) {
        Box box;
        if (!readBoxHeader(reader, box, true))
            break;
        if (box.is("ftyp")) {
            if (box.payloadSize() < 4)
                throw SegmentFormatError("MP4 ftyp too short");
            const auto brands = readPayload(reader, box);
            // Every group of four bytes is compared, the major brand first, and a single match is
            // enough.
            for (std::size_t at = 0; at + 4 <= brands.size() && !brandSeen; at += 4)
                for (const char* brand : {"mp41", "mp42", "M4A ", "dash"})
                    brandSeen = brandSeen || isType(&brands[at], brand);
            if (!brandSeen)
                throw SegmentFormatError("MP4 file of no accepted brand");
        } else if (box.is("moov")) {
            readMovie(readPayload(reader, box), track);
            movieSeen = true;
            // A fragmented movie has no media data of its own to wait for. Stopping here leaves
            // the reader just after the movie box, where readMp4Fragment takes over.
            if (track.fragmented)
                break;
        } else if (box.is("mdat")) {
            // Noted even when the movie box has not been seen: with the media data first, the walk
            // steps over them to find the movie and comes back to this offset at the end.
            track.dataOffset = box.payloadStart();
            dataSeen = true;
            if (movieSeen)
                break;
        }
        if (brandSeen && movieSeen && (dataSeen || track.fragmented))
            break;
        // A failed seek just ends the walk; the checks below then report whichever box is still
        // wanting.
        if (reader.seek(box.end(), ByteReader::Whence::start) != 0)
            break;
    }
    if (!brandSeen)
        throw SegmentFormatError("MP4 file without ftyp");
    if (!movieSeen)
        throw SegmentFormatError("MP4 file without a movie box");
    // Has to return before the seek below, which would move the reader away from the fragments.
    if (track.fragmented)
        return track;
    if (!dataSeen)
        throw SegmentFormatError("MP4 file without media data");
    if (track.packets.empty())
        throw SegmentFormatError("MP4 file without a packet table");
    if (reader.seek(track.dataOffset, ByteReader::Whence::start) != 0)
        throw SegmentFormatError("MP4 media data cannot be reached");
    return track;
}

int readMp4Fragment(ByteReader& reader, Mp4Fragment& fragment)
{
    // Box and cursor faults arrive here as SegmentFormatError and leave as SegmentBadFragment, so
    // a caller sees status codes for them.
    try {
        Box moof;
        std::optional<Mp4Track> movie;
        while (true) {
            // Size 0 is not accepted here: it would swallow all later fragments.
            if (!readBoxHeader(reader, moof, false))
                return SegmentEnd;
            if (moof.is("moof"))
                break;
            if (moof.is("moov")) {
                // One that says nothing this walker reads (no audio track of its own) is passed
                // over, as any other box between fragments is.
                const auto payload = readPayload(reader, moof);
                // If several movie boxes come before the fragment, each replaces the one before; a
                // failed one is reset so that no half-filled track is passed on.
                movie.emplace();
                try {
                    readMovie(payload, *movie);
                } catch (const SegmentFormatError&) {
                    movie.reset();
                }
                continue;
            }
            if (moof.is("mdat") && moof.size == 8)
                continue;  // an empty media box between fragments
            if (reader.seek(moof.end(), ByteReader::Whence::start) != 0)
                return SegmentEnd;
        }
        // Cleared only once a "moof" has been found: when the stream ends before that, the
        // caller's previous fragment is untouched. After later errors it may be partly filled.
        fragment = Mp4Fragment{};
        if (movie) {
            fragment.newMovie = true;
            fragment.movie = std::move(*movie);
        }
        fragment.fragmentStart = moof.start;
        if (moof.payloadSize() > MaxTableBytes)
            return SegmentBadFragment;
        std::vector<std::uint8_t> payload(std::size_t(moof.payloadSize()));
        if (!reader.readFully(payload.data(), payload.size()))
            return SegmentEnd;
        const auto traf = findChild(childrenOf(payload.data(), payload.size()), "traf");
        if (!traf)
            return SegmentBadFragment;
        // Offsets count from the first byte of the "moof" unless "tfhd" brings a base of its own.
        // That base is capped so that adding a run's signed 32-bit offset cannot overflow.
        std::int64_t base = moof.start;
        std::uint32_t defaultFrames = 0, defaultBytes = 0;
        bool runSeen = false;
        for (const Child& child : childrenOf(traf->payload.data, traf->payload.size)) {
            Cursor c = child.payload;
            if (isType(child.type, "tfhd")) {
                // The low 24 bits say which optional fields follow. They come in a fixed order, so
                // even unused ones must be skipped in their place.
                const std::uint32_t flags = c.u32("tfhd") & 0xFFFFFF;
                c.skip(4, "tfhd");  // track id
                if (flags & 0x1)
                    base = std::int64_t(std::min<std::uint64_t>(c.u64("tfhd"), INT64_MAX / 4));
                if (flags & 0x2)
                    c.skip(4, "tfhd");
                if (flags & 0x8)
                    defaultFrames = c.u32("tfhd");
                if (flags & 0x10)
                    defaultBytes = c.u32("tfhd");
            } else if (isType(child.type, "trun")) {
                const std::uint32_t flags = c.u32("trun") & 0xFFFFFF;
                const std::uint32_t count = c.u32("trun");
                std::int64_t offset = 0;
                if (flags & 0x1)
                    offset = std::int32_t(c.u32("trun"));
                if (flags & 0x4)
                    c.skip(4, "trun");
                // Four flag bits each add a 4-byte field per sample: flags 0x300 give duration and
                // size, 8 bytes, so 100 samples need 800 bytes in the box.
                const std::size_t perSample =
                    4 * std::size_t(((flags >> 8) & 1) + ((flags >> 9) & 1) + ((flags >> 10) & 1) + ((flags >> 11) & 1));
                // Each sample's fields must be in the box; samples without fields are still
                // bounded by the table limit.
                if ((perSample && count > c.left() / perSample) ||
                    count > MaxSegmentPackets - fragment.packets.size())
                    return SegmentBadFragment;
                // The first run alone places the data. Packets of later runs are appended to the
                // same list, and their offsets are read but not used.
                if (!runSeen)
                    fragment.dataStart = base + offset;
                runSeen = true;
                for (std::uint32_t i = 0; i < count; ++i) {
                    // Starts from the "tfhd" defaults, which the run's own values then override;
                    // "tfhd" therefore has to come before the runs that rely on it.
                    SegmentPacket packet{defaultFrames, defaultBytes};
                    if (flags & 0x100)
                        packet.frames = c.u32("trun");
                    if (flags & 0x200)
                        packet.bytes = c.u32("trun");
                    if (flags & 0x400)
                        c.skip(4, "trun");
                    if (flags & 0x800)
                        c.skip(4, "trun");
                    if (packet.bytes > MaxPacketBytes)
                        return SegmentBadFragment;
                    fragment.packets.push_back(packet);
                }
            }
        }
        if (!runSeen)
            return SegmentBadFragment;
        if (reader.seek(moof.end(), ByteReader::Whence::start) != 0)
            return SegmentNoMediaData;
        Box mdat;
        while (true) {
            // Here size 0 is accepted, since media data may run to the end of the input.
            if (!readBoxHeader(reader, mdat, true))
                return SegmentNoMediaData;
            if (mdat.is("mdat"))
                break;
            // Another "moof" before any media data means that this fragment has none; going on
            // would pair its packets with the next fragment's bytes.
            if (mdat.is("moof") || reader.seek(mdat.end(), ByteReader::Whence::start) != 0)
                return SegmentNoMediaData;
        }
        if (mdat.payloadSize() <= 0)
            return SegmentNoMediaData;
        fragment.mediaBytes = mdat.payloadSize();
        return SegmentOk;
    } catch (const SegmentFormatError&) {
        return SegmentBadFragment;
    }
}

int parseAdtsHeader(const std::uint8_t* b, AdtsHeader& header)
{
    // The sync word is twelve set bits: all of the first byte and the upper half of the second.
    // The caller must supply at least 7 bytes.
    if (b[0] != 0xFF || b[1] < 0xF0)
        return SegmentFailed;
    header.headerBytes = (b[1] & 1) ? 7 : 9;
    // Thirteen bits spread over three bytes, 2 + 8 + 3, counting the header too: a value of 371
    // with a 7-byte header leaves 364 bytes of payload.
    const std::uint32_t frameLength = (std::uint32_t(b[3] & 3) << 11) | (std::uint32_t(b[4]) << 3) | (b[5] >> 5);
    // A length inside its own header would give a negative payload.
    if (frameLength <= header.headerBytes)
        return SegmentFailed;
    header.payloadBytes = frameLength - header.headerBytes;
    header.frequencyIndex = (b[2] >> 2) & 0xF;
    header.channelConfiguration = ((b[2] & 1) << 2) | (b[3] >> 6);
    // The two bits hold the object type less one, so 1 becomes 2, the numbering that
    // AudioSpecificConfig uses.
    header.objectType = (b[2] >> 6) + 1;
    if (header.frequencyIndex > 12 || header.channelConfiguration == 0)
        return SegmentUnusableFormat;
    header.sampleRate = SamplingRates[header.frequencyIndex];
    // Configurations 1 to 6 equal their channel count; 7 stands for eight channels.
    header.channels = header.channelConfiguration == 7 ? 8 : header.channelConfiguration;
    return SegmentOk;
}

std::vector<std::uint8_t> adtsAudioSpecificConfig(const AdtsHeader& header)
{
    // Five bits of object type, four of rate index, four of channels, three zero bits. Type 2,
    // index 4 and 2 channels give 0x1000 + 0x200 + 0x10 = 0x1210, the bytes 12 10.
    const std::uint32_t bits = std::uint32_t(header.objectType) << 11 | header.frequencyIndex << 7 |
                               header.channelConfiguration << 3;
    return {std::uint8_t(bits >> 8), std::uint8_t(bits)};
}

}  // namespace Corvelane::Audio
