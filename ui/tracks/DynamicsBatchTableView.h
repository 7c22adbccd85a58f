// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch analysis page's table: the library albums still without a dynamic-range value, one
// row each with its tick box, title and artists, under the explanation, a button that ticks
// every album and the button that starts the analysis of the ticked ones. The list drives it
// through its table port; ticks go back to the list. Main thread.

#include <memory>

namespace Corvelane::Controller {
class DynamicsBatchAnalyzerListModel;
class TableViewPort;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// The table of `model`, which keeps it until it detaches it. Rows are 36 points high, the
// header 35. Its widget comes from trackTableWidget.
std::shared_ptr<Controller::TableViewPort> makeDynamicsBatchTableView(Controller::DynamicsBatchAnalyzerListModel& model);

}  // namespace Corvelane::Ui
