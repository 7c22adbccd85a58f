// SPDX-License-Identifier: GPL-3.0-or-later
// A network player that changes its address: the network gave it another one, or it started
// again on another port. It keeps its identity (UDN) and goes on playing, so the requests
// follow it to where it announces itself, and one that must be given up while it plays is
// told to stop first.

#include "renderers/upnp/UpnpRendererDevice.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/ProtocolInfo.h"
#include "renderers/upnp/UpnpServiceLookup.h"

#include <algorithm>
#include <chrono>

namespace Corvelane::Renderers {

namespace {
// How long a request that found no one at the renderer's address waits for the renderer to
// say where it is now: a renderer answers a search within its one-second window, and one
// restarting on a new address announces itself as it comes up. A renderer that is gone is
// said that much later.
constexpr std::chrono::milliseconds kMoveSearchWait{1500};
// How long the old address is given to answer before an announcement elsewhere is followed.
constexpr std::chrono::milliseconds kOldAddressAnswer{1000};
}  // namespace

bool UpnpRendererDevice::m_stillAtOldAddress(const std::string& uid)
{
    std::string location;
    std::string text;
    {
        std::lock_guard lock(deviceListMutex);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        if (it == devices.end())
            return false;
        location = it->networkAddress;
        text = it->upnpDescription;
    }
    const auto old = Platform::IxmlDocument::parseWellFormed(text, nullptr);
    const auto avt = old.valid() ? upnpFindService(*m_stack, uid, old, location, kAvTransportType) : std::nullopt;
    if (!avt || avt->controlUrl.empty())
        return false;
    const auto reply = m_stack->sendAction(avt->controlUrl, kAvTransportType, "GetTransportInfo", {{"InstanceID", "0"}},
                                           kOldAddressAnswer);
    return reply.code != Platform::kUpnpSocketConnect && reply.code != Platform::kUpnpTimedOut;
}

bool UpnpRendererDevice::m_pointServicesAt(const std::string& uid, const std::string& location,
                                           const Platform::IxmlDocument& description)
{
    const auto avt = upnpFindService(*m_stack, uid, description, location, kAvTransportType);
    if (!avt || avt->controlUrl.empty() || avt->eventSubUrl.empty())
        return false;
    const auto rc = upnpFindService(*m_stack, uid, description, location, kRenderingControlType);
    m_servicesLocation = location;
    avTransport->moveTo(avt->controlUrl, avt->eventSubUrl);
    if (rc && !rc->controlUrl.empty() && !rc->eventSubUrl.empty())
        renderingControl->moveTo(rc->controlUrl, rc->eventSubUrl);
    return true;
}

void UpnpRendererDevice::m_subscribeAtNewAddress()
{
    // The subscriptions ended with the old address: the events come from the new one.
    const auto resubscribe = [this](const std::string& oldSid, const std::string& eventUrl, auto&& store) {
        if (oldSid.empty())
            return;
        std::weak_ptr<Platform::UpnpStack> stack = m_stack;
        Dispatch::runAsync([stack, oldSid] {
            if (auto s = stack.lock())
                s->unsubscribe(oldSid);
        });
        const auto subscription = m_stack->subscribe(eventUrl, 1801);
        if (subscription.code != 0) {
            logMessage("UPnP: Error " + upnpDecimal(subscription.code) + " subscribing at the renderer's new address " +
                           upnpLogSafe(eventUrl, 256),
                       3);
            return;
        }
        store(subscription.sid);
    };
    resubscribe(avTransport->subscriptionId(), avTransport->eventAddress(),
                [this](const std::string& sid) { avTransport->setSubscriptionId(sid); });
    resubscribe(renderingControl->subscriptionId(), renderingControl->eventAddress(),
                [this](const std::string& sid) { renderingControl->setSubscriptionId(sid); });
}

void UpnpRendererDevice::m_followMove(const std::string& uid, const std::string& location,
                                      const Platform::IxmlDocument& description)
{
    const auto avt = upnpFindService(*m_stack, uid, description, location, kAvTransportType);
    if (!avt || avt->controlUrl.empty() || avt->eventSubUrl.empty())
        return;
    // A renderer on two networks announces itself on each, and any host can announce any
    // identity: while it answers where it is, it stays there.
    if (m_stillAtOldAddress(uid)) {
        logMessage("UPnP renderer " + upnpLogSafe(uid, 256) + " announced at " + upnpLogSafe(location, 256) +
                       " still answers at its address",
                   0);
        return;
    }
    bool addressed = false;
    {
        std::lock_guard lock(deviceListMutex);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        // Removed meanwhile, or another message of the same move came first.
        if (it == devices.end() || it->networkAddress == location)
            return;
        it->networkAddress = location;
        it->upnpDescription = description.toString();
        // Set under the list's lock with the count, so a request waiting for the move finds
        // the new addresses once it sees the count change.
        addressed = uid == m_addressedUid && !m_servicesLocation.empty() && m_pointServicesAt(uid, location, description);
        ++m_moves;
    }
    m_moved.notify_all();
    logMessage("UPnP renderer " + upnpLogSafe(uid, 256) + " moved to " + upnpLogSafe(location, 256), 1);
    if (addressed)
        m_subscribeAtNewAddress();
}

bool UpnpRendererDevice::m_findMovedRenderer(const std::string& failedAt, int code)
{
    std::string uid;
    std::uint64_t movesBefore = 0;
    bool pointedAgain = false;
    {
        std::lock_guard lock(deviceListMutex);
        uid = m_addressedUid;
        movesBefore = m_moves;
        // The entry learnt a new place while its selection still read the old one.
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        if (!uid.empty() && it != devices.end() && !m_servicesLocation.empty() && it->networkAddress != m_servicesLocation)
            pointedAgain = m_pointServicesAt(uid, it->networkAddress,
                                             Platform::IxmlDocument::parseWellFormed(it->upnpDescription, nullptr));
    }
    if (uid.empty())
        return false;
    if (pointedAgain)
        m_subscribeAtNewAddress();
    if (avTransport->control() != failedAt)
        return true;
    // A renderer that took the connection and never answered is where it was; only an
    // address that takes no connection at all may have been left.
    if (code != Platform::kUpnpSocketConnect)
        return false;
    logMessage("UPnP renderer not found at its address, asking where it is: " + upnpLogSafe(uid, 256), 1);
    m_stack->searchAsync(1, uid);
    std::unique_lock lock(deviceListMutex);
    m_moved.wait_for(lock, kMoveSearchWait, [&] { return m_moves != movesBefore && avTransport->control() != failedAt; });
    return avTransport->control() != failedAt;
}

void UpnpRendererDevice::m_stopRendererGivenUp()
{
    if (playing.load() && avTransport)
        UpnpAvTransport::farewellStopAsync(avTransport);
}

}  // namespace Corvelane::Renderers
