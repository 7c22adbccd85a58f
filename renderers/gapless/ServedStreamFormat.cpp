// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/gapless/ServedStreamFormat.h"

#include <cstring>

namespace Corvelane::Renderers {

namespace {

// Writes the container header that stands in front of a slot's sample data, byte by byte into a
// caller's fixed buffer. buildServedHeader picks a layout from the DSD flag and the kind and sends
// it through one HeaderWriter, whose position moves on with each write and is the size answered at
// the end. servedHeaderBytes gives that size without building anything, so a changed layout has to
// change there and in the size constants too. Chunk sizes come before their content, so they are
// worked out from the data length plus fixed sums.
class HeaderWriter {
public:
    explicit HeaderWriter(std::uint8_t* out) : m_out(out) {}
    void tag(const char (&text)[5]) { put(text, 4); }
    void bytes(const char* text, std::size_t n) { put(text, n); }
    void le16(std::uint32_t v) { little(v, 2); }
    void le32(std::uint32_t v) { little(v, 4); }
    void be16(std::uint32_t v) { big(v, 2); }
    void be32(std::uint32_t v) { big(v, 4); }
    void be64(std::uint64_t v) { big(v, 8); }
    void byte(std::uint8_t v) { m_out[m_at++] = v; }
    std::size_t size() const { return m_at; }

private:
    void put(const void* data, std::size_t n)
    {
        std::memcpy(m_out + m_at, data, n);
        m_at += n;
    }
    void little(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_out[m_at++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void big(std::uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            m_out[m_at++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::uint8_t* m_out;
    std::size_t m_at = 0;
};

std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

std::size_t servedHeaderBytes(ContainerKind kind, bool dsd)
{
    if (dsd)
        return kDsdiffHeaderBytes;
    switch (kind) {
    case ContainerKind::wave: return kWaveHeaderBytes;
    case ContainerKind::aiff: return kAiffHeaderBytes;
    case ContainerKind::rawPcm: return 0;
    }
    return 0;
}

std::array<std::uint8_t, 10> extendedSampleRate(std::uint32_t rate)
{
    std::array<std::uint8_t, 10> out{};
    // Zero has no top bit and the search below would never meet one, so 0 is written like 1, as
    // the value 1.0.
    if (rate <= 1) {
        out[0] = 0x3F;
        out[1] = 0xFF;
        out[2] = 0x80;
        return out;
    }
    int top = 31;
    while (!(rate & (1u << top)))
        --top;
    // The exponent is biased by 16383 and the mantissa keeps its leading one in the top bit. For
    // 44100 the top bit is 15: exponent 16398 gives 40 0E, the mantissa AC 44 00 00, and the last
    // four bytes stay zero.
    const std::uint32_t exponent = 16383u + static_cast<std::uint32_t>(top);
    out[0] = static_cast<std::uint8_t>(exponent >> 8);
    out[1] = static_cast<std::uint8_t>(exponent);
    const std::uint32_t mantissa = rate << (31 - top);
    for (int i = 0; i < 4; ++i)
        out[2 + i] = static_cast<std::uint8_t>(mantissa >> (24 - 8 * i));
    return out;
}

std::size_t buildServedHeader(ContainerKind kind, bool dsd, const ServedHeaderFormat& f,
                              std::array<std::uint8_t, kLargestHeaderBytes>& out)
{
    HeaderWriter w(out.data());
    const std::uint64_t L = f.dataBytes;
    if (dsd) {
        w.tag("FRM8");
        // 118 is the 130 header bytes less the 12 of this chunk's own id and size.
        w.be64(L + 118);
        w.tag("DSD ");
        w.tag("FVER");
        w.be64(4);
        w.be32(0x01050000);
        w.tag("PROP");
        // 4 bytes of type, then 16 for FS, 22 for CHNL and 32 for CMPR, each with its 12-byte
        // head.
        w.be64(74);
        w.tag("SND ");
        w.tag("FS  ");
        w.be64(4);
        w.be32(f.sampleRate);
        w.tag("CHNL");
        w.be64(10);
        w.be16(2);
        w.tag("SLFT");
        w.tag("SRGT");
        w.tag("CMPR");
        w.be64(20);
        w.tag("DSD ");
        w.byte(14);
        w.bytes("not compressed", 14);
        // Length byte and text make 15 bytes; this pad brings them to an even number and is
        // counted in the 20 above.
        w.byte(0);
        w.tag("DSD ");
        w.be64(L);
        return w.size();
    }
    switch (kind) {
    case ContainerKind::wave:
        w.tag("RIFF");
        // 36 is the 44 header bytes less the 8 of id and size.
        w.le32(low32(L + 36));
        w.tag("WAVE");
        w.tag("fmt ");
        w.le32(16);
        w.le16(1);
        w.le16(f.channels);
        w.le32(f.sampleRate);
        w.le32(f.sampleRate * f.blockAlign);
        w.le16(f.blockAlign);
        w.le16(f.bitsPerSample);
        w.tag("data");
        w.le32(low32(L));
        break;
    case ContainerKind::aiff: {
        w.tag("FORM");
        w.be32(low32(L + 46));
        w.tag("AIFF");
        w.tag("COMM");
        w.be32(18);
        w.be16(f.channels);
        w.be32(low32(f.trackFrames));
        w.be16(f.bitsPerSample);
        const auto rate = extendedSampleRate(f.sampleRate);
        w.bytes(reinterpret_cast<const char*>(rate.data()), rate.size());
        w.tag("SSND");
        // The extra 8 are the offset and block size fields that follow, both zero.
        w.be32(low32(L + 8));
        w.be32(0);
        w.be32(0);
        break;
    }
    case ContainerKind::rawPcm: break;
    }
    return w.size();
}

}  // namespace Corvelane::Renderers
