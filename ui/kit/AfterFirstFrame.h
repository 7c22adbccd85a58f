// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work a window's first frame does not need, run once that frame is painted: queued behind
// the paint that ends in the frame's flush to the window system, it no longer stands between
// the window's showing and what the user first sees. Main thread.

#include <functional>

class QWidget;

namespace Corvelane::Ui {

// Runs `task` on the main thread after `window`'s first paint, in the order given; at once
// (queued, never inline) when that paint has already happened. The paints are watched from
// the first task given: give it before the window shows. A task given for a window that goes
// before it was painted never runs.
void afterFirstFrame(QWidget& window, std::function<void()> task);

}  // namespace Corvelane::Ui
