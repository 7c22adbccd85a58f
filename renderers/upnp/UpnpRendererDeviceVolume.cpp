// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's control requests: its volume and mute read, set, queued and read back.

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

namespace {

// The loudest level the user allows, in per cent; out of range counts as no limit.
double upnpMaxLevel()
{
    const double level = Audio::preferences().getDouble("CVLVolumeMaxLevel");
    return std::isfinite(level) && level > 0 && level <= 100 ? level : 100.0;
}

}  // namespace

// --- volume -----------------------------------------------------------------------------

void UpnpRendererDevice::m_readVolumeState()
{
    volumeBusy = false;
    volumeDbBusy = false;
    {
        std::lock_guard lock(m_volumeMutex);
        queuedVolume.reset();
        queuedVolumeDb.reset();
    }
    auto& stack = *m_stack;
    const auto [r, v] = renderingControl->getVolume(stack);
    if (r == kActionFailed) {
        hasVolumeControl = false;
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
        return;
    }
    if (r == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
        return;
    }
    hasVolumeControl = true;
    volume = v;
    const auto [rd, db] = renderingControl->getVolumeDb(stack);
    if (rd == kActionOk) {
        volumeDbValue = db;
        const auto range = renderingControl->getVolumeDbRange(stack);
        volumeDbSupported = range == kActionOk;
    } else {
        volumeDbSupported = false;
        volumeDbValue = v > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(v))) : -150.0;
    }
    if (rd == kActionUnreachable) {
        dropSelectedRenderer(false);
        return;
    }
    const auto [rm, m] = renderingControl->getMute(stack);
    if (rm == kActionUnreachable) {
        dropSelectedRenderer(false);
        return;
    }
    if (rm != kActionOk)
        logMessage("UPnP No mute value", 0);
    muted = rm == kActionOk && m;
    m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    renderingControl->eventHandler = [weak](const Platform::IxmlDocument& changed) {
        if (auto self = weak.lock())
            self->m_onRenderingControlEvent(changed);
    };
    renderingControl->subscribe(*m_stack);
}

std::uint32_t UpnpRendererDevice::volumeControlType(int kind) const
{
    if (kind == 2 || !m_selectedEntry())
        return 0;
    return hasVolumeControl.load() ? 1 : 0;
}

double UpnpRendererDevice::volumeScalar(int kind) const
{
    return kind == 4 ? 1.0 : volume.load();
}

double UpnpRendererDevice::volumeDb(int kind) const
{
    return kind == 4 ? 0.0 : volumeDbValue.load();
}

void UpnpRendererDevice::setVolumeScalar(int kind, double fraction)
{
    if (kind == 4 || !hasVolumeControl.load() || !std::isfinite(fraction))
        return;
    // A place beyond the slider's top (a remote control may ask for more) is the top: the
    // user's maximum holds whatever is asked for.
    const double c = std::clamp(fraction, 0.0, 1.0) * 0.01 * upnpMaxLevel();
    {
        std::lock_guard lock(m_volumeMutex);
        if (volumeBusy.exchange(true)) {
            queuedVolume = c;
            return;
        }
    }
    volume = static_cast<double>(static_cast<float>(c));
    logMessage("UPnP setting volume to " + upnpDecimal(static_cast<std::int64_t>(100 * c)) + "%", 0);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const bool senderId = sendsSenderId;
    Dispatch::runAsync([record, weak, c, senderId] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onVolumeSet(r->setVolume(*self->m_stack, c, senderId));
    });
}

namespace {

// A queued value goes out only when the renderer would be sent another step than the one it
// reports: the sent step is cut as the request cuts it, the reported one is whole already.
double upnpVolumeScale(const RenderingControlService& rc) { return rc.maxVolume > 0 ? rc.maxVolume : 100; }

bool upnpVolumeDiffers(const RenderingControlService& rc, double wanted, double reported)
{
    return static_cast<std::int64_t>(std::trunc(upnpVolumeScale(rc) * wanted)) !=
           static_cast<std::int64_t>(std::lround(upnpVolumeScale(rc) * reported));
}

bool upnpVolumeDbDiffers(const RenderingControlService& rc, double wanted, double reported)
{
    return static_cast<std::int64_t>(std::trunc(std::clamp(wanted, rc.minVolumeDb, rc.maxVolumeDb) * 256.0)) !=
           static_cast<std::int64_t>(std::lround(reported * 256.0));
}

constexpr const char* kUpnpUnreachableLine = "UPnP audio device unreachable (powered off ?), aborting playback";

}  // namespace

bool UpnpRendererDevice::m_dropUnreachable(const std::string& line)
{
    logMessage(line, 3);
    dropSelectedRenderer(false);
    return false;
}

