// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/SacdIsoReader.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

#include "audio/source/SacdTextTables.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// Reads the DSD audio of an SACD disc image and hands it out as interleaved bytes, plain or
// decoded from DST. open() finds the image's sector size, chooses the stereo or multichannel area
// and builds two parallel lists, m_layout with each track's place and m_tracks with its tags.
// seekRawDsd() picks a track, has its frames indexed from the sector headers and loads one into
// m_frame; readRawDsd() empties that buffer and refills it frame by frame. Positions and lengths
// in these calls are bytes per channel, while m_bytesLeft counts the bytes of all channels.
constexpr std::uint32_t SectorData = 2048;
constexpr std::uint32_t MasterTocSector = 510;
// One bit per sample at 2822400 Hz is 2822400 / 8 = 352800 bytes per second, and a 75th of that is
// the 4704 of a frame.
constexpr std::int64_t BytesPerSecond = 352800;  // per channel
constexpr std::int64_t BytesPerFrame = 4704;     // per channel, 1/75 s
// The longest audio sector header: the count byte, 7 packets, 7 four-byte frame entries.
constexpr std::size_t LongestHeader = 1 + 7 * 2 + 7 * 4;

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
// Compares exactly eight bytes, so `text` must have eight characters and `p` as many readable
// bytes.
bool signature(const std::uint8_t* p, const char* text) { return std::memcmp(p, text, 8) == 0; }
// A disc time (minutes, seconds, frames of 1/75 s) in bytes per channel.
std::int64_t timeBytes(const std::uint8_t* p) { return p[0] * 60 * BytesPerSecond + p[1] * BytesPerSecond + p[2] * BytesPerFrame; }

// One audio sector's header: its packets, where their data start, whether it is DST-coded.
struct SectorHeader {
    // A piece of a frame, or of other data, within one sector; a frame usually spans many packets
    // and sectors.
    struct Packet {
        bool frameStart = false;
        bool audio = false;
        std::uint32_t offset = 0;  // in the sector's data
        std::uint32_t length = 0;
    };
    std::vector<Packet> packets;
    bool dst = false;
};

// The packets of a sector, each bounded to the sector's 2048 bytes (a damaged length would
// otherwise point past them).
SectorHeader parseHeader(const std::uint8_t* data)
{
    SectorHeader h;
    // The first byte holds two 3-bit counts and the DST bit. 0x44 means 2 packets, 1 frame entry
    // and plain DSD, so the data start at 1 + 2 * 2 + 3 = 8.
    const std::uint32_t packets = data[0] >> 5 & 7;
    const std::uint32_t infos = data[0] >> 2 & 7;
    h.dst = (data[0] & 1) != 0;
    // Frame entries take 4 bytes with DST and 3 without. They are stepped over, not read, so this
    // function touches no more than the first 15 bytes of `data`, and a caller may pass the header
    // alone.
    std::uint32_t at = 1 + 2 * packets + infos * (h.dst ? 4 : 3);
    for (std::uint32_t k = 0; k < packets; ++k) {
        const std::uint8_t* p = data + 1 + 2 * k;
        SectorHeader::Packet packet;
        packet.frameStart = (p[0] & 0x80) != 0;
        // Packets of other types stay in the list, because the data of the following packets lie
        // behind theirs; the users of the list skip them.
        packet.audio = (p[0] >> 3 & 7) == 2;
        packet.offset = std::min(at, SectorData);
        packet.length = std::min((std::uint32_t(p[0] & 7) << 8 | p[1]), SectorData - packet.offset);
        at = packet.offset + packet.length;
        h.packets.push_back(packet);
    }
    return h;
}

bool hasIsoExtension(const std::string& location) { return Util::fileExtension(location) == "iso"; }

}  // namespace

SacdIsoReader::~SacdIsoReader()
{
    // Closing comes before the reader is released, so that the loading task is no longer reading
    // through it.
    if (needsRelease)
        close();
    m_reader.reset();
}

void SacdIsoReader::close()
{
    // The loading task reads through the image: it stops first. The image stays open, so a
    // closed reader still answers its track list.
    AudioFileLoader::close();
}

