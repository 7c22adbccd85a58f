// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel's view in the main window's metadata panel frame: it shows the view of
// the panel's current editor, and the completions its fields offer come from the open
// library. Main thread.

#include <functional>
#include <memory>

namespace Corvelane::Controller {
class AppController;
}
namespace Corvelane::Ui {
class MainWindow;
class MetadataPanelView;
}  // namespace Corvelane::Ui

namespace Corvelane::App {

class MetadataPanelWindow {
public:
    // Both are looked up at each use: neither exists all the time.
    MetadataPanelWindow(std::function<std::shared_ptr<Controller::AppController>()> controller,
                        std::function<Ui::MainWindow*()> window);
    ~MetadataPanelWindow();

    // Puts the view into the window's metadata panel frame, once a window exists.
    void install();
    // The panel's editor changed: its view replaces the one shown.
    void showEditor();

private:
    std::function<std::shared_ptr<Controller::AppController>()> m_controller;
    std::function<Ui::MainWindow*()> m_window;
    // The window owns the view's frame once it holds it; the view lets go of it when it goes.
    std::unique_ptr<Ui::MetadataPanelView> m_panel;
    bool m_installed = false;
};

}  // namespace Corvelane::App
