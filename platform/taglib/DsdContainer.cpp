// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/DsdContainer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

namespace Corvelane::Platform {

namespace {

// A tag this large is no tag: refuse it rather than allocate for it.
constexpr std::uint64_t MaxTagBytes = 64ull * 1024 * 1024;

// DSF fields are little-endian and DSDIFF fields big-endian, hence the two sets of helpers. The
// bytes are joined by shifts, so neither the host's byte order nor the alignment of p matters: 1C
// 00 00 00 00 00 00 00 gives 28 here.
std::uint64_t le64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t be64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
void putLe64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void putBe64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int i = 7; i >= 0; --i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// write() may take only part of the data, so the loop goes on from where it stopped and repeats a
// call that a signal broke off. A return of 0 sets no errno, so EIO is put there for writeTo() to
// report.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Copies `size` bytes from `offset` of `in` to the end of `out`.
bool copyRange(int in, int out, std::uint64_t offset, std::uint64_t size)
{
    // pread takes its own offset and leaves the position of `in` alone, while `out` is written at
    // its current position, so successive calls append. A source that ends before `size` bytes are
    // copied counts as a failure.
    std::vector<std::uint8_t> buffer(1 << 20);
    while (size > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(size, buffer.size()));
        const ssize_t n = ::pread(in, buffer.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !writeAll(out, buffer.data(), std::size_t(n)))
            return false;
        offset += std::uint64_t(n);
        size -= std::uint64_t(n);
    }
    return true;
}

}  // namespace

// TagLib's ID3v2 tag reads through a TagLib::File; this one stands over bytes in memory.
struct DsdContainer::Id3Holder : TagLib::File {
    // The base class gets the address of `stream` before that member is constructed. Members are
    // then built in the order declared, so `data` must stay ahead of `stream`, which is made from
    // it. `id3` comes last and is therefore destroyed first, while the stream it was read from
    // still exists.
    explicit Id3Holder(const TagLib::ByteVector& bytes)
        : TagLib::File(&stream), data(bytes), stream(data)
    {
    }
    // These three only satisfy TagLib::File's pure virtual functions. The tag is reached through
    // `id3`, and saving is done by DsdContainer::writeTo().
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }

    TagLib::ByteVector data;
    TagLib::ByteVectorStream stream;
    std::unique_ptr<TagLib::ID3v2::Tag> id3;
};

