// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the output engine needs of a track's loader: its fitted output format, the start and
// stop of its loading task on a slot, and its free-block counter. The loader family
// implements it; tests use a generated source.

#include "audio/output/StreamFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Audio {

struct TrackSlot;

// The overview of a track's levels: kWaveformColumns {min, max} pairs across the track, filled
// by the loading task as it converts; both start at 0.
inline constexpr std::size_t kWaveformColumns = 10000;
using WaveformTable = std::vector<std::pair<double, double>>;

class SlotLoader {
public:
    virtual ~SlotLoader() = default;

    virtual std::string location() const = 0;
    // Fits the output to the loader's device: PCM, DSD over PCM or native DSD. False when
    // the source cannot be played there. Main thread.
    virtual bool prepareConversion() = 0;

    // The format the slot buffer receives; the engine may rewrite it before loading starts.
    // Owner's thread. Once loading runs, a stream's task may change its rate: other threads
    // read it with currentOutputFormat().
    virtual StreamFormat& outputFormat() = 0;
    // A copy of the format as it stands, read whole while the loading task may change its
    // rate. Loaders whose format stays as set before loading copy outputFormat(). Any thread
    // but the real-time one (the copy may wait for the task's brief change).
    virtual StreamFormat currentOutputFormat() { return outputFormat(); }
    // Frames per second delivered (for DSD the bit rate per channel).
    virtual std::uint32_t outputRate() const = 0;
    // Sets the delivered rate (the rate converter's target).
    virtual void setOutputRate(std::uint32_t rate) = 0;
    // Bit depth the device runs at for this source.
    virtual std::uint32_t outputBits() const = 0;
    virtual void setOutputBits(std::uint32_t bits) = 0;
    virtual std::uint32_t outputChannels() const = 0;
    // The source file's own rate and valid bits.
    virtual std::uint32_t sourceRate() const = 0;
    virtual std::uint32_t sourceValidBits() const = 0;
    // Rate of the decoded frames before conversion.
    virtual std::uint32_t decodedRate() const = 0;
    // The three rates above read at one moment: a stream that goes on at another rate while
    // it plays changes them together, and a reader taking them one by one could show the
    // old source rate beside the new output rate. Loaders whose rates stay as set before
    // loading keep the three reads. Any thread.
    struct Rates {
        std::uint32_t source = 0;
        std::uint32_t decoded = 0;
        std::uint32_t output = 0;
    };
    virtual Rates rates() const { return {sourceRate(), decodedRate(), outputRate()}; }
    // 0 PCM, else the DSD transport the output carries.
    virtual int outputEncoding() const = 0;
    virtual bool processingAllowed() const = 0;
    virtual bool lengthUnknown() const = 0;
    virtual bool convertsRate() const = 0;
    // The engine imposes the device's running format (integer mode).
    virtual void setFormatImposed(bool imposed) = 0;
    virtual bool formatImposed() const = 0;
    // The engine processes the samples and wants 64-bit floats.
    virtual void setFloatDelivery(bool enabled) = 0;
    // One I/O buffer of idle frames in the output format (non-PCM encodings); may be empty.
    virtual std::span<const std::uint8_t> pauseBuffer() const = 0;

    // Builds the conversion chain: 0 or a failure status. Main thread.
    virtual int prepareProcessing(bool allowVersion3) = 0;
    // Continues `previous`'s conversion chain (converters, effects, modulator) without a seam.
    virtual void takeOverChain(SlotLoader& previous) = 0;
    // Sets ReplayGain or a safety attenuation in dB.
    virtual void setGainDb(double dB) = 0;
    // The gain set last, in dB, and whether the samples leave with their polarity inverted
    // (by the device's setting, the track's comment, or both cancelling out).
    virtual double gainDb() const { return 0.0; }
    virtual bool polarityInverted() const { return false; }
    virtual bool hasDsdModulator() const { return false; }
    // The source carries an MQA stream (found when its conversion was prepared).
    virtual bool isMqa() const { return false; }

    // Starts filling `slot` from the loader's current position: 0 or a failure status.
    // Main thread.
    virtual int startLoading(TrackSlot& slot, int slotIndex, std::uint64_t capacityBytes) = 0;
    // Starts filling `slot` at a source frame, the slot's content beginning at `outputFrame`.
    virtual int startLoadingTask(std::int64_t sourceFrame, std::int64_t outputFrame, TrackSlot& slot,
                                 int slotIndex, std::uint64_t capacityBytes) = 0;
    // Aborts the loading task: pins the free-block counter, interrupts a blocked read and
    // waits for the task to end. Main thread.
    virtual void stopTask() = 0;
    // Adds one block to the free-block counter so a held task continues. Any thread.
    virtual void releaseBlock() = 0;
    // The hand-over flag: the task continues into the next track's chain.
    virtual void setHandOver(bool value) = 0;
    virtual void setHold(bool value) = 0;
    // Frees what the loader holds; its task has ended. Main thread.
    virtual void release() = 0;

    // `listener` hears, on the main thread, the index of the slot whose loading reached the
    // track's end: the slot's frame count is final then (a track cut short, a stream of no
    // stated length). Replaces the listener before. Main thread.
    virtual void setLengthListener(std::function<void(int slot)> /*listener*/) {}

    // Asks the loading to fill a waveform table of zeros; before the conversion is prepared,
    // which sets up what a DSD source needs for it. Main thread.
    virtual void requestWaveform() {}
    // The table being filled; null when none was asked for. Any thread: the loading writes
    // into it while others read it, as a display of progress does.
    virtual std::shared_ptr<const WaveformTable> waveform() const { return nullptr; }
};

}  // namespace Corvelane::Audio
