// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpStackAhead.h"

#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"

#include <utility>

namespace Corvelane::Renderers {

// Forwards to the platform's libupnp start-ahead calls and keeps no state here; the interface is
// picked from a listing made at call time.
void startUpnpRendererStackAhead()
{
    // The empty check comes first, so upnpInterfaceToStartOn always gets at least one interface
    // from here.
    const auto interfaces = Platform::listNetworkInterfaces();
    if (interfaces.empty()) return;
    Platform::startLibUpnpAhead(upnpInterfaceToStartOn(interfaces));
}

void whenUpnpRendererStackReady(std::function<void()> ready)
{
    Platform::whenLibUpnpAheadReady(std::move(ready));
}

void finishUpnpRendererStackAhead()
{
    Platform::finishLibUpnpAhead();
}

}  // namespace Corvelane::Renderers
