// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every audio source. A source is made by the factory for one location and one
// output device, opened and fitted to the device, given its conversion chain, then driven by
// a loading task that decodes, converts and fills one play slot of the output engine.
//
// Sources are always owned through std::shared_ptr (made by the factory) and are neither
// copied nor moved. The fields are the source's state shared with the output engine, which
// reads and hands on parts of it (the chain, the continuation) between tracks.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/conversion/RateConverter.h"
#include "audio/conversion/SampleConverter.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/StreamFormat.h"
#include "audio/source/LoaderProgressListener.h"
#include "audio/source/LoadingContinuation.h"
#include "audio/source/TrackSourceInfo.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Audio {

class AudioFileLoader;
class AudioDSDUpsampler;

// A bit rate in bit/s as the kbit/s a source reports: the nearest multiple of 8 kbit/s
// (halves up); 0 for 1000 bit/s and less. Any thread.
std::uint32_t reportedKbitRate(double bitsPerSecond);

// Read status values of the read operations.
inline constexpr std::int32_t ReadStatusEnd = 0x80;
inline constexpr std::int32_t ReadStatusError = -2;

// State bits of a play slot.
inline constexpr std::uint32_t SlotComplete = 0x1;
inline constexpr std::uint32_t SlotLoading = 0x2;
inline constexpr std::uint32_t SlotFailed = 0x4;

// Extra room behind a slot's nominal capacity, so a block that overshoots the budget still
// lands inside the slot memory.
inline constexpr std::uint64_t SlotSlackBytes = 92160000;

// The slot fields a loading run works on, owned by the output engine's TrackSlot.
struct SlotTarget {
    std::uint8_t** buffer = nullptr;
    std::uint64_t* bufferSize = nullptr;
    std::uint64_t capacity = 0;
    std::atomic<std::int64_t>* targetFrames = nullptr;
    std::atomic<std::int64_t>* loadedFrames = nullptr;
    std::atomic<std::uint32_t>* state = nullptr;
    std::int64_t* readPositionOut = nullptr;
    std::int64_t* endFrameOut = nullptr;
    int slot = 0;
    // Where a change of rate inside the slot is marked, and whether the output follows one.
    std::atomic<std::int64_t>* rateChangeFrame = nullptr;
    std::atomic<std::uint32_t>* rateChangeRate = nullptr;
    std::function<bool(std::uint32_t rate)> followsRate;
};

// The continuation permits of one source: a counting semaphore whose count can be pinned at
// the largest int so no wait ever blocks again.
struct ContinuationPermits {
    std::mutex mutex;
    std::condition_variable condition;
    std::int32_t count = 0;
};

// One block of page-aligned doubles, unmapped with the chain.
using SampleBlock = double*;

// The processing chain; shared between consecutive sources of one gapless run.
struct ProcessingChain {
    std::vector<SampleBlock> decodeBuffers;
    std::vector<SampleBlock> processBuffers;
    std::vector<SampleBlock> deviceBuffers;
    std::vector<SampleBlock> convertedBuffers;
    std::vector<SampleBlock> outputBuffers;
    std::uint64_t convertedCapacity = 0;
    std::uint64_t decodeCapacity = 0;
    std::uint64_t processCapacity = 0;
    std::uint8_t* interleavedBuffer = nullptr;
    std::uint64_t interleavedBytes = 0;
    std::vector<std::shared_ptr<RateConverter>> converters;
    // Frames fed to and taken from the rate converters since they were last cleared; their
    // difference (at the output rate) is what the converters still hold.
    std::int64_t fedFrames = 0;
    std::int64_t producedFrames = 0;
    // Every buffer still holds the zeros of its allocation.
    bool silent = true;
    // From this index on no process buffer was ever written: those doubles still read as the
    // zeros of their mapping, and clearing them would only map their pages in (a short track's
    // 5-s DSD block is megabytes, nearly all of it never used).
    std::uint64_t processWrittenTo = 0;
    void noteProcessWrite(std::uint64_t endFrame, std::uint64_t unit)
    {
        processWrittenTo = std::max(processWrittenTo, (endFrame + unit - 1) / unit);
    }
    // The blocks mapped for this chain (every block of its lists and the interleaved buffer)
    // and their sizes in whole pages; unmapped with it, so that none of them outlives the
    // chain in the allocator's heap.
    std::vector<std::pair<void*, std::size_t>> mappedBlocks;
    // Zero-filled pages for `bytes`, kept in mappedBlocks; null on failure.
    void* mapBlock(std::size_t bytes);
    // Gives the pages of the mapped blocks back to the system, keeping the addresses: they read
    // as zeros again. For a chain whose blocks hold nothing anyone still reads.
    void releasePages();
    ~ProcessingChain();
};

