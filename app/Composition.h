// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The composition root: the one place that knows every floor. It gives a new application
// controller what the controller may not make itself (the presenters its services, its
// navigation and the remote routes stand behind). Main thread.

#include "presenters/navigation/PageNavigationHost.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {
class AppController;
}
namespace Corvelane::Remote {
struct RemoteHost;
}

namespace Corvelane::App {

// Where the main window shows what the program does in the background: the line of the
// latest job (its text, and whether it shows) and that job's bar (0 to 1). Empty without a
// window. Main thread.
struct BackgroundOperationSinks {
    std::function<void(const std::string& text, bool shown)> line;
    std::function<void(double fraction)> progress;
};

// Where the main window puts a side panel that its presenter moves, given the new placement
// (0 hidden, 1 floating, 2 docked left, 3 docked right) while the presenter still holds the
// old one, or whether the metadata panel is open. Empty without a window. Main thread.
struct SidePanelMoves {
    std::function<void(int placement)> playlists;
    std::function<void(int placement)> filters;
    std::function<void(bool open)> metadata;
    // The metadata panel's editor changed: the window shows the new editor's view.
    std::function<void()> metadataContent;
};

// Installs the makers and the navigation on a controller that has not started its library;
// the navigation's pages get `window`'s views (none for a run without windows), and the local
// library's background jobs reach `background`, and the side panels' presenters move them
// through `panels`.
void composeController(Controller::AppController& controller, Controller::PageWindow window = {},
                       BackgroundOperationSinks background = {}, SidePanelMoves panels = {});

// The remote routes' hooks into what the composition root made; `controller` finds the
// controller at each call (null before it exists and after it has gone).
void composeRemoteHost(Remote::RemoteHost& host,
                       const std::shared_ptr<std::weak_ptr<Controller::AppController>>& controller);

// Once the start-up has finished: the navigation history saved at the last quit comes back
// and the start location is shown.
void showStartLocation(Controller::AppController& controller);

}  // namespace Corvelane::App