bool UpnpRendererDevice::m_readBackVolume(bool readDb, const std::string& volumeLine)
{
    auto& stack = *m_stack;
    const double oldVolume = volume.load();
    const bool oldMuted = muted.load();
    const auto [r, v] = renderingControl->getVolume(stack);
    if (r == kActionUnreachable)
        return m_dropUnreachable(volumeLine);
    if (r == kActionOk)
        volume = v;
    if (readDb) {
        const auto [rd, db] = renderingControl->getVolumeDb(stack);
        if (rd == kActionUnreachable)
            return m_dropUnreachable("UPnP audio device unreachable while reading its dB volume back");
        if (rd == kActionOk)
            volumeDbValue = db;
    }
    const auto [rm, m] = renderingControl->getMute(stack);
    if (rm == kActionUnreachable)
        return m_dropUnreachable("UPnP audio device unreachable while reading its mute back");
    if (rm == kActionOk) {
        muted = m;
    } else {
        // A renderer that gives no mute value is shown unmuted.
        logMessage("UPnP No mute value", 0);
        muted = false;
    }
    if (volume.load() != oldVolume || muted.load() != oldMuted)
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
    return true;
}

void UpnpRendererDevice::onVolumeSet(ActionResult result)
{
    if (result == kActionUnreachable) {
        // The renderer is forgotten; choosing it again reads its volume afresh.
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    const bool failed = result == kActionFailed;
    if (!failed && !m_readBackVolume(volumeDbSupported.load(), kUpnpUnreachableLine))
        return;
    std::optional<double> next;
    {
        std::lock_guard lock(m_volumeMutex);
        next.swap(queuedVolume);
        volumeBusy = false;
    }
    // A value asked for while this one was on its way goes out when the renderer does not
    // already have it. After a refused request nothing was read back: the value asked for
    // meanwhile is the user's latest and goes out as it is (kept, it would overwrite a newer
    // value after the next request).
    if (next && (failed || upnpVolumeDiffers(*renderingControl, *next, volume.load())))
        setVolumeScalar(1, *next / (0.01 * upnpMaxLevel()));
}

void UpnpRendererDevice::setVolumeDb(int kind, double dB)
{
    if (!std::isfinite(dB))
        return;
    if (!volumeDbSupported.load()) {
        setVolumeScalar(kind, std::pow(10.0, dB / 20.0));
        return;
    }
    if (kind == 4 || !hasVolumeControl.load())
        return;
    const double m = upnpMaxLevel() * 0.01;
    double c = dB;
    if (m > 0)
        c = std::min(dB, 20.0 * std::log10(m) + renderingControl->maxVolumeDb);
    {
        std::lock_guard lock(m_volumeMutex);
        if (volumeDbBusy.exchange(true)) {
            queuedVolumeDb = c;
            return;
        }
    }
    volumeDbValue = c;
    const double d = std::clamp(c, renderingControl->minVolumeDb, renderingControl->maxVolumeDb);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const bool senderId = sendsSenderId;
    Dispatch::runAsync([record, weak, d, senderId] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onVolumeDbSet(r->setVolumeDb(*self->m_stack, d, senderId));
    });
}

void UpnpRendererDevice::onVolumeDbSet(ActionResult result)
{
    if (result == kActionNotImplemented) {
        logMessage("UPnP renderer refuses dB volumes: its volume is set as a level from now on", 3);
        std::optional<double> next;
        {
            std::lock_guard lock(m_volumeMutex);
            next.swap(queuedVolumeDb);
            volumeDbBusy = false;
        }
        volumeDbSupported = false;
        // The dB value shown is the level's from now on, not the one the renderer refused.
        const double v = volume.load();
        volumeDbValue = v > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(v))) : -150.0;
        // The volume control is announced again, without dB.
        m_postToClient([](Audio::OutputClient& c) { c.refreshVolumeDisplay(); });
        if (next)
            setVolumeDb(1, *next);
        return;
    }
    if (result == kActionUnreachable) {
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    if (!m_readBackVolume(true, "UPnP audio device unreachable while reading its volume back"))
        return;
    std::optional<double> next;
    {
        std::lock_guard lock(m_volumeMutex);
        next.swap(queuedVolumeDb);
        volumeDbBusy = false;
    }
    if (next && upnpVolumeDbDiffers(*renderingControl, *next, volumeDbValue.load()))
        setVolumeDb(1, *next);
}

void UpnpRendererDevice::setMute(bool on, int kind)
{
    if (kind == 2 || !hasVolumeControl.load())
        return;
    logMessage(std::string("UPnP setting mute to ") + (on ? "ON" : "OFF"), 0);
    std::weak_ptr<RenderingControlService> record = renderingControl;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([record, weak, on] {
        auto r = record.lock();
        auto self = weak.lock();
        if (!r || !self)
            return;
        self->onMuteSet(r->setMute(*self->m_stack, on));
    });
}

void UpnpRendererDevice::onMuteSet(ActionResult result)
{
    // A refused mute request changes nothing.
    if (result == kActionFailed)
        return;
    if (result == kActionUnreachable) {
        m_dropUnreachable(kUpnpUnreachableLine);
        return;
    }
    m_readBackVolume(false, kUpnpUnreachableLine);
}

bool UpnpRendererDevice::isMuted(int kind) const
{
    return kind == 2 ? false : muted.load();
}

}  // namespace Corvelane::Renderers
