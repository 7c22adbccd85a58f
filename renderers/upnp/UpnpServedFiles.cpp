// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/SlotLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "renderers/upnp/ProtocolInfo.h"

#include <algorithm>
#include <cstring>

namespace Corvelane::Renderers {

namespace {

// Answers the UPnP library's web requests for a renderer's audio and cover pictures. webFileInfo
// describes a name, openWebFile turns it into a handle, reads and seeks work on that handle, and
// closeWebFile forgets it; the kind stored at opening picks the code that serves it. A chunk file
// exists nowhere as a whole: its header is built when read, and its audio comes from one of two
// slots that a loader is filling. m_filesMutex guards the open handles, streamMutex the chunk
// table, the pictures and the count of running chunk reads.
constexpr int kServedChunk = 0x4000;
constexpr int kServedGapless = 0x5000;
constexpr int kServedCast = 0x6000;
constexpr int kServedArtwork = 0x8000;
// A read waiting for audio not yet loaded gives up after this many half-second steps, so a
// stalled loader never holds one of the library's few request threads for long.
constexpr int kServedMaxWaitSteps = 40;

// Gives the part after the last slash, and reports separately whether there is such a part and
// whether it has an extension. A path without any slash has no name here. The dot must follow the
// last slash and must not be the final character, so "/a.b/c" and "/c." both count as having no
// extension.
std::string servedNameOf(const std::string& path, bool* hasName, bool* hasDot)
{
    // A control byte (a decoded %00 above all) would let a name that C strings cut short,
    // or a log line, read as another: such a path names nothing.
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        *hasName = *hasDot = false;
        return {};
    }
    const auto slash = path.find_last_of('/');
    *hasName = slash != std::string::npos && slash + 1 < path.size();
    const auto dot = path.find_last_of('.');
    *hasDot = dot != std::string::npos && dot + 1 < path.size() && (slash == std::string::npos || dot > slash);
    return *hasName ? path.substr(slash + 1) : std::string();
}

// Raw mode needs all three conditions: the loader puts out raw PCM, the renderer has a MIME type
// for it, and gapless mode is off. Header size, reported length and content type all depend on
// this one answer, so they have to keep using the same test.
bool servedRawMode(Audio::SlotLoader& loader, const std::string& rawPcmMime, bool gapless)
{
    return (loader.outputFormat().flags & Audio::StreamFormat::rawPcm) != 0 && !rawPcmMime.empty() && !gapless;
}

bool servedIsDsd(Audio::SlotLoader& loader)
{
    return loader.outputEncoding() == 7 || loader.outputFormat().isNativeDsd();
}

}  // namespace

// Reads the expected frame count once and hands it on. A caller that has already checked a count
// should pass that count to the other overload instead.
std::int64_t UpnpRendererDevice::m_exactDataBytes(const Audio::TrackSlot& slot, std::int64_t startByte) const
{
    return m_exactDataBytes(slot, startByte, slot.framesExpected.load());
}

// Bytes from startByte to the end of the track. The slot's first frame is added because startByte
// is counted from the track's start, not the slot's. With first frame 1000, 9000 expected frames,
// 4-byte blocks of one frame and startByte 400, the result is 10000 * 4 - 400 = 39600. It can be
// negative or too large, which m_dataLength checks.
std::int64_t UpnpRendererDevice::m_exactDataBytes(const Audio::TrackSlot& slot, std::int64_t startByte,
                                                  std::int64_t expected) const
{
    const std::int64_t packing = slot.framesPerBlock.valueOr(1);
    const std::int64_t frames = slot.firstFrame + expected;
    // The product is formed in 128 bits so that a long track cannot overflow before the division.
    // Multiplying first also keeps the precision when a block holds several frames.
    return static_cast<std::int64_t>(static_cast<__int128>(frames) * slot.blockAlign / packing) - startByte;
}

