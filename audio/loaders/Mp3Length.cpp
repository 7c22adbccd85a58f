// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/Mp3Length.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Corvelane::Audio {

namespace {

struct FrameHeader {
    std::uint32_t bytes = 0;
    std::uint32_t samples = 0;
    std::uint32_t sideInfo = 0;  // Layer III side information after the 4-byte header
};

// Decodes a frame header; false when the 4 bytes are not one.
bool parseHeader(const std::uint8_t* h, FrameHeader& out)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    const bool mono = (h[3] >> 6) == 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int rates[3] = {44100, 48000, 32000};
    int rate = rates[rateIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    static const int v1[3][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                  {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                  {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}};
    static const int v2[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                  {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? v1[layer - 1][bitrateIndex] : v2[layer == 3 ? 1 : 0][bitrateIndex];
    if (layer == 3) {
        out.samples = 384;
        out.bytes = std::uint32_t((12 * kbps * 1000 / rate + padding) * 4);
    } else if (layer == 2 || mpeg1) {
        out.samples = 1152;
        out.bytes = std::uint32_t(144 * kbps * 1000 / rate + padding);
    } else {
        out.samples = 576;
        out.bytes = std::uint32_t(72 * kbps * 1000 / rate + padding);
    }
    out.sideInfo = layer != 1 ? 0 : mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return out.bytes >= 4;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Reads the file at fixed offsets through a window, so a file of any size costs only what
// the walk touches.
class Reader {
public:
    explicit Reader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const { return m_size; }
    // `count` bytes at `offset`, or null when they are not all in the file.
    const std::uint8_t* at(std::uint64_t offset, std::size_t count)
    {
        if (offset + count > m_size)
            return nullptr;
        if (offset < m_start || offset + count > m_start + m_window.size()) {
            m_window.resize(std::size_t(std::min<std::uint64_t>(Window, m_size - offset)));
            std::size_t done = 0;
            while (done < m_window.size()) {
                const ssize_t n = ::pread(m_fd, m_window.data() + done, m_window.size() - done, off_t(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return nullptr;
                done += std::size_t(n);
            }
            m_start = offset;
        }
        return m_window.data() + (offset - m_start);
    }

private:
    static constexpr std::uint64_t Window = 256 * 1024;
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::vector<std::uint8_t> m_window;
};

std::int64_t walk(Reader& file)
{
    std::uint64_t pos = 0;
    // ID3v2 tags come first (possibly several).
    while (const std::uint8_t* h = file.at(pos, 10)) {
        if (std::memcmp(h, "ID3", 3) != 0)
            break;
        const std::uint64_t tag = (std::uint64_t(h[6] & 0x7F) << 21) | (std::uint64_t(h[7] & 0x7F) << 14) |
                                  (std::uint64_t(h[8] & 0x7F) << 7) | std::uint64_t(h[9] & 0x7F);
        pos += 10 + tag + ((h[5] & 0x10) ? 10 : 0);
    }
    // The first frame: junk before it is skipped, as decoders do, within a bounded distance.
    FrameHeader first;
    const std::uint64_t searchEnd = pos + 65536;
    for (; pos < searchEnd; ++pos) {
        const std::uint8_t* h = file.at(pos, 4);
        if (!h)
            return -1;
        if (parseHeader(h, first))
            break;
    }
    if (pos >= searchEnd)
        return -1;

    const std::uint64_t xing = pos + 4 + first.sideInfo;
    const std::uint8_t* x = first.sideInfo ? file.at(xing, 16) : nullptr;
    if (x && (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0)) {
        const std::uint32_t flags = be32(x + 4);
        if (flags & 1) {
            std::int64_t total = std::int64_t(be32(x + 8)) * first.samples;
            const std::uint64_t tag = xing + 12 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
            const std::uint8_t* t = file.at(tag, 24);
            if (t && (std::memcmp(t, "LAME", 4) == 0 || std::memcmp(t, "Lavf", 4) == 0 || std::memcmp(t, "Lavc", 4) == 0)) {
                const std::uint8_t* p = t + 21;
                const std::int64_t delay = (std::int64_t(p[0]) << 4) | (p[1] >> 4);
                const std::int64_t padding = (std::int64_t(p[1] & 0x0F) << 8) | p[2];
                total -= delay + padding;
            }
            return total > 0 ? total : 0;
        }
        // An Info frame without a count is itself silent and not decoded: skip it.
        pos += first.bytes;
    } else if (const std::uint8_t* v = first.sideInfo ? file.at(pos + 36, 18) : nullptr;
               v && std::memcmp(v, "VBRI", 4) == 0 && ((v[4] << 8) | v[5]) == 1 && be32(v + 14) > 0) {
        // The VBRI header sits 32 bytes after the frame header, whatever the channel mode.
        // Like the Xing frame, its frame carries no sound and is not decoded; its count is of
        // the frames after it, and no encoder delay or padding is trimmed from them.
        return std::int64_t(be32(v + 14)) * first.samples;
    }
    std::int64_t total = 0;
    FrameHeader header;
    while (const std::uint8_t* h = file.at(pos, 4)) {
        if (!parseHeader(h, header) || pos + header.bytes > file.size())
            break;
        total += header.samples;
        pos += header.bytes;
    }
    return total;
}

}  // namespace

std::int64_t mp3ExactFrames(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    std::int64_t frames = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        Reader reader(fd, std::uint64_t(st.st_size));
        frames = walk(reader);
    }
    ::close(fd);
    return frames;
}

}  // namespace Corvelane::Audio
