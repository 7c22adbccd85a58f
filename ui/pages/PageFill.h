// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page body that takes the whole height of the page that scrolls it: what the page shows
// above the body scrolls away with it, the rest of the viewport is the body's, and the body
// scrolls its own parts inside. Main thread.

class QWidget;

namespace Corvelane::Ui {

// Once `body` is inside a scroll area, keeps its minimum height at the viewport's height less
// what lies above it, never below `minimumHeight`; called again (after a move into another
// page) it follows the new one. Nothing while `body` is in no scroll area.
void fillScrollingPage(QWidget* body, int minimumHeight);

}  // namespace Corvelane::Ui