// The audio length promised to the renderer, without the header. webFileInfo, the header fields
// and a seek from the end all take it from here, so that they agree on where the file ends.
std::int64_t UpnpRendererDevice::m_dataLength(const Audio::TrackSlot& slot, std::int64_t startByte) const
{
    const auto loader = slot.loader.load();
    const bool dsd = loader && servedIsDsd(*loader);
    const std::int64_t limit = dsd ? kUpnpDsdLimit : kUpnpPcmLimit;
    const std::int64_t block = slot.blockAlign.valueOr(1);
    // The fallback length is the limit cut down to whole blocks: a limit of 1000 with 6-byte
    // blocks gives 996. It serves when the true length is unknown, negative or above the limit.
    const std::int64_t aligned = limit - limit % block;
    // Read once: a load or hand-on clears the count meanwhile, and a length figured from a
    // count read again after the check would be of no data at all.
    const std::int64_t expected = slot.framesExpected.load();
    if (!loader || loader->lengthUnknown() || expected <= 0)
        return aligned;
    const std::int64_t exact = m_exactDataBytes(slot, startByte, expected);
    return exact >= 0 && exact <= limit ? exact : aligned;
}

// The size must match what buildServedHeader writes for the same slot, because m_readChunk uses it
// to tell header bytes from audio. DSD is tested first, so it has its header even where raw mode
// would otherwise give none. A slot without a loader is given the container's usual size.
std::size_t UpnpRendererDevice::m_chunkHeaderBytes(const Audio::TrackSlot& slot) const
{
    const auto loader = slot.loader.load();
    if (loader && servedIsDsd(*loader))
        return kDsdiffHeaderBytes;
    if (loader && servedRawMode(*loader, rawPcmMime, gaplessMode))
        return 0;
    return servedHeaderBytes(containerKind, false);
}

// Describes a served name without opening it; an empty result refuses the request. The checks
// largely mirror those of openWebFile, so a change to the names accepted here usually needs its
// counterpart there.
std::optional<Platform::UpnpServedFileInfo> UpnpRendererDevice::webFileInfo(const std::string& path)
{
    bool hasName = false;
    bool hasDot = false;
    const std::string name = servedNameOf(path, &hasName, &hasDot);
    // Every served name has an extension: anything else is refused (the library answers 404).
    if (!hasName || !hasDot)
        return std::nullopt;
    Platform::UpnpServedFileInfo info;
    // The length check comes first because the slot digit is read at index 8 and the prefix handed
    // on is 10 characters long. A slot that has no picture is still answered, with length 0.
    if (name.rfind("artwork_", 0) == 0 && name.size() >= 10) {
        if (name[8] != '0' && name[8] != '1')
            return std::nullopt;
        const int slot = name[8] - '0';
        if (!trackIdForFileName(name.substr(0, 10), name))
            return std::nullopt;
        std::lock_guard lock(streamMutex);
        info.length = m_artwork[static_cast<std::size_t>(slot)] ? static_cast<std::int64_t>(m_artwork[static_cast<std::size_t>(slot)]->size()) : 0;
        info.contentType = "image/jpeg";
        return info;
    }
    if (name.rfind("audio_", 0) == 0 || name.rfind("gaplessAudio_", 0) == 0) {
        // Noted before the name is checked further, so a request refused below counts as well.
        noteFirstRequest();
        const bool gaplessName = name.rfind("gaplessAudio_", 0) == 0;
        if (gaplessName != gaplessMode) {
            logMessage("UPnP refused " + upnpLogSafe(name, 128) + ": not the kind of address this renderer plays", 2);
            return std::nullopt;
        }
        // In gapless mode the format and the length both have to be known before the track is
        // announced. The format is only tested for presence; the content type is the renderer's
        // formatMime.
        if (gaplessMode) {
            const auto id = trackIdForFileName(name.substr(0, std::min<std::size_t>(15, name.size())), name);
            if (!id)
                return std::nullopt;
            const auto format = slotBufferForTrack(*id);
            const auto length = servedFileLength(*id);
            if (!format || !length)
                return std::nullopt;
            info.length = static_cast<std::int64_t>(*length);
            info.contentType = formatMime;
            return info;
        }
        if (name.size() < 8)
            return std::nullopt;
        const auto id = trackIdForFileName(name.substr(0, 8), name);
        if (!id)
            return std::nullopt;
        // Held to the end of this branch, so the chunk's entry and its slot number stay consistent
        // while the length and type are worked out. Once chunk reads are closed, a track still in
        // the table is refused like an unknown one.
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(*id);
        if (it == m_chunks.end() || m_chunkReadsClosed) {
            logMessage("UPnP failed to send file info for not found trackId " + upnpDecimal(*id), 2);
            return std::nullopt;
        }
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(it->second.slot & 1)];
        const auto loader = slot.loader.load();
        if (!loader) {
            logMessage("UPnP failed to send file info for not found fileLoader for trackId " + upnpDecimal(*id), 2);
            return std::nullopt;
        }
        const bool raw = servedRawMode(*loader, rawPcmMime, gaplessMode);
        const bool dsd = servedIsDsd(*loader);
        // Raw mode reports -1 instead of a size. Otherwise the length is audio plus header: 1000
        // bytes of audio behind a 44-byte header are announced as 1044.
        info.length = raw ? -1 : m_dataLength(slot, it->second.startByte) + static_cast<std::int64_t>(m_chunkHeaderBytes(slot));
        // The order matters: DSD takes its own type before the PCM tests. A raw PCM container gets
        // the detailed type even outside raw mode, for example ending in
        // "16;channels=2;rate=44100", since no header is there to tell the renderer the format.
        if (dsd)
            info.contentType = dsdMime;
        else if (raw || containerKind == ContainerKind::rawPcm)
            info.contentType = rawPcmMime + upnpDecimal(slot.bitsPerSample) + ";channels=" +
                               upnpDecimal(loader->outputChannels()) + ";rate=" + upnpDecimal(slot.sampleRate);
        else
            info.contentType = formatMime;
        return info;
    }
    if (name == "audioTest.pcm") {
        info.contentType = rawPcmMime + "16;channels=2;rate=44100";
        return info;
    }
    // Cast files belong to castSender, which does its own name and track lookup. Without a sender
    // these names are refused.
    if (name.rfind("castAudio_", 0) == 0 && name.size() > 10 && castSender) {
        const auto id = castSender->trackIdForFileName("castAudio_", name);
        if (!id)
            return std::nullopt;
        const auto format = castSender->slotBufferForTrack(*id);
        const auto length = castSender->servedFileLength(*id);
        if (!format || !length)
            return std::nullopt;
        info.length = static_cast<std::int64_t>(*length);
        info.contentType = "audio/wav";
        return info;
    }
    return std::nullopt;
}

