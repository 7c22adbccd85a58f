// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tunes the machine for audio while music plays and undoes it after: the output threads the
// system refused real time get it from rtkit (or a high nice level), and the desktop's file
// indexer pauses where it runs. The backup service switch has no counterpart here and the
// device-muxing daemon is never touched, so their steps are left out. The services are one
// port, so the state rules run against a stand-in.

#include "platform/process/RealtimeThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Corvelane::Platform {
class HostTuning;
}

namespace Corvelane::System {

class HostTunerClient {
public:
    using ThreadSource = std::function<std::vector<Platform::RefusedRealtimeThread>()>;
    // The desktop's own services and the threads refused real time, unless given.
    explicit HostTunerClient(std::shared_ptr<Platform::HostTuning> services = {}, ThreadSource threads = {});
    ~HostTunerClient();
    HostTunerClient(const HostTunerClient&) = delete;
    HostTunerClient& operator=(const HostTunerClient&) = delete;

    // Sets the generation to -1, reads the services' status and applies the chosen tuning on
    // a worker, then calls `completion` on the main queue with whether it was applied: false
    // when a service did not answer and none of the tuning came into force. Returns at once.
    // Main thread.
    void applyAsync(std::function<void(bool applied)> completion);
    // Undoes the tuning on a worker, after the applies and restores asked before it: the
    // chosen services are switched back and the raised threads get normal priority again;
    // `force` has it cover every service the user chose, whatever was recorded. A bus whose
    // peer does not answer holds no caller. Returns at once. Any thread.
    void restoreAsync(bool force);
    // Waits at most `bound` for the applies and restores asked so far; false when one still
    // runs. Any thread but the worker's.
    bool finishPending(std::chrono::milliseconds bound);

    // Moved on by the playback controller to invalidate a pending delayed restore. Any thread.
    std::int64_t generation() const;
    void setGeneration(std::int64_t value);

    // The status last read and what this client switched off and has not switched on again.
    struct Flags {
        bool spotlightEnabled = false;
        bool spotlightSwitchedOff = false;
        bool timeMachineEnabled = false;
        bool timeMachineSwitchedOff = false;
        bool usbmuxdEnabled = false;
        bool usbmuxdSwitchedOff = false;
    };
    Flags flags() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::System
