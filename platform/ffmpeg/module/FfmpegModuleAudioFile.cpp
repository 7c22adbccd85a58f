// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg side of FfmpegAudioFile, in the codec module the program loads at the first
// decoded file.
#include "platform/ffmpeg/FfmpegAudioFile.h"
#include "platform/ffmpeg/module/FfmpegModuleParts.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "platform/ffmpeg/FrameSamples.h"

namespace Corvelane::Platform {

namespace {
// Frames without a time stamp dropped after a seek before the decoder's own count is trusted.
constexpr int MaxUnplacedFrames = 256;
// Seeks further back for one target when the demuxer lands too late.
constexpr int MaxSeekRetries = 6;

using Info = FfmpegAudioFile::Info;
using ByteSource = FfmpegAudioFile::ByteSource;

struct Impl {
    AVFormatContext* format = nullptr;
    // Our own input for a byte source, and the source it reads.
    AVIOContext* io = nullptr;
    ByteSource source;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    Info info;
    bool inputDone = false;
    std::int64_t seekTarget = -1;  // frame the next output must start at, after a seek
    std::int64_t startTime = 0;    // stream start in stream time base
    std::int64_t nextStart = -1;   // first frame of the next decoded frame while seeking
    // Frames decoded before a seek target and dropped, so that a lossy decoder's state (the
    // overlap of its transform, MP3's bit reservoir, SBR) is whole when the target comes.
    std::int64_t preroll = 0;
    std::int64_t seekFrom = 0;      // where the demuxer was asked to go, pre-roll included
    int unplacedFrames = 0;         // frames without a time stamp since the seek
    int retries = 0;                // seeks further back for the same target

    // Positions the demuxer at or before `frame` and empties the decoder.
    bool seekDemuxer(std::int64_t frame)
    {
        AVStream* stream = format->streams[streamIndex];
        const std::int64_t rescaled = av_rescale_q(frame, AVRational{1, int(info.sampleRate)}, stream->time_base);
        // A damaged file's time base can put the frame past what 64 bits hold: FFmpeg then
        // answers AV_NOPTS_VALUE, and no seek can reach it.
        std::int64_t ts = 0;
        if (rescaled == AV_NOPTS_VALUE || __builtin_add_overflow(rescaled, startTime, &ts))
            return false;
        if (av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        inputDone = false;
        nextStart = -1;
        unplacedFrames = 0;
        seekFrom = frame;
        return true;
    }

    ~Impl()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format)
            avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // The first sample of the decoded frame, counted from the stream's start; -1 when unknown.
    std::int64_t frameStart() const
    {
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return -1;
        const AVRational tb = format->streams[streamIndex]->time_base;
        return av_rescale_q(pts - startTime, tb, AVRational{1, int(info.sampleRate)});
    }
};

class FfmpegFile final : public FfmpegAudioFile {
public:
    FfmpegFile() : m_impl(std::make_unique<Impl>()) {}
    const Info& info() const override;
    std::int64_t decode(std::vector<std::int32_t>& ints, std::vector<float>& floats,
                        std::vector<double>& doubles) override;
    bool seek(std::int64_t frame) override;

    std::unique_ptr<Impl> m_impl;
};

std::unique_ptr<FfmpegAudioFile> finishOpen(std::unique_ptr<FfmpegFile> file, std::string& error);

}  // namespace

std::unique_ptr<FfmpegAudioFile> openFfmpegFile(const std::string& path, std::string& error)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    // A FIFO or a device would block or never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return nullptr;
    }
    std::unique_ptr<FfmpegFile> file(new FfmpegFile());
    Impl& d = *file->m_impl;
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) {
        d.format = nullptr;
        error = "unrecognised file";
        return nullptr;
    }
    return finishOpen(std::move(file), error);
}

