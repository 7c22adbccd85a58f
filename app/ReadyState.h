#pragma once
// The onboarding step of the ready state: while onboarding passes remain, the onboarding opens
// (through the window factory) with its set-up pages, or with the product tour alone on the
// last pass or when this start took an older library over; with none left, the notice that
// debug logs are being written when they are.

#include "ui/kit/UiFactory.h"

#include <cstdint>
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

}  // namespace Corvelane::App
