#include "platform/flac/FlacStreamDecoder.h"

#include <FLAC/stream_decoder.h>

namespace Corvelane::Platform {

struct FlacStreamDecoder::Impl {
    FLAC__StreamDecoder* decoder = nullptr;
    Sink* sink = nullptr;

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
    {
        auto* self = static_cast<Impl*>(client);
        const std::uint64_t first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                        ? frame->header.number.sample_number
                                        : std::uint64_t(frame->header.number.frame_number) * frame->header.blocksize;
        if (!self->sink->onBlock(buffer, frame->header.blocksize, frame->header.channels,
                                 frame->header.bits_per_sample, first))
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& s = block->data.stream_info;
        StreamInfo info;
        info.sampleRate = s.sample_rate;
        info.channels = s.channels;
        info.bitsPerSample = s.bits_per_sample;
        info.totalSamples = s.total_samples;
        info.maxBlockSize = s.max_blocksize;
        static_cast<Impl*>(client)->sink->onStreamInfo(info);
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

int FlacStreamDecoder::initFile(const std::string& path, bool ogg)
{
    if (!m_impl->decoder)
        return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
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
    return FLAC__stream_decoder_process_single(m_impl->decoder);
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

bool FlacStreamDecoder::flush()
{
    return FLAC__stream_decoder_flush(m_impl->decoder);
}

}  // namespace Corvelane::Platform
