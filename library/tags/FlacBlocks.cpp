// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/FlacBlocks.h"

#include "platform/files/FolderHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Tags {

namespace {

constexpr std::size_t FlacHeadBytes = 64 * 1024;

// Block types.
constexpr std::uint8_t FlacStreamInfoType = 0, FlacPaddingType = 1, FlacSeekTableType = 3, FlacCommentType = 4,
                       FlacPictureType = 6;
// The picture type of a front cover.
constexpr std::uint32_t FlacFrontCoverPictureType = 3;

std::uint32_t valueBe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint32_t lengthLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A window of the file, moved and grown by the ranges asked for.
class FlacFileWindow {
public:
    FlacFileWindow(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    // Bytes [at, at + count) of the file, valid until the next call; null past the end or
    // when the read fails.
    const std::uint8_t* bytes(std::uint64_t at, std::uint64_t count)
    {
        if (at > m_size || count > m_size - at)
            return nullptr;
        if (at >= m_start && at + count <= m_start + m_data.size())
            return m_data.data() + (at - m_start);
        const std::uint64_t want = std::min<std::uint64_t>(std::max<std::uint64_t>(count, FlacHeadBytes), m_size - at);
        m_data.resize(std::size_t(want));
        std::size_t done = 0;
        while (done < m_data.size()) {
            const ssize_t got = ::pread(m_fd, m_data.data() + done, m_data.size() - done, off_t(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_data.clear();
                return nullptr;
            }
            done += std::size_t(got);
        }
        m_start = at;
        return m_data.data();
    }

private:
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::vector<std::uint8_t> m_data;
};

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const Platform::FileInFolder& file) : fd(file.openToRead()) {}
    ~ReadOnlyFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd;
};

// The code points of valid UTF-8, each handed to `put`; false for anything TagLib's decoder
// might take otherwise: malformed, overlong, surrogate or out-of-range sequences, and U+FFFE
// and U+FFFF, which some versions of its decoder refuse.
template <typename Put>
bool decodeStrictUtf8(const std::uint8_t* p, std::size_t size, Put put)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            put(char32_t(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0, least = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2, cp = lead & 0x1f, least = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3, cp = lead & 0x0f, least = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, cp = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3f);
        }
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff)
            return false;
        put(cp);
        i += length;
    }
    return true;
}

bool isStrictUtf8(const std::uint8_t* p, std::size_t size)
{
    return decodeStrictUtf8(p, size, [](char32_t) {});
}

// The field `entry` ("KEY=value") into `comment` as TagLib's parse takes it; false when its
// bytes are none this reader is sure TagLib reads alike.
bool addCommentField(FlacBlocks::Comment& comment, const std::uint8_t* entry, std::size_t size)
{
    const auto* sep = static_cast<const std::uint8_t*>(std::memchr(entry, '=', size));
    if (!sep || sep == entry)
        return true;  // no separator, or an empty key: skipped
    std::string key(reinterpret_cast<const char*>(entry), std::size_t(sep - entry));
    bool validKey = true;
    for (char& c : key) {
        const auto byte = std::uint8_t(c);
        // TagLib decodes the key before it checks it and cuts it at a NUL: such keys are rare
        // enough to leave to it.
        if (byte == 0 || byte >= 0x80)
            return false;
        if (byte < 0x20 || byte > 0x7d)
            validKey = false;
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    // Embedded pictures go to the comment's own picture list, which the record never reads.
    if (!validKey || key == "METADATA_BLOCK_PICTURE" || key == "COVERART")
        return true;
    const std::uint8_t* value = sep + 1;
    const std::size_t valueSize = size - std::size_t(value - entry);
    if (!isStrictUtf8(value, valueSize))
        return false;
    const void* nul = std::memchr(value, 0, valueSize);
    const std::size_t kept = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - value) : valueSize;
    if (kept != 0)
        comment.add(std::move(key), std::string(reinterpret_cast<const char*>(value), kept));
    return true;
}

