// SPDX-License-Identifier: GPL-3.0-or-later
// The switch between the player's own queue and the mirror of an external player's queue.

#include "controller/playback/PlayQueueSwitch.h"

#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "remote/core/RemoteControl.h"

namespace Corvelane::Controller {

const char* playQueueModeName(PlayQueueMode mode)
{
    switch (mode) {
    case PlayQueueMode::local: return "local";
    case PlayQueueMode::itunes: return "itunes";
    case PlayQueueMode::upnpRenderer: return "upnpRenderer";
    }
    return "unknown";
}

std::shared_ptr<LocalPlayQueue> PlaybackController::makeLocalPlayQueue(Data::LibraryDatabase* database,
                                                                        UndoStack* undoStack)
{
    // The streaming registry is still a stand-in the queue cannot use, as at start-up.
    return LocalPlayQueue::create(database, undoStack, nullptr);
}

QueueSwitch PlaybackController::setActivePlayQueue(PlayQueueMode mode, std::function<void()> completion)
{
    if (!completion)
        completion = [] {};
    if (playQueue && static_cast<int>(playQueue->isITunesQueue()) == static_cast<int>(mode))
        return QueueSwitch::alreadyActive;
    logMessage(std::string("PlaybackController: setActivePlayQueue") + playQueueModeName(mode), Util::LogDebug);
    // Without a mirror nothing would replace the queue that plays: it stays, and so does
    // the sound.
    if (mode == PlayQueueMode::itunes && !makeITunesPlayQueue) {
        logMessage("The iTunes integrated mode is not available: the local play queue stays", Util::LogInfo);
        return QueueSwitch::unavailable;
    }
    // The renderer mode has no queue: stopping and deactivating the current one would leave
    // an inactive queue current, which parks every file opened later for good.
    if (mode != PlayQueueMode::local && mode != PlayQueueMode::itunes) {
        switchPlayQueue(mode, completion);
        return QueueSwitch::done;
    }
    std::weak_ptr<PlaybackController> weak = m_weak();
    auto job = [weak, mode, completion] {
        if (auto self = weak.lock())
            self->switchPlayQueue(mode, completion);
    };
    if (!playQueue) {
        job();
        return QueueSwitch::done;
    }
    if (stopCompletionPending)
        return QueueSwitch::ignored;
    auto leaveCurrent = [weak] {
        auto self = weak.lock();
        if (!self || !self->playQueue)
            return;
        if (!self->playQueue->isITunesQueue())
            self->m_saveQueue();
        self->playQueue->deactivate();
    };
    if (audioOutput && audioOutput->isRunning()) {
        stopCompletionPending = true;
        stopCompletion = [weak, leaveCurrent, job] {
            leaveCurrent();
            if (auto self = weak.lock())
                self->stopCompletionPending = false;
            job();
        };
        stop();
        return QueueSwitch::waitingForStop;
    }
    leaveCurrent();
    job();
    return QueueSwitch::done;
}

void PlaybackController::switchPlayQueue(PlayQueueMode mode, const std::function<void()>& completion)
{
    auto app = appController.lock();
    if (!app)
        return;
    if (mode == PlayQueueMode::itunes) {
        playQueue = makeITunesPlayQueue ? makeITunesPlayQueue(*this) : nullptr;
        if (app->remoteControl)
            app->remoteControl->stopServer();
        // The mirror's changes reach the controller as the local queue's do: a change that
        // asks to play starts a stopped output, an advance prepares the following track.
        m_installQueueHooks();
    } else if (mode == PlayQueueMode::local) {
        playQueue = makeLocalPlayQueue(app->libraryDatabase.get(), app->undoStack.get());
        m_installQueueHooks();
        // The saved queue comes back with its playing index, then the stored modes apply.
        setActivePlayQueue(false);
        setRepeatMode(static_cast<int>(Util::UserDefaults::getInteger("LoopModeActive")));
        setShuffle(Util::UserDefaults::getInteger("ShuffleModeActive") != 0);
        if (!audioOutput || !audioOutput->isRunning()) {
            handleTrackChange(nullptr);
            nowPlayingChangedCallback();
        }
    }
    playQueueModeListener(static_cast<int>(mode));
    completion();
}

}  // namespace Corvelane::Controller
