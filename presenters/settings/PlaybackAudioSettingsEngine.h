// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio settings' view of the playback controller's output engine. The controller is
// looked up at each call: it comes and goes with the services.

#include "presenters/settings/AudioSettingsPresenter.h"

namespace Corvelane::Controller {
class PlaybackController;
}

namespace Corvelane::Settings {

std::shared_ptr<AudioSettingsEngine> playbackAudioSettingsEngine(
    std::function<std::shared_ptr<Controller::PlaybackController>()> playback);

}  // namespace Corvelane::Settings
