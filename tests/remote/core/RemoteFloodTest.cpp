// SPDX-License-Identifier: GPL-3.0-or-later
// Many addresses holding slow connections fill the server's total; a device that logged in
// before the flood is still served at once, and after a restart of the program too.

#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/LoopbackHttpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace TestFile_remote_core_RemoteFloodTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Keeps `perAddress` connections open from each address, each having sent part of a request
// head; whatever the server closes is opened again at once, as an attacker keeps its places.
// Ends when stopped, or by itself after a bound.
class SlowFlood {
public:
    SlowFlood(std::uint16_t port, std::vector<std::string> addresses, int perAddress)
        : m_port(port), m_thread([this, addresses = std::move(addresses), perAddress] { m_run(addresses, perAddress); })
    {
    }
    ~SlowFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    // Connections the server closed, refused or timed out, so far.
    std::uint64_t dropped() const { return m_dropped.load(); }

private:
    int m_open(const std::string& from)
    {
        const int fd = connectLoopbackFrom(from, m_port);
        if (fd < 0) return -1;
        const std::string part = "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (send(fd, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size())) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void m_run(const std::vector<std::string>& addresses, int perAddress)
    {
        std::vector<std::string> from;
        std::vector<pollfd> fds;
        for (const auto& address : addresses)
            for (int i = 0; i < perAddress; ++i) {
                from.push_back(address);
                fds.push_back({m_open(address), POLLIN, 0});
            }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_stop && std::chrono::steady_clock::now() < bound) {
            if (poll(fds.data(), fds.size(), 100) < 0) break;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd >= 0 && fds[i].revents == 0) continue;
                if (fds[i].fd >= 0) {
                    char byte = 0;
                    if (recv(fds[i].fd, &byte, 1, MSG_DONTWAIT) > 0) continue;  // no server answers half a head
                    close(fds[i].fd);
                    ++m_dropped;
                }
                fds[i].fd = m_open(from[i]);
                fds[i].revents = 0;
            }
        }
        for (const auto& p : fds)
            if (p.fd >= 0) close(p.fd);
    }

    std::uint16_t m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_dropped{0};
    std::thread m_thread;
};

// One request on a new connection from `from`; the whole reply, or what came before the
// guard's bound.
std::string requestFrom(const std::string& from, std::uint16_t port, const std::string& request)
{
    const int fd = connectLoopbackFrom(from, port);
    if (fd < 0) return {};
    std::string reply;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        while (poll(&p, 1, 10000) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return reply;
}

class RemoteFloodTest : public RemoteFixture {
protected:
    void SetUp() override
    {
        // The flood's sockets and the server's: well past the usual 1,024 descriptors.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 8192) {
            limit.rlim_cur = std::min<rlim_t>(8192, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        RemoteFixture::SetUp();
    }
};

}  // namespace

// 40 addresses, 32 slow connections each, fill every place the server gives strangers (and
// would fill the total, 1,024, without the places kept for devices that logged in). The
// paired device's requests are answered within a second each, the flood held all along.
TEST_F(RemoteFloodTest, ADeviceThatLoggedInIsServedWhileManyAddressesHoldTheOtherPlaces)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GE(limit.rlim_cur, 4096u) << "the flood needs more descriptors than this process may open";
    control->setStartupPhase(3);
    const std::string paired = "127.0.0.100";
    const std::string token = pairAndLogin("phone-1", false, paired);
    ASSERT_EQ(token.size(), 16u);

    std::vector<std::string> addresses;
    for (int i = 2; i <= 41; ++i) addresses.push_back("127.0.0." + std::to_string(i));
    SlowFlood flood(port, addresses, 32);
    // The server is full once it closes the flood's connections as they come.
    ASSERT_TRUE(pumpUntil([&] { return flood.dropped() >= 200; })) << flood.dropped();

    const std::string request = "GET /view/header/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-App-Auth: " + token +
                                "\r\nConnection: close\r\n\r\n";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto started = std::chrono::steady_clock::now();
        const std::string reply = pumping([&] { return requestFrom(paired, port, request); });
        const auto took = std::chrono::steady_clock::now() - started;
        // The token was taken: the route answers that it knows no such page.
        EXPECT_EQ(reply.rfind("HTTP/1.1 404", 0), 0u) << reply;
        EXPECT_LT(took, std::chrono::seconds(1));
    }
    EXPECT_GT(flood.dropped(), 200u);
}

// The program restarted while the flood waits: nobody has logged in since, but the paired
// device's last address is trusted from the start, so its login and its requests pass while
// strangers from all over 127/8 hold every other place.
TEST_F(RemoteFloodTest, APairedDeviceLogsInAndIsServedAfterARestartDuringAFlood)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GE(limit.rlim_cur, 4096u) << "the flood needs more descriptors than this process may open";
    control->setStartupPhase(3);
    const std::string paired = "127.0.0.100";
    ASSERT_EQ(pairAndLogin("phone-1", false, paired).size(), 16u);
    const std::string key = pairedKey;

    stopControl();
    startControl();
    control->setStartupPhase(3);
    std::vector<std::string> addresses;
    for (int i = 0; i < 40; ++i)
        addresses.push_back("127." + std::to_string(1 + i * 6) + "." + std::to_string(200 - i) + "." + std::to_string(3 + i));
    SlowFlood flood(port, addresses, 32);
    ASSERT_TRUE(pumpUntil([&] { return flood.dropped() >= 200; })) << flood.dropped();

    const std::string body = "uuid=phone-1&key=" + key;
    const std::string login = pumping([&] {
        return requestFrom(paired, port,
                           "POST /remote/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    ASSERT_EQ(login.rfind("HTTP/1.1 200", 0), 0u) << login;
    const std::string tokenMark = "\"token\":\"";
    const auto at = login.find(tokenMark);
    ASSERT_NE(at, std::string::npos) << login;
    const std::string token = login.substr(at + tokenMark.size(), 16);
    const std::string reply = pumping([&] {
        return requestFrom(paired, port,
                           "GET /view/header/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-App-Auth: " + token + "\r\nConnection: close\r\n\r\n");
    });
    // The token was taken: the route answers that it knows no such page.
    EXPECT_EQ(reply.rfind("HTTP/1.1 404", 0), 0u) << reply;
    EXPECT_GT(flood.dropped(), 200u) << "the flood held all along";
}

}  // namespace TestFile_remote_core_RemoteFloodTest
