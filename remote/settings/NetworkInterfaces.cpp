// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace Corvelane::Remote {

namespace {

std::string displayName(const std::string& id)
{
    const std::string base = "/sys/class/net/" + id;
    struct stat info {};
    // Tested before the type file, because wireless interfaces usually report hardware type 1 too
    // and would be shown as "Ethernet".
    if (::stat((base + "/wireless").c_str(), &info) == 0) return "Wi-Fi";
    std::ifstream type(base + "/type");
    int hardware = 0;
    // A missing or unreadable type file fails the extraction, so the system name is returned.
    if (type >> hardware && hardware == 1) return "Ethernet";
    return id;
}

}  // namespace

std::vector<NetworkInterface> listNetworkInterfaces()
{
    std::vector<NetworkInterface> found;
    ifaddrs* list = nullptr;
    // A failed query gives the same empty list as no matching interface.
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry can have a null address, so that is tested before its family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string id = entry->ifa_name;
        // The system lists one entry per address: eth0 with two IPv4 addresses comes twice and is
        // kept once.
        if (std::any_of(found.begin(), found.end(), [&](const NetworkInterface& known) { return known.id == id; }))
            continue;
        found.push_back({id, displayName(id)});
    }
    // The ids were copied into strings, so the result outlives this list.
    freeifaddrs(list);
    return found;
}

}  // namespace Corvelane::Remote
