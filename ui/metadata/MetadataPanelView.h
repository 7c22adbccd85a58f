// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel's frame: it shows the view of the panel's current editor, made again
// each time the editor changes (the no-selection view, the album, artist or track panel). The editor is held
// weakly: the panel owns it. Main thread.

#include "presenters/metadata/MetadataSuggestions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QStackedLayout;

namespace Corvelane::Controller {
class MetadataPanelContent;
}

namespace Corvelane::Ui {

class OpenPanel;

class MetadataPanelView {
public:
    struct Links {
        // Closes the panel once unsaved edits are settled.
        std::function<void()> closePanel;
        // The library's completions of `kind` for the typed text; none without a library.
        std::function<std::vector<Controller::Editor::SuggestionItem>(std::uint32_t kind, const std::string& typed)>
            suggestions;
        std::function<void(const std::string& path)> revealFile;
        std::function<void(const std::string& text)> showMessage;
        // The chooser of the panels' load-picture buttons; none without a window to show it.
        std::function<std::unique_ptr<OpenPanel>()> openPanel;
    };

    explicit MetadataPanelView(Links links);
    ~MetadataPanelView();
    MetadataPanelView(const MetadataPanelView&) = delete;
    MetadataPanelView& operator=(const MetadataPanelView&) = delete;

    // The frame; a parent that deletes it first leaves the view empty. While it has no
    // parent, the view deletes it.
    QWidget* widget() const;
    // Shows the view of `editor`'s kind in place of the previous one; none shows the
    // no-selection view.
    void showEditor(const std::shared_ptr<Controller::MetadataPanelContent>& editor);
    // The editor's view shown now.
    QWidget* editorView() const;

private:
    struct Impl;
    // The frame itself, which its parent may delete first.
    Impl* m_impl;
    class Guard;
    std::unique_ptr<Guard> m_guard;
};

}  // namespace Corvelane::Ui
