#pragma once
// The window's grid of tiles: albums and playlists in their groups, each tile its cover (or the
// drawn placeholder), its title and its second line. The list model drives it through its grid
// port and keeps every decision; the grid lays the tiles out from the model's tile size, draws
// only the tiles in view, and hands back a click on a tile as the model's selection and the
// opening of the tile's page. Main thread.

#include <memory>

class QWidget;

namespace Corvelane::Controller {
class GridViewPort;
class VignettesListModel;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// The grid of `model`, which the grid reads until the model detaches it.
std::shared_ptr<Controller::GridViewPort> makeVignettesGridView(Controller::VignettesListModel& model);

// The widget of a grid made above; null for any other port. The widget is owned by whoever
// parents it; the port deletes it when it goes first.
QWidget* gridViewWidget(Controller::GridViewPort& grid);

}  // namespace Corvelane::Ui
