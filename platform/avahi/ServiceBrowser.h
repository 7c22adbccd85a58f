// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Follows the DNS-SD services of one type in the "local" domain through the Avahi daemon.
// Avahi reports a service once per interface and protocol; the handlers hear of each name
// once: when its first instance appears and when its last one goes. They run on the main
// queue and never after the browser is destroyed.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

// One answer of the daemon's resolution of a service instance.
struct ResolvedService {
    std::string name;
    std::string hostName;
    // Numeric: IPv4 dotted, or IPv6 text (with "%<interface>" for a link-local address).
    std::string address;
    int port = 0;
    // The TXT record's pairs in record order; a key without "=" has an empty value.
    std::vector<std::pair<std::string, std::string>> txt;
};

class ServiceBrowser {
public:
    struct Handlers {
        // A service appeared; `moreComing` while the daemon's first listing is still arriving.
        std::function<void(const std::string& name, bool moreComing)> found;
        // A service went away (or the daemon stopped, which takes every service with it).
        std::function<void(const std::string& name)> removed;
        // The daemon's current listing is complete (also when it holds nothing).
        std::function<void()> listed;
        // Browsing cannot start: no daemon, or the daemon refused. Reported once per failure;
        // browsing starts by itself once a daemon answers.
        std::function<void()> failed;
        // When set, every instance found is resolved, and each answer (one per interface and
        // protocol the service is seen on) comes here.
        std::function<void(const ResolvedService&)> resolved;
        // The resolution of an instance of this name failed (it timed out, or the service went).
        std::function<void(const std::string& name)> unresolved;
    };

    // Starts Avahi's thread; never throws. Any thread.
    ServiceBrowser(const std::string& type, Handlers handlers);
    ~ServiceBrowser();  // main thread: stops the thread; no handler runs afterwards
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
