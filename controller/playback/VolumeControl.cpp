// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volume: every level the user sees or sends is relative to the maximum level
// "CVLVolumeMaxLevel"; one request never raises the level by more than 1.5 dB at once (a
// larger rise is reached in 1.5 dB steps every 175 ms); steps up and down go by
// "VolumeStepInDb" on the device's own decibel curve; mute by scope.

#include "controller/playback/VolumeControl.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/PreferenceReader.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace Corvelane::Controller {

namespace {

constexpr double kRampStepDb = 1.5;
constexpr auto kRampInterval = std::chrono::milliseconds(175);
constexpr auto kDeviceVolumeFollowUp = std::chrono::milliseconds(1500);
constexpr int kRampSteps = 200;
// The level a step up from silence gives.
constexpr double kLowestAudible = 1.0 / 65535.0;
// A software level this low steps down to silence rather than fading for ever.
constexpr double kSilenceFloorDb = -96.0;

const std::string& protectionText()
{
    static const std::string text = Util::localizedString("AudioVolumeSafeProtectionActive");
    return text;
}

double relativeOf(const Audio::AudioOutput& output, int kind)
{
    return std::min(output.volumeScalar(kind) / maxVolumeFraction(), 1.0);
}

// The kind a request of `scope` sets; 0 when the scope has no control.
int kindForScope(const Audio::AudioOutput& output, int scope)
{
    switch (scope) {
    case volumeScopeMain: return mainVolumeKind(output.volumeControlType(volumeScopeMain));
    case volumeScopeDevice: return deviceVolumeKind(output.volumeControlType(volumeScopeDevice));
    default: return volumeKindSoftware;
    }
}

// Schedules the next ramp step; its handle replaces any earlier one, which then does nothing.
void armRampStep(PlaybackController& controller, int countdown, int scope)
{
    controller.rampTimer = std::make_shared<bool>(true);
    std::weak_ptr<PlaybackController> weak = controller.weak_from_this();
    std::weak_ptr<bool> token = controller.rampTimer;
    Dispatch::runOnMainAfter(kRampInterval, [weak, token, countdown, scope] {
        auto self = weak.lock();
        auto live = token.lock();
        if (self && live && self->rampTimer == live)
            self->continueVolumeRamp(countdown, scope);
    });
}

// One step of "VolumeStepInDb" up or down on the decibel curve of the kind in use. Never
// ramped: the settings keep a step small.
void stepVolume(PlaybackController& controller, bool up)
{
    auto& output = controller.audioOutput;
    if (!output || !controller.volumeControllable())
        return;
    controller.rampTimer.reset();
    controller.showInfoLine(std::string());
    const int kind = mainVolumeKind(output->volumeControlType(volumeScopeMain));
    const double dB = output->volumeDb(kind);
    // From silence a step in decibels goes nowhere: up gives the lowest audible level. A
    // software level this low goes down to silence rather than fading for ever.
    std::optional<double> fixedLevel;
    if (up && std::isinf(dB) && dB < 0)
        fixedLevel = kLowestAudible;
    else if (!up && kind == volumeKindSoftware && dB <= kSilenceFloorDb)
        fixedLevel = 0.0;
    if (fixedLevel) {
        controller.setVolume(volumeScopeMain, *fixedLevel);
        controller.userSetVolume = *fixedLevel;
        return;
    }
    if (output->isMuted(volumeScopeMain))
        output->setMute(false, volumeScopeMain);
    output->setVolumeDb(kind, dB + (up ? controller.volumeStepDb : -controller.volumeStepDb));
    controller.userSetVolume = relativeOf(*output, kind);
    controller.volumeChangedCallback();
}

}  // namespace

int mainVolumeKind(std::uint32_t controls)
{
    if (controls & volumeKindDeviceMaster)
        return volumeKindDeviceMaster;
    if (controls & volumeKindDeviceVirtualMaster)
        return volumeKindDeviceVirtualMaster;
    return volumeKindSoftware;
}

int deviceVolumeKind(std::uint32_t controls)
{
    if (controls & volumeKindDeviceMaster)
        return volumeKindDeviceMaster;
    if (controls & volumeKindDeviceVirtualMaster)
        return volumeKindDeviceVirtualMaster;
    return 0;
}

double maxVolumeFraction()
{
    // Read as the engine reads it, so that a relative level means the same on both sides.
    const double level = Audio::preferences().getDouble("CVLVolumeMaxLevel");
    return std::isfinite(level) && level > 0 && level <= 100 ? level / 100.0 : 1.0;
}

double softwareVolumeToStore(double maxLevelPercent, double outputVolume)
{
    const double maxLevel = maxLevelPercent * 0.01;
    const double value = maxLevel > 0.0 ? outputVolume / maxLevel : 0.0;
    return std::min(value, 1.0);
}

