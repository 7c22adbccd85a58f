// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Audio {

namespace {

// Recognises WAVE files, works out their sample layout and reads their frames as integers, floats
// or doubles. probeWaveFile walks the chunks, has readFormat check the format chunk, and settles
// where the sample data starts and how many whole frames it holds. The resulting WaveLayout goes
// to WaveFile::open, and read relies on the checks made there instead of repeating them. Every
// file access goes through readAt with an absolute offset, so the only reading position is the
// frame counter that seek and read move.
constexpr std::uint16_t TagPcm = 1;
constexpr std::uint16_t TagFloat = 3;
constexpr std::uint16_t TagExtensible = 0xFFFE;
// Every standard sub-format GUID is the format tag followed by these 14 bytes.
constexpr std::uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Chunks walked before the data is given up on: a header of junk chunks is not a WAVE file.
constexpr int MaxChunks = 4096;

// The little-endian fields are assembled byte by byte, so neither the host's byte order nor the
// alignment of p matters.
std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

// Succeeds only when all `size` bytes arrive: short reads are continued, interrupted ones
// repeated, and end of file counts as failure. pread leaves the descriptor's own offset alone.
bool readAt(int fd, std::uint64_t offset, void* out, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Closes the probe's descriptor on each of its many return paths.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Fills the layout from the `fmt ` chunk's bytes; the empty text when the layout is usable.
std::string readFormat(const std::uint8_t* fmt, std::size_t size, WaveLayout& layout)
{
    // 16 bytes cover the fields up to the bits per sample, which every format chunk must have.
    if (size < 16)
        return "the format chunk is too short";
    layout.formatTag = le16(fmt);
    layout.channels = le16(fmt + 2);
    layout.sampleRate = le32(fmt + 4);
    layout.blockAlign = le16(fmt + 12);
    const std::uint32_t bits = le16(fmt + 14);
    if (layout.channels == 0 || layout.channels > MaxSourceChannels)
        return std::to_string(layout.channels) + " channels";
    if (layout.sampleRate == 0 || layout.sampleRate > MaxPcmSampleRate)
        return "a sample rate of " + std::to_string(layout.sampleRate) + " Hz";
    // Later code divides by the block alignment, also for compressed data, so zero has to be
    // refused before the coding is known.
    if (layout.blockAlign == 0)
        return "no block alignment";
    // By default the lowest bits are set, one per channel: 6 channels give 0x3F. Shifting a 64-bit
    // value by 64 is undefined, hence the separate case.
    layout.channelMask = layout.channels >= 64 ? ~0ull : ((1ull << layout.channels) - 1);
    std::uint32_t valid = bits;
    if (layout.formatTag == TagExtensible) {
        // The extension runs to byte 40: valid bits at 18, speaker mask at 20, sub-format GUID at
        // 24. Its own length field at 16 must cover those 22 bytes.
        if (size < 40 || le16(fmt + 16) < 22)
            return "the extensible format chunk is too short";
        layout.extensible = true;
        valid = le16(fmt + 18);
        const std::uint32_t mask = le32(fmt + 20);
        // A mask naming fewer speakers than channels leaves the rest in order after them.
        if (mask && unsigned(__builtin_popcount(mask)) == layout.channels)
            layout.channelMask = mask;
        if (std::memcmp(fmt + 26, GuidTail, sizeof GuidTail) != 0)
            return "an unknown sub-format";
        // The real format tag is the first two bytes of the GUID. From here on an extensible file
        // is handled by that tag like a plain one.
        layout.formatTag = le16(fmt + 24);
        // A zero valid-bits field means that all the header's bits count.
        if (valid == 0)
            valid = bits;
    }
    // Any other tag is reported as compressed, not as an error. The checks on container and valid
    // bits below apply only to plain samples.
    if (layout.formatTag != TagPcm && layout.formatTag != TagFloat) {
        layout.coding = WaveLayout::Coding::Compressed;
        layout.containerBits = bits;
        layout.validBits = valid;
        return {};
    }
    // The container is what one sample occupies in a frame; the header's bits are only
    // the significant part of it (12 bits in 16, 20 or 24 in 32).
    if (layout.blockAlign % layout.channels != 0)
        return "a block of " + std::to_string(layout.blockAlign) + " bytes for " + std::to_string(layout.channels) +
               " channels";
    // A stereo block of 6 bytes gives 6 / 2 * 8 = 24 bits, whatever the header's bits field says.
    layout.containerBits = layout.blockAlign / layout.channels * 8;
    // An extensible header has a separate valid-bits field, so its bits field must state the
    // container size itself.
    if (layout.extensible && bits != layout.containerBits)
        return std::to_string(bits) + "-bit samples in " + std::to_string(layout.containerBits) + "-bit blocks";
    layout.validBits = valid;
    if (layout.formatTag == TagFloat) {
        layout.coding = WaveLayout::Coding::Float;
        if ((layout.containerBits != 32 && layout.containerBits != 64) || valid != layout.containerBits)
            return std::to_string(valid) + "-bit floats in " + std::to_string(layout.containerBits) + "-bit containers";
        return {};
    }
    layout.coding = WaveLayout::Coding::Integer;
    // Together with the whole-byte division above, this leaves containers of 1 to 4 bytes, the
    // widths that read handles.
    if (layout.containerBits < 8 || layout.containerBits > 32)
        return std::to_string(layout.containerBits) + "-bit integer containers";
    // read shifts right by container minus valid bits; this keeps that shift from going negative
    // or reaching the full width.
    if (valid == 0 || valid > layout.containerBits)
        return std::to_string(valid) + " valid bits in " + std::to_string(layout.containerBits) + "-bit containers";
    // 8-bit data is unsigned: fewer valid bits than that has no agreed meaning.
    if (layout.containerBits == 8 && valid != 8)
        return std::to_string(valid) + " valid bits in unsigned 8-bit containers";
    return {};
}

}  // namespace

// NotWave means the file can't be read as a regular file with a WAVE header; Refused means it is
// WAVE but unusable, and only then is `error` set. The layout is reset first and may be partly
// filled after a refusal.
WaveProbe probeWaveFile(const std::string& path, WaveLayout& layout, std::string& error)
{
    layout = WaveLayout{};
    Fd file;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file check
    // below then turns such a path away.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0)
        return WaveProbe::NotWave;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return WaveProbe::NotWave;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    std::uint8_t head[12];
    if (fileSize < 12 || !readAt(file.fd, 0, head, sizeof head))
        return WaveProbe::NotWave;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0;
    // These two forms can keep their 64-bit sizes in a ds64 chunk, as 32-bit fields can't describe
    // data beyond 4 GiB.
    const bool large = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
    if ((!riff && !large) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return WaveProbe::NotWave;

    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t largeDataSize = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t offset = 12;
    std::string problem;
    // Stops as soon as both chunks are found, whichever came first, so later chunks are never
    // read. Offsets are 64-bit, so adding 32-bit chunk sizes does not wrap.
    for (int n = 0; n < MaxChunks && offset + 8 <= fileSize && !(haveFormat && haveData); ++n) {
        std::uint8_t chunk[8];
        if (!readAt(file.fd, offset, chunk, sizeof chunk))
            break;
        const std::uint64_t size = le32(chunk + 4);
        const std::uint64_t body = offset + 8;
        // The data size is the second 64-bit value. It is used only if this chunk comes before the
        // data chunk.
        if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 16 && body + 16 <= fileSize) {
            std::uint8_t ds64[16];
            if (readAt(file.fd, body, ds64, sizeof ds64))
                largeDataSize = le64(ds64 + 8);
        } else if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            // Limits the allocation below, since the size comes straight from the file.
            if (size > 4096 || body + size > fileSize) {
                problem = "a damaged format chunk";
                break;
            }
            // The extra byte keeps the buffer non-empty for a chunk of size 0, which readFormat
            // then refuses as too short.
            std::vector<std::uint8_t> fmt(std::size_t(size) + 1, 0);
            if (!readAt(file.fd, body, fmt.data(), std::size_t(size))) {
                problem = "a damaged format chunk";
                break;
            }
            problem = readFormat(fmt.data(), std::size_t(size), layout);
            if (!problem.empty())
                break;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            layout.dataOffset = body;
            // 0xFFFFFFFF in the 32-bit field refers to the ds64 value; any other size is taken as
            // it stands.
            dataSize = (large && size == 0xFFFFFFFFu) ? largeDataSize : size;
            haveData = true;
            // The data chunk may be the last thing in the file; a writer that never came
            // back to fill in sizes leaves 0 or 0xFFFFFFFF there.
            if (!haveFormat && size != 0 && size != 0xFFFFFFFFu)
                offset = body + size + (size & 1);
            else if (!haveFormat)
                break;
            continue;
        }
        // Chunks start at even offsets: a chunk at 12 with a 5-byte body is followed by one at 12
        // + 8 + 5 + 1 = 26.
        offset = body + size + (size & 1);
    }
    if (problem.empty() && !haveFormat)
        problem = "no format chunk";
    if (problem.empty() && !haveData)
        problem = "no data chunk";
    if (!problem.empty()) {
        error = "WAVE layout that cannot be decoded exactly: " + problem;
        return WaveProbe::Refused;
    }
    // An unfilled or oversized length becomes what the file really holds, so a truncated file
    // still plays up to its end.
    const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
    if (dataSize == 0 || dataSize == 0xFFFFFFFFu || dataSize > present)
        dataSize = present;
    // Drops a trailing partial frame: 1000 bytes in blocks of 6 leave 996, or 166 frames.
    layout.dataBytes = dataSize - dataSize % layout.blockAlign;
    return layout.coding == WaveLayout::Coding::Compressed ? WaveProbe::Compressed : WaveProbe::Decodable;
}

