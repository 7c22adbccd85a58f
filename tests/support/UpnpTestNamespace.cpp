// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/UpnpTestNamespace.h"

#include "tests/support/PrivateAvahi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Runs a single test of this program again inside a network namespace, and keeps helper programs
// running in the background while a test watches their output. The rerun goes through unshare and
// a shell script that sets up the links and then turns into the test program. Inside, a marker in
// the environment together with the presence of the link v0 tells the test which layout it has. A
// background peer's output is gathered by a reader thread and shared with the test under a mutex.
extern char** environ;

namespace Corvelane::Testing {

namespace {

constexpr const char* kUpnpNamespaceMarker = "CORVELANE_UPNP_NAMESPACE";

const char* const kUpnpNamespaceSetup =
    "set -e\n"
    "ip link set lo up\n"
    "ip link add v0 type veth peer name v1\n"
    "sysctl -qw net.ipv6.conf.v0.disable_ipv6=1 net.ipv6.conf.v1.disable_ipv6=1\n"
    "sysctl -qw net.ipv4.conf.all.route_localnet=1\n"
    "ip addr add 127.0.0.2/32 dev v0\n"
    "ip link set v0 up\n"
    "ip link set v1 up\n"
    "sysctl -qw net.ipv4.conf.v0.route_localnet=1\n"
    "ip route add 224.0.0.0/4 dev v0\n"
    "exec \"$0\" \"$@\"\n";

// The link exists and has its address, but both ends stay down and there is no multicast route;
// bringUpUpnpLink() adds these while the test runs.
const char* const kLinkDownSetup =
    "set -e\n"
    "ip link set lo up\n"
    "ip link add v0 type veth peer name v1\n"
    "sysctl -qw net.ipv6.conf.v0.disable_ipv6=0 net.ipv6.conf.v1.disable_ipv6=0\n"
    "sysctl -qw net.ipv4.conf.all.route_localnet=1\n"
    "ip addr add 127.0.0.2/32 dev v0\n"
    "sysctl -qw net.ipv4.conf.v0.route_localnet=1\n"
    "exec \"$0\" \"$@\"\n";

const char* const kLoopbackOnlySetup =
    "set -e\n"
    "ip link set lo up\n"
    "exec \"$0\" \"$@\"\n";

int upnpNamespaceSpawnWait(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const auto& e : extraEnvironment)
        envText.push_back(e);
    // Pointers are taken only once envText is complete, since a growing vector moves its strings.
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An end by signal is told as a shell tells it: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool inUpnpNamespace(UpnpNamespace kind)
{
    const char* marker = std::getenv(kUpnpNamespaceMarker);
    // The marker alone does not prove the layout, so the link is checked too; if_nametoindex gives
    // 0 when there is no such interface. Here v0 must be missing, in the other two it must exist.
    if (kind == UpnpNamespace::loopbackOnly)
        return marker && std::string(marker) == "lo" && if_nametoindex("v0") == 0;
    if (kind == UpnpNamespace::linkDown)
        return marker && std::string(marker) == "down" && if_nametoindex("v0") != 0;
    return marker && std::string(marker) == "1" && if_nametoindex("v0") != 0;
}

std::string currentTestName()
{
    // Null outside a running test, so this is for use in a test's body only.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

int runInUpnpNamespace(const std::string& fullName, UpnpNamespace kind)
{
    const bool loopbackOnly = kind == UpnpNamespace::loopbackOnly;
    const bool linkDown = kind == UpnpNamespace::linkDown;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    std::vector<std::string> argv{"unshare"};
    // Root makes the namespace itself; anyone else in a user namespace of their own.
    argv.push_back(geteuid() == 0 ? "-n" : "-rn");
    // After "sh -c script" the next word becomes $0 and the rest $@, so the script's exec line
    // starts this program with the filter as its argument.
    argv.insert(argv.end(), {"sh", "-c", loopbackOnly ? kLoopbackOnlySetup : linkDown ? kLinkDownSetup : kUpnpNamespaceSetup,
                             std::string(self, static_cast<std::size_t>(n)), "--gtest_filter=" + fullName});
    return upnpNamespaceSpawnWait(argv, {std::string(kUpnpNamespaceMarker) + (loopbackOnly ? "=lo" : linkDown ? "=down" : "=1"),
                                         std::string(kPrivateNetworkVariable) + "=1"});
}

bool bringUpUpnpLink()
{
    // The child shares this process's network namespace, so the change holds here too. The route
    // comes last because it needs v0 up.
    return upnpNamespaceSpawnWait({"sh", "-c", "ip link set v0 up && ip link set v1 up && ip route add 224.0.0.0/4 dev v0"}, {}) == 0;
}

std::vector<std::uint8_t> capturedWaveSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Chunks follow the 12-byte RIFF header, each with a 4-byte name and a 4-byte little-endian
    // size. A 16-byte format chunk at 12 leads to 12 + 8 + 16 = 36; if "data" is there, the
    // samples start at 44.
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
        const std::uint32_t size = bytes[i + 4] | bytes[i + 5] << 8 | bytes[i + 6] << 16 | static_cast<std::uint32_t>(bytes[i + 7]) << 24;
        // Takes everything up to the end of the file, whatever size the chunk states.
        if (std::memcmp(bytes.data() + i, "data", 4) == 0)
            return {bytes.begin() + static_cast<std::ptrdiff_t>(i + 8), bytes.end()};
        i += 8 + size;
    }
    return {};
}

BackgroundPeer::BackgroundPeer(const std::vector<std::string>& argv)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies dup2 makes do not close on exec, unlike the pipe's own ends, so the peer keeps
    // just its output and errors.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A process group of its own, whose one link to the session is this test: a test that
    // stops the peer (a frozen device) keeps it stopped. In the test's group it would be woken
    // (SIGHUP, then SIGCONT) whenever that group became orphaned, which any process ending
    // beside the test in the same group can bring about.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&m_pid, args[0], &actions, &attributes, args.data(), environ) != 0)
        m_pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the reader would never meet the end of the output. If
    // the peer did not start, the reader meets it at once.
    close(fds[1]);
    m_fd = fds[0];
    m_reader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            // Read before the lock is taken, so output() and waitForLine() are not held up while
            // the peer is silent.
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            std::lock_guard lock(m_mutex);
            if (got <= 0) {
                m_ended = true;
                m_grew.notify_all();
                return;
            }
            m_output.append(buffer, static_cast<std::size_t>(got));
            m_grew.notify_all();
        }
    });
}

BackgroundPeer::~BackgroundPeer()
{
    // The order matters: the reader returns only when the pipe's write ends are closed, so the
    // peer is ended first, and the descriptor is closed once no thread reads it.
    stop();
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        close(m_fd);
}

std::string BackgroundPeer::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

bool BackgroundPeer::waitForLine(const std::string& text, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The whole output so far is searched, so text printed before the call counts. The peer's end
    // also stops the wait, hence the second search to tell the two apart.
    return m_grew.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_output.find(text) != std::string::npos || m_ended; }) &&
           m_output.find(text) != std::string::npos;
}

void BackgroundPeer::stop()
{
    // Already stopped, or never started: the destructor can call this after a test has.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // 200 looks 10 ms apart give the peer about two seconds to end by itself.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        // A poll on no descriptors is just a pause.
        pollfd none{};
        poll(&none, 0, 10);
    }
    // This also ends a peer that a test has frozen, where SIGTERM stays pending until it is
    // continued.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

}  // namespace Corvelane::Testing
