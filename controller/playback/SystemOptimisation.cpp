// SPDX-License-Identifier: GPL-3.0-or-later
// The system tuning around playback: applied before the device opens, kept while playback
// starts again, undone a minute after the last stop (a quick restart is not worth two rounds
// of service calls) or at once when the program quits.

#include "controller/playback/PlaybackController.h"
#include "controller/system/HostTunerClient.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <ctime>

namespace Corvelane::Controller {

void PlaybackController::applyOptimisation(std::function<void(bool applied)> done)
{
    if (!hostTunerClient) {
        static bool told = false;
        if (!std::exchange(told, true))
            logMessage("System optimisation is not available in this run", Util::LogInfo);
        Dispatch::runOnMain([done = std::move(done)] { done(false); });
        return;
    }
    hostTunerClient->applyAsync(std::move(done));
}

void PlaybackController::keepOptimisation()
{
    if (hostTunerClient)
        hostTunerClient->setGeneration(hostTunerClient->generation() + 1);
}

void PlaybackController::setOptimisationState(int state)
{
    optimisationState = state;
    optimisationStateChanged(state);
    if (m_audioStatus.agentState)
        m_audioStatus.agentState(static_cast<std::uint32_t>(state));
}

void PlaybackController::releaseOptimisation(bool now)
{
    if (!optimisationApplied || !hostTunerClient)
        return;
    // The restores run on the client's worker: a service that does not answer holds up
    // neither a stop nor the window.
    if (now) {
        hostTunerClient->restoreAsync(false);
        optimisationApplied = false;
        setOptimisationState(0);
        return;
    }
    setOptimisationState(2);
    const std::int64_t current = hostTunerClient->generation();
    const std::int64_t stamp = current < 0 ? static_cast<std::int64_t>(std::time(nullptr)) : current + 1;
    hostTunerClient->setGeneration(stamp);
    std::weak_ptr<PlaybackController> weak = m_weak();
    Dispatch::runOnMainAfter(optimisationReleaseDelay, [weak, stamp] {
        const auto self = weak.lock();
        // A start since (or another stop) moved the generation on: this restore is void.
        if (!self || !self->hostTunerClient || self->hostTunerClient->generation() != stamp)
            return;
        self->optimisationApplied = false;
        self->hostTunerClient->restoreAsync(false);
        self->setOptimisationState(0);
    });
}

void PlaybackController::restoreAllOptimisation()
{
    if (hostTunerClient)
        hostTunerClient->restoreAsync(true);
    optimisationApplied = false;
    setOptimisationState(0);
}

}  // namespace Corvelane::Controller
