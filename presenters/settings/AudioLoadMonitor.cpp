// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioLoadMonitor.h"

#include "platform/dispatch/Dispatch.h"

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

namespace Corvelane::Settings {

// Samples cpu and memory load from text files under procRoot on a background job and hands the
// percentages to a main-queue callback and to a remote sink. Subscriptions meet in m_subscribe,
// where the first one starts the job and the last one to leave stops it. The job shares its Job
// record and the Flags with the monitor but holds the monitor itself only weakly. A stop sets a
// request in the Job and waits on its condition until the loop reports its end.
std::optional<HostCpuTicks> readHostCpuTicks(const std::string& procRoot)
{
    std::ifstream file(procRoot + "/stat");
    std::string line;
    if (!file || !std::getline(file, line)) return std::nullopt;
    std::istringstream fields(line);
    std::string label;
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0;
    // The lines after the first are per core, such as "cpu0", so the label must match exactly; a
    // line with too few numbers fails the extraction.
    if (!(fields >> label >> user >> nice >> system >> idle) || label != "cpu") return std::nullopt;
    return HostCpuTicks{user + nice + system + idle, idle};
}

// The counters only accumulate, so a load needs two readings. From total 1000 and idle 800 to
// total 1100 and idle 850, 100 ticks passed and 50 were idle: -50 * 100 / 100 + 100 = 50.
double hostCpuLoad(const HostCpuTicks& previous, const HostCpuTicks& now)
{
    if (previous.total == 0 || now.total <= previous.total) return 0;
    const double elapsed = static_cast<double>(now.total - previous.total);
    const double idle = static_cast<double>(now.idle) - static_cast<double>(previous.idle);
    return -idle * 100.0 / elapsed + 100.0;
}

std::optional<double> readHostMemoryLoad(const std::string& procRoot)
{
    std::ifstream file(procRoot + "/meminfo");
    if (!file) return std::nullopt;
    std::optional<std::int64_t> total, free, active, inactive;
    std::string name;
    std::int64_t value = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        // The unit after the number is ignored, since only a ratio is formed from the values.
        if (!(fields >> name >> value)) continue;
        if (name == "MemTotal:") total = value;
        else if (name == "MemFree:") free = value;
        else if (name == "Active:") active = value;
        else if (name == "Inactive:") inactive = value;
    }
    if (!total || !free || !active || !inactive) return std::nullopt;
    // With total 1000, free 200, active 300 and inactive 100, wired is 400 and the load is (400 +
    // 300) * 100 / 1000 = 70.
    const std::int64_t wired = std::max<std::int64_t>(0, *total - *free - *active - *inactive);
    const double all = static_cast<double>(wired + *active + *inactive + *free);
    if (all <= 0) return std::nullopt;
    return static_cast<double>(wired + *active) * 100.0 / all;
}

// Kept apart from the monitor so that a run can read the flags without owning the monitor.
struct AudioLoadMonitor::Flags {
    std::atomic<bool> window{false};
    std::atomic<bool> remote{false};
};

// One sampling run. The monitor asks it to stop and waits until it has finished.
struct AudioLoadMonitor::Job {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;
    bool finished = false;
    std::thread::id thread;
};

std::shared_ptr<AudioLoadMonitor> AudioLoadMonitor::create(Options options)
{
    return std::shared_ptr<AudioLoadMonitor>(new AudioLoadMonitor(std::move(options)));
}

AudioLoadMonitor::AudioLoadMonitor(Options options) : m_options(std::move(options)), m_flags(std::make_shared<Flags>()) {}

AudioLoadMonitor::~AudioLoadMonitor()
{
    std::lock_guard lock(m_control);
    m_stopLocked();
}

void AudioLoadMonitor::setLoadMonitorCallback(bool subscribe, LoadCallback callback)
{
    m_loadCallback = std::move(callback);
    m_subscribe(true, subscribe);
}

void AudioLoadMonitor::setRemoteSubscribed(bool subscribed)
{
    m_subscribe(false, subscribed);
}

void AudioLoadMonitor::m_subscribe(bool window, bool subscribe)
{
    std::lock_guard lock(m_control);
    std::atomic<bool>& flag = window ? m_flags->window : m_flags->remote;
    // The exchange succeeds only when the flag really changes, so a repeated call leaves the count
    // alone.
    bool expected = !subscribe;
    if (!flag.compare_exchange_strong(expected, subscribe)) return;
    if (subscribe) {
        if (m_subscriberCount.fetch_add(1) == 0) m_startLocked();
    } else if (m_subscriberCount.fetch_sub(1) == 1) {
        m_stopLocked();
    }
}

void AudioLoadMonitor::startLoadMonitor()
{
    std::lock_guard lock(m_control);
    m_startLocked();
}

void AudioLoadMonitor::m_startLocked()
{
    if (m_started.exchange(true)) return;
    // Each run gets its own Job: after a stop made on the job's thread, a new run may begin while
    // the old one is ending and must not lose that stop request.
    auto job = std::make_shared<Job>();
    m_job = job;
    Dispatch::runAsync(
        [job, flags = m_flags, weak = weak_from_this(), procRoot = m_options.procRoot, period = m_options.period,
         sendRemote = m_options.sendRemote] {
            {
                std::lock_guard lock(job->mutex);
                job->thread = std::this_thread::get_id();
            }
            HostCpuTicks previous;
            for (;;) {
                {
                    std::unique_lock lock(job->mutex);
                    // Waits one period before the first sample too. The predicate is tested before
                    // sleeping, so a stop made before the run began is also seen.
                    if (job->changed.wait_for(lock, period, [&] { return job->stopRequested; })) break;
                }
                const HostCpuTicks now = readHostCpuTicks(procRoot).value_or(HostCpuTicks{});
                // The first sample has no predecessor and gives 0. A failed read empties
                // `previous` as well, so the sample after it gives 0 again.
                const double cpu = now.total == 0 ? 0 : hostCpuLoad(previous, now);
                previous = now;
                const double ram = readHostMemoryLoad(procRoot).value_or(0);
                if (flags->window.load())
                    Dispatch::runOnMain([weak, cpu, ram] {
                        if (const auto self = weak.lock()) self->m_deliverToWindow(cpu, ram);
                    });
                if (flags->remote.load() && sendRemote) sendRemote(cpu, ram);
            }
            std::lock_guard lock(job->mutex);
            job->finished = true;
            job->changed.notify_all();
        },
        Dispatch::Priority::Low);
}

void AudioLoadMonitor::m_stopLocked()
{
    const auto job = std::move(m_job);
    m_job.reset();
    if (job) {
        std::unique_lock lock(job->mutex);
        job->stopRequested = true;
        job->changed.notify_all();
        // From the job's own thread (a sink that unsubscribes) the run ends after this
        // sample; waiting there would wait for itself.
        if (job->thread != std::this_thread::get_id())
            job->changed.wait(lock, [&] { return job->finished; });
    }
    m_started.store(false);
}

void AudioLoadMonitor::m_deliverToWindow(double cpu, double ram)
{
    if (m_loadCallback) m_loadCallback(cpu, ram);
}

}  // namespace Corvelane::Settings
