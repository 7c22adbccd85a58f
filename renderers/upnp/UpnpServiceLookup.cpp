// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpServiceLookup.h"

#include "renderers/upnp/UpnpServices.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Renderers {

namespace {

// Finds a service in a device description and gives its addresses in absolute form, and compares
// the host of an address with an expected one. upnpFindService picks the base address and the
// devices to search, then passes their service lists to the lookup helpers. Matches are gathered
// in one shared result that each later match overwrites. The host functions stand apart from this
// search and work on text alone, without looking up names.
std::string lookupResolve(const Platform::UpnpStack& stack, const std::string& base, const std::optional<std::string>& relative,
                          const std::string& previous)
{
    // An empty or missing address is the base itself, as the library resolves it.
    return stack.resolveUrl(base, relative.value_or("")).value_or(previous);
}

// Goes through one service list and updates found for each service of the wanted type. The type
// must match exactly after trimming, so another version of the same service is not taken.
void lookupServicesIn(const Platform::UpnpStack& stack, const Platform::IxmlElement& list, const std::string& base,
                      const std::string& serviceType, std::optional<UpnpServiceAddresses>& found)
{
    for (const auto& service : list.children()) {
        if (service.localName() != "service" || upnpFirstText(service, "serviceType").value_or("") != serviceType)
            continue;
        // Starts from the earlier match so that an address which cannot be resolved keeps that
        // match's value. Without an earlier match it stays empty.
        UpnpServiceAddresses addresses = found.value_or(UpnpServiceAddresses{});
        addresses.serviceId = upnpFirstText(service, "serviceId").value_or("");
        addresses.controlUrl = lookupResolve(stack, base, upnpFirstText(service, "controlURL"), addresses.controlUrl);
        addresses.eventSubUrl = lookupResolve(stack, base, upnpFirstText(service, "eventSubURL"), addresses.eventSubUrl);
        addresses.scpdUrl = lookupResolve(stack, base, upnpFirstText(service, "SCPDURL"), addresses.scpdUrl);
        found = addresses;
    }
}

void lookupServicesOf(const Platform::UpnpStack& stack, const Platform::IxmlElement& device, const std::string& base,
                      const std::string& serviceType, std::optional<UpnpServiceAddresses>& found)
{
    // Only this device's own serviceList: an embedded device's list is read with that device.
    for (const auto& child : device.children())
        if (child.localName() == "serviceList")
            lookupServicesIn(stack, child, base, serviceType, found);
}

}  // namespace

std::optional<UpnpServiceAddresses> upnpFindService(const Platform::UpnpStack& stack, const std::string& udn,
                                                    const Platform::IxmlDocument& description,
                                                    const std::string& descriptionUrl, const std::string& serviceType)
{
    if (!description.valid())
        return std::nullopt;
    // An absent and an empty URLBase are treated alike: both fall back to the address the
    // description came from.
    std::string base = upnpFirstText(description, "URLBase").value_or("");
    if (base.empty())
        base = descriptionUrl;
    const auto devices = description.elementsByLocalName("device");
    if (devices.empty())
        return std::nullopt;
    // Only a root device with embedded devices is told apart by its UDN: a lone root device is
    // the one that answered, whatever UDN it writes. The root's own UDN names the first
    // service list of the document (the root's, or for a hub without services of its own its
    // first embedded device's); an embedded device's UDN names that device's list.
    const auto ownUdn = [](const Platform::IxmlElement& device) {
        std::string own;
        for (const auto& child : device.children())
            if (child.localName() == "UDN")
                own = upnpTrimmed(child.text().value_or(""));
        return own;
    };
    const auto rootChildren = devices.front().children();
    // An empty UDN also turns the comparison off, and every device is then searched.
    const bool compare = !udn.empty() && std::any_of(rootChildren.begin(), rootChildren.end(), [](const auto& child) {
                             return child.localName() == "deviceList";
                         });
    std::optional<UpnpServiceAddresses> found;
    if (compare) {
        if (ownUdn(devices.front()) == udn) {
            const auto lists = description.elementsByLocalName("serviceList");
            if (!lists.empty())
                lookupServicesIn(stack, lists.front(), base, serviceType, found);
            return found;
        }
        // The root was compared above, so the search starts behind it; the list is known not to be
        // empty. If no device carries the UDN, the result stays empty rather than falling back to
        // another device.
        const auto carrier = std::find_if(devices.begin() + 1, devices.end(), [&](const auto& d) { return ownUdn(d) == udn; });
        if (carrier != devices.end())
            lookupServicesOf(stack, *carrier, base, serviceType, found);
        return found;
    }
    for (const auto& device : devices)
        lookupServicesOf(stack, device, base, serviceType, found);
    return found;
}

// Extracts the host by hand; an empty result stands for anything it does not accept.
std::string upnpHttpHost(const std::string& url)
{
    static const std::string kScheme = "http://";
    // An address no longer than the scheme has no host. Passing this check also makes the first
    // character after the scheme readable below.
    if (url.size() <= kScheme.size())
        return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return {};
    std::size_t at = kScheme.size();
    std::string host;
    if (url[at] == '[') {
        const auto close = url.find(']', at);
        if (close == std::string::npos)
            return {};
        host = url.substr(at + 1, close - at - 1);
        // Everything from the percent sign on is a zone, which only has meaning on the local
        // machine, so it is dropped before comparing.
        const auto zone = host.find('%');
        if (zone != std::string::npos)
            host.resize(zone);
        at = close + 1;
        // After the closing bracket only a port, a path or the end may follow; other text makes
        // the address malformed.
        if (at < url.size() && url[at] != ':' && url[at] != '/')
            return {};
    } else {
        // The host ends at the first port, path, query or fragment mark, or at the end of the
        // text.
        const auto end = url.find_first_of(":/?#", at);
        host = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (host.find('@') != std::string::npos)
            return {};
    }
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// Compares as text without regard to case, so two spellings of the same numeric address do not
// match. An empty host on either side is never a match; otherwise a malformed address would equal
// a missing sender.
bool upnpSameHost(const std::string& url, const std::string& host)
{
    const std::string h = upnpHttpHost(url);
    if (h.empty() || host.empty())
        return false;
    std::string wanted = host;
    for (char& c : wanted)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h == wanted;
}

}  // namespace Corvelane::Renderers
