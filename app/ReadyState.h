// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of the launch and of the ready state, reached only through the window factory:
// the splash and the main window's shell at launch; once the library is open, the splash
// closed, the root view built (its inputs exist now), the window shown, the onboarding (while
// passes remain it opens with its set-up pages, or with the product tour alone on the last
// pass or when this start took an older library over; with none left, the notice that debug
// logs are being written when they are), and then the start page, in the same turn of the
// event loop, so that the first frame shows it; once that frame is shown, the check of the
// whole library file.

#include "ui/kit/UiFactory.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

// Nothing when no pass remains ("ShowOnboarding" 0, or "RemainingOnboardings" below 1).
std::optional<Ui::OnboardingStart> onboardingAtReady(std::int64_t showOnboarding, std::int64_t remaining,
                                                      bool tookOverOlderLibrary);

// Reads the user defaults and opens what is due. Main thread, in the ready state.
void openOnboardingOrDebugNotice(Controller::AppController& controller, Ui::UiFactory& factory);

// At launch, before the library opens. Main thread.
void showLaunchWindows(Ui::UiFactory& factory);
// When the start-up finished: the window's transport bar becomes the player's view (the
// menus follow its state at once: a disabled item's shortcut must not fire). Main thread.
void enterReadyState(Controller::AppController& controller, Ui::UiFactory& factory);

}  // namespace Corvelane::App
