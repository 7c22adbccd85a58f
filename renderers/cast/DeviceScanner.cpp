// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/DeviceScanner.h"

#include "renderers/cast/ReceiverHttps.h"

#include "foundation/log/Log.h"
#include "platform/avahi/ServiceBrowser.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cstdlib>

namespace Corvelane::Chromecast::Networking {

namespace {

// The pointer leads into the service's own record, so it must not outlive the service. Null means
// the key is absent; a key with an empty value gives a pointer to an empty string.
const std::string* scannerTxt(const Platform::ResolvedService& service, const char* key)
{
    for (const auto& [k, v] : service.txt)
        if (k == key) return &v;
    return nullptr;
}

// A decimal prefix with leading blanks and a sign, as strtoll reads it, without the locale.
std::int64_t scannerDecimal(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading plus.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    // The result is not checked: text without digits, or a number too large for 64 bits, leaves
    // the value at 0. For example, " -12abc" gives -12 and "abc" gives 0.
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return negative ? -value : value;
}

}  // namespace

// The device is written only once the address and the id have been found, so a false return leaves
// the caller's record as it was.
bool readDiscoveredDevice(const Platform::ResolvedService& service, DiscoveredDevice& device)
{
    if (service.address.empty()) {
        logMessage("Chromecast device browser: missing IP or TXT record for : " + service.name, Util::LogError);
        return false;
    }
    const std::string* id = scannerTxt(service, "id");
    if (!id || id->empty()) {
        logMessage("Chromecast device browser: invalid TXT record for: " + service.name, Util::LogError);
        return false;
    }
    // Clears what the caller's record held before, so that a key missing from this announcement
    // leaves a default and not an old value.
    device = DiscoveredDevice{};
    device.id = *id;
    device.hostName = service.hostName;
    device.address = service.address;
    device.port = service.port;
    if (const auto* v = scannerTxt(service, "fn")) device.friendlyName = *v;
    // The friendly name stands in for the model, so this has to come after "fn" is read and before
    // "md" may replace it.
    device.model = device.friendlyName;
    if (const auto* v = scannerTxt(service, "md")) device.model = *v;
    if (const auto* v = scannerTxt(service, "rs")) device.status = *v;
    if (const auto* v = scannerTxt(service, "ic")) device.icon = *v;
    if (const auto* v = scannerTxt(service, "ca")) {
        // Each flag is one bit of the decimal number. For example, 4101 is 4096 + 4 + 1, which
        // sets capability12, capability2 and capability0, while 32 sets only isGroup. A value that
        // cannot be read becomes 0 and clears them all.
        const auto bits = static_cast<std::uint64_t>(scannerDecimal(*v));
        device.capability0 = bits & 1;
        device.capability2 = bits >> 2 & 1;
        device.isGroup = bits >> 5 & 1;
        device.capability11 = bits >> 11 & 1;
        device.capability12 = bits >> 12 & 1;
    }
    return true;
}

// Each level's type is tested before it is entered, since rapidjson asserts on access to a value
// of the wrong type. A body that does not parse or has another shape gives false, so
// processResolvedDevice lists that receiver.
bool inMultichannelGroup(const std::string& body)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, body);
    if (document.HasParseError() || !document.IsObject()) return false;
    const auto zone = document.FindMember("multizone");
    if (zone == document.MemberEnd() || !zone->value.IsObject()) return false;
    const auto groups = zone->value.FindMember("groups");
    if (groups == zone->value.MemberEnd() || !groups->value.IsArray()) return false;
    for (const auto& group : groups->value.GetArray()) {
        if (!group.IsObject()) continue;
        const auto flag = group.FindMember("multichannel_group");
        // Only a JSON true counts; the number 1 or the string "true" does not.
        if (flag != group.MemberEnd() && flag->value.IsTrue()) return true;
    }
    return false;
}

std::shared_ptr<DeviceScanner> DeviceScanner::create(std::shared_ptr<ReceiverPins> pins)
{
    // The constructor is private, so make_shared cannot reach it. The scanner must be owned by a
    // shared_ptr, because start and processResolvedDevice take weak pointers from it.
    return std::shared_ptr<DeviceScanner>(new DeviceScanner(std::move(pins)));
}

DeviceScanner::DeviceScanner(std::shared_ptr<ReceiverPins> pins) : m_pins(std::move(pins)) {}

// Defined here, where ServiceBrowser is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
DeviceScanner::~DeviceScanner() = default;