// Returns a new handle, or 0 when the name is refused. What the later calls need is fixed here:
// the kind, the track id, and either a start position, a picture or the handle of the server that
// owns the stream.
std::uint64_t UpnpRendererDevice::openWebFile(const std::string& path)
{
    logMessage("UPnP open file " + upnpLogSafe(path, 512), 0);
    bool hasName = false;
    bool hasDot = false;
    const std::string name = servedNameOf(path, &hasName, &hasDot);
    OpenFile file;
    if (!hasName || !hasDot) {
        // A path without a usable name or extension still gets a handle. This kind matches no case
        // in the read and seek switches, so reads give 0 bytes and seeks fail.
        file.kind = 1;
    } else if (name.rfind("artwork_", 0) == 0 && name.size() >= 10) {
        if ((name[8] != '0' && name[8] != '1') || !trackIdForFileName(name.substr(0, 10), name))
            return 0;
        file.kind = kServedArtwork;
        file.id = name[8] - '0';
        std::lock_guard lock(streamMutex);
        // The picture as it is now: a newer one replaces the slot's, never this reader's.
        file.artwork = m_artwork[static_cast<std::size_t>(file.id)];
    } else if (name.rfind("audio_", 0) == 0 && name.size() >= 8 && !gaplessMode) {
        const auto id = trackIdForFileName(name.substr(0, 8), name);
        if (!id)
            return 0;
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(*id);
        if (it == m_chunks.end() || m_chunkReadsClosed) {
            logMessage("UPnP open of unknown trackId " + upnpDecimal(*id), 2);
            return 0;
        }
        file.kind = kServedChunk;
        file.id = *id;
        // Positions of chunk files are not counted from 0. The chunk's startByte stands for the
        // first header byte, and the audio begins a header's length later.
        file.position = it->second.startByte;
    } else if (name.rfind("gaplessAudio_", 0) == 0 && name.size() >= 14) {
        if (!gaplessMode) {
            logMessage("UPnP open of a gapless stream outside universal gapless mode", 2);
            return 0;
        }
        const auto id = trackIdForFileName(name.substr(0, std::min<std::size_t>(15, name.size())), name);
        if (!id)
            return 0;
        file.kind = kServedGapless;
        file.id = *id;
        file.serverHandle = resetTrackState(*id);
    } else if (name.rfind("castAudio_", 0) == 0 && name.size() >= 11 && castSender) {
        const auto id = castSender->trackIdForFileName("castAudio_", name);
        if (!id)
            return 0;
        file.kind = kServedCast;
        file.id = *id;
        file.serverHandle = castSender->resetTrackState(*id);
    } else {
        return 0;
    }
    // The locks on streamMutex above ended with their branches, so the two mutexes are not held
    // together here.
    std::lock_guard lock(m_filesMutex);
    const std::uint64_t handle = m_nextFileHandle++;
    m_files.emplace(handle, std::move(file));
    return handle;
}

