// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every source that carries DSD (one-bit audio). A leaf opens its container and
// hands out raw DSD bytes; this class decides, per output device, how the audio leaves the
// loader: as PCM through our own decimating filters (route 0), packed in PCM words (DoP and
// the vendor containers, routes 1 to 6), or as native DSD in 8-, 16- or 32-bit containers
// (routes 7 to 13). The route number is the base's dsdOutputKind.
//
// Frames: in the native routes a frame is one DSD bit per channel and several frames share a
// container sample (the slot format's framesPerBlock); the planar read then writes one double
// per container sample.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/conversion/DsdOverviewFilter.h"
#include "audio/conversion/DsdToPcmConverter.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/PlayBuffer.h"

namespace Corvelane::Audio {

// The DSD idle pattern, oldest bit most significant.
inline constexpr std::uint8_t DsdIdleByte = 0x96;

// Every byte with its bit order reversed. Any thread.
const std::array<std::uint8_t, 256>& dsdBitReversal();

class DsdAudioFileLoader : public AudioFileLoader {
public:
    using AudioFileLoader::AudioFileLoader;
    ~DsdAudioFileLoader() override;

    std::int32_t typeId() const override { return 5; }
    std::int32_t framesPerDecodedFrame() const override { return std::int32_t(decimationFactor); }
    // Chooses the route for the device and sets it up; false when the DSD-to-PCM filters
    // cannot be set up. Owner's thread, once per load.
    bool prepareConversion() override;
    // Lands on a multiple of 8 frames (so DoP frames keep their pairs); the frame reached or -1.
    std::int64_t seek(std::int64_t frame, bool direct) override;
    std::int64_t readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status) override;
    std::int64_t readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status) override;
    // DSD cannot be served as 24-bit PCM words: always -1.
    std::int64_t readInterleavedInt32(std::int32_t*, std::uint64_t, std::int32_t&) override { return -1; }
    // The native routes whose channels reach the device as they are (no mapping, no copy to a
    // second output) deliver their containers straight into the slot: the track's bytes
    // regrouped into the device's words, which is what composing them as doubles and
    // converting those back gives, without a double per container.
    bool readsConverted(const SampleConverter& converter) override;
    std::int64_t readConverted(const SampleConverter& converter, std::uint8_t* dst, std::uint64_t frames,
                               std::int32_t& status) override;

    // The raw DSD contract of every leaf. Loading thread.
    // Positions the leaf at byte `position` of every channel; the position or -1.
    virtual std::int64_t seekRawDsd(std::int64_t position) = 0;
    // Fills `dst` with up to `bytes` bytes of every channel, interleaved byte by byte (byte k
    // of channel c at k * channels + c); bit order 0 puts the oldest bit in the most
    // significant position, 1 in the least. Bytes per channel delivered, 0 at the end,
    // negative on error. Stops early once abortRequested is set.
    virtual std::int64_t readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder) = 0;

    // DSD bits per channel per delivered frame.
    std::uint32_t decimationFactor = 1;
    // The DSD bit rate per channel (2822400 for DSD64).
    std::uint32_t sourceSampleRate = 0;
    std::int64_t rawSeekByte = 0;
    // Route 0: DSD bytes per channel per PCM frame, the gain after conversion.
    std::uint32_t dsdBytesPerPcmFrame = 1;
    double pcmGain = 1.0;

protected:
    // Composes `units` route units from raw bytes (as readRawDsd gives them for the route)
    // into interleaved doubles, processChannels per sample. Exposed for the pause pattern.
    void m_compose(const std::uint8_t* raw, std::int64_t units, PlayBuffer<double>& block) const;

private:
    struct RouteShape {
        std::uint32_t bytesPerUnit = 1;    // raw bytes per channel per unit
        std::uint32_t framesPerUnit = 1;   // frames delivered per unit
        std::uint32_t samplesPerUnit = 1;  // doubles per output channel per unit
        int bitOrder = 0;
    };
    RouteShape m_shape() const;
    bool m_setUpPcm();
    void m_setUpPacked(std::uint32_t route, std::uint32_t rate, std::uint32_t decimation, std::uint16_t validBits);
    void m_setUpNative(std::uint32_t route);
    void m_buildPauseBuffer();
    template <typename Write>
    std::int64_t m_readRoute(std::uint64_t frames, std::int32_t& status, Write write);
    // Up to `frames` frames of the route's raw units into m_raw (a last partial unit filled
    // with the idle pattern); the whole units read, 0 at the end.
    std::int64_t m_readUnits(std::uint64_t frames, std::int32_t& status);
    PlayBuffer<std::uint8_t> m_raw;
    template <typename Write>
    std::int64_t m_readPcm(std::uint64_t frames, std::int32_t& status, Write write);

    // Feeds the overview from raw DSD delivered in routes 1 to 13 (in the route's bit order),
    // through a filter of its own at 176.4 kHz.
    void m_updateWaveform(const std::uint8_t* raw, std::int64_t bytesPerChannel);
    // The track's frames at the overview's rate, and the frames each of its picks stands for.
    std::int64_t m_waveformFrames() const;
    std::uint32_t m_waveformStride() const;

    std::unique_ptr<DsdToPcmConverter> m_pcmConverter;
    std::unique_ptr<DsdOverviewFilter> m_waveformFilter;
    PlayBuffer<double> m_waveformPcm;
    std::int64_t m_waveformPosition = 0;
    std::int64_t m_waveformBucket = -1;
    PlayBuffer<std::uint8_t> m_rawBuffer;
    PlayBuffer<double> m_pcmBuffer;
    PlayBuffer<double> m_block;
    // Route 0: converted frames not yet delivered, the delay still to drop, the frame the
    // next delivered one has, and whether the filters' tail was flushed at the end.
    PlayBuffer<double> m_pending;
    std::size_t m_pendingAt = 0;
    std::uint32_t m_pcmDelayFrames = 0;
    std::int64_t m_pcmPosition = 0;
    bool m_flushed = false;
};

}  // namespace Corvelane::Audio
