// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stream server with a recording renderer, and play slots filled by the test with known
// bytes, for the tests of the served files.

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "renderers/gapless/GaplessStreamServer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Renderers::Testing {

// A loader that only tells its format: the test writes the slot's bytes itself.
class FormatOnlyLoader final : public Audio::SlotLoader {
public:
    // The format is held by value and outputFormat hands out a reference to it, so a rate changed
    // there or through setOutputRate also shows as the source and decoded rate.
    explicit FormatOnlyLoader(Audio::StreamFormat format, bool unbounded = false) : m_format(format), m_unbounded(unbounded) {}
    bool mqa = false;  // the source reports an MQA stream
    std::string location() const override { return "test://"; }
    bool isMqa() const override { return mqa; }
    bool prepareConversion() override { return true; }
    Audio::StreamFormat& outputFormat() override { return m_format; }
    std::uint32_t outputRate() const override { return m_format.sampleRate; }
    void setOutputRate(std::uint32_t rate) override { m_format.sampleRate = rate; }
    std::uint32_t outputBits() const override { return m_format.validBits; }
    // Ignored on purpose of the fixed bytes: outputBits keeps reporting the valid bits given at
    // construction.
    void setOutputBits(std::uint32_t) override {}
    std::uint32_t outputChannels() const override { return m_format.channels; }
    std::uint32_t sourceRate() const override { return m_format.sampleRate; }
    std::uint32_t sourceValidBits() const override { return m_format.validBits; }
    std::uint32_t decodedRate() const override { return m_format.sampleRate; }
    int outputEncoding() const override { return encoding; }
    bool processingAllowed() const override { return false; }
    bool lengthUnknown() const override { return m_unbounded; }
    bool convertsRate() const override { return false; }
    void setFormatImposed(bool) override {}
    bool formatImposed() const override { return false; }
    void setFloatDelivery(bool) override {}
    std::span<const std::uint8_t> pauseBuffer() const override { return {}; }
    int prepareProcessing(bool) override { return 0; }
    void takeOverChain(Audio::SlotLoader&) override {}
    void setGainDb(double) override {}
    int startLoading(Audio::TrackSlot&, int, std::uint64_t) override { return 0; }
    int startLoadingTask(std::int64_t, std::int64_t, Audio::TrackSlot&, int, std::uint64_t) override { return 0; }
    void stopTask() override {}
    void releaseBlock() override {}
    void setHandOver(bool) override {}
    void setHold(bool) override {}
    void release() override {}

    // fillSlot overwrites this with 12 for a DSD slot and 0 for PCM; a test that wants another
    // value sets it after the fill.
    int encoding = 0;
    // The output's listener for the track's final length, which a test calls as the loading
    // would.
    void setLengthListener(std::function<void(int)> listener) override { lengthListener = std::move(listener); }
    // Empty until a listener is set, and calling an empty std::function throws, so a test must let
    // the server register before it calls this.
    std::function<void(int)> lengthListener;

private:
    Audio::StreamFormat m_format;
    bool m_unbounded;
};

// Keeps the arguments of each notification in call order. Nothing here locks, so a test must not
// read the lists while another thread can still be notifying.
class RecordingClient final : public Audio::OutputClient {
public:
    void onSlotFinished(int slot) override { finished.push_back(slot); }
    void refreshPlayingInfo(std::int64_t frame) override { refreshed.push_back(frame); }
    void onPlaybackStarted(bool) override { ++startedCalls; }
    void setTransportEnabled(int mask) override { masks.push_back(mask); }
    std::vector<int> finished;
    std::vector<std::int64_t> refreshed;
    std::vector<int> masks;
    int startedCalls = 0;
};

// Runs the base server's code while the calls meant for a renderer end in public records and
// switches. The callbacks given to setPlayingBuffer, loadStream and seekStream are answered before
// the call returns, so no renderer thread is needed. A test sets the plain switches before it
// starts threads that read them.
class TestServer final : public GaplessStreamServer {
public:
    using GaplessStreamServer::GaplessStreamServer;

