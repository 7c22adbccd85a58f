// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/RemotePlayerAdapter.h"

#include "audio/output/AudioOutput.h"
#include "controller/analysis/HdAnalyzer.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/queue/LocalPlayQueue.h"
#include "library/tracks/Track.h"
#include "remote/core/NetworkRemoteControl.h"

namespace Corvelane::Controller {

namespace {

// Only the player's own queue is jumped in; a mirror of another player's is not.
std::shared_ptr<LocalPlayQueue> localQueueOf(const PlaybackController& controller)
{
    return std::dynamic_pointer_cast<LocalPlayQueue>(controller.playQueue);
}

// The controller when its audio system has started: before that, a remote client's
// commands leave the playing entry where it is.
std::shared_ptr<PlaybackController> withOutput(std::shared_ptr<PlaybackController> controller)
{
    return controller && controller->audioOutput ? controller : nullptr;
}

}  // namespace

RemotePlayerAdapter::RemotePlayerAdapter(ControllerSource source, std::function<void(bool, double)> auditProgress)
    : m_source(std::move(source)), m_audit(Audio::HdAnalyzer::create(std::move(auditProgress)))
{
}

std::shared_ptr<PlaybackController> RemotePlayerAdapter::m_controller() const
{
    return m_source ? m_source() : nullptr;
}

int RemotePlayerAdapter::playbackState() const
{
    const auto controller = m_controller();
    return controller ? controller->playbackState() : 0;
}

void RemotePlayerAdapter::pauseResume()
{
    if (const auto controller = withOutput(m_controller())) controller->playPause();
}

void RemotePlayerAdapter::stop()
{
    if (const auto controller = m_controller()) controller->stop();
}

void RemotePlayerAdapter::next()
{
    if (const auto controller = withOutput(m_controller())) controller->next();
}

void RemotePlayerAdapter::previous(bool restartFirst)
{
    if (const auto controller = withOutput(m_controller())) controller->previous(restartFirst);
}

void RemotePlayerAdapter::seek(double seconds)
{
    if (const auto controller = withOutput(m_controller())) controller->seek(seconds);
}

bool RemotePlayerAdapter::hasVolumeControl() const
{
    const auto controller = m_controller();
    return controller && controller->volumeControllable();
}

void RemotePlayerAdapter::setVolume(double linear)
{
    if (const auto controller = m_controller()) controller->setVolume(linear);
}

void RemotePlayerAdapter::setMute(bool mute)
{
    // Both controls, as the player mutes them.
    if (const auto controller = m_controller()) controller->setMute(mute, 0);
}

void RemotePlayerAdapter::setShuffle(bool on)
{
    if (const auto controller = m_controller()) controller->setShuffle(on);
}

void RemotePlayerAdapter::setRepeatMode(int mode)
{
    if (const auto controller = m_controller()) controller->setRepeatMode(mode);
}

std::optional<std::size_t> RemotePlayerAdapter::jumpableQueueLength() const
{
    const auto controller = m_controller();
    const auto queue = controller ? localQueueOf(*controller) : nullptr;
    if (!queue) return std::nullopt;
    return queue->count();
}

std::string RemotePlayerAdapter::queueEntryTitle(std::size_t position)
{
    const auto controller = m_controller();
    const auto queue = controller ? localQueueOf(*controller) : nullptr;
    return queue ? queue->trackAt(queue->trackIndexAtPosition(position)).title : std::string();
}

void RemotePlayerAdapter::playQueueEntry(std::size_t position, const std::string& infoLine)
{
    const auto controller = m_controller();
    // Without an audio system nothing can start: the playing entry stays where it is.
    if (!controller || !controller->audioOutput) return;
    const auto queue = localQueueOf(*controller);
    if (!queue || position >= queue->count()) return;
    // The client lists the queue in playing order: under shuffle that is not the stored one.
    controller->playQueueIndex(queue->trackIndexAtPosition(position), true, infoLine);
}

// The controller's table of {min, max} pairs as the route writes it: two numbers a column.
std::shared_ptr<const std::vector<double>> RemotePlayerAdapter::waveform() const
{
    const auto controller = m_controller();
    const auto table = controller ? controller->playingWaveform() : nullptr;
    if (!table) return nullptr;
    auto numbers = std::make_shared<std::vector<double>>();
    numbers->reserve(table->size() * 2);
    for (const auto& [low, high] : *table) {
        numbers->push_back(low);
        numbers->push_back(high);
    }
    return numbers;
}

bool RemotePlayerAdapter::trackLoaded() const
{
    const auto controller = m_controller();
    if (!controller || !controller->audioOutput || !controller->audioOutput->isRunning()) return false;
    const int playing = controller->audioOutput->playingSlot.load();
    return (playing == 0 || playing == 1) && controller->audioOutput->slotAt(playing).loader;
}

bool RemotePlayerAdapter::startSignalAudit()
{
    if (!trackLoaded()) return false;
    const auto controller = m_controller();
    const auto& loader = controller->audioOutput->slotAt(controller->audioOutput->playingSlot.load()).loader;
    bool started = false;
    // No MQA decoder exists on this platform: the file is probed as plain PCM.
    m_audit->startAnalysis(loader->location(), false, [&started](bool ok) { started = ok; });
    if (started) m_auditStarted.store(true);
    return started;
}

std::shared_ptr<const Remote::SignalAudit> RemotePlayerAdapter::signalAudit() const
{
    return m_auditStarted.load() ? m_audit : nullptr;
}

RemotePlayStatus remotePlayStatus(const PlaybackController& controller)
{
    RemotePlayStatus status;
    // A track that waits for its stream is shown loading, as the transport shows it, which
    // clients hear as not playing.
    status.status = controller.transportPlayState();
    if (controller.playQueue) {
        status.shuffle = controller.playQueue->shuffle.load();
        status.loopMode = controller.playQueue->repeatMode.load();
    }
    status.allowedActions = static_cast<unsigned>(controller.allowedActions) & 63u;
    return status;
}

void sendRemotePlayStatus(const PlaybackController& controller, Remote::NetworkRemoteControl& remote)
{
    const auto status = remotePlayStatus(controller);
    remote.sendPlayStatus(status.status, status.shuffle, status.loopMode, status.allowedActions);
}

void sendRemoteConnectBurst(PlaybackController& controller, Remote::NetworkRemoteControl& remote)
{
    sendRemoteNowPlaying(controller, remote);
    sendRemotePlayStatus(controller, remote);
    sendRemotePosition(controller, remote);
    sendRemoteVolume(controller, remote);
    sendRemoteLoadStatus(controller, remote);
    remote.sendInfoLine(controller.infoLine);
}

void attachRemotePlayStatus(const std::shared_ptr<PlaybackController>& controller,
                            std::weak_ptr<Remote::NetworkRemoteControl> remote)
{
    if (!controller) return;
    std::weak_ptr<PlaybackController> weak = controller;
    // The callbacks also fire for changes clients need no S for (a new track, a queue
    // edit): only a status that differs from the last one sent goes out.
    auto last = std::make_shared<std::optional<RemotePlayStatus>>();
    auto refresh = [weak, remote, last] {
        const auto self = weak.lock();
        const auto control = remote.lock();
        if (!self || !control) return;
        const auto status = remotePlayStatus(*self);
        if (*last == status) return;
        *last = status;
        sendRemotePlayStatus(*self, *control);
    };
    auto earlierState = controller->playStateCallback;
    controller->playStateCallback = [earlierState, refresh](int state) {
        if (earlierState) earlierState(state);
        refresh();
    };
    // A renderer offers its controls once it answers the start, with no change of state beside.
    chainCallback(controller->transportActionsChangedCallback, refresh);
    // Q: after every change notice of the queue, the clients' play-queue pages are rebuilt,
    // told what changed, then reloaded.
    if (auto queue = std::dynamic_pointer_cast<LocalPlayQueue>(controller->playQueue);
        queue && !queue->isITunesQueue()) {
        auto earlierQueue = queue->queueChangedCallback;
        std::weak_ptr<LocalPlayQueue> weakQueue = queue;
        queue->queueChangedCallback = [earlierQueue, weakQueue, remote](bool startPlaying, bool keepViews) {
            if (earlierQueue) earlierQueue(startPlaying, keepViews);
            const auto q = weakQueue.lock();
            const auto control = remote.lock();
            if (!q || !control) return;
            control->invalidatePlayQueueViews();
            if (const auto server = control->currentServer())
                server->sendPlayQueueChanged(keepViews, q->playingIndex.load(), q->remainingCount(),
                                             q->remainingDuration());
            control->reloadViewsOfKind(41);
        };
    }
    auto earlierNowPlaying = controller->nowPlayingChangedCallback;
    controller->nowPlayingChangedCallback = [earlierNowPlaying, refresh] {
        if (earlierNowPlaying) earlierNowPlaying();
        refresh();
    };
}

}  // namespace Corvelane::Controller
