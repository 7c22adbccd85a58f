// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/RemotePlayerEvents.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/NowPlaying.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/VolumeControl.h"
#include "controller/queue/PlayQueue.h"
#include "remote/core/RemoteControl.h"

#include <cmath>

namespace Corvelane::Controller {

namespace {

// Turns the controller's current state into messages for remote clients, either on a direct call
// or from callbacks hooked up by attachRemotePlayerEvents. The send functions remember nothing
// between calls; only the position callback keeps state, the last second it sent. Both position
// paths convert frames through positionSeconds, which rounds down and counts in 44100 Hz while no
// output rate is set. Volume and load status still go out without an audio output, with fallback
// values.
std::uint64_t positionSeconds(const PlaybackController& controller, std::int64_t frame)
{
    const std::uint32_t rate = controller.playingFormat.outputRate ? controller.playingFormat.outputRate : 44100;
    return frame > 0 ? static_cast<std::uint64_t>(frame) / rate : 0;
}

}  // namespace

Remote::BufferLoadStatus slotLoadStatus(const Audio::TrackSlot& slot)
{
    Remote::BufferLoadStatus status;
    // Both counts are clamped at 0 before the unsigned casts, so a negative one cannot wrap to a
    // huge number. A first frame of 1000 with 500 loaded gives 1000 to 1500, the end being
    // exclusive.
    const std::int64_t first = std::max<std::int64_t>(slot.firstFrame, 0);
    status.start = static_cast<std::uint64_t>(first);
    status.end = status.start + static_cast<std::uint64_t>(std::max<std::int64_t>(slot.framesLoaded.load(), 0));
    // A slot without a loader never counts as complete, even with its loading bit clear.
    status.loadComplete = slot.loader && !(slot.state.load() & Audio::SlotLoadingBit);
    return status;
}

void sendRemoteNowPlaying(PlaybackController& controller, Remote::RemoteControl& remote)
{
    // With nothing gathered, neither the document nor the load status is sent.
    if (auto info = gatherNowPlaying(controller, kRemoteArtworkSize)) {
        remote.sendNowPlaying(nowPlayingJson(*info));
        sendRemoteLoadStatus(controller, remote);
    }
}

void sendRemotePosition(PlaybackController& controller, Remote::RemoteControl& remote)
{
    const auto seconds = positionSeconds(controller, static_cast<std::int64_t>(controller.playedFrames()));
    remote.sendPlaybackPosition(static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, UINT32_MAX)));
}

void sendRemoteVolume(PlaybackController& controller, Remote::RemoteControl& remote)
{
    const auto& output = controller.audioOutput;
    const std::uint32_t type = output ? output->volumeControlType(0) : 0;
    bool mute = false;
    // Minus infinity stands for silence, and is what goes out when there is no output to ask.
    double dB = -INFINITY;
    if (output) {
        // The level and its decibels both of the control in use, the one "value" is read from.
        mute = output->isMuted(0);
        dB = output->volumeDb(mainVolumeKind(type));
    }
    remote.sendVolume(type != 0, mute, controller.userSetVolume, controller.relativeVolume(), dB);
}

void sendRemoteLoadStatus(PlaybackController& controller, Remote::RemoteControl& remote)
{
    const auto& output = controller.audioOutput;
    if (!output) {
        remote.sendLoadStatus({}, {}, 0);
        return;
    }
    const int playing = output->playingSlot.load();
    // A playing slot other than 0 or 1 must not be used as an index; the expected length is then
    // 0.
    const std::int64_t expected = (playing == 0 || playing == 1) ? output->slotAt(playing).framesExpected.load() : 0;
    remote.sendLoadStatus(slotLoadStatus(output->slotAt(0)), slotLoadStatus(output->slotAt(1)),
                          static_cast<std::uint64_t>(std::max<std::int64_t>(expected, 0)));
}

void attachRemotePlayerEvents(const std::shared_ptr<PlaybackController>& controller,
                              std::weak_ptr<Remote::RemoteControl> remote)
{
    if (!controller)
        return;
    std::weak_ptr<PlaybackController> weak = controller;
    // Wraps a send function for callbacks of differing signatures by dropping their arguments.
    // Weak pointers keep a callback stored in the controller from owning that controller.
    auto with = [weak, remote](auto send) {
        return [weak, remote, send](auto&&...) {
            const auto self = weak.lock();
            const auto control = remote.lock();
            if (self && control)
                send(*self, *control);
        };
    };
    chainCallback(controller->trackInfoChangedCallback, with(sendRemoteNowPlaying));
    chainCallback(controller->volumeChangedCallback, with(sendRemoteVolume));
    chainCallback(controller->infoLineCallback, [remote](const std::string& text) {
        if (const auto control = remote.lock())
            control->sendInfoLine(text);
    });
    // One P per whole second: the engine's notices come several times a second.
    auto lastSecond = std::make_shared<std::optional<std::uint64_t>>();
    // The shared value starts empty, so second 0 is sent too. At 44100 Hz, frames 44100 and 88199
    // both give second 1 and send one event, while a seek backwards differs and is sent.
    chainCallback(controller->positionCallback, [weak, remote, lastSecond](std::int64_t frame) {
        const auto self = weak.lock();
        const auto control = remote.lock();
        if (!self || !control)
            return;
        const auto seconds = positionSeconds(*self, frame);
        if (*lastSecond == seconds)
            return;
        *lastSecond = seconds;
        control->sendPlaybackPosition(static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, UINT32_MAX)));
    });
    // The document carries the queue's position and what remains of it.
    if (controller->playQueue)
        chainCallback(controller->playQueue->queueChangedCallback, with(sendRemoteNowPlaying));
}

}  // namespace Corvelane::Controller
