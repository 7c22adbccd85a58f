// SPDX-License-Identifier: GPL-3.0-or-later
// What peers on the network can make the UPnP stack take in and wait for: every port it
// listens on, given a message far past any cap, refuses it and keeps its memory; a device's
// document too big, too slow or never ending is given up; and a quit ends whatever is open
// within a few seconds.
#include "platform/upnp/UpnpStack.h"

#include "tests/support/FloodPeers.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_platform_upnp_LibUpnpBoundsTest {

using namespace Corvelane;
using Testing::FloodAnswer;
using Testing::FloodingClient;
using Testing::FloodingHost;
using Testing::FloodRequest;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;

class QuietListener final : public Platform::UpnpClientListener {
public:
    void onDiscovery(const Platform::UpnpDiscoveryInfo&) override {}
    void onEvent(const std::string&, std::int64_t, const Platform::IxmlDocument&) override {}
    void onSubscriptionLost(const std::string&, const std::string&) override {}
};

// "/corvelane/track.wav": 1 MB of silence; "/corvelane/stream.pcm": silence without end.
class OneTrack final : public Platform::UpnpWebFiles {
public:
    std::optional<Platform::UpnpServedFileInfo> fileInfo(const std::string& path) override
    {
        if (path == "/corvelane/stream.pcm")
            return Platform::UpnpServedFileInfo{-1, "audio/L16"};
        if (path != "/corvelane/track.wav")
            return std::nullopt;
        return Platform::UpnpServedFileInfo{static_cast<std::int64_t>(kMiB), "audio/wav"};
    }
    std::uint64_t openFile(const std::string& path) override
    {
        return path == "/corvelane/track.wav" || path == "/corvelane/stream.pcm" ? 1 : 0;
    }
    int readFile(std::uint64_t, std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t n = std::min<std::size_t>(size, 65536);
        std::memset(buffer, 0, n);
        return static_cast<int>(n);
    }
    int seekFile(std::uint64_t, std::int64_t, int) override { return 0; }
    void closeFile(std::uint64_t) override {}
};

// The stack as the renderer output starts it on the namespace's "v0", serving one track.
struct RunningStack {
    std::shared_ptr<Platform::UpnpStack> stack = Platform::makeLibUpnpStack();
    std::shared_ptr<QuietListener> listener = std::make_shared<QuietListener>();
    std::shared_ptr<OneTrack> files = std::make_shared<OneTrack>();
    bool finished = false;

    bool start()
    {
        if (stack->init("v0") != Platform::kUpnpSuccess)
            return false;
        stack->setMaxContentLength(131072);
        return stack->registerClient(listener) == Platform::kUpnpSuccess && stack->enableWebServer(true) == 0 &&
               stack->addVirtualDirectory("/corvelane", files) == Platform::kUpnpSuccess;
    }
    // What the quit does: the time it took, run beside the test so that a quit that never
    // ends is seen as such.
    std::future<void> quit()
    {
        finished = true;
        return std::async(std::launch::async, [stack = stack] {
            stack->removeVirtualDirectories();
            stack->enableWebServer(false);
            stack->unregisterClient();
            stack->finish();
        });
    }
    ~RunningStack()
    {
        if (!finished)
            quit().wait();
    }
};

struct ListeningPort {
    const char* name;
    std::string method;
    std::string target;
};

std::uint16_t portOf(const RunningStack& running, int index)
{
    return index == 0 ? running.stack->serverPort() : running.stack->servedFilePort();
}

const ListeningPort kPorts[] = {
    {"the event port", "NOTIFY", "/"},
    {"the served files' port", "GET", "/corvelane/track.wav"},
};

std::size_t grownSince(std::size_t before)
{
    const std::size_t now = Testing::residentBytes();
    return now > before ? now - before : 0;
}

