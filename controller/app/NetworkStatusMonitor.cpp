// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/NetworkStatusMonitor.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/netlink/HostReachability.h"

#include <mutex>
#include <thread>

namespace Corvelane::Controller {

namespace {

// Both bits are tested together: a host counts as reachable only with the reachable bit set and
// the local-address bit clear. Flags with both set give false, and other bits have no influence.
constexpr std::uint32_t kReachableMask = Platform::kHostReachable | Platform::kHostIsLocalAddress;

bool isReachable(std::uint32_t flags)
{
    return (flags & kReachableMask) == Platform::kHostReachable;
}

// query() runs on the pool and leaves its answer in m_last; watch() takes that as the baseline
// against which later changes are compared. The mutex covers m_last because the two run on
// different threads.
class SystemReachabilitySource final : public ReachabilitySource {
public:
    std::optional<std::uint32_t> query(const std::string& host) override
    {
        auto flags = Platform::queryHostReachability(host);
        std::lock_guard lock(m_mutex);
        m_last = flags;
        return flags;
    }
    bool watch(const std::string& host, std::function<void(std::uint32_t)> report) override
    {
        auto state = std::make_shared<State>();
        state->host = host;
        state->report = std::move(report);
        {
            // The start's answer: asking again here would block the main thread for the resolver.
            std::lock_guard lock(m_mutex);
            state->last = m_last;
        }
        // The callbacks hold only weak pointers, so this member is what keeps the state alive
        // while watching. A step that finds the state gone does nothing.
        m_state = state;
        m_watcher = std::make_unique<Platform::NetworkChangeWatcher>([weak = std::weak_ptr<State>(state)] {
            const auto state = weak.lock();
            if (!state) return;
            // The resolver may block: read the flags on the pool, compare on the main queue.
            Dispatch::runAsync([weak] {
                const auto state = weak.lock();
                if (!state) return;
                const auto flags = Platform::queryHostReachability(state->host);
                Dispatch::runOnMain([weak, flags] {
                    const auto state = weak.lock();
                    // A query without an answer is not passed on, and neither are flags equal to
                    // the last ones, so a burst of network events with the same outcome gives no
                    // report.
                    if (!state || !flags || flags == state->last) return;
                    state->last = flags;
                    state->report(*flags);
                });
            });
        });
        // A watcher that did not start is taken down together with its state, leaving the source
        // as it was before the call.
        if (!m_watcher->watching()) {
            m_watcher.reset();
            m_state.reset();
            return false;
        }
        return true;
    }
    void unwatch() override
    {
        m_watcher.reset();
        m_state.reset();
    }

private:
    struct State {
        std::string host;
        std::function<void(std::uint32_t)> report;
        std::optional<std::uint32_t> last;
    };
    std::mutex m_mutex;
    std::optional<std::uint32_t> m_last;  // the last answer of query(), under m_mutex
    std::shared_ptr<State> m_state;
    std::unique_ptr<Platform::NetworkChangeWatcher> m_watcher;
};

}  // namespace

std::unique_ptr<ReachabilitySource> makeSystemReachabilitySource()
{
    return std::make_unique<SystemReachabilitySource>();
}

// The real echo and pause, kept behind two functions so that the checking loop can run with
// others. The pause blocks its thread, so the loop belongs on the pool.
NetworkStatusMonitor::Probe NetworkStatusMonitor::systemProbe()
{
    return {[](const std::string& host, std::uint16_t sequence) { return Platform::echoHost(host, sequence, 5000); },
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::shared_ptr<NetworkStatusMonitor> NetworkStatusMonitor::create(std::string host, std::function<void(bool)> status,
                                                                   std::unique_ptr<ReachabilitySource> source,
                                                                   Probe probe)
{
    return std::shared_ptr<NetworkStatusMonitor>(
        new NetworkStatusMonitor(std::move(host), std::move(status), std::move(source), std::move(probe)));
}

NetworkStatusMonitor::NetworkStatusMonitor(std::string host, std::function<void(bool)> status,
                                           std::unique_ptr<ReachabilitySource> source, Probe probe)
    : m_host(std::move(host)), m_status(std::move(status)), m_source(std::move(source)), m_probe(std::move(probe))
{
}

NetworkStatusMonitor::~NetworkStatusMonitor()
{
    stop();
    m_recheckCall.reset();
}

// Does nothing without a host or source, or when already started or starting. The job holds the
// source itself but the monitor only weakly, so a monitor released meanwhile is not kept alive by
// a slow resolver.
void NetworkStatusMonitor::start()
{
    if (m_started || m_starting || m_host.empty() || !m_source) return;
    m_starting = true;
    // A broken resolver or a captive network would hold the launch for the resolver's
    // time-out: the first answer comes from the pool.
    Dispatch::runAsync([weak = weak_from_this(), source = m_source, host = m_host] {
        auto flags = source->query(host);
        Dispatch::runOnMain([weak, flags] {
            if (const auto self = weak.lock()) self->m_finishStart(flags);
        });
    });
}

void NetworkStatusMonitor::m_finishStart(std::optional<std::uint32_t> flags)
{
    if (!m_starting) return;  // stopped meanwhile
    m_starting = false;
    // m_started stays false here, so a later start() can try again. The same goes for a watch that
    // could not be set up.
    if (!flags) return;  // no answer at all: stay idle, as with no host
    // Set before watching begins, because onReachabilityChanged() compares with it to tell a real
    // change from a repeated report. The status callback is not called for this first answer.
    m_networkUp = isReachable(*flags);
    const bool watching = m_source->watch(m_host, [weak = weak_from_this()](std::uint32_t flags) {
        if (const auto self = weak.lock()) self->onReachabilityChanged(flags);
    });
    if (!watching) {
        logMessage("Network status monitoring: Error: Could not set reachability callback", Util::LogError);
        return;
    }
    m_started = true;
}

void NetworkStatusMonitor::stop()
{
    // Clearing this makes m_finishStart() drop an answer still on its way, so the watch is not set
    // up after a stop.
    m_starting = false;
    if (!m_started) return;
    m_source->unwatch();
    m_started = false;
}

std::string NetworkStatusMonitor::statusText() const
{
    // Tested first because m_networkUp is already true while the echo check runs; otherwise the
    // text would say "available" before Internet access is confirmed.
    if (m_checkRunning) return "checking...";
    return m_networkUp ? "available" : "unavailable";
}

// The echo loop calls this from the pool, so the status callback is moved to the main queue. It is
// skipped when the monitor is gone by then or no callback was given.
void NetworkStatusMonitor::m_post(bool status)
{
    Dispatch::runOnMain([weak = weak_from_this(), status] {
        if (const auto self = weak.lock(); self && self->m_status) self->m_status(status);
    });
}

void NetworkStatusMonitor::m_queryThen(std::function<void(NetworkStatusMonitor&, bool reachable)> then)
{
    // The fresh answer waits for the resolver, which a broken DNS or a captive network holds
    // for its whole time-out: it is asked on the pool and taken on the main queue.
    ++m_queriesPending;
    Dispatch::runAsync([weak = weak_from_this(), source = m_source, host = m_host, then = std::move(then)]() mutable {
        const auto flags = source->query(host);
        // No answer counts as not reachable here, unlike in m_finishStart(), where it leaves the
        // monitor idle.
        const bool reachable = flags && isReachable(*flags);
        Dispatch::runOnMain([weak, reachable, then = std::move(then)] {
            const auto self = weak.lock();
            if (!self) return;
            --self->m_queriesPending;
            then(*self, reachable);
        });
    });
}

// Going up takes effect at once but is reported only after a successful echo. Going down needs a
// fresh query, then a delayed recheck that agrees, before m_networkUp is cleared, so a short drop
// is not reported.
void NetworkStatusMonitor::onReachabilityChanged(std::uint32_t flags)
{
    if (isReachable(flags)) {
        m_recheckCall.reset();
        // The flag must be true before the check starts, since the loop runs only while it is. An
        // exchange that returns true means the network was already up and there is nothing new to
        // check.
        if (m_networkUp.exchange(true)) return;
        // Keeps it to one loop at a time: if the network drops and returns before a running check
        // notices, that check simply carries on.
        if (m_checkRunning.exchange(true)) return;
        logMessage("Network is up again, checking Internet access...", Util::LogInfo);
        // A strong reference on purpose: the loop uses the monitor's members on the pool for many
        // seconds, so the monitor must outlive it.
        Dispatch::runAsync([self = shared_from_this()] { self->m_checkInternetAccess(); });
        return;
    }
    if (m_recheckCall) return;
    m_queryThen([](NetworkStatusMonitor& self, bool reachable) {
        // Tested again because several queries may have been under way: the first unreachable
        // answer schedules the recheck and later ones find it there.
        if (reachable || self.m_recheckCall) return;
        self.m_recheckCall = std::make_shared<Util::DelayedCall>(kRecheckDelayMs, false, [weak = self.weak_from_this()] {
            if (const auto monitor = weak.lock()) monitor->m_recheck();
        });
    });
}

void NetworkStatusMonitor::m_recheck()
{
    // A "reachable" report while the answer is on its way cancels this recheck: the answer is
    // then stale and dropped.
    m_queryThen([call = m_recheckCall](NetworkStatusMonitor& self, bool reachable) {
        if (self.m_recheckCall != call) return;
        // The exchange limits the report to a real change from up to down. Clearing the flag also
        // ends an echo loop still running.
        if (!reachable && self.m_networkUp.exchange(false)) self.m_post(false);
        // Done for either answer; while a call is stored, further unreachable reports are ignored.
        self.m_recheckCall.reset();
    });
}

// Blocks its thread with echoes and pauses. The attempt count doubles as the echo sequence number,
// so the first echo carries 0 and the first failure is logged as 1.
void NetworkStatusMonitor::m_checkInternetAccess()
{
    int attempt = 0;
    while (m_networkUp) {
        if (m_probe.echo(m_host, static_cast<std::uint16_t>(attempt))) {
            m_probe.sleep(std::chrono::seconds(1));
            m_post(true);
            m_checkRunning = false;
            return;
        }
        ++attempt;
        // The total in this text is a literal, not taken from kAttempts, so the two have to be
        // changed together.
        logMessage("Checking Internet connection: ping failed " + std::to_string(attempt) + "/30", Util::LogInfo);
        m_probe.sleep(std::chrono::seconds(1));
        if (attempt >= kAttempts) break;
    }
    // Reached when the attempts run out or the network went down during the check. With the flag
    // cleared, the next reachable report counts as a change and starts a new check. No status is
    // posted on this path.
    m_networkUp = false;
    logMessage("Checking Internet connection: failed", Util::LogWarning);
    m_checkRunning = false;
}

}  // namespace Corvelane::Controller
