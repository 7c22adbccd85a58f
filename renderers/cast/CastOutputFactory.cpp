// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastOutputFactory.h"

#include "renderers/cast/ChromecastSender.h"
#include "renderers/cast/ReceiverPins.h"
#include "renderers/upnp/UpnpRendererDevice.h"

namespace Corvelane::Renderers {

// Casts the web server output to the UPnP one, builds a sender that serves through it and starts
// the search for receivers, handing the sender back as a plain audio output.
std::shared_ptr<Audio::AudioOutput> makeChromecastRendererOutput(std::weak_ptr<Audio::OutputClient> client,
                                                                 Audio::SlotLoaderFactory loaders,
                                                                 const std::shared_ptr<Audio::AudioOutput>& webServer)
{
    const auto upnp = std::dynamic_pointer_cast<UpnpRendererDevice>(webServer);
    if (!upnp)
        return nullptr;
    auto sender = std::make_shared<ChromecastSender>(std::move(client), std::move(loaders),
                                                     Chromecast::ReceiverPins::stored());
    // The UPnP web server routes the "castAudio_" names to the sender and gives its address.
    upnp->serverBaseUrl(sender);
    // startDiscovery takes a weak pointer through shared_from_this, which works because the sender
    // is already owned by the shared pointer made above.
    sender->startDiscovery();
    return sender;
}

}  // namespace Corvelane::Renderers