    int outputKind() const override { return 3; }
    bool isLocalOutput() const override { return false; }
    void playSlot(int slot, const std::function<void(bool)>& done) override { loadSlot(slot, done); }
    bool supportsSlotSplice() const override { return false; }
    // The result of startStreaming is inverted: a zero or false result becomes true here.
    bool start() override { return !startStreaming(); }
    bool stop() override
    {
        ++stops;
        return true;
    }
    bool setPaused(bool) override { return true; }
    bool isPaused() const override { return false; }

    void onReadResult(bool starved, std::int64_t played) override
    {
        // The same lock is taken by readResultsCopy, so a test can look at the results while
        // another thread is still reading audio. Direct access to readResults skips it and needs
        // those reads to be over.
        std::lock_guard lock(m_mutex);
        readResults.emplace_back(starved, played);
    }
    void setPlayingBuffer(AllocateTrack allocateTrack, Done done) override
    {
        // allocateTrack runs exactly once per call, and its result is recorded before done, so
        // code run by the callback already finds the new entry.
        newFiles.push_back(allocateTrack());
        done(true);
    }
    void loadStream(std::int64_t trackId, Done done) override
    {
        // Recorded before the outcome is reported, so a load made to fail through loadSucceeds
        // still appears in the list.
        loaded.push_back(trackId);
        done(loadSucceeds);
    }
    void seekStream(Done done, double seconds) override
    {
        seekSeconds.push_back(seconds);
        done(true);
    }
    void pollPosition() override { ++polls; }
    std::uint64_t maxStreamBytes(bool dsd) const override { return dsd ? dsdMaximum : 0x7FFFBFFF; }
    bool playsOnUnheard() const override { return playsOn; }

    // Each pause of a waiting read runs `onWait` (the test loads data there); after
    // `waitLimit` pauses the wait gives up as a stopped server's does.
    bool m_waitStep() override
    {
        if (realWaits)
            return GaplessStreamServer::m_waitStep();
        // The count starts at 1 and runs across all waits of this server, not per read. With
        // waitLimit 1000, pauses 1 to 999 return true and pause 1000 returns false. onWait runs
        // before that comparison, so it is called on the last pause too.
        const int n = ++waitSteps;
        if (onWait)
            onWait(n);
        return n < waitLimit;
    }
    bool m_seekEngine(std::int64_t frame) override
    {
        if (realEngineSeek)
            return GaplessStreamServer::m_seekEngine(frame);
        // By default the base seek is not run: the frame is noted and success reported. Set
        // realEngineSeek to exercise the server's own seek.
        engineSeeks.push_back(frame);
        return true;
    }

    std::vector<std::pair<bool, std::int64_t>> readResultsCopy()
    {
        std::lock_guard lock(m_mutex);
        return readResults;
    }

    std::vector<std::pair<int, std::int64_t>> newFiles;
    std::vector<std::int64_t> loaded;
    std::vector<double> seekSeconds;
    std::vector<std::int64_t> engineSeeks;
    std::vector<std::pair<bool, std::int64_t>> readResults;
    std::function<void(int)> onWait;
    // Atomic because a wait may run on a serving thread while the test watches the count.
    std::atomic<int> waitSteps{0};
    // The renderer plays on while its play point goes unheard.
    std::atomic<bool> playsOn{false};
    int waitLimit = 1000;
    bool realWaits = false;  // the server's own 500 ms pauses
    bool realEngineSeek = false;
    bool seekEngineFromHere(std::int64_t frame) { return m_seekEngine(frame); }
    int polls = 0;
    int stops = 0;
    bool loadSucceeds = true;
    std::uint64_t dsdMaximum = 0x7FFFFFFFFFFFBFFFull;

private:
    std::mutex m_mutex;
};