class AudioFileLoader : public std::enable_shared_from_this<AudioFileLoader> {
public:
    AudioFileLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                    bool endlessStream);
    virtual ~AudioFileLoader();
    AudioFileLoader(const AudioFileLoader&) = delete;
    AudioFileLoader& operator=(const AudioFileLoader&) = delete;

    // The factory: picks the source by scheme, extension or content type, fits it to the
    // device and opens it. Empty when nothing fits or it does not open; never throws.
    // Any thread (blocks while a stream is sniffed or opened).
    static std::shared_ptr<AudioFileLoader> create(const std::string& location, int maxChannels,
                                                   const AudioDeviceDescription& device,
                                                   const std::string& mimeType, const std::string& postData);

    // Source kind: 0 platform file reader, 3 Monkey's Audio, 6 FLAC, 7 WavPack, 8 raw PCM, ...
    virtual std::int32_t typeId() const = 0;
    virtual std::int32_t framesPerDecodedFrame() const { return 1; }
    virtual bool open(const std::string& location) = 0;
    // Stops loading and frees the chain. Safe to call repeatedly. Owner's thread.
    virtual void close();
    virtual void release();
    virtual std::vector<Data::TrackSourceInfo> containedTracks() { return {}; }
    virtual std::vector<std::string> referencedFiles() { return {}; }
    virtual std::string formatName() const;
    virtual Data::TrackSourceInfo trackSourceInfo() const;
    virtual void applyTrackSourceInfo(const Data::TrackSourceInfo& info);
    virtual bool prepareConversion();
    // Wakes a read blocked on the network so close() can proceed. Any thread.
    virtual void interruptRead() {}
    // Positions the source at a decoded frame; the frame reached or -1. Loading thread.
    virtual std::int64_t seek(std::int64_t frame, bool direct) = 0;
    // Reads up to `frames` frames as doubles, source channel i into buffer channelMap[i];
    // the buffers are zero-filled first. Frames read; status 0x80 at the end of the data,
    // negative on error. Loading thread.
    virtual std::int64_t readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status) = 0;
    // The same frames as interleaved floats, processChannels values per frame.
    virtual std::int64_t readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status) = 0;
    // The same frames as interleaved 24-bit values in 32-bit words (full scale 2^23).
    virtual std::int64_t readInterleavedInt32(std::int32_t* dst, std::uint64_t frames, std::int32_t& status) = 0;
    // Whether readConverted can serve `converter` now: a source decoding integers, whose
    // channels go to the slot as they are. Loading thread.
    virtual bool readsConverted(const SampleConverter& converter) { (void)converter; return false; }
    // The same frames written straight into slot memory through the converter's integer
    // kernel: the bytes readPlanar and the converter would give, without the doubles. Only
    // after readsConverted said yes. Loading thread.
    virtual std::int64_t readConverted(const SampleConverter& converter, std::uint8_t* dst, std::uint64_t frames,
                                       std::int32_t& status)
    {
        (void)converter, (void)dst, (void)frames;
        status = ReadStatusError;
        return -1;
    }

    // Opens the source and fits it to `device`. Owner's thread, once.
    bool openForDevice();
    // Not MQA: no MQA decoder exists on this platform, so every source plays as PCM.
    void setupMqa(bool forceProbe);
    void setGainDb(double dB);
    // Builds the conversion chain: 0, or -1 on an allocation or converter failure. Throws
    // std::runtime_error when the slot format cannot be written.
    std::int32_t prepareProcessing(const void* effectsHost, bool allowVersion3);

    // Loading entry points (owner's thread): 0 queued, -1 allocation or seek failure,
    // -2 unusable formats.
    std::int32_t startLoading(const SlotTarget& slot);
    std::int32_t startLoadingTask(std::uint64_t requestedFrame, std::int64_t baseFrame, const SlotTarget& slot);
    // The next track continues (true) or does not continue this source's chain. Any thread.
    void setHold(bool value);
    // Synchronous read for analysis: interleaved 32-bit integers at the output rate.
    std::int64_t readIntegerFrames(std::int32_t* values, std::int64_t frames, int* status);

    // Hands this source's chain to `next`, which continues it without a seam. Owner's thread.
    void handChainTo(AudioFileLoader& next);

    // The rates a stream's loading run may change part-way, and the slot format that carries
    // the output rate, read together: a reader never sees a new rate with the old format.
    struct Rates {
        std::uint32_t sampleRate = 0;
        std::uint32_t nativeSampleRate = 0;
        std::uint32_t processingRate = 0;
        std::uint32_t outputRate = 0;
        StreamFormat outputFormat;
    };
    // What the fields below hold now, for threads other than the loading task's (the output
    // engine's, the controller's). Any thread.
    Rates rates() const;
    // Sets the rate the slot receives (the device's), as the engine chooses it. Owner's
    // thread, before loading.
    void setOutputRate(std::uint32_t rate);

    // --- state -------------------------------------------------------------------------
    // sampleRate, nativeSampleRate, processingRate, outputRate and outputFormat are set by
    // the owner before loading and, while a run goes, changed only by its task under the
    // rates' lock (a stream going on at another rate); other threads read them by rates().
    std::string location;
    std::uint32_t sampleRate = 0;
    std::uint32_t processingRate = 0;
    std::uint32_t outputRate = 0;
    std::uint32_t nativeSampleRate = 0;
    std::uint32_t deliveryRate = 0;
    std::int64_t totalFrames = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    std::int64_t readPosition = 0;
    std::shared_ptr<Tags::TrackFileInfo> fileInfo;
    AudioDeviceDescription device;
    StreamFormat outputFormat = StreamFormat::makePcm(44100, 2, 16, 16, false, 0);
    std::uint64_t channelMask = 3;
    std::shared_future<void> taskFinished;
    ContinuationPermits bufferSemaphore;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t outputBits = 16;
    std::uint32_t slotBits = 24;
    std::uint32_t bitRate = 0;
    std::uint32_t channels = 2;
    std::uint32_t deviceChannels = 2;
    std::uint32_t processChannels = 2;
    std::uint32_t outputChannels = 2;
    std::uint32_t decodedChannels = 2;
    std::vector<std::int32_t> channelMap;
    std::atomic<bool> abortRequested{false};
    bool integerOutput = false;
    bool polarityInverted = false;
    bool rangeSet = false;
    bool needsReset = false;
    std::atomic<bool> hold{false};
    bool needsRelease = true;
    std::string postData;
    std::uint32_t dsdOutputKind = 0;
    // One I/O buffer of idle frames in the slot format, for DSD carried in the output (the
    // silence of a paused DSD stream is a bit pattern, not zeros).
    std::vector<std::uint8_t> pauseBuffer;
    double gain = 1.0;
    bool gainEnabled = false;
    bool waveformRequested = false;
    std::shared_ptr<std::vector<std::pair<double, double>>> waveform;
    bool unknownLength = false;
    bool endlessStream = false;
    std::weak_ptr<LoaderProgressListener> progressListener;
    double gainDb = 0;
    bool mqaDetected = false;
    std::uint32_t mqaKind = 0;
    std::uint32_t mqaMasterRate = 0;
    std::uint32_t mqaBits = 0;
    bool preview = false;
    bool processingEnabled = true;
    bool floatPipeline = false;
    std::optional<std::int64_t> iTunesPersistentID;

    // A stream whose rate changes part-way (segments encoded at another rate). The loading
    // task sets the question for its run: asked with the new rate, true when the output
    // follows it, and the frames from there on are delivered at that rate; false (or none)
    // and they are converted to the rate delivered so far. Loading thread.
    using RateChangeQuestion = std::function<bool(std::uint32_t rate)>;
    std::shared_ptr<const RateChangeQuestion> followsRateChange;
    // Set by a read that delivered frames at a new rate it was allowed to follow: the frame of
    // its output where they begin (-1: none) and the rate. The reader clears it. Loading thread.
    std::int64_t rateChangeAt = -1;
    std::uint32_t rateChangeTo = 0;
    // The source's own rate from there on, where it is not the delivered one (0: unchanged).
    std::uint32_t rateChangeNative = 0;

    // The conversion chain (shared with the next source of a gapless run).
    std::int32_t converterKind = 3;
    bool useAudioUnits = false;
    bool rateConversion = false;
    std::shared_ptr<ProcessingChain> chain;
    std::shared_ptr<SampleConverter> outputConverter;
    std::int64_t converterLatency = 0;
    std::int64_t effectsLatency = 0;
    LoadingContinuation continuation;

    // PCM to DSD for a DSD device whose settings ask for it (set up by prepareConversion), and
    // the output frames it still holds back (its converters' delay).
    std::shared_ptr<AudioDSDUpsampler> dsdUpsampler;
    std::int64_t upsamplerLatency = 0;

    // Frames per double of the decode buffers: one, but in native DSD, where a container
    // sample holds several one-bit frames. Any thread, after prepareConversion.
    std::uint32_t framesPerSample() const
    {
        return outputFormat.isNativeDsd() && outputFormat.framesPerBlock > 1 ? outputFormat.framesPerBlock : 1;
    }

    // The shown form of the location: streams keep scheme, host and path, never a query
    // string (it may carry tokens). Any thread.
    std::string loggableLocation() const;

