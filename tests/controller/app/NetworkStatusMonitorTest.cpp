// SPDX-License-Identifier: GPL-3.0-or-later
// The network status monitor on injected reachability reports, a scripted echo and the main
// queue's test clock; then once for real in a private network namespace, where the loopback
// link is the only network and can be taken down and up.

#include "controller/app/NetworkStatusMonitor.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/netlink/HostReachability.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace Corvelane::Controller {
namespace TestFile_controller_app_NetworkStatusMonitorTest {
namespace {

using namespace std::chrono_literals;

// Holds the queries that arrive while it is closed, as a resolver does until it times out.
struct ResolverGate {
    // Guards open and waiting. The one condition variable carries news both ways, a query arriving
    // and the gate opening, so both sides use notify_all and recheck their own condition.
    std::mutex mutex;
    std::condition_variable changed;
    // Open at first, so tests that do not need the gate run straight through it.
    bool open = true;
    int waiting = 0;

    void pass()
    {
        // A query on the main thread is a fault the tests count; holding it would hang them.
        if (Dispatch::isMainThread()) return;
        std::unique_lock lock(mutex);
        // With the gate open, the count goes up and down under one hold of the lock, so
        // waitForAQuery() cannot see it. It notices only queries that are really being held.
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    void setOpen(bool value)
    {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    bool waitForAQuery()
    {
        std::unique_lock lock(mutex);
        // The limit turns a query that never comes into a failed assertion instead of a hanging
        // test.
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return waiting > 0; });
    }
};

// Answers from an integer owned by the test, so changing that integer changes what later queries
// say. The integer is plain and is read on a pool thread: change it only while no query is
// running, and keep it alive longer than the monitor.
class FakeSource final : public ReachabilitySource {
public:
    explicit FakeSource(std::uint32_t& flags, std::atomic<int>* mainThreadQueries = nullptr,
                        ResolverGate* gate = nullptr)
        : m_flags(flags), m_mainThreadQueries(mainThreadQueries), m_gate(gate)
    {
    }
    std::optional<std::uint32_t> query(const std::string&) override
    {
        // The system's query waits for the resolver, which can take its whole time-out.
        if (m_mainThreadQueries && Dispatch::isMainThread()) ++*m_mainThreadQueries;
        // Read before the gate, so a held query brings back the state at the time it was asked,
        // even if the network has changed since.
        const std::uint32_t flags = m_flags;
        if (m_gate) m_gate->pass();
        return flags;
    }
    // Claims success but drops the callback: no report comes by itself, and the tests call
    // onReachabilityChanged() directly.
    bool watch(const std::string&, std::function<void(std::uint32_t)>) override { return true; }
    void unwatch() override {}

private:
    std::uint32_t& m_flags;
    std::atomic<int>* m_mainThreadQueries;
    ResolverGate* m_gate;
};

// Gives out prepared echo results one by one and notes the sequence number of each attempt. The
// echo function runs on a pool thread while the test reads the results, hence the mutex.
struct ScriptedProbe {
    std::mutex mutex;
    std::deque<bool> answers;  // empty: every further attempt fails
    std::vector<std::uint16_t> sequences;

