// SPDX-License-Identifier: GPL-3.0-or-later
// What peers on the network can make the UPnP stack take in and wait for: every port it
// listens on, given a message far past any cap, refuses it and keeps its memory; a device's
// document too big, too slow or never ending is given up; and a quit ends whatever is open
// within a few seconds.
#include "platform/upnp/UpnpStack.h"

#include "tests/support/FloodPeers.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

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

// "/corvelane/track.wav": 1 MB of silence.
class OneTrack final : public Platform::UpnpWebFiles {
public:
    std::optional<Platform::UpnpServedFileInfo> fileInfo(const std::string& path) override
    {
        if (path != "/corvelane/track.wav")
            return std::nullopt;
        return Platform::UpnpServedFileInfo{static_cast<std::int64_t>(kMiB), "audio/wav"};
    }
    std::uint64_t openFile(const std::string& path) override { return path == "/corvelane/track.wav" ? 1 : 0; }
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

enum class OpenThing { slowHead, slowBody, endlessChunks, trickledDocument, silentDocument, endlessDocument };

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
        switch (c.what) {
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
        host.reset();
        quit.wait();
        if (fetch.valid())
            fetch.wait();
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
        running.reset();
    }
}

}  // namespace TestFile_platform_upnp_LibUpnpBoundsTest
