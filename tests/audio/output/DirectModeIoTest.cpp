// SPDX-License-Identifier: GPL-3.0-or-later
// The Direct Mode loop on a simulated ring and a fake clock: where blocks land, how late
// blocks and under-runs are handled, and the scheduling figures of its thread.

#include "audio/output/DirectModeIo.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/ThreadPrivilege.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_DirectModeIoTest {
namespace {

class FakeClock final : public DirectClock {
public:
    std::int64_t now = 1000000000;
    // Added to the next sleeps, in order: how late the thread wakes.
    std::deque<std::int64_t> lateness;
    // Sleeps that pass without the clock moving.
    int frozen = 0;
    std::int64_t nowNs() override { return now; }
    void sleepUntil(std::int64_t ns) override
    {
        if (frozen > 0) {
            --frozen;
            return;
        }
        now = std::max(now, ns);
        if (!lateness.empty()) {
            now += lateness.front();
            lateness.pop_front();
        }
    }
};

// A ring whose head runs from its start at the configured rate; once it passes what was
// written the ring is in under-run until recovered.
class SimRing final : public DirectRing {
public:
    SimRing(FakeClock& clock, std::uint32_t rate, std::uint32_t frames) : m_clock(clock), m_rate(rate), m_frames(frames) {}

    bool neverRuns = false;
    int overflows = 0;
    int recoveries = 0;
    // Frame counter value (as rendered) at each absolute frame of the current run; 0 is idle.
    std::map<std::uint64_t, std::uint32_t> frames;
    std::uint64_t written = 0;

    std::uint64_t head() const
    {
        if (!m_started || m_clock.now <= m_startNs)
            return 0;
        return static_cast<std::uint64_t>(static_cast<double>(m_clock.now - m_startNs) * m_rate / 1e9);
    }
    std::uint32_t ringFrames() const override { return m_frames; }
    int start() override
    {
        m_started = true;
        m_startNs = m_clock.now;
        return 0;
    }
    int status(DirectRingStatus& out) override
    {
        out.running = m_started && !neverRuns;
        out.headFrame = neverRuns ? 0 : head();
        out.xrun = out.running && out.headFrame > written;
        out.timeNs = m_clock.now;
        return 0;
    }
    long write(const std::uint8_t* data, std::uint32_t count) override
    {
        if (m_started && !neverRuns && head() > written)
            return -EPIPE;
        if (m_started && !neverRuns && written + count > head() + m_frames)
            ++overflows;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t value = 0;
            std::memcpy(&value, data + 4 * i, 4);
            frames[written + i] = value;
        }
        written += count;
        return count;
    }
    int recover() override
    {
        ++recoveries;
        m_started = false;
        written = 0;
        frames.clear();
        return 0;
    }

private:
    FakeClock& m_clock;
    std::uint32_t m_rate;
    std::uint32_t m_frames;
    bool m_started = false;
    std::int64_t m_startNs = 0;
};

struct SimRun {
    FakeClock clock;
    SimRing ring;
    std::atomic<bool> stop{false};
    std::uint32_t rendered = 0;
    int silentAlerts = 0;
    int restarted = 0;
    DirectIoConfig config;
    std::unique_ptr<DirectIoLoop> loop;

    // What the render gives when asked for idle only: no running number, none consumed.
    static constexpr std::uint32_t kIdle = 0xD0D0D0D0;

    SimRun(std::uint32_t ringFrames, std::uint32_t offset, std::uint32_t blocks, bool renderIdle = false)
        : ring(clock, 48000, ringFrames)
    {
        config.rate = 48000;
        config.cycleFrames = 512;
        config.offsetFrames = offset;
        config.frameBytes = 4;
        config.channels = 1;
        config.renderIdle = renderIdle;
        // Each rendered frame carries its running number, so the ring shows where it landed.
        auto render = [this, blocks](DeviceBufferList& list) {
            if (list.idleOnly) {
                for (std::uint32_t i = 0; i < list.buffers[0].bytes / 4; ++i)
                    std::memcpy(list.buffers[0].data + 4 * i, &kIdle, 4);
                return 0;
            }
            for (std::uint32_t i = 0; i < list.buffers[0].bytes / 4; ++i) {
                const std::uint32_t value = ++rendered;
                std::memcpy(list.buffers[0].data + 4 * i, &value, 4);
            }
            if (rendered >= blocks * 512)
                stop = true;
            return 0;
        };
        DirectIoLoop::Events events;
        events.engineSilent = [this] { ++silentAlerts; };
        events.restarted = [this](int) { ++restarted; };
        loop = std::make_unique<DirectIoLoop>(ring, clock, render, config, stop, events);
    }
    std::int64_t frameNs(double frames) const { return static_cast<std::int64_t>(frames * 1e9 / 48000); }
    // Absolute frame at which rendered frame `value` landed, or -1.
    std::int64_t landed(std::uint32_t value) const
    {
        for (const auto& [at, v] : ring.frames)
            if (v == value)
                return static_cast<std::int64_t>(at);
        return -1;
    }
};

