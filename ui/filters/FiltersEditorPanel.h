#pragma once
// The filters editor panel: its header (title, dock buttons, close), the compound buttons of
// the shown smart playlist's rules and the rules table (the rule's number, its criterion, its
// comparison, its value in the editor its kind takes, a remove button, and a last row that adds
// a rule). It holds no rules of its own: it edits the presenter's rule rows in place and has the
// presenter write each edit once, as one undo step. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Controller {
class FiltersEditorPresenter;
}

namespace Corvelane::Ui {

struct FiltersEditorLinks {
    std::weak_ptr<Controller::FiltersEditorPresenter> presenter;
    // The file type names the file-type criterion offers.
    std::vector<std::string> fileTypes;
    // The close button: the panel is put away, its placement kept for the next showing.
    std::function<void()> closed;
};

class FiltersEditorPanelView {
public:
    virtual ~FiltersEditorPanelView() = default;
    virtual QWidget* widget() const = 0;
    // Reads the presenter's rows again (on the next turn of the event loop: an edit's own
    // control may still be busy).
    virtual void reloadView() = 0;
    // 0 hidden, 1 floating, 2 docked left, 3 docked right.
    virtual void setPanelDocking(int docking) = 0;
};

// The panel, a child of `parent` (none: a window of its own).
std::shared_ptr<FiltersEditorPanelView> makeFiltersEditorPanel(QWidget* parent, FiltersEditorLinks links);

}  // namespace Corvelane::Ui
