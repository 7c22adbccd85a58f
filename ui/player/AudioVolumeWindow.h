// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volume settings window of the transport bar's volume button: the levelling, the step of
// the volume buttons, the highest level and the software volume, each written through the
// audio settings as a change of this program (the companion apps hear of it). Controls are
// filled without a word back; only a gesture writes. Main thread.

#include <functional>
#include <memory>

class QWidget;

namespace Corvelane::Controller {
class AudioVolumeSettingsPresenter;
}

namespace Corvelane::Settings {
class AudioSettingsPresenter;
}

namespace Corvelane::Ui {

struct AudioVolumeWindowLinks {
    std::weak_ptr<Settings::AudioSettingsPresenter> settings;
    // The window closed: whoever holds it lets it go.
    std::function<void()> closed = [] {};
    std::function<void()> openSettings = [] {};
};

// Made and shown above `button` (centred on it, never shortened).
std::shared_ptr<Controller::AudioVolumeSettingsPresenter> makeAudioVolumeWindow(AudioVolumeWindowLinks links,
                                                                               QWidget* button);

}  // namespace Corvelane::Ui
