#include "presenters/lists/ports/ViewHandle.h"

#include "presenters/lists/ports/ListViewFactory.h"

namespace Corvelane::Controller {

void createGridView(ListModel& model, ListViewFactory* factory)
{
    if (model.view || !factory) return;
    auto grid = factory->makeGridView(model);
    if (!grid) return;
    model.view = new ListModel::ViewHandle{std::move(grid), nullptr, {}};
    const double scale = model.view->grid->backingScaleFactor();
    model.backingScaleFactor = scale > 0.0 ? scale : 1.0;
}

void destroyModelView(ListModel& model)
{
    if (!model.view) return;
    if (model.view->grid) model.view->grid->detach();
    if (model.view->table) model.view->table->detach();
    delete model.view;
    model.view = nullptr;
}

}  // namespace Corvelane::Controller
