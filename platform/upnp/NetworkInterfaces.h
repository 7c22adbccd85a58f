// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The network interfaces the UPnP stack may start on, and the process settings it needs.

#include <string>
#include <vector>

namespace Corvelane::Platform {

struct NetworkInterfaceInfo {
    std::string bsdName;      // the kernel's name, at most 31 bytes ("eth0", "wlp2s0")
    std::string displayName;  // "Wi-Fi" or "Ethernet" followed by the name
};

// Interfaces that are up, multicast-capable, not loopback and hold an IPv4 address: unique
// names in the order of their first such address. Empty when the addresses cannot be read
// (logged). Any thread.
std::vector<NetworkInterfaceInfo> listNetworkInterfaces();

// "Wi-Fi (wlan0)" when /sys/class/net/<name>/wireless exists, else "Ethernet (eth0)".
// `sysClassNet` is the folder to look in (tests point it elsewhere).
std::string interfaceDisplayName(const std::string& name, const std::string& sysClassNet = "/sys/class/net");

// Raises the soft open-files limit to `wanted` (capped at the hard limit) when it is at or
// below it. The setrlimit result, 0 on success or when nothing needed doing.
int raiseOpenFilesLimit(unsigned long wanted);

// Writes to a peer that closed its socket must fail with EPIPE, not end the process.
void ignoreBrokenPipe();

}  // namespace Corvelane::Platform
