#include "renderers/upnp/UpnpServiceLookup.h"

#include <cctype>

namespace Corvelane::Renderers {

namespace {

std::string lookupResolve(const Platform::UpnpStack& stack, const std::string& base, const std::optional<std::string>& relative,
                          const std::string& previous)
{
    if (!relative || relative->empty())
        return previous;
    return stack.resolveUrl(base, *relative).value_or(previous);
}

void lookupServicesOf(const Platform::UpnpStack& stack, const Platform::IxmlElement& device, const std::string& base,
                      const std::string& serviceType, std::optional<UpnpServiceAddresses>& found)
{
    // Only this device's own serviceList: an embedded device's list is read with that device.
    for (const auto& child : device.children()) {
        if (child.tagName() != "serviceList")
            continue;
        for (const auto& service : child.children()) {
            if (service.tagName() != "service" || service.firstText("serviceType").value_or("") != serviceType)
                continue;
            UpnpServiceAddresses addresses = found.value_or(UpnpServiceAddresses{});
            addresses.serviceId = service.firstText("serviceId").value_or("");
            addresses.controlUrl = lookupResolve(stack, base, service.firstText("controlURL"), addresses.controlUrl);
            addresses.eventSubUrl = lookupResolve(stack, base, service.firstText("eventSubURL"), addresses.eventSubUrl);
            addresses.scpdUrl = lookupResolve(stack, base, service.firstText("SCPDURL"), addresses.scpdUrl);
            found = addresses;
        }
    }
}

}  // namespace

std::optional<UpnpServiceAddresses> upnpFindService(const Platform::UpnpStack& stack, const std::string& udn,
                                                    const Platform::IxmlDocument& description,
                                                    const std::string& descriptionUrl, const std::string& serviceType)
{
    if (!description.valid())
        return std::nullopt;
    std::string base = description.firstText("URLBase").value_or("");
    if (base.empty())
        base = descriptionUrl;
    const auto devices = description.elements("device");
    if (devices.empty())
        return std::nullopt;
    std::optional<UpnpServiceAddresses> found;
    for (const auto& device : devices) {
        if (!udn.empty()) {
            std::string own;
            for (const auto& child : device.children())
                if (child.tagName() == "UDN")
                    own = child.text().value_or("");
            if (own != udn)
                continue;
        }
        lookupServicesOf(stack, device, base, serviceType, found);
        if (!udn.empty())
            break;
    }
    return found;
}

std::string upnpHttpHost(const std::string& url)
{
    static const std::string kScheme = "http://";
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
        const auto zone = host.find('%');
        if (zone != std::string::npos)
            host.resize(zone);
        at = close + 1;
        if (at < url.size() && url[at] != ':' && url[at] != '/')
            return {};
    } else {
        const auto end = url.find_first_of(":/?#", at);
        host = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (host.find('@') != std::string::npos)
            return {};
    }
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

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
