// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when the mount table changes: the kernel raises POLLPRI on /proc/self/mountinfo at
// every mount and unmount. The handler runs on the main queue.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {

class PollThread;

class MountWatcher {
public:
    // Nothing is watched when the file cannot be opened.
    explicit MountWatcher(std::function<void()> changed, const std::string& mountinfo = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

private:
    int m_fd = -1;
    std::unique_ptr<PollThread> m_thread;
};

}  // namespace Corvelane::Platform
