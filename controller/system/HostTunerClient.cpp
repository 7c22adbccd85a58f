// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/system/HostTunerClient.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/HostTuning.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>

namespace Corvelane::System {

namespace {

constexpr const char* kAppName = "Corvelane Forge";
constexpr const char* kReason = "Playing audio";

// The nice level of a priority step; none for any value but 1 and 2.
bool niceForLevel(std::int64_t level, std::int32_t& nice)
{
    if (level == 1)
        nice = -15;
    else if (level == 2)
        nice = -20;
    else
        return false;
    return true;
}

// rtkit grants real time only to a process whose RLIMIT_RTTIME is no more than its own
// bound, so that a runaway thread is stopped by the kernel rather than freezing the machine.
void boundRealtimeBudget(std::int64_t most)
{
    if (most <= 0)
        return;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return;
    const auto bound = static_cast<rlim_t>(most);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= bound && limit.rlim_cur <= bound)
        return;
    limit.rlim_cur = bound;
    limit.rlim_max = bound;
    setrlimit(RLIMIT_RTTIME, &limit);
}

}  // namespace

struct HostTunerClient::State : std::enable_shared_from_this<State> {
    std::shared_ptr<Platform::HostTuning> services;
    ThreadSource threads;
    // Applies and restores run here in the order they were asked: a restore asked at a stop
    // never overtakes the apply of the start before it, nor follows the next start's.
    std::shared_ptr<Dispatch::SerialQueue> queue = Dispatch::SerialQueue::create();
    std::atomic<std::int64_t> generation{-1};

    // Held through a whole apply or restore: the two never interleave.
    mutable std::mutex mutex;
    Flags flags;
    bool indexerPaused = false;
    std::int32_t indexerCookie = 0;
    // The nice level asked for while the tuning is in force, for threads refused later.
    bool boosting = false;
    std::int32_t boostNice = 0;
    std::set<std::uint64_t> boosted;
    bool toldNoBackupSwitch = false;
    bool toldNoRtkit = false;

    void readStatus()
    {
        std::lock_guard lock(mutex);
        flags.spotlightEnabled = services->fileIndexerRunning();
        // Nothing here switches backups off for the length of a song, and the device-muxing
        // daemon is left alone, as on current systems elsewhere.
        flags.timeMachineEnabled = false;
        flags.usbmuxdEnabled = false;
        if (Util::UserDefaults::getInteger("HostTuneTimeMachine") != 0 && !std::exchange(toldNoBackupSwitch, true))
            logMessage("System optimisation: the backup service has no switch on this system, left as it is",
                             Util::LogInfo);
    }

    // Real time from rtkit at the priority the thread asked for, within rtkit's bounds; a
    // high nice level when rtkit refuses that. False when neither was had.
    bool boost(const Platform::RefusedRealtimeThread& thread, std::int32_t nice)
    {
        Platform::RealtimeKitLimits limits;
        std::string error;
        if (!services->realtimeLimits(limits, error)) {
            if (!std::exchange(toldNoRtkit, true))
                logMessage("System optimisation: no priority change, rtkit does not answer: " + error,
                                 Util::LogWarning);
            return false;
        }
        boundRealtimeBudget(limits.rtTimeUSecMax);
        const int priority = std::clamp(thread.priority, 1, std::max(1, limits.maxRealtimePriority));
        if (services->makeThreadRealtime(thread.tid, static_cast<std::uint32_t>(priority), error) ||
            services->makeThreadHighPriority(thread.tid, std::max(nice, limits.minNiceLevel), error)) {
            boosted.insert(thread.tid);
            return true;
        }
        logMessage("System optimisation: rtkit refused the output thread a higher priority: " + error,
                         Util::LogWarning);
        return false;
    }

