// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The detailed audio settings in the settings page's audio tab: the audio chain as a column of
// stage boxes (computer, output device, loading, processing, upsampling, levelling, software
// volume, device volume, device input), each with its state and signal texts and a gear that
// opens the stage's controls. The controls come from the audio settings' row table: a fill
// copies the settings into them without a word back, and only a user's gesture on a control
// writes a setting. Main thread.

#include <functional>
#include <memory>

class QWidget;

namespace Corvelane::Controller {
class DetailedAudioSettingsPresenter;
class DetailedAudioSettingsView;
}  // namespace Corvelane::Controller

namespace Corvelane::Settings {
class AudioSettingsPresenter;
}

namespace Corvelane::Ui {

// Builds the page as a child of `host` (added to its layout when it has one), hands it to the
// model as its view, and sets the audio settings' reload hooks for as long as it lives; the
// page lets both go when it is destroyed or its widgets are. `showAnalyser` is what the
// analysis button opens.
std::shared_ptr<Controller::DetailedAudioSettingsView> makeAudioSettingsPage(
    QWidget* host, const std::shared_ptr<Controller::DetailedAudioSettingsPresenter>& model,
    const std::shared_ptr<Settings::AudioSettingsPresenter>& settings, std::function<void()> showAnalyser = {});

}  // namespace Corvelane::Ui
