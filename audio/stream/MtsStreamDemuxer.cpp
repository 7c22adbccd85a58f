// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/MtsStreamDemuxer.h"

#include <algorithm>
#include <cstring>

#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// Packets read before the first PAT before the stream counts as no transport stream.
constexpr int MaxPacketsBeforeTables = 10000;

// Unwraps the audio of a transport stream, one 188-byte packet at a time. readPacket fills
// m_packet and hands it by PID to the PAT, PMT or audio step: the PAT gives the PMT's PID, the PMT
// gives the audio PID and MIME type, and audio packets leave their bytes in m_payload. start must
// run first, to get through both tables; read then alternates between emptying m_payload and
// reading the next packet. The source is held weakly and locked for each call, so once it is gone
// reads fail.
const char* audioTypeOf(int streamType)
{
    switch (streamType) {
    case 0x03:
    case 0x04:
        return "audio/mpeg";
    case 0x1C:
        return "audio/mp4";
    case 0x0F:
        return "audio/aac";
    default:
        return nullptr;
    }
}

// The count of bytes that follow the length field itself, from its low ten bits: bytes B0 12 give
// 18. The caller must have three readable bytes.
int sectionLength(const std::uint8_t* section)
{
    return ((section[1] & 0x03) << 8) | section[2];
}

}  // namespace

MtsStreamDemuxer::MtsStreamDemuxer(std::weak_ptr<File::UrlReader> source)
    : File::UrlReader(std::string()), m_source(std::move(source))
{
}