    // False when the miner was asked and did not answer.
    bool switchIndexer(bool on, bool force)
    {
        const bool wanted = Util::UserDefaults::getInteger("HostTuneSpotlight") != 0;
        if (!((force && wanted) || (flags.spotlightEnabled && (flags.spotlightSwitchedOff || wanted))))
            return true;
        std::string error;
        bool done = false;
        if (on) {
            // Only this client's own pause can be taken back: the miner knows it by its cookie.
            done = !indexerPaused || services->resumeFileIndexer(indexerCookie, error);
            if (done)
                indexerPaused = false;
        } else if (!indexerPaused) {
            done = services->pauseFileIndexer(kAppName, kReason, indexerCookie, error);
            indexerPaused = done;
        } else {
            done = true;
        }
        if (done)
            flags.spotlightSwitchedOff = !on;
        else
            logMessage("System optimisation: the file indexer did not answer: " + error, Util::LogWarning);
        return done;
    }

    // Whether the tuning is applied: every step asked was taken, or at least one is in force
    // and must be undone later; a tuning of which nothing came is not.
    bool apply(bool restore, bool force)
    {
        std::lock_guard lock(mutex);
        bool taken = switchIndexer(restore, force);
        if (restore) {
            boosting = false;
            std::set<std::uint64_t> back = std::move(boosted);
            boosted.clear();
            for (const auto& thread : threads())
                back.insert(thread.tid);
            // Normal priority again: SCHED_OTHER at nice 0 for every thread that was raised.
            for (const auto tid : back) {
                std::string error;
                services->makeThreadHighPriority(tid, 0, error);
            }
            return taken;
        }
        std::int32_t nice = 0;
        if (niceForLevel(Util::UserDefaults::getInteger("HostTuneCUltraPriorityLevel"), nice)) {
            boosting = true;
            boostNice = nice;
            for (const auto& thread : threads())
                if (!boosted.contains(thread.tid))
                    taken = boost(thread, nice) && taken;
        }
        return taken || indexerPaused || !boosted.empty();
    }

    // A thread refused real time while the tuning is in force (the output thread of a device
    // opened after the start) is raised as well, from a worker: the thread itself goes on.
    void threadRefused(const Platform::RefusedRealtimeThread& thread)
    {
        Dispatch::runAsync([weak = weak_from_this(), thread] {
            const auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard lock(self->mutex);
            if (self->boosting && !self->boosted.contains(thread.tid))
                self->boost(thread, self->boostNice);
        });
    }
};

HostTunerClient::HostTunerClient(std::shared_ptr<Platform::HostTuning> services, ThreadSource threads)
    : m_state(std::make_shared<State>())
{
    m_state->services = services ? std::move(services) : std::make_shared<Platform::HostTuning>();
    m_state->threads = threads ? std::move(threads) : ThreadSource(&Platform::threadsRefusedRealtime);
    Platform::setRealtimeRefusalListener([weak = std::weak_ptr<State>(m_state)](const Platform::RefusedRealtimeThread& t) {
        if (const auto state = weak.lock())
            state->threadRefused(t);
    });
}

HostTunerClient::~HostTunerClient()
{
    Platform::setRealtimeRefusalListener({});
}

void HostTunerClient::applyAsync(std::function<void(bool)> completion)
{
    m_state->generation = -1;
    m_state->queue->async([state = m_state, completion = std::move(completion)] {
        state->readStatus();
        const bool applied = state->apply(false, false);
        Dispatch::runOnMain([completion, applied] { completion(applied); });
    });
}

void HostTunerClient::restoreAsync(bool force)
{
    m_state->queue->async([state = m_state, force] { state->apply(true, force); });
}

bool HostTunerClient::finishPending(std::chrono::milliseconds bound)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    m_state->queue->async([done] { done->set_value(); });
    return finished.wait_for(bound) == std::future_status::ready;
}

std::int64_t HostTunerClient::generation() const
{
    return m_state->generation.load();
}

void HostTunerClient::setGeneration(std::int64_t value)
{
    m_state->generation = value;
}

HostTunerClient::Flags HostTunerClient::flags() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->flags;
}

}  // namespace Corvelane::System
