// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ports/ViewHandle.h"

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ports/ListViewFactory.h"

#include <chrono>

namespace Corvelane::Controller {

namespace {

// A window not shown yet knows no scale: 1 until it does.
void takeScale(ListModel& model, double scale)
{
    model.backingScaleFactor = scale > 0.0 ? scale : 1.0;
}

}  // namespace

void createGridView(ListModel& model, ListViewFactory* factory)
{
    if (model.view || !factory) return;
    // The factory may draw no such view and answer null; the model then stays without a handle,
    // and a later call can try again.
    auto grid = factory->makeGridView(model);
    if (!grid) return;
    // The model holds the handle by plain pointer and destroyModelView frees it. It is set before
    // the scale is taken, which reads the grid through it.
    model.view = new ListModel::ViewHandle{std::move(grid), nullptr, {}};
    takeScale(model, model.view->grid->backingScaleFactor());
}

void createTableView(ListModel& model, ListViewFactory* factory)
{
    if (model.view || !factory) return;
    auto table = factory->makeTableView(model);
    if (!table) return;
    model.view = new ListModel::ViewHandle{nullptr, std::move(table), {}};
    takeScale(model, model.view->table->backingScaleFactor());
}

void attachSectionWrapper(ListModel& model, std::weak_ptr<SectionWrapperPort> section)
{
    if (model.view) model.view->section = std::move(section);
}

void destroyModelView(ListModel& model)
{
    if (!model.view) return;
    // Detaching comes before the delete: somebody else may still share the view, which would
    // otherwise keep a pointer to a model that is going away.
    if (model.view->grid) model.view->grid->detach();
    if (model.view->table) model.view->table->detach();
    delete model.view;
    model.view = nullptr;
}

void reloadGridOnceLoaded(ListModel& model, std::size_t index)
{
    // Held weakly, so the wait does not keep a closed list alive.
    std::weak_ptr<ListModel> weak = model.weak_from_this();
    Dispatch::runOnMainAfter(std::chrono::milliseconds(200), [weak, index] {
        auto self = weak.lock();
        auto* grid = self && self->view ? self->view->grid.get() : nullptr;
        if (!grid || grid->viewAppeared() || !grid->isLoaded()) return;
        // Both marks are set before the reload, so the grid already counts as appeared when the
        // model fills it.
        grid->setViewAppeared(true);
        grid->setNeedToReload(false);
        self->reloadView(index, false);
    });
}

}  // namespace Corvelane::Controller