// The entry is taken out under the lock and the stream closed after it, so other handles are not
// held up by the closing. A second close of the same handle finds nothing and does nothing.
void UpnpRendererDevice::closeWebFile(std::uint64_t handle)
{
    OpenFile file;
    {
        std::lock_guard lock(m_filesMutex);
        auto it = m_files.find(handle);
        if (it == m_files.end())
            return;
        file = std::move(it->second);
        m_files.erase(it);
    }
    if (file.kind == kServedGapless)
        GaplessStreamServer::closeServedFile(file.serverHandle);
    else if (file.kind == kServedCast && castSender)
        castSender->closeServedFile(file.serverHandle);
}

// Moves a handle's position; whence 0 counts from the start, 1 from the current position and 2
// from the end. Pictures and chunks only store the new position, and the next read deals with it.
int UpnpRendererDevice::seekWebFile(std::uint64_t handle, std::int64_t offset, int whence)
{
    // Held while the chunk case takes streamMutex as well. Code that needs both must take them in
    // this order, or two threads can block each other.
    std::lock_guard files(m_filesMutex);
    auto it = m_files.find(handle);
    if (it == m_files.end())
        return -1;
    OpenFile& file = it->second;
    switch (file.kind) {
    case kServedGapless:
        handleSeekRequest(file.serverHandle, offset, whence);
        return 0;
    case kServedCast:
        if (!castSender)
            return -1;
        castSender->handleSeekRequest(file.serverHandle, offset, whence);
        return 0;
    case kServedArtwork: {
        const std::int64_t size = file.artwork ? static_cast<std::int64_t>(file.artwork->size()) : 0;
        file.position = whence == 0 ? offset : whence == 1 ? file.position + offset : whence == 2 ? size + offset : file.position;
        return 0;
    }
    case kServedChunk: {
        std::lock_guard lock(streamMutex);
        auto chunk = m_chunks.find(file.id);
        if (chunk == m_chunks.end() || m_chunkReadsClosed) {
            logMessage("UPnP webserver: seek on unknown trackId " + upnpDecimal(file.id), 2);
            return -1;
        }
        const std::int64_t S = chunk->second.startByte;
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(chunk->second.slot & 1)];
        logMessage("UPnP webserver: seek " + upnpDecimal(offset) + " bytes from " + upnpDecimal(whence) + " from buffer " +
                       upnpDecimal(chunk->second.slot),
                   0);
        if (whence == 0) {
            file.position = S + offset;
        } else if (whence == 1) {
            file.position += offset;
        } else if (whence == 2) {
            const auto loader = slot.loader.load();
            if (!loader || !loader->outputRate() || !loader->sourceRate())
                return -1;
            // The end is the start plus header plus promised audio, the size webFileInfo announces
            // outside raw mode. With S 0, a 44-byte header, 1000 audio bytes and offset -100, the
            // position becomes 944.
            file.position = S + static_cast<std::int64_t>(m_chunkHeaderBytes(slot)) + m_dataLength(slot, S) + offset;
        }
        return 0;
    }
    default:
        return -1;
    }
}

