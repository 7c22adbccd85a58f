// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current item of a list, a tree or a table is where the keyboard is in it. The toolkit
// tells a reader that item is focused whether or not its view has the keyboard, so with a
// button focused a reader asking each object met the button, the sidebar's row, a table's cell
// and a closed pop-up list's item all focused at once. A view's current item is therefore
// current only while the view has the keyboard: it is kept aside when the keyboard leaves and
// made current again when the keyboard comes back, before the view handles its coming, so the
// arrows go on from the row they left. Both happen quietly: nothing connected to the current
// item hears of them, and the view does not scroll. A menu opened over the view, from the
// menu bar or as a pop-up, and an editor of its own (a row's name typed) leave it current:
// they act on it. A control laid over a cell (a table of buttons) counts as the view: the
// toolkit makes its cell current as it takes the keyboard, and the cell is kept aside once the
// keyboard leaves the control for something outside the view. Main thread.

class QAbstractItemView;
class QModelIndex;

namespace Corvelane::Ui {

// Installed once for the whole program; every item view, the toolkit's pop-up lists among them.
void keepCurrentItemsWithTheKeyboard();

// The item the keyboard is on in `view`, or comes back to there: the current one, else the one
// kept aside while the keyboard is elsewhere. Invalid for none.
QModelIndex keyboardItem(const QAbstractItemView& view);

// Puts the keyboard's item of `view` at `index`, quietly: current while the view has the
// keyboard, kept aside for its return otherwise.
void setKeyboardItem(QAbstractItemView& view, const QModelIndex& index);

}  // namespace Corvelane::Ui