    NetworkStatusMonitor::Probe probe()
    {
        // Captures this, so the script must outlive the monitor. The second function takes a
        // duration and returns at once, so a check of thirty attempts costs no real time.
        return {[this](const std::string&, std::uint16_t sequence) {
                    std::lock_guard lock(mutex);
                    sequences.push_back(sequence);
                    if (answers.empty()) return false;
                    const bool answer = answers.front();
                    answers.pop_front();
                    return answer;
                },
                [](std::chrono::milliseconds) {}};
    }
    std::size_t attempts()
    {
        std::lock_guard lock(mutex);
        return sequences.size();
    }
};

class NetworkStatusMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Time stands still until advance() is called, so the five-second recheck can be tested to
        // the millisecond without waiting.
        Dispatch::MainQueue::instance().setClockForTesting([this] { return m_now; });
        if (!Util::isLoggingSetUp()) Util::setUpStandardErrorLogging();
    }
    void TearDown() override
    {
        // First of all, because a test that stops early can leave the gate closed with a pool
        // thread held in it.
        gate.setOpen(true);
        monitor.reset();
        // The clock function reads a member of this fixture, so it must be gone before the fixture
        // is destroyed; the queue lives on.
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
        Dispatch::MainQueue::instance().clear();
    }
    void make(std::uint32_t initialFlags)
    {
        // Set before the monitor exists, because start() asks the source and the first answer
        // decides whether the network counts as up.
        flags = initialFlags;
        monitor = NetworkStatusMonitor::create(
            "checkhost.invalid", [this](bool up) { reports.push_back(up); },
            std::make_unique<FakeSource>(flags, &mainThreadQueries, &gate), probe.probe());
        monitor->start();
        Dispatch::MainQueue::instance().runUntil([this] { return !monitor->starting(); }, 10s);
    }
    void advance(std::chrono::milliseconds step)
    {
        // The clock moves first, so that timers which have just come due run in the same call.
        m_now += step;
        Dispatch::MainQueue::instance().runPending();
    }
    // Waits for the answers asked of the pool to be taken on the main queue.
    void answered()
    {
        Dispatch::MainQueue::instance().runUntil([this] { return !monitor->queryPending(); }, 10s);
    }
    // Waits for the check on the pool to end and its report to arrive.
    void settle()
    {
        // The order matters: the answer to a query can be what starts a check. Asking
        // checkRunning() first could find none running and return too early.
        answered();
        Dispatch::MainQueue::instance().runUntil([this] { return !monitor->checkRunning(); }, 10s);
        Dispatch::MainQueue::instance().runPending();
    }

    // Declared before the monitor, like the gate and the probe, because the monitor's source and
    // probe refer to them; members are destroyed in reverse order.
    std::uint32_t flags = 0;
    std::atomic<int> mainThreadQueries{0};
    ResolverGate gate;
    ScriptedProbe probe;
    std::shared_ptr<NetworkStatusMonitor> monitor;
    std::vector<bool> reports;

private:
    Dispatch::TimePoint m_now = Dispatch::Clock::now();
};

TEST_F(NetworkStatusMonitorTest, StartTakesTheFirstAnswerWithoutReportingOrChecking)
{
    make(0x2);
    EXPECT_EQ(mainThreadQueries, 0) << "the start waited for the resolver on the main thread";
    EXPECT_TRUE(monitor->networkUp());
    // 0x2 counts as reachable in these tests and 0x0 as not. The start already took 0x2, so this
    // report changes nothing.
    monitor->onReachabilityChanged(0x2);  // already up: no new check
    settle();
    EXPECT_EQ(probe.attempts(), 0u);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(monitor->statusText(), "available");
}

TEST_F(NetworkStatusMonitorTest, ReportsFollowTheRulesOfEachStep)
{
    struct Step {
        const char* what;
        std::uint32_t sourceFlags;             // what a fresh query answers from now on
        std::optional<std::uint32_t> report;  // a report from the system
        std::chrono::milliseconds wait;
        // The whole list since the start, not just what this step added.
        std::vector<bool> reportsSoFar;
        bool upAfter;
    };
    // The steps run on one monitor and one clock. The lasting loss waits 4999 ms and the second
    // loss report 1 ms more, which makes exactly 5000 ms after the first: had the second report
    // restarted the wait, no loss would be reported yet. The own-address step has the 0x2 bit set
    // too, but the 0x10000 bit beside it keeps the network down.
    const std::vector<Step> steps = {
        {"a loss", 0x0, 0x0, 3000ms, {}, true},
        {"back within five seconds: the recheck is cancelled", 0x2, 0x2, 10000ms, {}, true},
        {"a loss while a fresh query still answers reachable is ignored", 0x2, 0x0, 10000ms, {}, true},
        {"a loss that lasts", 0x0, 0x0, 4999ms, {}, true},
        {"a second loss report while the recheck waits changes nothing", 0x0, 0x0, 1ms, {false}, false},
        {"the own address of a real interface is not the Internet", 0x10002, 0x10002, 6000ms, {false}, false},
        {"reachable again: confirmed by the echo", 0x2, 0x2, 0ms, {false, true}, true},
    };
    make(0x2);
    // A single good answer, meant for the last step. An echo sent too early would use it up and
    // leave the final one to fail.
    probe.answers = {true};
    for (const Step& step : steps) {
        // Changed before the report is delivered, because a loss report makes the monitor ask the
        // source again and that query must see the new state.
        flags = step.sourceFlags;
        if (step.report) monitor->onReachabilityChanged(*step.report);
        // Lets the answer to a loss report arrive at the time of the report, before the clock
        // moves on.
        answered();
        advance(step.wait);
        settle();
        EXPECT_EQ(reports, step.reportsSoFar) << step.what;
        EXPECT_EQ(monitor->networkUp(), step.upAfter) << step.what;
    }
    // One echo in all seven steps: a return within the five seconds needs no check, as the network
    // was never reported down.
    EXPECT_EQ(probe.sequences, (std::vector<std::uint16_t>{0}));
}