int UpnpRendererDevice::readWebFile(std::uint64_t handle, std::uint8_t* buffer, std::size_t size)
{
    if (!buffer)
        return -1;
    // Capped at 2 to the power of 30 because the byte count is returned as an int.
    const int request = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    // The read works on a copy so that m_filesMutex is free while a chunk waits for audio.
    // Afterwards the handle is looked up again before the position is written back, as it may have
    // been closed meanwhile.
    OpenFile copy;
    {
        std::lock_guard lock(m_filesMutex);
        auto it = m_files.find(handle);
        if (it == m_files.end())
            return -1;
        copy = it->second;
    }
    switch (copy.kind) {
    case kServedGapless:
        return serveAudio(copy.serverHandle, buffer, request);
    case kServedCast:
        return castSender ? castSender->serveAudio(copy.serverHandle, buffer, request) : 0;
    case kServedArtwork: {
        const std::int64_t total = copy.artwork ? static_cast<std::int64_t>(copy.artwork->size()) : 0;
        // At or past the end of the picture, or with no picture at all, this gives 0 bytes.
        const std::int64_t n = std::clamp<std::int64_t>(total - copy.position, 0, request);
        if (n > 0)
            std::memcpy(buffer, copy.artwork->data() + copy.position, static_cast<std::size_t>(n));
        std::lock_guard lock(m_filesMutex);
        if (auto it = m_files.find(handle); it != m_files.end())
            it->second.position += n;
        return static_cast<int>(n);
    }
    case kServedChunk: {
        const int n = m_readChunk(copy, buffer, static_cast<std::size_t>(request));
        std::lock_guard lock(m_filesMutex);
        if (auto it = m_files.find(handle); it != m_files.end())
            it->second.position = copy.position;
        return n;
    }
    default:
        return 0;
    }
}

// Shuts out new chunk reads and returns when the running ones have left. The flag is set before
// the wait so that the count can only fall. The caller must not hold streamMutex, which is locked
// here and which each leaving read needs too.
void UpnpRendererDevice::m_closeChunkReads()
{
    std::unique_lock lock(streamMutex);
    m_chunkReadsClosed = true;
    m_chunkReadsLeft.wait(lock, [this] { return m_chunkReads == 0; });
}

