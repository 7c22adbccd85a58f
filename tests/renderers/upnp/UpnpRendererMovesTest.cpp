// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/renderers/upnp/ScriptedRendererSession.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpRendererMovesTest {
namespace {

using Testing::kScriptedUdn;
using Testing::pumpUntil;
using Testing::ScriptedRendererSession;
using Testing::scriptedCount;

constexpr const char* kHostAddress = "127.0.0.2";

// A host of the test's own on the namespace's address that announces renderers over SSDP as
// a device does (every message of an announcement twice), each with its description at
// "/<n>/description.xml" on a web port of its own. It counts the requests each description
// address takes; a silent host takes them and never answers, as a host whose web server hung.
class AnnouncingHost {
public:
    explicit AnnouncingHost(bool silent) : m_silent(silent)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, kHostAddress, &address.sin_addr);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_announcer = ::socket(AF_INET, SOCK_DGRAM, 0);
        in_addr from{};
        ::inet_pton(AF_INET, kHostAddress, &from);
        ::setsockopt(m_announcer, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from);
        const unsigned char loop = 1;
        ::setsockopt(m_announcer, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr = from;
        ::bind(m_announcer, reinterpret_cast<sockaddr*>(&source), sizeof source);
        m_server = std::thread([this] { m_serve(); });
    }
    ~AnnouncingHost() { close(); }

    // Ends the web port and every connection held open: a description still awaited fails.
    void close()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_server.joinable())
            m_server.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_held)
            ::close(fd);
        m_held.clear();
        if (m_listener >= 0)
            ::close(m_listener);
        if (m_announcer >= 0)
            ::close(m_announcer);
        m_listener = m_announcer = -1;
    }

    bool ready() const { return m_port != 0 && m_announcer >= 0; }
    std::string location(int n) const
    {
        return "http://" + std::string(kHostAddress) + ":" + std::to_string(m_port) + "/" + std::to_string(n) + "/description.xml";
    }

    // Announces `udn` with the description at location(n).
    void announce(const std::string& udn, int n)
    {
        {
            std::lock_guard lock(m_mutex);
            m_udns[n] = udn;
        }
        const std::vector<std::pair<std::string, std::string>> kinds{
            {"upnp:rootdevice", udn + "::upnp:rootdevice"},
            {udn, udn},
            {"urn:schemas-upnp-org:device:MediaRenderer:1", udn + "::urn:schemas-upnp-org:device:MediaRenderer:1"},
            {"urn:schemas-upnp-org:service:AVTransport:1", udn + "::urn:schemas-upnp-org:service:AVTransport:1"},
            {"urn:schemas-upnp-org:service:ConnectionManager:1", udn + "::urn:schemas-upnp-org:service:ConnectionManager:1"},
            {"urn:schemas-upnp-org:service:RenderingControl:1", udn + "::urn:schemas-upnp-org:service:RenderingControl:1"}};
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_port = htons(1900);
        ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
        for (int copy = 0; copy < 2; ++copy) {
            for (const auto& [nt, usn] : kinds) {
                const std::string message = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
                                            "LOCATION: " + location(n) + "\r\nNT: " + nt +
                                            "\r\nNTS: ssdp:alive\r\nSERVER: Linux/6.1 UPnP/1.0 Announcer/1.0\r\nUSN: " + usn + "\r\n\r\n";
                ::sendto(m_announcer, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
            }
        }
    }

    // The requests the description address location(n) took.
    int requests(int n) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_requests.find(n);
        return it == m_requests.end() ? 0 : it->second;
    }

private:
    void m_serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            // "GET /<n>/..."
            const auto slash = request.find(' ');
            const int n = slash == std::string::npos ? -1 : std::atoi(request.c_str() + slash + 2);
            std::string udn;
            {
                std::lock_guard lock(m_mutex);
                ++m_requests[n];
                udn = m_udns[n];
                if (m_silent) {
                    m_held.push_back(fd);
                    continue;
                }
            }
            const std::string service = [](const char* type, const char* path) {
                return std::string("<service><serviceType>urn:schemas-upnp-org:service:") + type +
                       ":1</serviceType><serviceId>urn:upnp-org:serviceId:" + type + "</serviceId><SCPDURL>/" + path +
                       ".xml</SCPDURL><controlURL>/" + path + "/control</controlURL><eventSubURL>/" + path +
                       "/event</eventSubURL></service>";
            }("AVTransport", "avt");
            const std::string body =
                "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
                "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
                "<friendlyName>Announced renderer " + std::to_string(n) + "</friendlyName><manufacturer>Announcer</manufacturer>"
                "<modelName>Announced</modelName><UDN>" + udn + "</UDN><serviceList>" + service + "</serviceList></device></root>";
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body;
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    bool m_silent = false;
    int m_listener = -1;
    int m_announcer = -1;
    std::uint16_t m_port = 0;
    std::thread m_server;
    mutable std::mutex m_mutex;
    std::map<int, int> m_requests;
    std::map<int, std::string> m_udns;
    std::vector<int> m_held;
};

bool listed(UpnpRendererDevice& device, const std::string& udn)
{
    const auto list = device.devicesCopy();
    return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.uid == udn; });
}

// Far longer than a renderer's arrival or bye-bye takes when nothing else happens (well
// under a second), far shorter than a description address that never answers holds a
// request (the library's 30 s).
constexpr int kTakenUpWithin = 10;