protected:
    // The base close, also run by destructors (never the virtual one from there).
    void m_baseClose();

private:
    // One queued loading run.
    struct TaskRecord {
        SlotTarget slot;
        std::uint64_t totalBytes = 0;
        std::uint64_t byteLimit = 0;
        bool fitsAll = false;
        std::int64_t requestedFrame = 0;
        std::int64_t baseFrame = 0;
        std::int64_t skipFrames = 0;
    };
    void m_loadTask(TaskRecord& task);
    // Interleaves `frames` frames of the decode buffers, from frame `from`, into `out` as doubles.
    void m_interleave(std::int64_t from, std::int64_t frames, std::uint8_t* out) const;
    // Converts `frames` frames of interleaved doubles into slot bytes; the frames converted.
    std::int64_t m_convertFrames(const std::uint8_t* in, std::uint8_t* out, std::int64_t frames) const;
    // Interleaves and converts `frames` frames of the decode buffers, from frame `from`, into
    // the slot memory at `slot`, through the interleaved buffer a piece at a time.
    void m_convertInterleaved(std::int64_t from, std::int64_t frames, std::uint8_t* slot);
    // Applies the gain and the polarity to `frames` frames of the process buffers from `from`.
    void m_applyGainAndPolarity(std::int64_t from, std::int64_t frames);
    // Nothing between the read and the slot changes the samples, and the source can write the
    // slot's integers itself (readConverted). Loading thread.
    bool m_slotTakesSourceIntegers();
    void m_loadTaskPlain(TaskRecord& task);
    void m_runTask(TaskRecord task, bool plain);
    void m_takePermit(bool& permitTaken);
    void m_saveContinuation(const TaskRecord& task, std::int64_t carried);
    std::int64_t m_writeContinuation(std::int64_t produced);
    void m_resetConversionState();
    // Keeps the change of rate a read reported, its output beginning at `slotFrame` of the
    // slot, until the frames it read count as loaded. Loading thread.
    void m_noteRateChange(std::int64_t slotFrame);
    // Marks the change kept in the slot and takes the new rate as this source's, before the
    // frames after it count as loaded (the render path stops at the mark only where it sees
    // it ahead of them). Loading thread.
    void m_takeRateChange(const TaskRecord& task);
    // Forgets a kept change: its frames never reached the slot (the read failed), so the run
    // ends at the rate it had. Loading thread.
    void m_dropRateChange() { m_pendingRateFrame = -1; }
    void m_postProgress(int slot, std::int64_t base, std::int64_t loaded, std::int64_t target, bool finished);
    void m_postLength(int slot, std::int64_t total, double seconds);
    void m_updateWaveform(double* const* buffers, std::uint32_t count, std::int64_t firstFrame, std::int64_t frames,
                          std::int64_t frameRate);
    void m_stretchWaveform(std::int64_t requested, std::int64_t loaded, std::int64_t target);
    void m_fillFolderCover();
    std::uint64_t m_bytesForFrames(std::uint64_t frames) const;
    std::uint64_t m_framesForBytes(std::uint64_t bytes) const;
    std::uint64_t m_bytesForRemainder(std::int64_t requested) const;
    bool m_taskStarted = false;
    // A change of rate read but not yet marked: the slot frame where it begins (-1: none),
    // the rate and the source's own rate.
    std::int64_t m_pendingRateFrame = -1;
    std::uint32_t m_pendingRate = 0;
    std::uint32_t m_pendingNativeRate = 0;
    // Held by the loading task while it changes the rates, and by rates().
    mutable std::mutex m_ratesMutex;

    // PCM to DSD (DsdUpsampling.cpp).
    void m_prepareDsdUpsampling();
    std::int32_t m_prepareUpsamplingChain();
    // Input frames per run handed to the upsampler: shorter runs at high rates keep the
    // interleaved buffer small; the bits do not depend on it.
    std::int64_t m_upsamplerRunFrames() const;
    // Runs `frames` decoded frames (0: the converters' tails, until empty when `flush`) through
    // the upsampler into the interleaved buffer; the output frames, -1 on failure.
    std::int64_t m_upsampleBlock(std::int64_t frames, bool flush);
};

}  // namespace Corvelane::Audio
