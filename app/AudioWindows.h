// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport bar's two audio windows as the program makes them: the output device chooser
// over the playback controller's outputs and the device switch the companion app uses too,
// and the volume settings window over the audio settings. Main thread.

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

// Sets the controller's maker of the device chooser (once a window exists).
void composeAudioWindows(Controller::AppController& controller);
// Opens the volume settings above the transport bar's volume button, unless the device
// chooser is open; a second press closes it.
void showVolumeSettings(Controller::AppController& controller);

}  // namespace Corvelane::App
