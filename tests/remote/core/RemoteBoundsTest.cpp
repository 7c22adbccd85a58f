// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever comes to the remote server's port, a head, a body, a WebSocket handshake or frame,
// is refused once it shows itself too big and is never read past its cap, however much more
// the peer sends; and whatever is open there, slow or idle, the server stops within seconds.

#include "tests/remote/core/RemoteFixture.h"

#include "tests/support/LoopbackHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace TestFile_remote_core_RemoteBoundsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The process's peak resident size in kB since the last reset.
long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

const std::string kUpgrade =
    "GET /playbackevents HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// A client frame head (masked) with this opcode, FIN bit and declared length.
std::string frameHead(unsigned char opcode, bool fin, std::uint64_t length)
{
    std::string head;
    head += static_cast<char>((fin ? 0x80 : 0) | opcode);
    if (length < 126) {
        head += static_cast<char>(0x80 | length);
    } else if (length < 65536) {
        head += static_cast<char>(0x80 | 126);
        head += static_cast<char>(length >> 8);
        head += static_cast<char>(length & 0xff);
    } else {
        head += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) head += static_cast<char>((length >> shift) & 0xff);
    }
    return head + std::string("\x01\x02\x03\x04", 4);
}

struct Case {
    const char* name;
    bool upgradeFirst;            // a WebSocket handshake is made before `head`
    std::string head;             // sent at once
    std::function<std::string(std::size_t)> next;  // the n-th part sent after it
};