// A broken resolver holds a query for its whole time-out: neither a loss report nor the
// recheck five seconds later may wait for it on the main thread.
TEST_F(NetworkStatusMonitorTest, ALossAndItsRecheckAskTheResolverOffTheMainThread)
{
    make(0x2);
    flags = 0x0;
    monitor->onReachabilityChanged(0x0);
    answered();
    // Exactly the delay of the recheck, so both queries of the loss path, the one after the report
    // and this one, have been made when the count is checked.
    advance(5000ms);
    settle();
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_FALSE(monitor->networkUp());
    EXPECT_EQ(mainThreadQueries, 0) << "the network-down path waited for the resolver on the main thread";
}

// The network comes back while the recheck's answer is on its way: that answer is stale.
TEST_F(NetworkStatusMonitorTest, AStaleRecheckAnswerReportsNoLoss)
{
    make(0x2);
    flags = 0x0;
    monitor->onReachabilityChanged(0x0);
    // The first query must pass while the gate is still open; it confirms the loss and lets the
    // recheck be planned. Just the recheck's own query is to be held.
    answered();
    gate.setOpen(false);
    advance(5000ms);  // the recheck asks the pool, which will answer "unreachable"
    // The next report has to arrive while this query is under way. Without the wait it could come
    // first and cancel the recheck, and the stale answer would not be tested.
    ASSERT_TRUE(gate.waitForAQuery()) << "the recheck asked nothing of the pool";
    monitor->onReachabilityChanged(0x2);
    // The held query now answers 0x0, read before the gate, although 0x2 has been reported since.
    gate.setOpen(true);
    settle();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(monitor->networkUp());
}

TEST_F(NetworkStatusMonitorTest, ThirtyFailedEchoesGiveUpSilentlyAndTheNextReportStartsAgain)
{
    make(0x0);
    ::testing::internal::CaptureStderr();
    // The report alone starts the check, although the source still answers 0x0. The script is
    // empty, so each echo fails.
    monitor->onReachabilityChanged(0x2);
    settle();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Network is up again, checking Internet access..."), std::string::npos);
    std::size_t at = 0;
    for (int i = 1; i <= 30; ++i) {
        const std::string line = "Checking Internet connection: ping failed " + std::to_string(i) + "/30";
        // Searching on from the end of the previous match checks the order of the thirty lines as
        // well as their presence.
        const auto found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("ping failed 31/30"), std::string::npos);
    EXPECT_NE(log.find("Checking Internet connection: failed", at), std::string::npos);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(monitor->networkUp());
    ASSERT_EQ(probe.sequences.size(), 30u);
    // Sequence numbers start at 0 and the log counts from 1, so attempt 30 carries 29.
    EXPECT_EQ(probe.sequences.back(), 29);

    probe.answers = {false, true};
    // The failed check left the network down, so the same flags are news again. One failure and
    // one success make two attempts, 32 in total.
    monitor->onReachabilityChanged(0x2);
    settle();
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    EXPECT_EQ(probe.sequences.size(), 32u);
    EXPECT_EQ(probe.sequences.back(), 1);  // the count starts again with each check
}

TEST(InternetChecksum, MatchesTheWorkedExample)
{
    const unsigned char bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // As 16-bit words, high byte first: 0001 + f203 + f4f5 + f6f7 = 2ddf0. The carry 2 is added
    // back to give ddf2, and its complement is 220d.
    EXPECT_EQ(Platform::internetChecksum(bytes, sizeof bytes), 0x220d);
    const unsigned char odd[] = {0x01};
    // An odd last byte is filled up with a zero on the right: 01 becomes 0100, whose complement is
    // feff.
    EXPECT_EQ(Platform::internetChecksum(odd, 1), 0xfeff);
}

// --- for real, in a private network namespace -------------------------------------------------