int MtsStreamDemuxer::readPacket()
{
    const auto source = m_source.lock();
    if (!source)
        return Failed;
    std::size_t got = 0;
    // The source may return less than asked, so the packet is gathered over several reads. An end
    // is clean only on a packet boundary; a partial packet is a failure.
    while (got < PacketBytes) {
        const std::int64_t n = source->read(m_packet.data() + got, PacketBytes - got);
        if (n < 0)
            return Failed;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    if (got == 0)
        return EndOfStream;
    if (got < PacketBytes) {
        logMessage("MtsStreamDemuxer error the stream ends inside a packet", 3);
        return Failed;
    }
    const std::uint8_t* p = m_packet.data();
    // Each packet begins with 0x47, and the top bit of the next byte marks a transport error.
    // There is no search for the next sync byte: a misaligned stream fails here.
    if (p[0] != 0x47 || (p[1] & 0x80)) {
        logMessage("MtsStreamDemuxer error lost the packet sync", 3);
        return Failed;
    }
    // The PID is 13 bits: bytes 41 00 give PID 0x100, with the unit start bit (0x40) set as well.
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const bool unitStart = p[1] & 0x40;
    const bool adaptation = p[3] & 0x20;
    const bool hasPayload = p[3] & 0x10;
    std::size_t used = 4;
    if (adaptation) {
        const std::size_t length = p[4];
        // An adaptation field fills at most the rest of the packet.
        if (length > 183) {
            logMessage("MtsStreamDemuxer error an adaptation field longer than its packet", 3);
            return Failed;
        }
        // Four header bytes, the length byte and the field. A length of 183 gives 188, a packet
        // with no room for payload, which the later steps must allow for.
        used = 5 + length;
    }
    if (!hasPayload)
        return Skipped;
    if (pid == 0 || (m_pmtPid != 0 && pid == m_pmtPid)) {
        // Sections that continue from an earlier packet are not reassembled.
        if (!unitStart)
            return Skipped;
        if (used >= PacketBytes)
            return Failed;
        // The byte at the start of the payload tells how many bytes to pass over before the
        // section begins. It comes from the stream, so the sum is checked again before use.
        used += 1 + std::size_t(p[used]);
        if (used > PacketBytes)
            return Failed;
        return pid == 0 ? m_parsePat(used) : m_parsePmt(used);
    }
    if (m_audioPid != 0 && pid == m_audioPid)
        return m_readAudio(used, unitStart);
    return Skipped;
}

int MtsStreamDemuxer::m_parsePat(std::size_t used)
{
    if (used + 12 > PacketBytes)
        return Failed;
    const std::uint8_t* s = m_packet.data() + used;
    // 13 is the shortest section that can name a program: five more header bytes, one four-byte
    // program entry and a four-byte checksum. The mask leaves one bit of the second byte
    // unchecked.
    if (s[0] != 0 || (s[1] & 0xFB) != 0xB0 || sectionLength(s) < 13) {
        logMessage("MtsStreamDemuxer error malformed PAT", 3);
        return Failed;
    }
    // The first program entry is taken. Its number is kept so that the PMT can be matched against
    // it.
    m_programNumber = (s[8] << 8) | s[9];
    m_pmtPid = ((s[10] & 0x1F) << 8) | s[11];
    return Pat;
}

int MtsStreamDemuxer::m_parsePmt(std::size_t used)
{
    if (used + 12 > PacketBytes)
        return Failed;
    const std::uint8_t* s = m_packet.data() + used;
    const int length = sectionLength(s);
    // 18 is nine header bytes after the length, one five-byte stream entry and the four-byte
    // checksum. A PMT of another program is refused, not skipped.
    if (s[0] != 2 || (s[1] & 0xFB) != 0xB0 || length < 18 || ((s[3] << 8) | s[4]) != m_programNumber ||
        s[8] < 0xE0 || (s[10] & 0xFB) != 0xF0) {
        logMessage("MtsStreamDemuxer error malformed PMT", 3);
        return Failed;
    }
    // Length of the descriptors between the PMT header and the first stream entry. They are jumped
    // over unread, and the entry must still lie within this packet.
    const std::size_t programInfo = std::size_t(((s[10] & 0x03) << 8) | s[11]);
    // One elementary stream is read: the program's first, which must be audio of a supported
    // type (a program that lists its video first is not an audio stream to play).
    const std::size_t at = used + 12 + programInfo;
    if (at + 5 > PacketBytes) {
        logMessage("MtsStreamDemuxer error malformed PMT", 3);
        return Failed;
    }
    const std::uint8_t* entry = m_packet.data() + at;
    if (entry[1] < 0xE0 || (entry[3] & 0xFB) != 0xF0) {
        logMessage("MtsStreamDemuxer error malformed PMT stream entry", 3);
        return Failed;
    }
    const char* type = audioTypeOf(entry[0]);
    if (!type) {
        logMessage("MtsStreamDemuxer error unsupported stream type " + std::to_string(entry[0]), 3);
        return Failed;
    }
    m_streamMimeType = type;
    const int pid = ((entry[1] & 0x1F) << 8) | entry[2];
    // The tables repeat in the middle of PES packets, so the PES state is dropped only when the
    // PID really changes; otherwise the rest of the current PES would be lost.
    if (pid != m_audioPid) {
        m_pesRemaining = 0;
        m_skippingPes = false;
    }
    m_audioPid = pid;
    return Pmt;
}

int MtsStreamDemuxer::m_readAudio(std::size_t used, bool unitStart)
{
    std::size_t start = used;
    if (unitStart) {
        if (m_pesRemaining > 0 && !m_skippingPes)
            logMessage("MtsStreamDemuxer error a PES packet ended " + std::to_string(m_pesRemaining) +
                           " bytes early", 2);
        // Nine bytes are the fixed part of the PES header, up to and including the length of its
        // optional fields. A header split over two packets is refused.
        if (used + 9 > PacketBytes)
            return Failed;
        const std::uint8_t* h = m_packet.data() + used;
        if (h[0] != 0 || h[1] != 0 || h[2] != 1) {
            logMessage("MtsStreamDemuxer error PES start code missing", 3);
            return Failed;
        }
        const int streamId = h[3];
        const std::int64_t pesLength = (h[4] << 8) | h[5];
        if (streamId < 0xC0 || streamId > 0xDF) {
            // Not audio: the whole PES is passed over, up to the next one.
            m_skippingPes = true;
            m_pesRemaining = 0;
            return Skipped;
        }
        m_skippingPes = false;
        // Checks the leading marker bit and that the scrambling bits are zero, so a scrambled PES
        // is refused.
        if ((h[6] & 0xB0) != 0x80) {
            logMessage("MtsStreamDemuxer error malformed PES header", 3);
            return Failed;
        }
        const std::size_t headerData = h[8];
        start = used + 9 + headerData;
        // An audio PES states its length; 0 (allowed for video only) is refused.
        if (start > PacketBytes || pesLength < std::int64_t(3 + headerData)) {
            logMessage("MtsStreamDemuxer error malformed PES header", 3);
            return Failed;
        }
        // The PES length counts what follows it: three fixed bytes, the optional fields and the
        // audio. A length of 264 with 5 optional bytes leaves 256.
        m_pesRemaining = pesLength - 3 - std::int64_t(headerData);
    } else if (m_skippingPes || m_pesRemaining == 0) {
        // A stray continuation (its PES start was lost): passed over.
        return Skipped;
    }
    // Bytes past the stated PES length are cut off. With 256 to come and audio starting at byte
    // 18, this packet gives 170 and the next, starting at 4, gives the last 86 of its 184.
    const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(PacketBytes - start), m_pesRemaining));
    std::memcpy(m_payload.data(), m_packet.data() + start, n);
    m_payloadStart = 0;
    m_payloadLength = n;
    if (m_pesRemaining > 0)
        m_pesRemaining -= std::int64_t(n);
    return AudioPacket;
}

