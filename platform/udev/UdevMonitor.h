#pragma once
// Watches the kernel's sound devices come and go (udev's "sound" subsystem) on a thread of
// its own and calls back on every change.

#include <functional>
#include <memory>

struct udev;
struct udev_monitor;

namespace Corvelane::Platform {

class PollThread;

class UdevMonitor {
public:
    // `changed` runs on the monitor's thread. When udev cannot be reached nothing is watched.
    explicit UdevMonitor(std::function<void()> changed);
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;
    bool watching() const;

private:
    udev* m_context = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<PollThread> m_thread;
};

}  // namespace Corvelane::Platform
