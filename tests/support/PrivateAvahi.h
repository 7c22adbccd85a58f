// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private D-Bus system bus and an Avahi daemon on the loopback interface only, for tests
// of service announcements. The bus listens on a socket in a temporary folder, which this
// process (and every peer it starts) reaches through DBUS_SYSTEM_BUS_ADDRESS; both daemons
// are stopped by their process ids.

#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Set to "1" by whatever starts a test program in a network namespace of its own
// (scripts/in-network-namespace.sh, enterOwnNetwork, runInUpnpNamespace); what it starts inherits it.
inline constexpr const char* kPrivateNetworkVariable = "CORVELANE_PRIVATE_NETWORK";
bool inPrivateNetwork();

class PrivateAvahi {
public:
    PrivateAvahi();
    ~PrivateAvahi();
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    // False when the daemons could not be started here; `why` says what failed.
    bool running() const { return m_running; }
    const std::string& why() const { return m_why; }
    pid_t daemonProcess() const { return m_avahi; }

    // avahi-browse -r -t -p for the service type: its output lines.
    std::string browse(const std::string& type) const;

private:
    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_bus;
    pid_t m_dbus = -1;
    pid_t m_avahi = -1;
    bool m_running = false;
    std::string m_why;
};

// One service announced by avahi-publish for as long as the object lives, or until stop();
// the publisher is stopped by its process id.
class PeerAnnouncement {
public:
    PeerAnnouncement(const std::string& name, const std::string& type, int port);
    // With TXT record entries ("key=value").
    PeerAnnouncement(const std::string& name, const std::string& type, int port, const std::vector<std::string>& txt);
    ~PeerAnnouncement();
    PeerAnnouncement(const PeerAnnouncement&) = delete;
    PeerAnnouncement& operator=(const PeerAnnouncement&) = delete;

    bool started() const { return m_pid > 0; }
    void stop();

private:
    pid_t m_pid = -1;
};

}  // namespace Corvelane::Testing