// While a host keeps announcing a listed renderer's identity from an address that takes the
// request for its description and never answers it, another renderer that comes is listed, and
// its bye-bye unlists it, in no more time than when nothing else happens; the listed renderer
// stays where it was.
TEST(UpnpRendererMoves, ARenderersArrivalAndByeByeAreTakenUpWhileAHungHostClaimsAListedOne)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({})) << peer.output();
    ASSERT_TRUE(peer.session.discovered(kScriptedUdn)) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    AnnouncingHost claimer(true);
    ASSERT_TRUE(claimer.ready());
    for (int i = 0; i < 3; ++i)
        claimer.announce(kScriptedUdn, 1);
    ASSERT_TRUE(pumpUntil([&] { return claimer.requests(1) > 0; }, 30));

    const std::string otherUdn = "uuid:5c1e2b3a-0000-4000-8000-00000000b1b1";
    ::Corvelane::Testing::TempDir otherDir;
    ::Corvelane::Testing::BackgroundPeer other({::Corvelane::Testing::scriptedRendererPath(), "--interface", "v0", "--udn", otherUdn,
                                                "--port", "49375", "--capture", otherDir.path().string()});
    ASSERT_TRUE(other.waitForLine("ready ", 30000)) << other.output();
    EXPECT_TRUE(pumpUntil([&] { return listed(device, otherUdn); }, kTakenUpWithin)) << "the arrival waited";
    claimer.announce(kScriptedUdn, 1);
    other.stop();
    EXPECT_TRUE(pumpUntil([&] { return !listed(device, otherUdn); }, kTakenUpWithin)) << "the bye-bye waited";
    // A request the hung host holds is the one check running for the renderer: the
    // announcements that came meanwhile asked for nothing more.
    EXPECT_EQ(claimer.requests(1), 1);
    const auto list = device.devicesCopy();
    const auto it = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.uid == kScriptedUdn; });
    ASSERT_NE(it, list.end());
    EXPECT_NE(it->networkAddress.find(":49300/"), std::string::npos) << it->networkAddress;
    claimer.close();
}

// A host announces a listed renderer's identity again and again from one address, the
// renderer answering at its own all along: the announced description is read once and the
// renderer asked once whether it is still there, however often the announcement comes. Each
// announcement is followed by another renderer's from the same host, listed once it is taken
// up, so every one of them reached the output before the counts are read.
TEST(UpnpRendererMoves, AnAnnouncementElsewhereRepeatedIsCheckedOnceWhileTheRendererStaysWhereItIs)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({})) << peer.output();
    ASSERT_TRUE(peer.session.discovered(kScriptedUdn)) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    AnnouncingHost claimer(false);
    ASSERT_TRUE(claimer.ready());
    claimer.announce(kScriptedUdn, 1);
    ASSERT_TRUE(peer.renderer->waitForLine("action GetTransportInfo", 30000)) << peer.output();
    for (int marker = 2; marker <= 5; ++marker) {
        claimer.announce(kScriptedUdn, 1);
        const std::string markerUdn = "uuid:5c1e2b3a-0000-4000-8000-0000000000c" + std::to_string(marker);
        claimer.announce(markerUdn, marker);
        ASSERT_TRUE(pumpUntil([&] { return listed(device, markerUdn); }, 30)) << marker;
    }
    EXPECT_EQ(claimer.requests(1), 1);
    EXPECT_EQ(scriptedCount(peer.output(), "action GetTransportInfo"), 1u) << peer.output();
    const auto list = device.devicesCopy();
    const auto it = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.uid == kScriptedUdn; });
    ASSERT_NE(it, list.end());
    EXPECT_NE(it->networkAddress.find(":49300/"), std::string::npos) << it->networkAddress;
}

// The selected renderer is announced elsewhere by a second renderer of the same identity while
// it still answers, and stays; then its own address stops answering (it went away with no
// bye-bye). The next request finds no one there, and the renderer is followed to where it was
// announced before: the start goes on there, and the list gives it that address.
TEST(UpnpRendererMoves, ARendererWhoseAddressStopsAnsweringIsFollowedWhereItWasAnnouncedBefore)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*"})) << peer.output();
    ASSERT_TRUE(peer.session.discovered(kScriptedUdn)) << peer.output();
    ASSERT_TRUE(peer.session.select(kScriptedUdn)) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    ::Corvelane::Testing::TempDir otherDir;
    ::Corvelane::Testing::BackgroundPeer other({::Corvelane::Testing::scriptedRendererPath(), "--interface", "v0", "--udn",
                                                kScriptedUdn, "--port", "49374", "--capture", otherDir.path().string()});
    ASSERT_TRUE(other.waitForLine("ready ", 30000)) << other.output();
    ASSERT_TRUE(peer.renderer->waitForLine("action GetTransportInfo", 30000)) << peer.output();
    // Gone at once, with no bye-bye: nothing takes a connection at its address from now on.
    ::kill(peer.renderer->pid(), SIGKILL);
    ASSERT_TRUE(peer.session.acquire()) << other.output();
    // The renderer says what it was asked before it answers, but its words reach this test
    // through a pipe another thread reads: they may come after the answer.
    EXPECT_TRUE(other.waitForLine("action GetMediaInfo", 30000)) << other.output();
    const auto list = device.devicesCopy();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list.front().networkAddress.find(":49374/"), std::string::npos) << list.front().networkAddress;
    other.stop();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpRendererMovesTest
}  // namespace Corvelane::Renderers
