// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader reads of a one-line text field (a search, a sign-in's login): its text
// around an offset by character, word, sentence and line, its cursor and selection, and its
// edits. Every question is answered from the field's text with bounded steps: a reader asks at
// every key the user moves by, from the main thread, and a question that never answers holds
// the window and every signal handler with it. Main thread.

class QAccessibleInterface;
class QObject;

namespace Corvelane::Ui {

// The reader's interface for `object` when it is a one-line text field; null otherwise.
QAccessibleInterface* textFieldAccessible(QObject* object);

}  // namespace Corvelane::Ui
