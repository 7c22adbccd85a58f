// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg side of FfmpegPacketDecoder, in the codec module.
#include "platform/ffmpeg/FfmpegPacketDecoder.h"
#include "platform/ffmpeg/module/FfmpegModuleParts.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/ffmpeg/FrameSamples.h"

namespace Corvelane::Platform {

namespace {
// Channels a decoded packet may carry; nothing is sized from more.
constexpr int MaxChannels = 64;

using Codec = FfmpegPacketDecoder::Codec;

// Owns the three libavcodec objects behind one decoder. The free calls accept null pointers, so an
// Impl left half filled by a failed open is released the same way as a complete one.
struct Impl {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Impl()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

// Each packet goes through decode, which drains all the frames it yields before returning.
// Everything libavcodec holds sits behind m_impl, so reset can exchange it in one swap while
// callers keep the same object.
class PacketDecoder final : public FfmpegPacketDecoder {
public:
    PacketDecoder() : m_impl(std::make_unique<Impl>()) {}
    std::int64_t decode(const std::uint8_t* data, std::size_t size, std::vector<double>& out) override;
    bool reset() override;
    std::uint32_t channels() const override { return m_channels; }
    std::uint32_t sampleRate() const override { return m_sampleRate; }

    std::unique_ptr<Impl> m_impl;
    // This and the next three fields keep the arguments of the open, since reset builds its new
    // decoder from them.
    Codec m_codec = Codec::aac;
    std::vector<std::uint8_t> m_config;
    std::uint32_t m_configuredRate = 0;
    std::uint32_t m_configuredChannels = 0;
    // The form of the samples handed out: set from the opened codec context, then overwritten by
    // each decoded frame. Read it after a decode, as the stream can differ from what the open was
    // told.
    std::uint32_t m_channels = 0;
    std::uint32_t m_sampleRate = 0;
};

std::unique_ptr<PacketDecoder> openDecoder(Codec codec, const std::vector<std::uint8_t>& config,
                                           std::uint32_t sampleRate, std::uint32_t channels, std::string& error)
{
    static std::once_flag quiet;
    // The log level belongs to the whole process, not to one decoder, so setting it once is enough
    // however many are opened.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    const AVCodec* decoder = avcodec_find_decoder(codec == Codec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_ALAC);
    if (!decoder) {
        error = "no decoder";
        return nullptr;
    }
    // From here on an early return frees whatever was allocated so far, through the destructor of
    // Impl.
    std::unique_ptr<PacketDecoder> result(new PacketDecoder());
    Impl& d = *result->m_impl;
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame) {
        error = "out of memory";
        return nullptr;
    }
    std::vector<std::uint8_t> extra;
    if (codec == Codec::alac) {
        // The decoder reads the configuration as a whole "alac" box: size, type, version and
        // flags, then the 24 bytes.
        extra = {0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0};
        extra.insert(extra.end(), config.begin(), config.end());
        // Keeps the box at the 36 bytes its size field declares: 12 of header and 24 of
        // configuration. A shorter configuration is filled up with zeros, a longer one is cut.
        extra.resize(36);
    } else {
        extra = config;
    }
    if (!extra.empty()) {
        // The codec context takes ownership and frees this with av_free, so it must come from
        // libavutil's allocator. The zeroed padding is required because bitstream readers may read
        // past the end. It has to be in place before avcodec_open2, which reads it.
        d.codec->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d.codec->extradata) {
            error = "out of memory";
            return nullptr;
        }
        std::memcpy(d.codec->extradata, extra.data(), extra.size());
        d.codec->extradata_size = int(extra.size());
    }
    // The configuration bytes describe the stream; the container's rate and channel count
    // are only a fallback (a stream description may say mono where PS makes stereo).
    if (extra.empty() && sampleRate > 0 && sampleRate <= 1536000)
        d.codec->sample_rate = int(sampleRate);
    if (extra.empty() && channels > 0 && channels <= std::uint32_t(MaxChannels))
        av_channel_layout_default(&d.codec->ch_layout, int(channels));
    d.codec->thread_count = 1;
    if (avcodec_open2(d.codec, decoder, nullptr) < 0) {
        error = "the decoder refused the configuration";
        return nullptr;
    }
    result->m_codec = codec;
    result->m_config = config;
    result->m_configuredRate = sampleRate;
    result->m_configuredChannels = channels;
    // The opened context has the first word on rate and channels; the caller's figures stand in
    // only where it reports none.
    result->m_sampleRate = d.codec->sample_rate > 0 ? std::uint32_t(d.codec->sample_rate) : sampleRate;
    result->m_channels = d.codec->ch_layout.nb_channels > 0 ? std::uint32_t(d.codec->ch_layout.nb_channels) : channels;
    return result;
}

// Returns the number of sample frames put into out, interleaved, or BadData or Failed. out is
// resized only when a frame arrives, so on a return of 0 it still holds its earlier contents: go
// by the count, not by the vector's size.
std::int64_t PacketDecoder::decode(const std::uint8_t* data, std::size_t size, std::vector<double>& out)
{
    Impl& d = *m_impl;
    // Copies into a packet of its own because libavcodec needs padding after the data, which the
    // caller's buffer need not have.
    if (av_new_packet(d.packet, int(size)) < 0)
        return Failed;
    std::memcpy(d.packet->data, data, size);
    int result = avcodec_send_packet(d.codec, d.packet);
    av_packet_unref(d.packet);
    if (result == AVERROR_INVALIDDATA)
        return BadData;
    if (result < 0)
        return Failed;
    std::int64_t frames = 0;
    // Drains until the decoder asks for more input. Frames left inside could make the next
    // avcodec_send_packet answer EAGAIN, which decode would report as Failed.
    while (true) {
        result = avcodec_receive_frame(d.codec, d.frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return frames;
        if (result == AVERROR_INVALIDDATA)
            return BadData;
        if (result < 0)
            return Failed;
        const int channels = d.frame->ch_layout.nb_channels;
        const int count = d.frame->nb_samples;
        // The channel count may change between packets but not within one, since the frames of a
        // packet share one interleaved buffer.
        if (channels < 1 || channels > MaxChannels || count < 0 || (frames > 0 && std::uint32_t(channels) != m_channels)) {
            av_frame_unref(d.frame);
            return Failed;
        }
        m_channels = std::uint32_t(channels);
        if (d.frame->sample_rate > 0)
            m_sampleRate = std::uint32_t(d.frame->sample_rate);
        // Counts in samples, not frames: after 1024 stereo frames the next one is written from
        // index 2048.
        const std::size_t offset = std::size_t(frames) * std::size_t(channels);
        out.resize(offset + std::size_t(count) * std::size_t(channels));
        double* at = out.data() + offset;
        // Planar formats are mapped to their packed twin, so S16 and S16P share a case.
        switch (av_get_packed_sample_fmt(AVSampleFormat(d.frame->format))) {
        case AV_SAMPLE_FMT_S16:
            // Full scale becomes 1.0: -32768 gives -1.0 and 16384 gives 0.5. Float samples below
            // are passed on unclipped and may exceed it.
            gatherFrameSamples<std::int16_t>(d.frame, channels, 0, count, at, [](std::int16_t v) { return double(v) / 32768.0; });
            break;
        case AV_SAMPLE_FMT_S32:
            gatherFrameSamples<std::int32_t>(d.frame, channels, 0, count, at, [](std::int32_t v) { return double(v) / 2147483648.0; });
            break;
        case AV_SAMPLE_FMT_FLT:
            gatherFrameSamples<float>(d.frame, channels, 0, count, at, [](float v) { return double(v); });
            break;
        case AV_SAMPLE_FMT_DBL:
            gatherFrameSamples<double>(d.frame, channels, 0, count, at, [](double v) { return v; });
            break;
        default:
            av_frame_unref(d.frame);
            return Failed;
        }
        frames += count;
        av_frame_unref(d.frame);
    }
}

bool PacketDecoder::reset()
{
    // A fresh decoder rather than a flush: a flush keeps some state of the last packet (the
    // AAC window shape), so what a seek delivers would depend on what was read before it.
    std::string error;
    auto fresh = openDecoder(m_codec, m_config, m_configuredRate, m_configuredChannels, error);
    if (!fresh)
        return false;
    // The old decoder moves into fresh and is freed on return. When the open fails, the current
    // one stays in use untouched.
    std::swap(m_impl, fresh->m_impl);
    // Back to the values of a new open, until the next frame sets them again.
    m_channels = fresh->m_channels;
    m_sampleRate = fresh->m_sampleRate;
    return true;
}

}  // namespace

std::unique_ptr<FfmpegPacketDecoder> openFfmpegPacketDecoder(FfmpegPacketDecoder::Codec codec,
                                                             const std::vector<std::uint8_t>& config,
                                                             std::uint32_t sampleRate, std::uint32_t channels,
                                                             std::string& error)
{
    return openDecoder(codec, config, sampleRate, channels, error);
}

}  // namespace Corvelane::Platform
