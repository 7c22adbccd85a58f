#include "renderers/upnp/UpnpStackAhead.h"

#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"

namespace Corvelane::Renderers {

void startUpnpRendererStackAhead()
{
    const auto interfaces = Platform::listNetworkInterfaces();
    if (interfaces.empty()) return;
    Platform::startLibUpnpAhead(upnpInterfaceToStartOn(interfaces));
}

void finishUpnpRendererStackAhead()
{
    Platform::finishLibUpnpAhead();
}

}  // namespace Corvelane::Renderers
