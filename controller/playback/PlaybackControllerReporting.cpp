// SPDX-License-Identifier: GPL-3.0-or-later
// What the player reports: its state to the window and the remote, the info lines and alerts,
// the start errors, and the problems of tracks, streams and devices.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/LocationText.h"
#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"

#include <utility>

namespace Corvelane::Controller {

namespace {

const char* startErrorKey(int code)
{
    switch (code) {
    case 1: return "PlaybackStartErrorGeneral";
    case 2: return "PlaybackStartErrorNoDev";
    case 3: return "PlaybackStartErrorNoHog";
    case 4: return "PlaybackStartErrorNoInt";
    case 5: return "PlaybackStartErrorNoDirect";
    case 6: return "PlaybackStartErrorNoLoad";
    case 8: return "PlaybackStartErrorChromecastMediaApp";
    default: return nullptr;
    }
}

}  // namespace

// --- state -----------------------------------------------------------------------------------

int PlaybackController::playbackState() const
{
    if (!audioOutput)
        return 0;
    if (startingPlayback || (m_startPending && !audioOutput->isRunning()))
        return 3;
    if (stopRequested)
        return 4;
    if (!audioOutput->isRunning())
        return m_startPending ? 3 : 0;
    if (m_startPending)
        return 3;
    return audioOutput->isPaused() ? 2 : 1;
}

int PlaybackController::shownPlayState() const
{
    const int state = playbackState();
    return state == 1 && (m_starved || m_awaitingFirstSound || audioOutput->deviceWaiting()) ? 3 : state;
}

int PlaybackController::transportPlayState() const
{
    const int state = shownPlayState();
    return state == 1 && (m_refillShown || audioOutput->deviceSilent()) ? 3 : state;
}

void PlaybackController::m_endRefillWatch()
{
    ++m_refillWatch;
    m_refillShown = false;
    m_refillLine.clear();
    m_withdrawRefillWindowLine();
}

void PlaybackController::m_withdrawRefillWindowLine()
{
    const std::string line = std::exchange(m_refillWindowLine, {});
    // Withdrawn where nothing said since took its place.
    if (const auto app = appController.lock(); app && !line.empty() && app->infoLine() == line)
        app->showInfoLine({}, 0);
}

std::uint64_t PlaybackController::playedFrames() const
{
    if (!audioOutput)
        return 0;
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return 0;
    const auto& slot = audioOutput->slots[static_cast<std::size_t>(playing)];
    const std::int64_t position = slot.firstFrame + slot.framesPlayed.load();
    return position > 0 ? static_cast<std::uint64_t>(position) : 0;
}

double PlaybackController::playingPosition() const
{
    if (!audioOutput || !audioOutput->outputSampleRate)
        return 0.0;
    return static_cast<double>(playedFrames()) / audioOutput->outputSampleRate;
}

void PlaybackController::setTransportEnabled(int mask)
{
    const bool changed = allowedActions != mask;
    allowedActions = mask;
    m_publishState();
    if (changed)
        transportActionsChangedCallback();
}

void PlaybackController::m_publishState()
{
    if (auto idle = m_idle.lock())
        idle->store(playbackState() == 0 && !m_startPending);
}

void PlaybackController::setEngineRunning(bool running)
{
    outputRunningCallback(running);
}

void PlaybackController::showFatalPlaybackError(const std::string& reason)
{
    logMessage("Playback stopped: " + reason, Util::LogError);
    m_playStaysUsable = true;
    stop();
    if (const auto app = appController.lock())
        app->showPopup(Util::localizedString("AudioPlaybackFatalErrorTitle"), reason,
                       {Util::localizedString("CancelButton")}, [](int) {});
}

void PlaybackController::showAlert(const std::string& title, const std::string& text)
{
    logMessage(title + ": " + text, Util::LogError);
    // A message an output has for the user is no log line only: the window and the remote
    // clients show it.
    if (const auto app = appController.lock())
        app->showPopup(title, text, {Util::localizedString("OkButton")}, [](int) {});
}

void PlaybackController::showInfoLine(const std::string& text)
{
    if (!text.empty())
        logMessage("Info: " + text, Util::LogInfo);
    m_setInfoLine(text);
}

void PlaybackController::m_setInfoLine(const std::string& text)
{
    infoLine = text;
    infoLineCallback(text);
}

void PlaybackController::m_reportRefused(const Data::TrackSourceInfo& source)
{
    // A stream is told by the track's title: its address means nothing to the user, and its
    // failing is no sign of a damaged file.
    const std::string& location = source.location;
    if (Audio::isNetworkLocation(location) && !source.title.empty())
        m_reportStreamFailed(location, source.title);
    else
        m_reportProblem(whyRefused(location), location);
}

void PlaybackController::reportTrackProblem(PlaybackProblem problem, const std::string& title,
                                            const std::string& detail)
{
    const bool anotherPlays = audioOutput && audioOutput->isRunning() && !m_startPending && m_countedTrack &&
                              m_countedTrack->title != title;
    if (anotherPlays) {
        // Written to the log now, where the order of events is read; said at its turn.
        logMessage(playbackProblemLogLine(problem, title, detail) + " (told when its turn comes)", Util::LogInfo);
        m_heldProblems.push_back({problem, title, detail});
        return;
    }
    m_reportProblem(problem, title, detail);
}

void PlaybackController::m_tellHeldProblems()
{
    for (const auto& held : std::exchange(m_heldProblems, {}))
        m_reportProblem(held.problem, held.title, held.detail);
}

void PlaybackController::m_reportStreamFailed(const std::string& location, const std::string& title)
{
    // The reader's reason when it knew one; else the host just could not give the stream. A
    // track refused while another still plays (the next one, opened ahead) is told at its turn.
    if (const auto failure = File::takeStreamFailure(location))
        reportTrackProblem(PlaybackProblem::streamRefused, title, streamFailureText(*failure));
    else
        reportTrackProblem(PlaybackProblem::streamFailed, title);
}

void PlaybackController::m_reportProblem(PlaybackProblem problem, const std::string& location,
                                        const std::string& detail)
{
    // Whatever is said now says more than that the load is slow.
    ++m_slowLoadWatch;
    logMessage(playbackProblemLogLine(problem, location, detail), Util::LogWarning);
    m_setInfoLine(playbackProblemText(problem, location, detail));
}

void PlaybackController::m_noteCutShort(int slot)
{
    if ((slot != 0 && slot != 1) || !audioOutput)
        return;
    const auto& ended = audioOutput->slotAt(slot);
    const auto loader = ended.loader;
    if (!loader || !(ended.state.load() & Audio::SlotSourceFailed) || m_cutShortReported.lock() == loader)
        return;
    // A slot that ends before the player took it as the playing one (it failed while the one
    // before still played) is told at its track change, under its own title.
    if (m_countedTrack && m_countedSlot != slot)
        return;
    m_cutShortReported = loader;
    // A stream that stopped coming is told by the track's title: its address means nothing to
    // the user, and a host that went quiet is no sign of a damaged file. One that broke off
    // before its first sound was never heard: it was skipped.
    const std::string location = loader->location();
    if (Audio::isNetworkLocation(location) && m_countedTrack && !m_countedTrack->title.empty()) {
        if (ended.framesLoaded.load() > 0) {
            // The reason the reader met where it went on (a certificate that expired meanwhile)
            // says more than that the stream stopped.
            if (const auto failure = File::takeStreamFailure(location))
                m_reportProblem(PlaybackProblem::streamCutShortBecause, m_countedTrack->title,
                                streamFailureText(*failure));
            else
                m_reportProblem(PlaybackProblem::streamCutShort, m_countedTrack->title);
        } else
            m_reportStreamFailed(location, m_countedTrack->title);
    } else
        m_reportProblem(PlaybackProblem::cutShort, location);
}

void PlaybackController::streamReconnected()
{
    if (!audioOutput || !audioOutput->isRunning())
        return;
    // A stream is told by the track's title; one without a title was logged by the reader.
    if (m_countedTrack && !m_countedTrack->title.empty())
        m_reportProblem(PlaybackProblem::streamReconnected, m_countedTrack->title);
}

void PlaybackController::m_showStartError()
{
    const char* key = startErrorKey(startError);
    if (!key)
        return;
    std::string text = Util::localizedString(key);
    if (startError == 3)
        text += "\n" + Util::localizedString("PlaybackStartErrorNoHog2");
    if (startError == 5)
        text += "\n" + Util::localizedString("PlaybackStartErrorNoDirectMsg");
    showInfoLine(text);
    // Said in the window too: a network player's refusal, or a missing sound device, has
    // nothing else there to show it, and the Play pressed there would otherwise do nothing visible.
    if (const auto app = appController.lock())
        app->showInfoLine(text, 10, true);
}

}  // namespace Corvelane::Controller
