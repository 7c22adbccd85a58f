// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/OwnNetwork.h"

#include "tests/support/PrivateAvahi.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Corvelane::Testing {

namespace {

bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// The caller as root of a new user namespace, its only user and group, as `unshare -r` maps
// them: the groups may not be set there, which a group mapping by an unprivileged user needs.
bool mapCallerAsRoot(uid_t uid, gid_t gid)
{
    return writeWhole("/proc/self/setgroups", "deny") &&
           writeWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// What `ip link set lo up` does; the kernel then gives lo its addresses (127.0.0.1/8, ::1).
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

}  // namespace

bool enterOwnNetworkIfAsked()
{
    if (!std::getenv(kOwnNetworkRequest)) return true;
    ::unsetenv(kOwnNetworkRequest);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "own network: no network namespace here (%s); running in the machine's network\n",
                     std::strerror(errno));
        return true;
    }
    if (uid != 0 && !mapCallerAsRoot(uid, gid)) {
        std::fprintf(stderr, "own network: the user namespace's ids would not map: %s\n", std::strerror(errno));
        return false;
    }
    if (!loopbackUp()) {
        std::fprintf(stderr, "own network: the loopback interface would not come up: %s\n", std::strerror(errno));
        return false;
    }
    // What the program starts knows it has a network of its own (a test's private daemons then
    // need not take turns with the rest of the machine's).
    ::setenv(kPrivateNetworkVariable, "1", 1);
    return true;
}

}  // namespace Corvelane::Testing