// Defined here because deleting m_id3 needs the complete Id3Holder, which the header only
// declares. It also closes the descriptor when open() gives up halfway.
DsdContainer::~DsdContainer()
{
    m_id3.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<DsdContainer::Kind> DsdContainer::sniff(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The pread below
    // then fails on the pipe and the answer is empty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::uint8_t head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    // DSF shows itself in the first four bytes. DSDIFF starts with a general form header (id, then
    // an 8-byte size), so its form type at byte 12 must match too, which takes all 16 bytes.
    if (n >= 4 && std::memcmp(head, "DSD ", 4) == 0)
        return Kind::Dsf;
    if (n >= 16 && std::memcmp(head, "FRM8", 4) == 0 && std::memcmp(head + 12, "DSD ", 4) == 0)
        return Kind::Dsdiff;
    return std::nullopt;
}

std::unique_ptr<DsdContainer> DsdContainer::open(const std::string& path)
{
    std::unique_ptr<DsdContainer> c(new DsdContainer());
    c->m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (c->m_fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(c->m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // m_read() checks its ranges against this length, so it must be set before the first read. A
    // file shorter than 16 bytes fails at that read.
    c->m_fileSize = std::uint64_t(st.st_size);
    std::uint8_t head[16] = {};
    if (!c->m_read(0, head, sizeof head))
        return nullptr;
    bool ok = false;
    if (std::memcmp(head, "DSD ", 4) == 0) {
        c->m_kind = Kind::Dsf;
        ok = c->m_parseDsf();
    } else if (std::memcmp(head, "FRM8", 4) == 0 && std::memcmp(head + 12, "DSD ", 4) == 0) {
        c->m_kind = Kind::Dsdiff;
        ok = c->m_parseDsdiff();
    }
    if (!ok)
        return nullptr;
    // With no usable stored tag, callers get an empty one to fill in. m_hasId3 stays false, so
    // hasId3v2Tag() still tells the two cases apart.
    if (!c->m_id3) {
        c->m_id3 = std::make_unique<Id3Holder>(TagLib::ByteVector());
        c->m_id3->id3 = std::make_unique<TagLib::ID3v2::Tag>();
    }
    return c;
}

bool DsdContainer::m_read(std::uint64_t offset, void* out, std::size_t size) const
{
    // Compared by subtraction because offset + size could wrap around with sizes taken from a
    // damaged file. In a file of 100 bytes, 20 bytes at offset 90 are refused since 20 > 100 - 90.
    if (offset > m_fileSize || size > m_fileSize - offset)
        return false;
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool DsdContainer::m_loadId3(std::uint64_t offset, std::uint64_t size)
{
    // An ID3v2 header alone takes 10 bytes, so anything shorter cannot be a tag. The upper limit
    // also keeps the size within the unsigned int that ByteVector takes.
    if (size < 10 || size > MaxTagBytes || offset > m_fileSize || size > m_fileSize - offset)
        return false;
    TagLib::ByteVector bytes(static_cast<unsigned int>(size), '\0');
    if (!m_read(offset, bytes.data(), std::size_t(size)) || !bytes.startsWith("ID3"))
        return false;
    auto holder = std::make_unique<Id3Holder>(bytes);
    // The tag parses itself from offset 0 of the holder's stream, so the holder has to exist
    // first. Moving the unique_ptr into m_id3 later leaves the holder at the same address, and the
    // tag's link to it stays valid.
    holder->id3 = std::make_unique<TagLib::ID3v2::Tag>(holder.get(), 0);
    if (holder->id3->header()->majorVersion() < 2 || holder->id3->header()->tagSize() == 0)
        return false;
    // Reached only once the tag has passed the checks; until then m_id3 is untouched. The parsers
    // ignore a false result, so a bad tag does not make the file unreadable.
    m_id3 = std::move(holder);
    m_hasId3 = true;
    return true;
}

bool DsdContainer::m_parseDsf()
{
    // The fixed start of a DSF file, read in one go: the 28-byte DSD chunk, the 52-byte fmt chunk
    // at byte 28, and the 12-byte header of the data chunk at byte 80.
    std::uint8_t h[28 + 52 + 12];
    if (!m_read(0, h, sizeof h))
        return false;
    const std::uint64_t headerSize = le64(h + 4);
    const std::uint64_t metadata = le64(h + 20);
    if (headerSize != 28 || std::memcmp(h + 28, "fmt ", 4) != 0 || le64(h + 32) != 52 ||
        std::memcmp(h + 80, "data", 4) != 0)
        return false;
    // Skips the id and size of the fmt chunk, so fmt + 12 is byte 52 of the file.
    const std::uint8_t* fmt = h + 28 + 12;
    m_channels = le32(fmt + 12);
    m_sampleRate = le32(fmt + 16);
    const std::uint32_t bits = le32(fmt + 20);
    m_sampleCount = le64(fmt + 24);
    const std::uint64_t dataSize = le64(h + 84);
    // The data chunk's size counts its own 12-byte header, hence the minimum. The subtraction
    // cannot go below zero, since 92 bytes were read above. A dataSize of 4108 gives 4096 audio
    // bytes and a data end at 4188.
    if (m_channels == 0 || m_channels > 6 || m_sampleRate == 0 || (bits != 1 && bits != 8) || dataSize < 12 ||
        dataSize > m_fileSize - 80)
        return false;
    m_audioOffset = 92;
    m_audioSize = dataSize - 12;
    m_dsfDataEnd = 80 + dataSize;
    // A pointer into the header or the audio, or past the end, names no tag.
    if (metadata != 0 && metadata >= m_dsfDataEnd && metadata < m_fileSize)
        m_loadId3(metadata, m_fileSize - metadata);
    return true;
}

bool DsdContainer::m_parseDsdiff()
{
    std::uint8_t h[16];
    if (!m_read(0, h, sizeof h))
        return false;
    // The form size leaves out the 12 bytes of id and size but counts the 4-byte form type, so the
    // first chunk starts at 16.
    const std::uint64_t formSize = be64(h + 4);
    if (formSize < 4)
        return false;
    // A file cut short within its sound (a copy or download that stopped) keeps the sizes of
    // the whole file: it is read for the sound it still holds, and never written.
    if (formSize > m_fileSize - 12)
        m_cutShort = true;
    // Bytes behind the form are not parsed: a form size of 600 in a file of 700 bytes ends at 612.
    // With a form size of 1000 the end is 700 and the file counts as cut short.
    const std::uint64_t end = std::min(12 + formSize, m_fileSize);
    std::uint64_t pos = 16;
    bool haveRate = false;
    bool haveData = false;
    while (pos + 12 <= end) {
        std::uint8_t ch[12];
        if (!m_read(pos, ch, sizeof ch))
            return false;
        Chunk chunk;
        std::memcpy(chunk.id, ch, 4);
        chunk.offset = pos;
        chunk.size = be64(ch + 4);
        const bool sound = std::memcmp(chunk.id, "DSD ", 4) == 0 || std::memcmp(chunk.id, "DST ", 4) == 0;
        // The loop condition guarantees pos + 12 <= end, so this cannot go below zero. Only the
        // sound chunk of a cut-short file may reach past the end, and it is trimmed to the bytes
        // present; other chunks that do so reject the file.
        if (chunk.size > end - pos - 12) {
            if (!m_cutShort || !sound)
                return false;
            chunk.size = end - pos - 12;
        }
        const std::uint64_t body = pos + 12;
        if (std::memcmp(chunk.id, "PROP", 4) == 0 && chunk.size >= 4) {
            // The body of PROP opens with a 4-byte property type, and its sub-chunks follow.
            std::uint64_t sub = body + 4;
            while (sub + 12 <= body + chunk.size) {
                std::uint8_t sh[14] = {};
                if (!m_read(sub, sh, 12))
                    return false;
                const std::uint64_t subSize = be64(sh + 4);
                if (subSize > body + chunk.size - sub - 12)
                    return false;
                if (std::memcmp(sh, "FS  ", 4) == 0 && subSize >= 4) {
                    std::uint8_t v[4];
                    if (!m_read(sub + 12, v, 4))
                        return false;
                    m_sampleRate = be32(v);
                    haveRate = true;
                } else if (std::memcmp(sh, "CHNL", 4) == 0 && subSize >= 2) {
                    std::uint8_t v[2];
                    if (!m_read(sub + 12, v, 2))
                        return false;
                    m_channels = std::uint32_t(v[0]) << 8 | v[1];
                }
                // A body of odd length is followed by one pad byte that its size does not count:
                // size 7 moves on by 12 + 7 + 1 = 20.
                sub += 12 + subSize + (subSize & 1);
            }
        } else if (std::memcmp(chunk.id, "DSD ", 4) == 0) {
            m_audioOffset = body;
            m_audioSize = chunk.size;
            haveData = true;
        } else if (std::memcmp(chunk.id, "DST ", 4) == 0) {
            m_audioOffset = body;
            m_audioSize = chunk.size;
            haveData = true;
        } else if (std::memcmp(chunk.id, "DIIN", 4) == 0) {
            m_hasDiin = true;
            std::uint64_t sub = body;
            while (sub + 12 <= body + chunk.size) {
                std::uint8_t sh[12];
                if (!m_read(sub, sh, 12))
                    return false;
                Chunk s;
                std::memcpy(s.id, sh, 4);
                s.offset = sub;
                s.size = be64(sh + 4);
                if (s.size > body + chunk.size - sub - 12)
                    return false;
                const bool title = std::memcmp(s.id, "DITI", 4) == 0;
                const bool artist = std::memcmp(s.id, "DIAR", 4) == 0;
                if ((title || artist) && s.size >= 4 && s.size <= MaxTagBytes) {
                    std::uint8_t n[4];
                    if (!m_read(sub + 12, n, 4))
                        return false;
                    // The text's own length is held to what its sub-chunk contains: a length of 50
                    // in a sub-chunk of size 24 gives 20 characters.
                    const std::uint64_t count = std::min<std::uint64_t>(be32(n), s.size - 4);
                    std::string text(std::size_t(count), '\0');
                    if (!m_read(sub + 16, text.data(), text.size()))
                        return false;
                    (title ? m_diinTitle : m_diinArtist) = std::move(text);
                }
                // Title and artist are listed here too, but m_renderDiin() skips them and writes
                // them from the member strings, which the setters may have changed.
                m_diinChunks.push_back(s);
                sub += 12 + s.size + (s.size & 1);
            }
        } else if (std::memcmp(chunk.id, "ID3 ", 4) == 0) {
            m_loadId3(body, chunk.size);
        }
        m_chunks.push_back(chunk);
        pos = body + chunk.size + (chunk.size & 1);
    }
    if (!haveRate || !haveData || m_channels == 0)
        return false;
    // Each audio byte counts as eight one-bit samples shared among the channels: 705600 bytes in 2
    // channels give 2822400.
    m_sampleCount = m_audioSize * 8 / m_channels;
    return true;
}

TagLib::ID3v2::Tag* DsdContainer::id3v2Tag() const
{
    return m_id3->id3.get();
}

std::vector<std::uint8_t> DsdContainer::m_renderId3() const
{
    // An empty tag gives no bytes, and writeTo() then stores no tag at all. Otherwise the tag is
    // written as ID3v2.4, whatever version was read.
    if (m_id3->id3->isEmpty())
        return {};
    const TagLib::ByteVector bytes = m_id3->id3->render(TagLib::ID3v2::v4);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> DsdContainer::m_renderDiin() const
{
    // Entries other than title and artist are copied as they are.
    std::vector<std::uint8_t> out;
    auto text = [&out](const char* id, const std::string& value) {
        if (value.empty())
            return;
        out.insert(out.end(), id, id + 4);
        // The sub-chunk's size covers the 4-byte text length and the text, but not the pad byte.
        // "Abc" gives size 7 and takes 20 bytes in all.
        putBe64(out, 4 + value.size());
        putBe32(out, std::uint32_t(value.size()));
        out.insert(out.end(), value.begin(), value.end());
        if ((4 + value.size()) & 1)
            out.push_back(0);
    };
    for (const Chunk& s : m_diinChunks) {
        if (std::memcmp(s.id, "DITI", 4) == 0 || std::memcmp(s.id, "DIAR", 4) == 0)
            continue;
        const std::size_t whole = std::size_t(12 + s.size + (s.size & 1));
        const std::size_t at = out.size();
        out.resize(at + whole);
        if (!m_read(s.offset, out.data() + at, whole))
            out.resize(at);
    }
    text("DIAR", m_diinArtist);
    text("DITI", m_diinTitle);
    return out;
}

bool DsdContainer::writeTo(int out)
{
    m_saveError = 0;
    if (m_cutShort) {
        // Its sizes name sound the file no longer holds: a save would write them as they are.
        m_saveError = EINVAL;
        return false;
    }
    // The first failing step leaves its errno: the steps after it are not run.
    errno = 0;
    bool ok = true;
    const std::vector<std::uint8_t> id3 = m_renderId3();

    if (m_kind == Kind::Dsf) {
        std::uint8_t head[28];
        ok = ok && m_read(0, head, sizeof head);
        // The tag goes directly behind the audio, so the metadata pointer equals the data end, or
        // 0 without a tag. With a data end of 4188 and a tag of 1000 bytes, the total is 5188.
        // Everything from byte 28 to the data end is copied unchanged.
        const std::uint64_t total = m_dsfDataEnd + id3.size();
        putLe64(head + 12, total);
        putLe64(head + 20, id3.empty() ? 0 : m_dsfDataEnd);
        ok = ok && writeAll(out, head, sizeof head) && copyRange(m_fd, out, 28, m_dsfDataEnd - 28) &&
             (id3.empty() || writeAll(out, id3.data(), id3.size()));
    } else {
        std::vector<std::uint8_t> diin = m_renderDiin();
        // The form size stays zero until the chunks are written, because only then is it known.
        std::vector<std::uint8_t> head = {'F', 'R', 'M', '8', 0, 0, 0, 0, 0, 0, 0, 0, 'D', 'S', 'D', ' '};
        ok = ok && writeAll(out, head.data(), head.size());
        // Counts the bytes behind the form's id and size, starting with the 4-byte form type just
        // written. Pad bytes between chunks belong to it as well.
        std::uint64_t written = 4;
        auto put = [&](const char* id, const std::vector<std::uint8_t>& body) {
            std::vector<std::uint8_t> ch(id, id + 4);
            putBe64(ch, body.size());
            ok = ok && writeAll(out, ch.data(), ch.size()) && writeAll(out, body.data(), body.size());
            written += 12 + body.size();
            if (body.size() & 1) {
                const std::uint8_t pad = 0;
                ok = ok && writeAll(out, &pad, 1);
                ++written;
            }
        };
        bool diinDone = false;
        for (const Chunk& c : m_chunks) {
            if (std::memcmp(c.id, "ID3 ", 4) == 0)
                continue;
            // The rebuilt DIIN takes the place of the old one, or is left out when nothing remains
            // in it. A file without a DIIN gets one after the copied chunks, and the new ID3 chunk
            // comes last.
            if (std::memcmp(c.id, "DIIN", 4) == 0) {
                if (!diin.empty())
                    put("DIIN", diin);
                diinDone = true;
                continue;
            }
            const std::uint64_t whole = 12 + c.size + (c.size & 1);
            ok = ok && copyRange(m_fd, out, c.offset, whole);
            written += whole;
        }
        if (!diinDone && !diin.empty())
            put("DIIN", diin);
        if (!id3.empty())
            put("ID3 ", id3);
        std::uint8_t size[8];
        for (int i = 0; i < 8; ++i)
            size[i] = std::uint8_t(written >> (8 * (7 - i)));
        // Fills in the form size at byte 4. `out` must therefore be seekable and not opened for
        // appending, as Linux would then add these bytes at the end.
        ok = ok && ::pwrite(out, size, 8, 4) == 8;
    }
    if (!ok) {
        // errno was cleared before the first step, so a failure that sets none, such as a source
        // that ends early, is reported as EIO.
        m_saveError = errno ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace Corvelane::Platform
