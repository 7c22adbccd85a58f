// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The invitation to add a music folder, shown by the library browsers that find nothing to
// show: its first button opens the folder settings, any other answer goes back one page.
// Main thread.

namespace Corvelane::Controller {

class AppController;

void showNoMusicFolderPopup(AppController& app);

}  // namespace Corvelane::Controller
