// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds a service of a renderer's device description and its absolute addresses, and checks
// that an address a peer gave points back at that peer.

#include "platform/upnp/UpnpStack.h"

#include <optional>
#include <string>

namespace Corvelane::Renderers {

struct UpnpServiceAddresses {
    std::string serviceId;
    std::string controlUrl;
    std::string eventSubUrl;
    std::string scpdUrl;
};

// Looks through the service lists of every device of the description (embedded devices
// too); with a UDN, when the root device has embedded ones, only the device carrying it (a
// root device alone is not compared). Relative addresses are resolved against URLBase, else
// the description's own address; an empty or missing one is that base. The last service of
// the type wins.
std::optional<UpnpServiceAddresses> upnpFindService(const Platform::UpnpStack& stack, const std::string& udn,
                                                    const Platform::IxmlDocument& description,
                                                    const std::string& descriptionUrl, const std::string& serviceType);

// The host of an "http://host[:port]/..." address, lower-cased, without brackets; empty
// for any other scheme or a malformed address.
std::string upnpHttpHost(const std::string& url);

// True when `url` is http and names `host` (the SSDP sender's numeric address).
bool upnpSameHost(const std::string& url, const std::string& host);

}  // namespace Corvelane::Renderers