// Distinct bytes per track and position: a misplaced copy shows.
inline std::vector<std::uint8_t> trackBytes(std::uint32_t track, std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    // The generator would stay at zero forever from a zero seed, so track 0 is seeded through
    // track + 1. The multiplier is odd, so different tracks get different seeds.
    std::uint32_t x = 0x9E3779B9u * (track + 1);
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The sequence depends on the track alone, and a shorter request is a prefix of a longer
        // one. A test can therefore rebuild the expected bytes with the same track number and any
        // length.
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// The defaults describe one fully loaded second of 16-bit stereo: 44100 frames of 4 bytes, 176400
// bytes. A loadedFrames of 0 means nothing is loaded yet, which differs from -1.
struct SlotSpec {
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    std::uint16_t channels = 2;
    std::int64_t frames = 44100;
    std::int64_t loadedFrames = -1;  // -1: all
    bool loading = false;            // the loading still runs
    bool dsd = false;
    bool unbounded = false;
    std::uint32_t track = 0;
    bool bigEndian = false;
};

// Fills a slot with `spec`'s track bytes (extra slack behind them holds other bytes).
inline std::shared_ptr<FormatOnlyLoader> fillSlot(GaplessStreamServer& server, int index, const SlotSpec& spec)
{
    Audio::TrackSlot& slot = server.slotAt(index);
    // DSD takes one byte per channel whatever bits says. PCM depths must be multiples of 8, since
    // the division drops a remainder: 24 bits give 3 bytes, and a stereo block of 6.
    const std::uint32_t sampleBytes = spec.dsd ? 1 : spec.bits / 8;
    const std::uint32_t block = sampleBytes * spec.channels;
    auto format = Audio::StreamFormat::makePcm(spec.rate, spec.channels, static_cast<std::uint16_t>(sampleBytes * 8), spec.bits,
                                               false, spec.bigEndian ? Audio::StreamFormat::bigEndian : 0u);
    auto loader = std::make_shared<FormatOnlyLoader>(format, spec.unbounded);
    loader->encoding = spec.dsd ? 12 : 0;
    const std::size_t bytes = static_cast<std::size_t>(spec.frames) * block;
    // The buffer must exist before the copy below. The extra 4096 bytes continue the track's
    // sequence, so a read past the end returns recognisable data instead of zeros.
    slot.allocateBuffer(bytes + 4096);
    const auto data = trackBytes(spec.track, bytes + 4096);
    std::memcpy(slot.buffer, data.data(), data.size());
    slot.blockAlign = block;
    slot.framesPerBlock = 1;
    slot.sampleRate = spec.rate;
    slot.bitsPerSample = spec.bits;
    slot.isPcm = !spec.dsd;
    slot.firstFrame = 0;
    slot.framesExpected.store(spec.frames);
    // All bytes are already in the buffer even when fewer frames count as loaded, so a test can
    // play the loading by raising framesLoaded, without writing data.
    slot.framesLoaded.store(spec.loadedFrames < 0 ? spec.frames : spec.loadedFrames);
    // The two states go with the loading flag alone: a slot with few loadedFrames but loading
    // false is already marked as at the end of its track.
    slot.state.store(spec.loading ? Audio::SlotLoadingBit : Audio::SlotEndOfTrack);
    // The slot and the caller refer to the same loader, so changing mqa or encoding on the
    // returned pointer takes effect for the server as well.
    slot.loader = loader;
    return loader;
}

// Reads a handle until the server answers 0 or -1, in pieces of `piece` bytes.
inline std::vector<std::uint8_t> readAll(TestServer& server, std::int64_t handle, int piece, int* lastResult = nullptr)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(piece));
    for (;;) {
        // A positive result below `piece` is not the end; the loop goes on until 0 or a negative
        // value. A handle that never ends would keep it here, growing the output.
        const int n = server.serveAudio(handle, chunk.data(), piece);
        if (n <= 0) {
            // Tells a normal end (0) from a failure (-1), which the returned bytes alone can't
            // show.
            if (lastResult)
                *lastResult = n;
            return out;
        }
        // Only the first n bytes belong to this read; the rest of the chunk may be left from an
        // earlier one.
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
}

}  // namespace Corvelane::Renderers::Testing
