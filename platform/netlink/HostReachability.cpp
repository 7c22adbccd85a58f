// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/netlink/HostReachability.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/process/PollThread.h"

#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Corvelane::Platform {

namespace {

// Answers from the kernel's own state whether a host can be reached, tells when that state may
// have changed, and can send a real probe. The route query resolves the host, connects a UDP
// socket and looks for the source address the kernel picked in the interface list. The watcher
// only reports that something changed; asking again is up to whoever gave it the callback. The
// echo goes out over ICMP, or as a TCP connection where this process may not open an ICMP socket.
struct AddressInfo {
    addrinfo* list = nullptr;
    ~AddressInfo()
    {
        if (list) ::freeaddrinfo(list);
    }
};

struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    ~Socket()
    {
        if (fd >= 0) ::close(fd);
    }
};

// The port matters to tcpProbe, which really connects to it. Callers use only the first address of
// the list, and its family decides that of their socket.
bool resolve(const std::string& host, int socketType, AddressInfo& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_NUMERICSERV;
    return ::getaddrinfo(host.c_str(), "80", &hints, &out.list) == 0 && out.list;
}

// Compares the address alone, not the port: getsockname reports the port the kernel gave the
// probe, which an interface's entry does not have. Families other than IPv4 and IPv6 never match.
bool sameAddress(const sockaddr* a, const sockaddr* b)
{
    if (!a || !b || a->sa_family != b->sa_family) return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr
               == reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr))
               == 0;
    return false;
}

}  // namespace

std::optional<std::uint32_t> queryHostReachability(const std::string& host)
{
    AddressInfo info;
    if (!resolve(host, SOCK_DGRAM, info)) return std::nullopt;
    const addrinfo* target = info.list;
    Socket probe(::socket(target->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe.fd < 0) return std::nullopt;
    // Connecting a UDP socket only looks the route up; "no route" is the unreachable answer.
    if (::connect(probe.fd, target->ai_addr, target->ai_addrlen) != 0) return 0u;
    sockaddr_storage source{};
    socklen_t length = sizeof source;
    if (::getsockname(probe.fd, reinterpret_cast<sockaddr*>(&source), &length) != 0) return std::nullopt;

    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return std::nullopt;
    std::uint32_t flags = 0;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const bool running = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        // A route cached from before a link went down still answers the lookup, so the
        // interface of the source address has the last word.
        if (sameAddress(i->ifa_addr, reinterpret_cast<const sockaddr*>(&source)) && running) flags |= kHostReachable;
        if (sameAddress(i->ifa_addr, target->ai_addr) && !(i->ifa_flags & IFF_LOOPBACK)) flags |= kHostIsLocalAddress;
    }
    ::freeifaddrs(interfaces);
    return flags;
}

NetworkChangeWatcher::NetworkChangeWatcher(std::function<void()> changed)
{
    // Non-blocking, because the drain in the callback ends only when recv finds nothing more and
    // fails.
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // Back to -1 so that watching() answers false and the destructor does not close the number
        // a second time.
        m_fd = -1;
        return;
    }
    m_thread = std::make_unique<PollThread>(m_fd, POLLIN, [fd = m_fd, changed = std::move(changed)](short revents) {
        if (!(revents & POLLIN)) return -1;
        // One burst of messages is one change: drain them, then tell once.
        char buffer[8192];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        Dispatch::runOnMain(changed);
        return -1;
    });
}

NetworkChangeWatcher::~NetworkChangeWatcher()
{
    // The thread goes first: its callback reads from the descriptor, whose number could belong to
    // something else once closed.
    m_thread.reset();
    if (m_fd >= 0) ::close(m_fd);
}

// Adds the bytes as big-endian 16-bit words, folds the carries back in and inverts. The bytes FF
// FF 00 02 sum to 0x10001, fold to 0x0002 and give 0xFFFD. An empty range gives 0xFFFF.
std::uint16_t internetChecksum(const unsigned char* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

namespace {

void setTimeouts(int fd, int timeoutMs)
{
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 microseconds.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool tcpProbe(const addrinfo* target, int timeoutMs)
{
    Socket s(::socket(target->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.fd < 0) return false;
    if (::connect(s.fd, target->ai_addr, target->ai_addrlen) == 0) return true;
    if (errno == ECONNREFUSED) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    // The socket turns writable after a failed connect too, so only SO_ERROR tells how it went.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    // A refusal is an answer from the host: the path to it works.
    return error == 0 || error == ECONNREFUSED;
}

}  // namespace

bool echoHost(const std::string& host, std::uint16_t sequence, int timeoutMs)
{
    AddressInfo info;
    if (!resolve(host, SOCK_STREAM, info)) return false;
    const addrinfo* target = info.list;
    const bool v6 = target->ai_family == AF_INET6;
    Socket s(::socket(target->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP}));
    if (s.fd < 0) {
        // Echo sockets are for the groups of net.ipv4.ping_group_range only.
        if (errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT) return tcpProbe(target, timeoutMs);
        return false;
    }
    setTimeouts(s.fd, timeoutMs);
    if (::connect(s.fd, target->ai_addr, target->ai_addrlen) != 0) return false;
    unsigned char packet[64] = {};
    packet[0] = v6 ? 128 : 8;  // echo request
    const auto id = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    packet[4] = static_cast<unsigned char>(id >> 8);
    packet[5] = static_cast<unsigned char>(id);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    // Taken while bytes 2 and 3 are still zero, since the checksum counts its own field as zero.
    const std::uint16_t sum = internetChecksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);
    if (::send(s.fd, packet, sizeof packet, 0) != static_cast<ssize_t>(sizeof packet)) return false;
    unsigned char answer[1024];
    // SO_RCVTIMEO makes recv fail when nothing comes in time; the bytes of an answer are not
    // looked at.
    return ::recv(s.fd, answer, sizeof answer, 0) >= 0;
}

}  // namespace Corvelane::Platform
