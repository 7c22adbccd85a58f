// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Announces one DNS-SD service on the local network through the Avahi daemon, on Avahi's
// own thread. A name taken by another host is replaced by Avahi's alternative name; when no
// daemon answers, one warning goes to the log and the service is published as soon as a
// daemon appears.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class ServicePublisher {
public:
    // Starts the client thread; never fails (without a daemon it waits for one). `warn`
    // receives the one warning when no daemon answers or an announcement fails. Any thread.
    explicit ServicePublisher(std::function<void(const std::string&)> warn = {});
    ~ServicePublisher();  // withdraws and stops the thread
    ServicePublisher(const ServicePublisher&) = delete;
    ServicePublisher& operator=(const ServicePublisher&) = delete;

    // Publishes (or replaces) the service: name, type such as "_x._tcp", port and TXT
    // strings "key=value". Any thread.
    void publish(const std::string& name, const std::string& type, std::uint16_t port,
                 const std::vector<std::string>& txt);
    // Withdraws the service. Any thread.
    void withdraw();
    // The name the service carries now (after renames); empty when not published.
    std::string publishedName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The host's name for announcements: the pretty host name of /etc/machine-info when set,
// else gethostname(), cut to 63 bytes on a character boundary.
std::string localHostDisplayName();

}  // namespace Corvelane::Platform