// Expects a layout that probeWaveFile found decodable; the format is not checked again here. Null
// when the layout is compressed, has no block size, or the file can't be opened.
std::unique_ptr<WaveFile> WaveFile::open(const std::string& path, const WaveLayout& layout)
{
    if (layout.coding == WaveLayout::Coding::Compressed || layout.blockAlign == 0)
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<WaveFile>(new WaveFile(fd, layout));
}

// Takes ownership of the descriptor, which the destructor closes.
WaveFile::WaveFile(int fd, const WaveLayout& layout) : m_fd(fd), m_layout(layout) {}

WaveFile::~WaveFile()
{
    ::close(m_fd);
}

bool WaveFile::seek(std::int64_t frame)
{
    // The position just past the last frame is allowed; a read from there returns 0.
    if (frame < 0 || frame > totalFrames())
        return false;
    m_frame = frame;
    return true;
}

// Fills just one of the three buffers, chosen by the layout: doubles for 64-bit floats, floats for
// 32-bit ones, ints for all integer data. Returns the frames read, fewer than asked near the end,
// 0 at the end and -2 when the file can't be read.
std::int64_t WaveFile::read(std::uint32_t frames, PlayBuffer<std::int32_t>& ints, PlayBuffer<float>& floats,
                            PlayBuffer<double>& doubles)
{
    const std::int64_t count = std::min<std::int64_t>(frames, totalFrames() - m_frame);
    if (count <= 0)
        return 0;
    const std::size_t bytes = std::size_t(count) * m_layout.blockAlign;
    m_bytes.resize(bytes);
    if (!readAt(m_fd, m_layout.dataOffset + std::uint64_t(m_frame) * m_layout.blockAlign, m_bytes.data(), bytes))
        return -2;
    // Advanced only after a complete read, so a failed one leaves the position where it was.
    m_frame += count;
    const std::size_t samples = std::size_t(count) * m_layout.channels;
    const std::uint8_t* p = m_bytes.data();
    if (m_layout.coding == WaveLayout::Coding::Float) {
        if (m_layout.containerBits == 64) {
            // The buffers grow but are never shrunk here, so only the first count * channels
            // values belong to this read.
            if (doubles.size() < samples)
                doubles.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                // The bits are assembled as an integer and copied unchanged into the double, which
                // keeps every value exact.
                const std::uint64_t bitsValue = le64(p + 8 * i);
                std::memcpy(&doubles[i], &bitsValue, sizeof(double));
            }
        } else {
            if (floats.size() < samples)
                floats.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                const std::uint32_t bitsValue = le32(p + 4 * i);
                std::memcpy(&floats[i], &bitsValue, sizeof(float));
            }
        }
        return count;
    }
    if (ints.size() < samples)
        ints.resize(samples);
    // Each sample is read as a signed container-wide value and shifted down so that only
    // its valid bits remain.
    const unsigned width = m_layout.containerBits / 8;
    // 12 valid bits in a 16-bit container give 4: the stored 0xFFF0 is -16, and -16 >> 4 is -1.
    const int drop = int(m_layout.containerBits - m_layout.validBits);
    switch (width) {
    case 1:
        // Unsigned bytes are centred on 128, so 0, 128 and 255 become -128, 0 and 127. No shift is
        // needed because readFormat accepts 8-bit containers only with 8 valid bits.
        for (std::size_t i = 0; i < samples; ++i)
            ints[i] = std::int32_t(p[i]) - 128;
        break;
    case 2:
        for (std::size_t i = 0; i < samples; ++i)
            ints[i] = std::int32_t(std::int16_t(le16(p + 2 * i))) >> drop;
        break;
    case 3:
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t* s = p + 3 * i;
            // The three bytes go to the top of the word so that the sign bit lands in bit 31; the
            // shift by 8 more then extends it. With 20 valid bits, 0xFFFFF0 becomes 0xFFFFF000,
            // and shifted by 12 gives -1.
            const std::uint32_t v = (std::uint32_t(s[0]) << 8) | (std::uint32_t(s[1]) << 16) | (std::uint32_t(s[2]) << 24);
            ints[i] = std::int32_t(v) >> (8 + drop);
        }
        break;
    // Only 4-byte containers get here, as readFormat refuses wider integers.
    default:
        for (std::size_t i = 0; i < samples; ++i)
            ints[i] = std::int32_t(le32(p + 4 * i)) >> drop;
        break;
    }
    return count;
}

}  // namespace Corvelane::Audio