// --- the controller's operations ----------------------------------------------------------

bool PlaybackController::volumeControllable() const
{
    return audioOutput && audioOutput->volumeControlType(volumeScopeMain) != 0;
}

bool PlaybackController::deviceVolumeControllable() const
{
    return audioOutput && audioOutput->volumeControlType(volumeScopeDevice) != 0;
}

double PlaybackController::relativeVolume() const
{
    if (!audioOutput)
        return 0.0;
    if (!volumeControllable())
        return 1.0;
    return relativeOf(*audioOutput, mainVolumeKind(audioOutput->volumeControlType(volumeScopeMain)));
}

void PlaybackController::setVolumeControlEnabled(bool deviceVolume, bool softwareVolume, bool deviceVolumeInDb)
{
    if (!audioOutput)
        return;
    if (transportBar)
        transportBar->setVolumeControlMode(deviceVolume, softwareVolume, deviceVolumeInDb);
    if (playQueue)
        playQueue->setPlayerPolling(deviceVolume || softwareVolume);
}

void PlaybackController::setVolume(double relative)
{
    setVolume(volumeScopeMain, relative);
}

void PlaybackController::setVolume(int scope, double relative)
{
    // A value from outside that is no number changes nothing; others are limited to 0..1.
    if (!audioOutput || !std::isfinite(relative))
        return;
    // Without a control the level would be stored but never heard: nothing changes, and
    // the views read the real level again.
    if (scope == volumeScopeMain && !volumeControllable()) {
        volumeChangedCallback();
        return;
    }
    const double x = std::clamp(relative, 0.0, 1.0);
    if (audioOutput->isMuted(scope))
        audioOutput->setMute(false, scope);
    const int mainKind = mainVolumeKind(audioOutput->volumeControlType(volumeScopeMain));
    const int kind = kindForScope(*audioOutput, scope);
    if (kind == 0)
        return;
    if (scope == volumeScopeDevice && mainKind == volumeKindSoftware) {
        // The device's level under a software volume in use: no protection applies.
        audioOutput->setVolumeScalar(kind, x);
        volumeChangedCallback();
        return;
    }
    userSetVolume = x;
    const double current = relativeOf(*audioOutput, mainKind);
    const double limit = audioOutput->steppedVolumeScalar(kind, current, kRampStepDb);
    if (limit >= x) {
        rampTimer.reset();
        audioOutput->setVolumeScalar(kind, x);
        if (infoLine == protectionText())
            showInfoLine(std::string());
        volumeChangedCallback();
        return;
    }
    rampVolume = std::max(audioOutput->minimumVolumeScalar(kind), limit);
    showInfoLine(protectionText());
    // Armed before the level changes: the display the engine refreshes then sees a ramp and
    // leaves the requested level alone.
    armRampStep(*this, kRampSteps, scope);
    audioOutput->setVolumeScalar(kind, rampVolume);
    volumeChangedCallback();
}

void PlaybackController::continueVolumeRamp(int countdown, int scope)
{
    const int kind = audioOutput ? kindForScope(*audioOutput, scope) : 0;
    if (kind == 0 || relativeVolume() >= userSetVolume) {
        // A spent step must not look like a running ramp, or the volume shown would stop
        // following the device.
        rampTimer.reset();
        return;
    }
    if (audioOutput->isMuted(scope))
        audioOutput->setMute(false, scope);
    rampVolume = std::min(audioOutput->steppedVolumeScalar(kind, rampVolume, kRampStepDb), userSetVolume);
    audioOutput->setVolumeScalar(kind, rampVolume);
    volumeChangedCallback();
    if (countdown > 0 && rampVolume < userSetVolume) {
        armRampStep(*this, countdown - 1, scope);
        return;
    }
    rampTimer.reset();
    // A ramp that ended within its first steps leaves its notice up a little longer.
    showInfoLine(countdown > kRampSteps - 20 ? protectionText() : std::string());
}

void PlaybackController::deviceVolumeChanged()
{
    refreshVolumeDisplay();
    std::weak_ptr<PlaybackController> weak = weak_from_this();
    Dispatch::runOnMainAfter(kDeviceVolumeFollowUp, [weak] {
        if (auto controller = weak.lock())
            controller->refreshVolumeDisplay();
    });
}

void PlaybackController::volumeUp()
{
    stepVolume(*this, true);
}

void PlaybackController::volumeDown()
{
    stepVolume(*this, false);
}

void PlaybackController::setMute(bool mute, int scope)
{
    if (!audioOutput)
        return;
    audioOutput->setMute(mute, scope);
    // A device reports its own mute through its listener; the software mute is ours to show.
    if (scope == volumeScopeSoftware || audioOutput->volumeControlType(volumeScopeMain) == volumeKindSoftware)
        refreshVolumeDisplay();
}

}  // namespace Corvelane::Controller
