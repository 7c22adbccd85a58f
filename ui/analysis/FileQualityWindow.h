// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-quality window: what the quality analysis found in one track's file (the
// quality its format announces and the one its content reaches, the bit depth really used,
// the bandwidth with the spectrum plot, the channels and the DC-offset issues), and the
// run's progress while it works. Main thread.

#include <memory>

class QWidget;

namespace Corvelane::Controller {
class FileQualityView;
}

namespace Corvelane::Ui {

// A window of its own above `parent` (which deletes it with itself), hidden until a run
// starts; the port deletes it when it goes first.
std::shared_ptr<Controller::FileQualityView> makeFileQualityWindow(QWidget* parent);
// The window of a port made above; null for any other port.
QWidget* fileQualityWindowWidget(Controller::FileQualityView& view);

}  // namespace Corvelane::Ui