// The comment block, whole and well-formed (trailing bytes after the last field are ignored,
// as TagLib ignores them); false for any length that points past its end.
bool parseCommentBlock(FlacBlocks::Comment& comment, const std::uint8_t* d, std::uint64_t size)
{
    if (size < 4)
        return false;
    std::uint64_t at = 4 + std::uint64_t(lengthLe32(d));
    if (size < at + 4)
        return false;
    const std::uint32_t count = lengthLe32(d + at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return false;
        const std::uint64_t length = lengthLe32(d + at);
        at += 4;
        if (size - at < length)
            return false;
        if (!addCommentField(comment, d + at, std::size_t(length)))
            return false;
        at += length;
    }
    return true;
}

enum class FlacPictureParse { valid, invalid, unsure };

// TagLib's picture parse over the block's fields before the picture's data, which is read
// only for the picture the record takes: the type and where the data lies. TagLib's checks
// are sums of 32-bit lengths, which a huge length wraps; such a block is left to TagLib, as
// is one that cannot be read.
FlacPictureParse parseFlacPicture(FlacFileWindow& window, std::uint64_t blockAt, std::uint64_t size,
                                  std::uint32_t& type, std::uint64_t& dataAt, std::uint64_t& dataLength)
{
    if (size < 32)
        return FlacPictureParse::invalid;
    const std::uint8_t* head = window.bytes(blockAt, 8);
    if (!head)
        return FlacPictureParse::unsure;
    type = valueBe32(head);
    std::uint64_t at = 8;
    const std::uint64_t mimeLength = valueBe32(head + 4);
    if (at + mimeLength + 24 > 0xffffffffu)
        return FlacPictureParse::unsure;
    if (at + mimeLength + 24 > size)
        return FlacPictureParse::invalid;
    at += mimeLength;
    const std::uint8_t* field = window.bytes(blockAt + at, 4);
    if (!field)
        return FlacPictureParse::unsure;
    const std::uint64_t descriptionLength = valueBe32(field);
    at += 4;
    if (at + descriptionLength + 20 > 0xffffffffu)
        return FlacPictureParse::unsure;
    if (at + descriptionLength + 20 > size)
        return FlacPictureParse::invalid;
    at += descriptionLength + 16;  // width, height, depth, colours
    if (!(field = window.bytes(blockAt + at, 4)))
        return FlacPictureParse::unsure;
    dataLength = valueBe32(field);
    at += 4;
    if (at + dataLength > 0xffffffffu)
        return FlacPictureParse::unsure;
    if (at + dataLength > size)
        return FlacPictureParse::invalid;
    dataAt = blockAt + at;
    return FlacPictureParse::valid;
}

// STREAMINFO as TagLib reads it; false when its length or bitrate would overflow TagLib's int.
bool parseFlacStreamInfo(FlacBlocks& out, const std::uint8_t* d, std::uint64_t streamLength)
{
    const std::uint32_t flags = valueBe32(d + 10);
    out.sampleRate = flags >> 12;
    out.channels = ((flags >> 9) & 7) + 1;
    out.bitsPerSample = ((flags >> 4) & 31) + 1;
    out.totalFrames = std::uint64_t(flags & 0xf) << 32 | valueBe32(d + 14);
    if (out.totalFrames == 0 || out.sampleRate == 0)
        return true;
    const double length = double(out.totalFrames) * 1000.0 / out.sampleRate;
    const double bitrate = double(std::int64_t(streamLength)) * 8.0 / length;
    constexpr double IntEnd = 2147483648.0;
    if (length + 0.5 >= IntEnd || bitrate + 0.5 >= IntEnd)
        return false;
    out.lengthMilliseconds = static_cast<int>(length + 0.5);
    out.bitrate = static_cast<int>(bitrate + 0.5);
    return true;
}

}  // namespace

