// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a test inside a network namespace of its own: lo up, a veth "v0" holding 127.0.0.2/32
// with route_localnet, multicast routed onto it and IPv6 off there. libupnp's searches follow
// the routing table and its default interface is the machine's network, so the UPnP stack
// is never started outside such a namespace.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

// What the namespace holds: the veth "v0" described above, no network but lo (where the
// UPnP stack finds no interface to start on), or that veth still down with IPv6 on, for the
// test to bring up (its IPv6 address then tentative for a second or two, as a link just come
// up has it) with `bringUpUpnpLink`.
enum class UpnpNamespace { withInterface, loopbackOnly, linkDown };

// In a linkDown namespace: brings "v0" up with its multicast route. False when it could not.
bool bringUpUpnpLink();

// True inside a namespace of that kind made by runInUpnpNamespace.
bool inUpnpNamespace(UpnpNamespace kind = UpnpNamespace::withInterface);

// Runs this test program again, in a new namespace of that kind, for the one test `fullName`
// ("Suite.Name"); the program's exit status (0 when the test passed).
int runInUpnpNamespace(const std::string& fullName, UpnpNamespace kind = UpnpNamespace::withInterface);

// The running test's "Suite.Name".
std::string currentTestName();

// The samples of a WAVE file a renderer's pipeline wrote (everything after the "data"
// chunk's header); empty while the header is not there yet.
std::vector<std::uint8_t> capturedWaveSamples(const std::string& path);

// A background program started by the test (gmediarender, the scripted renderer), stopped
// by its own id.
class BackgroundPeer {
public:
    // Starts argv with standard output and error read by a thread of the test.
    explicit BackgroundPeer(const std::vector<std::string>& argv);
    ~BackgroundPeer();
    BackgroundPeer(const BackgroundPeer&) = delete;
    BackgroundPeer& operator=(const BackgroundPeer&) = delete;

    // Reads the output until a line holds `text`; false when the program ended first or
    // `timeoutMs` passed. What was read is kept in output().
    bool waitForLine(const std::string& text, int timeoutMs);
    std::string output() const;
    // Ends the program (SIGTERM, then SIGKILL) and waits for it.
    void stop();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_grew;
    std::string m_output;
    bool m_ended = false;
    std::thread m_reader;
};

}  // namespace Corvelane::Testing

// The first statement of a test that needs the namespace: outside it, the test runs again
// inside one and passes when that run passed.
#define CORVELANE_UPNP_IN_NAMESPACE_OF(kind)                                                            \
    do {                                                                                                \
        if (!::Corvelane::Testing::inUpnpNamespace(kind)) {                                             \
            ASSERT_EQ(::Corvelane::Testing::runInUpnpNamespace(::Corvelane::Testing::currentTestName(), kind), 0); \
            return;                                                                                     \
        }                                                                                               \
    } while (0)
#define CORVELANE_UPNP_IN_NAMESPACE() CORVELANE_UPNP_IN_NAMESPACE_OF(::Corvelane::Testing::UpnpNamespace::withInterface)
