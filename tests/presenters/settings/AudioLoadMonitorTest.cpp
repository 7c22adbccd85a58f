// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioLoadMonitor.h"

#include "platform/dispatch/Dispatch.h"
#include "remote/events/RemoteEvents.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

namespace TestFile_presenters_settings_AudioLoadMonitorTest {

using namespace Corvelane;
using Settings::AudioLoadMonitor;

namespace {

// Tests the host load sampling against stat and meminfo files written to a temporary directory.
// The first tests check the arithmetic and the parsing alone; the later ones run a monitor whose
// job reads the files, calls the remote sink on its own thread and reaches the window's callback
// through the main queue. Samples collects what the sink gets and lets a test wait for a count,
// and its hook can rewrite the files between samples so that each reading is known in advance. The
// last test checks the text of the load event.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The four arguments are the only numbers that count: (10, 20, 30, 40) has to read as 100 ticks
// with 40 idle, where adding the 999s would give 3097. The cpu0 line must not be taken for the
// total either.
std::string statText(std::uint64_t user, std::uint64_t nice, std::uint64_t system, std::uint64_t idle)
{
    // iowait, irq and the rest follow; they must not count.
    return "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) + " " +
           std::to_string(idle) + " 999 999 999 0 0 0\ncpu0 1 2 3 4\nintr 5\n";
}

const char* const kMeminfo =
    "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    500 kB\nBuffers: 7 kB\n"
    "Active:          300 kB\nInactive:        200 kB\n";

// What the remote sink receives, waited for by count.
struct Samples {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<double, double>> values;
    std::function<void(std::size_t)> onSample = [](std::size_t) {};

    // Called on the sampling thread; nothing of this object is touched once the lock is
    // released, since the test may end as soon as it sees the count.
    void add(double cpu, double ram)
    {
        std::size_t next = 0;
        {
            std::lock_guard lock(mutex);
            next = values.size() + 1;
        }
        // Runs before the sample is stored and without the lock held. Files it changes are thus
        // ready before a waiting test can see the new count.
        onSample(next);
        std::lock_guard lock(mutex);
        values.emplace_back(cpu, ram);
        arrived.notify_all();
    }
    // The count is tested under the lock before waiting, so samples that came earlier aren't
    // missed. Returns false after 30 seconds.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return values.size() >= count; });
    }
};

}  // namespace

TEST(AudioLoadMonitorTest, CpuLoadIsTheNonIdleShareBetweenTwoReadings)
{
    struct Case {
        const char* what;
        Settings::HostCpuTicks previous, now;
        double expected;
    };
    // Each pair is total and idle ticks. A quarter busy: 400 ticks passed, 300 of them idle, and
    // 100 / 400 is 25 percent. An empty previous reading gives 0, though the same formula would
    // make it 10, and two equal readings give 0 instead of dividing by zero.
    const Case cases[] = {
        {"first reading", {0, 0}, {1000, 900}, 0},
        {"no tick passed", {1000, 900}, {1000, 900}, 0},
        {"a quarter busy", {1000, 900}, {1400, 1200}, 25},
        {"all idle", {1000, 900}, {1100, 1000}, 0},
        {"all busy", {1000, 900}, {1100, 900}, 100},
        {"counters went back (a wrap)", {5000, 900}, {1000, 100}, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Settings::hostCpuLoad(c.previous, c.now), c.expected) << c.what;
}

TEST(AudioLoadMonitorTest, ReadsTheFourCpuCountersAndTheMemoryShareUnderItsRoot)
{
    Testing::TempDir root;
    EXPECT_EQ(Settings::readHostCpuTicks(root.path().string()), std::nullopt);
    EXPECT_EQ(Settings::readHostMemoryLoad(root.path().string()), std::nullopt);
    writeText(root.file("stat"), statText(10, 20, 30, 40));
    writeText(root.file("meminfo"), kMeminfo);
    const auto ticks = Settings::readHostCpuTicks(root.path().string());
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->total, 100u);
    EXPECT_EQ(ticks->idle, 40u);
    // wired = 1000 - 100 - 300 - 200 = 400; (400 + 300) / 1000.
    EXPECT_DOUBLE_EQ(*Settings::readHostMemoryLoad(root.path().string()), 70.0);

    writeText(root.file("stat"), "intr 1 2 3\n");
    EXPECT_EQ(Settings::readHostCpuTicks(root.path().string()), std::nullopt);
    writeText(root.file("meminfo"), "MemTotal: 1000 kB\nMemFree: 100 kB\n");
    EXPECT_EQ(Settings::readHostMemoryLoad(root.path().string()), std::nullopt);
}

