// SPDX-License-Identifier: GPL-3.0-or-later
// The start from the stopped state, up to the request for the device: the loud-volume
// question, the exclusive-playback notice, the system optimisation (SystemOptimisation.cpp),
// the opening of the device and the first track's source. What follows once the
// device is held is the slot sequencing of PlaybackControllerSlots.cpp.

#include "audio/output/AudioOutput.h"
#include "audio/output/PreferenceReader.h"
#include "controller/app/AppController.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/VolumeControl.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Controller {

namespace {

// Above this fraction of the maximum level a start asks first.
constexpr double kLoudVolume = 0.9;
constexpr std::uint64_t kLoudQuestionSeconds = 10;

// Whether the start will take the selected device for itself (and so keep other programs
// from it): a device the sound server shares is never held.
bool startHoldsDevice(const Audio::AudioOutput& output)
{
    if (!output.hasSelectedDevice())
        return false;
    const auto device = output.selectedDevice();
    // A network renderer (kind 1 or 2) is no device of this machine: nothing here holds it.
    return device.kind == 0 && Audio::preferences().getInteger("HogMode") != 0 &&
           device.settings.local.coreAudioExclusiveAccess && device.mayBeHeldExclusively();
}

// Turns the loud-volume question off for the selected device, for the rest of the run.
void disableLoudVolumeQuestion(Audio::AudioOutput& output)
{
    if (!output.hasSelectedDevice())
        return;
    const std::string uid = output.selectedDevice().uid;
    auto list = output.devicesCopy();
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index].uid != uid)
            continue;
        list[index].settings.disableMaxVolumeAlert = true;
        output.setDevices(std::move(list), static_cast<int>(index));
        return;
    }
}

}  // namespace

void PlaybackController::startPlayback()
{
    if (m_audioSystemStarting) {
        m_startAfterAudioSystem = true;
        return;
    }
    if (!audioOutput || m_startPending || audioOutput->isRunning())
        return;
    if (!playQueue || playQueue->count() == 0) {
        m_publishState();
        playStateCallback(0);
        return;
    }
    m_startPending = true;
    stopRequested = false;
    m_publishState();
    // Read without throwing: a start with no selected device must not stay pending.
    const bool questionOff =
        audioOutput->hasSelectedDevice() && audioOutput->selectedDevice().settings.disableMaxVolumeAlert;
    auto app = appController.lock();
    // The software volume standing in for a device without a mixer is, at full level, the
    // bit-exact path such a device always had: nothing louder to warn of.
    const bool standIn = Audio::AudioOutput::softwareVolumeStandsIn();
    if (!app || questionOff || standIn || audioOutput->volumeControlType(volumeScopeMain) == 0 ||
        !(relativeVolume() > kLoudVolume)) {
        prepareStart();
        return;
    }
    std::weak_ptr<PlaybackController> weak = m_weak();
    m_withdrawLoudQuestion = app->showPopupAndWait(Util::localizedString("WarningAudioVolumeTooLoudTitle"),
                          Util::localizedString("WarningAudioVolumeTooLoudText"),
                          {Util::localizedString("CancelButton"), Util::localizedString("WarningAudioVolumeTooLoudProceed")},
                          true, kLoudQuestionSeconds, [weak](int button, bool neverAgain) {
                              Dispatch::runOnMain([weak, button, neverAgain] {
                                  auto self = weak.lock();
                                  if (!self)
                                      return;
                                  self->m_withdrawLoudQuestion = nullptr;
                                  if (neverAgain && self->audioOutput)
                                      disableLoudVolumeQuestion(*self->audioOutput);
                                  if (button == 1) {
                                      self->prepareStart();
                                      return;
                                  }
                                  if (!self->m_startPending)
                                      return;
                                  self->m_startPending = false;
                                  self->m_publishState();
                                  self->playStateCallback(0);
                              });
                          });
}

void PlaybackController::m_recheckLoudQuestion()
{
    // Still loud, the question stays until it is answered.
    if (!m_withdrawLoudQuestion || relativeVolume() > kLoudVolume)
        return;
    std::exchange(m_withdrawLoudQuestion, nullptr)(1);
}

void PlaybackController::prepareStart()
{
    // A stop during the question ended the start.
    if (!m_startPending)
        return;
    if (!audioOutput || audioOutput->isRunning() || !playQueue || playQueue->count() == 0) {
        m_startPending = false;
        m_publishState();
        return;
    }
    auto app = appController.lock();
    if (app && app->preferences && !app->preferences->getWarningIgnoreAudioLockedAtPlaybackStart() &&
        startHoldsDevice(*audioOutput)) {
        exclusiveWarningShown = true;
        std::weak_ptr<PlaybackController> weak = m_weak();
        std::weak_ptr<AppController> weakApp = app;
        // The start goes on behind the notice.
        app->showPopupWithValue(Util::localizedString("WarningAudioExclusivePlaybackPopupTitle"),
                                Util::localizedString("WarningAudioExclusivePlaybackPopupText"),
                                {Util::localizedString("OkButton")}, true, [weak, weakApp](int, bool neverAgain) {
                                    if (auto self = weak.lock())
                                        self->exclusiveWarningShown = false;
                                    auto application = weakApp.lock();
                                    if (neverAgain && application && application->preferences)
                                        application->preferences->setValue("WarningIgnoreAudioLockedAtPlaybackStart", "1");
                                });
    }
    startError = 0;
    playQueue->pausePlayer();
    playQueue->setPlayerPolling(audioOutput->volumeControlType(volumeScopeMain) != 0);
    if (Util::UserDefaults::getInteger("UseHostTune") != 0) {
        if (!optimisationApplied) {
            showInfoLine(Util::localizedString("PlaybackStartHostTunInfo"));
            std::weak_ptr<PlaybackController> weak = m_weak();
            applyOptimisation([weak](bool applied) {
                if (auto self = weak.lock()) {
                    self->optimisationApplied = applied;
                    self->openDeviceForStart();
                }
            });
            return;
        }
        keepOptimisation();
    }
    openDeviceForStart();
}

void PlaybackController::openDeviceForStart()
{
    if (!m_startPending)
        return;
    if (optimisationApplied)
        setOptimisationState(1);
    showInfoLine(Util::localizedString("TransportMsgInitAudioDevice"));
    std::weak_ptr<PlaybackController> weak = m_weak();
    selectAudioDevice(true, [weak] {
        if (auto self = weak.lock())
            self->loadFirstTrack();
    });
}

void PlaybackController::loadFirstTrack()
{
    if (!m_startPending)
        return;
    if (!audioOutput || !playQueue || playQueue->count() == 0) {
        std::weak_ptr<PlaybackController> weak = m_weak();
        Dispatch::runOnMain([weak] {
            if (auto self = weak.lock())
                self->finishStop(6);
        });
        return;
    }
    showInfoLine(Util::localizedString("TransportMsgLoading1stTrack"));
    m_startPlayback();
}

}  // namespace Corvelane::Controller
