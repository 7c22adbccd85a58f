// SPDX-License-Identifier: GPL-3.0-or-later
// The output side: the audio system and the network outputs started, a lost device or renderer,
// the volume shown and the format the device plays.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <stdexcept>
#include <utility>

namespace Corvelane::Controller {

// --- audio system --------------------------------------------------------------------------

void PlaybackController::startAudioSystem(std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {};
    if (!localOutput && m_outputFactory)
        localOutput = m_outputFactory(m_weak());
    audioOutput = localOutput;
    if (!audioOutput) {
        done(false);
        return;
    }
    audioOutput->enumerateDevices();
    volumeStepDb = Util::UserDefaults::getDouble("VolumeStepInDb");
    std::weak_ptr<PlaybackController> weak = m_weak();
    m_audioSystemStarting = true;
    selectPreferredDevice([weak, done] {
        auto self = weak.lock();
        const bool ok = self && self->audioOutput && self->audioOutput->hasSelectedDevice();
        // Standing, with its devices still being listed: the rest of the start does not wait
        // for them, a play asked for meanwhile does.
        const bool listing = self && self->audioOutput && !ok && self->audioOutput->deviceListPending();
        if (listing) {
            self->m_awaitingDeviceList = true;
            done(true);
            return;
        }
        if (ok)
            self->m_restoreSoftwareVolume();
        done(ok);
        if (self)
            self->m_audioSystemStarted();
    });
}

void PlaybackController::m_restoreSoftwareVolume()
{
    // The software volume of the last run, stored at quit as a fraction of the maximum level.
    if (audioOutput && audioOutput->hasSelectedDevice())
        audioOutput->setVolumeScalar(4, Util::UserDefaults::getDouble("VolumeControlSWValue"));
}

void PlaybackController::m_audioSystemStarted()
{
    if (std::exchange(m_awaitingDeviceList, false))
        m_restoreSoftwareVolume();
    m_audioSystemStarting = false;
    if (std::exchange(m_startAfterAudioSystem, false))
        startPlayback();
}

void PlaybackController::startNetworkDiscovery(std::function<void()> continuation)
{
    networkDiscoveryStarted = true;
    if (auto whenReady = std::exchange(whenUpnpStackReady, nullptr); whenReady && upnpOutputFactory && !upnpOutput) {
        // The stack's own start sleeps whenever its server thread is late: the outputs are
        // made once it has ended, not in the start-up's way.
        std::weak_ptr<PlaybackController> weak = m_weak();
        auto pending = std::make_shared<std::function<void()>>(std::move(continuation));
        whenReady([weak, pending] {
            Dispatch::runOnMain([weak, pending] {
                const auto self = weak.lock();
                if (self && !self->m_shutDown) self->m_makeNetworkOutputs(std::move(*pending));
            });
        });
        return;
    }
    m_makeNetworkOutputs(std::move(continuation));
}

void PlaybackController::m_makeNetworkOutputs(std::function<void()> continuation)
{
    if (upnpOutput) {
        // Made by an earlier discovery and running: nothing to say.
        upnpStackError.clear();
    } else {
        upnpStackError = "No network renderer engine in this build";
    }
    if (upnpOutputFactory && !upnpOutput) {
        try {
            upnpOutput = upnpOutputFactory(m_weak());
            if (upnpOutput)
                upnpStackError.clear();
        } catch (const std::runtime_error& error) {
            upnpOutput.reset();
            upnpStackError = error.what();
        } catch (...) {
            upnpOutput.reset();
            upnpStackError = "exception";
        }
    }
    if (chromecastOutputFactory && !chromecastOutput) {
        try {
            chromecastOutput = chromecastOutputFactory(m_weak(), upnpOutput);
        } catch (const std::exception& error) {
            chromecastOutput.reset();
            logMessage(std::string("Chromecast output not started: ") + error.what(), Util::LogError);
        }
    }
    if (continuation)
        Dispatch::runOnMain(std::move(continuation));
}

void PlaybackController::deviceLost()
{
    m_endOnDevice(PlaybackProblem::deviceLost);
}

void PlaybackController::deviceNotAnswering()
{
    m_endOnDevice(PlaybackProblem::deviceNotAnswering);
}

void PlaybackController::m_endOnDevice(PlaybackProblem problem)
{
    const bool playing = audioOutput && audioOutput->hasSelectedDevice() && (audioOutput->isRunning() || m_startPending);
    const std::string name = playing ? audioOutput->selectedDevice().name : std::string();
    // Stopped before it is said: whoever acts on the words at once (a remote client, the
    // listener at the desktop's controls) finds playback stopped, not still playing.
    stop(1);
    if (!playing)
        return;
    m_reportProblem(problem, name);
    // Said in the window too: the sound stopped, and nothing else there shows why.
    if (const auto app = appController.lock())
        app->showInfoLine(playbackProblemText(problem, name), 10);
}

void PlaybackController::rendererLost(const std::string& name)
{
    m_endOnRenderer(PlaybackProblem::deviceLost, name);
}

void PlaybackController::rendererTaken(const std::string& name)
{
    m_endOnRenderer(PlaybackProblem::deviceTaken, name);
}

void PlaybackController::m_endOnRenderer(PlaybackProblem problem, const std::string& name)
{
    // A lost renderer has already left the list, and the output names no device any more: the
    // name comes with the call.
    const bool playing = audioOutput && (audioOutput->isRunning() || m_startPending);
    // The device may come back, or another be chosen: Play stays usable whatever the output
    // turned off on its way down.
    if (playing)
        m_playStaysUsable = true;
    // Stopped before it is said: the window's line, the remote clients' event and the
    // desktop's controls are read together, and a Play pressed on reading the words must find
    // playback stopped and Play offered, not the renderer's controls from before.
    stop(1);
    if (!playing)
        return;
    m_reportProblem(problem, name);
    // Said in the window too: the sound stopped somewhere else, with nothing here to show why.
    if (const auto app = appController.lock())
        app->showInfoLine(playbackProblemText(problem, name), 10);
}

void PlaybackController::rendererNotice(const std::string& text)
{
    showInfoLine(text);
    if (const auto app = appController.lock())
        app->showInfoLine(text, 10);
}

void PlaybackController::rendererStillWaiting(const std::string& name, bool waiting)
{
    const std::string text = Util::fillPlaceholders(Util::localizedString("AudioDeviceStillWaiting"), {name});
    const auto app = appController.lock();
    if (waiting) {
        showInfoLine(text);
        if (app)
            app->showInfoLine(text, 15, true);
        return;
    }
    // Withdrawn where nothing said since took its place. A renderer still silent between two
    // tracks (the answer came, its sound not yet) is said to load the next one again, as it
    // was before the wait was told.
    std::string after;
    if (audioOutput && audioOutput->deviceSilent() && playbackState() == 1) {
        if (m_silenceLine.empty())
            m_silenceLine = m_loadingLine();
        after = m_silenceLine;
    }
    if (infoLine == text)
        m_setInfoLine(after);
    if (app && app->infoLine() == text)
        app->showInfoLine(after, after.empty() ? 0 : kSilenceLineSeconds);
}

// --- volume ----------------------------------------------------------------------------------

void PlaybackController::refreshVolumeDisplay()
{
    if (!audioOutput)
        return;
    const double r = relativeVolume();
    if (r > userSetVolume) {
        userSetVolume = r;
        rampTimer.reset();
    } else if (!rampTimer) {
        userSetVolume = r;
    }
    volumeChangedCallback();
    reportVolumeStatus();
}

// --- what plays ------------------------------------------------------------------------------

void PlaybackController::setPlayingFormat(std::uint32_t outputRate, std::uint32_t reportedRate, std::uint32_t bits,
                                          bool isDsd, std::uint64_t channelBitmap, std::uint32_t channels)
{
    const std::uint32_t deviceRate = reportedRate > 0 ? reportedRate : 44100;
    const bool changed = playingFormat.deviceMqaStatus != 0 || playingFormat.deviceRate != deviceRate;
    if (outputRate > 0)
        playingFormat.outputRate = outputRate;
    playingFormat.deviceRate = deviceRate;
    playingFormat.deviceBits = static_cast<int>(bits);
    playingFormat.streamFormat = isDsd ? 1 : 0;
    playingFormat.deviceMqaStatus = 0;
    playingFormat.channelMap = channelBitmap;
    playingFormat.channels = channels;
    if (changed)
        trackInfoChangedCallback();
    // The device input's texts follow every format the engine sets.
    reportAudioStatus();
}

}  // namespace Corvelane::Controller
