// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The network interfaces network renderers can be searched on: up, not loopback, with an
// IPv4 address, each once, in the order the system lists them.

#include <string>
#include <vector>

namespace Corvelane::Remote {

struct NetworkInterface {
    std::string id;    // the system name ("eth0")
    std::string name;  // shown to the user: "Wi-Fi", "Ethernet" or the system name
};

// Any thread.
std::vector<NetworkInterface> listNetworkInterfaces();

}  // namespace Corvelane::Remote
