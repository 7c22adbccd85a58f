#include "presenters/lists/ports/ViewHandle.h"

#include "presenters/lists/ports/ListViewFactory.h"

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
    auto grid = factory->makeGridView(model);
    if (!grid) return;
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
    if (model.view->grid) model.view->grid->detach();
    if (model.view->table) model.view->table->detach();
    delete model.view;
    model.view = nullptr;
}

}  // namespace Corvelane::Controller
