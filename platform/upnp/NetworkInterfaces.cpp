// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>

namespace Corvelane::Platform {

// Lists the IPv4 multicast interfaces with a label for each, and changes two process-wide
// settings, the open-files limit and SIGPIPE. The label rests on a wireless entry in the
// interface's sysfs directory, so anything without one, a bridge included, reads as Ethernet.
std::string interfaceDisplayName(const std::string& name, const std::string& sysClassNet)
{
    struct stat info {};
    const std::string wireless = sysClassNet + "/" + name + "/wireless";
    const bool isWireless = ::stat(wireless.c_str(), &info) == 0;
    std::string display = std::string(isWireless ? "Wi-Fi" : "Ethernet") + " (" + name + ")";
    if (display.size() > 255)
        display.resize(255);
    return display;
}

std::vector<NetworkInterfaceInfo> listNetworkInterfaces()
{
    std::vector<NetworkInterfaceInfo> out;
    ifaddrs* list = nullptr;
    // A failure gives the same empty list as a machine with no usable interface.
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !a->ifa_addr)
            continue;
        const unsigned flags = a->ifa_flags & (IFF_UP | IFF_LOOPBACK | IFF_MULTICAST);
        // Loopback is in the mask so that its bit must be clear.
        if (flags != (IFF_UP | IFF_MULTICAST) || a->ifa_addr->sa_family != AF_INET)
            continue;
        std::string name(a->ifa_name);
        if (name.size() > 31)
            continue;
        // getifaddrs gives one entry per address, so an interface with two IPv4 addresses comes up
        // twice.
        if (std::any_of(out.begin(), out.end(), [&](const NetworkInterfaceInfo& i) { return i.bsdName == name; }))
            continue;
        out.push_back({name, interfaceDisplayName(name)});
    }
    ::freeifaddrs(list);
    return out;
}

int raiseOpenFilesLimit(unsigned long wanted)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur > wanted)
        return 0;
    // Capped at the hard limit: wanted 4096 with soft 1024 and hard 2048 sets 2048.
    rlim_t target = wanted;
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max)
        target = limit.rlim_max;
    if (target == limit.rlim_cur)
        return 0;
    limit.rlim_cur = target;
    return ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Writing to a closed socket then fails with EPIPE instead of ending the process.
void ignoreBrokenPipe()
{
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace Corvelane::Platform