void DeviceScanner::start()
{
    // The scanner owns the browser, so handlers holding a strong pointer would keep both alive for
    // good.
    std::weak_ptr<DeviceScanner> weak = weak_from_this();
    Platform::ServiceBrowser::Handlers handlers;
    handlers.resolved = [weak](const Platform::ResolvedService& service) {
        if (auto self = weak.lock()) self->m_onResolved(service);
    };
    handlers.removed = [weak](const std::string& name) {
        if (auto self = weak.lock()) self->m_onRemoved(name);
    };
    // The first listing is complete: report what was found, also when the last service found
    // never resolves.
    handlers.listed = [weak] {
        auto self = weak.lock();
        // The exchange lets this report happen once in the scanner's life; the listing after a
        // restart does not repeat it.
        if (self && !self->initialBatchDone.exchange(true)) self->onDevicesChanged();
    };
    handlers.failed = [] { logMessage("Chromecast device browser: did not search: no Avahi daemon", Util::LogError); };
    // Destroys the old browser before the new one is built; the assignment alone would have both
    // browsing for a moment.
    m_browser.reset();
    m_browser = std::make_unique<Platform::ServiceBrowser>("_googlecast._tcp", std::move(handlers));
}

void DeviceScanner::stop()
{
    // The devices already found stay in the list.
    m_browser.reset();
}

std::vector<DiscoveredDevice> DeviceScanner::snapshot() const
{
    // The caller gets a copy, which it can go through without holding the lock.
    std::lock_guard lock(devicesMutex);
    return devices;
}

void DeviceScanner::m_onResolved(const Platform::ResolvedService& service)
{
    DiscoveredDevice device;
    if (!readDiscoveredDevice(service, device)) return;
    // A service is resolved once per interface and protocol: an IPv4 answer is kept over a
    // later IPv6 one, which fewer receivers serve on.
    const auto known = m_addressByName.find(service.name);
    // A colon marks an IPv6 address. Only a later IPv6 answer for the same name and id is dropped;
    // an IPv4 answer replaces an IPv6 one, and a changed id goes through whatever its address.
    if (known != m_addressByName.end() && known->second.find(':') == std::string::npos &&
        device.address.find(':') != std::string::npos && m_idsByName[service.name] == device.id)
        return;
    m_addressByName[service.name] = device.address;
    m_idsByName[service.name] = device.id;
    processResolvedDevice(device);
}

void DeviceScanner::m_onRemoved(const std::string& name)
{
    const auto it = m_idsByName.find(name);
    // The name never gave a usable record, or was removed already, so there is nothing to take out
    // or report.
    if (it == m_idsByName.end()) return;
    const std::string id = it->second;
    m_idsByName.erase(it);
    m_addressByName.erase(name);
    {
        std::lock_guard lock(devicesMutex);
        for (auto d = devices.begin(); d != devices.end(); ++d)
            if (d->id == id) {
                // Erasing invalidates the iterator, so the loop must end here; ids are unique in
                // the list, so no second match is missed.
                devices.erase(d);
                break;
            }
    }
    // Called after the lock is released, since a handler that calls snapshot would otherwise
    // deadlock on the same mutex. It is also called when the device was never listed, as with a
    // skipped group member.
    onDevicesChanged();
}

void DeviceScanner::processResolvedDevice(const DiscoveredDevice& device)
{
    // A group is listed without asking; only single receivers are checked for membership.
    if (device.isGroup) {
        m_list(device);
        return;
    }
    std::weak_ptr<DeviceScanner> weak = weak_from_this();
    receiverHttpsGet(
        device, "/setup/eureka_info?params=multizone.groups", m_pins,
        [weak, device](ReceiverReply reply) {
            // The reply may come after the scanner is gone; the callback then does nothing. It
            // carries its own copy of the device, as the caller's reference may have ended by
            // then.
            auto self = weak.lock();
            if (!self) return;
            // A failed check does not hide a receiver: a 404 or an empty body still gets it
            // listed, and only a reply that names a multichannel group leaves it out.
            if (!reply.ok || reply.status > 299 || reply.body.empty()) {
                logMessage("Chromecast device added: error getting device capabilities: " + std::to_string(reply.status) +
                               " for device: " + device.friendlyName + " adding it anyway",
                           Util::LogWarning);
                self->m_list(device);
                return;
            }
            if (inMultichannelGroup(reply.body)) {
                logMessage("Chromecast device browser: " + device.friendlyName +
                               " is a member of a multichannel group; skipped",
                           Util::LogInfo);
                return;
            }
            self->m_list(device);
        },
        groupsPort);
}

void DeviceScanner::m_list(const DiscoveredDevice& device)
{
    logMessage("Chromecast Device added: " + device.friendlyName + " at " + device.address, Util::LogDebug);
    // The list is updated before the report, so a handler that takes a snapshot already finds this
    // device in it.
    addOrUpdateDevice(device);
    // Reported at once, also before the first listing is complete: a slow daemon may end that
    // listing seconds later, and a Play meanwhile would find the user's receiver missing and
    // go to the local device without a word.
    onDevicesChanged();
}

void DeviceScanner::addOrUpdateDevice(const DiscoveredDevice& device)
{
    std::lock_guard lock(devicesMutex);
    for (auto& d : devices)
        if (d.id == device.id) {
            // Replaced in place, so a receiver announced again with a new name or address keeps
            // its position in the list.
            d = device;
            return;
        }
    devices.push_back(device);
}

}  // namespace Corvelane::Chromecast::Networking
