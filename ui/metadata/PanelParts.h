// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls every metadata panel makes alike: its page selector, its Save and Revert
// buttons, its header's close button, and the picture well with the button that loads a
// picture file into it. Main thread.

#include <QPushButton>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QBoxLayout;
class QWidget;

namespace Corvelane::Ui {

class BackgroundView;
class IconButton;
class ImageWell;
class OpenPanel;
class SegmentedControl;
struct PanelHeaderImages;

// The selector of the pages named by the texts of `keys`, upper-cased in the user's locale;
// the first page selected.
SegmentedControl* makePanelPageSelector(QWidget* parent, std::initializer_list<const char*> keys,
                                        std::function<void(int page)> onSelect);

struct PanelSaveButtons {
    QPushButton* save;
    QPushButton* revert;
};
// Revert and Save at the end of `row`, hidden; they never take the keyboard from the field
// being edited, whose commit comes first.
PanelSaveButtons makePanelSaveButtons(QWidget* parent, QBoxLayout* row, std::function<void()> save,
                                      std::function<void()> revert);

// Shows or hides both; true when they have just appeared (the panel then writes its places).
bool showPanelSaveButtons(const PanelSaveButtons& buttons, bool shown);

// A save of the panel ended. With `words` empty every file asked for was written: once the
// panel shows what it holds now, "Saved" is told a reader when nothing is left unsaved (Save
// no longer shows). Otherwise `words` (a file not written, a track left) are told as they are:
// a save that wrote less than it was asked is never heard as saved.
void tellPanelSaveEnded(const PanelSaveButtons& buttons, const std::string& words);

// `pages` in a frameless scroll area made for `parent`: the fields scroll, the header, page
// selector and Save row around them stay, when the panel is shorter than its fields (a floating
// panel is never taller than the room between the window's header and transport).
QWidget* makeScrolledPanelPages(QWidget* parent, QWidget* pages);

// The header strip, 96 points high, with the pictures of `makePanelHeaderImages` in `images`.
BackgroundView* makePanelHeader(QWidget* parent, PanelHeaderImages& images);

// Hands `editor`'s refreshes, Save and Revert changes and save progress to `panel` (its
// fill(), showSaveButtons() and showSaveProgress()), or takes them back when `panel` is null.
template <class Editor, class Panel>
void bindPanelEditor(Editor& editor, Panel* panel)
{
    if (!panel) {
        editor.onRefresh = nullptr;
        editor.onSaveButtons = nullptr;
        editor.onSaveProgress = nullptr;
        editor.onSaveEnded = nullptr;
        return;
    }
    editor.onRefresh = [panel] { panel->fill(); };
    editor.onSaveButtons = [panel] { panel->showSaveButtons(); };
    editor.onSaveProgress = [panel](auto progress) { panel->showSaveProgress(progress); };
    editor.onSaveEnded = [panel](const std::string& words) { panel->showSaveEnded(words); };
}

// The header's close button, at its small drawn size.
IconButton* makePanelCloseButton(QWidget* header, std::function<void()> close);

// A picture well named `name` whose pictures (dropped, pasted, loaded or removed) go to
// `changed` as JPEG at 85, or empty bytes once removed.
ImageWell* makePanelPictureWell(QWidget* parent, const char* name, std::function<void(std::vector<std::uint8_t>)> changed);
// A load button named `name` titled with the text of "MetadataLoadImageFile".
QPushButton* makePanelLoadPictureButton(QWidget* parent, const char* name, std::function<void()> load);
// Asks `openPanel`'s chooser, titled with the text of `titleKey`, for a picture file and has
// `well` load it; nothing without a chooser or after a cancel.
void loadPanelPictureFile(ImageWell* well, const std::function<std::unique_ptr<OpenPanel>()>& openPanel,
                          const char* titleKey);

}  // namespace Corvelane::Ui
