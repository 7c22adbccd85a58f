// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's events: the services' events, a lost subscription and the rendering
// control's changes.

#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "renderers/upnp/DidlLite.h"
#include "renderers/upnp/ProtocolInfo.h"
#include "renderers/upnp/UpnpServiceLookup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

namespace Corvelane::Renderers {

// --- events -----------------------------------------------------------------------------

namespace {
// Whether sequence number `key` comes after `last`: they count up to 2^32 - 1 and go on at 1.
bool upnpEventKeyAfter(std::int64_t key, std::int64_t last)
{
    // Example: after 4294967295, a key of 1 is smaller by 4294967294, more than half the range, so
    // it counts as later. A key of 5 after 7 is smaller by only 2 and is old. Equal keys satisfy
    // neither side, so a repeated event is not later.
    constexpr std::int64_t half = std::int64_t{1} << 31;
    return (key > last && key - last < half) || (key < last && last - key > half);
}
}  // namespace

// Picks the service by subscription id. Rendering control events go straight to their handler,
// with no lock and no order check; an id that matches neither service is dropped.
void UpnpRendererDevice::handleEvent(const std::string& sid, const Platform::IxmlDocument& changed, std::int64_t eventKey)
{
    const std::string s = sid.substr(0, 43);
    // A service without a subscription has an empty id, so an empty `s` must be ruled out before
    // the comparison or it would match.
    if (renderingControl && !s.empty() && s == renderingControl->subscriptionId()) {
        // m_readVolumeState sets this handler before it subscribes, so it is in place when the
        // first event arrives.
        renderingControl->eventHandler(changed);
        return;
    }
    if (!avTransport || s.empty() || s != avTransport->subscriptionId())
        return;
    // Held while the event is read: what it reports reaches the main queue before a later
    // event's report does.
    std::lock_guard lock(m_eventMutex);
    // A negative key carries no order: the event is handled unchecked and the remembered key stays
    // as it was.
    if (eventKey >= 0) {
        // Keys are compared only within one subscription. After key 57 under an old id, key 0
        // under a new id is accepted.
        if (s == m_eventSid && m_eventKey >= 0 && !upnpEventKeyAfter(eventKey, m_eventKey)) {
            logMessage("UPnP stale AVTransport event " + upnpDecimal(eventKey) + " after " + upnpDecimal(m_eventKey) + " ignored", 0);
            return;
        }
        m_eventSid = s;
        m_eventKey = eventKey;
    }
    avTransport->handleLastChange(changed);
}

// Subscribes again at the same address and stores the new id with the service that owns it;
// without that, handleEvent would drop the new events as unknown. On failure the old id stays and
// nothing is retried here.
void UpnpRendererDevice::handleSubscriptionLost(const std::string& /*sid*/, const std::string& publisherUrl)
{
    const auto subscription = m_stack->subscribe(publisherUrl, 1801);
    if (subscription.code != 0) {
        logMessage("UPnP: Error Subscribing to EventURL -- " + upnpDecimal(subscription.code), 3);
        return;
    }
    logMessage("UPnP resubscribed to EventURL with SID=" + subscription.sid, 0);
    if (renderingControl && publisherUrl == renderingControl->eventAddress())
        renderingControl->setSubscriptionId(subscription.sid);
    else if (avTransport && publisherUrl == avTransport->eventAddress())
        avTransport->setSubscriptionId(subscription.sid);
}

void UpnpRendererDevice::m_onRenderingControlEvent(const Platform::IxmlDocument& changed)
{
    // The renderer may still report the level from before our request. After a request that
    // succeeds, onVolumeSet reads level and mute back before it clears this flag.
    if (volumeBusy.load())
        return;
    bool any = false;
    for (const auto& property : changed.elementsByLocalName("property")) {
        for (const auto& lastChange : property.elementsByLocalName("LastChange")) {
            if (!lastChange.firstChildIsText()) {
                logMessage("Invalid RCS last change value received", 2);
                continue;
            }
            const std::string text = lastChange.text().value_or("");
            if (text.size() > kMaxLastChangeBytes) {
                logMessage("UPnP RenderingControl event of " + upnpDecimal(static_cast<std::int64_t>(text.size())) + " bytes ignored", 2);
                continue;
            }
            // No result means the text could not be parsed; an empty list is valid and changes
            // nothing.
            const auto instances = upnpLastChangeInstances(text, renderingControl->instanceId);
            if (!instances) {
                logMessage("UPnP Error parsing RenderingControl XML event:\n" + upnpLogSafe(text), 2);
                continue;
            }
            for (const auto& instance : *instances) {
                // The first element for the master channel decides, and one without a channel
                // counts as master. If it has no `val`, later elements are not tried.
                auto master = [&](const char* tag) -> std::optional<std::string> {
                    for (const Platform::XmlElement* e : upnpDescendants(instance, tag)) {
                        const std::string* channel = e->attribute("channel");
                        if (!channel || upnpTrimmed(*channel) == "Master") {
                            const std::string* val = e->attribute("val");
                            return val ? std::optional<std::string>(*val) : std::nullopt;
                        }
                    }
                    return std::nullopt;
                };
                if (const auto v = master("Volume")) {
                    // With a maximum of 50, a reported 20 becomes 0.4.
                    const double scale = renderingControl->maxVolume > 0 ? renderingControl->maxVolume : 100;
                    volume = static_cast<double>(upnpReadInteger(*v)) / scale;
                    // Without dB support the dB value follows the level: 0.5 gives about -6.02.
                    // Zero has no finite logarithm, so it is shown as -150.
                    if (!volumeDbSupported.load())
                        volumeDbValue = volume.load() > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(volume.load()))) : -150.0;
                    any = true;
                }
                // The value counts in 1/256 dB: -1536 is -6 dB. Without dB support it is skipped,
                // or it would overwrite the value derived from the level.
                if (const auto d = master("VolumeDB"); d && volumeDbSupported.load()) {
                    volumeDbValue = static_cast<double>(upnpReadInteger(*d)) / 256.0;
                    any = true;
                }
                if (const auto m = master("Mute")) {
                    muted = upnpMuteValue(*m);
                    any = true;
                }
            }
        }
    }
    // Posted once, after the loops, so the client finds all the new values stored.
    if (any)
        m_postToClient([](Audio::OutputClient& c) { c.deviceVolumeChanged(); });
}

}  // namespace Corvelane::Renderers