std::uint64_t FlacBlocks::Comment::m_keyBit(std::string_view key)
{
    if (key.empty())
        return 1;
    return std::uint64_t{1} << ((key.size() * 7 + std::uint8_t(key.front()) + std::uint8_t(key.back())) & 63);
}

std::size_t FlacBlocks::Comment::m_fieldAt(std::string_view key) const
{
    if (m_index) {
        const auto found = m_index->find(std::string(key));
        return found == m_index->end() ? std::string::npos : found->second;
    }
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].key.size() == key.size() && std::memcmp(m_fields[i].key.data(), key.data(), key.size()) == 0)
            return i;
    return std::string::npos;
}

void FlacBlocks::Comment::add(std::string key, std::string value)
{
    const std::uint64_t bit = m_keyBit(key);
    if (m_keyBits & bit) {
        if (const std::size_t at = m_fieldAt(key); at != std::string::npos) {
            m_fields[at].values.push_back(std::move(value));
            return;
        }
    }
    m_keyBits |= bit;
    if (m_index)
        m_index->emplace(key, m_fields.size());
    m_fields.push_back(Field{std::move(key), {}});
    m_fields.back().values.push_back(std::move(value));
    if (!m_index && m_fields.size() > manyKeys) {
        m_index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_index->emplace(m_fields[i].key, i);
    }
}

const std::vector<std::string>* FlacBlocks::Comment::m_values(const char* key) const
{
    const std::string_view wanted(key);
    if (!(m_keyBits & m_keyBit(wanted)))
        return nullptr;
    const std::size_t at = m_fieldAt(wanted);
    return at == std::string::npos ? nullptr : &m_fields[at].values;
}

std::size_t FlacBlocks::Comment::count(const char* key) const
{
    const auto* values = m_values(key);
    return values ? values->size() : 0;
}

std::string FlacBlocks::Comment::value(const char* key, std::size_t index) const
{
    return m_values(key)->at(index);
}

int FlacBlocks::Comment::firstAsInt(const char* key) const
{
    return tagLibNumber(m_values(key)->front());
}

namespace {

std::string joinedBySpace(const std::vector<std::string>* values)
{
    std::string out;
    if (!values)
        return out;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i != 0)
            out += ' ';
        out += (*values)[i];
    }
    return out;
}

}  // namespace

std::string FlacBlocks::Comment::comment() const
{
    if (const auto* values = m_values("DESCRIPTION"))
        return joinedBySpace(values);
    return joinedBySpace(m_values("COMMENT"));
}

std::string FlacBlocks::Comment::genre() const
{
    return joinedBySpace(m_values("GENRE"));
}

unsigned FlacBlocks::Comment::year() const
{
    for (const char* key : {"DATE", "YEAR"})
        if (const auto* values = m_values(key))
            return unsigned(tagLibNumber(values->front()));
    return 0;
}

unsigned FlacBlocks::Comment::track() const
{
    for (const char* key : {"TRACKNUMBER", "TRACKNUM"})
        if (const auto* values = m_values(key))
            return unsigned(tagLibNumber(values->front()));
    return 0;
}

int tagLibNumber(const std::string& text)
{
    // TagLib holds its texts as UTF-16 code units in wchar_t and reads numbers with wcstol:
    // the same units through the same call give the same number (and the same locale's idea
    // of a leading blank).
    std::wstring units;
    units.reserve(text.size());
    const bool decoded = decodeStrictUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), [&](char32_t cp) {
        if (cp >= 0x10000) {
            units.push_back(wchar_t(0xd800 + ((cp - 0x10000) >> 10)));
            units.push_back(wchar_t(0xdc00 + ((cp - 0x10000) & 0x3ff)));
        } else {
            units.push_back(wchar_t(cp));
        }
    });
    if (!decoded)
        return 0;
    wchar_t* end = nullptr;
    return static_cast<int>(std::wcstol(units.c_str(), &end, 10));
}

std::optional<FlacBlocks> FlacBlocks::read(const std::string& path, std::optional<std::uint64_t> knownSize)
{
    return read(Platform::FileInFolder{path}, knownSize);
}

