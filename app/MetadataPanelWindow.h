#pragma once
// The metadata panel in the main window: the panel's view, docked while the panel is open,
// showing the view of the panel's current editor; the completions its fields offer come from
// the open library. Main thread.

#include "app/Composition.h"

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

    // What the composition gives the panel's host.
    MetadataPanelSinks sinks();
    // Once the window's root view exists: the panel comes back open when it was at the last quit.
    void restoreOpenPanel();
    // Goes before the window: the panel's widget belongs to the window while docked.
    void reset();

private:
    void m_openChanged(bool open);
    void m_contentChanged();
    Ui::MetadataPanelView& m_view();

    std::function<std::shared_ptr<Controller::AppController>()> m_controller;
    std::function<Ui::MainWindow*()> m_window;
    std::unique_ptr<Ui::MetadataPanelView> m_panel;
};

}  // namespace Corvelane::App
