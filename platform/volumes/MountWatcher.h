#pragma once
// Tells when the mount table changes: the kernel raises POLLPRI on /proc/self/mountinfo at
// every mount and unmount. The handler runs on the main queue.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Corvelane::Platform {

class MountWatcher {
public:
    // Nothing is watched when the file cannot be opened.
    explicit MountWatcher(std::function<void()> changed, const std::string& mountinfo = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;
    bool watching() const { return m_thread.joinable(); }

private:
    std::function<void()> m_changed;
    std::atomic<bool> m_stop{false};
    int m_fd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace Corvelane::Platform
