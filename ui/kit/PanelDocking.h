// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Docking a side panel into the window's split view and taking it out again, as arithmetic
// over the panes' right edges (x + width, from the view's leading edge): the content pane
// alone takes up the change of width, every other pane keeps its width. No toolkit here.

#include <optional>
#include <vector>

namespace Corvelane::Ui {

struct DockedPanes {
    std::vector<int> rightEdges;
    std::optional<std::size_t> content;  // the content pane's index, when there is one
};

// The panes after inserting one of `width` at `index` (past the end: appended). Without a
// content pane the new pane is only put in, the others stay where they are.
DockedPanes insertPanel(DockedPanes panes, std::size_t index, int width, int divider);

struct Undocked {
    DockedPanes panes;
    int width = 0;  // of the pane taken out
};
// The panes after taking out the one at `index`; nothing when there is no such pane, no
// content pane, or it is the content pane itself.
std::optional<Undocked> removePanel(DockedPanes panes, std::size_t index, int divider);

}  // namespace Corvelane::Ui
