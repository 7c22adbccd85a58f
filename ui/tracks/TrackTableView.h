#pragma once
// The window's table of tracks: every track list draws its rows, header rows and columns in
// one of these. The list drives it through its table port; the table hands back clicks,
// double clicks, Enter and selection changes. Main thread.

#include <memory>

class QWidget;

namespace Corvelane::Controller {
class TableViewPort;
class TracksListModel;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// The table of `model`, which keeps it until it detaches it. Rows are 41 points high, the
// header 35.
std::shared_ptr<Controller::TableViewPort> makeTrackTableView(Controller::TracksListModel& model);

// The widget of a table made above; null for any other port. The widget is owned by whoever
// parents it; the port deletes it when it goes first.
QWidget* trackTableWidget(Controller::TableViewPort& table);

}  // namespace Corvelane::Ui
