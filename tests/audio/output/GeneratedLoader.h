// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loader that generates its frames: a pseudo-random pattern per track, frame and channel,
// written straight into the slot in the slot's format. Loading is synchronous; in manual mode
// the test hands out frames itself to play a slow source.

#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/HalIoProcOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio::Testing {

// The bytes of `count` frames of track `track` from `first`, in `format`.
inline std::vector<std::uint8_t> patternBytes(std::uint32_t track, std::int64_t first, std::int64_t count,
                                              const StreamFormat& format)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * format.blockAlign);
    const std::uint32_t channels = format.channels ? format.channels : 1;
    const std::uint32_t sampleBytes = format.blockAlign / channels;
    for (std::int64_t f = 0; f < count; ++f) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::uint64_t x = (static_cast<std::uint64_t>(track) << 48) ^ (static_cast<std::uint64_t>(first + f) << 8) ^ c;
            x = (x ^ (x >> 31)) * 0x9E3779B97F4A7C15ull;
            x ^= x >> 29;
            std::uint8_t* out = bytes.data() + (static_cast<std::size_t>(f) * channels + c) * sampleBytes;
            if (format.isFloat() && sampleBytes == 4) {
                // A finite value in -1..1.
                const float value = static_cast<float>(static_cast<std::int32_t>(x) / 2147483648.0);
                std::memcpy(out, &value, 4);
            } else if (format.isFloat() && sampleBytes == 8) {
                const double value = static_cast<std::int32_t>(x) / 2147483648.0;
                std::memcpy(out, &value, 8);
            } else {
                for (std::uint32_t b = 0; b < sampleBytes; ++b)
                    out[b] = static_cast<std::uint8_t>(x >> (8 * b)) | 1u;  // never all-zero samples
            }
        }
    }
    return bytes;
}

class GeneratedLoader final : public SlotLoader {
public:
    GeneratedLoader(std::uint32_t track, std::int64_t frames, std::uint32_t rate, std::uint16_t validBits, bool isFloat,
                    AudioDeviceDescription device, std::uint32_t channels = 2)
        : m_track(track), m_frames(frames), m_rate(rate), m_validBits(validBits), m_float(isFloat),
          m_device(std::move(device)), m_channels(channels)
    {
    }

    // Manual mode: startLoading delivers only what deliver() hands out.
    bool manual = false;
    int prepareResult = 0;
    bool conversionFails = false;
    // Reading fails at this source frame, as a damaged or truncated file's does: the slot
    // ends there, marked failed. Negative: never.
    std::int64_t failAt = -1;
    // From this source frame on the track is at `rateChangeTo` (a stream whose later part was
    // encoded at another rate): the slot is asked whether it follows, and marked where it does,
    // as a real loader's run does. Negative: never.
    std::int64_t rateChangeAt = -1;
    std::uint32_t rateChangeTo = 0;
    // What the slot answered; empty until it was asked.
    std::optional<bool> rateFollowed;

    std::string location() const override { return "generated://" + std::to_string(m_track); }
    bool prepareConversion() override
    {
        if (conversionFails)
            return false;
        if (m_validBits == 1) {
            // Native DSD: the device's one-bit format at our rate, whatever was imposed.
            for (const auto& f : m_device.streams.at(0).virtualFormats)
                if (f.isNativeDsd() && f.sampleRate == m_rate) {
                    m_format = f;
                    return true;
                }
            return false;
        }
        if (m_imposed)
            return true;
        // Fit to the device: the first format of the stream at the rate with our valid bits.
        for (const auto& f : m_device.streams.at(0).virtualFormats) {
            if (f.sampleRate == m_rate && f.validBits == m_validBits && f.isFloat() == m_float) {
                m_format = f;
                m_format.channels = static_cast<std::uint16_t>(m_channels);
                m_format.blockAlign = static_cast<std::uint16_t>(f.blockAlign / f.channels * m_channels);
                return true;
            }
        }
        m_format = StreamFormat::makePcm(m_rate, static_cast<std::uint16_t>(m_channels), m_float ? 32 : 32, m_validBits,
                                         m_float, 0);
        return true;
    }
    StreamFormat& outputFormat() override { return m_format; }
    std::uint32_t outputRate() const override { return m_rate; }
    void setOutputRate(std::uint32_t rate) override { m_rate = rate; }
    std::uint32_t outputBits() const override { return m_outputBits ? m_outputBits : m_validBits; }
    void setOutputBits(std::uint32_t bits) override { m_outputBits = bits; }
    std::uint32_t outputChannels() const override { return m_channels; }
    std::uint32_t sourceRate() const override { return m_rate; }
    std::uint32_t sourceValidBits() const override { return m_validBits; }
    std::uint32_t decodedRate() const override { return m_rate; }
    // Once set, the combined read of the rates answers these, as a stream gone on at another
    // rate would, while each rate's own read keeps the generated track's. Main thread.
    std::optional<Rates> movedRates;
    Rates rates() const override { return movedRates ? *movedRates : Rates{m_rate, m_rate, m_rate}; }
    // Native DSD goes out as the device's containers (an encoding whose idle byte is 0xA5).
    int outputEncoding() const override { return m_validBits == 1 ? 12 : 0; }
    bool processingAllowed() const override { return true; }
    bool lengthUnknown() const override { return false; }
    bool convertsRate() const override { return false; }
    void setFormatImposed(bool imposed) override { m_imposed = imposed; }
    bool formatImposed() const override { return m_imposed; }
    void setFloatDelivery(bool) override {}
    std::span<const std::uint8_t> pauseBuffer() const override { return {}; }
    int prepareProcessing(bool) override { return prepareResult; }
    void takeOverChain(SlotLoader&) override {}
    void setGainDb(double) override {}

