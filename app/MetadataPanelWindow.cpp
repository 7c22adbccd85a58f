// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MetadataPanelWindow.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/xdg/FileManagerReveal.h"
#include "presenters/metadata/MetadataSuggestions.h"
#include "ui/kit/Alert.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SidePanels.h"
#include "ui/metadata/MetadataPanelView.h"

#include <QWidget>

namespace Corvelane::App {

// Builds the metadata panel's view once, places it in the main window and hands it the
// controller's current editor. Either entry works first: install() ends by showing the editor, and
// showEditor() installs when that has not happened yet. The view reaches the controller and the
// window through callbacks that look them up when they run, so a missing one makes the action do
// nothing or give an empty result.
MetadataPanelWindow::MetadataPanelWindow(std::function<std::shared_ptr<Controller::AppController>()> controller,
                                         std::function<Ui::MainWindow*()> window)
    : m_controller(std::move(controller)), m_window(std::move(window))
{
}

MetadataPanelWindow::~MetadataPanelWindow() = default;

void MetadataPanelWindow::install()
{
    Ui::MainWindow* window = m_window();
    if (!window || m_installed) return;
    Ui::MetadataPanelView::Links links;
    // The callbacks capture copies of the lookup functions instead of `this`, so they do not
    // depend on this object's lifetime.
    const auto controller = m_controller;
    links.closePanel = [controller] {
        if (const auto c = controller(); c && c->metadataPanel) c->metadataPanel->closePanel();
    };
    // Each keystroke asks the library once, waiting for its thread (at most 50 rows).
    links.suggestions = [controller](std::uint32_t kind, const std::string& typed) {
        std::vector<Controller::Editor::SuggestionItem> items;
        // Held for the whole query, so the controller cannot be destroyed while its database is in
        // use.
        const auto c = controller();
        if (c && c->libraryDatabase)
            Controller::Editor::MetadataEditorPresenter(*c->libraryDatabase).suggestionsFor(kind, typed, items);
        return items;
    };
    links.revealFile = [](const std::string& path) {
        if (!Platform::revealInFileManager(path)) logMessage("The file could not be shown: " + path, Util::LogWarning);
    };
    links.showMessage = [controller](const std::string& text) {
        if (const auto c = controller()) c->showPopup(std::string(), text, {Util::localizedString("CancelButton")}, [](int) {});
    };
    // The load-picture buttons' chooser, modal over the main window.
    const auto mainWindow = m_window;
    links.openPanel = [mainWindow] {
        Ui::MainWindow* shown = mainWindow();
        return Ui::makeFolderDialogOpenPanel(shown ? shown->widget() : nullptr);
    };
    m_panel = std::make_unique<Ui::MetadataPanelView>(std::move(links));
    window->setPanelContent(Ui::SidePanel::metadata, m_panel->widget());
    // Set before showEditor(), which would otherwise call install() again.
    m_installed = true;
    showEditor();
}

void MetadataPanelWindow::showEditor()
{
    if (!m_installed) install();
    // Still null when install() found no window; a later install() asks for the editor afresh.
    if (!m_panel) return;
    const auto c = m_controller();
    m_panel->showEditor(c && c->metadataPanel ? c->metadataPanel->editor() : nullptr);
}

}  // namespace Corvelane::App
