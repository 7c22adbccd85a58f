// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells the desktop session that the user is active, so a sleeping display lights up: the
// freedesktop ScreenSaver's SimulateUserActivity on the session bus.

namespace Corvelane::Platform {

// Sends the call and returns without waiting for its answer; does nothing where no session
// bus is set. Any thread.
void declareUserActivity();

}  // namespace Corvelane::Platform