// Each port, given a message declaring, or streaming, far more than any cap, closes the
// connection having read no more than a cap's worth: the process's memory stays where it was.
TEST(LibUpnpBounds, EveryPortRefusesAMessageFarPastItsCapWithoutReadingIt)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    RunningStack running;
    ASSERT_TRUE(running.start());
    const std::string address = running.stack->serverIpv4();
    for (int p = 0; p < 2; ++p) {
        for (const FloodRequest kind : {FloodRequest::declaredHuge, FloodRequest::chunked, FloodRequest::endlessHead}) {
            SCOPED_TRACE(std::string(kPorts[p].name) + ", " + Testing::floodRequestName(kind));
            const std::size_t before = Testing::residentBytes();
            FloodingClient client(address, portOf(running, p), kPorts[p].method, kPorts[p].target, kind);
            ASSERT_TRUE(client.waitForEnd(std::chrono::seconds(30)));
            EXPECT_TRUE(client.closedByServer()) << "the server kept reading, " << client.sent() << " bytes in";
            // What the system's socket buffers hold beside what the server read.
            EXPECT_LT(client.sent(), 24 * kMiB);
            EXPECT_LT(grownSince(before), 8 * kMiB);
            if (kind == FloodRequest::declaredHuge) {
                EXPECT_EQ(client.reply().rfind("HTTP/1.1 413", 0), 0u) << client.reply();
            }
        }
    }
}

// A device's document that is far too big, never ends, crawls or never comes is given up
// within its bound, with the memory where it was; one of a sane size is read.
TEST(LibUpnpBounds, ADevicesDocumentIsReadWithinABoundOfSizeAndTime)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    RunningStack running;
    ASSERT_TRUE(running.start());
    for (const FloodAnswer answer :
         {FloodAnswer::declaredHuge, FloodAnswer::chunked, FloodAnswer::untilClose, FloodAnswer::trickle, FloodAnswer::silent}) {
        SCOPED_TRACE(Testing::floodAnswerName(answer));
        FloodingHost host(answer, "127.0.0.2");
        const std::size_t before = Testing::residentBytes();
        const auto started = Clock::now();
        const auto [code, document] = running.stack->downloadXml(host.url("/description.xml"));
        EXPECT_NE(code, 0);
        EXPECT_FALSE(document.valid());
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(12));
        EXPECT_LT(grownSince(before), 8 * kMiB);
        EXPECT_TRUE(host.waitForAllEnded(std::chrono::seconds(3))) << "the connection was kept open";
    }
}

enum class OpenThing { slowHead, slowBody, endlessChunks, stalledReader, trickledDocument, silentDocument, endlessDocument };

