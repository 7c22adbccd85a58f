// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The certified-device proposal as the player runs it: the popup shown for the device in use
// (in the window and, as event "U", in every remote app), and the answer written into the
// user's record of the device, the live device and the manufacturer's record.

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Audio {
struct MfrAudioDevice;
class OnlineDeviceService;
}

namespace Corvelane::Controller {

class AppController;
class PlaybackController;

// Builds and shows the proposal of `record` for the engine's selected device. Throws
// std::runtime_error "Audio system not started" without an engine, and the engine's
// selected-device failure without a device; nothing is shown then. Main thread.
void showCertifiedDeviceProposal(AppController& app, PlaybackController& playback, const Audio::MfrAudioDevice& record);

// The popup's answer: model `index` of `record` (an index past the list: none), with the
// recommended settings when `apply`. `pictures` fetches the chosen model's picture. Main
// thread.
void applyChosenModel(const std::weak_ptr<AppController>& app, const std::weak_ptr<PlaybackController>& playback,
                      const Audio::MfrAudioDevice& record, std::int64_t index, bool apply,
                      std::shared_ptr<const Audio::OnlineDeviceService> pictures);

}  // namespace Corvelane::Controller
