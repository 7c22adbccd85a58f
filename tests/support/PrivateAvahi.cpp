// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateAvahi.h"

#include "platform/process/Spawn.h"
#include "tests/support/PeerProgram.h"

#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

namespace {

constexpr const char* kAvahiRuntimeFolder = "/run/avahi-daemon";

bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace

bool inPrivateNetwork()
{
    const char* marker = std::getenv(kPrivateNetworkVariable);
    return marker && std::string(marker) == "1";
}

PrivateAvahi::PrivateAvahi()
{
    // libdbus reads the system bus address once per process: every instance in one process
    // listens on the same path, so a second one is reached too.
    const std::string socket = "/tmp/corvelane-test-bus-" + std::to_string(::getpid());
    std::filesystem::remove(socket);
    {
        std::ofstream conf(m_dir.file("bus.conf"));
        conf << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>system</type><listen>unix:path="
             << socket
             << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        std::ofstream avahi(m_dir.file("avahi.conf"));
        avahi << "[server]\nhost-name=corvelanetest\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                 "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n"
                 "[reflector]\nenable-reflector=no\n";
    }
    // The daemon prints its address once it listens: its socket is made a moment earlier, and
    // a client that came between (the Avahi daemon, on a loaded machine) was refused and ended.
    m_dbus = Platform::spawnProgram(
        {"dbus-daemon", "--config-file=" + m_dir.file("bus.conf"), "--nofork", "--print-address=1"},
        {"/dev/null", m_dir.file("bus.address"), m_dir.file("dbus.log")});
    if (m_dbus < 0 ||
        !waitFor([&] { return readFile(m_dir.file("bus.address")).find('\n') != std::string::npos; })) {
        m_why = "dbus-daemon did not start: " + readFile(m_dir.file("dbus.log"));
        return;
    }
    m_bus = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket);
    std::vector<std::string> daemon = {"avahi-daemon", "-f", m_dir.file("avahi.conf"), "--no-rlimits", "--no-chroot",
                                       "--no-drop-root"};
    // The daemon's pid file is at a fixed path, one per machine: where this process has a
    // network of its own, the daemon gets a runtime folder of its own too and runs beside the
    // other tests' daemons, which it cannot hear; a loaded machine running many such tests
    // otherwise kept one waiting past its time for its turn.
    if (inPrivateNetwork() && ::geteuid() == 0 && std::filesystem::is_directory(kAvahiRuntimeFolder)) {
        std::string mountThenRun = "mount -t tmpfs -o size=1m,mode=0755 cvl-avahi ";
        mountThenRun += kAvahiRuntimeFolder;
        mountThenRun += " && exec \"$0\" \"$@\"";
        const std::vector<std::string> privateMounts = {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                                        mountThenRun};
        daemon.insert(daemon.begin(), privateMounts.begin(), privateMounts.end());
    }
    // Elsewhere tests running side by side take turns.
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        m_avahi = Platform::spawnProgram(daemon, {"/dev/null", m_dir.file("avahi.log"), m_dir.file("avahi.log")});
        if (m_avahi <= 0) break;
        bool busy = false;
        started = waitFor([&] {
            const std::string log = readFile(m_dir.file("avahi.log"));
            busy = log.find("already running") != std::string::npos || log.find("PID file") != std::string::npos;
            return busy || log.find("Server startup complete") != std::string::npos;
        }) && !busy;
        if (started) break;
        ::kill(m_avahi, SIGTERM);
        Platform::waitForProgram(m_avahi);
        m_avahi = -1;
        if (!busy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!started) {
        m_why = "avahi-daemon did not start: " + readFile(m_dir.file("avahi.log"));
        return;
    }
    m_running = true;
}

PrivateAvahi::~PrivateAvahi()
{
    for (const pid_t pid : {m_avahi, m_dbus}) {
        if (pid <= 0) continue;
        ::kill(pid, SIGTERM);
        Platform::waitForProgram(pid);
    }
    std::error_code ignored;
    std::filesystem::remove("/tmp/corvelane-test-bus-" + std::to_string(::getpid()), ignored);
}

std::string PrivateAvahi::browse(const std::string& type) const
{
    return runPeer({"avahi-browse", "-r", "-t", "-p", type}).output;
}

PeerAnnouncement::PeerAnnouncement(const std::string& name, const std::string& type, int port)
    : PeerAnnouncement(name, type, port, {})
{
}

PeerAnnouncement::PeerAnnouncement(const std::string& name, const std::string& type, int port,
                                   const std::vector<std::string>& txt)
{
    Platform::SpawnRedirects quiet;
    quiet.standardOutput = "/dev/null";
    quiet.standardError = "/dev/null";
    std::vector<std::string> argv = {"avahi-publish", "-s", name, type, std::to_string(port)};
    argv.insert(argv.end(), txt.begin(), txt.end());
    m_pid = Platform::spawnProgram(argv, quiet);
}

PeerAnnouncement::~PeerAnnouncement()
{
    stop();
}

void PeerAnnouncement::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    Platform::waitForProgram(m_pid);
    m_pid = -1;
}

}  // namespace Corvelane::Testing
