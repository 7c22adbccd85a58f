// SPDX-License-Identifier: GPL-3.0-or-later
// A stream that goes on at another rate part-way, loaded into a slot whose output follows the
// change: the slot is marked where the new rate begins while the engine's and the controller's
// threads read the source's rates, those readers see the old rates or the new ones whole (one by
// one and read together), and a read that fails right after the change leaves no mark and no
// new rate, only the failure.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/output/AudioFileSlotLoader.h"
#include "audio/source/BlockDecoderSource.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/SlotHarness.h"

namespace TestFile_audio_StreamRateChangeTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

constexpr std::int64_t BlockFrames = 1024;
constexpr std::uint32_t FirstRate = 44100;
constexpr std::uint32_t SecondRate = 48000;

// A stream of 16-bit stereo blocks, each frame's left sample its frame number (modulo 2^15)
// and the right one its negation, that goes on at SecondRate from block `changeBlock` on where
// the output follows (as a decoder meeting a segment encoded at another rate does), and whose
// decoder fails at block `failBlock` (-1: never).
class RateChangingStream : public BlockDecoderSource {
public:
    RateChangingStream(std::int64_t blocks, std::int64_t changeBlock, std::int64_t failBlock)
        : BlockDecoderSource("http://127.0.0.1:9/stream", 2, "", true), m_blocks(blocks), m_changeBlock(changeBlock),
          m_failBlock(failBlock)
    {
    }
    std::int32_t typeId() const override { return 9; }
    bool open(const std::string&) override
    {
        sampleRate = nativeSampleRate = FirstRate;
        channels = decodedChannels = 2;
        bitsPerSample = 16;
        channelMask = 3;
        totalFrames = std::numeric_limits<std::int64_t>::max();
        unknownLength = true;
        endlessStream = true;
        return true;
    }
    std::int64_t seek(std::int64_t frame, bool) override { return frame == 0 ? 0 : -1; }

    // Run on the loading thread as the decoder meets the block at the new rate.
    std::function<void()> atChange;

private:
    std::int64_t m_decodeBlock() override
    {
        if (m_next == m_failBlock)
            return ReadStatusError;
        if (m_next >= m_blocks)
            return 0;
        if (m_next == m_changeBlock && atChange)
            atChange();
        if (m_next == m_changeBlock && followsRateChange && (*followsRateChange)(SecondRate)) {
            m_rateChangesHere(SecondRate);
        }
        m_intBlock.resize(std::size_t(BlockFrames) * 2);
        for (std::int64_t f = 0; f < BlockFrames; ++f) {
            const std::int32_t v = std::int32_t((m_next * BlockFrames + f) % 32768);
            m_intBlock[std::size_t(2 * f)] = v;
            m_intBlock[std::size_t(2 * f + 1)] = -v;
        }
        ++m_next;
        return BlockFrames;
    }

    const std::int64_t m_blocks;
    const std::int64_t m_changeBlock;
    const std::int64_t m_failBlock;
    std::int64_t m_next = 0;
};

// A play slot whose output follows any change of rate, as a device with every rate does.
struct FollowingSlot : SlotHarness {
    std::atomic<std::int64_t> rateChangeFrame{-1};
    std::atomic<std::uint32_t> rateChangeRate{0};

    SlotTarget target()
    {
        SlotTarget slot = SlotHarness::target();
        slot.rateChangeFrame = &rateChangeFrame;
        slot.rateChangeRate = &rateChangeRate;
        slot.followsRate = [](std::uint32_t) { return true; };
        return slot;
    }
};

// What a reader on another thread saw of the source's rates while the run went.
struct Seen {
    std::int64_t torn = 0;
    std::uint32_t lastOutputRate = 0;
};

// Reads the rates the way the output engine and the controller do, through the engine's face
// of the loader, until the run is over: every reading must be the old rates or the new ones,
// never a mix. `readings` counts them without ordering anything between the two threads (a
// relaxed count), so the loading task can wait for readings without hiding a race from the
// thread sanitizer.
Seen readWhileLoading(AudioFileSlotLoader& face, const FollowingSlot& slot, std::atomic<std::int64_t>& readings)
{
    Seen seen;
    while (slot.state.load() & SlotLoading) {
        const std::uint32_t output = face.outputRate();
        const std::uint32_t decoded = face.decodedRate();
        const std::uint32_t source = face.sourceRate();
        const bool converts = face.convertsRate();
        // Read together, the three are all the old rate or all the new.
        const SlotLoader::Rates together = face.rates();
        const StreamFormat format = face.currentOutputFormat();
        readings.fetch_add(1, std::memory_order_relaxed);
        const bool whole = (output == FirstRate || output == SecondRate) && !converts &&
                           (decoded == FirstRate || decoded == SecondRate) &&
                           (source == FirstRate || source == SecondRate) &&
                           (together.output == FirstRate || together.output == SecondRate) &&
                           together.decoded == together.output && together.source == together.output &&
                           (format.sampleRate == FirstRate ||
                            (format.sampleRate == SecondRate && format.avgBytesPerSecond == format.blockAlign * SecondRate));
        if (!whole)
            ++seen.torn;
        seen.lastOutputRate = output;
    }
    return seen;
}