TEST(DirectModeIo, PolicyFollowsTheCycleLength)
{
    struct Case {
        std::uint32_t frames, rate;
        std::uint64_t periodNs, computationNs;
    };
    const std::vector<Case> cases = {
        {512, 44100, 11609977, 100000},  // long cycle: 0.1 ms
        {512, 192000, 2666666, 300000},  // middle: 0.3 ms
        {512, 384000, 1333333, 500000},  // short: 0.5 ms
        {32, 384000, 83333, 83333},      // never more than the period
        {512, 0, 0, 0},                  // no rate: nothing to divide by
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate));
        const auto policy = realtimeThreadPolicy(c.frames, c.rate);
        EXPECT_EQ(policy.periodNs, c.periodNs);
        EXPECT_EQ(policy.computationNs, c.computationNs);
        EXPECT_EQ(policy.constraintNs, c.periodNs);
        EXPECT_TRUE(policy.preemptible);
    }
}

TEST(DirectModeIo, LeadCountsTheDeviceOffsetAsTime)
{
    DirectIoConfig config;
    config.rate = 48000;
    config.cycleFrames = 480;
    config.offsetFrames = 48;
    const auto timing = directIoTiming(config);
    EXPECT_EQ(timing.cycleNs, 10000000u);
    // 48 frames at 48 kHz are a millisecond, not 48 ns.
    EXPECT_EQ(timing.leadNs, 10000000u + 125000u + 1000000u);
    config.rate = 0;
    EXPECT_EQ(directIoTiming(config).leadNs, 0u) << "no rate gives no figures rather than a division by zero";
}

TEST(DirectModeIo, FirstBlockGoesAheadAndBlocksFollowInOrder)
{
    // The 20th block is rendered as the loop is told to stop; it is still handed over.
    SimRun run(2048, 64, 20);
    run.loop->run();
    const auto& c = run.loop->counters();
    EXPECT_EQ(run.landed(1), 1024 + 2 * 64) << "1024 frames and twice the offset ahead of the head";
    for (std::uint32_t value : {512u, 513u, 5000u, 10240u})
        EXPECT_EQ(run.landed(value), 1024 + 128 + value - 1) << "frame " << value << " follows without a gap";
    EXPECT_EQ(c.blocks.load(), 20u);
    // 1152 + 20 x 512 = 11392 frames written: the ring of 2048 wrapped five times.
    EXPECT_EQ(c.wraps.load(), 5u) << "a block that crosses the ring's end raises the loop";
    EXPECT_EQ(c.jumps.load() + c.sleeps.load() + c.resyncs.load(), 0u);
    EXPECT_EQ(run.ring.overflows, 0);
}

TEST(DirectModeIo, LateBlockJumpsAheadInWholeCycles)
{
    SimRun run(4096, 64, 12);
    // The fourth wake comes so late that the head is inside the offset before the block.
    const std::int64_t lead = static_cast<std::int64_t>(directIoTiming(run.config).leadNs);
    run.clock.lateness = {0, 0, 0, lead - run.frameNs(32)};
    run.loop->run();
    const auto& c = run.loop->counters();
    ASSERT_EQ(c.jumps.load(), 1u);
    EXPECT_EQ(c.resyncs.load(), 0u);
    const std::int64_t before = run.landed(3 * 512);      // last frame before the late block
    const std::int64_t after = run.landed(3 * 512 + 1);   // first frame of the late block
    ASSERT_GE(before, 0);
    ASSERT_GT(after, before + 1);
    EXPECT_EQ((after - (before + 1)) % 512, 0) << "skipped whole cycles";
    EXPECT_GE(after - (before + 1), 2 * 512) << "at least two cycles past the old place";
    for (std::int64_t f = before + 1; f < after; ++f)
        ASSERT_EQ(run.ring.frames.at(static_cast<std::uint64_t>(f)), 0u) << "the skipped stretch is idle";
}

TEST(DirectModeIo, IdleStretchesCarryTheRenderedIdleWhenAsked)
{
    // A DoP stream must keep its markers through the lead-in and a jump ahead: the render
    // path fills those stretches with the route's idle. Without the request they stay the
    // silence byte and the render is never asked for idle.
    for (const bool renderIdle : {true, false}) {
        SCOPED_TRACE(renderIdle ? "idle rendered" : "silence byte");
        const std::uint32_t idle = renderIdle ? SimRun::kIdle : 0;
        SimRun run(4096, 64, 12, renderIdle);
        const std::int64_t lead = static_cast<std::int64_t>(directIoTiming(run.config).leadNs);
        run.clock.lateness = {0, 0, 0, lead - run.frameNs(32)};
        run.loop->run();
        ASSERT_EQ(run.loop->counters().jumps.load(), 1u);
        EXPECT_EQ(run.landed(1), 1024 + 2 * 64) << "asking for idle took no frame of the track";
        for (std::uint64_t f = 0; f < 1024 + 2 * 64; ++f)
            ASSERT_EQ(run.ring.frames.at(f), idle) << "lead-in frame " << f;
        const std::int64_t before = run.landed(3 * 512);
        const std::int64_t after = run.landed(3 * 512 + 1);
        ASSERT_GT(after, before + 1);
        for (std::int64_t f = before + 1; f < after; ++f)
            ASSERT_EQ(run.ring.frames.at(static_cast<std::uint64_t>(f)), idle) << "skipped frame " << f;
    }
}

