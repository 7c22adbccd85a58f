// SPDX-License-Identifier: GPL-3.0-or-later
// The Cast output's volume and mute (the receiver's own and the software one) and its
// diagnostics text.

#include "renderers/cast/ChromecastSender.h"

#include "audio/output/AudioDeviceDescription.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace Corvelane::Renderers {

// --- diagnostics ---------------------------------------------------------------------------

std::string ChromecastSender::describeDevice(bool brief) const
{
    // Held until the text is returned, so the selected device and the list printed below it come
    // from one state of the device list.
    std::lock_guard lock(deviceListMutex);
    std::string text;
    // The brief form leaves out the preferred, playing and selected device and gives only the list
    // of found devices.
    if (!brief) {
        text += describePreferredDevice();
        if (started) {
            text += "\n\nCurrently playing to Chromecast device at " + std::to_string(outputFormat.validBits) + " bits " +
                    Audio::kiloHertzText(outputSampleRate) + "kHz";
            text += outputFormat.describeDeviceLine();
        }
        // A negative index, or one past the end of the list, counts as no selection, and this
        // section is left out.
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size()) {
            const auto& device = devices[static_cast<std::size_t>(selectedIndex)];
            text += "\nSelected device: " + device.describe();
            text += std::string("\n\nOverride device declared HiRes capability: ") +
                    (device.settings.chromecast.forceHires ? "ON" : "OFF");
            text += "\n\n" + std::to_string(device.streams.size()) + " output streams:";
            for (const auto& stream : device.streams) text += stream.describeFormats();
        }
    }
    text += "\n\nChromecast devices found : " + std::to_string(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i)
        text += "\n\tDevice #" + std::to_string(i) + ": " + devices[i].name + "\n\t\tID: " + devices[i].uid +
                "\n\t\tModel name: " + devices[i].modelName;
    return text + "\n\n";
}

// --- volume --------------------------------------------------------------------------------

bool ChromecastSender::m_receiverVolumeKind(int kind) const
{
    std::lock_guard lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size()) return false;
    // Bit 0 lets kind 1 through and bit 1 kind 2. With a value of 1, kind 1 gives true and kind 2
    // false; with 3 both give true. Kind 4 never matches here, so callers handle it first.
    const std::uint32_t bits = devices[static_cast<std::size_t>(selectedIndex)].volumeControl;
    return (kind == 1 && (bits & 1u)) || (kind == 2 && (bits & 2u));
}

// Without a client or a session, or for a kind the selected device does not offer, the answer is
// 0.0, which a caller cannot tell from a volume turned fully down.
double ChromecastSender::volumeScalar(int kind) const
{
    const auto c = client();
    if (!c || !c->sessionUp) return 0.0;
    if (kind == 4) return softwareVolume;
    if (m_receiverVolumeKind(kind)) return c->volume().level;
    return 0.0;
}

void ChromecastSender::setVolumeScalar(int kind, double level)
{
    const auto c = client();
    if (!c || !c->sessionUp) return;
    if (kind == 4) {
        softwareVolume = level;
        if (auto owner = m_client()) owner->refreshVolumeDisplay();
        return;
    }
    // The level is limited to the range 0 to 1 before it goes to the receiver, so 1.3 is sent as
    // 1.0. A kind the device does not offer is dropped silently.
    if (m_receiverVolumeKind(kind)) c->setVolume(std::clamp(level, 0.0, 1.0));
}

// Scope 1 mutes only the receiver, scope 2 only the software volume, and another value mutes both.
// Without a session nothing changes, the software flag included.
void ChromecastSender::setMute(bool mute, int scope)
{
    const auto c = client();
    if (!c || !c->sessionUp) return;
    if (scope != 2) c->setMuted(mute);
    if (scope != 1) {
        softwareMute = mute;
    }
    m_tellController([](Audio::OutputClient& owner) { owner.refreshVolumeDisplay(); });
}

bool ChromecastSender::isMuted(int scope) const
{
    const auto c = client();
    if (!c || !c->sessionUp) return false;
    if (scope == 1) return c->muted();
    if (scope == 2) return softwareMute;
    // For other scopes the mute of whichever volume is in use counts: the software flag while
    // software volume is active, otherwise the receiver's own.
    return softwareVolumeActive ? softwareMute : c->muted();
}

}  // namespace Corvelane::Renderers
