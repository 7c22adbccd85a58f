// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libFLAC's stream decoder over a local file or a byte source, native FLAC or Ogg FLAC.
// Decoded blocks and the stream information reach the owner through a sink.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteSource.h"

namespace Corvelane::Platform {

class FlacStreamDecoder {
public:
    struct StreamInfo {
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        std::uint32_t bitsPerSample = 0;
        std::uint64_t totalSamples = 0;
        std::uint32_t maxBlockSize = 0;
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void onStreamInfo(const StreamInfo& info) = 0;
        // One decoded block: `channels` arrays of `samples` right-justified integers.
        // Returns false to abort decoding.
        virtual bool onBlock(const std::int32_t* const* buffers, std::uint32_t samples, std::uint32_t channels,
                             std::uint32_t bitsPerSample, std::uint64_t firstSample) = 0;
        // With tags asked for: one "NAME=value" entry of the Vorbis comment block.
        virtual void onComment(const std::string& entry) { (void)entry; }
        // With tags asked for: one picture block, its picture type and its image bytes.
        virtual void onPicture(std::uint32_t type, const std::uint8_t* data, std::size_t size)
        {
            (void)type, (void)data, (void)size;
        }
    };

    explicit FlacStreamDecoder(Sink& sink);
    ~FlacStreamDecoder();
    FlacStreamDecoder(const FlacStreamDecoder&) = delete;
    FlacStreamDecoder& operator=(const FlacStreamDecoder&) = delete;

    // 0 on success, else libFLAC's initialisation status.
    int initFile(const std::string& path, bool ogg);
    // As initFile, reading `source` from its current position; a source without `seek`
    // decodes straight through and cannot seek. With `withTags` the Vorbis comments and
    // pictures reach the sink as well.
    int initStream(ByteSource source, bool ogg, bool withTags);
    bool processMetadata();
    // Decodes the next block or metadata block; false at the end of the stream and when the
    // decoder cannot go on (a failed read included).
    bool processSingle();
    bool seekAbsolute(std::uint64_t sample);
    bool endOfStream() const;
    int state() const;
    std::string stateName() const;
    // The decoder lost its footing after a failed seek; the next seek or a flush recovers it.
    bool needsFlush() const;
    bool flush();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
