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
#include <utility>

namespace Corvelane::Renderers {

namespace {
// How long a request that found no one at the renderer's address waits for the renderer to
// say where it is now: a renderer answers a search within its one-second window, and one
// restarting on a new address announces itself as it comes up. A renderer that is gone is
// said that much later.
constexpr std::chrono::milliseconds kMoveSearchWait{1500};
// How long the old address is given to answer before an announcement elsewhere is followed.
constexpr std::chrono::milliseconds kOldAddressAnswer{1000};
// How long an announcement elsewhere found not to move the renderer is not checked again
// while nothing else says the renderer left (a renderer not selected is asked nothing).
constexpr std::chrono::seconds kMoveCheckKept{60};
}  // namespace

// --- the announcements elsewhere -----------------------------------------------------------

bool UpnpRendererDevice::m_needsMoveCheck(const MoveCheck& check, const std::string& location)
{
    return check.checked != location || std::chrono::steady_clock::now() - check.checkedAt >= kMoveCheckKept;
}

void UpnpRendererDevice::m_forgetMoveCheck(const std::string& uid)
{
    const auto it = m_moveChecks.find(uid);
    if (it == m_moveChecks.end())
        return;
    it->second.checked.clear();
    ++it->second.epoch;
}

void UpnpRendererDevice::m_startMoveCheck(const Platform::UpnpDiscoveryInfo& info)
{
    std::weak_ptr<UpnpRendererDevice> weak;
    try {
        weak = m_weak();
    } catch (const std::bad_weak_ptr&) {
        return;
    }
    {
        std::lock_guard lock(m_moveMutex);
        MoveCheck& check = m_moveChecks[info.deviceId];
        if (check.running) {
            check.waiting = info;
            return;
        }
        if (!m_needsMoveCheck(check, info.location))
            return;
        check.running = true;
    }
    Dispatch::runAsync([weak, info] {
        if (auto self = weak.lock())
            self->m_runMoveChecks(info);
    });
}

void UpnpRendererDevice::m_runMoveChecks(Platform::UpnpDiscoveryInfo info)
{
    const std::string uid = info.deviceId;
    for (;;) {
        std::uint64_t epoch = 0;
        {
            std::lock_guard lock(m_moveMutex);
            epoch = m_moveChecks[uid].epoch;
        }
        const bool followed = m_checkMove(info);
        std::lock_guard lock(m_moveMutex);
        MoveCheck& check = m_moveChecks[uid];
        if (!followed && check.epoch == epoch) {
            check.checked = info.location;
            check.checkedAt = std::chrono::steady_clock::now();
        } else {
            check.checked.clear();
        }
        if (check.waiting && m_needsMoveCheck(check, check.waiting->location)) {
            info = *std::exchange(check.waiting, std::nullopt);
            continue;
        }
        check.waiting.reset();
        check.running = false;
        return;
    }
}

bool UpnpRendererDevice::m_checkMove(const Platform::UpnpDiscoveryInfo& info)
{
    const auto description = m_announcedDescription(info);
    return description && m_followMove(info.deviceId, info.location, *description);
}

bool UpnpRendererDevice::m_stillAtOldAddress(const std::string& uid)
{
    std::string location;
    std::string text;
    std::int32_t instance = 0;
    {
        std::lock_guard lock(deviceListMutex);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        if (it == devices.end())
            return false;
        location = it->networkAddress;
        text = it->upnpDescription;
        if (uid == m_addressedUid)
            instance = avTransport->instanceId;
    }
    const auto old = Platform::IxmlDocument::parseWellFormed(text, nullptr);
    const auto avt = old.valid() ? upnpFindService(*m_stack, uid, old, location, kAvTransportType) : std::nullopt;
    if (!avt || avt->controlUrl.empty())
        return false;
    const auto call = callUpnpAction(*m_stack, avt->controlUrl, kAvTransportType, "GetTransportInfo",
                                     {{"InstanceID", upnpDecimal(instance)}}, "", true, kOldAddressAnswer);
    return call.result != kActionUnreachable;
}

// --- following -----------------------------------------------------------------------------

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
    const auto dropOld = [this](const std::string& oldSid) {
        std::weak_ptr<Platform::UpnpStack> stack = m_stack;
        Dispatch::runAsync([stack, oldSid] {
            if (auto s = stack.lock())
                s->unsubscribe(oldSid);
        });
    };
    if (const std::string oldSid = avTransport->subscriptionId(); !oldSid.empty()) {
        dropOld(oldSid);
        avTransport->subscribe();
    }
    if (const std::string oldSid = renderingControl->subscriptionId(); !oldSid.empty()) {
        dropOld(oldSid);
        renderingControl->subscribe(*m_stack);
    }
}

bool UpnpRendererDevice::m_followMove(const std::string& uid, const std::string& location,
                                      const Platform::IxmlDocument& description)
{
    const auto avt = upnpFindService(*m_stack, uid, description, location, kAvTransportType);
    if (!avt || avt->controlUrl.empty() || avt->eventSubUrl.empty())
        return false;
    // A renderer on two networks announces itself on each, and any host can announce any
    // identity: while it answers where it is, it stays there.
    if (m_stillAtOldAddress(uid)) {
        logMessage("UPnP renderer " + upnpLogSafe(uid, 256) + " announced at " + upnpLogSafe(location, 256) +
                       " still answers at its address",
                   0);
        return false;
    }
    bool addressed = false;
    {
        std::lock_guard lock(deviceListMutex);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        // Removed meanwhile, or another message of the same move came first.
        if (it == devices.end() || it->networkAddress == location)
            return false;
        it->networkAddress = location;
        it->upnpDescription = description.toString();
        // The addresses set before the count, so a request waiting for the move finds them
        // once it sees the count change.
        addressed = uid == m_addressedUid && !m_servicesLocation.empty() && m_pointServicesAt(uid, location, description);
        std::lock_guard moves(m_moveMutex);
        ++m_moves;
    }
    m_moved.notify_all();
    logMessage("UPnP renderer " + upnpLogSafe(uid, 256) + " moved to " + upnpLogSafe(location, 256), 1);
    if (addressed)
        m_subscribeAtNewAddress();
    return true;
}

bool UpnpRendererDevice::m_findMovedRenderer(const std::string& failedAt, int code)
{
    std::string uid;
    std::uint64_t movesBefore = 0;
    bool pointedAgain = false;
    {
        std::lock_guard lock(deviceListMutex);
        uid = m_addressedUid;
        {
            std::lock_guard moves(m_moveMutex);
            movesBefore = m_moves;
        }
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
    {
        // Its old address is gone now: an announcement elsewhere found not to move it before
        // is checked again.
        std::lock_guard moves(m_moveMutex);
        m_forgetMoveCheck(uid);
    }
    m_stack->searchAsync(1, uid);
    if (!m_unreachableShown.exchange(true))
        m_waitingChanged();
    std::unique_lock moves(m_moveMutex);
    m_moved.wait_for(moves, kMoveSearchWait, [&] { return m_moves != movesBefore && avTransport->control() != failedAt; });
    return avTransport->control() != failedAt;
}

void UpnpRendererDevice::m_stopRendererGivenUp()
{
    if (playing.load() && avTransport)
        UpnpAvTransport::farewellStopAsync(avTransport);
}

}  // namespace Corvelane::Renderers