    int startLoading(TrackSlot& slot, int, std::uint64_t capacityBytes) override
    {
        return startLoadingTask(0, 0, slot, 0, capacityBytes);
    }
    int startLoadingTask(std::int64_t sourceFrame, std::int64_t outputFrame, TrackSlot& slot, int,
                         std::uint64_t capacityBytes) override
    {
        m_slot = &slot;
        m_first = sourceFrame;
        const std::int64_t capacity = static_cast<std::int64_t>(capacityBytes / m_format.blockAlign) * unit();
        std::int64_t expected = std::min(m_frames - sourceFrame, capacity);
        m_failing = failAt >= 0 && sourceFrame + expected > failAt;
        if (m_failing)
            expected = std::max<std::int64_t>(failAt - sourceFrame, 0);
        slot.firstFrame = outputFrame;
        slot.framesExpected.store(expected);
        slot.framesLoaded.store(0);
        slot.state.store(SlotLoadingBit);
        slot.resumeSourceFrame = sourceFrame + expected;
        slot.resumeOutputFrame = outputFrame + expected;
        if (!manual)
            deliver(expected);
        return 0;
    }
    // Writes `count` more frames into the slot being loaded (whole blocks for DSD).
    void deliver(std::int64_t count)
    {
        TrackSlot& slot = *m_slot;
        const std::int64_t loaded = slot.framesLoaded.load();
        count = std::min(count, slot.framesExpected.load() - loaded);
        const std::int64_t change = rateChangeAt - m_first;
        if (change >= loaded && change < loaded + count && !rateFollowed) {
            rateFollowed = slot.followsRate && slot.followsRate(rateChangeTo);
            if (*rateFollowed) {
                slot.rateChangeRate.store(rateChangeTo);
                slot.rateChangeFrame.store(change, std::memory_order_release);
            }
        }
        const auto bytes = this->bytes(m_first + loaded, count);
        std::memcpy(slot.buffer + static_cast<std::size_t>(loaded / unit()) * m_format.blockAlign, bytes.data(),
                    bytes.size());
        slot.framesLoaded.store(loaded + count, std::memory_order_release);
        if (loaded + count >= slot.framesExpected.load())
            slot.state.store(m_failing ? SlotEndOfTrack | SlotSourceFailed
                                       : m_first + loaded + count >= m_frames ? SlotEndOfTrack : 0);
    }
    void stopTask() override {}
    void releaseBlock() override {}
    void setHandOver(bool) override {}
    void setHold(bool) override {}
    void release() override {}
    // A table marked with the track's number, so a test can tell whose table it holds.
    void requestWaveform() override
    {
        auto table = std::make_shared<WaveformTable>(kWaveformColumns);
        (*table)[0] = {-static_cast<double>(m_track), static_cast<double>(m_track)};
        m_waveform = std::move(table);
    }
    std::shared_ptr<const WaveformTable> waveform() const override { return m_waveform; }

    // The bytes of frames [first, first + count); DSD frames are counted in one-bit samples.
    std::vector<std::uint8_t> bytes(std::int64_t first, std::int64_t count) const
    {
        return patternBytes(m_track, first / unit(), count / unit(), m_format);
    }
    std::int64_t unit() const { return m_format.framesPerBlock ? m_format.framesPerBlock : 1; }
    const StreamFormat& format() const { return m_format; }
    std::int64_t totalFrames() const { return m_frames; }

private:
    std::uint32_t m_track;
    std::int64_t m_frames;
    std::uint32_t m_rate;
    std::uint16_t m_validBits;
    bool m_float;
    AudioDeviceDescription m_device;
    std::uint32_t m_channels;
    StreamFormat m_format;
    std::uint32_t m_outputBits = 0;
    bool m_imposed = false;
    TrackSlot* m_slot = nullptr;
    std::int64_t m_first = 0;
    bool m_failing = false;
    std::shared_ptr<const WaveformTable> m_waveform;
};

// Opens the device `uid` on `output` and takes it: the acquisition's status, or -1 when the
// device could not be opened.
inline int openAndAcquire(HalIoProcOutput& output, const std::string& uid)
{
    bool opened = false;
    output.openDevice(uid, "", [&](bool ok, const std::string&) { opened = ok; });
    int status = -1;
    if (opened)
        output.acquireDevice([&](int s) { status = s; });
    return status;
}

}  // namespace Corvelane::Audio::Testing
