// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader reads of a table view: the columns the table shows, in the order it
// shows them, and nothing of those it hides. A track table holds some thirty columns of which
// the user shows a few; the toolkit's own interface offered every column of the model, so a
// reader said a table of 38 columns, read hidden cells in every row and put the headers of
// hidden columns among the shown ones. Here the reader's columns are the shown ones: their
// count, headers and cells, and a cell's column index is its place among them. Main thread.

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;

namespace Corvelane::Ui {

// The reader's interface for `object` when it is a table view; null otherwise.
QAccessibleInterface* tableAccessible(QObject* object);

// The toolkit tells a table's focus and selection by the index its own interface gave a cell
// (every column of the model counted, the headers' row and column included): the cell that
// index stands for, as this interface gives it, or the table for a header; null when `event`
// is no such event of a table view.
QAccessibleInterface* tableEventTarget(const QAccessibleEvent& event);

}  // namespace Corvelane::Ui
