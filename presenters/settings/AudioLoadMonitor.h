// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer's cpu and memory load, sampled twice a second while anybody watches: the
// detailed audio settings view through its callback, and remote clients as "C" events. One
// sampling job runs from the first subscription to the last. The job never owns the
// monitor, so the monitor is never destroyed on the job's thread, and it never takes the
// lock that starts and stops it, so a stop cannot deadlock with a sample in flight.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Corvelane::Settings {

// The four cpu tick counters of the first line of <root>/stat (user, nice, system, idle;
// the kernel's wait and interrupt times are left out), as their sum and the idle part.
struct HostCpuTicks {
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
};
// Nothing when the file cannot be read or its first line is not the cpu line. Any thread.
std::optional<HostCpuTicks> readHostCpuTicks(const std::string& procRoot);
// The share of non-idle time between two readings, in percent; 0 without a previous reading
// or when no tick passed. Computed signed: idle only grows, an unsigned difference wraps.
double hostCpuLoad(const HostCpuTicks& previous, const HostCpuTicks& now);
// The share of memory in use from <root>/meminfo, in percent: (wired + active) over wired,
// active, inactive and free, where wired is what the kernel holds beyond those three
// (never below 0). Nothing when the file lacks one of its four lines. Any thread.
std::optional<double> readHostMemoryLoad(const std::string& procRoot);

class AudioLoadMonitor : public std::enable_shared_from_this<AudioLoadMonitor> {
public:
    using LoadCallback = std::function<void(double cpu, double ram)>;

    struct Options {
        std::string procRoot = "/proc";
        std::chrono::milliseconds period{500};
        // The remote clients' "C" events; called on the sampling job's thread, never under a
        // lock of the monitor.
        LoadCallback sendRemote;
    };

    static std::shared_ptr<AudioLoadMonitor> create(Options options);
    // Stops and waits for a running job (at most the rest of one sample).
    ~AudioLoadMonitor();
    AudioLoadMonitor(const AudioLoadMonitor&) = delete;
    AudioLoadMonitor& operator=(const AudioLoadMonitor&) = delete;

    // The window's subscription: the callback replaces the installed one whatever the flag;
    // subscribing twice counts once. Samples reach it on the main queue. Main thread.
    void setLoadMonitorCallback(bool subscribe, LoadCallback callback);
    // Whether any remote connection wants load events. Any thread, but never under the event
    // endpoint's connection lock: a stop waits for the job, which takes that lock to send.
    void setRemoteSubscribed(bool subscribed);
    // Starts the sampling job unless one runs. Any thread.
    void startLoadMonitor();

    bool started() const { return m_started.load(); }
    int subscriberCount() const { return m_subscriberCount.load(); }

private:
    struct Job;
    explicit AudioLoadMonitor(Options options);
    struct Flags;
    void m_subscribe(bool window, bool subscribe);
    // Both under m_control.
    void m_startLocked();
    void m_stopLocked();
    void m_deliverToWindow(double cpu, double ram);

    const Options m_options;
    // Serialises the count with start and stop; the sampling job never takes it.
    std::mutex m_control;
    std::shared_ptr<Job> m_job;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_subscriberCount{0};
    // Shared with the job, which reads them at every sample.
    std::shared_ptr<Flags> m_flags;
    LoadCallback m_loadCallback;  // main thread
};

}  // namespace Corvelane::Settings
