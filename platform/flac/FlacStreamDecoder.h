// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libFLAC's stream decoder over a local file or a byte source, native FLAC or Ogg FLAC.
// Decoded blocks and the stream information reach the owner through a sink.

#include <cstdint>
#include <memory>
#include <optional>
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
    // At the end of a native FLAC byte source: asks the source for its bytes past the end it
    // gave, from the end of the last frame decoded whole, and goes on decoding from there.
    // False when the source has none (a file, a stream that cannot go on, no frame yet).
    bool continuePastEnd();
    // Reads every frame from here to the end of the stream without restoring its samples and
    // answers how many samples they hold; nothing when the stream cannot be read to its end.
    // The decoder is then at the end: a seek goes on from there.
    std::optional<std::uint64_t> countSamplesToEnd();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether the stream information's sample count is more than `fileBytes` of FLAC could hold:
// even digital silence takes a frame header, a subframe per channel and a checksum for at
// most `maxBlockSize` samples, so no true count passes this bound. A count past it (a damaged
// or hand-made header) is no length to trust. A count of 0 (unknown) never is.
bool flacLengthBeyondFile(std::uint64_t totalSamples, std::uint32_t channels, std::uint32_t maxBlockSize,
                          std::uint64_t fileBytes);

// The number of samples the file's frames really hold, counted frame by frame; nothing when
// the file cannot be read to its end.
std::optional<std::uint64_t> countFlacSamples(const std::string& path, bool ogg);

// The number of samples a native FLAC file's frames hold, read from its last frame alone:
// the frame's number (or first sample) and block size, once its header's CRC-8 and the
// frame's CRC-16 up to the end of the file (an ID3v1 tag aside) hold. Nothing when the file
// does not end in such a frame (cut short, or trailing bytes of another kind). Reads the
// file's head and at most a few hundred KiB of its end.
std::optional<std::uint64_t> flacSamplesByLastFrame(const std::string& path);

}  // namespace Corvelane::Platform
