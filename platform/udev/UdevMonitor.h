// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches the kernel's devices of one subsystem come and go (the sound cards, by default) on a
// thread of its own and calls back on every change. Where no udev daemon runs (a container,
// a minimal system) the kernel's own reports are watched instead: libudev's daemon source
// then stays silent, and a card plugged in would never be seen.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {

class PollThread;

// One device's change: the kernel's action ("add", "remove", "change", ...) and the device's
// name in the system's device tree ("card1", "controlC1").
struct UdevEvent {
    std::string action;
    std::string sysName;
};

class UdevMonitor {
public:
    // `changed` runs on the monitor's thread. When udev cannot be reached nothing is watched.
    explicit UdevMonitor(std::function<void(const UdevEvent&)> changed, const std::string& subsystem = "sound");
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;
    bool watching() const;
    // Whether the reports come from the udev daemon (after its rules ran) or straight from the
    // kernel.
    bool fromDaemon() const { return m_fromDaemon; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    std::unique_ptr<PollThread> m_thread;
    bool m_fromDaemon = false;
};

}  // namespace Corvelane::Platform