constexpr const char* innerMarker = "CVL_NETWORK_NAMESPACE_RUN";

// Starts this test program again inside a new network namespace, limited to the Inner tests, and
// passes if that run does. The marker variable tells the inner run where it is; in an ordinary run
// the Inner tests skip themselves, because they take the loopback link down.
TEST(NetworkNamespace, RunsInAPrivateNetworkNamespace)
{
    if (std::getenv(innerMarker)) GTEST_SKIP() << "inner run";
    const auto run = Testing::runSelfInNamespace("-n", innerMarker, "NetworkNamespace.Inner*");
    if (!run.permitted)
        GTEST_SKIP() << "network namespaces are not permitted here";
    const int status = run.status;
    const std::string& output = run.output;
    EXPECT_EQ(status, 0) << output;
    // A skipped test does not make the inner run fail, so the exit status alone would also accept
    // a run that tested nothing.
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

void setPingGroups(const char* range)
{
    // The kernel lets groups in this range open ICMP echo sockets without further rights. "1 0" is
    // an empty range and so forbids them to all groups. The temporary stream closes at the end of
    // the statement, so the setting holds on return.
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << range;
}

TEST(NetworkNamespace, InnerEchoesAndTheirFallback)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private network namespace";
    // A new network namespace begins with its loopback link down.
    ASSERT_EQ(Testing::runCommand("ip link set lo up"), 0);
    struct Case {
        const char* what;
        const char* pingGroups;
        const char* host;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"ICMP echo", "0 2147483647", "127.0.0.1", true},
        {"ICMPv6 echo needs its own request type", "0 2147483647", "::1", true},
        {"no echo sockets: a refused TCP connection is an answer", "1 0", "127.0.0.1", true},
        {"no echo sockets over IPv6", "1 0", "::1", true},
    };
    for (const Case& c : cases) {
        // Must come before the echo, since the right is checked when the socket is opened.
        setPingGroups(c.pingGroups);
        EXPECT_EQ(Platform::echoHost(c.host, 1, 1000), c.answered) << c.what;
    }
    ASSERT_EQ(Testing::runCommand("ip link set lo down"), 0);
    // With the link down both ways must fail, the ICMP echo and the TCP fallback, so the fallback
    // cannot take a local error for an answer.
    for (const char* groups : {"0 2147483647", "1 0"}) {
        setPingGroups(groups);
        EXPECT_FALSE(Platform::echoHost("127.0.0.1", 2, 300)) << groups;
        EXPECT_EQ(Platform::queryHostReachability("127.0.0.1").value_or(99) & Platform::kHostReachable, 0u);
    }
}

TEST(NetworkNamespace, InnerLoopbackDownAndUp)
{
    if (!std::getenv(innerMarker)) GTEST_SKIP() << "runs only inside the private network namespace";
    // There is no fixture here and no test clock: the queue runs on real time, and the loss below
    // takes its full recheck delay. The 20-second limits leave room for that.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    if (!Util::isLoggingSetUp()) Util::setUpStandardErrorLogging();
    setPingGroups("0 2147483647");
    // Down before the monitor starts, so that its first answer is "down" and bringing the link up
    // is a change to report.
    ASSERT_EQ(Testing::runCommand("ip link set lo down"), 0);
    std::vector<bool> reports;
    auto monitor = NetworkStatusMonitor::create(
        "127.0.0.1", [&](bool up) { reports.push_back(up); }, makeSystemReachabilitySource(),
        NetworkStatusMonitor::systemProbe());
    monitor->start();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !monitor->starting(); }, 20s));
    EXPECT_FALSE(monitor->networkUp());

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Testing::runCommand("ip link set lo up"), 0);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !reports.empty(); }, 20s));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Network is up again, checking Internet access..."), std::string::npos) << log;
    EXPECT_EQ(reports, (std::vector<bool>{true}));

    ASSERT_EQ(Testing::runCommand("ip link set lo down"), 0);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return reports.size() == 2; }, 20s));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(monitor->networkUp());
    // The callback writes to the local reports, so the monitor goes first and then whatever is
    // still queued, before this function ends.
    monitor.reset();
    Dispatch::MainQueue::instance().clear();
}

}  // namespace
}  // namespace TestFile_controller_app_NetworkStatusMonitorTest
}  // namespace Corvelane::Controller