// A renderer that asked for a stream and reads none of it: the server's writes wait on it.
int stalledStreamReader(const std::string& address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string request = "GET /corvelane/stream.pcm HTTP/1.1\r\nHost: r\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// Whatever is open when the quit comes (a peer trickling its request to either port, one
// sending without end, a device's document crawling, never answered or never ending), the
// quit takes at most a few seconds, and the peer's connection is closed.
TEST(LibUpnpBounds, TheQuitEndsWithinSecondsWhateverIsOpen)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    struct Case {
        const char* name;
        OpenThing what;
        int port;  // for a request
    };
    const Case cases[] = {
        {"a head trickling to the event port", OpenThing::slowHead, 0},
        {"a body trickling to the event port", OpenThing::slowBody, 0},
        {"chunks without end to the event port", OpenThing::endlessChunks, 0},
        {"a head trickling to the served files' port", OpenThing::slowHead, 1},
        {"a body trickling to the served files' port", OpenThing::slowBody, 1},
        {"chunks without end to the served files' port", OpenThing::endlessChunks, 1},
        {"a renderer reading nothing of its stream", OpenThing::stalledReader, 1},
        {"a device's document crawling", OpenThing::trickledDocument, 0},
        {"a device's document never answered", OpenThing::silentDocument, 0},
        {"a device's document without end", OpenThing::endlessDocument, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto running = std::make_unique<RunningStack>();
        ASSERT_TRUE(running->start());
        std::unique_ptr<FloodingClient> client;
        std::unique_ptr<FloodingHost> host;
        std::future<int> fetch;
        int stalled = -1;
        switch (c.what) {
        case OpenThing::stalledReader: {
            stalled = stalledStreamReader(running->stack->serverIpv4(), portOf(*running, c.port));
            ASSERT_GE(stalled, 0);
            // The stream is under way once its first bytes came.
            pollfd first{stalled, POLLIN, 0};
            ASSERT_EQ(::poll(&first, 1, 10000), 1);
            break;
        }
        case OpenThing::slowHead:
        case OpenThing::slowBody:
        case OpenThing::endlessChunks: {
            const FloodRequest kind = c.what == OpenThing::slowHead   ? FloodRequest::slowHead
                                      : c.what == OpenThing::slowBody ? FloodRequest::slowBody
                                                                      : FloodRequest::chunked;
            client = std::make_unique<FloodingClient>(running->stack->serverIpv4(), portOf(*running, c.port),
                                                      kPorts[c.port].method, kPorts[c.port].target, kind);
            // Under way: its head out and some of what follows.
            ASSERT_TRUE(client->waitForSent(kind == FloodRequest::chunked ? 70000 : 70, std::chrono::seconds(10)));
            break;
        }
        default: {
            host = std::make_unique<FloodingHost>(c.what == OpenThing::trickledDocument ? FloodAnswer::trickle
                                                  : c.what == OpenThing::silentDocument ? FloodAnswer::silent
                                                                                         : FloodAnswer::untilClose,
                                                  "127.0.0.2");
            fetch = std::async(std::launch::async, [stack = running->stack, url = host->url("/description.xml")] {
                return stack->downloadXml(url).first;
            });
            ASSERT_TRUE(host->waitForAccepted(1, std::chrono::seconds(10)));
            break;
        }
        }
        const auto started = Clock::now();
        auto quit = running->quit();
        const bool ended = quit.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the quit still waited after 3 s";
        if (client) {
            EXPECT_TRUE(client->waitForEnd(std::chrono::seconds(3)));
            EXPECT_TRUE(client->closedByServer());
            // Let a quit that is stuck on the peer end, so that the next case can run.
            client->stop();
        }
        if (fetch.valid()) {
            EXPECT_EQ(fetch.wait_for(std::chrono::seconds(3)), std::future_status::ready);
        }
        if (stalled >= 0)
            ::close(stalled);
        host.reset();
        quit.wait();
        if (fetch.valid())
            fetch.wait();
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
        running.reset();
    }
}

// Everything a server sends on one connection until it closes it, or nothing more comes for
// a while (a server that kept the connection for a further request).
std::string boundsReadToClose(int fd, bool& closed)
{
    std::string out;
    char buffer[65536];
    closed = false;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0)
            return out;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed = true;
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

int boundsConnect(const std::string& address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::size_t statusLines(const std::string& text)
{
    std::size_t n = 0;
    for (auto at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1))
        ++n;
    return n;
}

// A request whose framing can be read two ways, followed on its connection by a second
// request: each port refuses the first (or closes at once) and never answers the second,
// whichever framing a proxy between would have taken.
TEST(LibUpnpBounds, EveryPortRefusesARequestWhoseFramingIsAmbiguous)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    RunningStack running;
    ASSERT_TRUE(running.start());
    // "0\r\n\r\n" is an empty chunked body and five bytes by the length alike: either way the
    // second request follows it.
    const std::string body = "0\r\n\r\n";
    const std::string second = "GET /corvelane/track.wav HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n";
    const char* const forms[] = {
        "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n",
        "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
        "Transfer-Encoding: gzip, chunked\r\nContent-Length: 5\r\n",
        "Transfer-Encoding: chunked, gzip\r\n",
        "Transfer-Encoding: identity\r\n",
        "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
        "Content-Length: 5\r\nContent-Length: 6\r\n",
        "Content-Length: 5\r\nContent-Length: 5\r\n",
        "Content-Length: +5\r\n",
    };
    for (int p = 0; p < 2; ++p) {
        for (const char* form : forms) {
            SCOPED_TRACE(std::string(kPorts[p].name) + ", " + form);
            const int fd = boundsConnect(running.stack->serverIpv4(), portOf(running, p));
            ASSERT_GE(fd, 0);
            const std::string request = kPorts[p].method + " " + kPorts[p].target + " HTTP/1.1\r\nHost: r\r\n" + form +
                                        "\r\n" + body + second;
            ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
            bool closed = false;
            const std::string answer = boundsReadToClose(fd, closed);
            ::close(fd);
            EXPECT_TRUE(closed) << "the connection was kept";
            EXPECT_LE(statusLines(answer), 1u) << answer.substr(0, 400);
            if (statusLines(answer) == 1) {
                EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer.substr(0, 400);
            }
        }
    }
}

}  // namespace TestFile_platform_upnp_LibUpnpBoundsTest
