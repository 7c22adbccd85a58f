// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/SaveBounds.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Corvelane::Platform {

namespace {

// A box tree this deep or a moov this large is no music file's.
constexpr int maxAtomDepth = 16;
constexpr std::uint64_t maxMoovBytes = 256ull << 20;
constexpr int maxFlacBlocks = 4096;

// Owns one read-only descriptor for the length of a check; copying is barred because two owners
// would close it twice.
class BoundsReader {
public:
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    explicit BoundsReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
            m_size = std::uint64_t(st.st_size);
    }
    ~BoundsReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BoundsReader(const BoundsReader&) = delete;
    BoundsReader& operator=(const BoundsReader&) = delete;

    bool open() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    // All or nothing: reaching the end of the file before `count` bytes is a failure, and `out`
    // may then be partly filled.
    bool read(std::uint64_t offset, void* out, std::size_t count) const
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, static_cast<char*>(out) + done, count - done, off_t(offset + done));
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

std::uint32_t boundsBe32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit
    // an int. Bytes 00 00 01 00 give 256.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint64_t boundsBe64(const std::uint8_t* p)
{
    return std::uint64_t(boundsBe32(p)) << 32 | boundsBe32(p + 4);
}

bool isAtomContainer(const char* type)
{
    // Compares exactly four bytes, since `type` points into the file's data and has no terminator.
    // "meta" is left out because its children start four bytes later; checkAtoms handles it apart.
    for (const char* name : {"moov", "trak", "mdia", "minf", "stbl", "udta", "ilst", "moof", "traf", "edts", "dinf"})
        if (std::memcmp(type, name, 4) == 0)
            return true;
    return false;
}

