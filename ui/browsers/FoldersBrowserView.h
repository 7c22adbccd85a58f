// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of the folders browser and of the genres browser: the outline of the model's tree
// (folders, or genres) in a first pane beside the view of the chosen entry's content list
// (a track table or an album grid, an empty placeholder without one) in a second, as one
// split view filling the page. A click or an arrow key choosing a row tells the model, which
// swaps the content; the outline's own disclosure buttons, Left and Right open and close rows
// and tell the model too. The outline is rebuilt from the model's tree on each reload, keeping
// what is expanded, the chosen row and the scroll position. Main thread.

#include <memory>

class QWidget;

namespace Corvelane::Controller {
class FolderItemsListModel;
class FoldersBrowseViewPort;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// The view of `model`, which keeps it until it lets it go (detach): the view holds a plain
// pointer to the model meanwhile.
std::shared_ptr<Controller::FoldersBrowseViewPort> makeFoldersBrowseView(Controller::FolderItemsListModel& model);

// The page's widget; null for a view this toolkit did not make.
QWidget* foldersBrowseWidget(Controller::FoldersBrowseViewPort& view);

}  // namespace Corvelane::Ui
