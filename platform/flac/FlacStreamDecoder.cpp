// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/flac/FlacStreamDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

namespace {

// Metadata blocks libFLAC reads through word by word to reach the audio, although the decoder
// answers none of them: a 1.5 MB cover took it 2 ms. Files whose pictures and padding come to
// at least this much are read through a view that leaves those blocks out.
constexpr std::uint64_t SkippedBlocksWorthAView = 64 * 1024;

// More kept metadata than this (the view holds it in memory) and the file is read as it is.
constexpr std::size_t KeptMetadataBound = 16 * 1024 * 1024;

constexpr unsigned char BlockPadding = 1;
constexpr unsigned char BlockPicture = 6;

// A native FLAC file seen without its picture and padding blocks: "fLaC", the other metadata
// blocks (the last one marked last), then the file's bytes from its first frame on. Frames
// and the seek table's offsets (counted from the first frame) are those of the file.
class LeanView {
public:
    ~LeanView()
    {
        if (m_file)
            std::fclose(m_file);
    }

    // False when the file is not plain native FLAC as expected, or when too little would be
    // left out to be worth it: the caller then reads the file itself.
    bool open(const std::string& path)
    {
        m_file = std::fopen(path.c_str(), "rbe");
        if (!m_file || std::fseek(m_file, 0, SEEK_END) != 0)
            return false;
        const long size = std::ftell(m_file);
        if (size < 8 || std::fseek(m_file, 0, SEEK_SET) != 0)
            return false;
        m_fileSize = std::uint64_t(size);
        unsigned char magic[4];
        if (std::fread(magic, 1, 4, m_file) != 4 || std::memcmp(magic, "fLaC", 4) != 0)
            return false;
        m_head.assign(magic, magic + 4);
        std::uint64_t at = 4, skipped = 0;
        std::size_t lastKept = 0;
        bool last = false;
        for (bool first = true; !last; first = false) {
            unsigned char header[4];
            if (std::fread(header, 1, 4, m_file) != 4)
                return false;
            last = (header[0] & 0x80) != 0;
            const unsigned char type = header[0] & 0x7f;
            const std::uint64_t length = (std::uint64_t(header[1]) << 16) | (std::uint64_t(header[2]) << 8) | header[3];
            // The stream information comes first, and no block runs past the file.
            if ((first && type != 0) || type == 127 || at + 4 + length > m_fileSize)
                return false;
            at += 4 + length;
            if (type == BlockPicture || type == BlockPadding) {
                skipped += 4 + length;
                if (std::fseek(m_file, long(at), SEEK_SET) != 0)
                    return false;
                continue;
            }
            if (m_head.size() + 4 + length > KeptMetadataBound)
                return false;
            lastKept = m_head.size();
            m_head.insert(m_head.end(), header, header + 4);
            m_head[lastKept] &= 0x7f;
            const std::size_t from = m_head.size();
            m_head.resize(from + length);
            if (length && std::fread(m_head.data() + from, 1, length, m_file) != length)
                return false;
        }
        if (skipped < SkippedBlocksWorthAView)
            return false;
        m_head[lastKept] |= 0x80;
        m_audioStart = at;
        m_filePosition = at;
        return true;
    }

    FLAC__StreamDecoderReadStatus read(FLAC__byte* buffer, std::size_t* bytes)
    {
        const std::size_t wanted = *bytes;
        std::size_t done = 0;
        if (m_position < m_head.size()) {
            done = std::min<std::size_t>(wanted, m_head.size() - std::size_t(m_position));
            std::memcpy(buffer, m_head.data() + m_position, done);
            m_position += done;
        }
        if (done < wanted) {
            const std::uint64_t physical = m_audioStart + (m_position - m_head.size());
            if (physical != m_filePosition) {
                if (std::fseek(m_file, long(physical), SEEK_SET) != 0)
                    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
                m_filePosition = physical;
            }
            const std::size_t got = std::fread(buffer + done, 1, wanted - done, m_file);
            if (got < wanted - done && std::ferror(m_file))
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
            m_filePosition += got;
            m_position += got;
            done += got;
        }
        *bytes = done;
        return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    bool seek(std::uint64_t position)
    {
        if (position > length())
            return false;
        m_position = position;
        return true;
    }
    std::uint64_t tell() const { return m_position; }
    std::uint64_t length() const { return m_head.size() + (m_fileSize - m_audioStart); }
    bool atEnd() const { return m_position >= length(); }

private:
    std::FILE* m_file = nullptr;
    std::vector<unsigned char> m_head;
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_audioStart = 0;
    std::uint64_t m_filePosition = 0;
    std::uint64_t m_position = 0;  // in the view
};

// A byte source as libFLAC reads it: the position is counted here, so a source that cannot
// seek still tells where it is.
class SourceInput {
public:
    explicit SourceInput(ByteSource source) : m_source(std::move(source))
    {
        if (m_source.seek)
            m_position = std::max<std::int64_t>(0, m_source.seek(0, SEEK_CUR));
    }

