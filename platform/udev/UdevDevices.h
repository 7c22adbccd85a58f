// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The devices of one subsystem as udev knows them now, each with what its ancestors say of
// themselves: enough to tell what a device hangs off (a remote-control receiver, a USB bus).

#include <map>
#include <string>
#include <vector>

namespace Corvelane::Platform {

struct UdevDevice {
    struct Ancestor {
        std::string subsystem;
        std::map<std::string, std::string> properties;
    };
    std::string sysName;  // "event3"
    std::string devNode;  // "/dev/input/event3"; empty for a device without a node
    std::map<std::string, std::string> properties;
    std::vector<Ancestor> ancestors;  // the parent first
};

// Empty when udev cannot be reached. Any thread.
std::vector<UdevDevice> udevDevices(const std::string& subsystem);

}  // namespace Corvelane::Platform
