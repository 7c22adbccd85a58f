#pragma once
// Follows the DNS-SD services of one type in the "local" domain through the Avahi daemon.
// Avahi reports a service once per interface and protocol; the handlers hear of each name
// once: when its first instance appears and when its last one goes. They run on the main
// queue and never after the browser is destroyed.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {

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
