// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One libavcodec audio decoder fed with packets a parser of our own has cut out, for the
// containers we walk ourselves. Output is interleaved doubles, full scale 1.0, sized from
// what the decoder produced (not from any header: SBR doubles the frames, PS the channels).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class FfmpegPacketDecoder {
public:
    enum class Codec { aac, alac };

    // Status values of decode().
    static constexpr int BadData = -20;
    static constexpr int Failed = -2;

    // Opens the decoder with its configuration bytes (AAC: AudioSpecificConfig; ALAC: the
    // 24-byte configuration, handed over in the 36-byte box form the decoder expects). Empty
    // with a reason when the decoder refuses them or the codec module cannot be loaded. Any
    // thread.
    static std::unique_ptr<FfmpegPacketDecoder> open(Codec codec, const std::vector<std::uint8_t>& config,
                                                     std::uint32_t sampleRate, std::uint32_t channels,
                                                     std::string& error);
    virtual ~FfmpegPacketDecoder() = default;
    FfmpegPacketDecoder(const FfmpegPacketDecoder&) = delete;
    FfmpegPacketDecoder& operator=(const FfmpegPacketDecoder&) = delete;

    // Decodes one packet into `out` (channels() values per frame). Frames produced (0 when
    // the decoder holds them back), BadData for a packet it rejects, Failed otherwise.
    // Decoding thread.
    virtual std::int64_t decode(const std::uint8_t* data, std::size_t size, std::vector<double>& out) = 0;
    // Forgets every earlier packet (after a seek): the next packet decodes as the first
    // would. False when the decoder cannot be set up again.
    virtual bool reset() = 0;

    // The layout of the last decoded packet (the configuration's before the first).
    virtual std::uint32_t channels() const = 0;
    virtual std::uint32_t sampleRate() const = 0;

protected:
    // Made by the codec module (FfmpegModule.h), which holds FFmpeg's state.
    FfmpegPacketDecoder() = default;
};

}  // namespace Corvelane::Platform
