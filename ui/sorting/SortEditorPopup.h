// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort editor popup under the header's sort button: the page's sort criteria as a table
// (a number the row is dragged by, the criterion, the order, a remove button, and a last row
// that adds one), the page's sort option, the grouping by the first criterion, and the buttons
// that save the sort for every page of the kind, revert it and bake it. Every edit goes to the
// page on screen at once; the popup keeps no criteria of its own and redraws from the page when
// its presenter says so. Main thread.

#include "presenters/sorting/SortEditorPresenter.h"

#include <functional>
#include <memory>

class QWidget;

namespace Corvelane::Controller {
class MainStackPresenter;
}

namespace Corvelane::Ui {

struct SortEditorLinks {
    // The presenter of the page on screen; none without one.
    std::function<std::shared_ptr<Controller::MainStackPresenter>()> currentStack;
    std::weak_ptr<Controller::SortEditorPresenter> presenter;
    // The close button: the popup is put away and the header's toggle follows.
    std::function<void()> closed;
};

class SortEditorPopupView : public Controller::SortEditorView {
public:
    // Shows the popup under `anchor` (a widget of the window), or puts it away.
    virtual void setOpen(bool open, QWidget* anchor) = 0;
    virtual QWidget* widget() const = 0;
};

// The popup inside `window` (its parent; hidden until opened).
std::shared_ptr<SortEditorPopupView> makeSortEditorPopup(QWidget& window, SortEditorLinks links);

}  // namespace Corvelane::Ui