TEST(DirectModeIo, BlockTooFarAheadWaitsForRoom)
{
    SimRun run(2048, 0, 10);
    run.clock.frozen = 3;  // three wakes in a row come at once: the writer runs ahead
    run.loop->run();
    EXPECT_GE(run.loop->counters().sleeps.load(), 1u);
    EXPECT_EQ(run.ring.overflows, 0) << "nothing written over frames still to play";
    EXPECT_EQ(run.loop->counters().jumps.load(), 0u);
}

TEST(DirectModeIo, UnderRunResynchronisesThenRestartsWhenItCannotCatchUp)
{
    struct Case {
        const char* name;
        std::deque<std::int64_t> lateness;
        std::uint64_t resyncs;
        std::uint64_t restarts;
    };
    const std::int64_t farBehind = 1000000000;  // a second: the head runs past everything
    const std::vector<Case> cases = {
        {"one under-run", {0, 0, farBehind}, 1, 0},
        {"again right after resynchronising", {0, 0, farBehind, farBehind}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun run(2048, 0, 10);
        run.clock.lateness = c.lateness;
        run.loop->run();
        const auto& counters = run.loop->counters();
        EXPECT_EQ(counters.resyncs.load(), c.resyncs);
        EXPECT_EQ(counters.restarts.load(), c.restarts);
        EXPECT_EQ(run.restarted, static_cast<int>(c.restarts));
        EXPECT_EQ(run.ring.recoveries, static_cast<int>(c.resyncs));
        // After the last recovery the ring starts over with the lead-in and whole blocks.
        ASSERT_FALSE(run.ring.frames.empty());
        EXPECT_EQ(run.ring.frames.at(1023), 0u);
        EXPECT_NE(run.ring.frames.at(1024), 0u) << "blocks resume right after the lead-in";
    }
}

TEST(DirectModeIo, SilentRingAlertsAndStopEndsWithoutWriting)
{
    {
        SimRun run(2048, 0, 10);
        run.ring.neverRuns = true;
        const auto from = run.clock.now;
        run.loop->run();
        EXPECT_EQ(run.silentAlerts, 1);
        EXPECT_EQ(run.rendered, 0u) << "nothing rendered for a ring that never ran";
        EXPECT_GE(run.clock.now - from, 4900000000) << "about five seconds of attempts";
    }
    {
        SimRun run(2048, 0, 10);
        run.stop = true;
        run.loop->run();
        EXPECT_EQ(run.ring.written, 0u) << "a held thread told to stop writes nothing";
        EXPECT_EQ(run.silentAlerts, 0);
    }
}

using Corvelane::Testing::dropSysNice;

TEST(DirectModeIo, WithoutRealTimePrivilegeTheLoopStillPlays)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
    bool dropped = false, granted = true;
    int policy = -1;
    std::uint64_t blocks = 0;
    std::thread([&] {
        dropped = dropSysNice();
        granted = setRealtimeThreadPolicy(512, 44100);
        policy = sched_getscheduler(0);
        SimRun run(2048, 0, 5);
        run.loop->run();
        blocks = run.loop->counters().blocks.load();
    }).join();
    setrlimit(RLIMIT_RTPRIO, &saved);
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(granted);
    EXPECT_EQ(policy, SCHED_OTHER) << "left at normal priority";
    EXPECT_EQ(blocks, 5u) << "and playing";
}

TEST(DirectModeOutput, RateSwitchesOnlyToListedRatesAndStopRestoresTheFormat)
{
    EngineHarness h(makeDeviceDescription({{32, 24, false}, {16, 16, false}}, {44100, 96000}), {}, true);
    EXPECT_EQ(h.output->outputKind(), 1);
    const auto saved = h.hardware->device(h.deviceId).format;
    h.startWith("gen:1:3000:44100:16");
    EXPECT_EQ(h.hardware->device(h.deviceId).format.validBits, 16u) << "integer mode took the track's depth";
    struct Case {
        std::uint32_t rate;
        std::uint32_t expectedRate;
    };
    // A rate the device does not list leaves the output as it was, not silenced for good.
    for (const Case c : {Case{88200, 44100}, Case{1, 44100}}) {
        SCOPED_TRACE(c.rate);
        h.output->switchSampleRate(c.rate);
        h.pump();
        EXPECT_EQ(h.output->stateWord.load() & CoreAudioOutput::rateChange, 0u);
        EXPECT_EQ(h.hardware->nominalRate(h.deviceId), c.expectedRate);
    }
    EXPECT_TRUE(h.output->stop());
    h.pump();
    EXPECT_EQ(h.hardware->device(h.deviceId).format.validBits, saved.validBits) << "the saved format is back";
    EXPECT_NE(h.output->engineDescription().find("Direct Mode"), std::string::npos);
}

}  // namespace
}  // namespace TestFile_audio_output_DirectModeIoTest
}  // namespace Corvelane::Audio::Testing
