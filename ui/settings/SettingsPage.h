// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings page of the content area: five pages (audio, local library, streaming,
// appearance, account) behind a row of upper-cased tabs, each filled from its settings
// presenter and forwarding the user's gestures to it. Refills asked while one is due are
// folded into it, so a burst of presenter changes costs one refill, and the streaming blocks
// are made again only when the list of services changes. Main thread.

#include <functional>
#include <memory>

namespace Corvelane::Controller {
class GeneralSettingsListModel;
class GeneralSettingsView;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

class Alert;
class OpenPanel;

// The questions the page asks on this computer (too many folders, a folder not added) and
// its folder chooser; empty makers: the real ones, modal over the page's window.
struct SettingsPageDialogs {
    std::function<std::unique_ptr<Alert>()> alert;
    std::function<std::unique_ptr<OpenPanel>()> openPanel;
    // The appearance tab's product tour button; empty: no button.
    std::function<void()> startProductTour = {};
    // The window's file analysis of the playing track, which the audio tab's button opens.
    std::function<void()> showAnalyser = {};
};

std::shared_ptr<Controller::GeneralSettingsView> makeSettingsPage(Controller::GeneralSettingsListModel& model,
                                                                  SettingsPageDialogs dialogs = {});

}  // namespace Corvelane::Ui