bool SacdIsoReader::isSacdIso(const std::string& location)
{
    // The extension is tested first, which spares opening files of other kinds.
    if (!hasIsoExtension(location))
        return false;
    const std::string path = Util::fileUrlToPath(location);
    if (path.empty())
        return false;
    std::unique_ptr<ByteReader> reader;
    try {
        reader = openByteReader(path);
    } catch (const std::exception&) {
        return false;
    }
    // The same table is looked for under both sector sizes: at 510 * 2048 = 1044480, and at 510 *
    // 2064 + 12 = 1052652 where each sector has 12 bytes in front of its data.
    for (const std::int64_t at : {std::int64_t(MasterTocSector) * 2048, std::int64_t(MasterTocSector) * 2064 + 12}) {
        std::uint8_t text[8] = {};
        if (reader->seek(at, ByteReader::Whence::start) == 0 && reader->read(text, 8) == 8 && signature(text, "SACDMTOC"))
            return true;
    }
    return false;
}

// Returns how many whole sectors were read, so a result below `count` means the end of the image
// or an error. `dst` must hold count * 2048 bytes, whatever the image's sector size, and
// m_sectorSize must be set before.
std::uint32_t SacdIsoReader::m_readSectors(std::uint8_t* dst, std::uint32_t count, std::uint32_t first)
{
    std::uint32_t done = 0;
    for (; done < count; ++done) {
        // Computed in 64 bits, as a byte position in a disc image can exceed 32.
        const std::int64_t at = std::int64_t(first + done) * m_sectorSize + (m_sectorSize == 2064 ? 12 : 0);
        if (m_reader->seek(at, ByteReader::Whence::start) != 0)
            break;
        std::size_t got = 0;
        // A read may return less than asked for, so it is repeated until the sector is full or
        // nothing more comes. A sector left incomplete is not counted.
        while (got < SectorData) {
            const std::int64_t n = m_reader->read(dst + std::size_t(done) * SectorData + got, SectorData - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        if (got < SectorData)
            break;
    }
    return done;
}

std::string SacdIsoReader::decodeText(const std::uint8_t* text, std::size_t maxBytes, std::uint32_t code)
{
    // Texts end at their NUL or at the end of their sector, whichever comes first.
    const std::size_t length = std::find(text, text + maxBytes, std::uint8_t(0)) - text;
    if (length == 0)
        return {};
    const std::string charset(sacdCharacterSetName(code));
    // Room for four UTF-8 bytes per input byte plus a terminator. Should the conversion fail all
    // the same, the raw bytes are returned, so a text is not lost over its character set.
    std::string out(length * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n = ucnv_convert("UTF-8", charset.c_str(), out.data(), std::int32_t(out.size()),
                                        reinterpret_cast<const char*>(text), std::int32_t(length), &status);
    if (U_FAILURE(status))
        return std::string(reinterpret_cast<const char*>(text), length);
    out.resize(std::size_t(n));
    return out;
}

bool SacdIsoReader::open(const std::string& location)
{
    const std::string path = Util::fileUrlToPath(location);
    if (path.empty())
        return false;
    // An explicit preference wins; otherwise the device decides, multichannel from three channels
    // up. The stereo-only setting counts the device as two channels, except a four-channel one
    // with the dop11 capability.
    bool multichannel = preferMultichannel;
    if (!multichannel) {
        std::uint32_t count = device.channelCount;
        if (device.settings.useAsStereoOnly &&
            !(device.channelCount == 4 && device.dsdCapability(true) == DsdCapability::dop11))
            count = 2;
        multichannel = count >= 3;
    }
    try {
        m_reader = openByteReader(path);
    } catch (const std::exception&) {
        return false;
    }
    m_tracks.clear();
    m_layout.clear();
    std::vector<std::uint8_t> master(SectorData * 2);
    // The sector size is found by trial: whichever lets the signature appear in sector 510 is kept
    // for all later reads. One sector is enough to go on, since the second holds just the album
    // texts.
    m_sectorSize = 2048;
    if (m_readSectors(master.data(), 2, MasterTocSector) < 1 || !signature(master.data(), "SACDMTOC")) {
        m_sectorSize = 2064;
        if (m_readSectors(master.data(), 2, MasterTocSector) < 1 || !signature(master.data(), "SACDMTOC")) {
            m_reader.reset();
            return false;
        }
    }
    const std::uint8_t* mtoc = master.data();
    if (mtoc[8] > 1 || mtoc[9] > 20) {
        m_reader.reset();
        return false;
    }
    const std::uint32_t charset = mtoc[138] < 8 ? mtoc[138] : 0;
    const std::string discGenre(sacdGenreName(mtoc[107]));
    std::string albumTitle, albumArtist;
    const std::uint8_t* text = master.data() + SectorData;
    if (signature(text, "SACDText")) {
        // Offsets from the start of the text sector; 0 means that there is no such text. The
        // length passed on ends at the sector's edge, so decodeText cannot run past it.
        const std::uint32_t title = be16(text + 16), artist = be16(text + 18);
        if (title && title < SectorData)
            albumTitle = decodeText(text + title, SectorData - title, charset);
        if (artist && artist < SectorData)
            albumArtist = decodeText(text + artist, SectorData - artist, charset);
    }

    // Both areas' tables, each read whole.
    std::vector<std::uint8_t> areas[2];
    for (int a = 0; a < 2; ++a) {
        const std::uint32_t first = be32(mtoc + 64 + 8 * a);
        const std::uint32_t length = be16(mtoc + 84 + 2 * a);
        // An area without a start sector is absent and its vector stays empty, which the signature
        // test below relies on. An area that is announced but cannot be read whole makes open()
        // fail.
        if (first == 0)
            continue;
        areas[a].assign(std::size_t(length) * SectorData, 0);
        if (length == 0 || m_readSectors(areas[a].data(), length, first) < length) {
            m_reader.reset();
            return false;
        }
    }
    auto is = [&](int a, const char* sig) { return !areas[a].empty() && signature(areas[a].data(), sig); };
    int chosen = -1;
    // Pairs of area and kind in order of preference. For stereo both areas are tried as stereo
    // before either is taken as multichannel, and the other way round, so a disc with one kind
    // still opens.
    const int order[2][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}};
    for (const auto& [a, multi] : order[multichannel ? 1 : 0]) {
        if (is(a, multi ? "MULCHTOC" : "TWOCHTOC")) {
            chosen = a;
            break;
        }
    }
    if (chosen < 0) {
        m_reader.reset();
        return false;
    }
    // Owns the bytes that toc, the track lists, genres and texts point into, so those pointers are
    // valid until open() returns and no longer.
    const std::vector<std::uint8_t> area = std::move(areas[chosen]);
    const std::uint8_t* toc = area.data();
    const std::uint32_t areaSectors = std::uint32_t(area.size() / SectorData);
    // The table's own length is limited to what was read, which keeps the walk over its sectors
    // inside the buffer.
    const std::uint32_t ownLength = std::min(be16(toc + 10), areaSectors);
    const std::uint32_t channelCount = toc[32];
    const std::uint32_t trackCount = std::min<std::uint32_t>(toc[69], 255);
    m_trackAreaFirst = be32(toc + 72);
    m_trackAreaLast = be32(toc + 76);
    m_areaBytes = timeBytes(toc + 64);
    const std::uint8_t *list1 = nullptr, *list2 = nullptr, *genres = nullptr, *texts = nullptr;
    // Blocks are recognised by signature, one sector at a time; the ones known to be longer set a
    // larger step, so that their contents are not taken for signatures.
    for (std::uint32_t s = 0; s < ownLength;) {
        const std::uint8_t* sector = toc + std::size_t(s) * SectorData;
        std::uint32_t step = 1;
        if (signature(sector, "SACDTRL1"))
            list1 = sector;
        else if (signature(sector, "SACDTRL2"))
            list2 = sector;
        else if (signature(sector, "SACD_IGL")) {
            // Two sectors; a list cut short by the table's end is not used.
            if (s + 2 <= ownLength)
                genres = sector;
            step = 2;
        }
        else if (signature(sector, "SACD_ACC"))
            step = 32;
        else if (signature(sector, "SACDTTxt"))
            texts = sector;
        s += step;
    }
    // A track list without its times cannot place the tracks: the area is unusable.
    if (list1 && !list2) {
        m_reader.reset();
        return false;
    }
    // Lists hold at most 255 entries: the last one of the second half starts at 1028 + 4 * 254 =
    // 2044 and ends on the final byte of the sector.
    const std::uint32_t listed = std::min<std::uint32_t>(trackCount, 255);
    for (std::uint32_t t = 0; list1 && t < listed; ++t) {
        Track place;
        // Start sectors come from the first list; start times and lengths from the second,
        // converted to bytes per channel.
        place.firstSector = be32(list1 + 8 + 4 * t);
        place.startByte = timeBytes(list2 + 8 + 4 * t);
        place.lengthBytes = timeBytes(list2 + 1028 + 4 * t);
        // Tracks follow one another inside the audio area. An entry that does not is damage,
        // and a seek would pick it for the wrong span (or the area's whole audio): the list
        // ends before it.
        if (place.firstSector < m_trackAreaFirst || place.firstSector > m_trackAreaLast ||
            place.startByte >= m_areaBytes || (!m_layout.empty() && place.startByte <= m_layout.back().startByte))
            break;
        // Place and tags are added in the same pass, with no way out between the two, so index t
        // means the same track in m_layout and m_tracks.
        m_layout.push_back(place);

        const std::uint8_t* duration = list2 + 1028 + 4 * t;
        Data::TrackSourceInfo info;
        info.location = location;
        info.fileType = "SACD ISO";
        info.discCount = std::int32_t(be16(mtoc + 16));
        info.discNumber = std::int32_t(be16(mtoc + 18));
        info.year = std::int32_t(be16(mtoc + 120));
        if (!albumTitle.empty())
            info.album = Data::AlbumTitle{albumTitle, std::nullopt};
        if (!albumArtist.empty())
            info.albumArtists = {Data::NamePair{albumArtist, std::nullopt}};
        info.trackCount = std::int32_t(trackCount);
        info.trackNumber = std::int32_t(t + 1);
        info.sampleRate = 2822400;
        info.bitdepth = 1;
        info.audioChannels = std::int32_t(channelCount);
        // The three bytes are minutes, seconds and 75ths: 3, 30, 15 give 180 + 30 + 0.2 = 210.2
        // seconds.
        info.totalTime = duration[0] * 60.0 + duration[1] + duration[2] / 75.0;
        // Lengths here count one-bit samples, eight to a byte: one disc frame of 4704 bytes is
        // 37632 of them.
        info.lengthFrames = place.lengthBytes * 8;
        info.startFrame = std::uint64_t(place.startByte * 8);
        // The end is exclusive, as for every contained track.
        info.lastFrame = info.startFrame + std::uint64_t(info.lengthFrames);
        if (info.totalTime > 0) {
            // The track's length in sectors times their full size in the image gives its bits;
            // divided by the duration and 1000 that is kbit/s, so a DST track shows its compressed
            // rate.
            const std::uint64_t sectors = be32(list1 + 1028 + 4 * t);
            info.bitrate = std::int32_t(std::int64_t(double(sectors * m_sectorSize * 8) / info.totalTime) / 1000);
        }
        if (texts) {
            // One 16-bit offset per track, 0 for none. The block starts with the number of items,
            // and the first item follows 4 bytes later.
            const std::uint32_t block = be16(texts + 8 + 2 * t);
            if (block && block < SectorData && texts[block] != 0) {
                std::uint32_t items = texts[block];
                std::uint32_t at = block + 4;
                // Every item stays inside the sector, however its offsets read.
                while (items-- > 0 && at + 2 < SectorData) {
                    // An item is a type byte, one more byte, then text up to a NUL. Types not
                    // listed are passed over like the others, by their length.
                    const std::uint8_t type = texts[at];
                    const std::uint8_t* value = texts + at + 2;
                    const std::size_t room = SectorData - (at + 2);
                    const std::string decoded = decodeText(value, room, charset);
                    switch (type) {
                    case 1: info.title = decoded, info.sortTitle.reset(); break;
                    case 2: info.artists = {Data::NamePair{decoded, std::nullopt}}; break;
                    case 4: info.composer = Data::NamePair{decoded, std::nullopt}; break;
                    case 6: info.comment = decoded; break;
                    default: break;
                    }
                    at += 2 + std::uint32_t(std::find(value, value + room, std::uint8_t(0)) - value);
                    // Passes the terminator and any padding zeros to reach the next item's type,
                    // which is therefore never 0.
                    while (at < SectorData && texts[at] == 0)
                        ++at;
                }
            }
        }
        // The entries lie in the second of the list's two sectors; the last possible one, at 3075
        // + 4 * 254 = 4091, is still inside. A track without a genre name gets the disc's.
        const std::uint8_t code = genres && 3075 + 4 * t < SectorData * 2 ? genres[3075 + 4 * t] : 0;
        const std::string_view trackGenre = sacdGenreName(code);
        info.genre = std::string(trackGenre.empty() ? std::string_view(discGenre) : trackGenre);
        m_tracks.push_back(std::move(info));
    }

    channels = channelCount;
    switch (channelCount) {
    case 1: case 2: channelMask = 3; break;
    case 3: channelMask = 7; break;
    case 4: channelMask = 0x33; break;
    case 5: channelMask = 0x37; break;
    case 6: channelMask = 0x3F; break;
    // Shifting a 64-bit value by 64 or more is undefined, so large counts get all bits; 7 channels
    // give 0x7F.
    default: channelMask = channelCount >= 64 ? ~0ull : (1ull << channelCount) - 1; break;
    }
    bitsPerSample = 1;
    decimationFactor = 1;
    sourceSampleRate = sampleRate = nativeSampleRate = 2822400;
    totalFrames = m_areaBytes * 8;
    const std::uint32_t seconds = toc[64] * 60u + toc[65];
    if (seconds)
        bitRate = std::uint32_t(std::uint64_t(std::uint32_t(m_trackAreaLast - m_trackAreaFirst)) * m_sectorSize * 8 / seconds / 1000);
    // One disc frame with all channels interleaved: 9408 bytes for stereo. This size also tells
    // seekRawDsd and readRawDsd where a frame ends.
    m_frame.assign(std::size_t(BytesPerFrame) * std::max<std::uint32_t>(channelCount, 1), 0);
    // No track is indexed yet; the negative value makes the first read seek to the start of the
    // first track.
    m_currentTrack = -1;
    m_frameIndex.clear();
    m_frameCount = m_nextFrame = 0;
    m_bytesLeft = 0;
    return channelCount != 0;
}

void SacdIsoReader::applyTrackSourceInfo(const Data::TrackSourceInfo& info)
{
    // Track numbers start at 1 and refer to the list built by open(). For a known track the span
    // comes from the image and replaces whatever the caller had stored; the other fields are kept
    // as given. Without a match the information passes through unchanged.
    if (info.trackNumber && *info.trackNumber >= 1 && std::size_t(*info.trackNumber) <= m_tracks.size()) {
        Data::TrackSourceInfo copy = info;
        const Data::TrackSourceInfo& track = m_tracks[std::size_t(*info.trackNumber) - 1];
        copy.startFrame = track.startFrame;
        copy.lastFrame = track.lastFrame;
        copy.lengthFrames = track.lengthFrames;
        DsdAudioFileLoader::applyTrackSourceInfo(copy);
        return;
    }
    DsdAudioFileLoader::applyTrackSourceInfo(info);
}

// Finds where each frame of a track begins by reading sector headers only, not the audio. This is
// needed because DST frames differ in size, so their positions cannot be computed. Returns false
// on a read error.
bool SacdIsoReader::m_indexTrack(std::size_t t)
{
    const Track& track = m_layout[t];
    // The track lasts until the next one starts, or to the end of the area, so a pause between
    // tracks belongs to the earlier one. Starts two seconds apart give 705600 / 4704 = 150 frames.
    const std::int64_t end = t + 1 < m_layout.size() ? m_layout[t + 1].startByte : m_areaBytes;
    const std::int64_t n = std::max<std::int64_t>(0, (end - track.startByte) / BytesPerFrame);
    m_frameIndex.assign(std::size_t(n), FrameEntry{});
    m_frameCount = 0;
    const bool nextKnown = t + 1 < m_layout.size() && m_layout[t + 1].firstSector != 0;
    // The next track's first sector may still hold the end of this track's last frame, so it
    // is scanned up to its first frame start.
    const std::uint32_t last = nextKnown ? m_layout[t + 1].firstSector : m_trackAreaLast;
    // Until the first frame start the value is -1, so packets that finish the previous track's
    // last frame are ignored.
    std::int64_t current = -1;
    std::uint8_t header[LongestHeader];
    bool done = false;
    for (std::uint32_t s = track.firstSector; s <= last && !done; ++s) {
        const std::int64_t at = std::int64_t(s) * m_sectorSize + (m_sectorSize == 2064 ? 12 : 0);
        if (m_reader->seek(at, ByteReader::Whence::start) != 0 || m_reader->read(header, LongestHeader) != std::int64_t(LongestHeader))
            return false;
        const SectorHeader h = parseHeader(header);
        m_dstCoded = h.dst;
        for (std::uint32_t k = 0; k < h.packets.size(); ++k) {
            const auto& p = h.packets[k];
            if (!p.audio)
                continue;
            if (p.frameStart) {
                // Stops at a frame beyond the expected number, or at the first one starting in the
                // next track's first sector, which belongs to that track.
                if (current + 1 >= n || (nextKnown && s == last)) {
                    done = true;
                    break;
                }
                ++current;
                // Records the sector, the packet within it and the bytes so far; the packets that
                // continue the frame add their lengths below.
                m_frameIndex[std::size_t(current)] = FrameEntry{s, k, p.length};
            } else if (current >= 0) {
                m_frameIndex[std::size_t(current)].size += p.length;
            }
        }
    }
    // Every frame started is kept, the track's last one included.
    m_frameCount = std::int32_t(current + 1);
    return true;
}

// Leaves one whole frame of plain DSD in m_frame and returns 0; other results are failures. It
// does not move m_nextFrame or m_bytesLeft, which is left to the callers.
int SacdIsoReader::m_readFrame(std::int32_t index)
{
    if (index < 0 || index >= m_frameCount)
        return -1;
    const FrameEntry& entry = m_frameIndex[std::size_t(index)];
    std::vector<std::uint8_t> sector(SectorData);
    std::size_t taken = 0;
    // A DST frame is gathered whole (up to the decoder's limit) and decoded afterwards.
    std::vector<std::uint8_t>& target = m_dstCoded ? m_dstFrame : m_frame;
    if (m_dstCoded)
        m_dstFrame.resize(DstDecoder::MaxFrameBytes);
    // Never more than the buffer holds: a frame with a larger recorded size is logged and cut.
    const std::size_t limit = std::min<std::size_t>(entry.size, target.size());
    if (entry.size > target.size())
        logMessage("SACD ISO reader: Incorrect SACD DST frame size of " + std::to_string(entry.size), 3);
    bool first = true;
    for (std::uint32_t s = entry.sector; taken < limit; ++s) {
        if (m_readSectors(sector.data(), 1, s) != 1)
            break;
        const SectorHeader h = parseHeader(sector.data());
        bool stop = false;
        // In the first sector reading starts at the packet the index recorded; in later sectors at
        // packet 0, since a frame carries on there.
        for (std::uint32_t k = first ? entry.packet : 0; k < h.packets.size(); ++k) {
            const auto& p = h.packets[k];
            // The next frame's start ends this one, while the frame's own first packet, which has
            // the same mark, must not.
            if (p.frameStart && !(first && k == entry.packet)) {
                stop = true;
                break;
            }
            if (!p.audio)
                continue;
            const std::size_t n = std::min<std::size_t>(p.length, limit - taken);
            std::memcpy(target.data() + taken, sector.data() + p.offset, n);
            taken += n;
        }
        first = false;
        if (stop)
            break;
    }
    if (m_dstCoded) {
        // Created at the first DST frame, so plain images do without it. It is kept only if its
        // output matches m_frame in size, as decodeFrame writes there directly.
        if (!m_dstDecoder) {
            auto decoder = std::make_unique<DstDecoder>();
            if (!decoder->init(int(channels), 64) || decoder->frameOutputSize() != m_frame.size())
                return -1;
            m_dstDecoder = std::move(decoder);
        }
        return m_dstDecoder->decodeFrame(m_dstFrame.data(), taken, m_frame.data(), index);
    }
    // A short frame (a damaged image) idles for the rest of its time.
    std::fill(m_frame.begin() + std::ptrdiff_t(taken), m_frame.end(), DsdIdleByte);
    return 0;
}

// `position` counts from the start of the audio area, but the result counts from the start of the
// track found; -1 means failure.
std::int64_t SacdIsoReader::seekRawDsd(std::int64_t position)
{
    if (position < 0 || position > m_areaBytes || m_layout.empty())
        return -1;
    const std::int64_t tolerance = 64 * std::int64_t(std::max<std::uint32_t>(dsdBytesPerPcmFrame, 1));
    // Looks from the end for the last track that starts no later than the position plus the
    // tolerance. With starts at 0 and 705600 and a tolerance of 512, position 705500 picks the
    // second track; it is then 100 bytes early and is moved to that track's start.
    std::size_t t = m_layout.size();
    while (t > 0 && m_layout[t - 1].startByte > position + tolerance)
        --t;
    // Before the first track: its start.
    t = t == 0 ? 0 : t - 1;
    std::int64_t inside = position - m_layout[t].startByte;
    if (inside <= tolerance)
        inside = 0;
    // Indexing reads a header from each sector of the track, so it is done only when the track
    // changes. After a failure the number is reset, and the next seek tries again.
    if (std::int32_t(t + 1) != m_currentTrack) {
        m_currentTrack = std::int32_t(t + 1);
        if (!m_indexTrack(t)) {
            m_currentTrack = -1;
            return -1;
        }
    }
    const std::int64_t frameSize = std::int64_t(m_frame.size());
    if (frameSize == 0 || channels == 0)
        return -1;
    m_nextFrame = std::int32_t(inside / BytesPerFrame);
    if (m_nextFrame >= m_frameCount) {
        // The end of the track: nothing left to read.
        m_bytesLeft = 0;
        return inside;
    }
    if (m_readFrame(m_nextFrame) != 0)
        return -1;
    ++m_nextFrame;
    // What remains of the loaded frame behind the target. In stereo, 10000 bytes into a track is
    // frame 2, where 20000 % 9408 = 1184 bytes are skipped and 8224 are left.
    m_bytesLeft = frameSize - (inside * channels) % frameSize;
    return inside;
}

// `bytes` and the result count per channel, so `dst` needs room for bytes * channels. Reading
// stops at the end of the current track; going on to the next takes a seek.
std::int64_t SacdIsoReader::readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder)
{
    if (!dst || channels == 0)
        return 0;
    if (m_currentTrack < 0 && seekRawDsd(m_layout.empty() ? 0 : m_layout.front().startByte) < 0)
        return -1;
    const std::int64_t frameSize = std::int64_t(m_frame.size());
    std::int64_t delivered = 0;
    std::int64_t want = bytes;
    auto copy = [&] {
        // Both values are multiples of the channel count, so the divisions below are exact and the
        // channels stay aligned.
        const std::int64_t n = std::min(want * channels, m_bytesLeft);
        const std::uint8_t* from = m_frame.data() + (frameSize - m_bytesLeft);
        std::uint8_t* to = dst + delivered * channels;
        // With order 1 the bits of each byte are reversed through a table; otherwise the bytes go
        // out as they are stored.
        if (bitOrder == 1) {
            const auto& reverse = dsdBitReversal();
            for (std::int64_t i = 0; i < n; ++i)
                to[i] = reverse[from[i]];
        } else {
            std::memcpy(to, from, std::size_t(n));
        }
        m_bytesLeft -= n;
        delivered += n / channels;
        want -= n / channels;
    };
    // Uses up what a seek or an earlier read left in m_frame, before the loop overwrites it.
    if (m_bytesLeft > 0)
        copy();
    while (want > 0) {
        if (abortRequested.load() || m_nextFrame >= m_frameCount)
            break;
        // Audio already delivered is returned before the error is. m_nextFrame has not moved, so
        // the next call meets the same frame again and reports -1 if it still fails.
        if (m_readFrame(m_nextFrame) != 0)
            return delivered > 0 ? delivered : -1;
        ++m_nextFrame;
        m_bytesLeft = frameSize;
        copy();
    }
    return delivered;
}

}  // namespace Corvelane::Audio
