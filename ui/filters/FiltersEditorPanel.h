// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor panel: its header (title, dock buttons, close), the compound buttons of
// the shown smart playlist's rules and the rules table (the rule's number, its criterion, its
// comparison, its value in the editor its kind takes, a remove button, and a last row that adds
// a rule), then the page's filter columns (numbered after the rules: a criterion, a button with
// the chosen values that drops the values popup under it, a remove button, and a row that adds
// a column). It holds no rules of its own: it edits the presenter's rule rows in place and has
// the presenter write each edit once, as one undo step. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Controller {
class FiltersEditorPresenter;
class StackPage;
}

namespace Corvelane::Ui {

struct FiltersEditorLinks {
    std::weak_ptr<Controller::FiltersEditorPresenter> presenter;
    // The file type names the file-type criterion offers.
    std::vector<std::string> fileTypes;
    // The close button: the panel is put away, its placement kept for the next showing.
    std::function<void()> closed;
    // The page the content area shows, whose filter columns the panel edits; null without one.
    std::function<std::shared_ptr<Controller::StackPage>()> currentPage;
    // Told at each reload whether the page leaves the panel nothing to edit (no smart
    // playlist's rules, no filter columns): a floating panel then steps aside.
    std::function<void(bool nothing)> nothingToEdit;
};

class FiltersEditorPanelView {
public:
    virtual ~FiltersEditorPanelView() = default;
    virtual QWidget* widget() const = 0;
    // Reads the presenter's rows and columns again (on the next turn of the event loop: an
    // edit's own control may still be busy). An open values popup is read again with
    // `keepValuesPopup`, else closed.
    virtual void reloadView(bool keepValuesPopup = false) = 0;
    // 0 hidden, 1 floating, 2 docked left, 3 docked right.
    virtual void setPanelDocking(int docking) = 0;
};

// The panel, a child of `parent` (none: a window of its own).
std::shared_ptr<FiltersEditorPanelView> makeFiltersEditorPanel(QWidget* parent, FiltersEditorLinks links);

}  // namespace Corvelane::Ui
