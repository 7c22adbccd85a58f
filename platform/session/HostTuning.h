// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop services that tune the machine while music plays: rtkit, which raises a
// thread's scheduling on the system bus for a program without the privilege, and the file
// indexer's miner on the session bus, which pauses while asked to. Every call is one blocking
// round trip on a connection of its own; callers keep them off the main thread where a late
// answer would matter.

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Platform {

// What rtkit grants at most; zero values when it could not be asked.
struct RealtimeKitLimits {
    int maxRealtimePriority = 0;
    int minNiceLevel = 0;
    std::int64_t rtTimeUSecMax = 0;
};

class HostTuning {
public:
    HostTuning();
    virtual ~HostTuning();
    HostTuning(const HostTuning&) = delete;
    HostTuning& operator=(const HostTuning&) = delete;

    // rtkit's limits; false with `error` when it does not answer. Any thread.
    virtual bool realtimeLimits(RealtimeKitLimits& limits, std::string& error);
    // Asks rtkit for SCHED_FIFO at `priority` for thread `tid` of this process; rtkit refuses
    // unless the process's RLIMIT_RTTIME is at most its RTTimeUSecMax. Any thread.
    virtual bool makeThreadRealtime(std::uint64_t tid, std::uint32_t priority, std::string& error);
    // Asks rtkit for SCHED_OTHER at nice level `nice` (0 is normal priority again). Any thread.
    virtual bool makeThreadHighPriority(std::uint64_t tid, std::int32_t nice, std::string& error);

    // Whether the file indexer's miner runs now: its name has an owner. Never starts it.
    // Any thread.
    virtual bool fileIndexerRunning();
    // Pauses the miner for as long as this object holds the pause; the cookie that resumes
    // it. The miner ends the pause by itself when our connection leaves the bus, so a program
    // killed while it holds one leaves the indexer running. Any thread.
    virtual bool pauseFileIndexer(const std::string& app, const std::string& reason, std::int32_t& cookie,
                                  std::string& error);
    // Ends a pause this object holds. Any thread.
    virtual bool resumeFileIndexer(std::int32_t cookie, std::string& error);

private:
    struct HeldPauses;
    std::unique_ptr<HeldPauses> m_held;
};

}  // namespace Corvelane::Platform