std::vector<Case> cases()
{
    const std::string zeros(64 * 1024, '0');
    return {
        {"a body declaring far more than the cap", false,
         "POST /remote/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 1073741824\r\n\r\n",
         [zeros](std::size_t) { return zeros; }},
        {"a chunked body without end", false,
         "POST /remote/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         [zeros](std::size_t) { return "10000\r\n" + zeros + "\r\n"; }},
        {"a chunk declaring far more than the cap", false,
         "POST /remote/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Transfer-Encoding: chunked\r\n\r\n40000000\r\n",
         [zeros](std::size_t) { return zeros; }},
        {"a head without end", false, "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ",
         [](std::size_t) { return std::string(64 * 1024, 'a'); }},
        {"a head of endless fields", false, "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n",
         [](std::size_t n) { return "X-F" + std::to_string(n) + ": " + std::string(1000, 'b') + "\r\n"; }},
        {"a handshake declaring a body far more than the cap", false,
         kUpgrade + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1073741824\r\n\r\n",
         [zeros](std::size_t) { return zeros; }},
        {"a handshake without end", false, kUpgrade + "X-Long: ", [](std::size_t) { return std::string(64 * 1024, 'c'); }},
        {"a frame declaring far more than the cap", true, frameHead(0x1, true, 1ULL << 30),
         [zeros](std::size_t) { return zeros; }},
        {"a message of fragments without end", true, frameHead(0x1, false, 16384) + std::string(16384, 'd'),
         [](std::size_t) { return frameHead(0x0, false, 16384) + std::string(16384, 'e'); }},
    };
}

// Sends a case's head and then its further parts until the server closes, stops reading for two
// seconds, 64 MB went, or it is told to stop; then reads what the server answered.
class Sender {
public:
    Sender(std::uint16_t port, const Case& c, std::chrono::milliseconds pause)
        : m_thread([this, port, c, pause] { m_run(port, c, pause); })
    {
    }
    ~Sender()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    void join() { m_thread.join(); }
    std::uint64_t sent() const { return m_sent.load(); }
    // Its head (after any handshake) is on its way.
    bool begun() const { return m_begun.load(); }
    std::string reply() const { return m_reply; }
    bool closedByServer() const { return m_closed; }
    bool stalled() const { return m_stalled; }

private:
    void m_run(std::uint16_t port, const Case& c, std::chrono::milliseconds pause)
    {
        const int fd = connectLoopback(port);
        if (fd < 0) return;
        timeval timeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        bool ok = true;
        if (c.upgradeFirst) {
            const std::string upgrade = kUpgrade + "\r\n";
            ok = send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(upgrade.size());
            std::string head;
            char ch = 0;
            while (ok && head.find("\r\n\r\n") == std::string::npos) {
                if (recv(fd, &ch, 1, 0) != 1) ok = false;
                head += ch;
            }
        }
        for (std::size_t n = 0; ok && !m_stop && m_sent < (64ULL << 20); ++n) {
            const std::string part = n == 0 ? c.head : c.next(n);
            m_begun = true;
            if (part.empty()) {
                std::this_thread::sleep_for(pause);
                continue;
            }
            // A send that takes nothing for two seconds: the server stopped reading.
            for (std::size_t at = 0; ok && at < part.size();) {
                const ssize_t wrote = send(fd, part.data() + at, part.size() - at, MSG_NOSIGNAL);
                if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) m_stalled = true;
                if (wrote <= 0) {
                    ok = false;
                    break;
                }
                at += static_cast<std::size_t>(wrote);
                m_sent += static_cast<std::uint64_t>(wrote);
            }
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        while (poll(&p, 1, 8000) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_reply.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_begun{false};
    std::string m_reply;
    bool m_closed = false;
    bool m_stalled = false;
    std::thread m_thread;
};

class RemoteBoundsTest : public RemoteFixture {};

}  // namespace

TEST_F(RemoteBoundsTest, EveryMessageIsRefusedOnceItShowsItselfTooBigAndNeverReadPastItsCap)
{
    control->setStartupPhase(3);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        resetPeakRss();
        const long before = peakRssKb();
        Sender sender(port, c, std::chrono::milliseconds(0));
        sender.join();
        // Closed by the server, well before the 64 MB the peer had to send.
        EXPECT_TRUE(sender.closedByServer());
        EXPECT_FALSE(sender.stalled()) << "the server stopped reading without closing";
        EXPECT_LT(sender.sent(), 32ULL << 20);
        if (!c.upgradeFirst) {
            // Refused with a status, or closed without a byte; never served.
            const std::string status = sender.reply().substr(0, sender.reply().find("\r\n"));
            EXPECT_TRUE(status.empty() || status == "HTTP/1.1 413 Payload Too Large" ||
                        status == "HTTP/1.1 400 Bad Request" || status == "HTTP/1.1 415 Unsupported Media Type")
                << status;
        }
        // The program's memory grew by no more than a few MB.
        EXPECT_LT(peakRssKb() - before, 8 * 1024) << "kB";
    }
}

TEST_F(RemoteBoundsTest, TheServerStopsWithinSecondsWhateverIsBeingSentOrHeldOpen)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("bounds-stop");
    std::vector<Case> all = cases();
    // What a slow or idle peer holds open: a head and a body trickling, a body half sent,
    // an event connection doing nothing, one logged in, a frame half sent.
    all.push_back({"a head trickling", false, "G", [](std::size_t) { return std::string("E"); }});
    all.push_back({"a body half sent", false,
                   "POST /remote/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: 1000\r\n\r\nuuid=",
                   [](std::size_t) { return std::string(); }});
    all.push_back({"an idle event connection", true, "", [](std::size_t) { return std::string(); }});
    all.push_back({"a frame half sent", true, frameHead(0x1, true, 1000) + "event=",
                   [](std::size_t) { return std::string(); }});
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        // Slowly, so that it is still being sent at the stop.
        Sender sender(port, c, std::chrono::milliseconds(20));
        ASSERT_TRUE(pumpUntil([&] { return sender.begun(); }));
        const auto start = std::chrono::steady_clock::now();
        control->stopServer();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        control->startServer();
        port = control->currentServer()->port();
        control->setStartupPhase(3);
    }
}

}  // namespace TestFile_remote_core_RemoteBoundsTest
