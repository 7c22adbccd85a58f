#pragma once
// Watches the kernel's sound devices come and go (udev's "sound" subsystem) on a thread of
// its own and calls back on every change.

#include <atomic>
#include <functional>
#include <thread>

namespace Corvelane::Platform {

class UdevMonitor {
public:
    // `changed` runs on the monitor's thread. When udev cannot be reached nothing is watched.
    explicit UdevMonitor(std::function<void()> changed);
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;
    bool watching() const { return m_thread.joinable(); }

private:
    std::function<void()> m_changed;
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace Corvelane::Platform
