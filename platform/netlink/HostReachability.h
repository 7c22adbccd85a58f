// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a host can be reached from here, read from the kernel: the host is resolved, a UDP
// socket is connected to it (a route lookup that sends nothing) and the interface holding
// the chosen source address must be up and running. A watch on rtnetlink tells when links,
// addresses or routes change, so the answer is read again only then.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Platform {

class PollThread;

// Flag bits of a reachability answer.
inline constexpr std::uint32_t kHostReachable = 0x2;
// The host is one of this machine's own addresses on a real interface: the network is not
// proven by reaching it.
inline constexpr std::uint32_t kHostIsLocalAddress = 0x10000;

// The flags of `host` now; nothing when it cannot be resolved. Blocks for the resolver.
// Any thread.
std::optional<std::uint32_t> queryHostReachability(const std::string& host);

// Calls `changed` on the main queue after links, addresses or routes changed. Nothing is
// watched when no netlink socket can be had (`watching()` is false).
class NetworkChangeWatcher {
public:
    explicit NetworkChangeWatcher(std::function<void()> changed);
    ~NetworkChangeWatcher();
    NetworkChangeWatcher(const NetworkChangeWatcher&) = delete;
    NetworkChangeWatcher& operator=(const NetworkChangeWatcher&) = delete;
    bool watching() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::unique_ptr<PollThread> m_thread;
};

// One echo to `host`: an ICMP (ICMPv6 for IPv6) echo request of 64 bytes on a datagram socket
// where the system lets this process open one, else a TCP connection to port 80, where a
// refusal counts as an answer too. True when any answer came within `timeout`. Blocks.
bool echoHost(const std::string& host, std::uint16_t sequence, int timeoutMs);

// The Internet checksum over `size` bytes.
std::uint16_t internetChecksum(const unsigned char* data, std::size_t size);

}  // namespace Corvelane::Platform
