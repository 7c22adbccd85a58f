// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user is told when the library file fails under the program: its disk full or the
// system refusing a write (what was stored stays whole, the rest is read again later), a read
// the disk failed (the file is not taken for damaged for it, and is written on), or the file
// found damaged (nothing more is written to it; the way back is given). A session whose
// writes were cut short leaves a word for the next start, which checks the file and says what
// happened before it goes on.

#include <string>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

// Watches the controller's open library for failures of its file and tells the user of each
// kind once. Main thread, right after the library is opened.
void watchLibraryFile(Controller::AppController& controller);

// Whether the last session left the library's writes unfinished: its write-ahead log still
// beside the file, or its word that a write failed. Read before the library is opened. Any
// thread.
bool lastWritesUnfinished(const std::string& path);

// At any other start of a library file there before: the whole file checked in the
// background, before anything more is written to it. A damaged one is told by the watch; a
// whole one has its watched folders kept. Main thread, right after the library is opened.
void checkLibraryFileInBackground(Controller::AppController& controller);

// At a start after unfinished writes: checks the whole file; a damaged one is told as such
// and refused (false: the start-up stops there), a whole one is told with what happened and
// the start goes on (true). Main thread.
bool checkAfterUnfinishedWrites(Controller::AppController& controller);

}  // namespace Corvelane::Data