    FLAC__StreamDecoderReadStatus read(FLAC__byte* buffer, std::size_t* bytes)
    {
        const std::int64_t n = *bytes ? m_source.read(buffer, *bytes) : 0;
        if (n < 0) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = std::size_t(n);
        m_position += n;
        m_atEnd = n == 0;
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    bool seek(std::uint64_t position)
    {
        if (position > std::uint64_t(INT64_MAX))
            return false;
        const std::int64_t reached = m_source.seek(std::int64_t(position), SEEK_SET);
        if (reached < 0)
            return false;
        m_position = reached;
        m_atEnd = false;
        return true;
    }
    std::uint64_t tell() const { return std::uint64_t(m_position); }
    // -1 when the source does not say.
    std::int64_t length() const { return m_source.size ? m_source.size() : -1; }
    bool atEnd() const
    {
        const std::int64_t total = length();
        return m_atEnd || (total >= 0 && m_position >= total);
    }
    bool seekable() const { return bool(m_source.seek); }
    // The bytes from `position` on past the end the source gave; the next read starts there.
    bool continueFrom(std::int64_t position)
    {
        if (!m_source.seek || !m_source.continueFrom || !m_source.continueFrom(position))
            return false;
        m_position = position;
        m_atEnd = false;
        return true;
    }

private:
    ByteSource m_source;
    std::int64_t m_position = 0;
    bool m_atEnd = false;
};

}  // namespace

struct FlacStreamDecoder::Impl {
    FLAC__StreamDecoder* decoder = nullptr;
    Sink* sink = nullptr;
    std::unique_ptr<LeanView> view;
    std::unique_ptr<SourceInput> input;
    bool ogg = false;
    // The byte after the last frame decoded whole, where decoding can start again.
    std::optional<std::uint64_t> frameEnd;

