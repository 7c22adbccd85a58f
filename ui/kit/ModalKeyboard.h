// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWindow;

namespace Corvelane::Ui {

// Keeps the keyboard on an open modal window: when the display gives the input focus to a
// window the modal one blocks (a late activation of the window under it, as happens without
// a window manager, where nothing else would hand it back), the modal window asks for it
// again. The blocked window would swallow every key, and the question would never hear one.
// Main thread; installed once for the whole program.
void keepKeyboardOnModalWindows();

// Whether `modal` blocks `window`, by the same rule the toolkit applies to input: an
// application-modal window blocks every other window, a window-modal one each window that
// shares a parent or transient parent with it.
bool blockedByModal(const QWindow& window, const QWindow& modal);

}  // namespace Corvelane::Ui
