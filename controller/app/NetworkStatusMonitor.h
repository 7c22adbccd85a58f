// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Follows whether the Internet can be reached: the system says when a chosen host becomes
// reachable or not, and each "reachable again" is confirmed by echo requests to that host
// before the status callback hears true. A loss is reported only when the host is still
// unreachable five seconds later, so a brief flap reports nothing.

#include "foundation/dispatch/DelayedCall.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Controller {

// Where reachability answers come from; the system one reads the kernel, tests give flags.
class ReachabilitySource {
public:
    virtual ~ReachabilitySource() = default;
    // The host's flags now (reachable 0x2, own address 0x10000); nothing when it cannot be
    // asked. May block for the resolver. Any thread (the start asks on the pool).
    virtual std::optional<std::uint32_t> query(const std::string& host) = 0;
    // Reports changed flags of `host` to `report` on the main thread from now on; false when
    // no watch can be set up. Main thread; never blocks for the resolver.
    virtual bool watch(const std::string& host, std::function<void(std::uint32_t)> report) = 0;
    virtual void unwatch() = 0;
};

// Links, addresses and routes of the kernel, re-read when rtnetlink says they changed.
std::unique_ptr<ReachabilitySource> makeSystemReachabilitySource();

class NetworkStatusMonitor : public std::enable_shared_from_this<NetworkStatusMonitor> {
public:
    // One echo attempt and the pause between attempts; both block a pool thread.
    struct Probe {
        std::function<bool(const std::string& host, std::uint16_t sequence)> echo;
        std::function<void(std::chrono::milliseconds)> sleep;
    };
    // The echo of the system (ICMP, or a TCP connection where echo sockets are not allowed),
    // five seconds per attempt.
    static Probe systemProbe();

    // `status` hears true when Internet access is confirmed and false when it is lost, on
    // the main queue. An empty host leaves the monitor idle.
    static std::shared_ptr<NetworkStatusMonitor> create(std::string host, std::function<void(bool)> status,
                                                        std::unique_ptr<ReachabilitySource> source, Probe probe);
    ~NetworkStatusMonitor();
    NetworkStatusMonitor(const NetworkStatusMonitor&) = delete;
    NetworkStatusMonitor& operator=(const NetworkStatusMonitor&) = delete;

    // The first answer is asked for on the pool (the resolver may block for its whole
    // time-out); the watch starts on the main queue once it is there. Until then the network
    // counts as unreachable. Main thread.
    void start();
    void stop();
    // Between start() and the first answer.
    bool starting() const { return m_starting; }
    // The system's report; public so the source (and tests) can call it. Main thread.
    void onReachabilityChanged(std::uint32_t flags);

    bool networkUp() const { return m_networkUp.load(); }
    bool checkRunning() const { return m_checkRunning.load(); }
    // Fresh answers asked for on the pool and not yet taken on the main queue. Main thread.
    bool queryPending() const { return m_queriesPending > 0; }
    // "checking...", "available" or "unavailable", for the support report. Any thread.
    std::string statusText() const;

    static constexpr int kAttempts = 30;
    static constexpr std::uint64_t kRecheckDelayMs = 5000;

private:
    NetworkStatusMonitor(std::string host, std::function<void(bool)> status,
                         std::unique_ptr<ReachabilitySource> source, Probe probe);
    void m_recheck();
    void m_checkInternetAccess();
    // Asks the source on the pool and runs `then` with the answer on the main queue.
    void m_queryThen(std::function<void(NetworkStatusMonitor&, bool reachable)> then);
    void m_post(bool status);

    std::string m_host;
    std::function<void(bool)> m_status;
    void m_finishStart(std::optional<std::uint32_t> flags);

    std::shared_ptr<ReachabilitySource> m_source;
    Probe m_probe;
    bool m_started = false;
    bool m_starting = false;
    std::atomic<bool> m_networkUp{false};
    std::shared_ptr<Util::DelayedCall> m_recheckCall;
    std::atomic<bool> m_checkRunning{false};
    int m_queriesPending = 0;
};

}  // namespace Corvelane::Controller