namespace {

int readSource(void* opaque, std::uint8_t* buffer, int bytes)
{
    auto& source = *static_cast<FfmpegAudioFile::ByteSource*>(opaque);
    const std::int64_t n = source.read(buffer, std::size_t(std::max(bytes, 0)));
    if (n == 0)
        return AVERROR_EOF;
    return n < 0 ? AVERROR(EIO) : int(n);
}

std::int64_t seekSource(void* opaque, std::int64_t offset, int whence)
{
    auto& source = *static_cast<FfmpegAudioFile::ByteSource*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = source.size ? source.size() : -1;
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    const std::int64_t position = source.seek(offset, whence & ~AVSEEK_FORCE);
    return position >= 0 ? position : AVERROR(EIO);
}

}  // namespace

std::unique_ptr<FfmpegAudioFile> openFfmpegSource(FfmpegAudioFile::ByteSource source, std::string& error)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (!source.read) {
        error = "no input";
        return nullptr;
    }
    std::unique_ptr<FfmpegFile> file(new FfmpegFile());
    Impl& d = *file->m_impl;
    d.source = std::move(source);
    constexpr int BufferBytes = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
    if (!buffer) {
        error = "out of memory";
        return nullptr;
    }
    d.io = avio_alloc_context(buffer, BufferBytes, 0, &d.source, readSource, nullptr,
                              d.source.seek ? seekSource : nullptr);
    if (!d.io) {
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    d.io->seekable = d.source.seek ? AVIO_SEEKABLE_NORMAL : 0;
    d.format = avformat_alloc_context();
    if (!d.format) {
        error = "out of memory";
        return nullptr;
    }
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (d.source.probeBytes > 0)
        d.format->probesize = d.source.probeBytes;
    const AVInputFormat* hint = d.source.formatHint.empty() ? nullptr : av_find_input_format(d.source.formatHint.c_str());
    // On failure the demuxer frees the context it was given.
    if (avformat_open_input(&d.format, nullptr, hint, nullptr) < 0) {
        d.format = nullptr;
        error = "unrecognised stream";
        return nullptr;
    }
    return finishOpen(std::move(file), error);
}

namespace {

std::unique_ptr<FfmpegAudioFile> finishOpen(std::unique_ptr<FfmpegFile> file, std::string& error)
{
    Impl& d = *file->m_impl;
    if (avformat_find_stream_info(d.format, nullptr) < 0) {
        error = "no stream information";
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    d.streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d.streamIndex < 0 || !decoder) {
        error = "no audio stream";
        return nullptr;
    }
    AVStream* stream = d.format->streams[d.streamIndex];
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (int(i) != d.streamIndex)
            d.format->streams[i]->discard = AVDISCARD_ALL;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0) {
        error = "decoder set-up failed";
        return nullptr;
    }
    d.codec->thread_count = 1;
    d.codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(d.codec, decoder, nullptr) < 0) {
        error = "decoder refused the stream";
        return nullptr;
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame) {
        error = "out of memory";
        return nullptr;
    }
    Info& info = d.info;
    info.sampleRate = std::uint32_t(std::max(d.codec->sample_rate, 0));
    info.channels = std::uint32_t(std::max(d.codec->ch_layout.nb_channels, 0));
    // Nothing is sized from a rate, a channel count or a width past what any PCM device plays.
    if (info.sampleRate == 0 || info.sampleRate > 1536000 || info.channels == 0 || info.channels > 64) {
        error = "no usable audio format";
        return nullptr;
    }
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && d.codec->ch_layout.u.mask)
        info.channelMask = d.codec->ch_layout.u.mask;
    else
        info.channelMask = info.channels >= 64 ? ~0ull : ((1ull << info.channels) - 1);
    const int raw = stream->codecpar->bits_per_raw_sample;
    const int coded = stream->codecpar->bits_per_coded_sample;
    info.bitsPerSample = std::uint32_t(raw > 0 ? raw : (coded > 0 && coded <= 32 ? coded : 16));
    info.bitRate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : d.format->bit_rate;
    info.containerName = d.format->iformat ? d.format->iformat->name : "";
    info.codecName = decoder->name;
    info.codecProfile = stream->codecpar->profile;
    info.packetFrames = stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : 0;
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(d.codec->codec_id);
        descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY)) {
        const std::int64_t frameSize = stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : 2048;
        // MP3's bit reservoir reaches back up to 511 bytes, several frames at low bit rates.
        const std::int64_t frames = d.codec->codec_id == AV_CODEC_ID_MP3 ? 10 : 4;
        d.preroll = std::max<std::int64_t>(stream->codecpar->seek_preroll, frameSize * frames);
    }
    d.startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.totalFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, int(info.sampleRate)});
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        info.totalFrames = av_rescale(d.format->duration, info.sampleRate, AV_TIME_BASE);
    switch (av_get_packed_sample_fmt(d.codec->sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
        info.scaleBits = 8;
        break;
    case AV_SAMPLE_FMT_S16:
        info.scaleBits = 16;
        break;
    case AV_SAMPLE_FMT_S32:
        info.scaleBits = 32;
        break;
    case AV_SAMPLE_FMT_FLT:
        info.floatSamples = true;
        break;
    case AV_SAMPLE_FMT_DBL:
        info.doubleSamples = true;
        break;
    default:
        // Formats settled only by the first decoded frame (or none) are taken as they come.
        info.floatSamples = d.codec->sample_fmt == AV_SAMPLE_FMT_NONE;
        break;
    }
    return file;
}