// The atoms in [begin, end) of `data`: each within its parent, the chunk offset tables no
// longer than their atoms, containers checked below them.
std::string checkAtoms(const std::vector<std::uint8_t>& data, std::size_t begin, std::size_t end, int depth)
{
    // Bounds the recursion, whose depth the file's contents decide. checkMp4 starts at 1.
    if (depth > maxAtomDepth)
        return "its MP4 atoms nest deeper than any file's";
    std::size_t at = begin;
    // Fewer than 8 bytes left over cannot hold an atom header and are passed over.
    while (at + 8 <= end) {
        std::uint64_t size = boundsBe32(&data[at]);
        const char* type = reinterpret_cast<const char*>(&data[at + 4]);
        std::size_t header = 8;
        // A size field of 1 means the real size follows the type as 64 bits, making the header 16
        // bytes; 0 means the atom runs to its parent's end.
        if (size == 1) {
            if (at + 16 > end)
                return "an MP4 atom's 64-bit size is cut off";
            size = boundsBe64(&data[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size below the header would let the walk stall or step back. The upper bound is
        // compared with the room left, because `at + size` could wrap with a 64-bit size.
        if (size < header || size > end - at)
            return "an MP4 atom inside '" + std::string(type, 4) + "' states a size beyond its parent";
        const std::size_t atomEnd = at + std::size_t(size);
        const bool offsets32 = std::memcmp(type, "stco", 4) == 0;
        const bool offsets64 = std::memcmp(type, "co64", 4) == 0;
        if (offsets32 || offsets64) {
            // Version and flags take 4 bytes and the entry count another 4, so both must fit
            // before the count is read.
            if (size < header + 8)
                return "an MP4 chunk offset table is cut off";
            const std::uint64_t count = boundsBe32(&data[at + header + 4]);
            // A 24-byte "stco" with an 8-byte header has 8 bytes left for entries: a count of 2
            // passes, 3 needs 12 and is refused. The product is 64-bit, so a large count cannot
            // wrap it.
            if (count * (offsets32 ? 4u : 8u) > size - header - 8)
                return "an MP4 chunk offset table claims more entries than it holds";
        } else if (std::memcmp(type, "meta", 4) == 0) {
            // A full box: version and flags before its children.
            if (size >= header + 4)
                if (std::string why = checkAtoms(data, at + header + 4, atomEnd, depth + 1); !why.empty())
                    return why;
        } else if (isAtomContainer(type)) {
            if (std::string why = checkAtoms(data, at + header, atomEnd, depth + 1); !why.empty())
                return why;
        }
        at = atomEnd;
    }
    return {};
}

// Walks the top-level atoms by reading just their headers, and loads an atom whole only when it is
// a "moov" or "moof", so audio data is never read. An empty result means no damage was found.
std::string checkMp4(const BoundsReader& file)
{
    std::uint64_t at = 0;
    bool sawMoov = false;
    while (at + 8 <= file.size()) {
        std::uint8_t h[16] = {};
        if (!file.read(at, h, 8))
            return "its MP4 atoms cannot be read";
        std::uint64_t size = boundsBe32(h);
        std::uint64_t header = 8;
        if (size == 1) {
            if (at + 16 > file.size() || !file.read(at + 8, h + 8, 8))
                return "a top-level MP4 atom's 64-bit size is cut off";
            size = boundsBe64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = file.size() - at;
        }
        // Keeps `at` within the file and moving forward, which the subtraction here and the loop's
        // end both rely on.
        if (size < header || size > file.size() - at)
            return "a top-level MP4 atom states a size beyond the end of the file";
        const bool moov = std::memcmp(h + 4, "moov", 4) == 0;
        const bool moof = std::memcmp(h + 4, "moof", 4) == 0;
        if (moov || moof) {
            // Tested before the buffer is allocated, since the size comes from the file.
            if (size > maxMoovBytes)
                return "its MP4 movie atom is larger than any file's";
            std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
            if (!file.read(at, data.data(), data.size()))
                return "its MP4 movie atom cannot be read";
            // Offsets in `data` count from the atom's own start, so its children begin right after
            // the header.
            if (std::string why = checkAtoms(data, std::size_t(header), data.size(), 1); !why.empty())
                return why;
            // A "moof" is checked the same way but does not stand in for the "moov": a file of
            // fragments alone is refused.
            sawMoov = sawMoov || moov;
        }
        at += size;
    }
    return sawMoov ? std::string() : std::string("it has no MP4 movie atom");
}

// The length of an ID3v2 tag at `at`, header and footer included; 0 when there is none.
std::uint64_t id3v2Length(const BoundsReader& file, std::uint64_t at)
{
    std::uint8_t h[10] = {};
    if (at + 10 > file.size() || !file.read(at, h, 10) || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    // Each size byte carries 7 bits: 00 00 02 01 is 2 * 128 + 1 = 257, which makes a tag of 267
    // bytes, or 277 with a footer.
    const std::uint64_t body = std::uint64_t(h[6] & 0x7f) << 21 | std::uint64_t(h[7] & 0x7f) << 14 |
                               std::uint64_t(h[8] & 0x7f) << 7 | std::uint64_t(h[9] & 0x7f);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// Sets `after` to the offset just past a leading tag, or to 0 when there is none or its size is
// refused.
std::string checkLeadingId3v2(const BoundsReader& file, std::uint64_t& after)
{
    after = 0;
    const std::uint64_t length = id3v2Length(file, 0);
    if (length > file.size())
        return "its ID3v2 tag states a size beyond the end of the file";
    after = length;
    return {};
}

// Skips a leading ID3v2 tag, then steps from block header to block header until the one flagged as
// last; the blocks' contents are not read.
std::string checkFlac(const BoundsReader& file)
{
    std::uint64_t at = 0;
    if (std::string why = checkLeadingId3v2(file, at); !why.empty())
        return why;
    std::uint8_t magic[4] = {};
    if (!file.read(at, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0)
        return {};  // TagLib looks further for the stream; nothing of ours to bound.
    at += 4;
    for (int blocks = 0;; ++blocks) {
        // Blocks of length 0 advance by just 4 bytes, so without this limit a long run of zeros
        // would be walked to the end of the file.
        if (blocks >= maxFlacBlocks)
            return "it states more FLAC metadata blocks than any file holds";
        std::uint8_t h[4] = {};
        if (at + 4 > file.size() || !file.read(at, h, 4))
            return "its FLAC metadata blocks run past the end of the file";
        const std::uint64_t length = std::uint64_t(h[1]) << 16 | std::uint64_t(h[2]) << 8 | h[3];
        // The subtraction cannot wrap, because the test above made sure the 4 header bytes fit.
        if (length > file.size() - at - 4)
            return "a FLAC metadata block states a length beyond the end of the file";
        at += 4 + length;
        // The top bit of the first byte marks the last metadata block; the audio after it is not
        // looked at.
        if (h[0] & 0x80)
            return {};
    }
}

}  // namespace

// Returns the reason as a clause to put into a message, or an empty string when nothing was found.
// The file is opened anew for each call and closed on return.
std::string tagSaveDamage(const std::string& path, TagFileClass fileClass)
{
    const BoundsReader file(path);
    if (!file.open())
        return "it cannot be opened";
    switch (fileClass) {
    case TagFileClass::Mp4:
        return checkMp4(file);
    case TagFileClass::Flac:
        return checkFlac(file);
    case TagFileClass::Mpeg: {
        std::uint64_t after = 0;
        // Only the leading tag's size is checked for this class, so the offset after it goes
        // unused.
        return checkLeadingId3v2(file, after);
    }
    default:
        // For other classes, being able to open the file is the whole test.
        return {};
    }
}

}  // namespace Corvelane::Platform