bool MtsStreamDemuxer::start()
{
    if (!m_source.lock())
        return false;
    // Skipped is the value that keeps the loop going. No audio can turn up before the PMT, since
    // m_audioPid is still 0.
    int result = Skipped;
    for (int i = 0; i < MaxPacketsBeforeTables && result == Skipped; ++i)
        result = readPacket();
    if (result != Pat) {
        logMessage("MtsStreamDemuxer error first packet is not PAT", 3);
        return false;
    }
    // The PAT may repeat before its PMT arrives, so both Pat and Skipped read on.
    do
        result = readPacket();
    while (result == Skipped || result == Pat);
    if (result != Pmt) {
        logMessage("MtsStreamDemuxer error second packet is not PMT", 3);
        return false;
    }
    return true;
}

std::size_t MtsStreamDemuxer::m_deliver(std::uint8_t* out, std::size_t room)
{
    const std::size_t n = std::min(room, m_payloadLength);
    std::memcpy(out, m_payload.data() + m_payloadStart, n);
    m_payloadStart += n;
    m_payloadLength -= n;
    return n;
}

std::int64_t MtsStreamDemuxer::read(void* buffer, std::size_t bytes)
{
    if (m_failed || !m_source.lock())
        return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Bytes left from the last packet go first. The loop runs only while there is room, which
    // means m_payload is empty by then; readPacket overwrites it, so calling it earlier would lose
    // audio.
    std::size_t delivered = m_deliver(out, bytes);
    while (delivered < bytes) {
        const int result = readPacket();
        if (result == Failed) {
            // What was already copied is delivered; the failure shows at the next read.
            m_failed = true;
            break;
        }
        if (result == EndOfStream)
            break;
        if (result == AudioPacket)
            delivered += m_deliver(out + delivered, bytes - delivered);
    }
    // Counts audio bytes handed out, the unit in which seek works, and not the transport bytes
    // taken from the source.
    m_position += delivered;
    if (delivered == 0 && m_failed)
        return -1;
    return std::int64_t(delivered);
}

int MtsStreamDemuxer::seek(std::int64_t offset, Whence whence)
{
    return m_seekByReading(offset, whence, std::int64_t(m_position));
}

// Asks the source, as length does, so the two can be compared with each other; neither is a count
// of audio bytes.
std::int64_t MtsStreamDemuxer::tell() const
{
    const auto source = m_source.lock();
    return source ? source->tell() : 0;
}

std::int64_t MtsStreamDemuxer::length() const
{
    const auto source = m_source.lock();
    return source ? source->length() : 0;
}

void MtsStreamDemuxer::interrupt()
{
    if (const auto source = m_source.lock())
        source->interrupt();
}

void MtsStreamDemuxer::close()
{
    if (const auto source = m_source.lock())
        source->close();
}

// A source that is gone counts as ended, so a caller waiting for the end does not wait on.
bool MtsStreamDemuxer::atEnd() const
{
    const auto source = m_source.lock();
    return !source || source->atEnd();
}

}  // namespace Corvelane::Audio