std::optional<FlacBlocks> FlacBlocks::read(const Platform::FileInFolder& where, std::optional<std::uint64_t> knownSize)
{
    const ReadOnlyFile file(where);
    if (file.fd < 0)
        return std::nullopt;
    if (!knownSize) {
        struct stat st {};
        if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        knownSize = std::uint64_t(st.st_size);
    }
    // A file that shrank since that stat reads short and goes to TagLib; one still being
    // written is read as far as the stat found it, as after a look at the open file.
    const std::uint64_t size = *knownSize;
    // TagLib looks for an ID3v1 tag 128 bytes before the end (and, in files this short, reads
    // from wherever its last read left it).
    if (size < 131)
        return std::nullopt;
    FlacFileWindow window(file.fd, size);
    const std::uint8_t* magic = window.bytes(0, 4);
    // "ID3" in front, or the stream found further on by TagLib's search: left to TagLib.
    if (!magic || std::memcmp(magic, "fLaC", 4) != 0)
        return std::nullopt;

    FlacBlocks out;
    std::vector<std::uint8_t> streamInfo;
    bool haveComment = false, haveCover = false, haveFrontCover = false;
    // Where the data of the picture taken lies: read once the blocks are walked, so that the
    // pictures passed over on the way to the front cover cost their fields, not their data.
    std::uint64_t coverAt = 0, coverLength = 0;
    std::uint64_t at = 4;
    for (bool first = true;; first = false) {
        const std::uint8_t* header = window.bytes(at, 4);
        if (!header)
            return std::nullopt;
        const std::uint8_t type = header[0] & 0x7f;
        const bool last = (header[0] & 0x80) != 0;
        const std::uint64_t length = std::uint64_t(header[1]) << 16 | std::uint64_t(header[2]) << 8 | header[3];
        if (first && type != FlacStreamInfoType)
            return std::nullopt;
        if (length == 0 && type != FlacPaddingType && type != FlacSeekTableType)
            return std::nullopt;
        const std::uint64_t dataAt = at + 4;
        if (dataAt > size || length > size - dataAt)
            return std::nullopt;
        if (first) {
            if (length < 18)
                return std::nullopt;
            const std::uint8_t* d = window.bytes(dataAt, 18);
            if (!d)
                return std::nullopt;
            streamInfo.assign(d, d + 18);
        } else if (type == FlacCommentType && !haveComment) {
            const std::uint8_t* d = window.bytes(dataAt, length);
            if (!d || !parseCommentBlock(out.comment, d, length))
                return std::nullopt;
            haveComment = true;
        } else if (type == FlacPictureType && !haveFrontCover) {
            // The front cover when the file has one, else the first picture.
            std::uint32_t pictureType = 0;
            std::uint64_t pictureAt = 0, pictureLength = 0;
            const FlacPictureParse parsed = parseFlacPicture(window, dataAt, length, pictureType, pictureAt, pictureLength);
            if (parsed == FlacPictureParse::unsure)
                return std::nullopt;
            const bool front = pictureType == FlacFrontCoverPictureType;
            if (parsed == FlacPictureParse::valid && (front || !haveCover)) {
                coverAt = pictureAt;
                coverLength = pictureLength;
                haveCover = true;
                haveFrontCover = front;
            }
        }
        at = dataAt + length;
        if (last)
            break;
    }
    if (haveCover && coverLength > 0) {
        const std::uint8_t* d = window.bytes(coverAt, coverLength);
        if (!d)
            return std::nullopt;
        out.cover.assign(d, d + coverLength);
    }
    const std::uint8_t* tail = window.bytes(size - 128, 3);
    if (!tail || std::memcmp(tail, "TAG", 3) == 0)
        return std::nullopt;
    if (!parseFlacStreamInfo(out, streamInfo.data(), size - at))
        return std::nullopt;
    return out;
}

}  // namespace Corvelane::Tags
