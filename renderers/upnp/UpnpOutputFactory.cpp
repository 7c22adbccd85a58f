// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpOutputFactory.h"

#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"

namespace Corvelane::Renderers {

std::shared_ptr<Audio::AudioOutput> makeUpnpRendererOutput(std::weak_ptr<Audio::OutputClient> client,
                                                           Audio::SlotLoaderFactory loaders)
{
    auto device = std::make_shared<UpnpRendererDevice>(std::move(client), std::move(loaders), Platform::makeLibUpnpStack());
    device->startControlPoint();
    return device;
}

}  // namespace Corvelane::Renderers