struct RateChangeCase {
    const char* name;
    // The slot takes 24-bit integers (the converting run) rather than the source's floats
    // (the plain run).
    bool integerSlot;
    // The decoder fails at the block after the first one at the new rate.
    bool failsAfterChange;
};

const RateChangeCase RateChangeCases[] = {
    {"floats_followed", false, false},
    {"integers_followed", true, false},
    {"floats_read_fails_at_the_change", false, true},
    {"integers_read_fails_at_the_change", true, true},
};

class StreamRateChange : public ::testing::TestWithParam<RateChangeCase> {};

TEST_P(StreamRateChange, TheSlotIsMarkedWhereTheNewRateBeginsOnlyForFramesThatCame)
{
    const RateChangeCase& c = GetParam();
    // Past the first second (one read of the plain run, several pieces of the converting one),
    // so the change comes in the middle of a read.
    const std::int64_t changeBlock = 50;
    const std::int64_t blocks = 120;
    auto stream = std::make_shared<RateChangingStream>(blocks, changeBlock, c.failsAfterChange ? changeBlock + 1 : -1);
    stream->device.channelCount = 2;
    stream->device.channelBitmap = 3;
    stream->device.channelMap = {0, 1};
    ASSERT_TRUE(stream->openForDevice());
    if (c.integerSlot)
        imposeFormat(*stream, FirstRate, 32, 24, false);
    ASSERT_TRUE(prepare(*stream));
    AudioFileSlotLoader face(stream);
    FollowingSlot slot;
    // The change waits until the reader has read the rates a while, so the readings and the
    // change overlap however the threads are scheduled.
    std::atomic<std::int64_t> readings{0};
    stream->atChange = [&] {
        while (readings.load(std::memory_order_relaxed) < 1000)
            std::this_thread::yield();
    };
    ASSERT_EQ(stream->startLoading(slot.target()), 0);
    // The engine's thread reads the rates while the loading task may change them.
    auto reader = std::async(std::launch::async, [&] { return readWhileLoading(face, slot, readings); });
    stream->setHold(false);
    waitForTask(*stream);
    const Seen seen = reader.get();
    Dispatch::MainQueue::instance().runPending();

    EXPECT_EQ(seen.torn, 0) << "a reading mixed the old rates with the new";
    const std::uint32_t state = slot.state.load();
    EXPECT_EQ(state & SlotLoading, 0u);
    EXPECT_TRUE(state & SlotComplete);
    if (c.failsAfterChange) {
        // The frames before the failed read are in the slot; the change came with the failed
        // read's frames, which never count, so neither the mark nor the new rate is there.
        EXPECT_TRUE(state & SlotFailed);
        EXPECT_LT(slot.loadedFrames.load(), changeBlock * BlockFrames);
        EXPECT_EQ(slot.targetFrames.load(), slot.loadedFrames.load());
        EXPECT_EQ(slot.rateChangeFrame.load(), -1);
        EXPECT_EQ(slot.rateChangeRate.load(), 0u);
        EXPECT_EQ(face.outputRate(), FirstRate);
        EXPECT_EQ(face.decodedRate(), FirstRate);
        EXPECT_EQ(face.sourceRate(), FirstRate);
        EXPECT_EQ(face.rates().output, FirstRate);
        EXPECT_EQ(face.outputFormat().sampleRate, FirstRate);
    } else {
        EXPECT_EQ(state & SlotFailed, 0u);
        ASSERT_EQ(slot.loadedFrames.load(), blocks * BlockFrames);
        EXPECT_EQ(slot.rateChangeFrame.load(), changeBlock * BlockFrames);
        EXPECT_EQ(slot.rateChangeRate.load(), SecondRate);
        EXPECT_EQ(face.outputRate(), SecondRate);
        EXPECT_EQ(face.decodedRate(), SecondRate);
        EXPECT_EQ(face.sourceRate(), SecondRate);
        EXPECT_EQ(face.rates().source, SecondRate);
        EXPECT_EQ(face.rates().decoded, SecondRate);
        EXPECT_EQ(face.rates().output, SecondRate);
        EXPECT_EQ(face.currentOutputFormat().sampleRate, SecondRate);
        const StreamFormat& format = face.outputFormat();
        EXPECT_EQ(format.sampleRate, SecondRate);
        EXPECT_EQ(format.avgBytesPerSecond, format.blockAlign * SecondRate);
        // Every frame reached the slot in order across the change: frame f's left sample is f.
        const auto bytes = slot.bytes(*stream);
        const std::size_t frameBytes = stream->outputFormat.blockAlign;
        for (const std::int64_t f : {changeBlock * BlockFrames - 1, changeBlock * BlockFrames, blocks * BlockFrames - 1}) {
            const std::uint8_t* at = bytes.data() + std::size_t(f) * frameBytes;
            double left = 0;
            if (c.integerSlot) {
                std::int32_t v;
                std::memcpy(&v, at, 4);
                left = double(v >> 8) / 256.0;
            } else {
                float v;
                std::memcpy(&v, at, 4);
                left = double(v) * 32768.0;
            }
            EXPECT_NEAR(left, double(f % 32768), 0.01) << "frame " << f;
        }
    }
    stream->close();
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamRateChange, ::testing::ValuesIn(RateChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace TestFile_audio_StreamRateChangeTest