    static Impl& of(void* client) { return *static_cast<Impl*>(client); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                              void* client)
    {
        Impl& self = of(client);
        return self.view ? self.view->read(buffer, bytes) : self.input->read(buffer, bytes);
    }
    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        Impl& self = of(client);
        return (self.view ? self.view->seek(offset) : self.input->seek(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        Impl& self = of(client);
        *offset = self.view ? self.view->tell() : self.input->tell();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* total, void* client)
    {
        Impl& self = of(client);
        if (self.view) {
            *total = self.view->length();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }
        const std::int64_t known = self.input->length();
        if (known < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *total = FLAC__uint64(known);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof(const FLAC__StreamDecoder*, void* client)
    {
        Impl& self = of(client);
        return self.view ? self.view->atEnd() : self.input->atEnd();
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
    {
        auto* self = static_cast<Impl*>(client);
        const std::uint64_t first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                        ? frame->header.number.sample_number
                                        : std::uint64_t(frame->header.number.frame_number) * frame->header.blocksize;
        if (!self->sink->onBlock(buffer, frame->header.blocksize, frame->header.channels,
                                 frame->header.bits_per_sample, first))
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        if (FLAC__uint64 end = 0; self->input && !self->ogg && FLAC__stream_decoder_get_decode_position(decoder, &end))
            self->frameEnd = end;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        Sink& sink = *static_cast<Impl*>(client)->sink;
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const auto& comments = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
                const auto& entry = comments.comments[i];
                if (entry.entry)
                    sink.onComment(std::string(reinterpret_cast<const char*>(entry.entry), entry.length));
            }
            return;
        }
        if (block->type == FLAC__METADATA_TYPE_PICTURE) {
            const auto& picture = block->data.picture;
            sink.onPicture(std::uint32_t(picture.type), picture.data, picture.data_length);
            return;
        }
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& s = block->data.stream_info;
        StreamInfo info;
        info.sampleRate = s.sample_rate;
        info.channels = s.channels;
        info.bitsPerSample = s.bits_per_sample;
        info.totalSamples = s.total_samples;
        info.maxBlockSize = s.max_blocksize;
        sink.onStreamInfo(info);
    }
    // Decoding errors show up as a failed process call or a lost sync; nothing to do here.
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

FlacStreamDecoder::FlacStreamDecoder(Sink& sink) : m_impl(std::make_unique<Impl>())
{
    m_impl->sink = &sink;
    m_impl->decoder = FLAC__stream_decoder_new();
}

FlacStreamDecoder::~FlacStreamDecoder()
{
    if (m_impl->decoder) {
        FLAC__stream_decoder_finish(m_impl->decoder);
        FLAC__stream_decoder_delete(m_impl->decoder);
    }
}

int FlacStreamDecoder::initStream(ByteSource source, bool ogg, bool withTags)
{
    if (!m_impl->decoder || !source.read)
        return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
    if (withTags) {
        FLAC__stream_decoder_set_metadata_respond(m_impl->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        FLAC__stream_decoder_set_metadata_respond(m_impl->decoder, FLAC__METADATA_TYPE_PICTURE);
    }
    m_impl->view.reset();
    m_impl->input = std::make_unique<SourceInput>(std::move(source));
    m_impl->ogg = ogg;
    m_impl->frameEnd.reset();
    const bool seekable = m_impl->input->seekable();
    // Without a seek the decoder is given no seek, tell or length: it then reads straight
    // through and refuses seeks, where a failing call would stop it mid-stream.
    const auto seekCall = seekable ? Impl::seek : nullptr;
    const auto tellCall = seekable ? Impl::tell : nullptr;
    const auto lengthCall = seekable ? Impl::length : nullptr;
    const auto status =
        ogg ? FLAC__stream_decoder_init_ogg_stream(m_impl->decoder, Impl::read, seekCall, tellCall, lengthCall, Impl::eof,
                                                   Impl::write, Impl::metadata, Impl::error, m_impl.get())
            : FLAC__stream_decoder_init_stream(m_impl->decoder, Impl::read, seekCall, tellCall, lengthCall, Impl::eof,
                                               Impl::write, Impl::metadata, Impl::error, m_impl.get());
    return int(status);
}

int FlacStreamDecoder::initFile(const std::string& path, bool ogg)
{
    if (!m_impl->decoder)
        return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
    if (!ogg) {
        auto view = std::make_unique<LeanView>();
        if (view->open(path)) {
            m_impl->view = std::move(view);
            return int(FLAC__stream_decoder_init_stream(m_impl->decoder, Impl::read, Impl::seek, Impl::tell,
                                                        Impl::length, Impl::eof, Impl::write, Impl::metadata,
                                                        Impl::error, m_impl.get()));
        }
    }
    const auto status = ogg ? FLAC__stream_decoder_init_ogg_file(m_impl->decoder, path.c_str(), Impl::write,
                                                                 Impl::metadata, Impl::error, m_impl.get())
                            : FLAC__stream_decoder_init_file(m_impl->decoder, path.c_str(), Impl::write,
                                                             Impl::metadata, Impl::error, m_impl.get());
    return int(status);
}

bool FlacStreamDecoder::processMetadata()
{
    return FLAC__stream_decoder_process_until_end_of_metadata(m_impl->decoder);
}

bool FlacStreamDecoder::processSingle()
{
    // A read that fails while libFLAC looks for the next frame's start leaves it aborted but
    // answering true, and every later call the same at once with nothing decoded: the caller
    // would turn over at full speed for ever.
    return FLAC__stream_decoder_process_single(m_impl->decoder) &&
           FLAC__stream_decoder_get_state(m_impl->decoder) != FLAC__STREAM_DECODER_ABORTED;
}

bool FlacStreamDecoder::seekAbsolute(std::uint64_t sample)
{
    return FLAC__stream_decoder_seek_absolute(m_impl->decoder, sample);
}

bool FlacStreamDecoder::endOfStream() const
{
    return FLAC__stream_decoder_get_state(m_impl->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
}

int FlacStreamDecoder::state() const
{
    return int(FLAC__stream_decoder_get_state(m_impl->decoder));
}

std::string FlacStreamDecoder::stateName() const
{
    return FLAC__stream_decoder_get_resolved_state_string(m_impl->decoder);
}

bool FlacStreamDecoder::needsFlush() const
{
    return FLAC__stream_decoder_get_state(m_impl->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR;
}

bool FlacStreamDecoder::continuePastEnd()
{
    if (!m_impl->input || m_impl->ogg || !m_impl->frameEnd || *m_impl->frameEnd > std::uint64_t(INT64_MAX) ||
        !m_impl->input->continueFrom(std::int64_t(*m_impl->frameEnd)))
        return false;
    // What libFLAC holds of the frame the end cut is dropped: the frame comes again whole.
    return FLAC__stream_decoder_flush(m_impl->decoder);
}

bool FlacStreamDecoder::flush()
{
    return FLAC__stream_decoder_flush(m_impl->decoder);
}

std::optional<std::uint64_t> FlacStreamDecoder::countSamplesToEnd()
{
    FLAC__StreamDecoder* decoder = m_impl->decoder;
    std::uint64_t total = 0;
    while (true) {
        if (!FLAC__stream_decoder_skip_single_frame(decoder)) return std::nullopt;
        const auto state = FLAC__stream_decoder_get_state(decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM) return total;
        if (state == FLAC__STREAM_DECODER_ABORTED) return std::nullopt;
        total += FLAC__stream_decoder_get_blocksize(decoder);
    }
}

bool flacLengthBeyondFile(std::uint64_t totalSamples, std::uint32_t channels, std::uint32_t maxBlockSize,
                          std::uint64_t fileBytes)
{
    if (totalSamples == 0) return false;
    // The smallest frame: a 6-byte header, a byte per channel's subframe, a 2-byte checksum.
    const std::uint64_t smallestFrame = 8 + std::max<std::uint32_t>(channels, 1);
    const std::uint64_t blockSize = maxBlockSize == 0 ? 65535 : maxBlockSize;
    const std::uint64_t mostFrames = fileBytes / smallestFrame + 1;
    return totalSamples / blockSize > mostFrames;
}

namespace {

// Takes nothing a count needs.
class IgnoringSink : public FlacStreamDecoder::Sink {
public:
    void onStreamInfo(const FlacStreamDecoder::StreamInfo&) override {}
    bool onBlock(const std::int32_t* const*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint64_t) override
    {
        return true;
    }
};

}  // namespace

std::optional<std::uint64_t> countFlacSamples(const std::string& path, bool ogg)
{
    IgnoringSink sink;
    FlacStreamDecoder decoder(sink);
    if (decoder.initFile(path, ogg) != 0 || !decoder.processMetadata()) return std::nullopt;
    return decoder.countSamplesToEnd();
}

namespace {

std::uint8_t flacCrc8(const std::uint8_t* bytes, std::size_t size)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = std::uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::uint16_t flacCrc16(const std::uint8_t* bytes, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint16_t(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

bool readAt(std::FILE* file, std::uint64_t offset, std::uint8_t* into, std::size_t size)
{
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, size, file) == size;
}

// The header of a frame at `at` (of `size` bytes from there): its first sample and its
// block size, when it is a well-formed header whose CRC-8 holds.
std::optional<std::pair<std::uint64_t, std::uint32_t>> frameHeaderAt(const std::uint8_t* at, std::size_t size,
                                                                     std::uint32_t fixedBlockSize)
{
    if (size < 6 || at[0] != 0xFF || (at[1] & 0xFE) != 0xF8) return std::nullopt;
    const bool variable = (at[1] & 1) != 0;
    const unsigned blockCode = at[2] >> 4, rateCode = at[2] & 0x0F;
    const unsigned channelCode = at[3] >> 4, depthCode = (at[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || depthCode == 3 || (at[3] & 1) != 0)
        return std::nullopt;
    std::size_t pos = 4;
    // The frame or sample number, coded as UTF-8 codes its characters (up to 36 bits).
    const std::uint8_t lead = at[pos++];
    int more = 0;
    std::uint64_t number = 0;
    if (lead < 0x80) number = lead;
    else if ((lead & 0xE0) == 0xC0) number = lead & 0x1F, more = 1;
    else if ((lead & 0xF0) == 0xE0) number = lead & 0x0F, more = 2;
    else if ((lead & 0xF8) == 0xF0) number = lead & 0x07, more = 3;
    else if ((lead & 0xFC) == 0xF8) number = lead & 0x03, more = 4;
    else if ((lead & 0xFE) == 0xFC) number = lead & 0x01, more = 5;
    else if (lead == 0xFE) number = 0, more = 6;
    else return std::nullopt;
    if (pos + std::size_t(more) > size) return std::nullopt;
    for (int i = 0; i < more; ++i) {
        if ((at[pos] & 0xC0) != 0x80) return std::nullopt;
        number = (number << 6) | (at[pos++] & 0x3F);
    }
    std::uint32_t block = 0;
    if (blockCode == 1) block = 192;
    else if (blockCode <= 5) block = 576u << (blockCode - 2);
    else if (blockCode >= 8) block = 256u << (blockCode - 8);
    else if (blockCode == 6) {
        if (pos + 1 > size) return std::nullopt;
        block = std::uint32_t(at[pos++]) + 1;
    } else {
        if (pos + 2 > size) return std::nullopt;
        block = (std::uint32_t(at[pos]) << 8 | at[pos + 1]) + 1;
        pos += 2;
    }
    pos += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (pos + 1 > size || flacCrc8(at, pos) != at[pos]) return std::nullopt;
    const std::uint64_t first = variable ? number : number * fixedBlockSize;
    return std::pair{first, block};
}

}  // namespace

std::optional<std::uint64_t> flacSamplesByLastFrame(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    if (::fseeko(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ::ftello(file.get());
    if (end < 42) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(end);
    // The stream information, after an ID3v2 tag some taggers put first.
    std::uint64_t start = 0;
    std::uint8_t head[10];
    if (!readAt(file.get(), 0, head, sizeof head)) return std::nullopt;
    if (std::memcmp(head, "ID3", 3) == 0)
        start = 10 + ((std::uint64_t(head[6] & 0x7F) << 21) | (std::uint64_t(head[7] & 0x7F) << 14)
                      | (std::uint64_t(head[8] & 0x7F) << 7) | std::uint64_t(head[9] & 0x7F))
              + ((head[5] & 0x10) ? 10 : 0);
    std::uint8_t info[42];
    if (start + sizeof info > fileSize || !readAt(file.get(), start, info, sizeof info)) return std::nullopt;
    if (std::memcmp(info, "fLaC", 4) != 0 || (info[4] & 0x7F) != 0) return std::nullopt;
    const std::uint32_t minBlock = std::uint32_t(info[8]) << 8 | info[9];
    const std::uint32_t maxBlock = std::uint32_t(info[10]) << 8 | info[11];
    const std::uint32_t maxFrame = std::uint32_t(info[15]) << 16 | std::uint32_t(info[16]) << 8 | info[17];
    if (maxBlock == 0 || minBlock > maxBlock) return std::nullopt;
    // The frames end at the end of the file, or where an ID3v1 tag begins.
    std::vector<std::uint64_t> ends = {fileSize};
    std::uint8_t tag[3];
    if (fileSize > 128 + 42 && readAt(file.get(), fileSize - 128, tag, 3) && std::memcmp(tag, "TAG", 3) == 0)
        ends.push_back(fileSize - 128);
    // The last frame lies within a frame's greatest size of the end: the stream's own bound,
    // or the format's for a stream that gives none.
    const std::uint64_t reach = std::min<std::uint64_t>(maxFrame ? std::uint64_t(maxFrame) + 64 : 1024 * 1024, 4 * 1024 * 1024);
    // A crafted end of headers whose CRC-8 holds would cost a CRC-16 over the rest each: a few
    // are tried, as a true last frame is the first met from the end.
    int tries = 0;
    constexpr int kMostTries = 32;
    for (const std::uint64_t framesEnd : ends) {
        const std::uint64_t from = framesEnd > reach + start + 42 ? framesEnd - reach : start + 42;
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(framesEnd - from));
        if (tail.size() < 8 || !readAt(file.get(), from, tail.data(), tail.size())) continue;
        for (std::size_t at = tail.size() - 8; at-- > 0;) {
            if (tail[at] != 0xFF || (tail[at + 1] & 0xFE) != 0xF8) continue;
            const auto header = frameHeaderAt(tail.data() + at, tail.size() - at, maxBlock);
            if (!header) continue;
            if (++tries > kMostTries) return std::nullopt;
            const std::size_t frameSize = tail.size() - at;
            const std::uint16_t stored = std::uint16_t(tail[tail.size() - 2] << 8 | tail[tail.size() - 1]);
            if (flacCrc16(tail.data() + at, frameSize - 2) != stored) continue;
            return header->first + header->second;
        }
    }
    return std::nullopt;
}

}  // namespace Corvelane::Platform
