// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's grids of tiles: albums and playlists in their groups (a cover, a title and a
// second line, with a veil of buttons under the pointer), artists (a round portrait, the name
// and the source badge, with the index letters beside the grid) and selection tiles (a picture
// and a name). The list model drives a grid through its grid port and keeps every decision;
// the grid lays the tiles out from the model's tile size, draws only the tiles in view, asks the
// model for their pictures and hands back a click as the model's opening of the tile.
// Main thread.

#include <cstddef>
#include <memory>

class QMimeData;
class QWidget;

namespace Corvelane::Controller {
class ArtistsListModel;
class GridViewPort;
class ItemsSelectionListModel;
class VignettesListModel;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// The grid of `model`, which the grid reads until the model detaches it.
std::shared_ptr<Controller::GridViewPort> makeVignettesGridView(Controller::VignettesListModel& model);
std::shared_ptr<Controller::GridViewPort> makeArtistsGridView(Controller::ArtistsListModel& model);
std::shared_ptr<Controller::GridViewPort> makeSelectionGridView(Controller::ItemsSelectionListModel& model);

// The widget of a grid made above; null for any other port. The widget is owned by whoever
// parents it; the port deletes it when it goes first.
QWidget* gridViewWidget(Controller::GridViewPort& grid);

// What a drag of tile `index` of a grid made above carries: the tile's tracks as the lists'
// drag JSON. Null when that tile cannot be dragged (no such tile, no tracks at hand, a grid of
// another family).
std::unique_ptr<QMimeData> gridDragData(Controller::GridViewPort& grid, std::size_t index);

}  // namespace Corvelane::Ui
