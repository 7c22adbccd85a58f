// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A track's loader from the loader family, as the output engine drives it.

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"

#include <memory>

namespace Corvelane::Audio {

// Declares the adapter that puts one shared AudioFileLoader behind the engine's SlotLoader
// interface. The loader and the relay are only declared here, so code using this header does not
// need the loader's definition. Settings made through the adapter are stored in the loader itself,
// where everyone sharing it sees them. Conversion, processing and loading are separate steps that
// the engine calls, and stopTask() ends a loading task.
class AudioFileLoader;

class AudioFileSlotLoader final : public SlotLoader {
public:
    // The loader must not be null, as it is used at once: its progress listener is replaced by
    // this object's relay.
    explicit AudioFileSlotLoader(std::shared_ptr<AudioFileLoader> loader);
    ~AudioFileSlotLoader() override;

    // The engine's factory: the family's own factory, fitted to the device. Any thread.
    static SlotLoaderFactory factory();

    // The reference is good only while this adapter, or another owner, keeps the loader alive.
    AudioFileLoader& loader() { return *m_loader; }

    std::string location() const override;
    bool prepareConversion() override;
    StreamFormat& outputFormat() override;
    StreamFormat currentOutputFormat() override;
    std::uint32_t outputRate() const override;
    void setOutputRate(std::uint32_t rate) override;
    std::uint32_t outputBits() const override;
    void setOutputBits(std::uint32_t bits) override;
    std::uint32_t outputChannels() const override;
    std::uint32_t sourceRate() const override;
    std::uint32_t sourceValidBits() const override;
    std::uint32_t decodedRate() const override;
    Rates rates() const override;
    int outputEncoding() const override;
    bool processingAllowed() const override;
    bool lengthUnknown() const override;
    bool convertsRate() const override;
    void setFormatImposed(bool imposed) override;
    bool formatImposed() const override;
    void setFloatDelivery(bool enabled) override;
    void requestWaveform() override;
    std::shared_ptr<const WaveformTable> waveform() const override;
    std::span<const std::uint8_t> pauseBuffer() const override;
    int prepareProcessing(bool allowVersion3) override;
    void takeOverChain(SlotLoader& previous) override;
    void setGainDb(double dB) override;
    double gainDb() const override;
    bool polarityInverted() const override;
    int startLoading(TrackSlot& slot, int slotIndex, std::uint64_t capacityBytes) override;
    int startLoadingTask(std::int64_t sourceFrame, std::int64_t outputFrame, TrackSlot& slot, int slotIndex,
                         std::uint64_t capacityBytes) override;
    // Final for this loader: nothing here clears the abort request again.
    void stopTask() override;
    void releaseBlock() override;
    void setHandOver(bool value) override;
    void setHold(bool value) override;
    void release() override;

    // PCM to DSD.
    bool hasDsdModulator() const override;
    bool isMqa() const override;

    // An empty function switches the reports off.
    void setLengthListener(std::function<void(int slot)> listener) override;

private:
    // Nested and private, so the listener plumbing stays out of the interface.
    class LengthRelay;
    std::shared_ptr<AudioFileLoader> m_loader;
    // Held here: the loader only reaches it weakly.
    std::shared_ptr<LengthRelay> m_lengthRelay;
};

}  // namespace Corvelane::Audio
