// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owning handles of libudev's reference-counted objects, for the udev layer's own files.

#include <libudev.h>

#include <memory>

namespace Corvelane::Platform {

struct UdevContextFree {
    void operator()(udev* context) const { udev_unref(context); }
};
struct UdevMonitorFree {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
struct UdevDeviceFree {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
struct UdevEnumerateFree {
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};

using UdevContext = std::unique_ptr<udev, UdevContextFree>;
using UdevDeviceHandle = std::unique_ptr<udev_device, UdevDeviceFree>;

}  // namespace Corvelane::Platform
