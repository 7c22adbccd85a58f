// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Cast receivers on the local network: DNS-SD browsing of "_googlecast._tcp" through the
// Avahi layer, each resolved service read into a DiscoveredDevice, and a check with the
// receiver (HTTPS, port 8443) that leaves out members of multichannel groups. The list is
// unique by the announced "id", in order of first listing.

#include "renderers/cast/CastTypes.h"
#include "renderers/cast/ReceiverPins.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class ServiceBrowser;
struct ResolvedService;
}

namespace Corvelane::Chromecast::Networking {

// The record a resolved service gives; false (and a log line) when it has no usable address or
// no text "id".
bool readDiscoveredDevice(const Platform::ResolvedService& service, DiscoveredDevice& device);

// True when a groups reply ("/setup/eureka_info?params=multizone.groups") lists a group whose
// "multichannel_group" is true: such a member is not an output of its own.
bool inMultichannelGroup(const std::string& body);

class DeviceScanner : public std::enable_shared_from_this<DeviceScanner> {
public:
    static std::shared_ptr<DeviceScanner> create(std::shared_ptr<ReceiverPins> pins);
    ~DeviceScanner();

    // The list changed (any thread: main, a pool thread, the HTTPS completion's).
    std::function<void()> onDevicesChanged = [] {};
    std::vector<DiscoveredDevice> devices;
    mutable std::mutex devicesMutex;
    std::atomic<bool> initialBatchDone{false};
    // The receivers' HTTPS port (8443); tests use another.
    int groupsPort = 8443;

    // Starts (or restarts) browsing. Main thread.
    void start();
    // Ends browsing. Main thread.
    void stop();
    std::vector<DiscoveredDevice> snapshot() const;

    void processResolvedDevice(const DiscoveredDevice& device);
    void addOrUpdateDevice(const DiscoveredDevice& device);

private:
    explicit DeviceScanner(std::shared_ptr<ReceiverPins> pins);
    void m_onResolved(const Platform::ResolvedService& service);
    void m_onRemoved(const std::string& name);
    void m_list(const DiscoveredDevice& device);

    std::shared_ptr<ReceiverPins> m_pins;
    std::unique_ptr<Platform::ServiceBrowser> m_browser;
    // Avahi's removals carry no TXT record: the id each service name was resolved to. Main
    // thread.
    std::map<std::string, std::string> m_idsByName;
    // The address each service name was first resolved to.
    std::map<std::string, std::string> m_addressByName;
};

}  // namespace Corvelane::Chromecast::Networking