// Fills one request from the header, the slot's audio, or both, and moves file.position by what it
// delivered. It returns -1 for a position or slot it cannot use, and 0 when the track is unknown
// or reads are closed.
int UpnpRendererDevice::m_readChunk(OpenFile& file, std::uint8_t* buffer, std::size_t size)
{
    std::int64_t S = 0;
    int slotIndex = 0;
    std::size_t H = 0;
    std::size_t total = 0;
    // A read in the slot, from its admission under streamMutex to its end: a stop waits for it
    // to leave before the slot may be refilled.
    bool admitted = false;
    const auto leave = [this, &admitted] {
        // The exchange makes a second call harmless: the read may leave early for an engine seek,
        // and the destructor below runs this again at the end.
        if (!std::exchange(admitted, false))
            return;
        std::lock_guard lock(streamMutex);
        if (--m_chunkReads == 0)
            m_chunkReadsLeft.notify_all();
    };
    // Runs leave on every return. It must be declared outside the blocks that lock streamMutex:
    // their locks are then released first, and leave can take the mutex without blocking on
    // itself.
    struct Leaving {
        const decltype(leave)& run;
        ~Leaving() { run(); }
    } leaving{leave};
    {
        std::lock_guard lock(streamMutex);
        auto chunk = m_chunks.find(file.id);
        if (chunk == m_chunks.end() || m_chunkReadsClosed)
            return 0;
        ++m_chunkReads;
        admitted = true;
        slotIndex = chunk->second.slot;
        if (slotIndex != 0 && slotIndex != 1) {
            logMessage("UPnP failed to read file for incorrect bufId " + upnpDecimal(slotIndex) + " for trackId " + upnpDecimal(file.id), 2);
            return -1;
        }
        S = chunk->second.startByte;
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(slotIndex)];
        // One copy for the whole header: the main thread may empty or refill the slot meanwhile.
        const auto loader = slot.loader.load();
        if (!loader) {
            logMessage("UPnP read of trackId " + upnpDecimal(file.id) + " whose slot has no track", 2);
            return -1;
        }
        H = m_chunkHeaderBytes(slot);
        // Offset within the served file. A seek may land inside the header, so the whole header is
        // built and copied from this offset on; with a 44-byte header and offset 40, only its last
        // 4 bytes go out.
        const std::int64_t f = file.position - S;
        if (f >= 0 && f < static_cast<std::int64_t>(H)) {
            const Audio::StreamFormat& format = loader->outputFormat();
            ServedHeaderFormat header;
            header.dataBytes = static_cast<std::uint64_t>(m_dataLength(slot, S));
            header.sampleRate = slot.sampleRate;
            header.blockAlign = slot.blockAlign;
            header.bitsPerSample = std::min<std::uint32_t>(slot.bitsPerSample, maxPcmBitDepth);
            header.channels = format.channels ? format.channels : 2;
            header.trackFrames = static_cast<std::uint64_t>(slot.firstFrame + slot.framesExpected.load());
            std::array<std::uint8_t, kLargestHeaderBytes> bytes{};
            const bool dsd = servedIsDsd(*loader);
            buildServedHeader(dsd ? ContainerKind::wave : containerKind, dsd, header, bytes);
            // Chunk files give their outer size as data plus the whole header (L + 44, L + 54),
            // the form renderers of these files have always been sent.
            if (!dsd && containerKind == ContainerKind::wave) {
                // Overwrites the size field at byte 4, lowest byte first. 1000 audio bytes give
                // 1044, written as 14 04 00 00 in hex.
                const auto v = static_cast<std::uint32_t>(header.dataBytes + kWaveHeaderBytes);
                for (int i = 0; i < 4; ++i)
                    bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(v >> (8 * i));
            } else if (!dsd && containerKind == ContainerKind::aiff) {
                // The same field with the highest byte first: 1000 audio bytes give 1054, written
                // as 00 00 04 1E in hex.
                const auto v = static_cast<std::uint32_t>(header.dataBytes + kAiffHeaderBytes);
                for (int i = 0; i < 4; ++i)
                    bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
            }
            const std::size_t n = std::min<std::size_t>(H - static_cast<std::size_t>(f), size);
            std::memcpy(buffer, bytes.data() + f, n);
            file.position += static_cast<std::int64_t>(n);
            total = n;
            // The request is used up by the header. Otherwise the header is finished, the position
            // stands on the first audio byte, and the rest of the buffer is filled below.
            if (n == size)
                return static_cast<int>(n);
        }
    }
    // The header branch has left any position inside the header by now, so only one before the
    // chunk's start fails here.
    if (file.position - S < static_cast<std::int64_t>(H)) {
        logMessage("UPnP Invalid seek position " + upnpDecimal(file.position) + " for buffer starting at " + upnpDecimal(S), 3);
        return -1;
    }
    Audio::TrackSlot& slot = slotAt(slotIndex);
    // Taking off the header turns the position into a byte offset in the track's audio, since
    // startByte is already counted from the track's start.
    const std::int64_t d = file.position - static_cast<std::int64_t>(H);
    const std::int64_t r = static_cast<std::int64_t>(size - total);
    const std::int64_t bpp = slot.blockAlign.valueOr(1);
    const std::int64_t fpp = slot.framesPerBlock.valueOr(1);
    // Frame relative to the slot: byte 4000 with 4-byte blocks of one frame is track frame 1000,
    // and in a slot starting at frame 600 it is frame 400. A negative result lies before what the
    // slot holds.
    const std::int64_t frame = d * fpp / bpp - slot.firstFrame;
    const std::int64_t expected = slot.framesExpected.load();
    if (frame < 0) {
        // The renderer jumped outside what the slot holds: move the engine there, bounded.
        // The seek is the main thread's, where a stop may be waiting for this read: it is
        // made outside the read, which comes back only while the serving is open.
        const std::int64_t target = frame + slot.firstFrame;
        leave();
        if (!m_seekEngine(target))
            return static_cast<int>(total);
        std::lock_guard lock(streamMutex);
        auto chunk = m_chunks.find(file.id);
        if (chunk == m_chunks.end() || m_chunkReadsClosed)
            return static_cast<int>(total);
        ++m_chunkReads;
        admitted = true;
        const int now = playingSlot.load() & 1;
        if (chunk->second.slot != now) {
            // The engine may now play this track from the other slot. Later tracks are flipped
            // too, so the order in which tracks alternate between the two slots is kept.
            for (auto& [id, c] : m_chunks)
                if (id > file.id)
                    c.slot ^= 1;
            chunk->second.slot = now;
        }
    }
    // Worked out after the possible engine seek, so that it uses the slot's first frame as it is
    // then.
    const std::int64_t start = slot.firstFrame * bpp / fpp;
    // Audio bytes loaded so far, never beyond the expected end when that is known. Each call reads
    // the count afresh, which is how the waiting loops below notice progress.
    auto loadedBytes = [&] {
        std::int64_t frames = slot.framesLoaded.load();
        if (expected > 0)
            frames = std::min(frames, expected);
        return frames * bpp / fpp;
    };
    if (d >= start) {
        int waits = 2;
        int steps = 0;
        WaitingReadPlace place(waitingReads);
        if (const auto loader = slot.loader.load(); loader && loader->lengthUnknown()) {
            // For a track of unknown length the read first waits for more than two seconds of
            // audio: 4-byte blocks at 44100 frames a second make 352800 bytes.
            const std::int64_t fill = bpp * slot.sampleRate * 2 / fpp;
            while (loadedBytes() <= fill && (slot.state.load() & Audio::SlotLoadingBit) && steps < kServedMaxWaitSteps &&
                   m_pauseForData(place))
                ++steps;
            waits = 1;
        }
        // Two pauses are granted in the hope of filling the whole request; after that, any audio
        // at the position is enough. If 14096 bytes are wanted and 12000 are loaded from a read
        // position of 10000, the read goes on with 2000 bytes. The loop also ends when loading
        // stops, so the end of a track is not waited for in vain. The steps are shared with the
        // loop above, which keeps the total wait bounded.
        while (start + loadedBytes() < d + r && (slot.state.load() & Audio::SlotLoadingBit) && steps < kServedMaxWaitSteps) {
            if (waits <= 0 && d < start + loadedBytes())
                break;
            if (!m_pauseForData(place))
                break;
            --waits;
            ++steps;
        }
    }
    std::int64_t n = 0;
    {
        // Copied under the lock the slot's unload takes, so the buffer cannot go meanwhile.
        std::lock_guard lock(streamMutex);
        if (slot.buffer && d >= start) {
            // Loaded bytes from the read position on, limited to the room left. Zero means that
            // nothing is there yet or that the position is past the end.
            n = std::clamp<std::int64_t>(start + loadedBytes() - d, 0, r);
            if (n > 0) {
                std::memcpy(buffer + total, slot.buffer + (d - start), static_cast<std::size_t>(n));
                file.position += n;
                return static_cast<int>(total + static_cast<std::size_t>(n));
            }
        }
        // Padding is only for a track loaded to its end. While loading goes on, missing audio must
        // not be replaced by silence, because the position moves on with it and the real audio
        // would be skipped.
        if (padWithSilence && slot.buffer && expected > 0 && slot.framesLoaded.load() >= expected &&
            (slot.state.load() & Audio::SlotEndOfTrack)) {
            const std::int64_t count = std::min<std::int64_t>(r, 2147483647);
            const auto loader = slot.loader.load();
            std::memset(buffer + total, loader && servedIsDsd(*loader) ? 0xA5 : 0, static_cast<std::size_t>(count));
            file.position += count;
            logMessage("UPnP sending remaining requested data as silence for " + upnpDecimal(count) + " bytes", 0);
            return static_cast<int>(total + static_cast<std::size_t>(count));
        }
    }
    // Header bytes copied in this call are part of the answer even when no audio follows.
    return static_cast<int>(total);
}

}  // namespace Corvelane::Renderers