const Info& FfmpegFile::info() const
{
    return m_impl->info;
}

std::int64_t FfmpegFile::decode(std::vector<std::int32_t>& ints, std::vector<float>& floats,
                                     std::vector<double>& doubles)
{
    Impl& d = *m_impl;
    while (true) {
        int result = avcodec_receive_frame(d.codec, d.frame);
        if (result == 0) {
            int first = 0;
            int count = d.frame->nb_samples;
            const int channels = d.frame->ch_layout.nb_channels;
            if (channels != int(d.info.channels) || count <= 0) {
                av_frame_unref(d.frame);
                if (channels != int(d.info.channels))
                    return -2;
                continue;
            }
            if (d.seekTarget >= 0) {
                // Decoders that cut one packet into several frames give each the packet's
                // time stamp: only the first frame after a seek says where it is, the rest
                // follow it.
                std::int64_t start = d.nextStart;
                if (start < 0)
                    start = d.frameStart();
                if (start < 0 && ++d.unplacedFrames <= MaxUnplacedFrames) {
                    // Some demuxers (Ogg) time only some packets after a seek: frames before
                    // the first one that says where it is are still pre-roll.
                    av_frame_unref(d.frame);
                    continue;
                }
                if (start > d.seekFrom && d.seekFrom > 0 && d.retries < MaxSeekRetries) {
                    // The demuxer landed after the point asked for, so the decoder would not
                    // be settled by the target: go back further.
                    av_frame_unref(d.frame);
                    ++d.retries;
                    const std::int64_t back = std::max<std::int64_t>(start - d.seekFrom, d.preroll) * 2;
                    if (!d.seekDemuxer(std::max<std::int64_t>(0, d.seekFrom - back)))
                        return -2;
                    continue;
                }
                if (start >= 0)
                    d.nextStart = start + count;
                if (start >= 0 && start < d.seekTarget) {
                    const std::int64_t drop = std::min<std::int64_t>(d.seekTarget - start, count);
                    first = int(drop);
                    count -= int(drop);
                }
                if (count <= 0) {
                    av_frame_unref(d.frame);
                    continue;
                }
                d.seekTarget = -1;
                d.nextStart = -1;
            }
            const std::size_t samples = std::size_t(count) * std::size_t(channels);
            const auto fmt = av_get_packed_sample_fmt(AVSampleFormat(d.frame->format));
            const bool wantDouble = d.info.doubleSamples;
            const bool wantFloat = d.info.floatSamples;
            if (wantDouble) {
                if (doubles.size() < samples)
                    doubles.resize(samples);
                if (fmt != AV_SAMPLE_FMT_DBL) {
                    av_frame_unref(d.frame);
                    return -2;
                }
                gatherFrameSamples<double>(d.frame, channels, first, count, doubles.data(), [](double v) { return v; });
                av_frame_unref(d.frame);
                return count;
            }
            if (wantFloat && floats.size() < samples)
                floats.resize(samples);
            if (!wantFloat && ints.size() < samples)
                ints.resize(samples);
            const unsigned scale = d.info.scaleBits;
            switch (fmt) {
            case AV_SAMPLE_FMT_U8:
                if (wantFloat)
                    gatherFrameSamples<std::uint8_t>(d.frame, channels, first, count, floats.data(), [](std::uint8_t v) { return float(int(v) - 128) / 128.0f; });
                else
                    gatherFrameSamples<std::uint8_t>(d.frame, channels, first, count, ints.data(), [scale](std::uint8_t v) { return std::int32_t(std::uint32_t(int(v) - 128) << (scale - 8)); });
                break;
            case AV_SAMPLE_FMT_S16:
                if (wantFloat)
                    gatherFrameSamples<std::int16_t>(d.frame, channels, first, count, floats.data(), [](std::int16_t v) { return float(v) / 32768.0f; });
                else
                    gatherFrameSamples<std::int16_t>(d.frame, channels, first, count, ints.data(), [scale](std::int16_t v) { return scale >= 16 ? std::int32_t(std::uint32_t(std::int32_t(v)) << (scale - 16)) : std::int32_t(v >> (16 - scale)); });
                break;
            case AV_SAMPLE_FMT_S32:
                if (wantFloat)
                    gatherFrameSamples<std::int32_t>(d.frame, channels, first, count, floats.data(), [](std::int32_t v) { return float(double(v) / 2147483648.0); });
                else
                    gatherFrameSamples<std::int32_t>(d.frame, channels, first, count, ints.data(), [scale](std::int32_t v) { return std::int32_t(v >> (32 - scale)); });
                break;
            case AV_SAMPLE_FMT_FLT:
                if (wantFloat)
                    gatherFrameSamples<float>(d.frame, channels, first, count, floats.data(), [](float v) { return v; });
                else
                    gatherFrameSamples<float>(d.frame, channels, first, count, ints.data(), [scale](float v) { return std::int32_t(std::clamp(double(v), -1.0, 1.0 - 1e-9) * double(1ll << (scale - 1))); });
                break;
            case AV_SAMPLE_FMT_DBL:
                if (wantFloat)
                    gatherFrameSamples<double>(d.frame, channels, first, count, floats.data(), [](double v) { return float(v); });
                else
                    gatherFrameSamples<double>(d.frame, channels, first, count, ints.data(), [scale](double v) { return std::int32_t(std::clamp(v, -1.0, 1.0 - 1e-9) * double(1ll << (scale - 1))); });
                break;
            default:
                av_frame_unref(d.frame);
                return -2;
            }
            av_frame_unref(d.frame);
            return count;
        }
        if (result == AVERROR_EOF)
            return 0;
        if (result != AVERROR(EAGAIN))
            return -2;
        if (d.inputDone)
            return 0;
        // Feed the decoder one packet of our stream.
        while (true) {
            result = av_read_frame(d.format, d.packet);
            if (result < 0) {
                d.inputDone = true;
                avcodec_send_packet(d.codec, nullptr);
                break;
            }
            if (d.packet->stream_index != d.streamIndex) {
                av_packet_unref(d.packet);
                continue;
            }
            result = avcodec_send_packet(d.codec, d.packet);
            av_packet_unref(d.packet);
            // A damaged packet is skipped; the decoder resynchronises on the next one.
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA)
                return -2;
            break;
        }
    }
}

bool FfmpegFile::seek(std::int64_t frame)
{
    Impl& d = *m_impl;
    if (frame < 0)
        return false;
    d.retries = 0;
    if (!d.seekDemuxer(std::max<std::int64_t>(0, frame - d.preroll)))
        return false;
    d.seekTarget = frame;
    return true;
}

}  // namespace

}  // namespace Corvelane::Platform
