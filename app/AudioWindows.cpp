// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AudioWindows.h"

#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemoteAudioSystemAdapter.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/app/Services.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/settings/NetworkInterfaces.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "ui/player/AudioDeviceChooser.h"
#include "ui/player/AudioVolumeWindow.h"

namespace Corvelane::App {

namespace {

// Wires the audio output chooser and the volume window to the controller through callbacks, so
// that neither window has to know the controller. composeAudioWindows() installs a maker that
// builds a fresh chooser at each call, while showVolumeSettings() builds its window directly. Both
// rely on the controller's audioDeviceSelection and volumeSettings pointers as the sign that a
// window is open, and each window's closed callback resets its own. The callbacks hold the
// controller weakly and lock it at each use, so one that arrives after the controller has gone
// does nothing to it.
std::shared_ptr<Controller::PlaybackController> playbackOf(const std::weak_ptr<Controller::AppController>& weak)
{
    const auto app = weak.lock();
    // Null both when the controller has gone and while its services are not made yet; callers
    // treat the two alike.
    return app && app->services ? app->services->playbackController : nullptr;
}

// The transport bar's output button works again once its chooser has gone.
void giveDeviceButtonBack(const std::weak_ptr<Controller::AppController>& weak)
{
    const auto playback = playbackOf(weak);
    // Each step can be missing: no playback controller, no transport bar, or a bar without a view.
    if (playback && playback->transportBar && playback->transportBar->viewState.viewController)
        playback->transportBar->viewState.viewController->setDeviceButtonEnabled(true);
}

// The settings page, recorded in the history.
void openSettingsPage(const std::weak_ptr<Controller::AppController>& weak)
{
    const auto app = weak.lock();
    if (!app || !app->navigation) return;
    Data::NavItem settings;
    settings.viewType = Data::NavViewType::settings;
    settings.name = "Settings";
    app->navigation->navigateTo(settings, true);
}

}  // namespace

// A maker already set is kept, so a second call changes nothing. The adapter is created once here
// and shared by every chooser the maker builds; it reaches the playback controller through the
// same weak pointer, so storing the maker in the controller makes no ownership cycle.
void composeAudioWindows(Controller::AppController& controller)
{
    if (controller.makeAudioDeviceSelection) return;
    const std::weak_ptr<Controller::AppController> weak = controller.weakSelf();
    // The same switch as the companion app's device route: stored as the preferred device,
    // then opened on its output.
    const auto audio = std::make_shared<Controller::RemoteAudioSystemAdapter>([weak] { return playbackOf(weak); });
    controller.makeAudioDeviceSelection = [weak, audio]() -> std::shared_ptr<Controller::AudioDeviceSelectionModel> {
        Ui::AudioDeviceChooserLinks links;
        links.sources = [weak] {
            Audio::AudioDeviceSelectionModel::Sources sources;
            const auto playback = playbackOf(weak);
            // Without a playback controller the chooser gets default sources, with none of the
            // callbacks below set.
            if (!playback) return sources;
            const auto list = [](const std::shared_ptr<Audio::AudioOutput>& output)
                -> std::function<std::vector<Audio::AudioDeviceDescription>()> {
                // A missing output yields an empty function, not one that returns an empty list,
                // so the reader can tell the two apart. An existing output is held by the callback
                // and asked for its devices anew at each call.
                if (!output) return {};
                return [output] { return output->devicesCopy(); };
            };
            sources.localDevices = list(playback->localOutput);
            sources.upnpDevices = list(playback->upnpOutput);
            sources.chromecastDevices = list(playback->chromecastOutput);
            // With no local device selected the renderers are still listed: none is current.
            sources.currentDevice = [output = playback->audioOutput]() -> std::optional<Audio::AudioDeviceDescription> {
                if (!output || !output->hasSelectedDevice()) return std::nullopt;
                return output->selectedDevice();
            };
            // The error is captured when the sources are built, whereas the pending state on the
            // next line is asked of the output at each call.
            sources.networkError = [error = playback->upnpStackError] { return error; };
            sources.localStillLooked = [output = playback->localOutput] { return output && output->deviceListPending(); };
            return sources;
        };
        links.playing = [audio] { return audio->settingsLocked(); };
        links.choose = [weak, audio](const Audio::SelectableDevice& device, std::function<void()> done) {
            return audio->chooseDevice(device.deviceType, device.uid, device.modelUid, device.name,
                                       [weak, done = std::move(done)] {
                                           // The chooser's own completion runs first and whether
                                           // or not the controller still exists; the device list
                                           // callback follows only if playback is still there.
                                           done();
                                           if (const auto playback = playbackOf(weak)) playback->deviceListChangedCallback();
                                       });
        };
        links.interfaces = [] { return Remote::listNetworkInterfaces(); };
        links.chooseInterface = [weak, audio](const std::string& id) {
            // The interface is stored before startUpnp() runs, so the new value is already in the
            // defaults by then. The device is selected again after that, and the list callback
            // waits for that selection to finish.
            Util::UserDefaults::setString("UPnpNetworkInterface", id);
            audio->startUpnp();
            audio->selectAudioDevice([weak] {
                if (const auto playback = playbackOf(weak)) playback->deviceListChangedCallback();
            });
        };
        links.rescan = [audio] { audio->rescanRenderers(); };
        links.showError = [weak](const std::string& title, const std::string& text) {
            if (const auto app = weak.lock()) app->showPopup(title, text, {Util::localizedString("CancelButton")}, [](int) {});
        };
        links.openSettings = [weak] { openSettingsPage(weak); };
        links.closed = [weak] {
            // Dropping this pointer also lets showVolumeSettings() open its window again, since it
            // returns early while the pointer is set.
            if (const auto app = weak.lock()) app->audioDeviceSelection.reset();
            giveDeviceButtonBack(weak);
        };
        // From the settings page the chooser opens under the page's device button.
        links.button = [](bool fromSettingsPage) -> QWidget* {
            return Ui::findShownWidget(fromSettingsPage ? "activeDeviceButton" : "dacSelectionButton");
        };
        return Ui::makeAudioDeviceChooser(std::move(links));
    };
}

// Does nothing while the device chooser is open. If the controller already holds a volume window,
// that one gets reloadView() and no second one is made.
void showVolumeSettings(Controller::AppController& controller)
{
    if (controller.audioDeviceSelection) return;
    if (controller.volumeSettings) {
        controller.volumeSettings->reloadView();
        return;
    }
    // The window is placed by its button, so with no such button shown nothing opens and
    // volumeSettings stays null.
    QWidget* button = Ui::findShownWidget("volumeSettingsButton");
    if (!button) return;
    const std::weak_ptr<Controller::AppController> weak = controller.weakSelf();
    Ui::AudioVolumeWindowLinks links;
    // The cast gives null when the controller has no audio settings or they are of another type;
    // the window is then made with a null presenter.
    links.settings = std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(controller.audioSettings);
    links.closed = [weak] {
        if (const auto app = weak.lock()) app->volumeSettings.reset();
    };
    links.openSettings = [weak] { openSettingsPage(weak); };
    controller.volumeSettings = Ui::makeAudioVolumeWindow(std::move(links), button);
}

}  // namespace Corvelane::App
