// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a list model keeps of its view between createView and destroyView: the grid or the
// table it drives (one of them) and, weakly, the page's holder of the section.

#include "controller/lists/ListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/lists/ports/TableViewPort.h"

#include <memory>

namespace Corvelane::Controller {

struct ListModel::ViewHandle {
    std::shared_ptr<GridViewPort> grid;
    std::shared_ptr<TableViewPort> table;
    std::weak_ptr<SectionWrapperPort> section;
};

}  // namespace Corvelane::Controller

namespace Corvelane::Controller {

class ListViewFactory;

// Gives `model` its grid from `factory` (none without a factory, or when one exists already)
// and takes the window's scale, 1 when the window does not know it yet. Main thread.
void createGridView(ListModel& model, ListViewFactory* factory);
// The same with a table of tracks.
void createTableView(ListModel& model, ListViewFactory* factory);
// Gives the model's view the page's holder of its section, which the list hides while it has
// no rows; nothing for a model without a view. Main thread.
void attachSectionWrapper(ListModel& model, std::weak_ptr<SectionWrapperPort> section);
// Detaches the view from the model and frees the handle. Main thread.
void destroyModelView(ListModel& model);
// The model's grid; null without a view, or with a table for its view. Main thread.
inline GridViewPort* gridOf(const ListModel& model)
{
    return model.view ? model.view->grid.get() : nullptr;
}
// A grid asked to reload before it came on screen: 200 ms later on the main queue's clock,
// when the model still lives and its grid is loaded but has still not appeared, the grid is
// taken as appeared and the model reloads it whole from `index`. A grid that came on screen
// meanwhile did the reload itself. Main thread.
void reloadGridOnceLoaded(ListModel& model, std::size_t index);

}  // namespace Corvelane::Controller