TEST(AudioLoadMonitorTest, SamplesOnlyWhileSubscribedAndCountsEachSubscriberOnce)
{
    Testing::TempDir root;
    writeText(root.file("stat"), statText(100, 0, 0, 900));
    writeText(root.file("meminfo"), kMeminfo);
    Samples samples;
    // Each sample writes the counters the next one reads: +400 ticks, 300 of them idle.
    samples.onSample = [&](std::size_t n) {
        // The first reading is 1000 ticks with 900 idle, the second 1400 with 1200, which makes
        // 25. After the missing file, 1600 and 1300 are read; measured against the second reading
        // they would give 50, so the 0 expected there shows that the old reading was dropped.
        if (n == 1) writeText(root.file("stat"), statText(200, 0, 0, 1200));
        if (n == 2) std::remove(root.file("stat").c_str());
        if (n == 3) writeText(root.file("stat"), statText(300, 0, 0, 1300));
    };
    auto monitor = AudioLoadMonitor::create({root.path().string(), std::chrono::milliseconds(1),
                                             [&](double cpu, double ram) { samples.add(cpu, ram); }});

    monitor->setRemoteSubscribed(true);
    monitor->setRemoteSubscribed(true);
    EXPECT_EQ(monitor->subscriberCount(), 1);
    EXPECT_TRUE(monitor->started());
    ASSERT_TRUE(samples.waitFor(5));
    {
        std::lock_guard lock(samples.mutex);
        EXPECT_DOUBLE_EQ(samples.values[0].first, 0);   // the first sample has no previous reading
        EXPECT_DOUBLE_EQ(samples.values[1].first, 25);
        EXPECT_DOUBLE_EQ(samples.values[2].first, 0);   // the counters could not be read
        EXPECT_DOUBLE_EQ(samples.values[3].first, 0);   // ... so this one has no previous reading
        EXPECT_DOUBLE_EQ(samples.values[1].second, 70);
    }

    // The window joins and leaves; the remote clients keep the job running.
    std::vector<double> window;
    // This callback arrives through the main queue, so the test has to run the queue to get it,
    // unlike the remote sink.
    monitor->setLoadMonitorCallback(true, [&](double, double ram) { window.push_back(ram); });
    EXPECT_EQ(monitor->subscriberCount(), 2);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !window.empty(); }, std::chrono::seconds(30)));
    EXPECT_DOUBLE_EQ(window.front(), 70);
    monitor->setLoadMonitorCallback(false, [](double, double) {});
    // Leaving twice must not take away the remote clients' place in the count.
    monitor->setLoadMonitorCallback(false, [](double, double) {});
    EXPECT_EQ(monitor->subscriberCount(), 1);
    EXPECT_TRUE(monitor->started());

    // The last one leaving joins the job: after it returns no sample arrives.
    monitor->setRemoteSubscribed(false);
    EXPECT_EQ(monitor->subscriberCount(), 0);
    EXPECT_FALSE(monitor->started());
    // With the old job ended, this count is also the index of the new job's first sample.
    std::size_t stopped = 0;
    {
        std::lock_guard lock(samples.mutex);
        stopped = samples.values.size();
    }
    // A fresh subscription runs a new job, whose first sample again has no previous reading.
    monitor->setRemoteSubscribed(true);
    ASSERT_TRUE(samples.waitFor(stopped + 1));
    {
        std::lock_guard lock(samples.mutex);
        EXPECT_DOUBLE_EQ(samples.values[stopped].first, 0);
    }
    monitor.reset();  // stops and joins
    // A callback still queued would refer to the local window vector, so the queue is emptied
    // before that goes out of scope.
    Dispatch::MainQueue::instance().runPending();
}

TEST(AudioLoadMonitorTest, AStopNeverWaitsForTheSamplingPeriod)
{
    Testing::TempDir root;
    // An hour between samples: the test would hang if a stop had to wait the period out.
    auto monitor = AudioLoadMonitor::create({root.path().string(), std::chrono::hours(1), {}});
    for (int i = 0; i < 3; ++i) {
        monitor->setRemoteSubscribed(true);
        monitor->setRemoteSubscribed(false);
    }
    EXPECT_FALSE(monitor->started());
    // Leaves the window subscribed, so that the reset has a running job to stop.
    monitor->setLoadMonitorCallback(true, {});
    monitor.reset();
}

TEST(AudioLoadMonitorTest, ASinkThatUnsubscribesFromTheJobDoesNotWaitForItself)
{
    Testing::TempDir root;
    Samples samples;
    // Declared before it is created because the sink captures it by reference. The sink needs it
    // only after the subscription, when the pointer is set.
    std::shared_ptr<AudioLoadMonitor> monitor;
    monitor = AudioLoadMonitor::create({root.path().string(), std::chrono::milliseconds(1), [&](double cpu, double ram) {
                                            // Unsubscribing comes before add(), since the test
                                            // checks the count and resets the monitor as soon as
                                            // the sample is stored.
                                            monitor->setRemoteSubscribed(false);
                                            samples.add(cpu, ram);
                                        }});
    monitor->setRemoteSubscribed(true);
    ASSERT_TRUE(samples.waitFor(1));
    EXPECT_EQ(monitor->subscriberCount(), 0);
    monitor.reset();
}

TEST(AudioLoadMonitorTest, TheLoadEventKeepsAPointWhateverTheNumericLocale)
{
    EXPECT_EQ(Remote::hostLoadEvent(12.5, 43.25), "C{\"cpu\":12.500000,\"ram\":43.250000}");
    EXPECT_EQ(Remote::hostLoadEvent(0, 100), "C{\"cpu\":0.000000,\"ram\":100.000000}");
    // JSON has no notation for NaN or infinity, so both are written as 0.
    EXPECT_EQ(Remote::hostLoadEvent(std::nan(""), 1.0 / 0.0), "C{\"cpu\":0.000000,\"ram\":0.000000}");
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* comma : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, comma)) continue;
        EXPECT_EQ(Remote::hostLoadEvent(12.5, 43.25), "C{\"cpu\":12.500000,\"ram\":43.250000}") << comma;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace TestFile_presenters_settings_AudioLoadMonitorTest
